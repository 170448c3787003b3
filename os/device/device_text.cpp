/*
 * Converts device names between UTF-16 and UTF-8 and compares them ignoring case. Both conversions
 * scan for plain ASCII first and copy such text directly; other text goes through the code page
 * converter twice, once to measure and once to fill. Case is folded one unit at a time, so a
 * folded name keeps its length.
 */
#include "os/device/device_text.h"

#include <algorithm>

#include "os/code_page.h"
#include "os/last_error.h"
#include "os/wide_text.h"

namespace zet::os {
namespace {

// Nearly every name on a device is plain ASCII, which is the same in both
// forms: it is copied unit by unit without a converter.
bool isAscii(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

}  // namespace

std::string utf8FromWide(std::u16string_view text) {
  if (text.empty()) return std::string();
  if (isAscii(text)) return std::string(text.begin(), text.end());
  // Guards the caller's last error from the converter calls below.
  KeepLastError keep;
  int length = static_cast<int>(text.size());
  // A null buffer with size 0 only asks for the length: the single unit U+00E9 needs 2 bytes. A
  // result of 0 or less gives an empty string.
  int needed = wideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::string narrow(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
  if (needed > 0) wideCharToMultiByte(CP_UTF8, 0, text.data(), length, &narrow[0], needed);
  return narrow;
}

void appendUtf8(std::u16string_view text, std::string& out) {
  if (isAscii(text)) {
    out.append(text.begin(), text.end());
  } else {
    out += utf8FromWide(text);
  }
}

std::u16string wideFromUtf8(std::string_view text) {
  if (text.empty()) return std::u16string();
  if (isAscii(text)) return std::u16string(text.begin(), text.end());
  KeepLastError keep;
  int length = static_cast<int>(text.size());
  int needed = multiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::u16string wide(static_cast<std::size_t>(needed > 0 ? needed : 0), u'\0');
  if (needed > 0) multiByteToWideChar(CP_UTF8, 0, text.data(), length, &wide[0], needed);
  return wide;
}

std::u16string lowerName(std::u16string_view name) {
  std::u16string result(name);
  for (auto& unit : result) unit = lowerUnit(unit);
  return result;
}

bool sameNameNoCase(std::u16string_view first, std::u16string_view second) {
  // Folding maps one unit to one unit, so names of different length cannot match.
  if (first.size() != second.size()) return false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (lowerUnit(first[i]) != lowerUnit(second[i])) return false;
  }
  return true;
}

}  // namespace zet::os
