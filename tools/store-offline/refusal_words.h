// A refusal of the module's checks of text entering the store
// (store/admission/text_refusal.h), put in words for an operator: what was
// found and where.
#pragma once

#include <string>

#include "store/admission/text_refusal.h"

namespace ambrel::offline {

// One line for the refusal of text (the text as it was checked: for a file,
// its bytes turned into text; for a NUL, the bytes themselves).
std::string RefusalWords(const admission::TextRefusal& refusal, const std::string& text);

// "row 3, column 7" for an offset of text.
std::string RowAndColumn(const std::string& text, size_t offset);

}  // namespace ambrel::offline
