// The one place that reaches the library's protected and private members:
// the links of nodes (parent, siblings, children) and of attributes, the
// values and names it hands out only as constants, and a node's location.
// The library offers no removal that keeps a node, no way to fill a node's
// fields in place, and links attributes only after comparing each with all
// earlier ones; the walk that builds (xml/markup_rules.h), the edit journal and the
// printers use these instead. None of them allocates or throws.
#pragma once

#include <tinyxml.h>

#include <memory>
#include <string>

namespace ambrel::xml {

// Unlinks node from its parent's children; it keeps its own children and
// belongs to no tree afterwards. node must have a parent.
void DetachNode(TiXmlNode& node) noexcept;

// Links a detached node into parent's children right after previous (first
// when previous is null), which must be a child of parent.
void RelinkNode(TiXmlNode& parent, TiXmlNode* previous, TiXmlNode& node) noexcept;

// Adds attribute after element's attributes, which must hold none of its
// name (not checked).
void AttachAttribute(TiXmlElement& element, std::unique_ptr<TiXmlAttribute> attribute) noexcept;

// Removes attribute from element and destroys it. attribute must be one of
// element's attributes.
void DropAttribute(TiXmlElement& element, TiXmlAttribute* attribute) noexcept;

// The members themselves; constants set before any code of the process runs.
extern TIXML_STRING TiXmlNode::*const NodeValueMember;
extern TIXML_STRING TiXmlAttribute::*const AttributeNameMember;
extern TIXML_STRING TiXmlAttribute::*const AttributeValueMember;
extern TiXmlCursor TiXmlBase::*const LocationMember;
// The link from an attribute to the next one of its element (or to the
// element's end marker, an attribute of empty name and value).
extern TiXmlAttribute* TiXmlAttribute::*const NextAttributeLink;

// The value of a node (an element's name, a text's characters, ...) and
// the name and value of an attribute, to be filled or swapped in place.
inline std::string& ValueOf(TiXmlNode& node) noexcept { return node.*NodeValueMember; }
inline std::string& NameOf(TiXmlAttribute& attribute) noexcept {
  return attribute.*AttributeNameMember;
}
inline std::string& ValueOf(TiXmlAttribute& attribute) noexcept {
  return attribute.*AttributeValueMember;
}

// Sets where the library says a node or attribute begins (Row, Column).
inline void SetLocation(TiXmlBase& item, const TiXmlCursor& location) noexcept {
  item.*LocationMember = location;
}

// What attribute.Next() returns, without a call into the library: the
// printers' walk asks it for every attribute of the store.
inline const TiXmlAttribute* NextAttribute(const TiXmlAttribute& attribute) {
  const TiXmlAttribute* next = attribute.*NextAttributeLink;
  return next->ValueStr().empty() && next->NameTStr().empty() ? nullptr : next;
}

}  // namespace ambrel::xml
