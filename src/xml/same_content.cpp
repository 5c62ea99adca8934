// The comparison of two trees, node by node in document order.
#include "xml/same_content.h"

#include <cstring>

#include "xml/tree_walk.h"

namespace ambrel::xml {
namespace {

// Compared byte for byte, so encodings "UTF-8" and "utf-8" count as different.
bool SameSettings(const TiXmlDeclaration* left, const TiXmlDeclaration* right) {
  return std::strcmp(left->Version(), right->Version()) == 0 &&
         std::strcmp(left->Encoding(), right->Encoding()) == 0 &&
         std::strcmp(left->Standalone(), right->Standalone()) == 0;
}

bool SameAttributes(const TiXmlElement& left, const TiXmlElement& right) {
  const TiXmlAttribute* a = left.FirstAttribute();
  const TiXmlAttribute* b = right.FirstAttribute();
  for (; a != nullptr && b != nullptr; a = a->Next(), b = b->Next()) {
    if (a->NameTStr() != b->NameTStr() || a->ValueStr() != b->ValueStr()) return false;
  }
  // Both lists must end together: with x, y on the left and x alone on the right, the loop stops
  // with a on y and b null, which gives false.
  return a == nullptr && b == nullptr;
}

// The two nodes alone, without their children.
bool SameNode(const TiXmlNode& left, const TiXmlNode& right) {
  if (left.Type() != right.Type()) return false;
  if (left.Type() == TiXmlNode::TINYXML_DOCUMENT) return true;
  if (left.ValueStr() != right.ValueStr()) return false;
  // The types are equal here, so the conversions below succeed on both sides.
  switch (left.Type()) {
    case TiXmlNode::TINYXML_ELEMENT:
      return SameAttributes(*left.ToElement(), *right.ToElement());
    case TiXmlNode::TINYXML_TEXT:
      return left.ToText()->CDATA() == right.ToText()->CDATA();
    case TiXmlNode::TINYXML_DECLARATION:
      return SameSettings(left.ToDeclaration(), right.ToDeclaration());
    // Comments and other markup hold nothing beyond the value compared above.
    default:
      return true;
  }
}

}  // namespace

const TiXmlNode* FirstDifference(const TiXmlNode& left, const TiXmlNode& right) {
  // Walks left and keeps other on the node of right in the same place.
  struct Lockstep {
    bool Enter(const TiXmlNode& node, int) {
      if (differs != nullptr) return false;
      if (&node != top) {
        // Neither step can give null: Enter has checked that both parents have children, and Leave
        // that both previous siblings have a next one.
        other = node.PreviousSibling() == nullptr ? other->FirstChild() : other->NextSibling();
      }
      if (!SameNode(node, *other) ||
          (node.FirstChild() == nullptr) != (other->FirstChild() == nullptr)) {
        differs = &node;
      }
      return differs == nullptr;
    }
    // Both must have a next sibling or neither, below the top.
    void Leave(const TiXmlNode& node, int) {
      // Once differs is set, other no longer moves and the first difference stands.
      if (differs != nullptr) return;
      // After the children, other is on the last child of the counterpart, so it goes back up
      // before siblings are compared.
      if (node.FirstChild() != nullptr) other = other->Parent();
      // For a holding b on the left, and b, c on the right, leaving b finds a next sibling only on
      // the right, so b is the result. Siblings of the top nodes are outside the comparison.
      if (&node != top && (node.NextSibling() == nullptr) != (other->NextSibling() == nullptr)) {
        differs = &node;
      }
    }
    const TiXmlNode* top;
    const TiXmlNode* other;
    const TiXmlNode* differs;
  };
  Lockstep lockstep{&left, &right, nullptr};
  WalkTree(left, lockstep);
  return lockstep.differs;
}

}  // namespace ambrel::xml
