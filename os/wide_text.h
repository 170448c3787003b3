// Helpers for NUL-terminated UTF-16 text. The C library's wide functions work
// on 32-bit wchar_t here, so none of them may be handed a char16_t text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zet::os {

// Number of units before the terminating NUL; 0 for null.
std::size_t textLength(const char16_t* text);

// Ordinal comparison of two texts (null reads as empty): <0, 0 or >0.
int textCompare(const char16_t* first, const char16_t* second);

// Comparison after lowering each unit (lowerUnit): the difference of the
// first lowered pair that differs, 0 when both end together.
int textCompareNoCase(const char16_t* first, const char16_t* second);

// Case mapping of one 16-bit unit, independent of the process locale.
// Surrogates and units without a simple mapping are returned unchanged.
char16_t lowerUnit(char16_t unit);
char16_t upperUnit(char16_t unit);

// True for the blanks the C library's iswspace knows in the "C" locale.
bool isBlankUnit(char16_t unit);

// Reads a decimal integer as _wtol does: leading blanks, an optional sign,
// then digits up to the first non-digit; 0 when there are none. Values
// outside the 32-bit range are clamped.
int32_t parseLong(const char16_t* text);

// Reads an integer as wcstol does with the given base (0 for C prefixes);
// *end (when given) points just after what was read, or at text when
// nothing was read.
int64_t parseInteger(const char16_t* text, const char16_t** end, int base);

// Reads a floating-point number as wcstod does in the "C" locale; *end (when
// given) points just after what was read, or at text when nothing was read.
double parseDouble(const char16_t* text, const char16_t** end);

}  // namespace zet::os
