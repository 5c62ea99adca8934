// The checks of text that enters the store.
#include "xml/store_text.h"

#include "xml/file_text.h"
#include "xml/read_back.h"

namespace ambrel::xml {

bool LoadStoreText(Document& document, std::string& bytes) {
  // The bytes read become the text in place: a store file can be tens of MB.
  TurnFileBytesIntoText(bytes);
  if (!ParseText(document, bytes.c_str())) return false;
  if (!DeclarationsPrintBack(document)) {
    document.SetError(TiXmlBase::TIXML_ERROR_PARSING_DECLARATION, nullptr, nullptr,
                      TIXML_ENCODING_UNKNOWN);
    return false;
  }
  if (ReadAsUtf8(bytes.c_str(), document) && !IsUtf8(bytes.c_str(), bytes.size())) {
    document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  return true;
}

bool ParseDeltaText(Document& document, std::string& bytes) {
  // Read as a store file is read: up to the first NUL, every CR LF pair and
  // lone CR as one LF. Comments, CDATA and other markup are printed as they
  // are, so a CR kept in them would reach the host but not come back from the
  // store file, whose load turns it into LF.
  TurnFileBytesIntoText(bytes);
  return ParseText(document, bytes.c_str());
}

bool DeltaCanBeStored(const std::string& text, const TiXmlElement& root) {
  return IsUtf8(text.data(), text.size()) && DeclarationsPrintBack(root) &&
         NamesReadBackAsUtf8(root);
}

}  // namespace ambrel::xml
