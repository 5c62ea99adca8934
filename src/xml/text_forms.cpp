// Both text forms come from the library's printer: the compact one through its
// output operator into a string, the indented one from a default printer.
#include "xml/text_forms.h"

namespace ambrel::xml {

void AppendCompactText(std::string& out, const TiXmlNode& node) { out << node; }

std::string CompactText(const TiXmlDocument& document) {
  std::string text;
  AppendCompactText(text, document);
  return text;
}

std::string IndentedText(const TiXmlDocument& document) {
  TiXmlPrinter printer;
  document.Accept(&printer);
  return printer.Str();
}

}  // namespace ambrel::xml
