// Reading the attributes and shape of delta and stored elements the way every
// merge reads them: attribute values as exact byte strings, integers as a
// leading decimal number, and module containers by their "ID".
#pragma once

#include <tinyxml.h>

#include <string>
#include <string_view>

namespace ambrel::merge {

// The value of the element's attribute of that name, or null when it has
// none. The pointer lives as long as the attribute is neither changed nor
// removed. Values are compared as whole byte strings, so two values are equal
// exactly when their bytes are.
const std::string* AttributeText(const TiXmlElement& element, const char* name);

// Starts bringing the sibling after node into the cache while node itself
// is read: a walk over thousands of siblings waits for one cache miss per
// sibling otherwise, as the library links them one by one. Only a hint.
inline void FetchNextSibling(const TiXmlNode& node) { __builtin_prefetch(node.NextSibling()); }

// The first element named `name` among node and the siblings after it, or
// null: the walk of a lookup over thousands of siblings, which reads each
// sibling's kind and name length before it compares any bytes.
TiXmlElement* NamedElementFrom(TiXmlNode* node, std::string_view name);

// True when the attribute reads as a decimal integer (as the library's
// QueryIntAttribute reads it: leading blanks and a sign allowed, anything
// after the number ignored) and that integer is not 0. An absent
// attribute, or one that does not read as an integer, counts as 0.
bool ReadsNonZero(const TiXmlElement& element, const char* name);

// True when the element has any child node at all: an element, a text, a
// comment. Attributes do not count. Delta groups, layouts, views and folders
// without child nodes ask for the removal of their stored namesakes.
bool HasChildNodes(const TiXmlElement& element);

// True when the element's "ID" reads as the module's identity; only such
// delta containers address this module.
bool IsModuleContainer(const TiXmlElement& element);

// The first child element of parent with that name that is a module
// container, or null. Later module containers of the same name are not
// looked at by the callers of this function.
TiXmlElement* FirstModuleContainer(TiXmlElement& parent, const char* name);

// The number of child elements of parent with that name.
size_t CountChildElements(const TiXmlElement& parent, const char* name);

}  // namespace ambrel::merge
