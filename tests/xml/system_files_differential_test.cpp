// The nesting check against the library's own parser on XML that nobody
// here wrote: the XML files the system's packages installed under /usr/share,
// found when the test runs. Each file is compared as it is (by text and by
// file load), and wrapped in enough elements that its own content crosses
// the limit. Without such files the test is skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "xml/installed_xml_files.h"
#include "xml/library_oracle.h"

namespace ambrel {
namespace {

namespace fs = std::filesystem;

// The text with its leading declaration (if any) kept in front and the rest
// put inside `levels` nested elements.
std::string Wrapped(const std::string& text, int levels) {
  size_t split = 0;
  if (text.compare(0, 5, "<?xml") == 0) {
    const size_t end = text.find("?>");
    if (end != std::string::npos) split = end + 2;
  }
  std::string out = text.substr(0, split);
  for (int i = 0; i < levels; ++i) out += "<w>";
  out.append(text, split, std::string::npos);
  for (int i = 0; i < levels; ++i) out += "</w>";
  return out;
}

// A file load's outcome; for the library's plain document the tree is cut
// and the error set as a load under the limit must give.
test::ParseOutcome LoadOutcome(const fs::path& path, bool throughLayer) {
  if (throughLayer) {
    test::ParseOutcome outcome;
    xml::Document document;
    document.LoadFile(path.c_str());
    outcome.tree = test::DumpTree(document);
    outcome.errorId = document.ErrorId();
    outcome.errorRow = document.ErrorRow();
    outcome.errorColumn = document.ErrorCol();
    return outcome;
  }
  TiXmlDocument document;
  document.LoadFile(path.c_str());
  return test::OutcomeUnderLimits(document);
}

TEST(SystemFilesDifferentialTest, RealXmlFilesAgreeWithTheLibrary) {
  const test::RealXmlFiles real = test::RealXml();
  ASSERT_GT(real.fromCorpus, 0u) << test::MissingCorpus();
  int refusals = 0;
  for (size_t i = 0; i < real.files.size(); ++i) {
    const fs::path& path = real.files[i];
    const std::string text = test::ReadBytes(path);
    // Detected as the library detects it, and read as UTF-8 whatever the
    // declaration says, as the store's parse reads every text that is UTF-8.
    for (const TiXmlEncoding encoding : {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8}) {
      for (const int levels : {0, 90, 97, 99}) {
        const std::string variant = Wrapped(text, levels);
        const test::ParseOutcome expected = test::ExpectedOutcome(variant, encoding);
        const test::ParseOutcome actual = test::LayerOutcome(variant, encoding);
        ASSERT_EQ(expected, actual)
            << path << " inside " << levels << " elements, encoding " << encoding
            << "\nexpected: " << expected.Describe() << "\nactual: " << actual.Describe();
        if (i < real.fromCorpus) refusals += actual.errorId == xml::ErrorNestingTooDeep;
      }
    }
    // The library's file load calls the layer's parse for the layer's type.
    const test::ParseOutcome expected = LoadOutcome(path, false);
    const test::ParseOutcome actual = LoadOutcome(path, true);
    ASSERT_EQ(expected, actual) << path << " loaded as a file"
                                << "\nexpected: " << expected.Describe()
                                << "\nactual: " << actual.Describe();
  }
  RecordProperty("files", static_cast<int>(real.files.size()));
  std::printf("compared %zu XML files (%zu of the corpus), %d refusals in the corpus\n",
              real.files.size(), real.fromCorpus, refusals);
  EXPECT_GT(refusals, 0);
}

}  // namespace
}  // namespace ambrel
