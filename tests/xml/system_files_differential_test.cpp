// The nesting check against the library's own parser on XML that nobody
// here wrote: the XML files the system's packages installed under /usr/share,
// found when the test runs. Each file is compared as it is (by text and by
// file load), and wrapped in enough elements that its own content crosses
// the limit. Without such files the test is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "xml/library_oracle.h"

namespace ambrel {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kLargestFile = 2 * 1024 * 1024;

std::vector<fs::path> InstalledXmlFiles() {
  static const std::set<std::string> extensions = {".xml", ".svg", ".xsl",   ".xslt", ".xsd",
                                                   ".rng", ".ui",  ".glade", ".xhtml"};
  std::vector<fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator it("/usr/share", fs::directory_options::skip_permission_denied,
                                      error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code status;
    if (!it->is_regular_file(status) || status) continue;
    if (extensions.count(it->path().extension().string()) == 0) continue;
    const std::uintmax_t size = it->file_size(status);
    if (!status && size > 0 && size <= kLargestFile) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

TEST(SystemFilesDifferentialTest, InstalledXmlFilesAgreeWithTheLibrary) {
  const std::vector<fs::path> files = InstalledXmlFiles();
  if (files.empty()) GTEST_SKIP() << "no XML files installed under /usr/share";
  int refusals = 0;
  for (const fs::path& path : files) {
    const std::string text = ReadBytes(path);
    for (const int levels : {0, 90, 97, 99}) {
      const std::string variant = Wrapped(text, levels);
      const test::ParseOutcome expected = test::ExpectedOutcome(variant);
      const test::ParseOutcome actual = test::LayerOutcome(variant);
      ASSERT_EQ(expected, actual) << path << " inside " << levels << " elements"
                                  << "\nexpected: " << expected.Describe()
                                  << "\nactual: " << actual.Describe();
      refusals += actual.errorId == xml::ErrorNestingTooDeep;
    }
    // The library's file load calls the layer's parse for the layer's type.
    const test::ParseOutcome expected = LoadOutcome(path, false);
    const test::ParseOutcome actual = LoadOutcome(path, true);
    ASSERT_EQ(expected, actual) << path << " loaded as a file"
                                << "\nexpected: " << expected.Describe()
                                << "\nactual: " << actual.Describe();
  }
  RecordProperty("files", static_cast<int>(files.size()));
  std::printf("compared %zu installed XML files, %d refusals\n", files.size(), refusals);
  EXPECT_GT(refusals, 0);
}

}  // namespace
}  // namespace ambrel
