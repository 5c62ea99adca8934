// Documents as flat lists of nodes in document order, each with its nesting
// level, so that trees of any depth can be compared without recursion. Two
// trees are equal exactly when their lists are.
#pragma once

#include <string>
#include <vector>

#include <tinyxml.h>

namespace ambrel::fuzz {

// One node as the library holds it: its kind, its value (element name, text,
// comment, other markup), its attributes in order (for a declaration: version,
// encoding and standalone) and its level: 1 for the children of the document,
// 2 for theirs, and so on.
struct NodeRecord {
  int level = 0;
  int type = 0;  // TiXmlNode::NodeType
  bool cdata = false;
  std::string value;
  std::vector<std::pair<std::string, std::string>> attributes;

  bool operator==(const NodeRecord& other) const;
  std::string Describe() const;
};

// Every node below top, in document order.
std::vector<NodeRecord> NodesInOrder(const TiXmlNode& top);

// The nodes that parsing the document's printed text gives back, as far as
// the printing rules and the parser's white-space condensing decide them:
// texts that ended up side by side (after a node between them was removed)
// read back as one; a text reads back with its blanks condensed and, where
// the document's encoding reads as UTF-8, without the byte order marks the
// parser skips in front of it; a text left empty reads back as no node.
// Everything else reads back exactly.
std::vector<NodeRecord> NodesAsReadBack(const TiXmlDocument& document);

// Empty when the lists are equal; otherwise where and how they first differ.
std::string FirstDifference(const std::vector<NodeRecord>& expected,
                            const std::vector<NodeRecord>& actual);

}  // namespace ambrel::fuzz
