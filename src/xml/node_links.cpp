// The library's private members, reached without changing it.
#include "xml/node_links.h"

namespace ambrel::xml {
namespace {

// An explicit instantiation may name a private member (access is not
// checked there); this one hands out a pointer to the member through a
// friend of the member's tag.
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

AMBREL_LIBRARY_MEMBER(AttributeName, TIXML_STRING, TiXmlAttribute, name);
AMBREL_LIBRARY_MEMBER(AttributeValue, TIXML_STRING, TiXmlAttribute, value);
AMBREL_LIBRARY_MEMBER(AttributePrevious, TiXmlAttribute*, TiXmlAttribute, prev);
AMBREL_LIBRARY_MEMBER(AttributeNext, TiXmlAttribute*, TiXmlAttribute, next);
AMBREL_LIBRARY_MEMBER(AttributeSet, TiXmlAttributeSet, TiXmlElement, attributeSet);
AMBREL_LIBRARY_MEMBER(SetEnd, TiXmlAttribute, TiXmlAttributeSet, sentinel);

#undef AMBREL_LIBRARY_MEMBER

}  // namespace

TIXML_STRING TiXmlAttribute::*const AttributeNameMember = MemberOf(AttributeName{});
TIXML_STRING TiXmlAttribute::*const AttributeValueMember = MemberOf(AttributeValue{});
TiXmlAttribute* TiXmlAttribute::*const NextAttributeLink = MemberOf(AttributeNext{});

void AttachAttribute(TiXmlElement& element, TiXmlAttribute* attribute) noexcept {
  // As the set's Add links it, without the library's search for the name
  // (which builds a string of it).
  TiXmlAttribute& end = element.*MemberOf(AttributeSet{}).*MemberOf(SetEnd{});
  TiXmlAttribute* last = end.*MemberOf(AttributePrevious{});
  attribute->*MemberOf(AttributeNext{}) = &end;
  attribute->*MemberOf(AttributePrevious{}) = last;
  last->*MemberOf(AttributeNext{}) = attribute;
  end.*MemberOf(AttributePrevious{}) = attribute;
}

void RemoveAttribute(TiXmlElement& element, TiXmlAttribute* attribute) noexcept {
  (element.*MemberOf(AttributeSet{})).Remove(attribute);
  delete attribute;
}

}  // namespace ambrel::xml
