// Reading a resource package: the stand-alone "setup.tires", the package
// appended to the installer's own executable, or the one a signed executable
// carries just before its certificate table. Every byte is read through the
// platform services, so the installer reads its own executable like any file.
//
// A reader has no lock of its own: each extraction moves the file position,
// so one reader serves one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "os/cstring.h"
#include "packages/extract_sink.h"
#include "packages/package_format.h"
#include "platform/platform_services.h"

namespace zet::packages {

class PackageArchive {
 public:
  // The services are not owned and must outlive the reader.
  explicit PackageArchive(platform::PlatformServices& services);
  platform::PlatformServices& services() const { return services_; }
  virtual ~PackageArchive();
  PackageArchive(const PackageArchive&) = delete;
  PackageArchive& operator=(const PackageArchive&) = delete;

  // Finds and checks the trailer and reads the directory. On failure `error`
  // is 100 (cannot open), 201 (trailer checksum) or 202 (no valid trailer,
  // or a directory that does not fit the file or add up), and the reader is
  // closed again. A reader already open answers true at once. The package is
  // placed by where its trailer lies, so one written alone and appended to
  // an executable later reads as well as one written in place.
  bool open(const CString& path, int& error);
  // "setup.tires" beside the executable first, else the executable itself.
  bool openSetupResources(int& error);

  bool isOpen() const { return opened_; }
  // Whether an open that failed found a package all the same: a mark of
  // its trailer, a package file that does not open, or bytes after the
  // executable's own image (a package cut short). It is there but damaged
  // or incomplete, rather than not there at all.
  bool sawDamagedPackage() const { return sawDamagedPackage_; }
  const CString& path() const { return path_; }
  std::size_t entryCount() const { return entries_.size(); }
  // Throws std::out_of_range for an index past the directory.
  const PackageEntry& entryAt(std::size_t index) const { return entries_.at(index); }
  uint64_t dataSize() const { return trailer_.dataSize; }

  // The first entry of that exact name (case-sensitive); -1 when there is
  // none or the reader is not open.
  int64_t findEntry(const CString& name) const;

  // Decodes the entry by its method (unknown methods as stored) into the
  // sink. Also false when the stored bytes do not match the entry's
  // checksum, which is known only once they were all read: the sink may then
  // hold the damaged content.
  bool extractEntry(const CString& name, ExtractSink& sink);
  bool extractEntryToBuffer(const CString& name, std::vector<uint8_t>& bytes);
  // The stored bytes unchanged, with what a writer needs to record them in
  // another package; checked against the checksum like an extraction.
  bool copyRawEntry(const CString& name, ExtractSink& sink, uint64_t& unpackedSize, uint32_t& method);
  bool copyRawEntryToBuffer(const CString& name, std::vector<uint8_t>& bytes, uint64_t& unpackedSize,
                            uint32_t& method);

  // Recomputes the entry's checksum: error 200 when there is no such entry,
  // 201 when the stored bytes do not match.
  bool verifyEntry(const CString& name, int& error);

 private:
  bool openFile(int& error);
  bool findTrailer(uint64_t fileSize, uint64_t& trailerOffset);
  bool findTrailerBeforeCertificates(uint64_t fileSize, uint64_t& trailerOffset);
  bool placeAreas(uint64_t trailerOffset);
  bool readDirectory();
  bool readAt(uint64_t offset, void* buffer, uint32_t count);
  bool elfImageEnd(uint64_t& end);
  // The open file is an executable with more bytes than its own image.
  bool hasBytesAfterImage();
  bool decodeEntry(const CString& name, ExtractSink& sink, bool raw);
  void close();

  platform::PlatformServices& services_;
  CString path_;
  bool opened_ = false;
  bool sawDamagedPackage_ = false;
  PackageTrailer trailer_;
  // Where the data area and the directory really are in the file.
  uint64_t dataStart_ = 0;
  uint64_t directoryStart_ = 0;
  platform::FileHandleValue handle_;
  std::vector<PackageEntry> entries_;
};

}  // namespace zet::packages
