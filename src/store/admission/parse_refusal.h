// What a parse that failed, or that did not read the whole text, refused
// the text for, in the terms of store/admission/text_refusal.h.
#pragma once

#include <string>

#include <tinyxml.h>

#include "store/admission/text_refusal.h"
#include "xml/document.h"

namespace ambrel::admission {

// Fills *refusal (when given) for the last parse of text into document: its
// error, at the place the parse recorded (the document's own for markup over
// a limit, the library's row and column otherwise), or where it stopped
// reading when it had none. Returns false.
bool RefuseParse(const xml::Document& document, const std::string& text, TextRefusal* refusal);

}  // namespace ambrel::admission
