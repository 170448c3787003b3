/*
 * Answers the registry calls by running small operations on the key trees that withRegistryRoot
 * hands out. A key handle stores a root number and a path of names, not a pointer into a tree, so
 * onKey walks the path again for each operation and reports ERROR_KEY_DELETED when a name on it is
 * gone. An operation sets `changed` only when it really altered the tree. Error codes are both
 * returned and stored as the last error, which is the task of `done`.
 */
#include "os/device/registry.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "os/device/handle_table.h"
#include "os/device/registry_store.h"
#include "os/last_error.h"

namespace zet::os {
namespace {

// Counted in UTF-16 units for one name between backslashes, not for the whole path.
constexpr std::size_t kMaxKeyNameLength = 255;

// An opened key: its root and the names on the way to it.
class OpenKey : public HandleObject {
 public:
  OpenKey(int root, std::vector<std::u16string> path) : root(root), path(std::move(path)) {}
  // Key handles share the handle table with other objects, but they are released through
  // regCloseKey.
  bool closesWithCloseHandle() const override { return false; }

  // The distance of the predefined key from HKEY_CLASSES_ROOT, as withRegistryRoot expects it. An
  // empty path stands for the root itself.
  int root;
  std::vector<std::u16string> path;
};

// Sets the last error on success as well, so that it matches the returned code after each call.
uint32_t done(uint32_t error) {
  setLastError(error);
  return error;
}

// A range check, which relies on the predefined keys from HKEY_CLASSES_ROOT to HKEY_USERS having
// consecutive values.
bool isPredefined(HKEY key) { return key >= HKEY_CLASSES_ROOT && key <= HKEY_USERS; }

// The root and path a key stands for; false for no key.
bool keyPath(HKEY key, int& root, std::vector<std::u16string>& path) {
  if (isPredefined(key)) {
    root = static_cast<int>(key - HKEY_CLASSES_ROOT);
    path.clear();
    return true;
  }
  // Larger values are refused before the cast, so that it cannot turn them into the number of some
  // other handle.
  if (key > static_cast<HKEY>(INT32_MAX)) return false;
  auto open = findHandleOf<OpenKey>(static_cast<Handle>(key));
  if (!open) return false;
  root = open->root;
  path = open->path;
  return true;
}

// The names of a sub-key path; empty parts are skipped. False for names the
// registry cannot hold.
bool splitSubKey(const char16_t* subKey, std::vector<std::u16string>& names) {
  names.clear();
  std::u16string_view text = subKey ? std::u16string_view(subKey) : std::u16string_view();
  std::size_t start = 0;
  // The comparison includes the size so that the part after the last backslash is handled; the
  // step past the end then stops the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(u'\\', start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view name = text.substr(start, end - start);
    start = end + 1;
    // Leading, doubled and trailing backslashes vanish here: "\Software\\Test\" gives "Software"
    // and "Test".
    if (name.empty()) continue;
    if (name.size() > kMaxKeyNameLength) return false;
    // Control characters are refused. `names` may already hold earlier parts when false is
    // returned, so callers give up without using it.
    if (std::any_of(name.begin(), name.end(), [](char16_t unit) { return unit < 0x20; })) return false;
    names.emplace_back(name);
  }
  return true;
}

// Follows the names down from `root`. An empty path gives `root` itself, and the first missing
// name gives null; nothing is created.
RegKey* walk(RegKey& root, const std::vector<std::u16string>& path) {
  RegKey* key = &root;
  for (const auto& name : path) {
    key = key->findSubKey(name);
    if (!key) return nullptr;
  }
  return key;
}

// Runs `work` on the key a handle stands for. The opened key's path is
// used where it is: an enumeration makes an operation for each value.
template <class Work>
uint32_t onKey(HKEY key, bool write, Work work) {
  static const std::vector<std::u16string> kNoPath;
  int root = 0;
  // Keeps the opened key alive until the operation ends. `path` below refers into it, and another
  // thread may close the handle meanwhile.
  std::shared_ptr<OpenKey> open;
  if (isPredefined(key)) {
    root = static_cast<int>(key - HKEY_CLASSES_ROOT);
  } else {
    if (key <= static_cast<HKEY>(INT32_MAX)) open = findHandleOf<OpenKey>(static_cast<Handle>(key));
    if (!open) return done(ERROR_INVALID_HANDLE);
    root = open->root;
  }
  const std::vector<std::u16string>& path = open ? open->path : kNoPath;
  // The walk happens inside the callback, so `target` is used only while withRegistryRoot provides
  // the tree. A key that was deleted and created again under the same name is found again through
  // an old handle.
  return done(withRegistryRoot(root, write, [&](RegKey& keys, bool& changed) -> uint32_t {
    RegKey* target = walk(keys, path);
    return target ? work(*target, changed) : ERROR_KEY_DELETED;
  }));
}

HKEY addKeyHandle(int root, std::vector<std::u16string> path) {
  Handle handle = addHandle(std::make_shared<OpenKey>(root, std::move(path)));
  return static_cast<HKEY>(handle);
}

// Opens a key below `key`, or creates the missing part of the path when `create` is set. The new
// handle's path is the base key's path plus the names walked. `*result` is 0 after a failure, and
// a path without names gives a second handle to the same key.
uint32_t openOrCreate(HKEY key, const char16_t* subKey, bool create, HKEY* result, uint32_t* disposition) {
  if (!result) return done(ERROR_INVALID_PARAMETER);
  *result = 0;
  std::vector<std::u16string> names;
  if (!splitSubKey(subKey, names)) return done(ERROR_INVALID_PARAMETER);
  int root = 0;
  std::vector<std::u16string> path;
  if (!keyPath(key, root, path)) return done(ERROR_INVALID_HANDLE);
  // Checked before the tree is touched, so a path that is too deep does not leave its upper keys
  // behind.
  if (path.size() + names.size() > kMaxKeyDepth) return done(ERROR_INVALID_PARAMETER);
  bool made = false;
  uint32_t error = onKey(key, create, [&](RegKey& base, bool& changed) -> uint32_t {
    RegKey* current = &base;
    for (const auto& name : names) {
      RegKey* next = current->findSubKey(name);
      // Plain opening ends at the first missing name and leaves `changed` alone.
      if (!next && !create) return ERROR_FILE_NOT_FOUND;
      if (!next) {
        next = &current->subKey(name, nullptr);
        // Once one name is missing, those below it have to be made as well, so `made` also tells
        // whether the last key is new.
        made = changed = true;
      }
      // Stores the name the key itself reports rather than the caller's text.
      path.push_back(next->name());
      current = next;
    }
    return ERROR_SUCCESS;
  });
  // onKey has already stored this error as the last error.
  if (error != ERROR_SUCCESS) return error;
  HKEY opened = addKeyHandle(root, std::move(path));
  if (static_cast<Handle>(opened) == INVALID_HANDLE_VALUE) return done(ERROR_TOO_MANY_OPEN_FILES);
  *result = opened;
  if (disposition) *disposition = made ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return done(ERROR_SUCCESS);
}

// Copies a name with its terminator into a buffer of `*length` characters;
// ERROR_MORE_DATA with the length needed when it does not fit.
uint32_t copyName(const std::u16string& name, char16_t* buffer, uint32_t* length) {
  if (!length) return ERROR_INVALID_PARAMETER;
  // The buffer needs room for the terminator, but the length written back does not count it: a
  // name of 5 characters needs `*length` of at least 6 and reports 5.
  if (!buffer || *length <= name.size()) {
    *length = static_cast<uint32_t>(name.size());
    return ERROR_MORE_DATA;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *length = static_cast<uint32_t>(name.size());
  return ERROR_SUCCESS;
}

// Serves three kinds of query. Without `data` and `size` it gives the type alone; with `size`
// alone it gives the number of bytes; with both it copies. An 8-byte value asked for with `*size`
// of 4 copies nothing, sets `*size` to 8 and returns ERROR_MORE_DATA. The type is filled in even
// then.
uint32_t copyData(const RegValue& value, uint32_t* type, void* data, uint32_t* size) {
  if (type) *type = value.type;
  uint32_t needed = static_cast<uint32_t>(value.data.size());
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  // An empty value skips the copy, since its data pointer may be null.
  if (data && needed) std::memcpy(data, value.data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

// A null name means the empty name, which is the key's default value.
std::u16string nameOf(const char16_t* name) { return name ? std::u16string(name) : std::u16string(); }

}  // namespace

uint32_t regCreateKeyEx(HKEY key, const char16_t* subKey, uint32_t, HKEY* result, uint32_t* disposition) {
  // Creating needs a sub-key text, although it may be empty; regOpenKeyEx takes null too and then
  // opens `key` itself again.
  if (!subKey) return done(ERROR_INVALID_PARAMETER);
  return openOrCreate(key, subKey, true, result, disposition);
}

uint32_t regOpenKeyEx(HKEY key, const char16_t* subKey, uint32_t, HKEY* result) {
  return openOrCreate(key, subKey, false, result, nullptr);
}

uint32_t regCloseKey(HKEY key) {
  // Predefined keys have no entry in the handle table, so closing one succeeds and does nothing.
  if (isPredefined(key)) return done(ERROR_SUCCESS);
  // Removal asks for an OpenKey, so the handle of another kind of object is answered with
  // ERROR_INVALID_HANDLE.
  if (key > static_cast<HKEY>(INT32_MAX) || !removeHandleOf<OpenKey>(static_cast<Handle>(key))) {
    return done(ERROR_INVALID_HANDLE);
  }
  return done(ERROR_SUCCESS);
}

uint32_t regSetValueEx(HKEY key, const char16_t* name, uint32_t type, const void* data, uint32_t size) {
  // Null data is accepted with a size of 0 and stores an empty value; both byte ranges below are
  // then empty.
  if (!data && size) return done(ERROR_INVALID_PARAMETER);
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::u16string valueName = nameOf(name);
  return onKey(key, true, [&](RegKey& target, bool& changed) -> uint32_t {
    // Setting a value to what it holds changes nothing: a repair that
    // writes its values again leaves the file alone.
    const RegValue* value = target.findValue(valueName);
    if (value && value->type == type && value->data.size() == size &&
        std::equal(bytes, bytes + size, value->data.begin())) {
      return ERROR_SUCCESS;
    }
    target.setValue(valueName, type, std::vector<uint8_t>(bytes, bytes + size));
    changed = true;
    return ERROR_SUCCESS;
  });
}

uint32_t regQueryValueEx(HKEY key, const char16_t* name, uint32_t* type, void* data, uint32_t* size) {
  std::u16string valueName = nameOf(name);
  return onKey(key, false, [&](RegKey& target, bool&) -> uint32_t {
    const RegValue* value = target.findValue(valueName);
    // A missing value gives ERROR_FILE_NOT_FOUND, whereas a missing key has already been answered
    // with ERROR_KEY_DELETED by onKey.
    return value ? copyData(*value, type, data, size) : ERROR_FILE_NOT_FOUND;
  });
}

uint32_t regEnumKeyEx(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength, char16_t* className,
                      uint32_t* classLength) {
  return onKey(key, false, [&](RegKey& target, bool&) -> uint32_t {
    // Callers count up from 0 until this code ends the enumeration.
    if (index >= target.subKeyCount()) return ERROR_NO_MORE_ITEMS;
    uint32_t error = copyName(target.subKeyAt(index).name(), name, nameLength);
    // No class name is kept, so a caller that asks for one gets an empty text, and only once the
    // key's name has fitted.
    if (error == ERROR_SUCCESS && className && classLength && *classLength > 0) {
      className[0] = 0;
      *classLength = 0;
    }
    return error;
  });
}

uint32_t regEnumValue(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength, uint32_t* type, void* data,
                      uint32_t* dataSize) {
  return onKey(key, false, [&](RegKey& target, bool&) -> uint32_t {
    if (index >= target.valueCount()) return ERROR_NO_MORE_ITEMS;
    const RegValue& value = target.valueAt(index);
    uint32_t error = copyName(value.name, name, nameLength);
    // The name is copied first. When the data then does not fit, the name and its length are
    // already written, so a caller that tries again must set `*nameLength` back to the size of its
    // buffer.
    return error != ERROR_SUCCESS ? error : copyData(value, type, data, dataSize);
  });
}

uint32_t regQueryInfoKey(HKEY key, uint32_t* subKeys, uint32_t* maxSubKeyLength, uint32_t* values,
                         uint32_t* maxValueNameLength, uint32_t* maxValueLength) {
  return onKey(key, false, [&](RegKey& target, bool&) -> uint32_t {
    // Name lengths are in characters without the terminator, so a buffer for regEnumKeyEx or
    // regEnumValue needs one more. Data lengths are in bytes. Each output pointer may be null.
    const std::size_t longestKey = target.longestSubKeyName();
    std::size_t longestName = 0, longestData = 0;
    for (std::size_t i = 0; i < target.valueCount(); ++i) {
      longestName = std::max(longestName, target.valueAt(i).name.size());
      longestData = std::max(longestData, target.valueAt(i).data.size());
    }
    if (subKeys) *subKeys = static_cast<uint32_t>(target.subKeyCount());
    if (maxSubKeyLength) *maxSubKeyLength = static_cast<uint32_t>(longestKey);
    if (values) *values = static_cast<uint32_t>(target.valueCount());
    if (maxValueNameLength) *maxValueNameLength = static_cast<uint32_t>(longestName);
    if (maxValueLength) *maxValueLength = static_cast<uint32_t>(longestData);
    return ERROR_SUCCESS;
  });
}

uint32_t regKeyIsEmpty(HKEY key, bool* empty) {
  // `*empty` is written only on success; after an error it keeps the caller's value.
  if (!empty) return done(ERROR_INVALID_PARAMETER);
  return onKey(key, false, [&](RegKey& target, bool&) -> uint32_t {
    *empty = target.subKeyCount() == 0 && !target.hasValues();
    return ERROR_SUCCESS;
  });
}

uint32_t regKeepPresentValues(HKEY key, std::vector<std::u16string>& names) {
  return onKey(key, false, [&](RegKey& target, bool&) -> uint32_t {
    // The caller's list is handed over by reference. If the key cannot be reached this does not
    // run and the list stays as it was.
    target.keepPresent(names);
    return ERROR_SUCCESS;
  });
}

uint32_t regDeleteValue(HKEY key, const char16_t* name) {
  std::u16string valueName = nameOf(name);
  return onKey(key, true, [&](RegKey& target, bool& changed) -> uint32_t {
    // Returns before `changed` is set, so deleting a missing value does not count as a change.
    if (!target.removeValue(valueName)) return ERROR_FILE_NOT_FOUND;
    changed = true;
    return ERROR_SUCCESS;
  });
}

uint32_t regDeleteValues(HKEY key, const std::vector<std::u16string>& names) {
  return onKey(key, true, [&](RegKey& target, bool& changed) -> uint32_t {
    const std::size_t removed = target.removeValues(names);
    // A partial success still counts as a change. With three names of which two exist, both are
    // removed and the call returns ERROR_FILE_NOT_FOUND.
    changed = removed > 0;
    return removed == names.size() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

uint32_t regDeleteKey(HKEY key, const char16_t* subKey) {
  std::vector<std::u16string> names;
  if (!splitSubKey(subKey, names)) return done(ERROR_INVALID_PARAMETER);
  if (names.empty()) return done(ERROR_ACCESS_DENIED);  // a key is deleted from its parent
  // The last name is the key to delete and the others lead to its parent: for "A\B\C" the walk
  // goes to "B", which then removes "C".
  std::u16string last = names.back();
  names.pop_back();
  return onKey(key, true, [&](RegKey& target, bool& changed) -> uint32_t {
    RegKey* parent = walk(target, names);
    // A missing parent and a missing key give the same error, and neither changes the tree.
    if (!parent || !parent->removeSubKey(last)) return ERROR_FILE_NOT_FOUND;
    changed = true;
    return ERROR_SUCCESS;
  });
}

}  // namespace zet::os
