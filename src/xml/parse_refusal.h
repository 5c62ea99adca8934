// What a parse that failed, or that did not read the whole text, refused
// the text for, in the terms of xml/text_refusal.h.
#pragma once

#include <string>

#include <tinyxml.h>

#include "xml/document.h"
#include "xml/text_refusal.h"

namespace ambrel::xml {

// Fills *refusal (when given) for the last parse of text into document, made
// with encoding: its error, or where it stopped reading when it had none.
// Returns false.
bool RefuseParse(const Document& document, const std::string& text, TiXmlEncoding encoding,
                 TextRefusal* refusal);

}  // namespace ambrel::xml
