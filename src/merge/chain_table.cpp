// The flat key-to-chain table.
#include "merge/chain_table.h"

#include <cstring>
#include <functional>

namespace ambrel::merge {
namespace {

constexpr size_t InitialSlots = 64;
constexpr size_t ArenaChunk = 64 * 1024;

}  // namespace

ChainTable::ChainTable() : slots_(InitialSlots) {}

size_t ChainTable::SlotOf(std::string_view key, size_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.key == nullptr) return at;
    if (slot.hash == hash && std::string_view(slot.key, slot.length) == key) return at;
  }
}

ChainTable::Chain* ChainTable::Find(std::string_view key) {
  Slot& slot = slots_[SlotOf(key, std::hash<std::string_view>{}(key))];
  return slot.key == nullptr ? nullptr : &slot.chain;
}

ChainTable::Chain& ChainTable::FindOrAdd(std::string_view key) {
  const size_t hash = std::hash<std::string_view>{}(key);
  size_t at = SlotOf(key, hash);
  if (slots_[at].key != nullptr) return slots_[at].chain;
  if (2 * (used_ + 1) > slots_.size()) {
    Grow();
    at = SlotOf(key, hash);
  }
  Slot& slot = slots_[at];
  slot.hash = hash;
  slot.key = CopyKey(key);
  slot.length = key.size();
  ++used_;
  return slot.chain;
}

// Keys live in chunks that are never moved, so a slot's key stays valid for
// the table's lifetime, whatever becomes of the child it was copied from.
const char* ChainTable::CopyKey(std::string_view key) {
  // Not null, since null marks a free slot.
  if (key.empty()) return "";
  if (key.size() > arenaLeft_) {
    const size_t size = key.size() > ArenaChunk ? key.size() : ArenaChunk;
    arena_.push_back(std::make_unique<char[]>(size));
    arenaNext_ = arena_.back().get();
    arenaLeft_ = size;
  }
  char* copy = arenaNext_;
  std::memcpy(copy, key.data(), key.size());
  arenaNext_ += key.size();
  arenaLeft_ -= key.size();
  return copy;
}

void ChainTable::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.key == nullptr) continue;
    size_t at = slot.hash & mask;
    while (slots_[at].key != nullptr) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

}  // namespace ambrel::merge
