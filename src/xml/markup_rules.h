// How the installed XML library's parser tells the kinds of markup apart and
// where each one ends: declarations, comments, CDATA sections, other markup
// read as an unknown node, text, start tags with their attributes, and end
// tags. Built on parser_rules.h and following its conventions: a function
// returns where the library's read pointer ends up, or null where the
// library's parse of the document ends.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <string>

namespace ambrel::xml::rules {

// What the library makes of markup beginning at a position.
enum class MarkupKind : int {
  None = 0,         // not markup: the position holds no "<" after white space
  Declaration = 1,  // "<?xml", in any case
  Comment = 2,      // "<!--"
  Cdata = 3,        // "<![CDATA["
  Unknown = 4,      // any other "<!", or "<" followed by no name start
  Element = 5,      // "<" followed by a name start
};

MarkupKind IdentifyMarkup(const char* p, TiXmlEncoding encoding);

// A declaration: runs to the first ">" met between its attributes; quoted
// values of "version", "encoding" and "standalone" may hold ">". When
// encodingName is given it receives the last "encoding" value, as the
// library keeps it (cut at a decoded zero).
const char* SkipDeclaration(const char* p, TiXmlEncoding encoding, std::string* encodingName);

// Each of the next four sets *closed, when given, to whether the node is
// closed by its own end; the library takes the text's end for the end of a
// comment, a CDATA section or other markup without an error.

// A comment: runs to the first "-->"; at the terminator when there is none.
const char* SkipComment(const char* p, TiXmlEncoding encoding, bool* closed = nullptr);

// A CDATA section: runs to the first "]]>"; null when there is none or
// nothing follows it.
const char* SkipCdata(const char* p, TiXmlEncoding encoding, bool* closed = nullptr);

// Any other markup: runs to the first ">"; at the terminator when there is
// none.
const char* SkipUnknown(const char* p, TiXmlEncoding encoding, bool* closed = nullptr);

// The markup of the given kind other than an element, at p. A declaration
// counts as closed when the library reads it to its ">".
const char* SkipLeafMarkup(MarkupKind kind, const char* p, TiXmlEncoding encoding,
                           bool* closed = nullptr);

// Text in an element's content, from p to the "<" that ends it (the result
// points at that "<"); null when no "<" follows.
const char* SkipText(const char* p, TiXmlEncoding encoding);

// One attribute: name, "=", and a value in single quotes, double quotes or
// none. value, when given, receives the value as the library decodes it.
const char* SkipAttribute(const char* p, TiXmlEncoding encoding, std::string* value);

// A start tag as the library reads it, up to its (maxAttributes + 1)-th
// attribute at most. end is null when the library's parse ends inside the
// tag, or when the tag holds more than maxAttributes attributes: then
// overAttributeLimit is set, and the tag is read no further. Duplicate
// attribute names, which the library refuses, are detected only among those
// maxAttributes + 1 (the library stops at the first repeat, so with one
// there it never reads more than maxAttributes); elsewhere the tag is read
// as if they were allowed.
struct StartTag {
  const char* end = nullptr;  // just past the tag's ">"
  const char* name = nullptr;
  size_t nameLength = 0;
  bool hasContent = false;  // ">" rather than "/>": content and an end tag follow
  bool overAttributeLimit = false;
};
StartTag ReadStartTag(const char* p, TiXmlEncoding encoding, int maxAttributes);

// The end tag of the element with this name, at p (which holds "</"). The
// library compares only the "</" and the name, so "</ab>" does not end "a"
// and "</a  >" does.
const char* SkipEndTag(const char* p, const char* name, size_t nameLength, TiXmlEncoding encoding);

}  // namespace ambrel::xml::rules
