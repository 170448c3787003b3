// Writing a resource package to an output stream: each entry's bytes as the
// caller gives them (already compressed when the method says so), then the
// directory and the trailer. Offsets come from the bytes really written, so
// a package whose entry failed half-way is still consistent without it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "os/cstring.h"
#include "packages/package_format.h"
#include "packages/package_streams.h"

namespace zet::packages {

class PackageArchiveWriter {
 public:
  // `dataStart` is the output's absolute offset at which the data area
  // begins (FileOutputStream::position for a file that already holds bytes).
  PackageArchiveWriter(std::shared_ptr<OutputStream> output, uint64_t dataStart);
  // Writes nothing: a writer that was not finished leaves no trailer.
  ~PackageArchiveWriter();
  PackageArchiveWriter(const PackageArchiveWriter&) = delete;
  PackageArchiveWriter& operator=(const PackageArchiveWriter&) = delete;

  // Copies the source's bytes into the data area and records the entry.
  // Error 101 (nothing recorded) when the source or the output fails.
  bool addEntry(const CString& name, uint32_t method, InputStream& source, uint64_t unpackedSize, int& error);
  // The same for bytes that `write` hands to the stream it is given, for a
  // content whose packed size shows only at its end (one compressed as it
  // is read). Error 101 (nothing recorded) when `write` fails.
  bool addEntry(const CString& name, uint32_t method, uint64_t unpackedSize,
                const std::function<bool(OutputStream&)>& write, int& error);
  // Writes the directory and the trailer, then closes the output either way.
  // Error 101 when a write fails or a name is longer than 65535 code units.
  bool finish(int& error);

 private:
  bool writeDirectoryAndTrailer();

  std::shared_ptr<OutputStream> output_;
  std::unique_ptr<ChecksumOutputStream> counter_;
  uint64_t dataStart_;
  std::vector<PackageEntry> entries_;
};

}  // namespace zet::packages
