// Groups and layouts: identity by "Name" (and "Map" presence for groups),
// removal of namesakes and nameless elements, the order replaced elements end
// up in, and childless delta elements as removals.
#include <gtest/gtest.h>

#include "merge/merge_fixture.h"

namespace ambrel::test {
namespace {

// One case: the content of the stored container, of the delta's module
// container, and of the stored container expected afterwards.
struct ContainerCase {
  // Passed on with each expectation, so it names the row in a failure; the comparison with indexed
  // lookups prints it followed by " (indexed lookups)".
  const char* label;
  // Only the inner XML: RunCases adds the container element. An empty string therefore means an
  // existing container without children, not a store that lacks the container.
  const char* stored;
  // Sent inside one container with the module's ID 720896, so no row here covers a container
  // addressed elsewhere.
  const char* delta;
  // Compared as text, not as a tree. Attribute order, the space before "/>" and the order of
  // siblings must all match the compact form, which is how a row proves where a replaced element
  // ends up.
  const char* expected;
};

// Adds only the wrapping of table rows to MergeTest; the merge, the publication check and the
// second merge with indexed lookups come from ExpectMergedAndPublished.
class GroupLayoutMergeTest : public MergeTest {
 protected:
  // The container name selects the wrapping on both sides: StoredContainer gives "Groups" the
  // IsSupported mark and leaves it off "Layouts", while the delta container carries just the ID. A
  // wrong mark in the stored text would show up as a difference once publishing adds it.
  void RunCases(const std::string& container, const std::vector<ContainerCase>& cases) {
    // Rows share one fixture object but not their state: each starts with Store(), which replaces
    // the document and the store file and clears the received messages.
    for (const ContainerCase& row : cases) {
      // Rows whose delta changes nothing go through the same check, so they too expect a result of
      // 0 and exactly one publication.
      ExpectMergedAndPublished(row.label, StoreOf(StoredContainer(container, row.stored)),
                               DeltaOf(ModuleContainer(container, row.delta)),
                               StoreOf(StoredContainer(container, row.expected)));
    }
  }
};

// Identity is the pair of Name and whether Map is present, not what Map holds. With stored A, B
// and A Map="plan.png", a sent plain A drops the first, keeps the map group and lands last: B, map
// A, new A. Map="" still counts as present, which is why the childless A leaves that group
// standing.
TEST_F(GroupLayoutMergeTest, GroupsAreIdentifiedByNameAndMapPresence) {
  // Nameless groups are treated differently on the two sides: a nameless stored group goes when a
  // childless named group arrives, but a nameless delta group does nothing. Delta groups apply one
  // after another to the store, so a sent A followed by a childless A leaves no A behind.
  RunCases(
      "Groups",
      {
          {"a replaced group moves to the end",
           R"(<Group Name="A"><Camera ID="1" /></Group><Group Name="B"><Camera ID="2" /></Group>)",
           R"(<Group Name="A"><Camera ID="3" /></Group>)",
           R"(<Group Name="B"><Camera ID="2" /></Group><Group Name="A"><Camera ID="3" /></Group>)"},
          {"a plain group leaves the map group of the same name alone",
           R"(<Group Name="A"><Camera ID="1" /></Group><Group Name="B"><Camera ID="2" /></Group>)"
           R"(<Group Name="A" Map="plan.png"><Camera ID="3" /></Group>)",
           R"(<Group Name="A"><Camera ID="4" /></Group>)",
           R"(<Group Name="B"><Camera ID="2" /></Group>)"
           R"(<Group Name="A" Map="plan.png"><Camera ID="3" /></Group>)"
           R"(<Group Name="A"><Camera ID="4" /></Group>)"},
          {"a map group replaces the map group whatever the Map values",
           R"(<Group Name="A"><Camera ID="1" /></Group>)"
           R"(<Group Name="A" Map="old.png"><Camera ID="2" /></Group>)",
           R"(<Group Name="A" Map="new.png"><Camera ID="3" /></Group>)",
           R"(<Group Name="A"><Camera ID="1" /></Group>)"
           R"(<Group Name="A" Map="new.png"><Camera ID="3" /></Group>)"},
          {"a childless group removes plain namesakes and nameless groups, not map groups",
           R"(<Group Name="A"><Camera ID="1" /></Group><Group><Camera ID="2" /></Group>)"
           R"(<Group Name="A" Map=""><Camera ID="3" /></Group><Group Name="A" />)",
           R"(<Group Name="A" />)", R"(<Group Name="A" Map=""><Camera ID="3" /></Group>)"},
          {"a group without Name changes nothing, even with children",
           R"(<Group Name="A"><Camera ID="1" /></Group><Group><Camera ID="2" /></Group>)",
           R"(<Group><Camera ID="9" /></Group>)",
           R"(<Group Name="A"><Camera ID="1" /></Group><Group><Camera ID="2" /></Group>)"},
          {"names are compared byte for byte",
           R"(<Group Name="a"><Camera ID="1" /></Group><Group Name="A "><Camera ID="2" /></Group>)",
           R"(<Group Name="A" />)",
           R"(<Group Name="a"><Camera ID="1" /></Group>)"
           R"(<Group Name="A "><Camera ID="2" /></Group>)"},
          {"an empty Name is a name like any other",
           R"(<Group Name=""><Camera ID="1" /></Group><Group Name="A"><Camera ID="2" /></Group>)",
           R"(<Group Name="" />)", R"(<Group Name="A"><Camera ID="2" /></Group>)"},
          {"a new group is appended", R"(<Group Name="A"><Camera ID="1" /></Group>)",
           R"(<Group Name="C"><Camera ID="5" /></Group>)",
           R"(<Group Name="A"><Camera ID="1" /></Group><Group Name="C"><Camera ID="5" /></Group>)"},
          {"into an empty container", "", R"(<Group Name="C"><Camera ID="5" /></Group>)",
           R"(<Group Name="C"><Camera ID="5" /></Group>)"},
          {"a text child makes a replacement, not a removal",
           R"(<Group Name="A"><Camera ID="1" /></Group>)", R"(<Group Name="A">lobby</Group>)",
           R"(<Group Name="A">lobby</Group>)"},
          {"a later delta group replaces the copy of an earlier one", "",
           R"(<Group Name="A"><Camera ID="1" /></Group><Group Name="A"><Camera ID="2" /></Group>)",
           R"(<Group Name="A"><Camera ID="2" /></Group>)"},
          {"a later childless delta group removes the copy of an earlier one",
           R"(<Group Name="B"><Camera ID="1" /></Group>)",
           R"(<Group Name="A"><Camera ID="1" /></Group><Group Name="A" />)",
           R"(<Group Name="B"><Camera ID="1" /></Group>)"},
          {"children of other names are ignored", R"(<Group Name="A"><Camera ID="1" /></Group>)",
           R"(<Layout Name="A" /><Folder Name="A" />)",
           R"(<Group Name="A"><Camera ID="1" /></Group>)"},
      });
}

// Differs from the group rules in ignoring Map: a stored Grid with Map="x" is replaced by a sent
// Grid without it, where two groups would have stayed side by side.
TEST_F(GroupLayoutMergeTest, LayoutsAreIdentifiedByNameAlone) {
  // The last row separates the two effects of a removal. Quad matches no stored layout, yet the
  // nameless one still goes and Grid stays, so finding no namesake must not end the removal early.
  RunCases(
      "Layouts",
      {
          {"a replaced layout moves to the end",
           R"(<Layout Name="Grid"><Cell /></Layout><Layout Name="Wall"><Cell /></Layout>)",
           R"(<Layout Name="Grid"><Cell /><Cell /></Layout>)",
           R"(<Layout Name="Wall"><Cell /></Layout><Layout Name="Grid"><Cell /><Cell /></Layout>)"},
          {"Map takes no part in a layout's identity",
           R"(<Layout Name="Grid" Map="x"><Cell /></Layout>)",
           R"(<Layout Name="Grid"><Row /></Layout>)", R"(<Layout Name="Grid"><Row /></Layout>)"},
          {"a childless layout removes every namesake and every nameless layout",
           R"(<Layout Name="Grid"><Cell /></Layout><Layout><Cell /></Layout>)"
           R"(<Layout Name="Wall"><Cell /></Layout><Layout Name="Grid" />)",
           R"(<Layout Name="Grid" />)", R"(<Layout Name="Wall"><Cell /></Layout>)"},
          {"a layout without Name changes nothing", R"(<Layout><Cell /></Layout>)",
           R"(<Layout><Row /></Layout>)", R"(<Layout><Cell /></Layout>)"},
          {"a new layout is appended", R"(<Layout Name="Grid"><Cell /></Layout>)",
           R"(<Layout Name="Quad"><Cell /></Layout>)",
           R"(<Layout Name="Grid"><Cell /></Layout><Layout Name="Quad"><Cell /></Layout>)"},
          {"a removal of a name the store lacks still removes nameless layouts",
           R"(<Layout><Cell /></Layout><Layout Name="Grid"><Cell /></Layout>)",
           R"(<Layout Name="Quad" />)", R"(<Layout Name="Grid"><Cell /></Layout>)"},
      });
}

}  // namespace
}  // namespace ambrel::test
