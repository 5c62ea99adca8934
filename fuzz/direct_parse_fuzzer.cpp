// Fuzz target: the direct build of a document's tree against the library's
// own parser. The input, cut at its first NUL byte as every parse of the
// module sees it, is built directly with white space condensed and kept,
// detected and as UTF-8, each with the tab size taken from the input's
// length. Each time the build either declines, leaving the document without
// children and with its error state as it was, or gives what the library's
// TiXmlDocument::Parse gives for the same text: every node with its value,
// attributes, declaration fields, row and column, the error state, the
// document's location and the returned pointer. A text the build accepts is
// never deeper than the nesting limit, so the library's recursion is safe.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "support/property.h"
#include "xml/library_oracle.h"
#include "xml/markup_rules.h"

namespace {

using namespace ambrel;

std::string State(const TiXmlDocument& document, const char* end, const char* text) {
  return test::DumpTree(document) + "error " + std::to_string(document.Error()) + " id " +
         std::to_string(document.ErrorId()) + " at " + std::to_string(document.ErrorRow()) + ":" +
         std::to_string(document.ErrorCol()) + ", location " + std::to_string(document.Row()) +
         ":" + std::to_string(document.Column()) + ", end " +
         std::to_string(end == nullptr ? -1L : static_cast<long>(end - text));
}

void Check(const std::string& text, TiXmlEncoding encoding, int tabSize) {
  TiXmlDocument direct;
  direct.SetTabSize(tabSize);
  const xml::TextReading result = xml::WalkText(&direct, text.c_str(), encoding, xml::MaxParseDepth,
                                                xml::MaxAttributesPerElement);
  if (!result.built) {
    AMBREL_FUZZ_CHECK(
        direct.NoChildren() && !direct.Error(),
        "a declined text leaves the document as it was\ninput: " + fuzz::Printable(text));
    return;
  }
  // Zero bytes after the text: the library may read past a character cut
  // short by the terminator (the direct build declines such texts).
  std::string padded = text;
  padded.append(4, '\0');
  TiXmlDocument library;
  library.SetTabSize(tabSize);
  const char* end = library.Parse(padded.c_str(), nullptr, encoding);
  const std::string expected = State(library, end, padded.c_str());
  const std::string actual = State(direct, result.end, text.c_str());
  AMBREL_FUZZ_CHECK(expected == actual, "an accepted text gives the library's outcome\ninput: " +
                                            fuzz::Printable(text) + "\nlibrary:\n" + expected +
                                            "\ndirect:\n" + actual);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string whole(reinterpret_cast<const char*>(data), size);
  const std::string text = whole.substr(0, std::strlen(whole.c_str()));
  const int tabSize = static_cast<int>(size % 9);
  for (const bool condense : {true, false}) {
    const test::ScopedCondensing condensing(condense);
    Check(text, TIXML_ENCODING_UNKNOWN, tabSize);
    Check(text, TIXML_ENCODING_UTF8, tabSize);
  }
  return 0;
}
