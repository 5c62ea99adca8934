// The compact value-to-chain index.
#include "merge/child_index.h"

#include <functional>
#include <stdexcept>

#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

constexpr size_t InitialSlots = 64;
// Mixed into the hash of a value whose children carry the variant attribute,
// and into the hash of a value of the alternate key.
constexpr uint32_t VariantSalt = 0x9e3779b9u;
constexpr uint32_t AlternateSalt = 0x85ebca6bu;

}  // namespace

ChildIndex::ChildIndex(TiXmlElement& parent, const ChildKey& key)
    : parent_(parent),
      key_(key),
      stride_(key.alternateKeyAttribute != nullptr ? 2 : 1),
      slots_(InitialSlots) {
  const std::string_view name(key.childName);
  for (TiXmlElement* child = NamedElementFrom(parent.FirstChild(), name); child != nullptr;
       child = NamedElementFrom(child->NextSibling(), name)) {
    FetchNextSibling(*child);
    Add(*child);
  }
}

const char* ChildIndex::NameOf(Attribute attribute) const {
  return attribute == Key ? key_.keyAttribute : key_.alternateKeyAttribute;
}

uint32_t ChildIndex::HashOf(std::string_view value, bool variant, Attribute attribute) const {
  const uint64_t full = std::hash<std::string_view>{}(value);
  uint32_t hash = static_cast<uint32_t>(full ^ (full >> 32));
  if (variant) hash ^= VariantSalt;
  if (attribute == AlternateKey) hash ^= AlternateSalt;
  return hash;
}

bool ChildIndex::VariantOf(const TiXmlElement& child) const {
  return key_.variantAttribute != nullptr && AttributeText(child, key_.variantAttribute) != nullptr;
}

size_t ChildIndex::SlotOf(std::string_view value, bool variant, Attribute attribute,
                          uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.tail == End) return at;
    if (slot.hash != hash || AttributeOfNode(slot.tail) != attribute) continue;
    const TiXmlElement& head = *children_[RecordOfNode(next_[slot.tail])];
    const std::string* headValue = AttributeText(head, NameOf(attribute));
    if (*headValue == value && VariantOf(head) == variant) return at;
  }
}

ChildIndex::Placed ChildIndex::FirstPlaced(std::string_view value, bool variant,
                                           Attribute attribute) const {
  const Slot& slot = slots_[SlotOf(value, variant, attribute, HashOf(value, variant, attribute))];
  if (slot.tail == End) return {};
  const uint32_t head = RecordOfNode(next_[slot.tail]);
  return {children_[head], places_[head]};
}

TiXmlElement* ChildIndex::TakeFirst(std::string_view value, bool variant, Attribute attribute) {
  const size_t at = SlotOf(value, variant, attribute, HashOf(value, variant, attribute));
  if (slots_[at].tail == End) return nullptr;
  const uint32_t head = next_[slots_[at].tail];
  TiXmlElement* first = children_[RecordOfNode(head)];
  Unlink(head, at);
  UnlinkPartner(head);
  FreeRecord(RecordOfNode(head));
  return first;
}

void ChildIndex::TakeAll(std::string_view value, bool variant, std::vector<TiXmlElement*>& taken,
                         Attribute attribute) {
  const size_t at = SlotOf(value, variant, attribute, HashOf(value, variant, attribute));
  const uint32_t tail = slots_[at].tail;
  if (tail == End) return;
  uint32_t node = next_[tail];
  for (;;) {
    taken.push_back(children_[RecordOfNode(node)]);
    if (node == tail) break;
    node = next_[node];
  }
  // Freed only once every child is listed: a failed push_back leaves the
  // index whole. The slot goes first, as taking the partners out of their
  // chains may move the slots.
  EraseSlot(at);
  for (node = next_[tail];;) {
    const uint32_t following = next_[node];
    next_[node] = End;
    UnlinkPartner(node);
    FreeRecord(RecordOfNode(node));
    if (node == tail) break;
    node = following;
  }
}

void ChildIndex::TakeKeyless(std::vector<TiXmlElement*>& taken) {
  taken.insert(taken.end(), keyless_.begin(), keyless_.end());
  keyless_.clear();
}

void ChildIndex::Add(TiXmlElement& child) {
  if (added_ == End) throw std::length_error("child index full");
  const std::string* values[2] = {AttributeText(child, key_.keyAttribute), nullptr};
  if (stride_ == 2) values[AlternateKey] = AttributeText(child, key_.alternateKeyAttribute);
  if (values[Key] == nullptr && values[AlternateKey] == nullptr) {
    keyless_.push_back(&child);
    ++added_;
    return;
  }
  const bool variant = VariantOf(child);
  const uint32_t record = NewRecord(child, added_++);
  for (uint32_t attribute = 0; attribute < stride_; ++attribute) {
    if (values[attribute] == nullptr) continue;
    Link(record * stride_ + attribute, *values[attribute], variant,
         static_cast<Attribute>(attribute));
  }
}

void ChildIndex::Link(uint32_t node, std::string_view value, bool variant, Attribute attribute) {
  const uint32_t hash = HashOf(value, variant, attribute);
  size_t at = SlotOf(value, variant, attribute, hash);
  if (slots_[at].tail == End && 4 * (usedSlots_ + 1) > 3 * slots_.size()) {
    Grow();
    at = SlotOf(value, variant, attribute, hash);
  }
  Slot& slot = slots_[at];
  if (slot.tail == End) {
    slot.hash = hash;
    next_[node] = node;
    previous_[node] = node;
    ++usedSlots_;
  } else {
    const uint32_t head = next_[slot.tail];
    next_[node] = head;
    previous_[node] = slot.tail;
    next_[slot.tail] = node;
    previous_[head] = node;
  }
  slot.tail = node;
}

void ChildIndex::Unlink(uint32_t node, size_t at) {
  if (next_[node] == node) {
    EraseSlot(at);
  } else {
    const uint32_t before = previous_[node];
    const uint32_t after = next_[node];
    next_[before] = after;
    previous_[after] = before;
    if (slots_[at].tail == node) slots_[at].tail = before;
  }
  next_[node] = End;
}

void ChildIndex::UnlinkPartner(uint32_t node) {
  if (stride_ == 1) return;
  const uint32_t partner = node ^ 1;
  if (next_[partner] == End) return;
  const Attribute attribute = AttributeOfNode(partner);
  const TiXmlElement& child = *children_[RecordOfNode(partner)];
  const std::string& value = *AttributeText(child, NameOf(attribute));
  const bool variant = VariantOf(child);
  Unlink(partner, SlotOf(value, variant, attribute, HashOf(value, variant, attribute)));
}

uint32_t ChildIndex::NewRecord(TiXmlElement& child, uint32_t place) {
  if (freeRecord_ != End) {
    const uint32_t record = freeRecord_;
    freeRecord_ = places_[record];
    children_[record] = &child;
    places_[record] = place;
    return record;
  }
  if ((children_.size() + 1) * stride_ >= End) throw std::length_error("child index full");
  // All grown first, so that a failed allocation leaves them the same size.
  if (children_.size() == children_.capacity()) {
    const size_t grown = children_.empty() ? InitialSlots : 2 * children_.size();
    children_.reserve(grown);
    places_.reserve(grown);
    next_.reserve(grown * stride_);
    previous_.reserve(grown * stride_);
  }
  children_.push_back(&child);
  places_.push_back(place);
  next_.resize(next_.size() + stride_, End);
  previous_.resize(previous_.size() + stride_, End);
  return static_cast<uint32_t>(children_.size() - 1);
}

// The record's nodes are in no chain by then.
void ChildIndex::FreeRecord(uint32_t record) {
  children_[record] = nullptr;
  places_[record] = freeRecord_;
  freeRecord_ = record;
}

// Backward-shift deletion: the slots after the freed one move up when that
// brings them no further from their home slot, so that no search stops
// early at the hole.
void ChildIndex::EraseSlot(size_t at) {
  const size_t mask = slots_.size() - 1;
  size_t hole = at;
  for (size_t next = (hole + 1) & mask; slots_[next].tail != End; next = (next + 1) & mask) {
    const size_t home = slots_[next].hash & mask;
    // A slot moves only if its home is not past the hole. With the hole at 10, an entry at 12 with
    // home 10 moves (2 >= 2), but one with home 11 stays (1 < 2), as a search for it would never
    // visit 10. The masks keep these distances right across the table's end.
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
    // The stored hash suffices: keys are already distinct, so no element is read. Slots refer to
    // nodes by number, so the chains are unaffected.
    size_t at = slot.hash & mask;
    while (grown[at].tail != End) at = (at + 1) & mask;
    grown[at] = slot;
  }
  slots_.swap(grown);
}

}  // namespace ambrel::merge
