/*
 * Maps open files into memory and hands out addresses inside those maps. createFileMapping builds
 * one region per mapping and puts it behind a handle; mapViewOfFile makes no map of its own but
 * returns an address inside that region and enters it in the table of views. The handle and its
 * views share ownership of the region, so it is unmapped when the last of them goes, whichever
 * order they are closed in. The table has its own mutex, since views may be taken and dropped from
 * several threads.
 */
#include "os/device/mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "os/device/files.h"
#include "os/device/open_file.h"
#include "os/last_error.h"

namespace zet::os {
namespace {

// One mapped region: the private copy, or the shared map of the file.
class Region {
 public:
  // Takes over a map that mmap has already made; `size` must be the length given to mmap, as the
  // destructor unmaps exactly that much.
  Region(void* address, std::size_t size, bool writable) : address_(address), size_(size), writable_(writable) {}
  ~Region() { munmap(address_, size_); }
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;

  uint8_t* address() const { return static_cast<uint8_t*>(address_); }
  std::size_t size() const { return size_; }
  bool writable() const { return writable_; }

 private:
  void* address_;
  std::size_t size_;
  bool writable_;
};

class Mapping : public HandleObject {
 public:
  explicit Mapping(std::shared_ptr<Region> region) : region(std::move(region)) {}
  std::shared_ptr<Region> region;
};

// Views by address; each keeps its region alive.
struct ViewTable {
  std::mutex mutex;
  // A multimap, because two views at the same offset of one mapping have the same address and each
  // needs its own unmapping.
  std::multimap<const void*, std::shared_ptr<Region>> views;
};

// Never destroyed: a static object's destructor may still map a file at exit.
ViewTable& views() {
  static ViewTable* const table = new ViewTable;
  return *table;
}

Handle failHandle(uint32_t error) {
  setLastError(error);
  return INVALID_HANDLE_VALUE;
}

// Copies the file into fresh memory that only this process sees.
std::shared_ptr<Region> privateCopy(int fd, std::size_t size) {
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  auto region = std::make_shared<Region>(memory, size, false);
  std::size_t done = 0;
  while (done < size) {
    // pread leaves the handle's file position alone. It may return less than was asked, so the
    // loop goes on from `done`.
    ssize_t n = pread(fd, region->address() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // cut short meanwhile: the rest reads as zeros
    done += static_cast<std::size_t>(n);
  }
  // The memory had to be writable to be filled; from here on a write through a view faults.
  mprotect(memory, size, PROT_READ);
  return region;
}

}  // namespace

Handle createFileForMapping(const char16_t* path, uint32_t access, uint32_t shareMode, uint32_t creation,
                            uint32_t flagsAndAttributes) {
  return createFile(path, access, shareMode, creation, flagsAndAttributes);
}

Handle createFileMapping(Handle fileHandle, uint32_t protect, uint32_t maximumSizeHigh, uint32_t maximumSizeLow) {
  auto file = openFileOf(fileHandle);
  if (!file) return INVALID_HANDLE_VALUE;
  bool writable = protect == PAGE_READWRITE;
  if (!writable && protect != PAGE_READONLY) return failHandle(ERROR_INVALID_PARAMETER);
  uint32_t needed = writable ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
  // Both rights are needed for a read-write mapping: a handle opened with GENERIC_WRITE alone is
  // refused.
  if ((file->access() & needed) != needed) return failHandle(ERROR_ACCESS_DENIED);
  struct stat status;
  if (fstat(file->fd(), &status) != 0) return failHandle(errorFromErrno(errno));
  uint64_t fileSize = static_cast<uint64_t>(status.st_size);
  // The two halves form one 64-bit size: high 1 and low 0 mean 4294967296 bytes.
  uint64_t size = (uint64_t{maximumSizeHigh} << 32) | maximumSizeLow;
  if (size == 0) size = fileSize;
  // Still zero only when no size was given and the file is empty. An empty file with a size given
  // passes here and is grown below if the mapping is read-write.
  if (size == 0) return failHandle(ERROR_FILE_INVALID);
  if (size > fileSize && !writable) return failHandle(ERROR_INVALID_PARAMETER);
  if (size != static_cast<std::size_t>(size)) return failHandle(ERROR_NOT_ENOUGH_MEMORY);
  std::shared_ptr<Region> region;
  if (writable) {
    // The file must grow before it is mapped, since touching a page wholly past its end raises
    // SIGBUS. A size below the file's length maps just its start and cuts nothing off.
    if (size > fileSize && ftruncate(file->fd(), static_cast<off_t>(size)) != 0) {
      return failHandle(errorFromErrno(errno));
    }
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file->fd(), 0);
    if (memory != MAP_FAILED) region = std::make_shared<Region>(memory, size, true);
  } else {
    region = privateCopy(file->fd(), size);
  }
  if (!region) return failHandle(ERROR_NOT_ENOUGH_MEMORY);
  Handle handle = addHandle(std::make_shared<Mapping>(region));
  if (handle != INVALID_HANDLE_VALUE) setLastError(ERROR_SUCCESS);
  return handle;
}

void* mapViewOfFile(Handle mappingHandle, uint32_t access, uint32_t offsetHigh, uint32_t offsetLow, uint32_t bytes) {
  auto mapping = findHandleOf<Mapping>(mappingHandle);
  if (!mapping) {
    setLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const auto& region = mapping->region;
  uint64_t offset = (uint64_t{offsetHigh} << 32) | offsetLow;
  if ((access & FILE_MAP_WRITE) && !region->writable()) {
    setLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Subtracting avoids an overflow of offset plus length. In a region of 4096 bytes, offset 4000
  // allows 96 bytes and refuses 97; offset 4096 is refused even with `bytes` 0.
  if (offset >= region->size() || bytes > region->size() - offset) {
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* view = region->address() + offset;
  std::lock_guard<std::mutex> lock(views().mutex);
  views().views.emplace(view, region);
  setLastError(ERROR_SUCCESS);
  return view;
}

bool unmapViewOfFile(const void* view) {
  // Declared outside the locked block, so that the last reference is dropped, and the memory
  // unmapped, after the table's mutex is released.
  std::shared_ptr<Region> region;
  {
    std::lock_guard<std::mutex> lock(views().mutex);
    // The address must be the very one mapViewOfFile returned; one inside the view is not found.
    auto found = views().views.find(view);
    if (found == views().views.end()) {
      setLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    region = std::move(found->second);
    views().views.erase(found);
  }
  region.reset();  // the last view of a closed mapping unmaps it here
  setLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace zet::os
