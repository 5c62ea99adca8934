// A store file in another layout than the module's own (one compact line,
// tabs for the indentation) is the same store: through the built module, on
// a generated store of thousands of entries, Open publishes what the file in
// the module's own layout publishes, rewrites it in that layout and keeps
// nothing aside; a delta then merges into it alike.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host_double.h"
#include "store/support/store_texts.h"
#include "store/support/test_disk.h"
#include "store_generator.h"
#include "support/loaded_module.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel {
namespace {

using test::kStore;

constexpr uint32_t kEntries = 3000;

std::string WithTabs(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (size_t i = 0; i < text.size();) {
    if (lineStart && text.compare(i, 4, "    ") == 0) {
      out += '\t';
      i += 4;
      continue;
    }
    lineStart = text[i] == '\n';
    out += text[i++];
  }
  return out;
}

struct Opened {
  std::string publication;
  std::string file;
  std::string afterDelta;
  size_t files = 0;
};

Opened OpenAndMerge(const std::string& file, const std::string& delta) {
  Opened run;
  test::PlatformTestDisk disk;
  disk.Put(kStore, file);
  const std::unique_ptr<host_double::LoadedModule> module = test::LoadModuleUnderTest();
  if (module == nullptr) return run;
  host_double::CallLoad(*module, &host_double::RecordingHostCallback);
  EXPECT_EQ(0, host_double::CallOpen(*module));
  if (host_double::ReceivedMessages().size() == 2) {
    run.publication = host_double::ReceivedMessages().back().text;
  }
  run.file = disk.Files().at(kStore);
  run.files = disk.Files().size();
  host_double::ReceivedMessages().clear();
  EXPECT_EQ(0, host_double::CallIoctl(*module, 2, delta));
  if (host_double::ReceivedMessages().size() == 1) {
    run.afterDelta = host_double::ReceivedMessages().back().text;
  }
  return run;
}

TEST(StoreLayoutsTest, AStoreFileInAnotherLayoutIsTheSameStore) {
  generator::DeltaShape shape;
  shape.store = {kEntries, 5};
  shape.entries = 40;
  shape.allSections = true;
  shape.groups = 6;
  const std::string delta = generator::GenerateDeltaText(shape);
  const Opened own = OpenAndMerge(generator::GenerateStoreText({kEntries, 5}), delta);
  ASSERT_GT(own.file.size(), 1000000u);
  ASSERT_FALSE(own.publication.empty());
  ASSERT_FALSE(own.afterDelta.empty());

  xml::Document document;
  ASSERT_TRUE(xml::ParseText(document, own.file.c_str())) << document.ErrorDesc();
  struct Layout {
    const char* name;
    std::string file;
  };
  const std::vector<Layout> layouts = {
      {"one compact line", xml::CompactText(document)},
      {"tabs", WithTabs(own.file)},
      {"tabs, no line end at the end", WithTabs(own.file.substr(0, own.file.size() - 1))},
  };
  // Opened again from its own file, the store is the same.
  const Opened again = OpenAndMerge(own.file, delta);
  ASSERT_EQ(own.publication, again.publication);
  for (const Layout& layout : layouts) {
    ASSERT_NE(own.file, layout.file) << layout.name;
    const Opened run = OpenAndMerge(layout.file, delta);
    EXPECT_TRUE(run.publication == own.publication) << layout.name << ": published otherwise";
    EXPECT_TRUE(run.file == own.file) << layout.name << ": saved otherwise";
    EXPECT_EQ(1u, run.files) << layout.name << ": a file kept aside";
    EXPECT_TRUE(run.afterDelta == own.afterDelta) << layout.name << ": merged otherwise";
  }
}

}  // namespace
}  // namespace ambrel
