/*
 * Moves package bytes between memory, open files and outputs in bounded pieces. copyStream pulls
 * from a source until its announced size is reached and pushes each piece to a destination, which
 * may be a checksumming wrapper around another output. The file source sums what it hands out, so
 * after a partial read the rest can still be drained for the checksum of the whole range.
 */
#include "packages/package_streams.h"

#include <algorithm>

#include "core/fs/platform_file.h"
#include "packages/package_format.h"

namespace zet::packages {
namespace {

constexpr uint32_t kCopyChunk = 16384;
constexpr uint32_t kDrainChunk = 65536;

}  // namespace

// readable_ is computed from size_, so size_ must stay declared before it in the class.
MemoryInputStream::MemoryInputStream(const std::vector<uint8_t>& bytes, std::size_t length)
    : bytes_(bytes),
      size_(std::min(bytes.size(), length)),
      readable_(static_cast<uint32_t>(std::min<uint64_t>(size_, std::numeric_limits<uint32_t>::max()))) {}

bool MemoryInputStream::read(uint32_t count, void* buffer, uint32_t& got) {
  got = 0;
  const uint32_t left = readable_ - bytes_.position();
  const uint32_t asked = std::min(count, left);
  if (asked != 0) bytes_.read(buffer, asked, &got);
  return true;
}

FileRangeInputStream::FileRangeInputStream(platform::PlatformServices& services, platform::FileHandleValue handle,
                                           uint64_t length)
    : services_(services), handle_(handle), length_(length) {}

bool FileRangeInputStream::read(uint32_t count, void* buffer, uint32_t& got) {
  got = 0;
  const auto asked = static_cast<uint32_t>(std::min<uint64_t>(count, length_ - done_));
  auto* bytes = static_cast<uint8_t*>(buffer);
  // A file call may deliver less than asked, so the loop runs until the piece is full. On failure
  // neither sum_ nor done_ takes in the bytes already read, so the stream cannot be continued.
  while (got < asked) {
    uint32_t read = services_.readFile(handle_, bytes + got, asked - got);
    if (read == 0) return false;
    got += read;
  }
  core::adler32Update(sum_, got, bytes);
  done_ += got;
  return true;
}

uint32_t FileRangeInputStream::checksumOfRange() {
  std::vector<uint8_t> chunk;
  while (done_ < length_) {
    // Allocated only when something is left: of 100000 bytes with 40000 already read, one read of
    // 60000 finishes the range.
    if (chunk.empty()) chunk.resize(kDrainChunk);
    uint32_t got = 0;
    if (!read(kDrainChunk, chunk.data(), got)) return 0;
  }
  return core::adler32Final(sum_);
}

bool FileOutputStream::open(const std::shared_ptr<platform::PlatformServices>& services, const CString& path) {
  position_ = 0;
  if (!file_.open(services, path, core::kOpenExisting | core::kAccessWrite)) return false;
  if (!file_.seekToEnd(&position_)) {
    file_.close();
    return false;
  }
  return true;
}

bool FileOutputStream::write(uint32_t count, const void* bytes) {
  const auto* data = static_cast<const uint8_t*>(bytes);
  uint32_t done = 0;
  while (done < count) {
    uint32_t written = file_.write(data + done, count - done);
    if (written == 0) return false;
    done += written;
  }
  return true;
}

bool FileOutputStream::close() { return file_.close(); }

bool ChecksumOutputStream::write(uint32_t count, const void* bytes) {
  if (!output_.write(count, bytes)) return false;
  core::adler32Update(sum_, count, bytes);
  count_ += count;
  return true;
}

bool copyStream(InputStream& source, OutputStream& destination, int& error) {
  error = kPackageWriteFailed;
  std::vector<uint8_t> chunk(kCopyChunk);
  for (uint64_t remaining = source.size(); remaining > 0;) {
    const auto asked = static_cast<uint32_t>(std::min<uint64_t>(remaining, kCopyChunk));
    uint32_t got = 0;
    // 40000 bytes go as 16384, 16384 and 7232. A successful but short read also ends the copy;
    // otherwise a source giving 0 bytes would loop forever.
    if (!source.read(asked, chunk.data(), got) || got != asked) return false;
    if (!destination.write(got, chunk.data())) return false;
    remaining -= got;
  }
  error = kPackageOk;
  return true;
}

}  // namespace zet::packages
