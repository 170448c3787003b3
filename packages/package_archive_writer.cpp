/*
 * Builds a package front to back, without going back in the output. All bytes pass through one
 * counting stream: its byte count gives each entry's offset and packed size, and its checksum is
 * restarted for each entry and again for the directory. Entry records wait in memory until
 * finishing writes them as the directory, followed by the trailer, so entries must all be added
 * before that.
 */
#include "packages/package_archive_writer.h"

#include <limits>
#include <utility>

namespace zet::packages {

// The counter is built on *output_, so output_ must stay declared before counter_.
PackageArchiveWriter::PackageArchiveWriter(std::shared_ptr<OutputStream> output, uint64_t dataStart)
    : output_(std::move(output)), counter_(std::make_unique<ChecksumOutputStream>(*output_)), dataStart_(dataStart) {}

PackageArchiveWriter::~PackageArchiveWriter() = default;

bool PackageArchiveWriter::addEntry(const CString& name, uint32_t method, InputStream& source,
                                    uint64_t unpackedSize, int& error) {
  // copyStream takes exactly the source's size, which becomes the packed size.
  return addEntry(
      name, method, unpackedSize, [&source](OutputStream& output) {
        int copyError = 0;
        return copyStream(source, output, copyError);
      },
      error);
}

bool PackageArchiveWriter::addEntry(const CString& name, uint32_t method, uint64_t unpackedSize,
                                    const std::function<bool(OutputStream&)>& write, int& error) {
  PackageEntry entry;
  entry.name = name;
  entry.method = method;
  entry.unpackedSize = unpackedSize;
  // Bytes of a failed entry stay in the output and in the count: after a 100-byte entry and a
  // failure 30 bytes in, the next offset is 130.
  entry.offset = counter_->byteCount();
  counter_->resetChecksum();
  if (!write(*counter_)) {
    error = kPackageWriteFailed;
    return false;
  }
  error = kPackageOk;
  entry.packedSize = counter_->byteCount() - entry.offset;
  entry.checksum = counter_->takeChecksum();
  entries_.push_back(std::move(entry));
  return true;
}

bool PackageArchiveWriter::writeDirectoryAndTrailer() {
  counter_->resetChecksum();
  const uint64_t dataSize = counter_->byteCount();
  std::vector<uint8_t> bytes;
  for (const auto& entry : entries_) {
    if (!appendEntryRecord(bytes, entry)) return false;
  }
  // The directory size counts the directory's bytes alone, so that the
  // reader's records add up to it.
  PackageTrailer trailer;
  trailer.magic = kPackageMagic;
  trailer.entryCount = static_cast<uint32_t>(entries_.size());
  trailer.dataOffset = dataStart_;
  trailer.dataSize = dataSize;
  trailer.directoryOffset = dataStart_ + dataSize;
  trailer.directorySize = bytes.size();
  trailer.endMagic = kPackageMagic;
  const std::size_t trailerStart = bytes.size();
  // Of these 48 bytes the last 8, checksum and end magic, are cut off again and written
  // separately, because the checksum is known only once the bytes before it have passed through
  // the counter.
  appendTrailer(bytes, trailer);
  // The checksum covers the directory and the trailer up to the checksum.
  bytes.resize(trailerStart + kTrailerChecksummedSize);
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) return false;
  if (!counter_->write(static_cast<uint32_t>(bytes.size()), bytes.data())) return false;
  std::vector<uint8_t> tail;
  appendLe32(tail, counter_->takeChecksum());
  appendLe32(tail, kPackageMagic);
  return counter_->write(static_cast<uint32_t>(tail.size()), tail.data());
}

bool PackageArchiveWriter::finish(int& error) {
  error = writeDirectoryAndTrailer() ? kPackageOk : kPackageWriteFailed;
  // The close comes first in the condition so that it runs even after a failed write.
  if (!counter_->close() && error == kPackageOk) error = kPackageWriteFailed;
  return error == kPackageOk;
}

}  // namespace zet::packages
