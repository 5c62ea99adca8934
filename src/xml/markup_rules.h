// How the installed XML library's parser reads a whole document, written
// once: one walk over the text that follows TiXmlDocument::Parse node by
// node and byte for byte (declarations, comments, CDATA sections, other
// markup read as an unknown node, text, start tags with their attributes,
// end tags), without recursion, holding at most maxParseDepth open names.
//
// Given a document, the walk builds the library's own nodes while it can
// and declines the rest, reading on only to check (WalkText); either way it
// tells where the library would meet refused markup (the nesting and
// attribute limits) and how its document loop ends, so a declined text
// never needs a second walk.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <string>

namespace ambrel::xml {
namespace rules {

// What the library makes of markup beginning at a position.
enum class MarkupKind : int {
  None = 0,         // not markup: the position holds no "<" after white space
  Declaration = 1,  // "<?xml", in any case
  Comment = 2,      // "<!--"
  Cdata = 3,        // "<![CDATA["
  Unknown = 4,      // any other "<!", or "<" followed by no name start
  Element = 5,      // "<" followed by a name start
};

}  // namespace rules

enum class Refusal : int {
  None = 0,
  // Markup (any node other than text and the end tag) in the content of an
  // element at level maxParseDepth.
  Nesting = 1,
  // An element whose start tag holds more than maxAttributes attributes that
  // the library would read: the library compares each new one with all
  // earlier ones of the element, so such a tag costs the square of its
  // length. Markup refused for its nesting is never counted.
  Attributes = 2,
};

// How the library's document loop ends for a text it reads without an error.
struct TopLevelEnd {
  // True when it reads the whole text: every node at the top level closed by
  // its own end, and nothing but white space after the last one.
  bool wholeText = true;
  // Otherwise what it stops in, and the offset of its first byte: text
  // outside any node (MarkupKind::None), a declaration it stops reading (one
  // that is not well formed, or that the text ends inside) or that does not
  // end with "?>", a comment, a CDATA section or other markup that the text
  // ends inside, which the library takes for closed, or other markup holding
  // a "<", whose tag's ">" the library took for its end.
  rules::MarkupKind stoppedIn = rules::MarkupKind::None;
  size_t offset = 0;
  // Set when the library did close that node, but at another ">" than its
  // own end: a declaration without "?>", other markup holding a "<".
  bool closedElsewhere = false;
};

// A comment or CDATA section that took in what was meant to follow it. The
// library reads a comment to the first "-->" and a CDATA section to the first
// "]]>", so one left open runs on, over elements and end tags alike, until a
// later one's end closes it: a comment whose text holds "<!--" (XML allows no
// "--" inside a comment, so no well-formed comment does), a CDATA section whose
// text holds "<![CDATA[", and a CDATA section at the top level (XML allows
// none outside the root element). Each is read without an error.
struct SwallowingMarkup {
  bool found = false;
  rules::MarkupKind kind = rules::MarkupKind::None;  // Comment or Cdata
  // Offset of its "<", and of the first byte after its "-->" or "]]>".
  size_t offset = 0;
  size_t end = 0;
  // The level of the node it stands in: 0 the document (the top level), 1
  // the root element, 2 a child of the root, and so on.
  int parentLevel = 0;
};

struct SwallowingFound {
  // The first in the text, and the first of those at the lowest level.
  SwallowingMarkup first;
  SwallowingMarkup shallowest;
};

struct RefusedMarkup {
  // True when the parser, reading the text, reaches refused markup before
  // its parse ends for any other reason; reason tells which check refused.
  bool found = false;
  Refusal reason = Refusal::None;
  // Offset of that markup's "<" from the start of the text.
  size_t offset = 0;
  // The end tags of the elements open at that point, innermost first
  // ("</c></b></a>"): appended to the text before offset, they let the
  // parser finish the elements there without reading anything new.
  std::string closingTags;
  // When nothing is refused: where the library's document loop ends.
  TopLevelEnd end;
};

struct TextReading {
  // True when the document holds the tree; false when it was left untouched.
  bool built = false;
  // When built: the pointer the library's Parse would have returned.
  const char* end = nullptr;
  // What the check found (nothing refused, the whole text read, when built).
  RefusedMarkup refused;
  // Comments and CDATA sections that took in what followed them, up to
  // where the walk stopped (the whole text, when nothing is refused and the
  // library reads it whole).
  SwallowingFound swallowing;
};

// Walks text (zero-terminated; may be null) as TiXmlDocument::Parse(text,
// nullptr, encoding) would, detecting the encoding from a byte order mark or
// the first declaration as it does. Elements at the top level are at level
// 1; the attribute check applies at every level. Memory running out throws
// std::bad_alloc; the document then has no children.
//
// The check: where the library's parse ends with an error the walk may go
// on further than the library would (it detects duplicate attributes only
// in a tag over the attribute limit); it never stops earlier. So
// refused.found == false means the library's own parse of the whole text
// stays within the limits, and found == true means the library either
// reaches the refused markup or stops with an error before it, which
// parsing the text before offset followed by closingTags reproduces.
//
// The build, into document when given with no children (and maxParseDepth
// at least 1, maxAttributes at least 0): exactly the nodes the library's
// Parse builds, with the same kinds, values, attributes in their order,
// declaration fields and rows and columns (with the document's tab size),
// and the same returned pointer; the error state is cleared and the
// document's own location set as that parse sets them. text is never read
// past its terminator. It declines, leaving the document exactly as it was
// (no children, its error state and location unchanged), every text the
// library would report an error for, and every text over a limit; and as
// rare in the system's documents: a byte order mark or a UTF-8 zero-width
// mark where the library skips white space, DOCTYPE, CDATA and other
// unknown markup, a declaration inside an element, spelt other than
// "<?xml" (its fields other than in lower case) or closed other than by
// "?>", an unquoted attribute value, an "&" that starts no reference the
// library knows, a numeric reference in another form than digits up to
// ";", references to character 0 or beyond the range of characters, a UTF-8
// sequence cut short by the terminator, text after the last top-level node,
// and a comment that never ends.
TextReading WalkText(TiXmlDocument* document, const char* text, TiXmlEncoding encoding,
                     int maxParseDepth, int maxAttributes);

// The check alone.
inline RefusedMarkup FindRefusedMarkup(const char* text, TiXmlEncoding encoding, int maxParseDepth,
                                       int maxAttributes) {
  return WalkText(nullptr, text, encoding, maxParseDepth, maxAttributes).refused;
}

}  // namespace ambrel::xml
