// A library of the host opened when it is first needed rather than at
// start-up. A run that never downloads or draws (an unattended
// installation, a version query) then neither maps nor relocates the
// network or drawing libraries, nor the dozens they bring with them.
//
// Its users keep a table of the functions they call, filled by name from
// the library's exported symbols. The declarations still come from the
// library's own headers, so every call is checked against them.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>

namespace zet::os {

class HostLibrary {
 public:
  // Opens the first of the file names (sonames) that loads; a library that
  // cannot be opened leaves the object empty, with the loader's reason.
  explicit HostLibrary(std::initializer_list<const char*> fileNames);
  // The library stays mapped for the rest of the process: the functions
  // taken from it may still be in use by then.
  ~HostLibrary() = default;
  HostLibrary(const HostLibrary&) = delete;
  HostLibrary& operator=(const HostLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  // Sets `function` to the exported function of that name; false (and the
  // reason in error()) when the library is not loaded or lacks it.
  template <typename Function>
  bool bind(Function& function, const char* name) {
    static_assert(sizeof(Function) == sizeof(void*), "a function pointer must fit an address");
    void* address = symbol(name);
    // POSIX makes an exported function's address convertible; copying it
    // keeps the compiler's object-to-function cast check quiet.
    std::memcpy(&function, &address, sizeof function);
    return address != nullptr;
  }

 private:
  void* symbol(const char* name);

  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace zet::os
