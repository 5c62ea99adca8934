// An index of one parent element's children of one name by their key (see
// ChildKey): for each key, the chain of its children in document order.
//
// The document only ever loses children of a chain (the first one, or all)
// and gains children at its end, which is also the end of their chain, so the
// chains stay in document order without ever being sorted: the first child
// of a chain is always the first match a scan would find.
//
// It is built for one merge call and small (about 25 to 45 bytes per child,
// by how full its tables are): a flat open-addressing table holds,
// for each key present, a 32-bit hash and the last node of its circular
// chain; the nodes hold the children. Keys are not copied: a slot's key is
// read from the first child of its chain, and a slot whose chain empties is
// removed. The index only reads the document; the caller makes each change
// and tells it.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "merge/child_key.h"

namespace ambrel::merge {

class ChildIndex {
 public:
  // Indexes parent's children of key.childName as they stand.
  ChildIndex(TiXmlElement& parent, const ChildKey& key);
  ChildIndex(const ChildIndex&) = delete;
  ChildIndex& operator=(const ChildIndex&) = delete;

  TiXmlElement& parent() const { return parent_; }
  const ChildKey& key() const { return key_; }

  // A child and its place among all the children the index was told of,
  // keyless ones too, numbered in the order they were added. Two indexes over
  // the same children under different keys, told the same additions, number
  // them alike: the lower place is the earlier child.
  struct Placed {
    TiXmlElement* child = nullptr;
    uint32_t place = UINT32_MAX;
  };

  // The first child, in document order, of that key and variant presence;
  // null when there is none.
  TiXmlElement* First(std::string_view key, bool variant) const {
    return FirstPlaced(key, variant).child;
  }
  Placed FirstPlaced(std::string_view key, bool variant) const;

  // Forgets the first child of that key and variant presence and returns it;
  // null when there is none.
  TiXmlElement* TakeFirst(std::string_view key, bool variant);

  // Forgets every child of that key and variant presence and appends them to
  // `taken` in document order.
  void TakeAll(std::string_view key, bool variant, std::vector<TiXmlElement*>& taken);

  // Forgets every child without the key attribute and appends them to
  // `taken` in document order.
  void TakeKeyless(std::vector<TiXmlElement*>& taken);

  // Indexes child, which must now be the parent's last child of the name.
  void Add(TiXmlElement& child);

 private:
  static constexpr uint32_t End = UINT32_MAX;

  struct Slot {
    uint32_t hash = 0;
    uint32_t tail = End;  // End: the slot is free
  };

  uint32_t HashOf(std::string_view key, bool variant) const;
  bool VariantOf(const TiXmlElement& child) const;
  // The slot of that key, or the free slot where it would go.
  size_t SlotOf(std::string_view key, bool variant, uint32_t hash) const;
  uint32_t NewNode(TiXmlElement& child, uint32_t place);
  void FreeNode(uint32_t node);
  void EraseSlot(size_t at);
  void Grow();

  TiXmlElement& parent_;
  const ChildKey key_;
  // A power of two in size, at most three quarters used.
  std::vector<Slot> slots_;
  size_t usedSlots_ = 0;
  // Nodes: the child, its place, and the next node of its circular chain
  // (the tail's next is the head). Freed nodes are chained through next_
  // from freeNode_.
  std::vector<TiXmlElement*> children_;
  std::vector<uint32_t> places_;
  std::vector<uint32_t> next_;
  uint32_t freeNode_ = End;
  uint32_t added_ = 0;
  // Children without the key attribute, in document order.
  std::vector<TiXmlElement*> keyless_;
};

}  // namespace ambrel::merge
