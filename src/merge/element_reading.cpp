// Attribute and shape reading shared by the merges.
#include "merge/element_reading.h"

#include <cstring>

#include "ambrel/store_schema.h"
#include "store/store_document.h"

namespace ambrel::merge {

const std::string* AttributeText(const TiXmlElement& element, const char* name) {
  for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    if (std::strcmp(attribute->Name(), name) == 0) return &attribute->ValueStr();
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
