/*
 * Makes a named object exist by locking a file whose name is a hash of the object's name. Creating
 * and opening both take the gate, open that file, test whether another handle has it locked, and
 * then take a shared lock that lasts as long as the new handle. The test has to come before the
 * handle's own lock, and both have to happen under the gate. The files stay behind when the
 * handles close, so a file alone means nothing. The kernel drops a dead process's locks, so a
 * crash leaves no object behind.
 */
#include "os/device/named_objects.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "os/device/device_root.h"
#include "os/device/device_text.h"
#include "os/device/handle_table.h"
#include "os/last_error.h"

namespace zet::os {
namespace {

// Mutexes and events have one name space on the device.
constexpr char kObjectsFolder[] = "/objects";

class NamedObject : public HandleObject {
 public:
  explicit NamedObject(int descriptor) : descriptor_(descriptor) {}
  // Closing the descriptor gives up its shared lock, and with it this handle's share in the
  // object.
  ~NamedObject() override { ::close(descriptor_); }

 private:
  int descriptor_;
};

// A file descriptor closed when it goes, unless released.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }
  int release() {
    int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
  }

 private:
  int descriptor_;
};

// FNV-1a over the name's UTF-8: a file name of fixed length for any name.
std::string fileNameOf(const char16_t* name) {
  uint64_t hash = 14695981039346656037ULL;
  for (unsigned char byte : utf8FromWide(name)) {
    hash = (hash ^ byte) * 1099511628211ULL;
  }
  static const char digits[] = "0123456789abcdef";
  std::string text(16, '0');
  // Filled from the last digit backwards, so a small hash keeps its leading zeros: 0x2A becomes
  // 000000000000002a.
  for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<std::size_t>(i)] = digits[hash & 15];
  return text;
}

std::string objectsFolder() {
  // The result of mkdir is not looked at: the folder is there on all but the first call, and a
  // real failure shows when a file in it cannot be opened.
  std::string folder = deviceStateFolder() + kObjectsFolder;
  ::mkdir(folder.c_str(), 0777);
  return folder;
}

bool lockRetrying(int descriptor, int operation) {
  while (::flock(descriptor, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Held while a process tests whether an object exists and takes its share,
// so that two processes never both find an object missing.
class Gate {
 public:
  Gate() : descriptor_(::open((objectsFolder() + "/gate").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (descriptor_.get() >= 0) lockRetrying(descriptor_.get(), LOCK_EX);
  }

 private:
  Descriptor descriptor_;
};

// Whether any other open handle holds the object's file.
bool isHeldElsewhere(int descriptor) {
  // An flock belongs to the open file, not to the process, so a second handle within this process
  // counts as elsewhere too. The descriptor passed in must not hold its own share yet, because the
  // unlock below would drop it.
  if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
    ::flock(descriptor, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

Handle addObject(Descriptor& descriptor) {
  // Other holders have shared locks as well, so this does not wait for them. If it fails, the
  // descriptor is not released and the caller's object closes it.
  if (!lockRetrying(descriptor.get(), LOCK_SH)) {
    setLastError(ERROR_GEN_FAILURE);
    return INVALID_HANDLE_VALUE;
  }
  return addHandle(std::make_shared<NamedObject>(descriptor.release()));
}

Handle createObject(const char16_t* name) {
  if (!name || !*name) {
    setLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  Gate gate;
  Descriptor descriptor(::open((objectsFolder() + "/" + fileNameOf(name)).c_str(),
                               O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (descriptor.get() < 0) {
    setLastError(ERROR_GEN_FAILURE);
    return INVALID_HANDLE_VALUE;
  }
  const bool existed = isHeldElsewhere(descriptor.get());
  Handle handle = addObject(descriptor);
  if (handle != INVALID_HANDLE_VALUE) setLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace

Handle createMutex(bool, const char16_t* name) { return createObject(name); }

Handle createEvent(bool, bool, const char16_t* name) { return createObject(name); }

Handle openEvent(uint32_t, bool, const char16_t* name) {
  if (!name || !*name) {
    setLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  Gate gate;
  // Opened without O_CREAT, so asking for an event leaves no file. A file left by an earlier event
  // passes the open but fails the lock test.
  Descriptor descriptor(::open((objectsFolder() + "/" + fileNameOf(name)).c_str(), O_RDWR | O_CLOEXEC));
  if (descriptor.get() < 0 || !isHeldElsewhere(descriptor.get())) {
    setLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return addObject(descriptor);
}

}  // namespace zet::os
