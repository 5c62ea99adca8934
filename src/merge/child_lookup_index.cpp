// The indexed ChildLookup: built once over the parent's children of the
// lookup's name, it answers every question in constant time on average, so a
// merge call of K delta elements into N stored ones costs O(N + K).
//
// Each key has a chain of its children in document order. The document only
// ever loses children of a chain (the first one, or all) and gains children
// at its end, which is also the end of their chain, so the chains stay in
// document order without ever being sorted: the first child of a chain is
// always the first match a scan would find.
#include <cassert>
#include <vector>

#include "merge/chain_table.h"
#include "merge/child_lookup.h"
#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

class IndexedChildLookup final : public ChildLookup {
 public:
  IndexedChildLookup(TiXmlElement& parent, const ChildKey& key, xml::EditJournal& edits)
      : parent_(parent), key_(key), edits_(edits) {
    for (TiXmlElement* child = parent.FirstChildElement(key.childName); child != nullptr;
         child = child->NextSiblingElement(key.childName)) {
      Register(child);
    }
  }

  TiXmlElement* First(const std::string& key, bool variant) override {
    const Chain* chain = ChainsOf(variant).Find(key);
    return chain == nullptr || chain->head == End ? nullptr : nodes_[chain->head].element;
  }

  void RemoveFirst(const std::string& key, bool variant) override {
    Chain* chain = ChainsOf(variant).Find(key);
    if (chain == nullptr || chain->head == End) return;
    const Node& first = nodes_[chain->head];
    edits_.Remove(parent_, first.element);
    chain->head = first.next;
    if (chain->head == End) chain->tail = End;
  }

  void RemoveNamesakes(const std::string& key, bool variant,
                       const std::function<void(const TiXmlElement&)>* beforeRemoval) override {
    if (Chain* chain = ChainsOf(variant).Find(key)) {
      for (size_t at = chain->head; at != End; at = nodes_[at].next) {
        if (beforeRemoval != nullptr) (*beforeRemoval)(*nodes_[at].element);
        edits_.Remove(parent_, nodes_[at].element);
      }
      *chain = Chain{};
    }
    for (size_t at = keyless_.head; at != End; at = nodes_[at].next) {
      edits_.Remove(parent_, nodes_[at].element);
    }
    keyless_ = Chain{};
  }

  TiXmlElement* AppendCopy(const TiXmlElement& element) override {
    assert(element.ValueStr() == key_.childName);
    TiXmlNode* copy = edits_.Append(parent_, element.Clone());
    if (copy == nullptr) return nullptr;
    Register(copy->ToElement());
    return copy->ToElement();
  }

  TiXmlElement* AppendTaken(TiXmlElement& element) override {
    assert(element.ValueStr() == key_.childName);
    TiXmlElement* moved = edits_.Move(parent_, &element)->ToElement();
    Register(moved);
    return moved;
  }

  TiXmlElement* Append(std::unique_ptr<TiXmlElement> element) override {
    assert(element->ValueStr() == key_.childName);
    TiXmlNode* linked = edits_.Append(parent_, element.release());
    if (linked == nullptr) return nullptr;
    Register(linked->ToElement());
    return linked->ToElement();
  }

 private:
  using Chain = ChainTable::Chain;
  static constexpr size_t End = ChainTable::End;

  struct Node {
    TiXmlElement* element;
    size_t next;  // the next node of the same chain, in document order
  };

  ChainTable& ChainsOf(bool variant) { return chains_[variant ? 1 : 0]; }

  // Links the child, which must be the parent's last child of the lookup's
  // name, at the end of its chain.
  void Register(TiXmlElement* child) {
    const size_t at = nodes_.size();
    nodes_.push_back(Node{child, End});
    const std::string* key = AttributeText(*child, key_.keyAttribute);
    const bool variant =
        key_.variantAttribute != nullptr && AttributeText(*child, key_.variantAttribute) != nullptr;
    Chain& chain = key == nullptr ? keyless_ : ChainsOf(variant).FindOrAdd(*key);
    if (chain.tail == End) {
      chain.head = at;
    } else {
      nodes_[chain.tail].next = at;
    }
    chain.tail = at;
  }

  TiXmlElement& parent_;
  const ChildKey key_;
  xml::EditJournal& edits_;
  // Every child registered, removed ones included; chains link through it.
  std::vector<Node> nodes_;
  // Keyed children without and with the variant attribute.
  ChainTable chains_[2];
  Chain keyless_;
};

}  // namespace

std::unique_ptr<ChildLookup> MakeIndexedChildLookup(TiXmlElement& parent, const ChildKey& key,
                                                    xml::EditJournal& edits) {
  return std::make_unique<IndexedChildLookup>(parent, key, edits);
}

}  // namespace ambrel::merge
