// The yardstick of the nesting check: what the installed library's own
// parser makes of a text, and from it what a parse under the limit must
// give. The library parses the whole text without any limit (so callers keep
// their texts shallow enough for its recursion); the expected outcome under
// the limits is then its tree up to the first node it created as markup in
// the content of an element at the deepest allowed level (error 17) or as an
// element holding more attributes than allowed (error 18), when it created
// one, and otherwise exactly its own tree and error.
//
// Outcomes are compared as text: a pre-order dump of every node (level,
// kind, value, attributes, declaration fields, row and column), the error id
// by the system's table, the error row and column, and where the returned
// pointer points.
#pragma once

#include <tinyxml.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host_double.h"
#include "xml/document.h"
#include "xml/error_table.h"

namespace ambrel::test {

struct ParseOutcome {
  std::string tree;
  int errorId = 0;
  int errorRow = 0;
  int errorColumn = 0;
  long end = -1;  // offset of the returned pointer from the text, -1 for null

  bool operator==(const ParseOutcome& other) const {
    return tree == other.tree && errorId == other.errorId && errorRow == other.errorRow &&
           errorColumn == other.errorColumn && end == other.end;
  }
  std::string Describe() const {
    return "error " + std::to_string(errorId) + " at " + std::to_string(errorRow) + ":" +
           std::to_string(errorColumn) + ", end " + std::to_string(end) + "\n" + tree;
  }
};

// Bytes made readable in a failure message.
using host_double::Printable;

// True for a node the nesting check refuses when its parent is at the
// deepest level: anything but plain (non-CDATA) text.
inline bool IsMarkupNode(const TiXmlNode& node) {
  const TiXmlText* text = node.ToText();
  return text == nullptr || text->CDATA();
}

// The pre-order dump of the document's nodes. With refuseBelowLevel > 0 the
// dump stops before the first node the layer refuses: a markup node whose
// parent element is at that level, or else an element holding more than
// maxAttributes attributes; refusedWith receives that refusal's error id
// (NoError when the dump did not stop).
inline std::string DumpTree(const TiXmlDocument& document, int refuseBelowLevel = 0,
                            int* refusedWith = nullptr,
                            int maxAttributes = xml::MaxAttributesPerElement) {
  std::string out;
  if (refusedWith != nullptr) *refusedWith = xml::NoError;
  // Explicit stack: (node, level); the document's children are at level 1.
  std::vector<std::pair<const TiXmlNode*, int>> pending;
  for (const TiXmlNode* child = document.LastChild(); child != nullptr;
       child = child->PreviousSibling()) {
    pending.emplace_back(child, 1);
  }
  while (!pending.empty()) {
    const auto [node, level] = pending.back();
    pending.pop_back();
    if (refuseBelowLevel > 0) {
      int refusal = xml::NoError;
      if (level == refuseBelowLevel + 1 && IsMarkupNode(*node)) {
        refusal = xml::ErrorNestingTooDeep;
      } else if (const TiXmlElement* element = node->ToElement(); element != nullptr) {
        int attributes = 0;
        for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
          ++attributes;
        }
        if (attributes > maxAttributes) refusal = xml::ErrorTooManyAttributes;
      }
      if (refusal != xml::NoError) {
        if (refusedWith != nullptr) *refusedWith = refusal;
        break;
      }
    }
    out += std::to_string(level) + " " + std::to_string(node->Type());
    if (const TiXmlText* text = node->ToText(); text != nullptr && text->CDATA()) out += " cdata";
    out += " [" + Printable(node->ValueStr()) + "]";
    if (const TiXmlElement* element = node->ToElement()) {
      for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
        out += " " + Printable(a->NameTStr()) + "=[" + Printable(a->ValueStr()) + "]@" +
               std::to_string(a->Row()) + ":" + std::to_string(a->Column());
      }
    }
    if (const TiXmlDeclaration* declaration = node->ToDeclaration()) {
      out += " version=[" + Printable(declaration->Version()) + "] encoding=[" +
             Printable(declaration->Encoding()) + "] standalone=[" +
             Printable(declaration->Standalone()) + "]";
    }
    out += " @" + std::to_string(node->Row()) + ":" + std::to_string(node->Column()) + "\n";
    for (const TiXmlNode* child = node->LastChild(); child != nullptr;
         child = child->PreviousSibling()) {
      pending.emplace_back(child, level + 1);
    }
  }
  return out;
}

// What a parse or load under the limits must give, from the library's own
// parse or load without them into document: its tree cut at the first
// refused node with that refusal's error and no position or end, or else its
// tree and error as they are (end left to the caller).
inline ParseOutcome OutcomeUnderLimits(const TiXmlDocument& document,
                                       int maxParseDepth = xml::MaxParseDepth) {
  ParseOutcome outcome;
  outcome.tree = DumpTree(document, maxParseDepth, &outcome.errorId);
  if (outcome.errorId != xml::NoError) return outcome;
  outcome.errorId = document.Error() ? xml::MapLibraryError(document.ErrorId()) : 0;
  outcome.errorRow = document.ErrorRow();
  outcome.errorColumn = document.ErrorCol();
  return outcome;
}

// The library's own parse of text, from a copy followed by zero bytes (the
// library may step up to three bytes past the terminator in UTF-8).
inline ParseOutcome ExpectedOutcome(const std::string& text,
                                    TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN,
                                    int maxParseDepth = xml::MaxParseDepth) {
  std::string padded = text;
  padded.append(8, '\0');
  TiXmlDocument document;
  const char* end = document.Parse(padded.c_str(), nullptr, encoding);
  ParseOutcome outcome = OutcomeUnderLimits(document, maxParseDepth);
  if (outcome.errorId != xml::ErrorNestingTooDeep &&
      outcome.errorId != xml::ErrorTooManyAttributes) {
    outcome.end = end == nullptr ? -1 : static_cast<long>(end - padded.c_str());
  }
  return outcome;
}

// The layer's parse of text (as given: the layer guards the terminator).
inline ParseOutcome LayerOutcome(const char* text,
                                 TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN) {
  xml::Document document;
  const char* end = document.Parse(text, nullptr, encoding);
  ParseOutcome outcome;
  outcome.tree = DumpTree(document);
  outcome.errorId = document.ErrorId();
  outcome.errorRow = document.ErrorRow();
  outcome.errorColumn = document.ErrorCol();
  outcome.end = end == nullptr ? -1 : static_cast<long>(end - text);
  return outcome;
}

inline ParseOutcome LayerOutcome(const std::string& text,
                                 TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN) {
  return LayerOutcome(text.c_str(), encoding);
}

// Whether the library's own parse of text reads all of it with every node at
// the top level closed by its own end, as far as the library itself shows
// it: followed by an empty element of a name no text here uses, the text
// parses without error and that element comes out as its last node. Text the
// library stops at, or a declaration it stops reading, leaves the element
// unread, and a comment, CDATA section or other markup that the text ends
// inside takes it in. (That a declaration ends with "?>" rather than at some
// other ">" the library cannot show.) The text must be shallow enough for
// the library's recursion.
inline bool LibraryReadsWhole(const std::string& text, TiXmlEncoding encoding) {
  static const std::string kLast = "ambrelLastNode";
  TiXmlDocument document;
  document.Parse((text + "<" + kLast + "/>").c_str(), nullptr, encoding);
  const TiXmlNode* last = document.LastChild();
  return !document.Error() && last != nullptr && last->ToElement() != nullptr &&
         last->ValueStr() == kLast;
}

// Whether the layer's reading of a text it parsed without error agrees with
// the library's own: read whole exactly when LibraryReadsWhole says so, but
// for a node the library closed at another ">" than its own end, which only
// the layer sees.
inline bool AgreesOnReadingWhole(const std::string& text, TiXmlEncoding encoding,
                                 const xml::TopLevelEnd& end) {
  const bool library = LibraryReadsWhole(text, encoding);
  return end.wholeText == library || (!end.wholeText && end.closedElsewhere);
}

// Restores the library's white-space condensing switch when it goes.
class ScopedCondensing {
 public:
  explicit ScopedCondensing(bool condense) : previous_(TiXmlBase::IsWhiteSpaceCondensed()) {
    TiXmlBase::SetCondenseWhiteSpace(condense);
  }
  ~ScopedCondensing() { TiXmlBase::SetCondenseWhiteSpace(previous_); }
  ScopedCondensing(const ScopedCondensing&) = delete;
  ScopedCondensing& operator=(const ScopedCondensing&) = delete;

 private:
  bool previous_;
};

}  // namespace ambrel::test
