// Whether a text the module took in holds a comment or CDATA section that
// took in what followed it, as the library's own parse shows it: a comment
// whose value holds "<!--", a CDATA section whose value holds "<![CDATA[",
// or a CDATA section at the top level. No well-formed text holds one; the
// library reads each without an error.
#pragma once

#include <string>

namespace ambrel::fuzz {

// The first such node (as a line for a failure message) that stands in a
// node above level aboveLevel (0 the document, 1 the root element, ...), in
// the library's parse of bytes read as a file's bytes are read; "" when
// there is none. The text must be shallow enough for the library's
// recursion (one the module took in is).
std::string SwallowedMarkupIn(const std::string& bytes, int aboveLevel);

}  // namespace ambrel::fuzz
