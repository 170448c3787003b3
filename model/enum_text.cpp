/*
 * Maps texts to values and back by position in a table: the third text stands for value 2, and the
 * first match wins.
 */
#include "model/enum_text.h"

#include "core/format_text.h"

namespace zet::model {

int32_t parseEnumTextNoCase(const CString& text, const char16_t* const* texts, int32_t count, int32_t fallback) {
  for (int32_t value = 0; value < count; ++value) {
    if (core::compareNoCase(text, texts[value]) == 0) return value;
  }
  return fallback;
}

// The fallback is used as an index unchecked, so it must itself lie within the table.
CString enumText(int32_t value, const char16_t* const* texts, int32_t count, int32_t fallback) {
  return texts[value >= 0 && value < count ? value : fallback];
}

}  // namespace zet::model
