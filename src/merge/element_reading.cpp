// Attribute and shape reading shared by the merges.
#include "merge/element_reading.h"

#include <cstring>

#include "ambrel/store_schema.h"
#include "store/store_document.h"

namespace ambrel::merge {

const std::string* AttributeText(const TiXmlElement& element, const char* name) {
  for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    // The first byte is compared here: most attributes differ in it.
    const char* attributeName = attribute->Name();
    if (attributeName[0] == name[0] && std::strcmp(attributeName, name) == 0) {
      return &attribute->ValueStr();
    }
  }
  return nullptr;
}

TiXmlElement* NamedElementFrom(TiXmlNode* node, std::string_view name) {
  for (; node != nullptr; node = node->NextSibling()) {
    // The view's comparison looks at the lengths before any byte.
    if (node->Type() == TiXmlNode::TINYXML_ELEMENT && std::string_view(node->ValueStr()) == name) {
      return static_cast<TiXmlElement*>(node);
    }
  }
  return nullptr;
}

bool ReadsNonZero(const TiXmlElement& element, const char* name) {
  int value = 0;
  return element.QueryIntAttribute(name, &value) == TIXML_SUCCESS && value != 0;
}

bool HasChildNodes(const TiXmlElement& element) { return element.FirstChild() != nullptr; }

bool IsModuleContainer(const TiXmlElement& element) {
  int id = 0;
  return element.QueryIntAttribute(AMBREL_ID_ATTRIBUTE, &id) == TIXML_SUCCESS && id == ModuleId;
}

TiXmlElement* FirstModuleContainer(TiXmlElement& parent, const char* name) {
  for (TiXmlElement* child = parent.FirstChildElement(name); child != nullptr;
       child = child->NextSiblingElement(name)) {
    // Containers of that name with another ID are passed over, not taken as the end of the search.
    if (IsModuleContainer(*child)) return child;
  }
  return nullptr;
}

size_t CountChildElements(const TiXmlElement& parent, const char* name) {
  size_t count = 0;
  for (const TiXmlElement* child = parent.FirstChildElement(name); child != nullptr;
       child = child->NextSiblingElement(name)) {
    ++count;
  }
  return count;
}

}  // namespace ambrel::merge
