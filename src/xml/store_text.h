// Text that enters the store: a store file's bytes at Open and a delta's
// text. Both are read as a store file is read (xml/file_text.h) and parsed
// under the limits of xml::Document; what the store's printed forms could
// not carry back unchanged (xml/read_back.h) is refused, because taken in it
// would make the next store file one that no longer loads, or loads as a
// different document.
#pragma once

#include <string>

#include <tinyxml.h>

#include "xml/document.h"

namespace ambrel::xml {

// Turns the bytes of a store file into its text, in place, and parses it
// into document. Returns true when the file is loadable: it parses, and the
// next save can write its store back as it was read (no declaration that
// does not print back, else error 12; a text read as UTF-8 is UTF-8, else
// error 1). On false the document's error tells why.
bool LoadStoreText(Document& document, std::string& bytes);

// Turns a delta's bytes into its text, in place, and parses it into
// document. Returns false when it does not parse.
bool ParseDeltaText(Document& document, std::string& bytes);

// True when a parsed delta (its text and its root) holds nothing that the
// store file could not carry back: the text is UTF-8, no declaration fails
// to print back and no name loses a leading mark when read back.
bool DeltaCanBeStored(const std::string& text, const TiXmlElement& root);

}  // namespace ambrel::xml
