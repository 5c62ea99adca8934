// The system's printer of the two text forms: one walk over a node and all
// its descendants that writes the compact form, the indented form or both at
// once, byte for byte as the XML library's own printer writes them.
//  - Compact text form (what the host receives): no indent and no line
//    breaks; the text ends with the last byte of the last node.
//  - Indented text form (the store file's content, the library printer's
//    default settings): four blanks per level before each line and "\n" after
//    each line, the last one included.
#pragma once

#include <cstddef>
#include <string>

#include <tinyxml.h>

namespace ambrel::xml {

// What a caller expects the two forms to take, in bytes. The output buffers
// start this large, so a good estimate (the sizes of the previous print of
// the same document, say) means no reallocation; a short one costs a few
// regrowths, and zero is allowed.
struct TextFormSizes {
  size_t compact = 0;
  size_t indented = 0;
};

// Prints node and everything below it, appending the compact form to *compact
// and the indented form to *indented; what the strings held before stays in
// front. Either pointer may be null to skip that form; both may point to
// nothing else during the call. A document prints its children, an element
// itself and its subtree, any other node itself, each as the library's printer
// prints it from that node. The walk follows the nodes' own parent and sibling
// links and keeps no stack (xml/tree_walk.h), so any nesting depth is printed
// without recursion. depth is the node's level within its document (the
// elements above it), by which the indented form indents its lines; a node
// printed on its own is at level 0. Throws std::bad_alloc when memory runs
// out; the strings then hold their earlier content followed by unspecified
// bytes.
void PrintTextForms(const TiXmlNode& node, std::string* compact, std::string* indented,
                    TextFormSizes expected = {}, int depth = 0);

// PrintTextForms of the compact form alone, which returns what the indented
// form of the same node would add to it: its indents and line breaks, so that
// the indented form's size is known without printing it.
size_t PrintCompactForm(const TiXmlNode& node, std::string& compact, int depth);

// Whether element prints its children on lines of their own, between an
// opening and a closing line: it has children, and they are not one text
// printed on the element's own line.
bool PrintsChildrenOnLines(const TiXmlElement& element);

// Whether every line that PrintTextForms prints of node is markup, from a
// "<" to a ">": no text in or below it but CDATA is printed on a line of its
// own (each is its element's only child). The indented form is then the
// compact one with white space between markup alone.
bool PrintsOnlyMarkupLines(const TiXmlNode& node);

// The line that opens the children of such an element at level depth (its
// start tag with its attributes, and ">"), and the line that closes them
// (its end tag), appended to the forms asked for. An element that prints its
// children on lines prints as its opening line, its children one level
// deeper, and its closing line. With the compact form alone, each returns
// what the indented form would add to it (as PrintCompactForm); else 0.
size_t PrintOpeningLine(const TiXmlElement& element, int depth, std::string* compact,
                        std::string* indented);
size_t PrintClosingLine(const TiXmlElement& element, int depth, std::string* compact,
                        std::string* indented);

// The sizes PrintTextForms would print for node if no byte needed escaping: a
// lower bound of the real sizes (unless a name, comment, CDATA section or other
// markup holds a NUL byte, which ends its printing), exact when no name, value
// or text holds a byte that is escaped ("&", "<", ">", quotes, bytes below
// 0x20). It walks the tree like the printer but reads only the strings'
// lengths, so it costs a fraction of a print; for a first print of a large
// document it spares the buffers' regrowth.
TextFormSizes EstimateTextFormSizes(const TiXmlNode& node);

}  // namespace ambrel::xml
