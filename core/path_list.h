// A list of many paths kept compact: the record of every file and folder an
// installation made grows with the files of a feature, so its size decides
// how the installer's memory grows with the feature. Paths are listed in
// the order the tree is walked, so each shares most of its text with the
// one before: a path is kept as the length of that shared part and the
// rest, in groups of a few paths that each start afresh, and a path is
// rebuilt from the start of its group when it is asked for.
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
  void push_back(std::u16string_view path);
  void append(const PathList& other);

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  CString operator[](std::size_t index) const;
  bool contains(std::u16string_view path) const;

  // Keeps the first `count` paths.
  void truncate(std::size_t count);
  void clear();

 private:
  static constexpr std::size_t kGroup = 16;

  // Calls visit(index, path) for the paths from `first` on while it returns true.
  template <class Visit>
  void walk(std::size_t first, Visit visit) const;

  std::vector<std::u16string> groups_;
  std::u16string last_;
  std::size_t count_ = 0;
};

}  // namespace zet::core
