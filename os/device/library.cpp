/*
 * Simulates loading libraries and calling their exports without running any library code.
 * loadLibrary puts a Library in the handle table and remembers its handle by host path, so that
 * repeated loads share it. getProcAddress copies the profile's answer into a numbered slot and
 * returns the function built for that slot, which reads the answer when called. Slots are not
 * given back by freeLibrary, so a function already handed out keeps answering.
 */
#include "os/device/library.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "os/device/device_path.h"
#include "os/device/device_text.h"
#include "os/device/handle_table.h"
#include "os/device/profile.h"
#include "os/last_error.h"
#include "os/wide_text.h"

namespace zet::os {
namespace {

constexpr char16_t kCoreLibrary[] = u"coredll.dll";
constexpr char16_t kSystemFolder[] = u"\\Windows\\";
// Distinct exports looked up in one process; each needs a function of its own.
constexpr std::size_t kExportSlots = 64;

// uses changes only under the mutex of LoadedLibraries; the names are set before the handle is
// registered and stay as they are.
class Library : public HandleObject {
 public:
  // Makes closeHandle refuse the handle, which would otherwise leave the table without regard to
  // the use count.
  bool closesWithCloseHandle() const override { return false; }

  std::u16string fileName;  // in lower case, as the profile keys it
  std::string host;         // empty for the core library
  int uses = 1;
};

struct LoadedLibraries {
  std::mutex mutex;
  std::map<std::string, Handle> byHost;  // "" for the core library
};

LoadedLibraries& loaded() {
  static LoadedLibraries libraries;
  return libraries;
}

// The answers behind the export functions, by slot.
struct ExportSlots {
  std::mutex mutex;
  std::map<std::pair<std::u16string, std::u16string>, std::size_t> slotOf;  // (library, export) in lower case
  LibraryExport answers[kExportSlots];
};

ExportSlots& slots() {
  static ExportSlots table;
  return table;
}

// Copies no more than both sides hold: with size 16 and 4 declared bytes, 4 are written and the
// rest of the buffer is untouched. The lock keeps getProcAddress from rewriting the slot
// meanwhile.
intptr_t answer(std::size_t slot, void* buffer, uint32_t size) {
  std::lock_guard<std::mutex> lock(slots().mutex);
  const LibraryExport& declared = slots().answers[slot];
  if (buffer) std::memcpy(buffer, declared.bytes.data(), std::min<std::size_t>(size, declared.bytes.size()));
  return static_cast<intptr_t>(declared.result);
}

// A FARPROC carries no context of its own, so the slot number is compiled into a separate function
// for each slot.
template <std::size_t Slot>
intptr_t exportFunction(void* buffer, uint32_t size) {
  return answer(Slot, buffer, size);
}

template <std::size_t... Slots>
constexpr std::array<FARPROC, sizeof...(Slots)> exportFunctions(std::index_sequence<Slots...>) {
  return {&exportFunction<Slots>...};
}

constexpr auto kExportFunctions = exportFunctions(std::make_index_sequence<kExportSlots>());

}  // namespace

Handle loadLibrary(const char16_t* name) {
  if (!name || !*name) {
    setLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string path(name);
  if (path.find_first_of(u"\\/") == std::u16string::npos) path = kSystemFolder + path;
  std::size_t slash = path.find_last_of(u"\\/");
  std::u16string fileName = lowerName(path.substr(slash + 1));
  std::string host;
  // Only the last part of the path counts here, so the core library skips the file check whatever
  // folder is named.
  if (fileName != kCoreLibrary) {
    ResolvedPath target;
    bool resolved = resolveDevicePath(path.c_str(), target, {true, false});
    // Only a missing path is turned into ERROR_MOD_NOT_FOUND below; other failures keep their own
    // error.
    if (!resolved && getLastError() != ERROR_PATH_NOT_FOUND) return INVALID_HANDLE_VALUE;
    if (!resolved || !target.exists || !S_ISREG(target.status.st_mode)) {
      setLastError(ERROR_MOD_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    host = target.host;
  }
  // Held from the search to the registration, so that two threads loading one file cannot make two
  // handles for it.
  std::lock_guard<std::mutex> lock(loaded().mutex);
  auto found = loaded().byHost.find(host);
  if (found != loaded().byHost.end()) {
    // An entry whose handle no longer stands for a Library is passed over and replaced below.
    if (auto library = findHandleOf<Library>(found->second)) {
      ++library->uses;
      setLastError(ERROR_SUCCESS);
      return found->second;
    }
  }
  auto library = std::make_shared<Library>();
  library->fileName = fileName;
  library->host = host;
  Handle handle = addHandle(library);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  loaded().byHost[host] = handle;
  setLastError(ERROR_SUCCESS);
  return handle;
}

FARPROC getProcAddress(Handle module, const char16_t* name) {
  auto library = findHandleOf<Library>(module);
  if (!library || !name) {
    setLastError(library ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto profile = deviceProfile();
  auto exports = profile->libraries.find(library->fileName);
  const LibraryExport* declared = nullptr;
  if (exports != profile->libraries.end()) {
    for (const auto& candidate : exports->second) {
      // The search runs on after a match, so the last of several declarations with one name wins.
      if (sameNameNoCase(candidate.name, name)) declared = &candidate;
    }
  }
  if (!declared) {
    setLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  ExportSlots& table = slots();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Keyed by names and not by handle: a library freed and loaded again gets the same function for
  // the same export.
  auto key = std::make_pair(library->fileName, lowerName(name));
  auto slot = table.slotOf.find(key);
  if (slot == table.slotOf.end()) {
    if (table.slotOf.size() == kExportSlots) {
      setLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // The size is read before the insertion, so new exports take slots 0, 1, 2 and so on up to 63.
    slot = table.slotOf.emplace(key, table.slotOf.size()).first;
  }
  // Written on each look-up, so functions handed out earlier for this export give the newest
  // answer too.
  table.answers[slot->second] = *declared;
  setLastError(ERROR_SUCCESS);
  return kExportFunctions[slot->second];
}

bool freeLibrary(Handle module) {
  std::lock_guard<std::mutex> lock(loaded().mutex);
  auto library = findHandleOf<Library>(module);
  if (!library) {
    setLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // After two loads the first call leaves one use and the handle stays valid; the second removes
  // both the path entry and the handle under the one lock.
  if (--library->uses == 0) {
    loaded().byHost.erase(library->host);
    removeHandleOf<Library>(module);
  }
  setLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace zet::os
