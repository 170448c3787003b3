/*
 * Turns the text stored under a section and key into a bool, a number or a string. Every read
 * starts with a lookup in the model; the integer readers then share one 64-bit scan and narrow its
 * result themselves, while the double readers go through the core conversion. No reader reports
 * why it fell back, so a missing key and an unreadable number look alike to the caller.
 */
#include "platform/ini_values.h"

#include "core/format_text.h"
#include "core/text_utils.h"
#include "os/wide_text.h"

namespace zet::platform {
namespace {

// The leading decimal integer of a text (blanks and a sign allowed before
// it), as the "%u", "%d" and "%I64d" readings take it; false when it has none.
bool scanInteger(const CString& text, int64_t& value) {
  const char16_t* end = nullptr;
  int64_t number = os::parseInteger(text.c_str(), &end, 10);
  // The end pointer tells a real 0 from no number at all: it has not moved when nothing was read.
  // Text after the digits does not matter, so "12abc" gives 12.
  if (end == text.c_str()) return false;
  value = number;
  return true;
}

}  // namespace

bool readIniBool(const core::IniFile& ini, const CString& section, const CString& key, bool defaultValue) {
  CString value;
  if (!ini.getValue(section, key, value)) return defaultValue;
  value.Trim();
  if (value == u"0") return false;
  if (value == u"1") return true;
  for (const char16_t* word : {u"false", u"no"})
    if (core::compareNoCase(value, word) == 0) return false;
  for (const char16_t* word : {u"true", u"yes"})
    if (core::compareNoCase(value, word) == 0) return true;
  // Other text, such as "2" or "on", counts as if the key were missing.
  return defaultValue;
}

uint32_t readIniUnsigned(const core::IniFile& ini, const CString& section, const CString& key,
                         uint32_t defaultValue) {
  CString value;
  int64_t number = 0;
  if (!ini.getValue(section, key, value) || !scanInteger(value, number)) return defaultValue;
  // Keeps the low 32 bits: "-1" gives 4294967295 and "4294967297" gives 1.
  return static_cast<uint32_t>(number);
}

std::optional<int32_t> readIniOptionalInt(const core::IniFile& ini, const CString& section, const CString& key) {
  CString value;
  int64_t number = 0;
  if (!ini.getValue(section, key, value) || !scanInteger(value, number)) return std::nullopt;
  return static_cast<int32_t>(number);
}

double readIniDouble(const core::IniFile& ini, const CString& section, const CString& key, double defaultValue) {
  return readIniOptionalDouble(ini, section, key).value_or(defaultValue);
}

std::optional<double> readIniOptionalDouble(const core::IniFile& ini, const CString& section, const CString& key) {
  CString value;
  double number = 0;
  if (!ini.getValue(section, key, value) || !core::textToDouble(value, number, false)) return std::nullopt;
  return number;
}

int64_t readIniInt64(const core::IniFile& ini, const CString& section, const CString& key, int64_t defaultValue) {
  CString value;
  int64_t number = 0;
  if (!ini.getValue(section, key, value) || !scanInteger(value, number)) return defaultValue;
  return number;
}

CString readIniString(const core::IniFile& ini, const CString& section, const CString& key,
                      const CString& defaultValue) {
  CString value;
  // A value that is found but empty is returned as it is; the default covers only a failed lookup.
  return ini.getValue(section, key, value) ? value : defaultValue;
}

}  // namespace zet::platform
