// The library's node and attribute links, reached without changing it.
#include "xml/node_links.h"

#include <cassert>

namespace ambrel::xml {
namespace {

// Names the protected links of TiXmlNode as pointers to members; the class
// is never instantiated.
struct NodeLinks : TiXmlNode {
  static TiXmlNode* TiXmlNode::*Parent() { return &NodeLinks::parent; }
  static TiXmlNode* TiXmlNode::*FirstChild() { return &NodeLinks::firstChild; }
  static TiXmlNode* TiXmlNode::*LastChild() { return &NodeLinks::lastChild; }
  static TiXmlNode* TiXmlNode::*Previous() { return &NodeLinks::prev; }
  static TiXmlNode* TiXmlNode::*Next() { return &NodeLinks::next; }
};

// An element's attribute set is private and the library removes attributes
// only by name, building a string of the name to find it (which may need
// memory); an attribute's link to the next one is private too. An explicit
// instantiation may name a private member (access is not checked there),
// which hands out a pointer to it through a friend of the member's tag.
template <typename Tag, typename Tag::Type Member>
struct ExposeMember {
  friend constexpr typename Tag::Type MemberOf(Tag) { return Member; }
};
struct AttributeSetMember {
  using Type = TiXmlAttributeSet TiXmlElement::*;
  friend constexpr Type MemberOf(AttributeSetMember);
};
template struct ExposeMember<AttributeSetMember, &TiXmlElement::attributeSet>;
struct AttributeNextMember {
  using Type = TiXmlAttribute* TiXmlAttribute::*;
  friend constexpr Type MemberOf(AttributeNextMember);
};
template struct ExposeMember<AttributeNextMember, &TiXmlAttribute::next>;

}  // namespace

// A constant: set before any code of the process runs.
TiXmlAttribute* TiXmlAttribute::*const NextAttributeLink = MemberOf(AttributeNextMember{});

void DetachNode(TiXmlNode& node) noexcept {
  TiXmlNode* parent = node.*NodeLinks::Parent();
  assert(parent != nullptr);
  TiXmlNode* previous = node.*NodeLinks::Previous();
  TiXmlNode* next = node.*NodeLinks::Next();
  if (previous != nullptr) {
    previous->*NodeLinks::Next() = next;
  } else {
    parent->*NodeLinks::FirstChild() = next;
  }
  if (next != nullptr) {
    next->*NodeLinks::Previous() = previous;
  } else {
    parent->*NodeLinks::LastChild() = previous;
  }
  node.*NodeLinks::Parent() = nullptr;
  node.*NodeLinks::Previous() = nullptr;
  node.*NodeLinks::Next() = nullptr;
}

void RelinkNode(TiXmlNode& parent, TiXmlNode* previous, TiXmlNode& node) noexcept {
  assert(node.*NodeLinks::Parent() == nullptr);
  assert(previous == nullptr || previous->*NodeLinks::Parent() == &parent);
  TiXmlNode* next =
      previous != nullptr ? previous->*NodeLinks::Next() : parent.*NodeLinks::FirstChild();
  node.*NodeLinks::Parent() = &parent;
  node.*NodeLinks::Previous() = previous;
  node.*NodeLinks::Next() = next;
  if (previous != nullptr) {
    previous->*NodeLinks::Next() = &node;
  } else {
    parent.*NodeLinks::FirstChild() = &node;
  }
  if (next != nullptr) {
    next->*NodeLinks::Previous() = &node;
  } else {
    parent.*NodeLinks::LastChild() = &node;
  }
}

void AttachAttribute(TiXmlElement& element, std::unique_ptr<TiXmlAttribute> attribute) {
  (element.*MemberOf(AttributeSetMember{})).Add(attribute.get());
  attribute.release();
}

void DropAttribute(TiXmlElement& element, TiXmlAttribute* attribute) noexcept {
  (element.*MemberOf(AttributeSetMember{})).Remove(attribute);
  delete attribute;
}

}  // namespace ambrel::xml
