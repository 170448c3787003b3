// The process's table of device handles. Each handle stands for one object
// whose destructor releases what it holds (descriptor, search, child).
#pragma once

#include <memory>

#include "os/device/device_types.h"

namespace zet::os {

class HandleObject {
 public:
  virtual ~HandleObject() = default;
  // closeHandle accepts it (searches close with findClose, libraries with
  // freeLibrary).
  virtual bool closesWithCloseHandle() const { return true; }
};

// Registers an object; INVALID_HANDLE_VALUE with ERROR_TOO_MANY_OPEN_FILES
// when the table is full.
Handle addHandle(std::shared_ptr<HandleObject> object);

// The object of a handle when it is of type T; null otherwise.
std::shared_ptr<HandleObject> findHandle(Handle handle);
template <class T>
std::shared_ptr<T> findHandleOf(Handle handle) {
  return std::dynamic_pointer_cast<T>(findHandle(handle));
}

// Takes the object of type T out of the table; the caller's reference ends
// it. Null (and the table unchanged) when the handle is not of that type.
std::shared_ptr<HandleObject> removeHandleIf(Handle handle, bool (*accept)(const HandleObject&));

template <class T>
std::shared_ptr<T> removeHandleOf(Handle handle) {
  auto object = removeHandleIf(handle, [](const HandleObject& o) { return dynamic_cast<const T*>(&o) != nullptr; });
  return std::static_pointer_cast<T>(object);
}

}  // namespace zet::os
