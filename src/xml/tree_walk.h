// A walk over a node and all its descendants in document order that follows
// the nodes' own parent, child and sibling links and keeps no stack of its
// own, so a tree of any depth is walked without recursion. Every walk of a
// whole tree is built on it: the printers and their size estimate, the
// store's checks of what its print carries back, and the tools', benchmarks'
// and fuzz targets' own.
#pragma once

#include <tinyxml.h>

namespace ambrel::xml {

// Calls visitor.Enter(node, depth) for top and every node below it in document
// order, and visitor.Leave(node, depth) after the children of each node whose
// Enter returned true (right after Enter when it has none); the children of a
// node whose Enter returned false are skipped. depth counts the elements on the
// way down from top, top's own level being 0: the children of an element are
// one level deeper than it, the children of a document at its level. The
// visitor must not change the tree.
template <typename Visitor>
void WalkTree(const TiXmlNode& top, Visitor& visitor) {
  const TiXmlNode* node = &top;
  int depth = 0;
  while (node != nullptr) {
    if (visitor.Enter(*node, depth)) {
      if (node->FirstChild() != nullptr) {
        if (node->Type() == TiXmlNode::TINYXML_ELEMENT) ++depth;
        node = node->FirstChild();
        continue;
      }
      visitor.Leave(*node, depth);
    }
    // Done with node and everything below it. Go on with its next sibling,
    // leaving each ancestor that has none on the way up.
    const TiXmlNode* next = nullptr;
    while (node != &top) {
      next = node->NextSibling();
      if (next != nullptr) break;
      node = node->Parent();
      if (node->Type() == TiXmlNode::TINYXML_ELEMENT) --depth;
      visitor.Leave(*node, depth);
    }
    node = next;
  }
}

// Calls visit(node) for top and every node below it in document order until
// visit returns false; returns whether it never did. What follows the node
// that stopped the walk is not visited.
template <typename Visit>
bool EveryNode(const TiXmlNode& top, Visit visit) {
  struct Visitor {
    // Once stopped, the rest of the tree is skipped a subtree at a time.
    bool Enter(const TiXmlNode& node, int) { return going = going && visit(node); }
    void Leave(const TiXmlNode&, int) {}
    Visit& visit;
    bool going;
  };
  Visitor visitor{visit, true};
  WalkTree(top, visitor);
  return visitor.going;
}

}  // namespace ambrel::xml
