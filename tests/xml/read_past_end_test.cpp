// In UTF-8 the library takes a character as long as its lead byte says, even
// when the terminator comes first, and then reads beyond the terminator. The
// layer must keep every read inside the text: each text here ends right
// before an inaccessible page, so a single byte read past its terminator
// ends the test process.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "xml/library_oracle.h"

namespace ambrel {
namespace {

// A copy of a text whose terminator is the last readable byte of a page.
class TextBeforeGuardPage {
 public:
  explicit TextBeforeGuardPage(const std::string& text)
      : pageSize_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    void* pages =
        mmap(nullptr, 2 * pageSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return;
    pages_ = static_cast<char*>(pages);
    if (text.size() + 1 > pageSize_ || mprotect(pages_ + pageSize_, pageSize_, PROT_NONE) != 0) {
      return;
    }
    text_ = pages_ + pageSize_ - text.size() - 1;
    std::memcpy(text_, text.c_str(), text.size() + 1);
  }
  ~TextBeforeGuardPage() {
    if (pages_ != nullptr) munmap(pages_, 2 * pageSize_);
  }
  TextBeforeGuardPage(const TextBeforeGuardPage&) = delete;
  TextBeforeGuardPage& operator=(const TextBeforeGuardPage&) = delete;

  // Null when the pages could not be set up.
  const char* text() const { return text_; }

 private:
  size_t pageSize_;
  char* pages_ = nullptr;
  char* text_ = nullptr;
};

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string kByteOrderMark = "\xEF\xBB\xBF";

struct Case {
  const char* label;
  std::string text;
};

const Case kCases[] = {
    {"text ends in a four-byte lead", kByteOrderMark + "<a>x\xF0"},
    {"text ends in a three-byte lead", kByteOrderMark + "<a>x\xE2"},
    {"text ends in a two-byte lead", kByteOrderMark + "<a>\xC3"},
    {"lead byte, then one byte", kByteOrderMark + "<a>\xF0x"},
    {"attribute value", "<?xml version='1.0' encoding='UTF-8'?><a b='x\xE2"},
    {"declaration value", kByteOrderMark + "<?xml version='\xF0"},
    {"inside a deep document", kByteOrderMark + Repeat("<a>", 50) + "x\xF0"},
    {"after a refusal", kByteOrderMark + Repeat("<a>", 101) + "x\xF0"},
};

TEST(ReadPastEndTest, TextsEndingInsideACharacterAreReadWithinTheirBytes) {
  for (const Case& c : kCases) {
    const TextBeforeGuardPage guarded(c.text);
    ASSERT_NE(nullptr, guarded.text()) << "no guard page";
    const test::ParseOutcome expected = test::ExpectedOutcome(c.text);
    const test::ParseOutcome actual = test::LayerOutcome(guarded.text());
    EXPECT_EQ(expected, actual) << c.label << "\nexpected: " << expected.Describe()
                                << "\nactual: " << actual.Describe();
  }
}

// The same texts end the process when the library reads them directly: the
// guard page does catch the reads the layer prevents.
TEST(ReadPastEndDeathTest, TheLibraryAloneReadsPastTheTerminator) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* text : {"\xEF\xBB\xBF<a>x\xF0", "<?xml encoding='UTF-8'?><a b='x\xE2"}) {
    EXPECT_DEATH(
        {
          const TextBeforeGuardPage guarded(text);
          TiXmlDocument document;
          document.Parse(guarded.text());
        },
        "")
        << test::Printable(text);
  }
}

}  // namespace
}  // namespace ambrel
