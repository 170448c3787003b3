// A list of many paths kept in one buffer: the record of every file and
// folder an installation made costs the path's characters and one offset
// each, instead of a string object and an allocation a path. Lists of this
// kind grow with the files of a feature, so their size decides how the
// installer's memory grows with the feature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/cstring.h"

namespace zet::core {

class PathList {
 public:
  void push_back(std::u16string_view path) {
    text_.append(path);
    ends_.push_back(static_cast<std::size_t>(text_.size()));
  }
  void append(const PathList& other) {
    for (std::size_t i = 0; i < other.size(); ++i) push_back(other.view(i));
  }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::u16string_view view(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::u16string_view(text_).substr(begin, ends_[index] - begin);
  }
  CString operator[](std::size_t index) const { return CString(view(index)); }
  bool contains(std::u16string_view path) const {
    for (std::size_t i = 0; i < size(); ++i) {
      if (view(i) == path) return true;
    }
    return false;
  }

  // Keeps the first `count` paths.
  void truncate(std::size_t count) {
    if (count >= size()) return;
    ends_.resize(count);
    text_.resize(count == 0 ? 0 : ends_.back());
  }
  void clear() {
    text_.clear();
    ends_.clear();
    text_.shrink_to_fit();
    ends_.shrink_to_fit();
  }

 private:
  std::u16string text_;
  std::vector<std::size_t> ends_;
};

}  // namespace zet::core
