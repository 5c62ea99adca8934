// The text forms over the one-pass printer.
#include "xml/text_forms.h"

namespace ambrel::xml {

TextForms PrintBothForms(const TiXmlDocument& document, TextFormSizes expected) {
  TextForms forms;
  // Both targets are plain string pointers, so swapping them would still compile; the compact one
  // comes first.
  PrintTextForms(document, &forms.compact, &forms.indented, expected);
  return forms;
}

void AppendCompactText(std::string& out, const TiXmlNode& node) {
  PrintTextForms(node, &out, nullptr);
}

std::string CompactText(const TiXmlDocument& document) {
  std::string text;
  AppendCompactText(text, document);
  return text;
}

std::string IndentedText(const TiXmlDocument& document) {
  std::string text;
  // Without a compact target the printer writes the indented lines directly instead of mirroring
  // them from compact ones.
  PrintTextForms(document, nullptr, &text);
  return text;
}

}  // namespace ambrel::xml
