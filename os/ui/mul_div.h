// MulDiv of the device: scaling by a ratio without overflow, as dialog units,
// font heights and layouts on other screen sizes need it.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace zet::os {

// value x numerator / denominator with the product in 64 bits, rounded half
// away from zero; -1 for a zero denominator.
inline int mulDiv(int value, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const int64_t product = int64_t{value} * numerator;
  const int64_t divisor = std::llabs(int64_t{denominator});
  const int64_t magnitude = (std::llabs(product) + divisor / 2) / divisor;
  return static_cast<int>((product < 0) != (denominator < 0) ? -magnitude : magnitude);
}

}  // namespace zet::os
