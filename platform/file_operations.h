// Working with files and folders of the target system through a platform
// services object: whole-file reads and writes, copies between two systems,
// checksums, folder creation, recursive walks with the deletion and sizing
// of folder trees, registry trees, and the size text shown to users. None of
// these functions keeps state; each reports failure by its result.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "os/cstring.h"
#include "platform/delete_progress.h"
#include "platform/path_functions.h"
#include "platform/platform_services.h"

namespace zet::platform {

// False for a missing or empty file, a short read, or a file of 4 GiB or more.
bool readFileToBuffer(PlatformServices& services, std::vector<uint8_t>& buffer, const CString& path);
// Creates or truncates the file; true when every byte was written.
bool writeBufferToFile(PlatformServices& services, const std::vector<uint8_t>& buffer, const CString& path);
// True when both files can be read and hold the same bytes.
bool sameFileContent(PlatformServices& services, const CString& first, const CString& second);
// The same services object copies itself; otherwise in 8192-byte chunks
// through both. A failure may leave a partial target.
bool copyFileBetweenServices(PlatformServices& source, const CString& sourcePath, PlatformServices& target,
                             const CString& targetPath);

// The Adler-32 variant of `count` bytes from `offset` of the open file. No
// data (count 0, or handle -1) gives the checksum of nothing, as stored for
// an empty package entry; a read that ends early gives 0.
uint32_t fileChecksum(PlatformServices& services, FileHandleValue handle, uint64_t offset, uint64_t count);
// The file's SHA-1 as 40 upper-case hexadecimal digits; empty when the file
// cannot be opened.
CString fileSha1Text(PlatformServices& services, const CString& path);

// Deletes the file as an installer may: a read-only file has its attribute
// cleared first. A missing file counts as deleted; on failure the device's
// error stays the last error.
bool deleteFileClearingReadOnly(PlatformServices& services, const CString& path);

// Creates the missing folders of the path, outermost first; true when the
// path is a folder afterwards.
bool createFolderPath(PlatformServices& services, const CString& path);
// Deletes the key with everything below it, children first when the
// platform will not delete a key that has children.
bool deleteRegistryTree(PlatformServices& services, RegistryKey root, const CString& keyPath, uint32_t viewFlags);

// What findFilesRecursive calls for each file and, after its contents, each
// folder it walks.
class FolderVisitor {
 public:
  virtual ~FolderVisitor() = default;
  virtual void onFile(PlatformServices& services, const FileFinderEntry& entry, const CString& path) = 0;
  virtual void onFolder(PlatformServices& services, const FileFinderEntry& entry, const CString& path) = 0;
};

// Adds up the sizes of the files.
class SizeVisitor : public FolderVisitor {
 public:
  void onFile(PlatformServices& services, const FileFinderEntry& entry, const CString& path) override;
  void onFolder(PlatformServices&, const FileFinderEntry&, const CString&) override {}
  uint64_t total() const { return total_; }

 private:
  uint64_t total_ = 0;
};

// Deletes each file and then each folder; remembers whether anything stayed.
class DeleteVisitor : public FolderVisitor {
 public:
  void onFile(PlatformServices& services, const FileFinderEntry& entry, const CString& path) override;
  void onFolder(PlatformServices& services, const FileFinderEntry& entry, const CString& path) override;
  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
};

// Walks the folder: first its files (those with a kept extension are
// skipped, and with keepCompanionFolders their names are remembered), then
// its sub-folders, children before the folder itself; a sub-folder named
// like a kept file beside it is not entered. A link, to a file or a folder,
// is visited as a file and never entered. Each visited file counts one in
// `fileCount` and one progress step. The walk stops as soon as `cancel` is set.
void findFilesRecursive(PlatformServices& services, const std::vector<CString>& keptExtensions,
                        DeleteProgress* progress, bool keepCompanionFolders, FolderVisitor* visitor,
                        uint64_t& fileCount, const CString& folder, const std::atomic<bool>* cancel);

// Deletes the contents of each existing folder (the folders themselves
// stay); a listed folder that is a link is removed itself, and nothing it
// points to. With a progress object the files are counted first, and a
// count of 0 gives false without a `begin`. False as well when anything
// could not be deleted; the rest is deleted all the same.
bool deleteFolderTrees(PlatformServices& services, const std::vector<CString>& folders,
                       const std::vector<CString>& keptExtensions, bool keepCompanionFolders,
                       DeleteProgress* progress);
// deleteFolderTrees keeping the companion folders of kept files.
bool cleanFolders(PlatformServices& services, const std::vector<CString>& folders,
                  const std::vector<CString>& keptExtensions, DeleteProgress* progress);
// deleteFolderTrees of one folder, nothing kept.
bool deleteFolderTree(PlatformServices& services, const CString& folder, DeleteProgress* progress);
// The bytes of the files below the folder (kept companion folders and
// links are not counted); 0 for a missing folder or a link.
uint64_t getFolderSize(PlatformServices& services, const CString& folder,
                       const std::vector<CString>& keptExtensions = {}, const std::atomic<bool>* cancel = nullptr);

// "1023 bytes", "1.5 kB", "2.00 MB"... with translated units; decimals
// below 0 act as 0 and above 6 as 2.
CString formatSize(uint64_t bytes, int decimals, bool bytesAllowed);

}  // namespace zet::platform
