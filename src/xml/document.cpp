// The system's document type over the XML library. One walk over the text
// (WalkText) builds the tree of a whole text parsed into an empty document
// and applies both limits on the way; for a text it declines it tells where
// the library would meet refused markup, and the library is then given only
// the text before that point, with the open elements closed, so it never
// nests deeper than the limit.
#include "xml/document.h"

#include <cstring>

#include "xml/markup_rules.h"
#include "xml/parser_rules.h"

namespace ambrel::xml {

Document& Document::operator=(const Document& other) {
  if (this != &other) {
    TiXmlDocument::operator=(other);
    maxParseDepth_ = other.maxParseDepth_;
    refusedWith_ = other.refusedWith_;
    refusedAt_ = other.refusedAt_;
    topLevelEnd_ = other.topLevelEnd_;
    swallowing_ = other.swallowing_;
    builtByWalk_ = other.builtByWalk_;
  }
  return *this;
}

TiXmlNode* Document::Clone() const { return new Document(*this); }

const char* Document::Parse(const char* text, TiXmlParsingData* data, TiXmlEncoding encoding) {
  refusedWith_ = NoError;
  // The build takes only texts the library reads whole.
  topLevelEnd_ = TopLevelEnd{};
  const TextReading reading = WalkText(data == nullptr ? this : nullptr, text, encoding,
                                       maxParseDepth_, MaxAttributesPerElement);
  builtByWalk_ = reading.built;
  swallowing_ = reading.swallowing;
  if (reading.built) return reading.end;
  const RefusedMarkup& refused = reading.refused;
  if (!refused.found) {
    topLevelEnd_ = refused.end;
    return ParseWhole(text, data, encoding);
  }

  // The text up to the refused markup, the end tags of the open elements,
  // and zero bytes for a character cut short at the end.
  std::string prefix;
  prefix.reserve(refused.offset + refused.closingTags.size() + rules::LongestCharacter);
  prefix.append(text, refused.offset).append(refused.closingTags);
  prefix.append(rules::LongestCharacter, '\0');
  TiXmlDocument::Parse(prefix.c_str(), data, encoding);
  // Rationale: the library reads the prefix exactly as it reads the same
  // bytes of the whole text (nothing it tests before the refused markup
  // reaches beyond it), so without an error here it reached that markup
  // without one, and the refusal is the first error. With an error here it
  // stopped before, and that error stands; except that a refused element
  // at the top level may have nothing but white space before it, which the
  // library alone calls an empty document.
  if (TiXmlDocument::Error() && refused.closingTags.empty() &&
      TiXmlDocument::ErrorId() == TIXML_ERROR_DOCUMENT_EMPTY) {
    ClearError();
  }
  if (!TiXmlDocument::Error()) {
    SetError(TIXML_ERROR, nullptr, nullptr, encoding);
    refusedWith_ =
        refused.reason == Refusal::Attributes ? ErrorTooManyAttributes : ErrorNestingTooDeep;
    refusedAt_ = refused.offset;
  }
  return nullptr;
}

const char* Document::ParseWhole(const char* text, TiXmlParsingData* data, TiXmlEncoding encoding) {
  const size_t length = text == nullptr ? 0 : std::strlen(text);
  if (length == 0 || !rules::EndsInsideCharacter(text, length)) {
    return TiXmlDocument::Parse(text, data, encoding);
  }
  std::string padded(text, length);
  padded.append(rules::LongestCharacter, '\0');
  const char* end = TiXmlDocument::Parse(padded.c_str(), data, encoding);
  if (end == nullptr) return nullptr;
  const auto offset = static_cast<size_t>(end - padded.c_str());
  return text + (offset < length ? offset : length);
}

int Document::ErrorId() const {
  if (!TiXmlDocument::Error()) return NoError;
  if (refusedWith_ != NoError && TiXmlDocument::ErrorId() == TIXML_ERROR) return refusedWith_;
  return MapLibraryError(TiXmlDocument::ErrorId());
}

const char* Document::ErrorDesc() const {
  const int id = ErrorId();
  return id == NoError ? "" : ErrorText(id);
}

bool ParseText(Document& document, const char* text) {
  document.Clear();
  document.Parse(text, nullptr, TIXML_ENCODING_UNKNOWN);
  return !document.Error();
}

}  // namespace ambrel::xml
