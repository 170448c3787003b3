/*
 * Stores paths as front-coded entries: each is two numbers, the length shared with the path before
 * and the length of the rest, followed by the rest itself. push_back encodes against last_, and
 * walk decodes from a group's start for the lookups, append and truncate. Every group but the last
 * holds exactly kGroup entries, so an index divided by kGroup gives its group.
 */
#include "core/path_list.h"

#include <algorithm>

namespace zet::core {
namespace {

// Numbers in 15 bits a unit, the top bit saying that more follow.
void putNumber(std::u16string& out, std::size_t value) {
  // 40000 becomes two units, 0x9C40 (the low 15 bits, 7232, with the top bit set) and 1;
  // takeNumber adds them up again as 7232 + (1 << 15).
  while (value >= 0x8000) {
    out.push_back(static_cast<char16_t>(0x8000 | (value & 0x7FFF)));
    value >>= 15;
  }
  out.push_back(static_cast<char16_t>(value));
}

std::size_t takeNumber(const std::u16string& in, std::size_t& at) {
  std::size_t value = 0;
  for (int shift = 0;; shift += 15) {
    const char16_t unit = in[at++];
    value |= static_cast<std::size_t>(unit & 0x7FFF) << shift;
    if ((unit & 0x8000) == 0) return value;
  }
}

}  // namespace

void PathList::push_back(std::u16string_view path) {
  if (count_ % kGroup == 0) {
    // A full group grows no more: it gives back the room kept for growing.
    if (!groups_.empty()) groups_.back().shrink_to_fit();
    groups_.emplace_back();
  }
  std::size_t shared = 0;
  // The first path of a group shares nothing, so that the group can be decoded without the one
  // before. Within a group, "\a\b2" after "\a\b1" is stored as 4, 1, "2".
  if (count_ % kGroup != 0) {
    const std::size_t most = std::min(last_.size(), path.size());
    while (shared < most && last_[shared] == path[shared]) ++shared;
  }
  std::u16string& group = groups_.back();
  putNumber(group, shared);
  putNumber(group, path.size() - shared);
  group.append(path.substr(shared));
  last_.assign(path);
  ++count_;
}

template <class Visit>
void PathList::walk(std::size_t first, Visit visit) const {
  std::u16string path;
  for (std::size_t g = first / kGroup; g < groups_.size(); ++g) {
    const std::u16string& group = groups_[g];
    std::size_t at = 0;
    for (std::size_t index = g * kGroup; index < count_ && at < group.size(); ++index) {
      const std::size_t shared = takeNumber(group, at);
      const std::size_t rest = takeNumber(group, at);
      // Cuts the previous path to the shared part; a group's first entry has 0 here, which drops
      // what the previous group left.
      path.resize(shared);
      path.append(group, at, rest);
      at += rest;
      if (index >= first && !visit(index, path)) return;
    }
  }
}

void PathList::append(const PathList& other) {
  other.walk(0, [this](std::size_t, const std::u16string& path) {
    push_back(path);
    return true;
  });
}

CString PathList::operator[](std::size_t index) const {
  CString found;
  if (index >= count_) return found;
  walk(index - index % kGroup, [&](std::size_t at, const std::u16string& path) {
    if (at != index) return true;
    found = CString(path);
    return false;
  });
  return found;
}

bool PathList::contains(std::u16string_view path) const {
  bool found = false;
  walk(0, [&](std::size_t, const std::u16string& entry) {
    found = entry == path;
    return !found;
  });
  return found;
}

void PathList::truncate(std::size_t count) {
  if (count >= count_) return;
  // Zero is handled apart because keepGroups would be 0 and keepGroups - 1 would wrap.
  if (count == 0) {
    clear();
    return;
  }
  // The group of the new last path is cut behind it.
  const std::size_t keepGroups = (count + kGroup - 1) / kGroup;
  std::u16string newLast;
  walk((keepGroups - 1) * kGroup, [&](std::size_t index, const std::u16string& path) {
    // The next push_back measures its shared part against last_, so the new last path must be
    // rebuilt in full.
    if (index + 1 == count) newLast = path;
    return index + 1 < count;
  });
  std::u16string& group = groups_[keepGroups - 1];
  std::size_t at = 0;
  for (std::size_t index = (keepGroups - 1) * kGroup; index < count; ++index) {
    takeNumber(group, at);
    // takeNumber first moves `at` past the number, then the length of the rest is added.
    at += takeNumber(group, at);
  }
  group.resize(at);
  groups_.resize(keepGroups);
  last_ = std::move(newLast);
  count_ = count;
}

void PathList::clear() {
  groups_.clear();
  groups_.shrink_to_fit();
  last_.clear();
  count_ = 0;
}

}  // namespace zet::core
