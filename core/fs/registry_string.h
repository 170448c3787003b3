// Reading one text value from the device's registry.
#pragma once

#include "os/cstring.h"
#include "os/device/registry.h"

namespace zet::core {

// The text of a REG_SZ or REG_EXPAND_SZ value, cut at its first NUL. A value
// of another type gives true and an empty text; a missing key or value, or
// a null or empty sub-key, gives false.
bool readRegistryString(os::HKEY root, const char16_t* subKey, const char16_t* valueName, CString& out);

}  // namespace zet::core
