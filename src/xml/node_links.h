// The one place that reaches the library's protected and private members:
// the links of nodes (parent, siblings, children) and of attributes, the
// values and names it hands out only as constants, and a node's location.
// The library offers no removal that keeps a node, no way to fill a node's
// fields in place, and links attributes only after comparing each with all
// earlier ones; the walk that builds (xml/markup_rules.h), the edit journal
// and the printers use these instead. None of them allocates or throws.
#pragma once

#include <tinyxml.h>

#include <cassert>
#include <string>
#include <string_view>

namespace ambrel::xml {

// The protected members, reached through a class derived from the library's
// (never made): a pointer to a member it inherits may be taken there and
// used on any node. The private ones are reached in xml/node_links.cpp.
struct ProtectedMembers : TiXmlNode {
  using Link = TiXmlNode* TiXmlNode::*;
  static constexpr TIXML_STRING TiXmlNode::*Value = &ProtectedMembers::value;
  static constexpr TiXmlCursor TiXmlBase::*Location = &ProtectedMembers::location;
  static constexpr Link Parent = &ProtectedMembers::parent;
  static constexpr Link First = &ProtectedMembers::firstChild;
  static constexpr Link Last = &ProtectedMembers::lastChild;
  static constexpr Link Previous = &ProtectedMembers::prev;
  static constexpr Link Next = &ProtectedMembers::next;
};

// Unlinks node from its parent's children; it keeps its own children and
// belongs to no tree afterwards. node must have a parent.
inline void DetachNode(TiXmlNode& node) noexcept {
  using M = ProtectedMembers;
  TiXmlNode* parent = node.*M::Parent;
  assert(parent != nullptr);
  TiXmlNode* previous = node.*M::Previous;
  TiXmlNode* next = node.*M::Next;
  (previous != nullptr ? previous->*M::Next : parent->*M::First) = next;
  (next != nullptr ? next->*M::Previous : parent->*M::Last) = previous;
  node.*M::Parent = nullptr;
  node.*M::Previous = nullptr;
  node.*M::Next = nullptr;
}

// Links a detached node into parent's children right after previous (first
// when previous is null), which must be a child of parent.
inline void RelinkNode(TiXmlNode& parent, TiXmlNode* previous, TiXmlNode& node) noexcept {
  using M = ProtectedMembers;
  assert(node.*M::Parent == nullptr);
  assert(previous == nullptr || previous->*M::Parent == &parent);
  TiXmlNode*& before = previous != nullptr ? previous->*M::Next : parent.*M::First;
  TiXmlNode* next = before;
  node.*M::Parent = &parent;
  node.*M::Previous = previous;
  node.*M::Next = next;
  before = &node;
  (next != nullptr ? next->*M::Previous : parent.*M::Last) = &node;
}

// Adds attribute, which element owns from then on, after element's
// attributes, which must hold none of its name (not checked).
void AttachAttribute(TiXmlElement& element, TiXmlAttribute* attribute) noexcept;

// The attribute of element with that name, or null (the library finds one
// only for its value).
inline TiXmlAttribute* FindAttribute(TiXmlElement& element, std::string_view name) {
  for (TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    if (attribute->NameTStr() == name) return attribute;
  }
  return nullptr;
}

// Removes attribute from element and destroys it. attribute must be one of
// element's attributes.
void RemoveAttribute(TiXmlElement& element, TiXmlAttribute* attribute) noexcept;

// The private members of attributes; constants set before any code of the
// process runs.
extern TIXML_STRING TiXmlAttribute::*const AttributeNameMember;
extern TIXML_STRING TiXmlAttribute::*const AttributeValueMember;
// The link from an attribute to the next one of its element (or to the
// element's end marker, an attribute of empty name and value).
extern TiXmlAttribute* TiXmlAttribute::*const NextAttributeLink;

// The value of a node (an element's name, a text's characters, ...) and
// the name and value of an attribute, to be filled or swapped in place.
inline std::string& ValueOf(TiXmlNode& node) noexcept { return node.*ProtectedMembers::Value; }
inline std::string& NameOf(TiXmlAttribute& attribute) noexcept {
  return attribute.*AttributeNameMember;
}
inline std::string& ValueOf(TiXmlAttribute& attribute) noexcept {
  return attribute.*AttributeValueMember;
}

// Sets where the library says a node or attribute begins (Row, Column).
inline void SetLocation(TiXmlBase& item, const TiXmlCursor& location) noexcept {
  item.*ProtectedMembers::Location = location;
}

// What attribute.Next() returns, without a call into the library: the
// printers' walk asks it for every attribute of the store.
inline const TiXmlAttribute* NextAttribute(const TiXmlAttribute& attribute) {
  const TiXmlAttribute* next = attribute.*NextAttributeLink;
  return next->ValueStr().empty() && next->NameTStr().empty() ? nullptr : next;
}

}  // namespace ambrel::xml
