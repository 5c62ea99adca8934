// Fuzz target: the one-pass printer against the library's own printers. The
// input, cut at its first NUL byte as every parse of the module sees it, is
// parsed through the XML layer (so the tree never nests deeper than the
// limit, and the library's recursive printers stay safe), whatever its
// errors: a partial tree prints like any other. Every byte must agree:
//  - the compact form, appended to a string that holds text already, with the
//    library's output operator into a string;
//  - the indented form with a default TiXmlPrinter;
//  - both forms printed in one walk, without a size estimate and with the
//    measured one, which must never exceed what is printed.
#include <cstddef>
#include <cstdint>
#include <string>

#include <tinyxml.h>

#include "support/property.h"
#include "xml/document.h"
#include "xml/text_forms.h"
#include "xml/text_printer.h"

namespace {

using ambrel::fuzz::Printable;

// Where two texts part, shown from a little before.
std::string Difference(const std::string& library, const std::string& ours) {
  size_t at = 0;
  while (at < library.size() && at < ours.size() && library[at] == ours[at]) ++at;
  const size_t from = at < 40 ? 0 : at - 40;
  return "at byte " + std::to_string(at) + "\n  library: " + Printable(library.substr(from, 120)) +
         "\n  ours:    " + Printable(ours.substr(from, 120));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ambrel::xml::Document document;
  ambrel::xml::ParseText(document, text.c_str());

  std::string libraryCompact;
  libraryCompact << document;
  TiXmlPrinter printer;
  document.Accept(&printer);
  const std::string libraryIndented = printer.Str();

  const std::string earlier = "earlier text";
  std::string appended = earlier;
  ambrel::xml::AppendCompactText(appended, document);
  AMBREL_FUZZ_CHECK(appended == earlier + libraryCompact,
                    Difference(earlier + libraryCompact, appended));

  const ambrel::xml::TextFormSizes estimate = ambrel::xml::EstimateTextFormSizes(document);
  AMBREL_FUZZ_CHECK(
      estimate.compact <= libraryCompact.size() && estimate.indented <= libraryIndented.size(),
      "estimate " + std::to_string(estimate.compact) + " and " + std::to_string(estimate.indented) +
          " for texts of " + std::to_string(libraryCompact.size()) + " and " +
          std::to_string(libraryIndented.size()) + " bytes");

  for (const ambrel::xml::TextFormSizes& expected : {ambrel::xml::TextFormSizes{}, estimate}) {
    const ambrel::xml::TextForms forms = ambrel::xml::PrintBothForms(document, expected);
    AMBREL_FUZZ_CHECK(forms.compact == libraryCompact, Difference(libraryCompact, forms.compact));
    AMBREL_FUZZ_CHECK(forms.indented == libraryIndented,
                      Difference(libraryIndented, forms.indented));
  }
  return 0;
}
