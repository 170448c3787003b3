// UTF-8 for what the presenters read and write (scripts, tree dumps, X text).
#pragma once

#include <string>

#include "os/code_page.h"

namespace zet::os {

// Converts between UTF-16 and UTF-8 in two passes: a call without a buffer asks for the size, and
// a second call fills a string of that size. Empty input returns early, and a size of zero or less
// yields an empty string.
inline std::string utf8FromUtf16(const std::u16string& text) {
  if (text.empty()) return {};
  const int size = wideCharToMultiByte(65001, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  wideCharToMultiByte(65001, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

inline std::u16string utf16FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int size = multiByteToWideChar(65001, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(size > 0 ? size : 0), u'\0');
  multiByteToWideChar(65001, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

}  // namespace zet::os
