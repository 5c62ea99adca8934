// The two printed forms of a document (the compact one sent to the host,
// the indented one the store file holds), as the rest of the module asks
// for them, all from the one-pass printer of xml/text_printer.h.
#pragma once

#include <string>

#include <tinyxml.h>

#include "xml/text_printer.h"

namespace ambrel::xml {

// Both forms of one document, printed from the same unchanged tree.
struct TextForms {
  std::string compact;
  std::string indented;
};

// Prints the document in both forms in one walk. expected sizes the buffers
// (see TextFormSizes); the result is the same whatever it says.
TextForms PrintBothForms(const TiXmlDocument& document, TextFormSizes expected = {});

// Appends the compact text form of the node to out; what out held stays in
// front of it.
void AppendCompactText(std::string& out, const TiXmlNode& node);

// The compact text form of a whole document.
std::string CompactText(const TiXmlDocument& document);

// The indented text form of a whole document.
std::string IndentedText(const TiXmlDocument& document);

}  // namespace ambrel::xml
