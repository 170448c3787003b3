// Small text and number helpers over CString: numbers to text and back,
// tokens, checks of names a user types, and joining many texts at once.
#pragma once

#include <cstdint>
#include <vector>

#include "os/cstring.h"

namespace zet::core {

CString intToText(int value);
CString uintToText(unsigned int value);
CString int64ToText(int64_t value);

// "%.12lf" without trailing zeros (and without a bare point); the largest
// finite double stands for "no value" and gives an empty text.
CString formatDouble(double value);

// Reads a whole text as a number ("," accepted as the decimal point). With
// limitDigits, values of 10^16 or more are refused and `value` is left
// untouched; other failures store 0.
bool textToDouble(const CString& text, double& value, bool limitDigits);

// Replaces the first "," by "."; -1 when there is none, else its index.
int commaToDecimalPoint(CString& text);

// Next token from `position`; position becomes -1 when the text is used up.
// Without keepEmpty, runs of delimiters count as one.
bool tokenize(const CString& text, CString& token, const char16_t* delimiters, int& position,
              bool keepEmpty);

// The characters a text of the given kind may not contain.
CString forbiddenCharacters(unsigned kind);

// Not empty after trimming blanks, not longer than maxLength, and free of the
// kind's forbidden characters.
bool isAcceptableText(const CString& text, int maxLength, unsigned kind);

bool isPathSeparator(char16_t unit);

// Texts collected to be joined once, with the total length kept up to date.
class TextList {
 public:
  void append(const CString& text);
  const std::vector<CString>& texts() const { return texts_; }
  uint32_t totalLength() const { return totalLength_; }

 private:
  std::vector<CString> texts_;
  uint32_t totalLength_ = 0;
};

CString joinTexts(const TextList& list);

}  // namespace zet::core
