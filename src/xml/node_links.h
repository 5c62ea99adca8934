// Detaching and relinking nodes of a document tree without destroying them.
// The library keeps a node's links (parent, siblings, children) protected
// and offers no removal that keeps the node; these functions reach the links
// through pointers to members formed inside a class derived from TiXmlNode,
// which is how C++ lets a derived class name its base's protected members.
// None of them allocates or throws, but for AttachAttribute.
#pragma once

#include <tinyxml.h>

#include <memory>

namespace ambrel::xml {

// Unlinks node from its parent's children; it keeps its own children and
// belongs to no tree afterwards. node must have a parent.
void DetachNode(TiXmlNode& node) noexcept;

// Links a detached node into parent's children right after previous (first
// when previous is null), which must be a child of parent.
void RelinkNode(TiXmlNode& parent, TiXmlNode* previous, TiXmlNode& node) noexcept;

// Adds attribute after element's attributes, which must hold none of its
// name. The only step that may need memory (and throw) comes before the
// attribute is linked; after a throw the element is unchanged.
void AttachAttribute(TiXmlElement& element, std::unique_ptr<TiXmlAttribute> attribute);

// Removes attribute from element and destroys it. attribute must be one of
// element's attributes.
void DropAttribute(TiXmlElement& element, TiXmlAttribute* attribute) noexcept;

// The link from an attribute to the next one of its element (or to the
// element's end marker, an attribute of empty name and value).
extern TiXmlAttribute* TiXmlAttribute::*const NextAttributeLink;

// What attribute.Next() returns, without a call into the library: the
// printers' walk asks it for every attribute of the store.
inline const TiXmlAttribute* NextAttribute(const TiXmlAttribute& attribute) {
  const TiXmlAttribute* next = attribute.*NextAttributeLink;
  return next->ValueStr().empty() && next->NameTStr().empty() ? nullptr : next;
}

}  // namespace ambrel::xml
