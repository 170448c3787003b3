#include "os/device/name_index.h"

#include <algorithm>

#include "os/device/device_text.h"
#include "os/wide_text.h"

namespace zet::os {
namespace {

// FNV-1a over the lowered UTF-16 units, then mixed so that the low bits,
// which pick the slot, depend on every unit.
class FoldedHash {
 public:
  void add(char16_t unit) { value_ = (value_ ^ lowerUnit(unit)) * 0x100000001B3ull; }
  uint32_t value() const {
    uint64_t mixed = value_ ^ (value_ >> 33);
    mixed *= 0xFF51AFD7ED558CCDull;
    return static_cast<uint32_t>(mixed ^ (mixed >> 33));
  }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

uint32_t foldedHash(std::u16string_view name) {
  FoldedHash hash;
  for (const char16_t unit : name) hash.add(unit);
  return hash.value();
}

// The same hash as of the name's UTF-16 form; plain ASCII needs no conversion.
uint32_t foldedHash(std::string_view name) {
  const bool ascii =
      std::all_of(name.begin(), name.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
  if (!ascii) return foldedHash(wideFromUtf8(name));
  FoldedHash hash;
  for (const char byte : name) hash.add(static_cast<char16_t>(byte));
  return hash.value();
}

constexpr std::size_t kFirstSlots = 16;

}  // namespace

std::size_t NameIndex::findExact(std::string_view name, uint32_t hash) const {
  if (slots_.empty()) return kNone;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i].offset != kEmpty; i = (i + 1) & mask) {
    if (slots_[i].hash == hash && nameAt(slots_[i]) == name) return i;
  }
  return kNone;
}

void NameIndex::place(const Slot& slot) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = slot.hash & mask;
  while (slots_[i].offset != kEmpty) i = (i + 1) & mask;
  slots_[i] = slot;
}

void NameIndex::grow() {
  std::vector<Slot> old(std::max(kFirstSlots, slots_.size() * 2));
  old.swap(slots_);
  // The names left behind by removals leave the arena too, once they are
  // half of it.
  std::string arena;
  const bool compact = deadBytes_ > arena_.size() / 2;
  if (compact) arena.reserve(arena_.size() - deadBytes_);
  for (Slot slot : old) {
    if (slot.offset == kEmpty) continue;
    if (compact) {
      const std::string_view name = nameAt(slot);
      slot.offset = static_cast<uint32_t>(arena.size());
      arena.append(name).push_back('\0');
    }
    place(slot);
  }
  if (compact) {
    arena_.swap(arena);
    deadBytes_ = 0;
  }
}

void NameIndex::insert(std::string_view name) {
  const uint32_t hash = foldedHash(name);
  if (findExact(name, hash) != kNone) return;
  // At most two thirds of the slots in use: a probe meets an empty one soon.
  if ((live_ + 1) * 3 > slots_.size() * 2) grow();
  place(Slot{hash, static_cast<uint32_t>(arena_.size())});
  arena_.append(name).push_back('\0');
  ++live_;
}

void NameIndex::erase(std::string_view name) {
  std::size_t hole = findExact(name, foldedHash(name));
  if (hole == kNone) return;
  const std::size_t length = name.size() + 1;
  if (slots_[hole].offset + length == arena_.size()) {
    // The name added last (a temporary file renamed at once) gives its bytes back.
    arena_.resize(arena_.size() - length);
  } else {
    deadBytes_ += length;
  }
  --live_;
  // The slots after the hole that would not be found past it move into it,
  // so that no removed slot stays to lengthen the probes.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t next = (hole + 1) & mask; slots_[next].offset != kEmpty; next = (next + 1) & mask) {
    const std::size_t home = slots_[next].hash & mask;
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = Slot();
}

void NameIndex::collect(std::u16string_view wanted, std::vector<std::string>& names) const {
  if (slots_.empty()) return;
  const uint32_t hash = foldedHash(wanted);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i].offset != kEmpty; i = (i + 1) & mask) {
    if (slots_[i].hash != hash) continue;
    const std::string_view name = nameAt(slots_[i]);
    if (sameNameNoCase(wideFromUtf8(name), wanted)) names.emplace_back(name);
  }
}

void NameIndex::clear() {
  std::vector<Slot>().swap(slots_);
  std::string().swap(arena_);
  live_ = 0;
  deadBytes_ = 0;
}

}  // namespace zet::os
