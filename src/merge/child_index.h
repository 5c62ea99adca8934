// An index of one parent element's children of one name by their key (see
// ChildKey): for each value of the key attribute, and of the alternate key
// attribute when there is one, the chain of its children in document order.
//
// The document only ever loses children of a chain and gains children at
// its end, which is also the end of their chains, so the chains stay in
// document order without ever being sorted: the first child of a chain is
// always the first match a scan would find. A child taken through one of its
// keys leaves the chain of its other key too.
//
// It is built for one merge call and small (a few words per child and key
// attribute, and the room its tables keep free): a flat open-addressing
// table holds, for each value present, a 32-bit hash and the last node of
// its circular chain; the nodes link the children both ways. Keys are not
// copied: a slot's value is read from the first child of its chain, and a
// slot whose chain empties is removed. The index only reads the document;
// the caller makes each change and tells it.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "merge/child_key.h"

namespace ambrel::merge {

class ChildIndex {
 public:
  // Which of the key's attributes a question is about.
  enum Attribute : uint32_t { Key = 0, AlternateKey = 1 };

  // A child and its place among all the children the index was told of,
  // keyless ones too, numbered in the order they were added: of two first
  // matches, the lower place is the earlier child.
  struct Placed {
    TiXmlElement* child = nullptr;
    uint32_t place = UINT32_MAX;
  };

  // Indexes parent's children of key.childName as they stand.
  ChildIndex(TiXmlElement& parent, const ChildKey& key);
  ChildIndex(const ChildIndex&) = delete;
  ChildIndex& operator=(const ChildIndex&) = delete;

  TiXmlElement& parent() const { return parent_; }
  const ChildKey& key() const { return key_; }

  // The first child, in document order, whose attribute has that value and
  // whose variant presence is `variant`; null when there is none.
  TiXmlElement* First(std::string_view value, bool variant, Attribute attribute = Key) const {
    return FirstPlaced(value, variant, attribute).child;
  }
  Placed FirstPlaced(std::string_view value, bool variant, Attribute attribute = Key) const;

  // Forgets the first child of that value and variant presence and returns
  // it; null when there is none.
  TiXmlElement* TakeFirst(std::string_view value, bool variant, Attribute attribute = Key);

  // Forgets every child of that value and variant presence and appends them
  // to `taken` in document order.
  void TakeAll(std::string_view value, bool variant, std::vector<TiXmlElement*>& taken,
               Attribute attribute = Key);

  // Forgets every child without any key attribute and appends them to
  // `taken` in document order.
  void TakeKeyless(std::vector<TiXmlElement*>& taken);

  // Indexes child at the end of its chains. While each child added is then
  // the parent's last child of the name, the chains stay in document order;
  // a caller that adds again children it took (to change their key) gives
  // that order up, and may only ask for whole chains.
  void Add(TiXmlElement& child);

 private:
  static constexpr uint32_t End = UINT32_MAX;

  struct Slot {
    uint32_t hash = 0;
    uint32_t tail = End;  // End: the slot is free
  };

  const char* NameOf(Attribute attribute) const;
  Attribute AttributeOfNode(uint32_t node) const { return static_cast<Attribute>(node % stride_); }
  uint32_t RecordOfNode(uint32_t node) const { return node / stride_; }
  uint32_t HashOf(std::string_view value, bool variant, Attribute attribute) const;
  bool VariantOf(const TiXmlElement& child) const;
  // The slot of that value, or the free slot where it would go.
  size_t SlotOf(std::string_view value, bool variant, Attribute attribute, uint32_t hash) const;
  void Link(uint32_t node, std::string_view value, bool variant, Attribute attribute);
  // Takes node out of its chain, whose slot is at `at`.
  void Unlink(uint32_t node, size_t at);
  // Takes the node of the record's other key attribute out of its chain.
  void UnlinkPartner(uint32_t node);
  uint32_t NewRecord(TiXmlElement& child, uint32_t place);
  void FreeRecord(uint32_t record);
  void EraseSlot(size_t at);
  void Grow();

  TiXmlElement& parent_;
  const ChildKey key_;
  // Nodes per child: one for each key attribute.
  const uint32_t stride_;
  // A power of two in size, at most three quarters used.
  std::vector<Slot> slots_;
  size_t usedSlots_ = 0;
  // Records, one per child: the child and its place. Freed records are
  // chained through places_ from freeRecord_.
  std::vector<TiXmlElement*> children_;
  std::vector<uint32_t> places_;
  uint32_t freeRecord_ = End;
  uint32_t added_ = 0;
  // Nodes, stride_ per record (node = record * stride_ + attribute): the
  // next and previous node of its circular chain (the tail's next is the
  // head); next_ is End for a node in no chain.
  std::vector<uint32_t> next_;
  std::vector<uint32_t> previous_;
  // Children without any key attribute, in document order.
  std::vector<TiXmlElement*> keyless_;
};

}  // namespace ambrel::merge
