// Version numbers: installer, product, package, bulletin and file versions.
// A version is a list of integer components of any length; versions of
// different lengths compare as if the shorter were padded with zeros.
#pragma once

#include <cstdint>
#include <vector>

#include "os/cstring.h"

namespace zet::core {

class Version {
 public:
  Version() = default;
  // A text that does not parse gives the empty version.
  static Version fromText(const char16_t* text);
  // The revision is a component only when it is not 0.
  static Version fromNumbers(int32_t major, int32_t minor, int32_t build, int32_t revision);

  // Digits and dots only; false, with the version unchanged, for anything
  // else or an empty text. Empty pieces are skipped ("1..2" is 1.2).
  bool parse(const char16_t* text);
  CString toString() const;

  int count() const { return static_cast<int>(components_.size()); }
  // 0 for an index outside the components.
  int32_t component(int index) const;
  bool isNonZero() const;
  // -1, 0 or 1.
  int compare(const Version& other) const;

 private:
  std::vector<int32_t> components_;
};

inline bool operator==(const Version& a, const Version& b) { return a.compare(b) == 0; }
inline bool operator!=(const Version& a, const Version& b) { return a.compare(b) != 0; }
inline bool operator<(const Version& a, const Version& b) { return a.compare(b) < 0; }
inline bool operator>(const Version& a, const Version& b) { return a.compare(b) > 0; }
inline bool operator<=(const Version& a, const Version& b) { return a.compare(b) <= 0; }
inline bool operator>=(const Version& a, const Version& b) { return a.compare(b) >= 0; }

}  // namespace zet::core
