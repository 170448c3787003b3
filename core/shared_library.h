// Libraries of the device loaded by a portable base name ("zip", "zip.dll"
// and "libzip.so" all name "zip.dll") through one process-wide counted
// cache: a library that several users load is loaded once and freed when
// its last user releases it. A failed load is logged and, unless quiet,
// explained to the user through the message hook.
#pragma once

#include "os/cstring.h"
#include "os/device/device_types.h"
#include "os/device/library.h"

namespace zet::core {

// The name without its extension; with the extension ".so" a leading "lib"
// goes too.
CString normaliseLibraryName(const CString& name);

// The module of the file name from the cache, loading it when it is not
// there yet; os::INVALID_HANDLE_VALUE when it cannot be loaded.
os::Handle loadCachedLibrary(const CString& fileName, bool quiet);

class SharedLibrary {
 public:
  SharedLibrary(const CString& name, bool quiet);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The export of that name, or null (logged) when the library has none or
  // did not load.
  os::FARPROC getFunction(const char* name) const;

  // Gives one use of the module back to the cache and clears the handle;
  // the library is freed with its last use. A handle the cache does not
  // know is left alone.
  static void release(os::Handle& module);

  bool isLoaded() const { return module_ != os::INVALID_HANDLE_VALUE; }
  const CString& baseName() const { return baseName_; }

 private:
  CString baseName_;
  os::Handle module_;
};

}  // namespace zet::core
