// The names of one host folder, found ignoring case as the device finds
// them: what the device lookup keeps of a folder's listing. A name takes
// its UTF-8 bytes and about 12 bytes of index, so that a folder of a
// hundred thousand files is held in a few megabytes and a new name costs
// no more than in a folder of ten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zet::os {

class NameIndex {
 public:
  // Adds the name (UTF-8, as on disk) unless it is held in this spelling.
  void insert(std::string_view name);
  // Removes the name in this spelling; nothing when it is not held.
  void erase(std::string_view name);
  // Appends the names that equal `wanted` ignoring case.
  void collect(std::u16string_view wanted, std::vector<std::string>& names) const;
  void clear();

  std::size_t size() const { return live_; }
  // The memory the index takes.
  std::size_t bytes() const { return arena_.capacity() + slots_.capacity() * sizeof(Slot); }

 private:
  // A name's place in the arena, where it ends with a NUL (which no file
  // name holds).
  struct Slot {
    uint32_t hash = 0;
    uint32_t offset = kEmpty;
  };
  static constexpr uint32_t kEmpty = UINT32_MAX;
  static constexpr std::size_t kNone = SIZE_MAX;

  std::string_view nameAt(const Slot& slot) const { return std::string_view(arena_.data() + slot.offset); }
  // The slot holding exactly `name`, else kNone.
  std::size_t findExact(std::string_view name, uint32_t hash) const;
  void place(const Slot& slot);
  // Doubles the slots.
  void grow();

  std::vector<Slot> slots_;
  std::string arena_;
  std::size_t live_ = 0;
  std::size_t deadBytes_ = 0;
};

}  // namespace zet::os
