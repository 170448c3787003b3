/*
 * Queries a registry value twice, first for type and byte size, then for the data, and closes the
 * key whether or not the queries succeed.
 */
#include "core/fs/registry_string.h"

#include <vector>

namespace zet::core {

bool readRegistryString(os::HKEY root, const char16_t* subKey, const char16_t* valueName, CString& out) {
  out.Empty();
  if (!subKey || !*subKey) return false;
  os::HKEY key = 0;
  if (os::regOpenKeyEx(root, subKey, os::KEY_READ, &key) != os::ERROR_SUCCESS) return false;
  uint32_t type = 0, size = 0;
  bool ok = os::regQueryValueEx(key, valueName, &type, nullptr, &size) == os::ERROR_SUCCESS;
  if (ok && (type == os::REG_SZ || type == os::REG_EXPAND_SZ)) {
    // Ten bytes give six units; the second query is offered only five, so the last stays zero and
    // ends text stored without a NUL.
    std::vector<char16_t> text(size / 2 + 1, u'\0');
    uint32_t bytes = static_cast<uint32_t>((text.size() - 1) * sizeof(char16_t));
    ok = os::regQueryValueEx(key, valueName, &type, text.data(), &bytes) == os::ERROR_SUCCESS;
    if (ok) out = CString(text.data());
  }
  os::regCloseKey(key);
  return ok;
}

}  // namespace zet::core
