// Documents as lists of nodes, walked without recursion (the library's own
// traversals recurse once per level).
#include "support/node_walk.h"

#include <cctype>
#include <utility>

#include "support/property.h"
#include "xml/tree_walk.h"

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
  // Each node entered is one level above its children; top's children are
  // at level 1.
  struct Recorder {
    bool Enter(const TiXmlNode& node, int) {
      if (&node != top) records.push_back(RecordOf(node, level));
      ++level;
      return true;
    }
    void Leave(const TiXmlNode&, int) { --level; }
    const TiXmlNode* top;
    int level;
    std::vector<NodeRecord> records;
  };
  Recorder recorder{&top, 0, {}};
  xml::WalkTree(top, recorder);
  return std::move(recorder.records);
}

namespace {

bool IsPlainText(const NodeRecord& record) {
  return record.type == TiXmlNode::TINYXML_TEXT && !record.cdata;
}

// The three byte sequences the parser skips like white space in UTF-8.
bool SkippedMark(const std::string& text, size_t at) {
  if (text.size() < at + 3 || static_cast<unsigned char>(text[at]) != 0xEF) return false;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  const auto third = static_cast<unsigned char>(text[at + 2]);
  return (second == 0xBB && third == 0xBF) || (second == 0xBF && (third == 0xBE || third == 0xBF));
}

// The printed text holds blanks as they are and every other white-space byte
// as a character reference, which the parser does not condense.
std::string AsCondensed(const std::string& text, bool utf8) {
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
    } else if (utf8 && SkippedMark(text, at)) {
      at += 3;
    } else {
      break;
    }
  }
  std::string condensed;
  bool blank = false;
  for (; at < text.size(); ++at) {
    if (text[at] == ' ') {
      blank = true;
      continue;
    }
    if (blank) condensed += ' ';
    blank = false;
    condensed += text[at];
  }
  return condensed;
}

// How the parser reads the text below each top-level node: as UTF-8 after the
// first declaration whose encoding is empty or begins with "UTF-8" or "UTF8"
// in any case, in the other encodings as single bytes.
bool DeclaresUtf8(const TiXmlDeclaration& declaration) {
  std::string encoding = declaration.Encoding();
  for (char& c : encoding) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return encoding.empty() || encoding.compare(0, 5, "UTF-8") == 0 ||
         encoding.compare(0, 4, "UTF8") == 0;
}

}  // namespace

std::vector<NodeRecord> NodesAsReadBack(const TiXmlDocument& document) {
  std::vector<NodeRecord> records;
  bool decided = false;
  bool utf8 = false;
  for (const TiXmlNode* top = document.FirstChild(); top != nullptr; top = top->NextSibling()) {
    std::vector<NodeRecord> subtree = {RecordOf(*top, 1)};
    for (NodeRecord& record : NodesInOrder(*top)) {
      ++record.level;
      subtree.push_back(std::move(record));
    }
    const size_t begin = records.size();
    for (NodeRecord& record : subtree) {
      // A text right after a text of the same level is its next sibling.
      if (IsPlainText(record) && !records.empty() && IsPlainText(records.back()) &&
          records.back().level == record.level) {
        records.back().value += record.value;
      } else {
        records.push_back(std::move(record));
      }
    }
    if (!decided && top->ToDeclaration() != nullptr) {
      decided = true;
      utf8 = DeclaresUtf8(*top->ToDeclaration());
    }
    // Condense the texts below this top-level node, dropping those left
    // empty. (No text joins across top-level nodes: the document holds no
    // text at its own level.)
    size_t kept = begin;
    for (size_t i = begin; i < records.size(); ++i) {
      if (IsPlainText(records[i])) {
        records[i].value = AsCondensed(records[i].value, utf8 && decided);
        if (records[i].value.empty()) continue;
      }
      if (kept != i) records[kept] = std::move(records[i]);
      ++kept;
    }
    records.resize(kept);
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
