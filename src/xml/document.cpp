// The system's document type over the XML library.
#include "xml/document.h"

namespace ambrel::xml {

Document::Document() = default;
Document::Document(const char* documentName) : TiXmlDocument(documentName) {}
Document::Document(const std::string& documentName) : TiXmlDocument(documentName) {}
Document::Document(const Document& other)
    : TiXmlDocument(other),
      maxParseDepth_(other.maxParseDepth_),
      nestingErrorId_(other.nestingErrorId_) {}

Document& Document::operator=(const Document& other) {
  if (this != &other) {
    TiXmlDocument::operator=(other);
    maxParseDepth_ = other.maxParseDepth_;
    nestingErrorId_ = other.nestingErrorId_;
  }
  return *this;
}

TiXmlNode* Document::Clone() const { return new Document(*this); }

const char* Document::Parse(const char* text, TiXmlParsingData* data, TiXmlEncoding encoding) {
  nestingErrorId_ = NoError;
  return TiXmlDocument::Parse(text, data, encoding);
}

int Document::ErrorId() const {
  if (nestingErrorId_ != NoError) return nestingErrorId_;
  return TiXmlDocument::Error() ? MapLibraryError(TiXmlDocument::ErrorId()) : NoError;
}

const char* Document::ErrorDesc() const {
  return ErrorId() == NoError ? "" : ErrorText(ErrorId());
}

bool ParseText(Document& document, const char* text) {
  document.Clear();
  document.Parse(text, nullptr, TIXML_ENCODING_UNKNOWN);
  return !document.Error();
}

}  // namespace ambrel::xml
