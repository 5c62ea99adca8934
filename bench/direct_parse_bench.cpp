// direct_parse_bench: the direct build of a store's tree against the
// library's own parse of the same text, and against the system's parse as
// it was before the direct build (the nesting scan, then the library).
//
// For each store size it generates a realistic store (the store generator,
// tools/store-generator/) and parses its compact and its indented text (the
// store file's form), each
// figure the median of repeated runs, the document freed untimed between
// runs and its memory handed back, as a fresh Open finds the heap:
//   library Parse      TiXmlDocument::Parse of the text;
//   scan + library     FindRefusedMarkup, then TiXmlDocument::Parse: what
//                      xml::Document::Parse costs for a text the direct
//                      build declines;
//   direct build       WalkText into an empty document;
//   Document::Parse    xml::Document::Parse of the text (the direct build
//                      behind the system's own entry).
// The last column is the library's time over the direct build's.
//
// Usage: direct_parse_bench [--entries N,N,...] [--runs R] [--only-direct]
// (--only-direct runs the direct build alone, for a profiler).
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "bench_support.h"
#include "store_generator.h"
#include "xml/document.h"
#include "xml/markup_rules.h"
#include "xml/text_forms.h"

namespace {

using namespace ambrel;
using namespace ambrel::bench;

Figure Time(int runs, const std::function<void(std::unique_ptr<TiXmlDocument>&)>& parse) {
  std::unique_ptr<TiXmlDocument> document;
  return Measure(
      runs,
      [&] {
        document.reset();
        malloc_trim(0);
      },
      [&] { parse(document); });
}

void Row(const char* form, const std::string& text, int runs, bool onlyDirect) {
  const auto direct = [&](std::unique_ptr<TiXmlDocument>& document) {
    document = std::make_unique<TiXmlDocument>();
    if (!xml::WalkText(document.get(), text.c_str(), TIXML_ENCODING_UNKNOWN, xml::MaxParseDepth,
                       xml::MaxAttributesPerElement)
             .built) {
      Fail("the direct build declines the store");
    }
  };
  if (onlyDirect) {
    const Figure built = Time(runs, direct);
    std::printf("| %s | %.1f MB | %s |\n", form, static_cast<double>(text.size()) / 1e6,
                Seconds(built.seconds).c_str());
    return;
  }
  const Figure library = Time(runs, [&](std::unique_ptr<TiXmlDocument>& document) {
    document = std::make_unique<TiXmlDocument>();
    document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    if (document->Error()) Fail("the library cannot parse the store");
  });
  const Figure scanned = Time(runs, [&](std::unique_ptr<TiXmlDocument>& document) {
    if (xml::FindRefusedMarkup(text.c_str(), TIXML_ENCODING_UNKNOWN, xml::MaxParseDepth,
                               xml::MaxAttributesPerElement)
            .found) {
      Fail("the store is refused");
    }
    document = std::make_unique<TiXmlDocument>();
    document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
  });
  const Figure built = Time(runs, direct);
  const Figure layer = Time(runs, [&](std::unique_ptr<TiXmlDocument>& document) {
    auto parsed = std::make_unique<xml::Document>();
    if (!xml::ParseText(*parsed, text.c_str())) Fail("the store does not parse");
    document = std::move(parsed);
  });
  std::printf("| %s | %.1f MB | %s | %s | %s | %s | %.2f |\n", form,
              static_cast<double>(text.size()) / 1e6, Seconds(library.seconds).c_str(),
              Seconds(scanned.seconds).c_str(), Seconds(built.seconds).c_str(),
              Seconds(layer.seconds).c_str(), library.seconds / built.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint32_t> sizes = {10000, 100000};
  int runs = 5;
  bool onlyDirect = false;
  ReadOptions(argc, argv,
              {{"--entries", [&](const char* value) { sizes = ParseCountList(value); }},
               {"--runs", [&](const char* value) { runs = PositiveCount(value, "--runs"); }},
               {"--only-direct", [&] { onlyDirect = true; }}},
              "usage: direct_parse_bench [--entries N,N,...] [--runs R] [--only-direct]\n");
  if (onlyDirect) {
    std::printf("| text | size | direct build |\n|---|---|---|\n");
  } else {
    std::printf(
        "| text | size | library Parse | scan + library | direct build | Document::Parse | library "
        "/ direct |\n|---|---|---|---|---|---|---|\n");
  }
  for (const uint32_t entries : sizes) {
    const std::string generated = generator::GenerateStoreText(generator::StoreShape{entries, 1});
    xml::Document document;
    if (!xml::ParseText(document, generated.c_str())) Fail("the generated store does not parse");
    const std::string compact = xml::CompactText(document);
    const std::string indented = xml::IndentedText(document);
    document.Clear();
    const std::string label = std::to_string(entries) + " entries";
    Row((label + ", compact").c_str(), compact, runs, onlyDirect);
    Row((label + ", indented (store file)").c_str(), indented, runs, onlyDirect);
  }
  return 0;
}
