// The reporting load of the store file tests.
#include "store/support/store_texts.h"

#include "host_double.h"
#include "store/safe_file.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel::test {

// Runs the store's own load and turns the result into text that tests can compare, or into nothing
// when no store was loaded.
std::optional<std::string> LoadThrough(FileSystem& fileSystem) {
  xml::Document document;
  if (!LoadStore(fileSystem, document, kStore.c_str())) return std::nullopt;
  return xml::IndentedText(document);
}

std::string Shown(const std::optional<std::string>& text) {
  // An empty text is not "nothing"; it still goes through Printable.
  if (!text) return "nothing";
  return host_double::Printable(*text, text->size());
}

}  // namespace ambrel::test
