/*
 * Expands numbered placeholders in one left-to-right pass: the variadic entry gathers its pointers
 * into a vector, and the scanner builds a separate result, so inserted arguments are not scanned
 * for placeholders again.
 */
#include "core/format_text.h"

#include <cstdarg>
#include <vector>

#include "os/wide_text.h"

namespace zet::core {
namespace {

CString fillPlaceholders(const char16_t* text, const std::vector<const char16_t*>& args) {
  CString result;
  if (!text) return result;
  CString collected;
  bool open = false;
  for (const char16_t* p = text; *p; ++p) {
    // With "x" as the only argument, "a{b{1}" gives "a{bx": the second brace turns "{b" back into
    // plain text and starts collecting afresh.
    if (*p == u'{') {
      // A second brace inside a placeholder: what came before is plain text.
      if (open) result += u'{' + collected;
      open = true;
      collected.Empty();
    } else if (*p == u'}' && open) {
      open = false;
      if (collected.IsEmpty()) return CString();
      int32_t number = os::parseLong(collected.c_str());
      if (number < 1 || static_cast<std::size_t>(number) > args.size()) return CString();
      result += args[static_cast<std::size_t>(number - 1)];
    } else if (open) {
      collected += *p;
    } else {
      // A closing brace with no open placeholder also lands here and is kept as text.
      result += *p;
    }
  }
  return result;  // an unclosed placeholder is dropped
}

}  // namespace

void formatText(CString& out, const char16_t* text, unsigned count, ...) {
  if (count > kMaxFormatArguments) {
    out.Empty();
    return;
  }
  std::vector<const char16_t*> args(count);
  va_list list;
  va_start(list, count);
  // Nothing checks the variadic arguments: callers must pass at least `count` of them, each a real
  // const char16_t*.
  for (unsigned i = 0; i < count; ++i) args[i] = va_arg(list, const char16_t*);
  va_end(list);
  // Assigned last, so the template and arguments may point into the old text of `out`.
  out = fillPlaceholders(text, args);
}

void formatText2(CString& out, const char16_t* text, const char16_t* first, const char16_t* second) {
  formatText(out, text, 2, first, second);
}

int compareNoCase(const char16_t* first, const char16_t* second) { return os::textCompareNoCase(first, second); }

}  // namespace zet::core
