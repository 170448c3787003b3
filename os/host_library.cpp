/*
 * Opens the first loadable of several candidate libraries and looks up symbols in it, keeping
 * failure reasons as text.
 */
#include "os/host_library.h"

#include <dlfcn.h>

namespace zet::os {

HostLibrary::HostLibrary(std::initializer_list<const char*> fileNames) {
  for (const char* fileName : fileNames) {
    handle_ = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (handle_) return;
    if (!error_.empty()) error_ += "; ";
    const char* reason = dlerror();
    error_ += reason ? reason : fileName;
  }
}

void* HostLibrary::symbol(const char* name) {
  if (!handle_) return nullptr;
  // Clears any older error, so that the dlerror below reports this lookup.
  dlerror();
  void* address = dlsym(handle_, name);
  if (!address) {
    const char* reason = dlerror();
    error_ = reason ? reason : std::string("missing ") + name;
  }
  return address;
}

}  // namespace zet::os
