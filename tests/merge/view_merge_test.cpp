// The view trees: views replaced whole with their Layout carried over,
// folders merged in place with their attributes, the per-user and per-group
// trees found or created, the container's own level first.
#include <gtest/gtest.h>

#include "merge/merge_fixture.h"

namespace ambrel::test {
namespace {

// One case: the content of the stored "Views" container, of the delta's
// module "Views" container, and of the stored container expected afterwards.
struct ViewCase {
  // Passed on as the label of each check, so a failure names its row. The same row's check with
  // indexed lookups adds " (indexed lookups)" to it, which tells the two merges apart.
  const char* label;
  // Only what stands inside the container; the wrapper is added in RunCases. An empty string is a
  // valid row: the store is then <Kalmo Delta="0"><Views ID="720896" /></Kalmo>, a container with
  // nothing to find. The text must be well formed, because the fixture parses it.
  const char* stored;
  // The order of siblings here matters: several rows send an element that acts on what an earlier
  // sibling in the same delta created, changed or removed.
  const char* delta;
  // Compared as text, not as a tree, so the order of attributes and children counts, and so does
  // the printed form: a childless element must be written with a space before the slash, as in
  // <Camera ID="5" />.
  const char* expected;
};

// Adds a table runner to the merge fixture. The rows of one test share a module and a working
// directory, yet stay independent, because each row starts by replacing the store document and the
// store file and clearing the received messages.
class ViewMergeTest : public MergeTest {
 protected:
  // Each row is merged twice from the same stored text: through the module, with publication, and
  // directly with every lookup an index. Both must give the one expected text, so a row also
  // guards against the two kinds of lookup drifting apart.
  void RunCases(const std::vector<ViewCase>& cases) {
    // A failed expectation does not leave this loop; the later rows still run, and one run can
    // report several broken rows.
    for (const ViewCase& row : cases) {
      // Publication is demanded of every row, even one whose delta changes nothing: the merge must
      // answer 0 and send exactly one message. The delta's root carries Delta="1" while the stored
      // and expected roots carry Delta="0", so a merge that copied the root's attribute would fail
      // here.
      ExpectMergedAndPublished(row.label, StoreOf(StoredContainer("Views", row.stored)),
                               DeltaOf(ModuleContainer("Views", row.delta)),
                               StoreOf(StoredContainer("Views", row.expected)));
    }
  }
};

// A named view first clears its level of stored views that share its name or have none, then is
// appended if it has any child node. That is why a replaced view moves to the end: V, F, W, V,
// nameless merged with a new V gives F, W, V. The Layout has to be picked from the namesakes
// before they are removed, and a nameless view is removed without being asked for one.
TEST_F(ViewMergeTest, ViewsAreReplacedWholeByName) {
  // Literals that follow one another without a comma form one string; only the commas separate the
  // four columns. A lost comma joins two columns and leaves expected null.
  RunCases({
      {"a view without Name changes nothing, even with children",
       R"(<View Name="V"><Camera ID="1" /></View><View><Camera ID="2" /></View>)",
       R"(<View><Camera ID="3" /></View>)",
       R"(<View Name="V"><Camera ID="1" /></View><View><Camera ID="2" /></View>)"},
      {"every namesake and every nameless view goes; the new view comes last",
       R"(<View Name="V"><Camera ID="1" /></View><Folder Name="F" />)"
       R"(<View Name="W"><Camera ID="2" /></View><View Name="V"><Camera ID="3" /></View>)"
       R"(<View><Camera ID="4" /></View>)",
       R"(<View Name="V"><Camera ID="5" /></View>)",
       R"(<Folder Name="F" /><View Name="W"><Camera ID="2" /></View>)"
       R"(<View Name="V"><Camera ID="5" /></View>)"},
      {"a childless view removes its namesakes and nameless views and adds nothing",
       R"(<View Name="V"><Camera ID="1" /></View><View><Camera ID="2" /></View>)"
       R"(<View Name="W"><Camera ID="3" /></View>)",
       R"(<View Name="V" />)", R"(<View Name="W"><Camera ID="3" /></View>)"},
      {"a view sent without Layout keeps the stored one, as its last child",
       R"(<View Name="V"><Layout Cols="2" /><Camera ID="1" /></View>)",
       R"(<View Name="V"><Camera ID="2" /><Camera ID="3" /></View>)",
       R"(<View Name="V"><Camera ID="2" /><Camera ID="3" /><Layout Cols="2" /></View>)"},
      {"a view that brings its own Layout replaces the old one",
       R"(<View Name="V"><Camera ID="1" /><Layout Cols="2" /></View>)",
       R"(<View Name="V"><Camera ID="2" /><Layout Cols="3" /></View>)",
       R"(<View Name="V"><Camera ID="2" /><Layout Cols="3" /></View>)"},
      {"the Layout comes from the first namesake that has one",
       R"(<View Name="V"><Camera ID="1" /></View><View Name="V"><Layout Cols="4" /></View>)"
       R"(<View Name="V"><Layout Cols="5" /></View>)",
       R"(<View Name="V"><Camera ID="3" /></View>)",
       R"(<View Name="V"><Camera ID="3" /><Layout Cols="4" /></View>)"},
      {"only the first Layout of that view is carried",
       R"(<View Name="V"><Layout Cols="1" /><Layout Cols="9" /></View>)",
       R"(<View Name="V"><Camera ID="3" /></View>)",
       R"(<View Name="V"><Camera ID="3" /><Layout Cols="1" /></View>)"},
      {"a text child is content too, and the Layout follows it",
       R"(<View Name="V"><Layout Cols="2" /></View>)", R"(<View Name="V">lobby</View>)",
       R"(<View Name="V">lobby<Layout Cols="2" /></View>)"},
      {"nameless stored views never give their Layout", R"(<View><Layout Cols="7" /></View>)",
       R"(<View Name="V"><Camera ID="1" /></View>)", R"(<View Name="V"><Camera ID="1" /></View>)"},
  });
}

// Unlike a view, a folder with content keeps its place and whatever the delta does not mention,
// and it leaves later namesakes and nameless folders alone; only a childless folder removes those.
// Inside a folder the same rules start again, so in the first row the childless B and G add
// nothing to the new F.
TEST_F(ViewMergeTest, FoldersAreMergedInPlace) {
  // The last row guards lookups that remember elements between siblings: F and its G are found,
  // removed and created again within one delta. A lookup still holding the old G would lose C or
  // bring A and B back; the result must hold C alone.
  RunCases({
      {"a new folder gets Name first, then the delta's attributes in order", "",
       R"(<Folder Color="red" Name="F" Icon="star"><View Name="A"><Camera ID="1" /></View>)"
       R"(<View Name="B" /><Folder Name="G" /></Folder>)",
       R"(<Folder Name="F" Color="red" Icon="star"><View Name="A"><Camera ID="1" /></View>)"
       R"(</Folder>)"},
      {"only the first namesake is merged into, and it keeps its place",
       R"(<Folder Name="F"><View Name="A"><Camera ID="1" /></View></Folder><View Name="Z" />)"
       R"(<Folder Name="F"><View Name="A"><Camera ID="2" /></View></Folder>)",
       R"(<Folder Name="F"><View Name="A"><Camera ID="3" /></View></Folder>)",
       R"(<Folder Name="F"><View Name="A"><Camera ID="3" /></View></Folder><View Name="Z" />)"
       R"(<Folder Name="F"><View Name="A"><Camera ID="2" /></View></Folder>)"},
      {"a childless folder removes its namesakes and nameless folders with their trees",
       R"(<Folder Name="F"><View Name="A"><Camera ID="1" /></View></Folder>)"
       R"(<Folder><View Name="B"><Camera ID="2" /></View></Folder>)"
       R"(<Folder Name="G"><View Name="C"><Camera ID="3" /></View></Folder><Folder Name="F" />)",
       R"(<Folder Name="F" />)",
       R"(<Folder Name="G"><View Name="C"><Camera ID="3" /></View></Folder>)"},
      {"attributes change in place; other attributes and children stay",
       R"(<Folder Name="F" Color="red" Icon="star"><View Name="A"><Camera ID="1" /></View>)"
       R"(<View Name="B"><Camera ID="2" /></View></Folder>)",
       R"(<Folder Name="F" Icon="moon" Order="2"><View Name="A"><Camera ID="9" /></View></Folder>)",
       R"(<Folder Name="F" Color="red" Icon="moon" Order="2"><View Name="B"><Camera ID="2" />)"
       R"(</View><View Name="A"><Camera ID="9" /></View></Folder>)"},
      {"nested folders are merged level by level",
       R"(<Folder Name="F"><Folder Name="G"><View Name="A"><Camera ID="1" /></View>)"
       R"(<View Name="B"><Camera ID="2" /></View></Folder></Folder>)",
       R"(<Folder Name="F"><Folder Name="G"><View Name="A" /></Folder></Folder>)",
       R"(<Folder Name="F"><Folder Name="G"><View Name="B"><Camera ID="2" /></View></Folder>)"
       R"(</Folder>)"},
      {"a folder without Name is skipped",
       R"(<Folder><View Name="A"><Camera ID="1" /></View></Folder>)",
       R"(<Folder><View Name="A" /></Folder>)",
       R"(<Folder><View Name="A"><Camera ID="1" /></View></Folder>)"},
      {"a nameless stored folder is passed over and stays",
       R"(<Folder><View Name="A"><Camera ID="1" /></View></Folder>)",
       R"(<Folder Name="F"><View Name="B"><Camera ID="2" /></View></Folder>)",
       R"(<Folder><View Name="A"><Camera ID="1" /></View></Folder>)"
       R"(<Folder Name="F"><View Name="B"><Camera ID="2" /></View></Folder>)"},
      {"the views of a level are merged before its folders", "",
       R"(<Folder Name="F"><View Name="X"><Camera ID="1" /></View></Folder>)"
       R"(<View Name="V"><Camera ID="2" /></View>)",
       R"(<View Name="V"><Camera ID="2" /></View>)"
       R"(<Folder Name="F"><View Name="X"><Camera ID="1" /></View></Folder>)"},
      {"a folder merged into, removed and sent again in one delta starts afresh",
       R"(<Folder Name="F"><Folder Name="G"><View Name="A"><Camera ID="1" /></View></Folder>)"
       R"(</Folder>)",
       R"(<Folder Name="F"><Folder Name="G"><View Name="B"><Camera ID="2" /></View></Folder>)"
       R"(</Folder><Folder Name="F" /><Folder Name="F"><Folder Name="G"><View Name="C">)"
       R"(<Camera ID="3" /></View></Folder></Folder>)",
       R"(<Folder Name="F"><Folder Name="G"><View Name="C"><Camera ID="3" /></View></Folder>)"
       R"(</Folder>)"},
  });
}

// The first tree in document order wins, whichever attribute matches: Username P with ID 9 goes
// into the stored Q with ID 9, which keeps its Username, although a P stands right after it. A
// created tree takes only its identifying attributes, so Role and the group's Name are dropped. A
// childless tree is no removal, unlike a childless view or folder.
TEST_F(ViewMergeTest, UserAndUserGroupTreesAreFoundOrCreated) {
  // Every tree is a level of its own: removing A from the tree of P leaves the container's A in
  // place, and the emptied tree stays. Where the delta sends Q before Top, Top still comes first
  // in the result, because both are appended and the container's views go first.
  RunCases({
      {"a tree found by Username keeps its ID",
       R"(<UserViews Username="P" ID="3"><View Name="A"><Camera ID="1" /></View></UserViews>)",
       R"(<UserViews Username="P"><View Name="B"><Camera ID="2" /></View></UserViews>)",
       R"(<UserViews Username="P" ID="3"><View Name="A"><Camera ID="1" /></View>)"
       R"(<View Name="B"><Camera ID="2" /></View></UserViews>)"},
      {"the first tree matching by either Username or ID is merged into",
       R"(<UserViews Username="Q" ID="9" /><UserViews Username="P" ID="3" />)",
       R"(<UserViews Username="P" ID="9"><View Name="A"><Camera ID="1" /></View></UserViews>)",
       R"(<UserViews Username="Q" ID="9"><View Name="A"><Camera ID="1" /></View></UserViews>)"
       R"(<UserViews Username="P" ID="3" />)"},
      {"a tree with neither Username nor ID changes nothing", R"(<UserViews Username="P" />)",
       R"(<UserViews><View Name="A"><Camera ID="1" /></View></UserViews>)",
       R"(<UserViews Username="P" />)"},
      {"an unknown user gets a tree with Username then ID, even an empty one", "",
       R"(<UserViews ID="12" Username="R" Role="guest" />)",
       R"(<UserViews Username="R" ID="12" />)"},
      {"a second tree for a new user finds the one just created", "",
       R"(<UserViews Username="R"><View Name="A"><Camera ID="1" /></View></UserViews>)"
       R"(<UserViews Username="R"><View Name="B"><Camera ID="2" /></View></UserViews>)",
       R"(<UserViews Username="R"><View Name="A"><Camera ID="1" /></View>)"
       R"(<View Name="B"><Camera ID="2" /></View></UserViews>)"},
      {"user group trees: one without ID is skipped, a new ID gets a tree with ID alone", "",
       R"(<UserGroupViews Name="ops"><View Name="A"><Camera ID="1" /></View></UserGroupViews>)"
       R"(<UserGroupViews ID="8" Name="ops"><View Name="A"><Camera ID="1" /></View>)"
       R"(</UserGroupViews>)",
       R"(<UserGroupViews ID="8"><View Name="A"><Camera ID="1" /></View></UserGroupViews>)"},
      {"a user group tree is found by ID; one without ID never matches",
       R"(<UserGroupViews><View Name="A"><Camera ID="1" /></View></UserGroupViews>)"
       R"(<UserGroupViews ID="8"><View Name="A"><Camera ID="2" /></View></UserGroupViews>)",
       R"(<UserGroupViews ID="8"><View Name="A"><Camera ID="3" /></View></UserGroupViews>)",
       R"(<UserGroupViews><View Name="A"><Camera ID="1" /></View></UserGroupViews>)"
       R"(<UserGroupViews ID="8"><View Name="A"><Camera ID="3" /></View></UserGroupViews>)"},
      {"the container's own views are merged before the user trees",
       R"(<UserViews Username="P" />)",
       R"(<UserViews Username="Q"><View Name="A"><Camera ID="1" /></View></UserViews>)"
       R"(<View Name="Top"><Camera ID="2" /></View>)",
       R"(<UserViews Username="P" /><View Name="Top"><Camera ID="2" /></View>)"
       R"(<UserViews Username="Q"><View Name="A"><Camera ID="1" /></View></UserViews>)"},
      {"a user's views leave the container's own level alone",
       R"(<View Name="A"><Camera ID="1" /></View>)"
       R"(<UserViews Username="P"><View Name="A"><Camera ID="2" /></View></UserViews>)",
       R"(<UserViews Username="P"><View Name="A" /></UserViews>)",
       R"(<View Name="A"><Camera ID="1" /></View><UserViews Username="P" />)"},
  });
}

}  // namespace
}  // namespace ambrel::test
