// The nesting limit seen from the host: the built module, loaded as a host
// loads it, answers a delta nested 101 levels deep with -1 and touches
// nothing, and does not load a store file nested 101 levels deep.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host_loader.h"
#include "store/safe_file.h"
#include "store/support/store_texts.h"
#include "support/loaded_module.h"
#include "support/working_directory.h"
#include "xml/document.h"

namespace ambrel {
namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A store-shaped document whose root holds a chain of "Deep" elements, so
// that its deepest element is at level `levels`.
std::string DeepStore(int levels, const char* delta) {
  return std::string("<?xml ?><Kalmo Delta=\"") + delta + "\">" + Repeat("<Deep>", levels - 1) +
         "text" + Repeat("</Deep>", levels - 1) + "</Kalmo>";
}

class NestingThroughModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = test::LoadModuleUnderTest();
    ASSERT_NE(nullptr, module_);
    host::CallLoad(*module_, &host::RecordingHostCallback);
  }

  test::ScopedWorkingDirectory directory_;
  std::unique_ptr<host::LoadedModule> module_;
};

TEST_F(NestingThroughModuleTest, DeltaDeeperThanTheLimitIsAnsweredMinusOne) {
  ASSERT_EQ(0, host::CallOpen(*module_));
  const std::string stored = test::ReadFile("ambrel.xml");
  host::ReceivedMessages().clear();
  EXPECT_EQ(0, host::CallIoctl(*module_, 2, DeepStore(100, "1")));
  EXPECT_EQ(-1, host::CallIoctl(*module_, 2, DeepStore(101, "1")));
  EXPECT_EQ(-1, host::CallIoctl(*module_, 2, Repeat("<Kalmo Delta=\"1\">", 1000000)));
  EXPECT_TRUE(host::ReceivedMessages().empty());
  EXPECT_EQ(stored, test::ReadFile("ambrel.xml"));
}

TEST_F(NestingThroughModuleTest, StoreFileDeeperThanTheLimitIsNotLoaded) {
  struct Case {
    int levels;
    bool loaded;
  };
  for (const Case c : {Case{100, true}, Case{101, false}}) {
    const test::ScopedWorkingDirectory directory;
    test::WriteFile("ambrel.xml", DeepStore(c.levels, "0"));
    host::ReceivedMessages().clear();
    ASSERT_EQ(0, host::CallOpen(*module_)) << c.levels;
    ASSERT_EQ(2u, host::ReceivedMessages().size()) << c.levels;
    const std::string& published = host::ReceivedMessages()[1].text;
    EXPECT_EQ(c.loaded, published.find("<Deep>") != std::string::npos) << c.levels;
    EXPECT_EQ(c.loaded, published.find("text") != std::string::npos) << c.levels;
  }
}

TEST(NestingStoreFileTest, DeepFileIsNotLoadable) {
  const test::ScopedWorkingDirectory directory;
  test::WriteFile("ok.xml", DeepStore(100, "0"));
  test::WriteFile("deep.xml", DeepStore(101, "0"));
  xml::Document document;
  EXPECT_TRUE(test::LoadStore(PlatformFileSystem(), document, "ok.xml")) << document.ErrorDesc();
  EXPECT_FALSE(test::LoadStore(PlatformFileSystem(), document, "deep.xml"));
  EXPECT_EQ(xml::ErrorNestingTooDeep, document.ErrorId());
}

}  // namespace
}  // namespace ambrel
