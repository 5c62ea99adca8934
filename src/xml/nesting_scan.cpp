// The walk behind FindRefusedMarkup: the library's document loop and its
// element content loop, turned into one loop over an explicit stack of open
// elements.
#include "xml/nesting_scan.h"

#include <cstring>
#include <vector>

#include "xml/markup_rules.h"
#include "xml/parser_rules.h"

namespace ambrel::xml {
namespace {

using rules::MarkupKind;

class NestingWalk {
 public:
  NestingWalk(const char* text, TiXmlEncoding encoding, int maxParseDepth, int maxAttributes)
      : text_(text),
        encoding_(encoding),
        maxParseDepth_(maxParseDepth),
        maxAttributes_(maxAttributes) {}

  RefusedMarkup Run() {
    if (text_ == nullptr || *text_ == 0) return {};
    if (encoding_ == TIXML_ENCODING_UNKNOWN && rules::StartsWithByteOrderMark(text_)) {
      encoding_ = TIXML_ENCODING_UTF8;
    }
    const char* p = rules::SkipWhiteSpace(text_, encoding_);
    while (p != nullptr && *p != 0 && !refused_.found) {
      const char* node = p;
      const MarkupKind kind = rules::IdentifyMarkup(p, encoding_);
      closedElsewhere_ = false;
      p = TopLevelNode(kind, p);
      // The first node not closed by its own end is the one told; the
      // library reads on after one it closed elsewhere, and so does the walk.
      if ((p == nullptr || closedElsewhere_) && refused_.end.wholeText) {
        refused_.end =
            TopLevelEnd{false, kind, static_cast<size_t>(node - text_), closedElsewhere_};
      }
      p = rules::SkipWhiteSpace(p, encoding_);
    }
    return refused_;
  }

 private:
  // One node at the top level, which the limit does not apply to; the first
  // declaration there may settle the encoding. Null when the library's parse
  // ends in it, or at it (text outside any node), a node the text ends inside
  // included; closedElsewhere_ tells of a node the library closed at another
  // ">" than its own end.
  const char* TopLevelNode(MarkupKind kind, const char* p) {
    switch (kind) {
      case MarkupKind::None:
        return nullptr;  // the library stops at text outside the root
      case MarkupKind::Element:
        return Element(p);
      case MarkupKind::Declaration: {
        std::string encodingName;
        const bool settles = encoding_ == TIXML_ENCODING_UNKNOWN;
        const char* end = rules::SkipDeclaration(p, encoding_, settles ? &encodingName : nullptr);
        if (settles) encoding_ = rules::EncodingNamed(encodingName.c_str());
        // The library ends a declaration at any ">" between its fields, the
        // ">" of the root's start tag included; its own end is "?>".
        closedElsewhere_ = end != nullptr && end[-2] != '?';
        return end;
      }
      case MarkupKind::Comment:
      case MarkupKind::Cdata:
      case MarkupKind::Unknown:
        break;
    }
    bool closed = false;
    const char* end = rules::SkipLeafMarkup(kind, p, encoding_, &closed);
    if (!closed) return nullptr;
    // A CDATA section that ends the text leaves the library's pointer null.
    if (end == nullptr) return p + std::strlen(p);
    // Other markup ends at the first ">": one after a "<" inside it is the
    // end of a tag that markup left open took in (the root's, say).
    closedElsewhere_ = kind == MarkupKind::Unknown &&
                       std::memchr(p + 1, '<', static_cast<size_t>(end - p - 1)) != nullptr;
    return end;
  }

  // A top-level element with everything inside it. Returns the position
  // after its end tag, or null when the parse ends inside it (found is set
  // when that is one of the checks).
  const char* Element(const char* p) {
    rules::StartTag tag = rules::ReadStartTag(p, encoding_, maxAttributes_);
    if (tag.overAttributeLimit) {
      Refuse(p, Refusal::Attributes);
      return nullptr;
    }
    if (tag.end == nullptr || !tag.hasContent) return tag.end;
    open_.push_back(tag);
    p = tag.end;
    // Each round reads one node of the content of open_.back().
    for (;;) {
      const char* withWhiteSpace = p;
      p = rules::SkipWhiteSpace(p, encoding_);
      // Content that runs to the end of the text is not read to its end.
      if (p == nullptr || *p == 0) return nullptr;
      if (*p != '<') {
        // With condensing off the library keeps the leading white space.
        p = rules::SkipText(TiXmlBase::IsWhiteSpaceCondensed() ? p : withWhiteSpace, encoding_);
        continue;
      }
      if (p[1] == '/') {
        const rules::StartTag& element = open_.back();
        p = rules::SkipEndTag(p, element.name, element.nameLength, encoding_);
        open_.pop_back();
        if (p == nullptr || open_.empty()) return p;
        continue;
      }
      // The chain from this element up to the document holds level + 1 nodes.
      if (maxParseDepth_ < static_cast<int>(open_.size()) + 1) {
        Refuse(p, Refusal::Nesting);
        return nullptr;
      }
      const MarkupKind kind = rules::IdentifyMarkup(p, encoding_);
      if (kind != MarkupKind::Element) {
        // A declaration here leaves the encoding as it is.
        p = rules::SkipLeafMarkup(kind, p, encoding_);
        continue;
      }
      tag = rules::ReadStartTag(p, encoding_, maxAttributes_);
      if (tag.overAttributeLimit) {
        Refuse(p, Refusal::Attributes);
        return nullptr;
      }
      if (tag.hasContent) open_.push_back(tag);
      p = tag.end;
    }
  }

  void Refuse(const char* p, Refusal reason) {
    refused_.found = true;
    refused_.reason = reason;
    refused_.offset = static_cast<size_t>(p - text_);
    for (auto element = open_.rbegin(); element != open_.rend(); ++element) {
      refused_.closingTags.append("</").append(element->name, element->nameLength).append(">");
    }
  }

  const char* const text_;
  TiXmlEncoding encoding_;
  const int maxParseDepth_;
  const int maxAttributes_;
  // The open elements, outermost first; never more than maxParseDepth_.
  std::vector<rules::StartTag> open_;
  // Whether the last top-level node was closed at another ">" than its own.
  bool closedElsewhere_ = false;
  RefusedMarkup refused_;
};

}  // namespace

RefusedMarkup FindRefusedMarkup(const char* text, TiXmlEncoding encoding, int maxParseDepth,
                                int maxAttributes) {
  return NestingWalk(text, encoding, maxParseDepth, maxAttributes).Run();
}

}  // namespace ambrel::xml
