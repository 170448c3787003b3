// Writing a backup of the application's data as a 7z archive: the files are
// listed first and packed when the archive is closed, into one solid LZMA
// folder followed by a stored header, so that any 7z tool can restore them.
//
// The archive is written under a temporary name beside its path and takes
// the path's place only when it is complete: a failed write leaves an
// earlier archive of that path as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "os/cstring.h"
#include "os/device/device_types.h"
#include "platform/file_handle.h"
#include "platform/platform_services.h"

namespace zet::packages {

// One file or folder to be archived.
struct Archive7zWriterEntry {
  CString name;        // in the archive, '/'-separated
  CString sourcePath;  // empty for the folders made for a name's prefixes
  bool isFolder = false;
  uint64_t size = 0;
  uint32_t crc = 0;  // filled while packing
  os::FileTime modificationTime;
};

// Told by Archive7zWriter::close how far the packing is.
class Archive7zProgress {
 public:
  virtual ~Archive7zProgress() = default;
  virtual void progress(int percent) = 0;
  // Asked after every piece packed: true ends the packing with failure.
  virtual bool isCancelled() { return false; }
};

// Puts a complete temporary file in the place of `path`. The device will
// not move a file over another: an earlier file steps aside first and comes
// back when the new one cannot take its place, so the path always holds
// either the old or the new file.
bool putFileInPlace(platform::PlatformServices& services, const CString& temporaryPath, const CString& path);

// The party that owns a writer (the backup) and hears of its failures.
class Archive7zWriterOwner {
 public:
  virtual ~Archive7zWriterOwner() = default;
  // `error`: what the device said of the write that failed (0 when no
  // write failed).
  virtual void archiveFailed(const CString& archivePath, uint32_t error) = 0;
};

class Archive7zWriter {
 public:
  explicit Archive7zWriter(Archive7zWriterOwner* owner = nullptr);
  // Closes (completes) an archive still open.
  ~Archive7zWriter();
  Archive7zWriter(const Archive7zWriter&) = delete;
  Archive7zWriter& operator=(const Archive7zWriter&) = delete;

  // Closes an archive still open, then starts a new one for the path.
  bool create(const std::shared_ptr<platform::PlatformServices>& services, const CString& path);
  // Lists a file or folder under the archive name, after a folder entry for
  // every prefix of the name not listed yet. False when no archive is open,
  // the source does not exist, or the name is not a safe relative name.
  bool addFile(const CString& sourcePath, const CString& archiveName);
  // Packs the listed files and puts the archive in place. True at once when
  // no archive is open. On failure the reason is logged, the owner is told
  // and an earlier archive of the path stays.
  bool close(Archive7zProgress* progress);
  // Gives up the archive being written: the temporary file goes and an
  // earlier archive of the path stays.
  void abandon();

 private:
  bool writeArchive(Archive7zProgress* progress);
  bool writeBytes(const void* data, std::size_t size);
  bool packFiles(Archive7zProgress* progress, uint64_t& packSize);
  void addEntry(Archive7zWriterEntry entry);

  Archive7zWriterOwner* owner_;
  std::shared_ptr<platform::PlatformServices> services_;
  CString path_;
  CString temporaryPath_;
  platform::FileHandle file_;
  // The device's error of the write that failed.
  uint32_t writeError_ = 0;
  std::vector<Archive7zWriterEntry> entries_;
  std::unordered_map<CString, std::size_t> names_;  // name -> index in entries_
};

}  // namespace zet::packages
