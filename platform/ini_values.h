// Typed reads of INI values: each takes the model, the section and the key,
// and falls back on its default for a missing or unparsable value.
#pragma once

#include <cstdint>
#include <optional>

#include "core/ini_file.h"
#include "os/cstring.h"

namespace zet::platform {

// "0", "1", and (ignoring case) "false", "true", "no", "yes", blanks around
// them allowed.
bool readIniBool(const core::IniFile& ini, const CString& section, const CString& key, bool defaultValue);
// A leading decimal number; a minus sign wraps as an unsigned conversion does.
uint32_t readIniUnsigned(const core::IniFile& ini, const CString& section, const CString& key,
                         uint32_t defaultValue);
std::optional<int32_t> readIniOptionalInt(const core::IniFile& ini, const CString& section, const CString& key);
double readIniDouble(const core::IniFile& ini, const CString& section, const CString& key, double defaultValue);
std::optional<double> readIniOptionalDouble(const core::IniFile& ini, const CString& section, const CString& key);
int64_t readIniInt64(const core::IniFile& ini, const CString& section, const CString& key, int64_t defaultValue);
CString readIniString(const core::IniFile& ini, const CString& section, const CString& key,
                      const CString& defaultValue);

}  // namespace zet::platform
