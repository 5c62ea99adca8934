// The generic sections: entries identified by "ID" (first stored match only),
// "Delete" honoured in every row but Alerts, the two entry kinds of
// "Associations", repeated delta and stored containers.
#include <gtest/gtest.h>

#include "merge/merge_fixture.h"

namespace ambrel::test {
namespace {

// One case: the containers of the store, of the delta, and of the store
// expected afterwards.
struct SectionCase {
  // The fields are strings rather than the literals of a plain table because several rows join
  // containers at run time.
  std::string label;
  // Whole containers, not just their content: StoreOf adds only the root, so a row can store two
  // containers of one name or leave one out.
  std::string stored;
  // Whole containers as well, which lets a row repeat a container or give it another ID.
  std::string delta;
  // The complete set of containers afterwards, including those the delta must leave alone.
  std::string expected;
};

using SectionMergeTest = MergeTest;

// Adds the ID and the IsSupported mark that a section container has after publication. The row
// with a second, bare Alerts container writes that one by hand and expects it to stay without
// them.
std::string Stored(const std::string& name, const std::string& content) {
  return StoredContainer(name, content);
}

// Adds ID="720896". The row about a skipped container calls Element directly instead: 0xB0000 is
// the same number in hexadecimal, and the row expects that spelling not to address the module.
std::string Sent(const std::string& name, const std::string& content) {
  return ModuleContainer(name, content);
}

// A replacement takes out the first stored entry with the ID and appends the new one. Stored 7
// (a), 8, 7 (b) with a sent 7 (c) becomes 8, 7 (b), 7 (c), so the second duplicate survives.
// Delete removes when its leading integer is not zero: " -2x" reads as -2 and removes, while "0"
// and "yes" do not, and the entry is then stored with the attribute still on it.
TEST_F(SectionMergeTest, EntriesAreReplacedByIdAndRemovedByDelete) {
  // The Associations row sends the icon set first but expects the association first. Associations
  // are merged before icon sets: the store goes from association 4, dark to dark, association 5
  // and then to association 5, light. Following the delta's order would give the reverse. In the
  // row with two Alerts containers, the first leaves 9, 1 (low) and the second turns that into 9,
  // 2, 1 (high).
  const std::vector<SectionCase> cases = {
      {"Delete removes the first stored entry of that ID and inserts nothing",
       Stored("SuspectTracking", R"(<Entry ID="1" Plate="AB-12" /><Entry ID="2" Plate="CD-34" />)"),
       Sent("SuspectTracking", R"(<Entry ID="1" Delete="1" />)"),
       Stored("SuspectTracking", R"(<Entry ID="2" Plate="CD-34" />)")},
      {"Delete without a stored match changes nothing",
       Stored("SuspectTracking", R"(<Entry ID="2" Plate="CD-34" />)"),
       Sent("SuspectTracking", R"(<Entry ID="5" Delete="1" />)"),
       Stored("SuspectTracking", R"(<Entry ID="2" Plate="CD-34" />)")},
      {"a replaced entry moves to the end; a later delta entry replaces an earlier one",
       Stored("SuspectTracking", R"(<Entry ID="3" Plate="old" /><Entry ID="4" />)"),
       Sent("SuspectTracking", R"(<Entry ID="3" Plate="x" /><Entry ID="3" Plate="y" />)"),
       Stored("SuspectTracking", R"(<Entry ID="4" /><Entry ID="3" Plate="y" />)")},
      {"Alerts do not honour Delete: the alert is replaced and keeps the attribute",
       Stored("Alerts", R"(<Alert ID="3" Level="high" /><Alert ID="4" />)"),
       Sent("Alerts", R"(<Alert ID="3" Delete="1" />)"),
       Stored("Alerts", R"(<Alert ID="4" /><Alert ID="3" Delete="1" />)")},
      {"a Delete that is not an integer counts as no removal",
       Stored("Metadata", R"(<Meta ID="1" Key="old" />)"),
       Sent("Metadata", R"(<Meta ID="1" Delete="yes" Key="new" />)"),
       Stored("Metadata", R"(<Meta ID="1" Delete="yes" Key="new" />)")},
      {"a Delete of 0 counts as no removal", Stored("WebViews", R"(<WebView ID="1" Url="a" />)"),
       Sent("WebViews", R"(<WebView ID="1" Url="b" Delete="0" />)"),
       Stored("WebViews", R"(<WebView ID="1" Url="b" Delete="0" />)")},
      {"a Delete read as a leading number removes",
       Stored("WebViews", R"(<WebView ID="1" Url="a" />)"),
       Sent("WebViews", R"(<WebView ID="1" Delete=" -2x" />)"), Stored("WebViews", "")},
      {"of two stored entries with one ID only the first is replaced",
       Stored("WebViews",
              R"(<WebView ID="7" Url="a" /><WebView ID="8" /><WebView ID="7" Url="b" />)"),
       Sent("WebViews", R"(<WebView ID="7" Url="c" />)"),
       Stored("WebViews",
              R"(<WebView ID="8" /><WebView ID="7" Url="b" /><WebView ID="7" Url="c" />)")},
      {"IDs are compared byte for byte", Stored("SuspectTracking", R"(<Entry ID="01" />)"),
       Sent("SuspectTracking", R"(<Entry ID="1" Plate="x" />)"),
       Stored("SuspectTracking", R"(<Entry ID="01" /><Entry ID="1" Plate="x" />)")},
      {"stored entries without ID never match",
       Stored("ApplicationLayouts", R"(<ApplicationLayout Screen="2" />)"),
       Sent("ApplicationLayouts", R"(<ApplicationLayout ID="1" />)"),
       Stored("ApplicationLayouts",
              R"(<ApplicationLayout Screen="2" /><ApplicationLayout ID="1" />)")},
      {"a delta entry without ID changes nothing",
       Stored("ApplicationLayouts", R"(<ApplicationLayout ID="1" />)"),
       Sent("ApplicationLayouts", R"(<ApplicationLayout Name="x"><Screen /></ApplicationLayout>)"),
       Stored("ApplicationLayouts", R"(<ApplicationLayout ID="1" />)")},
      {"associations and icon sets are merged each in their row's turn",
       Stored("Associations",
              R"(<Association ID="1" Camera="4" /><IconSet ID="1" Style="dark" />)"),
       Sent("Associations", R"(<IconSet ID="1" Style="light" /><Association ID="1" Camera="5" />)"),
       Stored("Associations",
              R"(<Association ID="1" Camera="5" /><IconSet ID="1" Style="light" />)")},
      {"every module container of a row is merged, in document order",
       Stored("Alerts", R"(<Alert ID="1" Level="mid" /><Alert ID="9" />)"),
       Sent("Alerts", R"(<Alert ID="1" Level="low" />)") +
           Sent("Alerts", R"(<Alert ID="2" /><Alert ID="1" Level="high" />)"),
       Stored("Alerts", R"(<Alert ID="9" /><Alert ID="2" /><Alert ID="1" Level="high" />)")},
      {"a container not addressed to the module is skipped",
       Stored("Alerts", R"(<Alert ID="1" Level="mid" />)"),
       Element("Alerts", R"(ID="0xB0000")", R"(<Alert ID="1" Level="low" />)") +
           Sent("Alerts", R"(<Alert ID="2" />)"),
       Stored("Alerts", R"(<Alert ID="1" Level="mid" /><Alert ID="2" />)")},
      {"every stored container of a row receives the entries",
       Stored("Alerts", R"(<Alert ID="1" />)") + R"(<Alerts><Alert ID="2" /></Alerts>)",
       Sent("Alerts", R"(<Alert ID="1" Level="x" />)"),
       Stored("Alerts", R"(<Alert ID="1" Level="x" />)") +
           R"(<Alerts><Alert ID="2" /><Alert ID="1" Level="x" /></Alerts>)"},
      {"a store without the section's container is left as it was",
       Stored("Alerts", R"(<Alert ID="1" />)"), Sent("Metadata", R"(<Meta ID="1" />)"),
       Stored("Alerts", R"(<Alert ID="1" />)")},
  };
  // Each row replaces the store, the store file and the record of sent messages, so the order of
  // the rows does not matter.
  for (const SectionCase& row : cases) {
    // Also repeats the merge with every lookup an index, which these small deltas would not
    // otherwise exercise.
    ExpectMergedAndPublished(row.label, StoreOf(row.stored), DeltaOf(row.delta),
                             StoreOf(row.expected));
  }
}

}  // namespace
}  // namespace ambrel::test
