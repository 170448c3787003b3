// The registry's keys and values in memory, their text form, and the files
// they live in under the device root (see registry.h for the format).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zet::os {

struct RegValue {
  std::u16string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

// The deepest a key may lie below its root. Each key's line names its whole
// path, so the text of a chain of keys grows with the square of its depth:
// without a limit a few kilobytes of nested names save as megabytes.
constexpr std::size_t kMaxKeyDepth = 512;

struct RegKey {
  std::u16string name;
  std::vector<RegValue> values;
  // By name in lower case, so that they sort and match ignoring case.
  std::map<std::u16string, std::unique_ptr<RegKey>> subKeys;

  RegKey* findSubKey(std::u16string_view name) const;
  // Finds the sub-key or adds it under the given name.
  RegKey& subKey(std::u16string_view name, bool* created);
  // Removes the sub-key with everything below it; false when there is none.
  bool removeSubKey(std::u16string_view name);
  RegValue* findValue(std::u16string_view name);
};

// The text of one root's file, and back. A text that does not parse gives
// false and the line and reason in `problem`.
std::string formatRegistryText(const std::u16string& rootName, const RegKey& root);
bool parseRegistryText(const std::string& text, const std::u16string& rootName, RegKey& root, std::string& problem);

// The file names of the roots: 0 HKEY_CLASSES_ROOT ... 3 HKEY_USERS.
const std::u16string& registryRootName(int root);

// Runs `work` on the keys of one root while holding the registry lock (a
// shared one for reading, an exclusive one for writing) and writes the root
// back when `work` reports a change. Returns `work`'s result, or the error
// that kept it from running or its change from being saved.
uint32_t withRegistryRoot(int root, bool write, const std::function<uint32_t(RegKey& keys, bool& changed)>& work);

}  // namespace zet::os
