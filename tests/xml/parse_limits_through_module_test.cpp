// The parse limits seen from the host: the built module, loaded as a host
// loads it, answers a delta nested 101 levels deep, or holding an element
// with 101 attributes, with -1 and touches nothing, and does not load a store
// file that does either (keeping it aside as damaged).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host_double.h"
#include "store/safe_file.h"
#include "store/support/store_texts.h"
#include "support/loaded_module.h"
#include "support/working_directory.h"
#include "xml/document.h"

namespace ambrel {
namespace {

// Builds XML texts that sit exactly at a parse limit or one step past it and feeds them in by
// three routes: as a delta through the module's ioctl call, as the store file found by its open
// call, and straight to the store loader. The fixture loads the module with a recording callback,
// so a test judges a call by its result, the recorded messages and the files on disk. Opening
// records messages too, so tests clear the list before the step they measure.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A store-shaped document whose root holds a chain of "Deep" elements, so
// that its deepest element is at level `levels`.
std::string DeepStore(int levels, const char* delta) {
  // The root counts as level 1, hence levels - 1 inner elements: DeepStore(3, "0") nests Kalmo,
  // Deep, Deep and puts the text inside the last.
  return std::string("<?xml ?><Kalmo Delta=\"") + delta + "\">" + Repeat("<Deep>", levels - 1) +
         "text" + Repeat("</Deep>", levels - 1) + "</Kalmo>";
}

// A store-shaped document with one tracking entry of `attributes` attributes
// (its ID among them), in the section container or, with onRoot, on the
// root itself.
std::string WideStore(int attributes, const char* delta, bool onRoot = false) {
  // Counting starts at 2 because the element already has one attribute, ID on the entry or Delta
  // on the root. WideStore(3, "1") therefore gives the entry ID, Note2 and Note3.
  std::string wide;
  for (int i = 2; i <= attributes; ++i) wide += " Note" + std::to_string(i) + "=\"x\"";
  return std::string("<?xml ?><Kalmo Delta=\"") + delta + "\"" + (onRoot ? wide : "") +
         "><SuspectTracking ID=\"720896\"><Entry ID=\"wide\"" + (onRoot ? "" : wide) +
         " /></SuspectTracking></Kalmo>";
}

class ParseLimitsThroughModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = test::LoadModuleUnderTest();
    // A fatal failure here keeps the test body from running, so the tests can dereference module_
    // unchecked.
    ASSERT_NE(nullptr, module_);
    host_double::CallLoad(*module_, &host_double::RecordingHostCallback);
  }

  // Declared before module_, so it is set up before the module loads and destroyed only after
  // module_ is.
  test::ScopedWorkingDirectory directory_;
  std::unique_ptr<host_double::LoadedModule> module_;
};

TEST_F(ParseLimitsThroughModuleTest, DeltaDeeperThanTheLimitIsAnsweredMinusOne) {
  ASSERT_EQ(0, host_double::CallOpen(*module_));
  const std::string stored = test::ReadFile("ambrel.xml");
  host_double::ReceivedMessages().clear();
  // The accepted delta also publishes nothing and leaves the file as it was, so only the result
  // tells it from the refused ones.
  EXPECT_EQ(0, host_double::CallIoctl(*module_, 2, DeepStore(100, "1")));
  EXPECT_EQ(-1, host_double::CallIoctl(*module_, 2, DeepStore(101, "1")));
  // A million opening tags and no closing one: the call has to return -1 rather than exhaust the
  // stack.
  EXPECT_EQ(-1, host_double::CallIoctl(*module_, 2, Repeat("<Kalmo Delta=\"1\">", 1000000)));
  EXPECT_TRUE(host_double::ReceivedMessages().empty());
  EXPECT_EQ(stored, test::ReadFile("ambrel.xml"));
}

TEST_F(ParseLimitsThroughModuleTest, StoreFileDeeperThanTheLimitIsNotLoaded) {
  struct Case {
    int levels;
    bool loaded;
  };
  for (const Case c : {Case{100, true}, Case{101, false}}) {
    // A fresh directory for each row keeps one row's files from being seen by the next open.
    const test::ScopedWorkingDirectory directory;
    test::WriteFile("ambrel.xml", DeepStore(c.levels, "0"));
    host_double::ReceivedMessages().clear();
    ASSERT_EQ(0, host_double::CallOpen(*module_)) << c.levels;
    // Opening succeeds and publishes two messages even when the file is refused; the fatal check
    // also guards the index below.
    ASSERT_EQ(2u, host_double::ReceivedMessages().size()) << c.levels;
    const std::string& published = host_double::ReceivedMessages()[1].text;
    EXPECT_EQ(c.loaded, published.find("<Deep>") != std::string::npos) << c.levels;
    EXPECT_EQ(c.loaded, published.find("text") != std::string::npos) << c.levels;
  }
}

TEST_F(ParseLimitsThroughModuleTest, DeltaOverTheAttributeLimitIsAnsweredMinusOne) {
  const int limit = xml::MaxAttributesPerElement;
  struct Case {
    const char* label;
    std::string delta;
    int result;
  };
  const Case cases[] = {
      {"entry over", WideStore(limit + 1, "1"), -1},
      {"root over", WideStore(limit + 1, "1", true), -1},
      {"entry of 100,000", WideStore(100000, "1"), -1},
      {"not a delta, over", WideStore(limit + 1, "0", true), -1},
      {"entry at the limit", WideStore(limit, "1"), 0},
  };
  ASSERT_EQ(0, host_double::CallOpen(*module_));
  for (const Case& c : cases) {
    // Read again for each row, since an accepted delta rewrites the file.
    const std::string stored = test::ReadFile("ambrel.xml");
    host_double::ReceivedMessages().clear();
    EXPECT_EQ(c.result, host_double::CallIoctl(*module_, 2, c.delta)) << c.label;
    if (c.result == 0) {
      ASSERT_EQ(1u, host_double::ReceivedMessages().size()) << c.label;
      // At a limit of 100 the entry holds ID and Note2 to Note100, so finding the last one shows
      // that the list was not cut short.
      EXPECT_NE(std::string::npos, test::ReadFile("ambrel.xml").find("Note100=")) << c.label;
    } else {
      EXPECT_TRUE(host_double::ReceivedMessages().empty()) << c.label;
      EXPECT_EQ(stored, test::ReadFile("ambrel.xml")) << c.label;
    }
  }
}

TEST_F(ParseLimitsThroughModuleTest, StoreFileOverTheAttributeLimitIsKeptAside) {
  struct Case {
    int attributes;
    bool loaded;
  };
  for (const Case c :
       {Case{xml::MaxAttributesPerElement, true}, Case{xml::MaxAttributesPerElement + 1, false}}) {
    const test::ScopedWorkingDirectory directory;
    const std::string text = WideStore(c.attributes, "0");
    test::WriteFile("ambrel.xml", text);
    host_double::ReceivedMessages().clear();
    ASSERT_EQ(0, host_double::CallOpen(*module_)) << c.attributes;
    ASSERT_EQ(2u, host_double::ReceivedMessages().size()) << c.attributes;
    EXPECT_EQ(c.loaded,
              host_double::ReceivedMessages()[1].text.find("\"wide\"") != std::string::npos)
        << c.attributes;
    EXPECT_EQ(!c.loaded, test::FileExists("ambrel.xml.unreadable")) << c.attributes;
    if (!c.loaded) {
      // The file set aside must hold the original text byte for byte.
      EXPECT_EQ(text, test::ReadFile("ambrel.xml.unreadable"));
    }
  }
}

TEST(ParseLimitsStoreFileTest, DeepOrWideFileIsNotLoadable) {
  const test::ScopedWorkingDirectory directory;
  test::WriteFile("ok.xml", DeepStore(100, "0"));
  test::WriteFile("deep.xml", DeepStore(101, "0"));
  test::WriteFile("wide.xml", WideStore(xml::MaxAttributesPerElement + 1, "0"));
  // One document serves all three loads, so each failure must replace the error left by the one
  // before.
  xml::Document document;
  EXPECT_TRUE(test::LoadStore(PlatformFileSystem(), document, "ok.xml")) << document.ErrorDesc();
  EXPECT_FALSE(test::LoadStore(PlatformFileSystem(), document, "deep.xml"));
  EXPECT_EQ(xml::ErrorNestingTooDeep, document.ErrorId());
  EXPECT_FALSE(test::LoadStore(PlatformFileSystem(), document, "wide.xml"));
  EXPECT_EQ(xml::ErrorTooManyAttributes, document.ErrorId());
}

}  // namespace
}  // namespace ambrel
