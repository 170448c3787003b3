/*
 * Holds the parsing, printing and ordering of versions kept as a plain list of integers. Parsing
 * builds that list, and the comparison operators all rest on compare, which lets lists of
 * different length be equal.
 */
#include "core/version.h"

#include <algorithm>

#include "os/wide_text.h"

namespace zet::core {

Version Version::fromText(const char16_t* text) {
  Version version;
  version.parse(text);
  return version;
}

Version Version::fromNumbers(int32_t major, int32_t minor, int32_t build, int32_t revision) {
  Version version;
  version.components_ = {major, minor, build};
  if (revision != 0) version.components_.push_back(revision);
  return version;
}

bool Version::parse(const char16_t* text) {
  if (!text || !*text) return false;
  // The whole text is checked before the list is cleared, so "1.2x" fails with the old components
  // still in place.
  for (const char16_t* p = text; *p; ++p)
    if (*p != u'.' && (*p < u'0' || *p > u'9')) return false;
  components_.clear();
  std::u16string piece;
  // The terminating zero has to close the last piece too, so the loop ends inside: "1.20" stores 1
  // at the dot and 20 at the end. Dots alone succeed and leave no components.
  for (const char16_t* p = text;; ++p) {
    if (*p == u'.' || *p == 0) {
      if (!piece.empty()) components_.push_back(os::parseLong(piece.c_str()));
      piece.clear();
      if (*p == 0) break;
    } else {
      piece.push_back(*p);
    }
  }
  return true;
}

CString Version::toString() const {
  CString text;
  for (int32_t value : components_) text.AppendFormat(u"%d.", value);
  text.TrimRight(u'.');
  return text;
}

int32_t Version::component(int index) const {
  if (index < 0 || index >= count()) return 0;
  return components_[static_cast<std::size_t>(index)];
}

bool Version::isNonZero() const {
  return std::any_of(components_.begin(), components_.end(), [](int32_t value) { return value != 0; });
}

int Version::compare(const Version& other) const {
  std::size_t common = std::min(components_.size(), other.components_.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (components_[i] != other.components_[i]) return components_[i] < other.components_[i] ? -1 : 1;
  }
  // The longer version is greater only when its extra components are not all 0.
  auto anyNonZeroFrom = [common](const std::vector<int32_t>& list) {
    return std::any_of(list.begin() + static_cast<std::ptrdiff_t>(common), list.end(),
                       [](int32_t value) { return value != 0; });
  };
  if (anyNonZeroFrom(components_)) return 1;
  if (anyNonZeroFrom(other.components_)) return -1;
  return 0;
}

}  // namespace zet::core
