// What the module keeps between calls for the next publication is the
// compact text with its small room to grow and one row per row of the print,
// whatever the deltas before did: one that adds many entries at once leaves
// no table grown for them behind, and one that removes many gives back the
// room they took.
#include <gtest/gtest.h>

#include <string>

#include "host_double.h"
#include "store/file_names.h"
#include "store_generator.h"
#include "support/test_module.h"
#include "support/working_directory.h"
#include "xml/document.h"

namespace ambrel::test {
namespace {

// A delta that addresses a container and changes nothing: the same store
// published again.
const std::string Republish = R"(<Kalmo Delta="1"><Layouts ID="720896" /></Kalmo>)";

TEST(KeptPublicationTest, ADeltaOfManyEntriesKeepsNoMoreThanThePublicationAfterIt) {
  ScopedWorkingDirectory directory;
  WriteFile(StoreFileName, generator::GenerateStoreText({200, 1}));
  TestModule module;
  ASSERT_EQ(0, module.Open());
  const size_t afterOpen = module.module.keptPublicationBytes();

  generator::DeltaShape shape;
  shape.store = {200, 1};
  shape.entries = 2000;
  ASSERT_EQ(0, module.Merge(generator::GenerateDeltaText(shape)));
  const size_t afterManyEntries = module.module.keptPublicationBytes();
  ASSERT_GT(afterManyEntries, afterOpen);

  ASSERT_EQ(0, module.Merge(Republish));
  EXPECT_LE(afterManyEntries, module.module.keptPublicationBytes());
}

TEST(KeptPublicationTest, ADeltaThatRemovesMostEntriesKeepsAboutWhatAnOpenOfItsStoreKeeps) {
  ScopedWorkingDirectory directory;
  const std::string store = generator::GenerateStoreText({4000, 1});
  WriteFile(StoreFileName, store);
  TestModule module;
  ASSERT_EQ(0, module.Open());
  const size_t opened = host_double::ReceivedMessages().back().text.size();

  xml::Document parsed;
  ASSERT_TRUE(xml::ParseText(parsed, store.c_str()));
  const TiXmlElement* entries = parsed.RootElement()->FirstChildElement("SuspectTracking");
  ASSERT_NE(nullptr, entries);
  std::string delta = R"(<Kalmo Delta="1"><SuspectTracking ID="720896">)";
  for (const TiXmlElement* entry = entries->FirstChildElement("Entry"); entry != nullptr;
       entry = entry->NextSiblingElement("Entry")) {
    delta += "<Entry ID=\"" + *entry->Attribute(std::string("ID")) + "\" Delete=\"1\" />";
  }
  delta += "</SuspectTracking></Kalmo>";
  ASSERT_EQ(0, module.Merge(delta));
  ASSERT_LT(host_double::ReceivedMessages().back().text.size(), opened * 2 / 3);
  const size_t afterRemoval = module.module.keptPublicationBytes();

  TestModule reopened;
  ASSERT_EQ(0, reopened.Open());
  const size_t reopenedKeeps = reopened.module.keptPublicationBytes();
  EXPECT_LE(afterRemoval, reopenedKeeps + reopenedKeeps / 100);
}

}  // namespace
}  // namespace ambrel::test
