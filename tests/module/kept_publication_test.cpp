// What the module keeps between calls for the next publication is the
// compact text with its small room to grow and one row per row of the print:
// a delta that adds many entries at once leaves no table grown for them
// behind, so it keeps no more than the publication after it.
#include <gtest/gtest.h>

#include <string>

#include "store/file_names.h"
#include "store_generator.h"
#include "support/test_module.h"
#include "support/working_directory.h"

namespace ambrel::test {
namespace {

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

  // A delta that addresses a container and changes nothing: the same store
  // published again.
  ASSERT_EQ(0, module.Merge(R"(<Kalmo Delta="1"><Layouts ID="720896" /></Kalmo>)"));
  EXPECT_LE(afterManyEntries, module.module.keptPublicationBytes());
}

}  // namespace
}  // namespace ambrel::test
