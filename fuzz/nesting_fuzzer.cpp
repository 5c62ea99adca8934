// Fuzz target: the XML layer's nesting and attribute checks against the
// library's own parser. The input, cut at its first NUL byte as every parse
// of the module sees it, is parsed twice: by a plain library document, which
// has no limits, and through the layer (ParseText). The layer refuses markup
// in the content of an element at level 100 (in the library's tree, any node
// at level 101 or deeper other than plain text) and elements with more than
// 100 attributes.
//  - Without such a node the layer gives what the library gives: the same
//    nodes, the same error (mapped to the system's table), row and column;
//    and without an error it takes the text for read whole, every top-level
//    node closed, as the library's own parse shows it (library_oracle.h).
//  - With one, the layer reports error 17 (nesting) or 18 (attributes), as
//    the first such node calls for, with its text at row and column 0, and
//    holds the library's nodes up to, not including, that node.
// Inputs holding more than 3000 "<" are too deep for the library's recursion
// to be safe under the sanitizers; for them only the layer runs, and its tree
// must never go past level 100 with markup nor hold an element over the
// attribute limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "support/node_walk.h"
#include "support/property.h"
#include "xml/library_oracle.h"
#include "xml/document.h"
#include "xml/error_table.h"

namespace {

using namespace ambrel::fuzz;
using ambrel::xml::MaxAttributesPerElement;
using ambrel::xml::MaxParseDepth;

constexpr size_t LibraryMarkupLimit = 3000;

// The error the layer refuses this node with, or NoError.
int Refusal(const NodeRecord& node) {
  if (node.level > MaxParseDepth && !(node.type == TiXmlNode::TINYXML_TEXT && !node.cdata)) {
    return ambrel::xml::ErrorNestingTooDeep;
  }
  if (node.type == TiXmlNode::TINYXML_ELEMENT &&
      node.attributes.size() > static_cast<size_t>(MaxAttributesPerElement)) {
    return ambrel::xml::ErrorTooManyAttributes;
  }
  return ambrel::xml::NoError;
}

// Index of the first node the layer must refuse, or the list's size.
size_t FirstRefused(const std::vector<NodeRecord>& nodes) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (Refusal(nodes[i]) != ambrel::xml::NoError) return i;
  }
  return nodes.size();
}

std::string Describe(const ambrel::xml::Document& document) {
  return "error " + std::to_string(document.ErrorId()) + " \"" + document.ErrorDesc() +
         "\" at row " + std::to_string(document.ErrorRow()) + " column " +
         std::to_string(document.ErrorCol());
}

// The layer takes a text for read whole as the library's own parse shows
// it, but for a node closed at another ">" than its own (library_oracle.h).
void CheckTopLevelEnd(const std::string& text, const ambrel::xml::TopLevelEnd& end) {
  AMBREL_FUZZ_CHECK(ambrel::test::AgreesOnReadingWhole(text, TIXML_ENCODING_UNKNOWN, end),
                    "the layer reads a text whole as the library does: layer " +
                        std::to_string(end.wholeText) + " (kind " +
                        std::to_string(static_cast<int>(end.stoppedIn)) + " at " +
                        std::to_string(end.offset) + "), closed elsewhere " +
                        std::to_string(end.closedElsewhere) + "\ninput: " + Printable(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t length = std::strlen(text.c_str());

  ambrel::xml::Document layer;
  const bool layerParsed = ambrel::xml::ParseText(layer, text.c_str());
  const std::vector<NodeRecord> layerNodes = NodesInOrder(layer);
  AMBREL_FUZZ_CHECK(layerParsed == !layer.Error(), "ParseText's result is the error flag");
  AMBREL_FUZZ_CHECK(FirstRefused(layerNodes) == layerNodes.size(),
                    "the layer never holds markup past level " + std::to_string(MaxParseDepth) +
                        " nor an element over the attribute limit: " +
                        layerNodes[FirstRefused(layerNodes)].Describe());

  size_t markup = 0;
  for (size_t i = 0; i < length; ++i) markup += text[i] == '<';
  if (markup > LibraryMarkupLimit) return 0;

  // The text up to its first NUL, then NULs: the library reads up to three
  // bytes past a character cut short by the end of the text; the layer pads
  // such texts so that it finds NULs there, and so does this plain parse.
  const std::string padded = text.substr(0, length) + std::string(4, '\0');
  TiXmlDocument library;
  library.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
  const std::vector<NodeRecord> libraryNodes = NodesInOrder(library);
  const size_t refused = FirstRefused(libraryNodes);

  if (refused == libraryNodes.size()) {
    const int expectedId =
        library.Error() ? ambrel::xml::MapLibraryError(library.ErrorId()) : ambrel::xml::NoError;
    AMBREL_FUZZ_CHECK(
        layer.Error() == library.Error() && layer.ErrorId() == expectedId &&
            layer.ErrorRow() == library.ErrorRow() && layer.ErrorCol() == library.ErrorCol(),
        "within the limit the layer reports the library's error: library error " +
            std::to_string(library.ErrorId()) + " at row " + std::to_string(library.ErrorRow()) +
            " column " + std::to_string(library.ErrorCol()) + ", layer " + Describe(layer) +
            "\ninput: " + Printable(text));
    const std::string difference = FirstDifference(libraryNodes, layerNodes);
    AMBREL_FUZZ_CHECK(difference.empty(), "within the limit the layer gives the library's tree: " +
                                              difference + "\ninput: " + Printable(text));
    if (!layer.Error()) CheckTopLevelEnd(text.substr(0, length), layer.topLevelEnd());
    return 0;
  }

  const int refusal = Refusal(libraryNodes[refused]);
  AMBREL_FUZZ_CHECK(layer.Error() && layer.ErrorId() == refusal &&
                        std::strcmp(layer.ErrorDesc(), ambrel::xml::ErrorText(refusal)) == 0 &&
                        layer.ErrorRow() == 0 && layer.ErrorCol() == 0,
                    "markup past a limit is refused with error " + std::to_string(refusal) +
                        " at row and column 0: layer " + Describe(layer) + ", library error " +
                        std::to_string(library.ErrorId()) + "\nfirst refused: " +
                        libraryNodes[refused].Describe() + "\ninput: " + Printable(text));
  const std::vector<NodeRecord> before(libraryNodes.begin(),
                                       libraryNodes.begin() + static_cast<std::ptrdiff_t>(refused));
  const std::string difference = FirstDifference(before, layerNodes);
  AMBREL_FUZZ_CHECK(difference.empty(),
                    "after a refusal the layer keeps the nodes read before it: " + difference +
                        "\ninput: " + Printable(text));
  return 0;
}
