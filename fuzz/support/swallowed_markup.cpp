/*
 * Parses the bytes with the library, then walks the tree depth first in document order and returns
 * a line for the first suspicious node met.
 */
#include "support/swallowed_markup.h"

#include <tinyxml.h>

#include "store/admission/file_text.h"
#include "store/admission/read_back.h"

namespace ambrel::fuzz {
namespace {

std::string Found(const TiXmlNode& parent, int level, int aboveLevel) {
  // The level is the parent's, so aboveLevel 1 checks only the document's direct children and 0
  // checks nothing.
  if (level >= aboveLevel) return "";
  for (const TiXmlNode* child = parent.FirstChild(); child != nullptr;
       child = child->NextSibling()) {
    const std::string& value = child->ValueStr();
    const TiXmlText* text = child->ToText();
    // A comment ends at the first "-->", so "<!-- a <!-- b -->" is one comment whose value holds
    // the second opener.
    if (child->ToComment() != nullptr && value.find("<!--") != std::string::npos) {
      return "a comment holding \"<!--\" at level " + std::to_string(level);
    }
    // Directly under the document any CDATA section counts, whatever it holds.
    if (text != nullptr && text->CDATA() &&
        (level == 0 || value.find("<![CDATA[") != std::string::npos)) {
      return "a CDATA section outside the root or holding \"<![CDATA[\" at level " +
             std::to_string(level);
    }
    if (child->ToElement() != nullptr) {
      std::string deeper = Found(*child, level + 1, aboveLevel);
      if (!deeper.empty()) return deeper;
    }
  }
  return "";
}

}  // namespace

std::string SwallowedMarkupIn(const std::string& bytes, int aboveLevel) {
  std::string text = bytes;
  admission::TurnFileBytesIntoText(text);
  const bool utf8 = admission::IsUtf8(text.data(), text.size());
  // The library may step up to three bytes past the terminator in UTF-8.
  text.append(4, '\0');
  TiXmlDocument document;
  document.Parse(text.c_str(), nullptr, utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_UNKNOWN);
  return Found(document, 0, aboveLevel);
}

}  // namespace ambrel::fuzz
