// Saving and loading the store file.
#pragma once

#include "store/store_document.h"

namespace ambrel {

// Writes the document to path in the indented text form. Returns true when
// the new text has replaced the file; false otherwise, with the failure
// recorded in failure (error id 2 and a one-line message).
bool SaveFileSafely(const TiXmlDocument& document, const char* path, SaveFailure& failure);

// Loads path into the document. Returns true when the document holds the
// parsed content of the file; false when it is not loadable.
bool LoadFileWithBackup(xml::Document& document, const char* path);

}  // namespace ambrel
