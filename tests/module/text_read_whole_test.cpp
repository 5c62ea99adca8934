// Texts the library reads without an error but not whole: a declaration
// that is not well formed or not closed by its own "?>", a NUL byte, and a
// comment, CDATA section or other markup that the text ends inside. The
// library stops reading at the first two and takes the text's end for the
// end of the others, so what follows is never read, or is read into the open
// node. Through the built module, on a generated store of thousands of
// entries: such a store file is kept aside byte for byte and the fresh store
// published, and such a delta is answered -1 with nothing sent and the store
// file unchanged.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host_double.h"
#include "store/support/store_texts.h"
#include "store/support/test_disk.h"
#include "module/support/damaged_store.h"
#include "store_generator.h"
#include "support/loaded_module.h"

namespace ambrel {
namespace {

using test::Damage;
using test::FileSet;
using test::kStore;

constexpr uint32_t kEntries = 2000;

// Copies of text (whose first line is its declaration and whose last byte
// ends the line of the root's end tag) that the library reads without an
// error but not whole.
std::vector<Damage> NotReadWhole(const std::string& text) {
  const size_t firstLineEnd = text.find('\n') + 1;
  const std::string declaration = text.substr(0, firstLineEnd);
  const std::string body = text.substr(firstLineEnd);
  return {
      {"declaration without =", "<?xml version \"1.0\"?>\n" + body},
      {"declaration with 5 for =", "<?xml version5\"1.0\"?>\n" + body},
      {"declaration: encoding without value", "<?xml encoding?>\n" + body},
      {"declaration: standalone without value", "<?xml standalone?>\n" + body},
      {"declaration: encoding \"x\" without =", "<?xml encoding \"x\"?>\n" + body},
      {"declaration: malformed reference in a value",
       "<?xml version=\"1.0&#xZZ;\"?>\n" + body},
      {"declaration without ?> closed by the root's >", "<?xml version=\"1.0\"\n" + body},
      {"comment open before the root", declaration + "<!-- note\n" + body},
      {"CDATA open before the root", declaration + "<![CDATA[ note\n" + body},
      {"other markup open before the root", declaration + "<!DOCTYPE note\n" + body},
      {"comment open after the root", text + "<!-- note\n"},
      {"CDATA open after the root", text + "<![CDATA[ note\n"},
      {"other markup open after the root", text + "<!DOCTYPE note\n"},
      {"declaration open after the root", text + "<?xml version=\"1.0\"\n"},
  };
}

// Copies of text with a NUL byte: the library would read nothing after it.
std::vector<Damage> WithNul(const std::string& text) {
  const auto nulAt = [&](size_t offset) {
    std::string damaged = text;
    damaged[offset] = '\0';
    return damaged;
  };
  return {
      {"NUL at byte 1", nulAt(1)},
      {"NUL at byte 5", nulAt(5)},
      {"NUL at byte 8", nulAt(8)},
      {"NUL in the middle", nulAt(text.size() / 2)},
      {"NUL just before the end", text.substr(0, text.size() - 1) + std::string(1, '\0') + "\n"},
  };
}

class TextReadWholeTest : public ::testing::Test {
 protected:
  // The store file the module writes for a generated store.
  static std::string StoreFile() { return test::ModuleWrittenStoreFile({kEntries, 1}); }
};

TEST_F(TextReadWholeTest, StoreFilesNotReadWholeAreKeptAsideAndTheFreshStorePublished) {
  ASSERT_GT(StoreFile().size(), 1000000u);
  std::vector<Damage> damages = NotReadWhole(StoreFile());
  for (Damage& damage : WithNul(StoreFile())) damages.push_back(std::move(damage));
  for (const Damage& damage : damages) {
    EXPECT_EQ("", test::KeptAsideForAFreshStore(damage)) << damage.name;
  }
}

TEST_F(TextReadWholeTest, DeltasNotReadWholeAreRefusedAndChangeNothing) {
  generator::DeltaShape shape;
  shape.store = {kEntries, 1};
  shape.entries = 200;
  shape.groups = 20;
  const std::string delta = generator::GenerateDeltaText(shape) + "\n";
  ASSERT_EQ(0u, delta.rfind("<?xml ?>", 0)) << "the generated delta begins with its declaration";
  const std::string withLineBreak = "<?xml ?>\n" + delta.substr(8);

  test::PlatformTestDisk disk;
  disk.Put(kStore, StoreFile());
  const std::unique_ptr<host_double::LoadedModule> module = test::LoadedWithRecordingHost();
  ASSERT_NE(nullptr, module);
  ASSERT_EQ(0, host_double::CallOpen(*module));
  const FileSet opened = disk.Files();
  for (const Damage& damage : NotReadWhole(withLineBreak)) {
    EXPECT_EQ("", test::RefusedWithNothingChanged(*module, disk, damage)) << damage.name;
  }
  // A delta is read up to its first NUL: what stands before it counts.
  host_double::ReceivedMessages().clear();
  EXPECT_EQ(-1, host_double::CallIoctl(
                    *module, 2, withLineBreak + "<!-- note" + std::string(1, '\0') + " -->"));
  EXPECT_TRUE(host_double::ReceivedMessages().empty());
  EXPECT_TRUE(opened == disk.Files());
  // The same delta whole is merged.
  EXPECT_EQ(0,
            host_double::CallIoctl(*module, 2, withLineBreak + std::string(1, '\0') + "<!-- note"));
  EXPECT_EQ(1u, host_double::ReceivedMessages().size());
  EXPECT_FALSE(opened == disk.Files());
}

}  // namespace
}  // namespace ambrel
