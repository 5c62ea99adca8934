// Walking a document in document order with an explicit position instead of
// recursion: the library's own traversals recurse once per level.
#include "support/node_walk.h"

#include "support/property.h"

namespace ambrel::fuzz {
namespace {

NodeRecord RecordOf(const TiXmlNode& node, int level) {
  NodeRecord record;
  record.level = level;
  record.type = node.Type();
  record.value = node.ValueStr();
  if (const TiXmlElement* element = node.ToElement()) {
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
      record.attributes.emplace_back(attribute->NameTStr(), attribute->ValueStr());
    }
  } else if (const TiXmlText* text = node.ToText()) {
    record.cdata = text->CDATA();
  } else if (const TiXmlDeclaration* declaration = node.ToDeclaration()) {
    record.attributes = {{"version", declaration->Version()},
                         {"encoding", declaration->Encoding()},
                         {"standalone", declaration->Standalone()}};
  }
  return record;
}

const char* TypeName(int type) {
  switch (type) {
    case TiXmlNode::TINYXML_DOCUMENT:
      return "document";
    case TiXmlNode::TINYXML_ELEMENT:
      return "element";
    case TiXmlNode::TINYXML_COMMENT:
      return "comment";
    case TiXmlNode::TINYXML_UNKNOWN:
      return "unknown";
    case TiXmlNode::TINYXML_TEXT:
      return "text";
    case TiXmlNode::TINYXML_DECLARATION:
      return "declaration";
    default:
      return "?";
  }
}

}  // namespace

bool NodeRecord::operator==(const NodeRecord& other) const {
  return level == other.level && type == other.type && cdata == other.cdata &&
         value == other.value && attributes == other.attributes;
}

std::string NodeRecord::Describe() const {
  std::string out = "level " + std::to_string(level) + " " + TypeName(type);
  if (cdata) out += " (CDATA)";
  out += " \"" + Printable(value, 120) + "\"";
  for (const auto& [name, attributeValue] : attributes) {
    out += " " + Printable(name, 60) + "=\"" + Printable(attributeValue, 120) + "\"";
  }
  return out;
}

std::vector<NodeRecord> NodesInOrder(const TiXmlNode& top) {
  std::vector<NodeRecord> records;
  const TiXmlNode* node = top.FirstChild();
  int level = 1;
  while (node != nullptr) {
    records.push_back(RecordOf(*node, level));
    if (node->FirstChild() != nullptr) {
      node = node->FirstChild();
      ++level;
      continue;
    }
    // Climb until a node with a next sibling, stopping at top.
    while (node != &top && node->NextSibling() == nullptr) {
      node = node->Parent();
      --level;
    }
    node = node == &top ? nullptr : node->NextSibling();
  }
  return records;
}

std::string FirstDifference(const std::vector<NodeRecord>& expected,
                            const std::vector<NodeRecord>& actual) {
  const size_t common = expected.size() < actual.size() ? expected.size() : actual.size();
  for (size_t i = 0; i < common; ++i) {
    if (!(expected[i] == actual[i])) {
      return "node " + std::to_string(i) + ": expected " + expected[i].Describe() + "\n  got " +
             actual[i].Describe();
    }
  }
  if (expected.size() == actual.size()) return "";
  if (expected.size() > actual.size()) {
    return "missing from node " + std::to_string(common) + " on: " + expected[common].Describe() +
           " (" + std::to_string(expected.size() - common) + " nodes)";
  }
  return "extra from node " + std::to_string(common) + " on: " + actual[common].Describe() + " (" +
         std::to_string(actual.size() - common) + " nodes)";
}

}  // namespace ambrel::fuzz
