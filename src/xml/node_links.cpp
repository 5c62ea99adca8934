// The library's members, reached without changing it.
#include "xml/node_links.h"

#include <cassert>

namespace ambrel::xml {
namespace {

// An explicit instantiation may name a protected or private member (access
// is not checked there); this one hands out a pointer to the member through
// a friend of the member's tag.
template <typename Tag, typename Tag::Pointer Member>
struct ExposeMember {
  friend constexpr typename Tag::Pointer MemberOf(Tag) { return Member; }
};

#define AMBREL_LIBRARY_MEMBER(Tag, Type, Class, member) \
  struct Tag {                                          \
    using Pointer = Type Class::*;                      \
    friend constexpr Pointer MemberOf(Tag);             \
  };                                                    \
  template struct ExposeMember<Tag, &Class::member>

AMBREL_LIBRARY_MEMBER(Location, TiXmlCursor, TiXmlBase, location);
AMBREL_LIBRARY_MEMBER(NodeValue, TIXML_STRING, TiXmlNode, value);
AMBREL_LIBRARY_MEMBER(Parent, TiXmlNode*, TiXmlNode, parent);
AMBREL_LIBRARY_MEMBER(FirstChild, TiXmlNode*, TiXmlNode, firstChild);
AMBREL_LIBRARY_MEMBER(LastChild, TiXmlNode*, TiXmlNode, lastChild);
AMBREL_LIBRARY_MEMBER(Previous, TiXmlNode*, TiXmlNode, prev);
AMBREL_LIBRARY_MEMBER(Next, TiXmlNode*, TiXmlNode, next);
AMBREL_LIBRARY_MEMBER(AttributeName, TIXML_STRING, TiXmlAttribute, name);
AMBREL_LIBRARY_MEMBER(AttributeValue, TIXML_STRING, TiXmlAttribute, value);
AMBREL_LIBRARY_MEMBER(AttributePrevious, TiXmlAttribute*, TiXmlAttribute, prev);
AMBREL_LIBRARY_MEMBER(AttributeNext, TiXmlAttribute*, TiXmlAttribute, next);
AMBREL_LIBRARY_MEMBER(AttributeSet, TiXmlAttributeSet, TiXmlElement, attributeSet);
AMBREL_LIBRARY_MEMBER(SetEnd, TiXmlAttribute, TiXmlAttributeSet, sentinel);

#undef AMBREL_LIBRARY_MEMBER

// A node's link of the given kind.
template <typename Tag>
TiXmlNode*& Link(TiXmlNode& node) noexcept {
  return node.*MemberOf(Tag{});
}

}  // namespace

TIXML_STRING TiXmlNode::*const NodeValueMember = MemberOf(NodeValue{});
TIXML_STRING TiXmlAttribute::*const AttributeNameMember = MemberOf(AttributeName{});
TIXML_STRING TiXmlAttribute::*const AttributeValueMember = MemberOf(AttributeValue{});
TiXmlCursor TiXmlBase::*const LocationMember = MemberOf(Location{});
TiXmlAttribute* TiXmlAttribute::*const NextAttributeLink = MemberOf(AttributeNext{});

void DetachNode(TiXmlNode& node) noexcept {
  TiXmlNode* parent = Link<Parent>(node);
  assert(parent != nullptr);
  TiXmlNode* previous = Link<Previous>(node);
  TiXmlNode* next = Link<Next>(node);
  (previous != nullptr ? Link<Next>(*previous) : Link<FirstChild>(*parent)) = next;
  (next != nullptr ? Link<Previous>(*next) : Link<LastChild>(*parent)) = previous;
  Link<Parent>(node) = nullptr;
  Link<Previous>(node) = nullptr;
  Link<Next>(node) = nullptr;
}

void RelinkNode(TiXmlNode& parent, TiXmlNode* previous, TiXmlNode& node) noexcept {
  assert(Link<Parent>(node) == nullptr);
  assert(previous == nullptr || Link<Parent>(*previous) == &parent);
  TiXmlNode* next = previous != nullptr ? Link<Next>(*previous) : Link<FirstChild>(parent);
  Link<Parent>(node) = &parent;
  Link<Previous>(node) = previous;
  Link<Next>(node) = next;
  (previous != nullptr ? Link<Next>(*previous) : Link<FirstChild>(parent)) = &node;
  (next != nullptr ? Link<Previous>(*next) : Link<LastChild>(parent)) = &node;
}

void AttachAttribute(TiXmlElement& element, std::unique_ptr<TiXmlAttribute> attribute) noexcept {
  // As the set's Add links it, without the library's search for the name
  // (which builds a string of it).
  TiXmlAttribute& end = element.*MemberOf(AttributeSet{}).*MemberOf(SetEnd{});
  TiXmlAttribute* added = attribute.release();
  TiXmlAttribute* last = end.*MemberOf(AttributePrevious{});
  added->*MemberOf(AttributeNext{}) = &end;
  added->*MemberOf(AttributePrevious{}) = last;
  last->*MemberOf(AttributeNext{}) = added;
  end.*MemberOf(AttributePrevious{}) = added;
}

void DropAttribute(TiXmlElement& element, TiXmlAttribute* attribute) noexcept {
  (element.*MemberOf(AttributeSet{})).Remove(attribute);
  delete attribute;
}

}  // namespace ambrel::xml
