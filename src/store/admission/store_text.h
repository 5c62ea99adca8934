// Text that enters the store: a store file's bytes at Open and a delta's
// text. Both are read as a store file is read (store/admission/file_text.h) and parsed
// under the limits of xml::Document; what the store's printed forms could
// not carry back unchanged (store/admission/read_back.h) is refused, because
// taken in it would make the next store file one that no longer loads, or
// loads as a different document.
#pragma once

#include <cstddef>
#include <string>

#include <tinyxml.h>

#include "store/admission/text_refusal.h"
#include "xml/document.h"

namespace ambrel::admission {

// Each check fills *refusal, when given, with what it refused the text for
// (store/admission/text_refusal.h); it decides the same without one.
//
// ParseStoreText and ParseDeltaText parse a text that is UTF-8 as UTF-8,
// whatever its declaration says, so that character references become UTF-8;
// other text is parsed as the library detects its encoding. Both require the
// library to read the whole text (up to trailing white space) with every
// node closed by its own end: it stops without an error at, say, the
// internal subset of a DOCTYPE or a declaration that is not well formed, and
// takes the text's end for the end of a comment, a CDATA section or other
// markup, and what it did not read, or read into such a node, would be lost.

// A store file is loadable when both of these accept it, in this order,
// with the caller's changes to what it loaded (the store's repair) made
// between them, so that what the second checks is what the next save writes
// (store/safe_file.h). On false the document's error tells why.

// Turns the bytes of a store file into its text, in place, and parses it
// into document. Returns true when the text may enter the store as it was
// read: it holds no NUL (the library would read nothing after one; error
// 14), it parses to its end, no declaration fails to print back (else error
// 12), a text read as UTF-8 is UTF-8, no character reference names a
// character the store cannot carry (else error 1), no comment or CDATA
// section above the entries took in what followed it (else error 11 or 15),
// and no text stands among the root's or a container's elements (else error
// 6; store/admission/misplaced_nodes.h).
bool ParseStoreText(xml::Document& document, std::string& bytes, TextRefusal* refusal = nullptr);

// True when the document parsed from text by ParseStoreText, as the caller
// has changed it since, prints as an indented text that loads back as the
// same content (else error 1). Costs one print of the store, and a parse when
// the print is not the text itself. indented, when given, receives that print
// on true (what the next save writes of the document as it is now).
bool StorePrintLoadsBack(xml::Document& document, const std::string& text,
                         std::string* indented = nullptr, TextRefusal* refusal = nullptr);

// StorePrintLoadsBack of a print the caller made: printed is the document's
// indented text form as it is now. Costs a parse when it is not the text.
bool StorePrintedLoadsBack(xml::Document& document, const std::string& text,
                           const std::string& printed, TextRefusal* refusal = nullptr);

// The size to expect of the indented print of a store loaded from text: the
// text's, and room for what a repair adds (a store file is the print of its
// document but for a repair's few bytes).
size_t IndentedSizeExpected(const std::string& text);

// Turns a delta's bytes into its text, in place (up to the first NUL: a
// host may hand over a buffer that holds one), and parses it into
// document. Returns false when it does not parse to its end, or when a
// comment or CDATA section anywhere in it took in what followed it.
bool ParseDeltaText(xml::Document& document, std::string& bytes, TextRefusal* refusal = nullptr);

// True when a parsed delta (its text, and its root within the document
// parsed from it) holds nothing that the merge would lose unseen (text among
// the root's or a container's elements) nor that the store file could not
// carry back: the text is UTF-8, no declaration fails to print back, no name loses a
// leading mark, every character reference names a character XML allows,
// and the document printed in both text forms loads back as the same
// content. The print is read back a piece at a time (each node beside the
// root; the root with its attributes and texts; each of its children with
// its elements in runs of a few hundred, whole), so that the check never
// holds a second document of the delta's size; the elements of a run are
// lent to its piece for the check and are back in place when it returns or
// throws. Costs time linear in the delta alone.
bool DeltaCanBeStored(const std::string& text, TiXmlElement& root, TextRefusal* refusal = nullptr);

}  // namespace ambrel::admission
