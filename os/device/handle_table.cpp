#include "os/device/handle_table.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "os/device/handle.h"
#include "os/last_error.h"

namespace zet::os {
namespace {

// Handle values start above the small numbers a caller might mistake for
// descriptors, and step by 4 as on the device.
constexpr Handle kFirstHandle = 0x40;
constexpr Handle kHandleStep = 4;
constexpr std::size_t kMaxHandles = 1 << 20;

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<Handle, std::shared_ptr<HandleObject>> objects;
  Handle next = kFirstHandle;
};

// Never destroyed, so that a static object's destructor may still open and
// close handles at exit; the handles open when the exit begins are closed
// then, as the process's own would be (a file to delete on close goes).
HandleTable& table() {
  static HandleTable* const instance = new HandleTable;
  static const struct CloseAtExit {
    ~CloseAtExit() {
      decltype(instance->objects) open;
      {
        std::lock_guard<std::mutex> lock(instance->mutex);
        open.swap(instance->objects);
      }
    }
  } closeAtExit;
  return *instance;
}

}  // namespace

Handle addHandle(std::shared_ptr<HandleObject> object) {
  HandleTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.objects.size() >= kMaxHandles) {
    setLastError(ERROR_TOO_MANY_OPEN_FILES);
    return INVALID_HANDLE_VALUE;
  }
  while (t.objects.count(t.next)) {
    t.next = t.next > INT32_MAX - kHandleStep ? kFirstHandle : t.next + kHandleStep;
  }
  Handle handle = t.next;
  t.next = t.next > INT32_MAX - kHandleStep ? kFirstHandle : t.next + kHandleStep;
  t.objects.emplace(handle, std::move(object));
  return handle;
}

std::shared_ptr<HandleObject> findHandle(Handle handle) {
  HandleTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto found = t.objects.find(handle);
  return found == t.objects.end() ? nullptr : found->second;
}

std::shared_ptr<HandleObject> removeHandleIf(Handle handle, bool (*accept)(const HandleObject&)) {
  HandleTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto found = t.objects.find(handle);
  if (found == t.objects.end() || !accept(*found->second)) return nullptr;
  auto object = std::move(found->second);
  t.objects.erase(found);
  return object;  // released by the caller, outside the lock
}

bool closeHandle(Handle handle) {
  auto object = removeHandleIf(handle, [](const HandleObject& o) { return o.closesWithCloseHandle(); });
  if (!object) {
    setLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  object.reset();
  setLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace zet::os
