// The quick way to read a whole document: builds the library's tree straight
// from the text, taking runs of plain characters with one assign each where
// the library's parser appends them one at a time, and applying the nesting
// and attribute limits on the way. It takes only the texts it knows to read
// exactly as the library does and declines every other, so that the
// library's own parse (behind the checks) stays the answer for those.
#pragma once

#include <tinyxml.h>

namespace ambrel::xml {

struct DirectParse {
  // True when the document holds the tree; false when it was left untouched.
  bool accepted = false;
  // When accepted: the pointer the library's Parse would have returned.
  const char* end = nullptr;
};

// Builds into document (which must have no children) exactly the nodes
// TiXmlDocument::Parse(text, nullptr, encoding) builds: the same kinds,
// values, attributes in their order, declaration fields and rows and columns
// (with the document's tab size), and the same returned pointer; the error
// state is cleared and the document's own location set as that parse sets
// them. text is zero-terminated (or null) and never read past its
// terminator; nothing recurses, however deep the text.
//
// Declines, with the document exactly as it was (no children, its error
// state and location unchanged), every text the library would report an
// error for, and every text with markup in the content of an element at
// level maxParseDepth (top-level elements are at level 1) or an element of
// more than maxAttributes attributes. Declines too, as rare in the system's
// documents: a byte order mark or a UTF-8 zero-width mark where the library
// skips white space, DOCTYPE, CDATA and other unknown markup, a declaration
// inside an element, spelt other than "<?xml" or closed other than by "?>",
// an unquoted attribute value, an "&" that starts no reference the library
// knows, references to character 0 or beyond the range of characters, a
// UTF-8 sequence cut short by the terminator, text after the last top-level
// node, and a comment that never ends.
//
// Memory running out throws std::bad_alloc as the library's parse does; the
// document then has no children.
DirectParse ParseDirectly(TiXmlDocument& document, const char* text, TiXmlEncoding encoding,
                          int maxParseDepth, int maxAttributes);

}  // namespace ambrel::xml
