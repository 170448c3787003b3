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
  void add(char16_t unit) {
    value_ = (value_ ^ lowerUnit(unit)) * 0x100000001B3ull;
  }
  uint64_t value() const {
    uint64_t mixed = value_ ^ (value_ >> 33);
    mixed *= 0xFF51AFD7ED558CCDull;
    return mixed ^ (mixed >> 33);
  }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

uint64_t foldedHash(std::u16string_view name) {
  FoldedHash hash;
  for (const char16_t unit : name) hash.add(unit);
  return hash.value();
}

// The same hash as of the name's UTF-16 form; plain ASCII needs no conversion.
uint64_t foldedHash(std::string_view name) {
  const bool ascii =
      std::all_of(name.begin(), name.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
  if (!ascii) return foldedHash(wideFromUtf8(name));
  FoldedHash hash;
  for (const char byte : name) hash.add(static_cast<char16_t>(byte));
  return hash.value();
}

constexpr std::size_t kFirstSlots = 16;

}  // namespace

NameIndex::Slot* NameIndex::findExact(std::string_view name, uint64_t hash) {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.offset == kEmpty) return nullptr;
    if (slot.offset != kErased && slot.hash == hash && nameAt(slot) == name) return &slot;
  }
}

void NameIndex::placeSlot(const Slot& slot) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = slot.hash & mask;
  while (slots_[i].offset != kEmpty && slots_[i].offset != kErased) i = (i + 1) & mask;
  if (slots_[i].offset == kErased) --erased_;
  slots_[i] = slot;
}

void NameIndex::grow() {
  // At most three quarters of the slots in use, erased ones counted: a
  // probe then always meets an empty slot soon.
  const std::size_t wanted = std::max(kFirstSlots, slots_.size());
  std::size_t size = wanted;
  if ((live_ + 1) * 2 > size) size *= 2;
  std::vector<Slot> old(size);
  old.swap(slots_);
  erased_ = 0;
  std::string arena;
  const bool compact = deadBytes_ > arena_.size() / 2;
  if (compact) arena.reserve(arena_.size() - deadBytes_);
  for (Slot slot : old) {
    if (slot.offset == kEmpty || slot.offset == kErased) continue;
    if (compact) {
      const std::string_view name = std::string_view(arena_).substr(slot.offset, slot.length);
      slot.offset = static_cast<uint32_t>(arena.size());
      arena.append(name);
    }
    placeSlot(slot);
  }
  if (compact) {
    arena_.swap(arena);
    deadBytes_ = 0;
  }
}

void NameIndex::insert(std::string_view name) {
  const uint64_t hash = foldedHash(name);
  if (findExact(name, hash) != nullptr) return;
  if ((live_ + erased_ + 1) * 4 > slots_.size() * 3) grow();
  Slot slot;
  slot.hash = hash;
  slot.offset = static_cast<uint32_t>(arena_.size());
  slot.length = static_cast<uint32_t>(name.size());
  arena_.append(name);
  placeSlot(slot);
  ++live_;
}

void NameIndex::erase(std::string_view name) {
  Slot* slot = findExact(name, foldedHash(name));
  if (slot == nullptr) return;
  deadBytes_ += slot->length;
  slot->offset = kErased;
  --live_;
  ++erased_;
}

void NameIndex::collect(std::u16string_view wanted, std::vector<std::string>& names) const {
  if (slots_.empty()) return;
  const uint64_t hash = foldedHash(wanted);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i].offset != kEmpty; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.offset == kErased || slot.hash != hash) continue;
    const std::string_view name = nameAt(slot);
    if (sameNameNoCase(wideFromUtf8(name), wanted)) names.emplace_back(name);
  }
}

void NameIndex::clear() {
  std::vector<Slot>().swap(slots_);
  std::string().swap(arena_);
  live_ = 0;
  erased_ = 0;
  deadBytes_ = 0;
}

}  // namespace zet::os
