// The delta dispatch: parsing exactly the bytes given, the "Delta" test,
// which containers address the module, which deltas publish and which leave
// the store, its file and the host alone, the fixed order of the steps, and
// the guards of the entry point.
#include <gtest/gtest.h>

#include <cstring>

#include "ambrel/host_abi.h"
#include "merge/merge_fixture.h"

namespace ambrel::test {
namespace {

using DeltaDispatchTest = MergeTest;

// A store as a real one looks after Open, with a little content.
const std::string StoredDocument =
    "<?xml ?>" +
    StoreOf(StoredContainer("Groups", R"(<Group Name="A"><Camera ID="1" /></Group>)") +
            StoredContainer("Views", R"(<UserViews Username="P"><View Name="V" /></UserViews>)") +
            StoredContainer("Layouts", "") +
            StoredContainer("SuspectTracking", R"(<Entry ID="1" Plate="AB-12" />)") +
            StoredContainer("Alerts", R"(<Alert ID="1" Level="low" />)"));

TEST_F(DeltaDispatchTest, UnparsableTextAnswersMinusOneAndLeavesEverything) {
  // The zero byte is joined on as a character of a std::string, because a plain literal would end
  // there when converted. The parser sees the text up to "<Gro", an open tag.
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"an empty text", ""},
      {"plain words", "not a delta"},
      {"an unclosed root", R"(<Kalmo Delta="1"><Groups ID="720896" />)"},
      {"mismatched tags", R"(<Kalmo Delta="1"><Groups ID="720896"></Layouts></Kalmo>)"},
      {"a zero byte cutting a tag",
       std::string(R"(<Kalmo Delta="1"><Gro)") + '\0' + R"(ups ID="720896" /></Kalmo>)"},
  };
  for (const auto& [label, text] : texts) {
    Store(StoredDocument);
    const std::string before = StoreText();
    // Unparsable text is the failing case, unlike a well-formed delta that addresses nothing,
    // which answers 0.
    EXPECT_EQ(-1, Merge(text)) << label;
    EXPECT_EQ(before, StoreText()) << label;
    ExpectNothingPublished(label);
  }
}

// Publishing depends on whether a delta addresses the module, not on whether the content changes,
// except for account entries, which must change a tree. Delta has to read as a nonzero number, so
// -1 counts while 0 and "yes" do not, and the root's name plays no part.
TEST_F(DeltaDispatchTest, OnlyDeltasAddressingTheStorePublish) {
  struct Case {
    const char* label;
    std::string delta;
    bool publishes;
  };
  // An ID counts when it reads as decimal 720896: blanks before it and text after it are accepted,
  // but 0xB0000, the same number in hexadecimal, is not. Groups, Views and Layouts publish even
  // when empty. A section needs at least one entry of its own row name, so Alerts with only Entry
  // and Meta children stays silent, while an Alert without ID publishes although it is not stored.
  const std::vector<Case> cases = {
      {"a root without Delta", R"(<Kalmo><Groups ID="720896" /></Kalmo>)", false},
      {"Delta 0, as in a published document", R"(<Kalmo Delta="0"><Groups ID="720896" /></Kalmo>)",
       false},
      {"a Delta that is not a number", R"(<Kalmo Delta="yes"><Groups ID="720896" /></Kalmo>)",
       false},
      {"a document without any element", "<?xml ?><!-- nothing -->", false},
      {"Delta 1 without recognised children", DeltaOf("<Cameras ID=\"720896\" />"), false},
      {"a Groups container without ID", DeltaOf("<Groups />"), false},
      {"a Groups container with the identity in hexadecimal", DeltaOf("<Groups ID=\"0xB0000\" />"),
       false},
      {"a Groups container of another module", DeltaOf("<Groups ID=\"720897\" />"), false},
      {"a section container without entries of its row",
       DeltaOf(ModuleContainer("Alerts", "<Entry ID=\"1\" /><Meta ID=\"2\" />")), false},
      {"a section entry in a container of another module",
       DeltaOf(Element("Alerts", "ID=\"1\"", "<Alert ID=\"2\" />")), false},
      {"an account change that changes nothing",
       DeltaOf(R"(<Users><User Validated="1" Username="X" Delete="1" /></Users>)"), false},
      {"only the first top-level element counts",
       R"(<Kalmo Delta="0" /><Kalmo Delta="1"><Groups ID="720896" /></Kalmo>)", false},
      {"an empty module Groups container", DeltaOf(ModuleContainer("Groups", "")), true},
      {"an empty module Views container", DeltaOf(ModuleContainer("Views", "")), true},
      {"an empty module Layouts container", DeltaOf(ModuleContainer("Layouts", "")), true},
      {"a negative Delta", R"(<Kalmo Delta="-1"><Layouts ID="720896" /></Kalmo>)", true},
      {"a root of another name", R"(<Update Delta="1"><Layouts ID="720896" /></Update>)", true},
      {"an ID with blanks before and text after the number",
       DeltaOf("<Groups ID=\" 720896 (video)\" />"), true},
      {"a section entry without ID", DeltaOf(ModuleContainer("Alerts", "<Alert Level=\"high\" />")),
       true},
      {"a section entry removing nothing",
       DeltaOf(ModuleContainer("SuspectTracking", "<Entry ID=\"9\" Delete=\"1\" />")), true},
      {"section entries for a container the store lacks",
       DeltaOf(ModuleContainer("Metadata", "<Meta ID=\"9\" />")), true},
      {"a group without Name", DeltaOf(ModuleContainer("Groups", "<Group><Camera /></Group>")),
       true},
  };
  for (const Case& row : cases) {
    Store(StoredDocument);
    const std::string before = StoreText();
    EXPECT_EQ(0, Merge(row.delta)) << row.label;
    // The publishing rows are chosen so that they leave the content alone too: the store has no
    // Entry 9 to remove, no Metadata container to fill, and a group without Name is not added.
    EXPECT_EQ(before, StoreText()) << row.label << ": none of these changes the content";
    if (row.publishes) {
      ExpectPublishedOnce(row.label);
    } else {
      ExpectNothingPublished(row.label);
    }
  }
}

// Containers that do not address the module are passed over, not taken as the end of the search:
// the hexadecimal ID and the missing ID come first, yet "first" is still merged. The second module
// container is then ignored, so its item must not appear.
TEST_F(DeltaDispatchTest, OnlyTheFirstModuleContainerOfGroupsViewsAndLayoutsIsMerged) {
  for (const std::string name : {"Groups", "Views", "Layouts"}) {
    // The child has to be the element its container takes, or nothing would be merged and the test
    // could not tell the containers apart.
    const std::string element = name == "Groups" ? "Group" : name == "Views" ? "View" : "Layout";
    const auto named = [&](const char* value) {
      return Element(element, std::string("Name=\"") + value + "\"", "<Camera />");
    };
    ExpectMergedAndPublished(
        name, StoreOf(StoredContainer(name, "")),
        DeltaOf(Element(name, "ID=\"0xB0000\"", named("hex")) + Element(name, "", named("none")) +
                ModuleContainer(name, named("first")) + ModuleContainer(name, named("second"))),
        StoreOf(StoredContainer(name, named("first"))));
  }
}

TEST_F(DeltaDispatchTest, ExactlyTheGivenBytesAreRead) {
  Store(StoredDocument);
  const std::string delta =
      DeltaOf(ModuleContainer("Layouts", R"(<Layout Name="Q"><C /></Layout>)"));
  // The host's buffer goes on after the delta; the bytes after it are not read.
  const std::string buffer = delta + "<Broken";
  // The length is that of the delta alone; reading on into the unclosed tag would make the text
  // unparsable and answer -1.
  EXPECT_EQ(0, module_.module.MergeDelta(buffer.data(), static_cast<uint32_t>(delta.size())));
  ExpectPublishedOnce("a delta followed by other bytes");
  // The publication alone proves little, since an empty Layouts container publishes as well; this
  // shows that the layout itself arrived.
  EXPECT_NE(std::string::npos, StoreText().find(R"(<Layout Name="Q"><C /></Layout>)"));

  // A zero byte inside the text ends it there.
  Store(StoredDocument);
  const std::string cut = delta + '\0' + "<Broken";
  // Here the length covers the zero byte and the broken tag after it, so it is the zero byte and
  // not the length that stops the reading.
  EXPECT_EQ(0, module_.module.MergeDelta(cut.data(), static_cast<uint32_t>(cut.size())));
  ExpectPublishedOnce("a delta followed by a zero byte");

  // A length that cuts the delta short leaves it unparsable.
  Store(StoredDocument);
  // One byte less takes the last character of the root's closing tag.
  EXPECT_EQ(-1, module_.module.MergeDelta(delta.data(), static_cast<uint32_t>(delta.size() - 1)));
  ExpectNothingPublished("a delta cut short");
}

// Both deltas put Users before Views, so running the steps in document order would give other
// results. With the rename first, the stored tree would become Q and the merge would then add a
// second tree for P.
TEST_F(DeltaDispatchTest, StepsRunInTheirFixedOrder) {
  // The views of a delta are merged before its account changes, which then
  // rename them; groups, views and layouts come before the sections.
  ExpectMergedAndPublished(
      "views then renamed by the same delta",
      StoreOf(StoredContainer("Views", R"(<UserViews Username="P" ID="1" />)")),
      DeltaOf(R"(<Users><User Validated="1" Username="P" NewUsername="Q" /></Users>)" +
              ModuleContainer("Views", R"(<UserViews Username="P"><View Name="V"><C /></View>)"
                                       R"(</UserViews>)")),
      StoreOf(StoredContainer(
          "Views", R"(<UserViews Username="Q" ID="1"><View Name="V"><C /></View></UserViews>)")));
  // With the removal first there would be no tree of P to take, and the merge would then leave one
  // behind. The store ends as it began, yet it is published, because the delta holds the module's
  // Views container.
  ExpectMergedAndPublished(
      "views then removed by the same delta", StoreOf(StoredContainer("Views", "")),
      DeltaOf(R"(<Users><User Validated="1" Username="P" Delete="1" /></Users>)" +
              ModuleContainer("Views", R"(<UserViews Username="P"><View Name="V"><C /></View>)"
                                       R"(</UserViews>)")),
      StoreOf(StoredContainer("Views", "")));
}

// The delta lists its containers in the reverse of the order they are merged in, and still one
// publication covers them all. Associations takes two kinds of entry: the delta gives IconSet
// before Association, but the store ends with Association first, so entries are merged kind by
// kind and not in the delta's order.
TEST_F(DeltaDispatchTest, AllStepsOfOneDeltaPublishOnce) {
  ExpectMergedAndPublished(
      "every kind of container in one delta",
      StoreOf(StoredContainer("Groups", "") + StoredContainer("Views", "") +
              StoredContainer("Layouts", "") + StoredContainer("SuspectTracking", "") +
              StoredContainer("Associations", "")),
      DeltaOf(ModuleContainer("Associations", R"(<IconSet ID="1" /><Association ID="2" />)") +
              ModuleContainer("SuspectTracking", R"(<Entry ID="3" />)") +
              ModuleContainer("Layouts", R"(<Layout Name="L"><C /></Layout>)") +
              ModuleContainer("Views", R"(<View Name="V"><C /></View>)") +
              ModuleContainer("Groups", R"(<Group Name="G"><C /></Group>)")),
      StoreOf(StoredContainer("Groups", R"(<Group Name="G"><C /></Group>)") +
              StoredContainer("Views", R"(<View Name="V"><C /></View>)") +
              StoredContainer("Layouts", R"(<Layout Name="L"><C /></Layout>)") +
              StoredContainer("SuspectTracking", R"(<Entry ID="3" />)") +
              StoredContainer("Associations", R"(<Association ID="2" /><IconSet ID="1" />)")));
}

TEST_F(DeltaDispatchTest, StoreWithoutTheContainersIsPublishedUnchanged) {
  // Missing containers are not created, and what was meant for them is dropped. The delta still
  // publishes because its containers carry the module's ID, and the Cameras element, which the
  // merge does not use, stays.
  ExpectMergedAndPublished(
      "a store root without containers", R"(<Kalmo Delta="0"><Cameras /></Kalmo>)",
      DeltaOf(ModuleContainer("Groups", R"(<Group Name="G"><C /></Group>)") +
              ModuleContainer("Views", R"(<View Name="V"><C /></View>)") +
              ModuleContainer("Layouts", R"(<Layout Name="L"><C /></Layout>)") +
              ModuleContainer("Alerts", R"(<Alert ID="1" />)") +
              R"(<Users><User Validated="1" Username="P" Delete="1" /></Users>)"),
      R"(<Kalmo Delta="0"><Cameras /></Kalmo>)");
}

TEST_F(DeltaDispatchTest, RefusedPublicationStillAnswersZeroAndKeepsTheMerge) {
  Store(StoredDocument);
  // Set after Store, so that the refusal meets the delta's publication.
  host_double::NextCallbackAnswer().returnValue = -1;
  // The caller gets 0 and cannot learn of the refusal from this result; the merged layout is not
  // rolled back.
  EXPECT_EQ(0, Merge(DeltaOf(ModuleContainer("Layouts", R"(<Layout Name="Q"><C /></Layout>)"))));
  EXPECT_NE(std::string::npos, StoreText().find(R"(<Layout Name="Q"><C /></Layout>)"));
  ExpectPublishedOnce("a publication the host refused");
}

// The guards of the delta pipeline.
class DeltaEntryPointTest : public MergeTest {
 protected:
  // Takes the pointer and the length separately, so a test can pass a null pointer or call before
  // any Open, which Merge with its string and Store with its opening do not allow.
  int Send(const char* data, uint32_t length) { return module_.module.MergeDelta(data, length); }
};

TEST_F(DeltaEntryPointTest, DeltaBeforeTheFirstOpenAnswersMinusOneAndTouchesNothing) {
  const std::string delta = DeltaOf(ModuleContainer("Groups", R"(<Group Name="A"><C /></Group>)"));
  // Store is not called in this test, so the module has no open store. The delta itself is well
  // formed and addressed to the module, which leaves the missing Open as the reason for -1.
  EXPECT_EQ(-1, Send(delta.data(), static_cast<uint32_t>(delta.size())));
  EXPECT_EQ(nullptr, module_.store().FirstChild());
  EXPECT_FALSE(FileExists(StoreFileName));
  EXPECT_TRUE(host_double::ReceivedMessages().empty());

  // An existing store file is not overwritten either.
  WriteFile(StoreFileName, StoredDocument);
  // A file lying in the directory does not count as an open store. Merging into the empty document
  // and saving it would replace the file's content with this one group.
  EXPECT_EQ(-1, Send(delta.data(), static_cast<uint32_t>(delta.size())));
  EXPECT_EQ(StoredDocument, ReadFile(StoreFileName));
  EXPECT_TRUE(host_double::ReceivedMessages().empty());
}

TEST_F(DeltaEntryPointTest, NullDataAnswersMinusOneAndTouchesNothing) {
  Store(StoredDocument);
  const std::string before = StoreText();
  // The length claims 48 bytes, so the pointer has to be tested before anything is copied from it.
  EXPECT_EQ(-1, Send(nullptr, 48));
  // Without bytes there is no text, and an empty text does not parse.
  EXPECT_EQ(-1, Send(nullptr, 0));
  EXPECT_EQ(before, StoreText());
  ExpectNothingPublished("a null data pointer");
}

TEST_F(DeltaEntryPointTest, DeltaAfterOpenIsMerged) {
  Store(StoredDocument);
  const std::string delta =
      DeltaOf(ModuleContainer("Layouts", R"(<Layout Name="Q"><C /></Layout>)"));
  // The same kind of direct call as before the first Open, now answered with 0.
  EXPECT_EQ(0, Send(delta.data(), static_cast<uint32_t>(delta.size())));
  ExpectPublishedOnce("a delta after Open");
}

}  // namespace
}  // namespace ambrel::test
