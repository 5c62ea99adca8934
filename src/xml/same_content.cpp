// The comparison of two trees, node by node in document order.
#include "xml/same_content.h"

#include <cstring>

namespace ambrel::xml {
namespace {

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
  // The loop stops at the end of the shorter list, so a match needs both to have run out; one
  // attribute left over on either side is a difference.
  return a == nullptr && b == nullptr;
}

// The two nodes alone, without their children.
bool SameNode(const TiXmlNode& left, const TiXmlNode& right) {
  // Settled first because the conversions below rely on it: with equal types, neither side's
  // ToElement, ToText or ToDeclaration gives null.
  if (left.Type() != right.Type()) return false;
  if (left.Type() == TiXmlNode::TINYXML_DOCUMENT) return true;
  if (left.ValueStr() != right.ValueStr()) return false;
  switch (left.Type()) {
    case TiXmlNode::TINYXML_ELEMENT:
      return SameAttributes(*left.ToElement(), *right.ToElement());
    case TiXmlNode::TINYXML_TEXT:
      return left.ToText()->CDATA() == right.ToText()->CDATA();
    case TiXmlNode::TINYXML_DECLARATION:
      return SameSettings(left.ToDeclaration(), right.ToDeclaration());
    default:
      return true;
  }
}

}  // namespace

const TiXmlNode* FirstDifference(const TiXmlNode& left, const TiXmlNode& right) {
  const TiXmlNode* a = &left;
  const TiXmlNode* b = &right;
  while (a != nullptr) {
    if (!SameNode(*a, *b)) return a;
    // Past this check both nodes have children or neither has, which keeps a and b at the same
    // depth and lets b step down without a null check of its own.
    if ((a->FirstChild() == nullptr) != (b->FirstChild() == nullptr)) return a;
    if (a->FirstChild() != nullptr) {
      a = a->FirstChild();
      b = b->FirstChild();
      continue;
    }
    // Up to the nearest node with a next sibling; both must have one or not.
    while (a != &left && a->NextSibling() == nullptr) {
      // For r holding x against r holding x and y, a is x here and x is returned, as left has no
      // node for y.
      if (b->NextSibling() != nullptr) return a;
      a = a->Parent();
      b = b->Parent();
    }
    // Both sides climbed equally, so b is back at right; siblings of left itself stay outside the
    // comparison.
    if (a == &left) return nullptr;
    if (b->NextSibling() == nullptr) return a;
    a = a->NextSibling();
    b = b->NextSibling();
  }
  return nullptr;
}

}  // namespace ambrel::xml
