// The nesting and attribute checks, decided before the library parses: a
// walk over a whole document's text that follows the library's parser node
// by node, keeping only the names of the open elements, and finds the first
// markup the parser would meet in the content of an element nested as deep
// as the limit allows, or the first element whose start tag holds more
// attributes than allowed. It never recurses and holds at most maxParseDepth
// names, so it is safe for input of any depth and size, in time linear in
// the text it reads.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <string>

#include "xml/markup_rules.h"

namespace ambrel::xml {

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

// Walks text (zero-terminated; may be null) as the library's
// TiXmlDocument::Parse would with the given encoding argument, detecting the
// encoding from a byte order mark or the first declaration as it does.
// Elements at the top level are at level 1. The attribute check applies at
// every level, the top one included.
//
// Where the library's parse ends with an error the walk may go on further
// than the library would (it detects duplicate attributes only in a tag over
// the attribute limit); it never
// stops earlier. So a result with found == false means the library's own
// parse of the whole text stays within the limit, and one with found == true
// means the library either reaches the refused markup or stops with an error
// before it, which parsing the text before offset followed by closingTags
// reproduces.
RefusedMarkup FindRefusedMarkup(const char* text, TiXmlEncoding encoding, int maxParseDepth,
                                int maxAttributes);

}  // namespace ambrel::xml
