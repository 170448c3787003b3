// Bytes appended and read back from the start as often as needed: the
// records of a long list that must not stay in memory. A small list
// stays in memory; once it outgrows that, it goes on in a file of the
// device's temporary folder, which is deleted when the spool is cleared or
// destroyed.
//
// The lists of the files a run wrote are what undoes the run when the
// storage fills, and the temporary folder lies on that storage: where no
// file can be made, or the file takes no more bytes, the rest of the list
// stays in memory, up to a bound far beyond what a full storage leaves
// time to gather. Only past that bound does appending fail, and what was
// appended before can still be read.
//
// The memory taken is the same for any amount of bytes once they are in
// the file: one buffer, for appending and then for reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::packages {

class RecordSpool {
 public:
  static constexpr std::size_t kDefaultMemoryLimit = 64 * 1024;
  // What stays in memory when the temporary folder takes no more.
  static constexpr std::size_t kDefaultFallbackLimit = 32 * 1024 * 1024;

  // The services are not owned and must outlive the spool.
  explicit RecordSpool(platform::PlatformServices& services, std::size_t memoryLimit = kDefaultMemoryLimit,
                       std::size_t fallbackLimit = kDefaultFallbackLimit);
  ~RecordSpool();
  RecordSpool(const RecordSpool&) = delete;
  RecordSpool& operator=(const RecordSpool&) = delete;

  // Forgets every byte (and deletes the file).
  void clear();
  // False when the bytes could be kept neither in the file nor in memory;
  // from then on the spool takes no more until cleared, but what it took
  // can still be read. Bytes appended after reading follow the last.
  bool append(const void* bytes, std::size_t count);
  // Reading starts again at the first byte.
  bool rewind();
  // False when fewer bytes remain or the file fails.
  bool read(void* bytes, std::size_t count);

  bool inFile() const { return handle_ != os::INVALID_HANDLE_VALUE; }

 private:
  // Moves the bytes to a file of the temporary folder, or keeps them in
  // memory where none can be made.
  void spill();
  // Writes to the file; false, with nothing more written to it from then
  // on, when it takes not all of them.
  bool writeBytes(const uint8_t* bytes, std::size_t count);
  // The bytes waiting in the buffer go to the file, or else to the tail.
  void flush();
  // Keeps bytes in memory while the file takes no more; past the bound
  // the spool is closed.
  bool keep(const uint8_t* bytes, std::size_t count);
  // Takes no more bytes from now on; those taken can still be read.
  bool close();
  bool fill();

  platform::PlatformServices& services_;
  const std::size_t memoryLimit_;
  const std::size_t fallbackLimit_;
  // All bytes while in memory; in the file, the bytes not yet written, then
  // the bytes read ahead.
  std::vector<uint8_t> buffer_;
  std::size_t position_ = 0;  // the next byte of buffer_ to read
  uint64_t size_ = 0;  // all bytes appended
  uint64_t fileBytes_ = 0;  // the bytes the file holds
  uint64_t fileRead_ = 0;  // of them, those read into the buffer
  // The bytes after the file's once it took no more, and the next to read.
  std::vector<uint8_t> tail_;
  std::size_t tailPosition_ = 0;
  bool fileFull_ = false;
  bool reading_ = false;
  bool failed_ = false;
  bool closed_ = false;  // past the bound of memory: no more bytes are taken
  bool memoryOnly_ = false;  // no file could be made
  platform::FileHandleValue handle_ = os::INVALID_HANDLE_VALUE;
};

// Paths kept in a spool, in the order they were added: the files a run
// wrote, which only a failure reads back.
class PathSpool {
 public:
  static constexpr std::size_t kMemoryLimit = 16 * 1024;

  explicit PathSpool(platform::PlatformServices& services) : spool_(services, kMemoryLimit) {}

  // False when the spool could not take the path.
  bool push_back(std::u16string_view path);
  // Adds every path of another list after these.
  bool append(PathSpool& other);
  // Calls `visit` with each path in order; false when they could not all be read.
  bool forEach(const std::function<void(std::u16string_view)>& visit);
  void clear();

 private:
  RecordSpool spool_;
  std::size_t count_ = 0;
};

}  // namespace zet::packages
