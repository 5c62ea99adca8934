// The compact key-to-chain index.
#include "merge/child_index.h"

#include <functional>
#include <stdexcept>

#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

constexpr size_t InitialSlots = 64;
// Mixed into the hash of a key whose children carry the variant attribute.
constexpr uint32_t VariantSalt = 0x9e3779b9u;

}  // namespace

ChildIndex::ChildIndex(TiXmlElement& parent, const ChildKey& key)
    : parent_(parent), key_(key), slots_(InitialSlots) {
  for (TiXmlElement* child = parent.FirstChildElement(key.childName); child != nullptr;
       child = child->NextSiblingElement(key.childName)) {
    FetchNextSibling(*child);
    Add(*child);
  }
}

uint32_t ChildIndex::HashOf(std::string_view key, bool variant) const {
  const uint64_t full = std::hash<std::string_view>{}(key);
  const uint32_t hash = static_cast<uint32_t>(full ^ (full >> 32));
  return variant ? hash ^ VariantSalt : hash;
}

bool ChildIndex::VariantOf(const TiXmlElement& child) const {
  return key_.variantAttribute != nullptr && AttributeText(child, key_.variantAttribute) != nullptr;
}

size_t ChildIndex::SlotOf(std::string_view key, bool variant, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.tail == End) return at;
    if (slot.hash != hash) continue;
    const TiXmlElement& head = *children_[next_[slot.tail]];
    const std::string* headKey = AttributeText(head, key_.keyAttribute);
    if (*headKey == key && VariantOf(head) == variant) return at;
  }
}

ChildIndex::Placed ChildIndex::FirstPlaced(std::string_view key, bool variant) const {
  const Slot& slot = slots_[SlotOf(key, variant, HashOf(key, variant))];
  if (slot.tail == End) return {};
  const uint32_t head = next_[slot.tail];
  return {children_[head], places_[head]};
}

TiXmlElement* ChildIndex::TakeFirst(std::string_view key, bool variant) {
  const size_t at = SlotOf(key, variant, HashOf(key, variant));
  Slot& slot = slots_[at];
  if (slot.tail == End) return nullptr;
  const uint32_t head = next_[slot.tail];
  TiXmlElement* first = children_[head];
  if (head == slot.tail) {
    EraseSlot(at);
  } else {
    next_[slot.tail] = next_[head];
  }
  FreeNode(head);
  return first;
}

void ChildIndex::TakeAll(std::string_view key, bool variant, std::vector<TiXmlElement*>& taken) {
  const size_t at = SlotOf(key, variant, HashOf(key, variant));
  const uint32_t tail = slots_[at].tail;
  if (tail == End) return;
  uint32_t node = next_[tail];
  for (;;) {
    taken.push_back(children_[node]);
    if (node == tail) break;
    node = next_[node];
  }
  // Freed only once every child is listed: a failed push_back leaves the
  // index whole.
  for (node = next_[tail];;) {
    const uint32_t following = next_[node];
    FreeNode(node);
    if (node == tail) break;
    node = following;
  }
  EraseSlot(at);
}

void ChildIndex::TakeKeyless(std::vector<TiXmlElement*>& taken) {
  taken.insert(taken.end(), keyless_.begin(), keyless_.end());
  keyless_.clear();
}

void ChildIndex::Add(TiXmlElement& child) {
  if (added_ == End) throw std::length_error("child index full");
  const uint32_t place = added_;
  const std::string* key = AttributeText(child, key_.keyAttribute);
  if (key == nullptr) {
    keyless_.push_back(&child);
    ++added_;
    return;
  }
  const bool variant = VariantOf(child);
  const uint32_t hash = HashOf(*key, variant);
  size_t at = SlotOf(*key, variant, hash);
  if (slots_[at].tail == End && 4 * (usedSlots_ + 1) > 3 * slots_.size()) {
    Grow();
    at = SlotOf(*key, variant, hash);
  }
  const uint32_t node = NewNode(child, place);
  ++added_;
  Slot& slot = slots_[at];
  if (slot.tail == End) {
    slot.hash = hash;
    next_[node] = node;
    ++usedSlots_;
  } else {
    next_[node] = next_[slot.tail];
    next_[slot.tail] = node;
  }
  slot.tail = node;
}

uint32_t ChildIndex::NewNode(TiXmlElement& child, uint32_t place) {
  if (freeNode_ != End) {
    const uint32_t node = freeNode_;
    freeNode_ = next_[node];
    children_[node] = &child;
    places_[node] = place;
    return node;
  }
  if (children_.size() == End) throw std::length_error("child index full");
  // All grown first, so that a failed allocation leaves them the same size.
  if (children_.size() == children_.capacity()) {
    const size_t grown = children_.empty() ? InitialSlots : 2 * children_.size();
    children_.reserve(grown);
    places_.reserve(grown);
    next_.reserve(grown);
  }
  children_.push_back(&child);
  places_.push_back(place);
  next_.push_back(End);
  return static_cast<uint32_t>(children_.size() - 1);
}

void ChildIndex::FreeNode(uint32_t node) {
  children_[node] = nullptr;
  next_[node] = freeNode_;
  freeNode_ = node;
}

// Backward-shift deletion: the slots after the freed one move up when that
// brings them no further from their home slot, so that no search stops
// early at the hole.
void ChildIndex::EraseSlot(size_t at) {
  const size_t mask = slots_.size() - 1;
  size_t hole = at;
  for (size_t next = (hole + 1) & mask; slots_[next].tail != End; next = (next + 1) & mask) {
    const size_t home = slots_[next].hash & mask;
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = Slot{};
  --usedSlots_;
}

void ChildIndex::Grow() {
  std::vector<Slot> grown(slots_.size() * 2);
  const size_t mask = grown.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.tail == End) continue;
    size_t at = slot.hash & mask;
    while (grown[at].tail != End) at = (at + 1) & mask;
    grown[at] = slot;
  }
  slots_.swap(grown);
}

}  // namespace ambrel::merge
