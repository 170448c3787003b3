// The byte streams that resource package entries are read from and packages
// are written to. Byte counts per call are 32-bit, as the device's file calls
// take them; totals are 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "core/checksum.h"
#include "core/object_base.h"
#include "model/data_stream.h"
#include "os/cstring.h"
#include "platform/file_handle.h"
#include "platform/platform_services.h"

namespace zet::packages {

class InputStream : public core::ObjectBase {
 public:
  // The number of bytes the stream holds.
  virtual uint64_t size() const = 0;
  // Copies up to `count` bytes and stores how many in `got` (0 at the end);
  // false when the bytes cannot be read.
  virtual bool read(uint32_t count, void* buffer, uint32_t& got) = 0;
};

class OutputStream : public core::ObjectBase {
 public:
  // True only when every byte was taken.
  virtual bool write(uint32_t count, const void* bytes) = 0;
  virtual bool close() = 0;
};

// Reads a byte vector that the caller keeps alive and unchanged, through the
// read-only form of the XML writer's memory stream; at most `length` bytes
// (and at most 4 GiB - 1, the reach of its 32-bit position) are handed out.
class MemoryInputStream : public InputStream {
 public:
  explicit MemoryInputStream(const std::vector<uint8_t>& bytes,
                             std::size_t length = std::numeric_limits<std::size_t>::max());
  uint64_t size() const override { return size_; }
  bool read(uint32_t count, void* buffer, uint32_t& got) override;

 private:
  model::MemoryStream bytes_;
  uint64_t size_;
  uint32_t readable_;
};

// `length` bytes of an open file, from the position the file is at: the
// stored bytes of one package entry. It never hands out more, and keeps the
// entry checksum of what it handed out.
class FileRangeInputStream : public InputStream {
 public:
  FileRangeInputStream(platform::PlatformServices& services, platform::FileHandleValue handle, uint64_t length);
  uint64_t size() const override { return length_; }
  // A read that ends before the range does is a failure: the range was
  // checked against the file's size.
  bool read(uint32_t count, void* buffer, uint32_t& got) override;
  // Reads what the caller left of the range and gives the checksum of the
  // whole range; 0 (never a valid checksum) when that read fails.
  uint32_t checksumOfRange();

 private:
  platform::PlatformServices& services_;
  platform::FileHandleValue handle_;
  uint64_t length_;
  uint64_t done_ = 0;
  core::Adler32 sum_;
};

// Appends to an existing file, which it never creates.
class FileOutputStream : public OutputStream {
 public:
  // Opens for writing at the file's end and keeps that offset as `position`.
  bool open(const std::shared_ptr<platform::PlatformServices>& services, const CString& path);
  uint64_t position() const { return position_; }
  bool write(uint32_t count, const void* bytes) override;
  bool close() override;

 private:
  platform::FileHandle file_;
  uint64_t position_ = 0;
};

// Counts and checksums what reaches the wrapped stream.
class ChecksumOutputStream : public OutputStream {
 public:
  explicit ChecksumOutputStream(OutputStream& output) : output_(output) {}
  // Only bytes the wrapped stream took are counted.
  bool write(uint32_t count, const void* bytes) override;
  bool close() override { return output_.close(); }

  uint64_t byteCount() const { return count_; }
  void resetChecksum() { core::adler32Init(sum_); }
  // The checksum of the bytes since the last reset, which starts over.
  uint32_t takeChecksum() { return core::adler32Final(sum_); }

 private:
  OutputStream& output_;
  uint64_t count_ = 0;
  core::Adler32 sum_;
};

// Copies every byte of the source in pieces; error 0 on success, else 101
// (a short or failed read, or a refused write).
bool copyStream(InputStream& source, OutputStream& destination, int& error);

}  // namespace zet::packages
