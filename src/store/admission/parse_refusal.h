// What a parse that failed, or that did not read the whole text, refused
// the text for, in the terms of store/admission/text_refusal.h.
#pragma once

#include <string>

#include <tinyxml.h>

#include "store/admission/text_refusal.h"
#include "xml/document.h"

namespace ambrel::admission {

// Fills *refusal (when given) for the last parse of text into document, made
// with encoding: its error, or where it stopped reading when it had none.
// Returns false.
bool RefuseParse(const xml::Document& document, const std::string& text, TiXmlEncoding encoding,
                 TextRefusal* refusal);

}  // namespace ambrel::admission
