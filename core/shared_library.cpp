/*
 * Loads each library once per process and counts its users. A SharedLibrary takes one reference
 * through loadCachedLibrary when built and gives it back through release when destroyed; the last
 * release unloads the library. Both work on one cache under its lock, which is recursive so that
 * the same thread can come in again while a load or unload is running.
 */
#include "core/shared_library.h"

#include <cstdint>
#include <map>
#include <mutex>

#include "core/log.h"
#include "core/message_hooks.h"
#include "core/path_text.h"
#include "core/text_traits.h"
#include "os/device/clock.h"
#include "os/device/system.h"
#include "os/last_error.h"
#include "os/wide_text.h"

namespace zet::core {
namespace {

// The file name repeats the map key so that release, which starts from a module handle, can find
// the entry in byFileName.
struct LoadedLibrary {
  CString fileName;
  os::Handle module = os::INVALID_HANDLE_VALUE;
  int references = 0;
};

struct LibraryCache {
  std::recursive_mutex lock;
  std::map<CString, LoadedLibrary> byFileName;
  // Points into the nodes of byFileName, which stay in place while other entries come and go. An
  // entry here must go before its record does.
  std::map<os::Handle, LoadedLibrary*> byModule;
};

// Never destroyed: a library held by a static object is released after the
// other statics have gone.
LibraryCache& libraryCache() {
  static LibraryCache* const cache = new LibraryCache;
  return *cache;
}

void explainFailedLoad(const CString& fileName, uint32_t error) {
  TextTranslator* translator = getTextTranslator();
  CString text = translator->translate("Could not load module ") + fileName + u".\r\n\r\n";
  text += translator->translate(error == os::ERROR_MOD_NOT_FOUND
                                    ? "Application reinstall may be needed. "
                                    : "Save your work and quit application. Restarting device may be needed as well. ");
  text += translator->translate("If the problem persists, collect application log files and contact support.");
  getMessageNotifier()->showMessage(text);
}

}  // namespace

CString normaliseLibraryName(const CString& name) {
  CString extension = getExtension(name);
  CString base = removeExtension(name);
  // "libfoo.so" and "foo.dll" both become "foo". Any extension is cut, so "foo.v2" becomes "foo"
  // too, and "lib" is looked for only at the very start, so a folder in front keeps it.
  if (extension == u"so" && base.Left(3) == u"lib") base = base.Mid(3);
  return base;
}

os::Handle loadCachedLibrary(const CString& fileName, bool quiet) {
  LibraryCache& cache = libraryCache();
  std::lock_guard<std::recursive_mutex> guard(cache.lock);
  auto found = cache.byFileName.find(fileName);
  if (found != cache.byFileName.end()) {
    ++found->second.references;
    return found->second.module;
  }
  uint32_t start = os::getTickCount();
  os::Handle module = os::loadLibrary(fileName);
  // Read before the logging below, which may change the last error; it is set again before
  // returning, so the caller sees the load's own error.
  uint32_t error = os::getLastError();
  logWide(u"load %ls  %ums @%p", fileName, os::getTickCount() - start,
          reinterpret_cast<const void*>(static_cast<intptr_t>(module)));
  // A failure is not cached, so the next request tries to load again. `quiet` suppresses only the
  // message to the user, not the log lines.
  if (module == os::INVALID_HANDLE_VALUE) {
    logWide(u"Could not load library %ls err code = %d", fileName, error);
    os::MemoryStatus memory;
    os::globalMemoryStatus(&memory);
    logNarrow("Total Memory: %u bytes, Free Memory: %u bytes, Total VM: %u bytes, Free VM: %u bytes",
              memory.totalPhysical, memory.availablePhysical, memory.totalVirtual, memory.availableVirtual);
    if (!quiet) explainFailedLoad(fileName, error);
    os::setLastError(error);
    return module;
  }
  LoadedLibrary& record = cache.byFileName[fileName];
  record = {fileName, module, 1};
  cache.byModule[module] = &record;
  return module;
}

// baseName_ must be initialised before module_, which is loaded under that name. After a failed
// load module_ is invalid, and release finds no record for it and does nothing.
SharedLibrary::SharedLibrary(const CString& name, bool quiet)
    : baseName_(normaliseLibraryName(name)), module_(loadCachedLibrary(baseName_ + u".dll", quiet)) {}

SharedLibrary::~SharedLibrary() { release(module_); }

os::FARPROC SharedLibrary::getFunction(const char* name) const {
  CString wideName = fromUtf8(name ? name : "");
  os::FARPROC function = os::getProcAddress(module_, wideName);
  if (!function) {
    uint32_t error = os::getLastError();
    logWide(u"Missing function '%ls' in %ls.dll. Error code: %d", wideName, baseName_, error);
    os::setLastError(error);
  }
  return function;
}

void SharedLibrary::release(os::Handle& module) {
  LibraryCache& cache = libraryCache();
  std::lock_guard<std::recursive_mutex> guard(cache.lock);
  auto found = cache.byModule.find(module);
  if (found == cache.byModule.end()) return;
  LoadedLibrary* record = found->second;
  // While other users remain, the handle keeps its value, so each load must be matched by exactly
  // one release.
  if (record->references > 1) {
    --record->references;
    return;
  }
  cache.byModule.erase(found);
  // This destroys the record, so `record` must not be used after it.
  cache.byFileName.erase(record->fileName);
  os::freeLibrary(module);
  module = os::INVALID_HANDLE_VALUE;
}

}  // namespace zet::core
