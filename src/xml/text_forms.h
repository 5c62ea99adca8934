// The two printed forms of a document.
//  - Compact text form: no indent, no line breaks; sent to the host.
//  - Indented text form: four blanks per level and "\n" after every line; the
//    content of the store file.
#pragma once

#include <string>

#include <tinyxml.h>

namespace ambrel::xml {

// Appends the compact text form of the node to out; what out held stays in
// front of it.
void AppendCompactText(std::string& out, const TiXmlNode& node);

// The compact text form of a whole document.
std::string CompactText(const TiXmlDocument& document);

// The indented text form of a whole document.
std::string IndentedText(const TiXmlDocument& document);

}  // namespace ambrel::xml
