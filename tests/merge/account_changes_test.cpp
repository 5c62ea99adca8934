// Account changes: user renames and removals, LDAP account and user group
// removals carried into the stored view trees; which entries count, the
// rename-before-removal rule, every validated entry taking effect, and which
// deltas publish.
#include <gtest/gtest.h>

#include "merge/merge_fixture.h"

namespace ambrel::test {
namespace {

// One case: the content of the stored "Views" container, of the delta's
// "Users" element, of the stored "Views" expected afterwards, and whether the
// delta publishes the store. A delta that does not publish must leave the
// store as it was.
struct AccountCase {
  const char* label;
  const char* stored;
  // May also hold LDAP and UserGroup entries, which stand beside the User entries in the same
  // element.
  const char* users;
  const char* expected;
  bool publishes;
};

class AccountChangesTest : public MergeTest {
 protected:
  // Each row loads its own store, so no row depends on what an earlier one left behind. The Users
  // element is built without an ID: account changes are not addressed to a module the way the
  // containers are.
  void RunCases(const std::vector<AccountCase>& cases) {
    for (const AccountCase& row : cases) {
      const std::string stored = StoreOf(StoredContainer("Views", row.stored));
      const std::string delta = DeltaOf(Element("Users", "", row.users));
      if (row.publishes) {
        ExpectMergedAndPublished(row.label, stored, delta,
                                 StoreOf(StoredContainer("Views", row.expected)));
      } else {
        Store(stored);
        // A delta that changes nothing is still a success and answers 0; only the missing
        // publication tells it from one that took effect.
        EXPECT_EQ(0, Merge(delta)) << row.label;
        EXPECT_EQ(stored, StoreText()) << row.label;
        // The store was compared with the row's stored text, so the expected text would otherwise
        // go unread here. This catches a row whose table entry contradicts its own publishes flag.
        EXPECT_STREQ(row.stored, row.expected) << row.label << ": a row that does not publish";
        ExpectNothingPublished(row.label);
      }
    }
  }
};

// Stored trees used by several cases.
constexpr const char* TreesOfPAndR =
    R"(<UserViews Username="P" ID="3"><View Name="A"><Camera ID="1" /></View></UserViews>)"
    R"(<UserViews ID="4" Username="P" /><UserViews Username="R" ID="5" />)";

// P owns two trees, with IDs 3 and 4 and their attributes in different order, and R owns one with
// ID 5. An entry counts when its Validated reads as a nonzero number: 1 and 7 do, while 0, "yes"
// and a missing attribute do not. Trees are matched by Username alone, so a tree with ID="P" and
// no Username is left alone.
TEST_F(AccountChangesTest, UserEntriesRenameOrRemoveTheUsersTrees) {
  // A NewUsername that differs from Username makes the entry a rename, and its Delete is then
  // ignored even when no tree matches. R to S with Delete leaves tree 5 in place under the name S.
  // R to R is no rename, so Delete decides: with it tree 5 goes, without it nothing happens and
  // nothing is published. A rename never joins trees: P to Q beside an existing Q leaves two trees
  // named Q, each with its own ID.
  RunCases({
      {"an entry without Validated changes nothing", TreesOfPAndR,
       R"(<User Username="P" NewUsername="Q" Delete="1" />)", TreesOfPAndR, false},
      {"an entry with Validated 0 changes nothing", TreesOfPAndR,
       R"(<User Validated="0" Username="P" NewUsername="Q" Delete="1" />)", TreesOfPAndR, false},
      {"a Validated that is not a number changes nothing", TreesOfPAndR,
       R"(<User Validated="yes" Username="P" Delete="1" />)", TreesOfPAndR, false},
      {"a rename reaches every tree of the user; ID and tree stay", TreesOfPAndR,
       R"(<User Validated="1" Username="P" NewUsername="Q" />)",
       R"(<UserViews Username="Q" ID="3"><View Name="A"><Camera ID="1" /></View></UserViews>)"
       R"(<UserViews ID="4" Username="Q" /><UserViews Username="R" ID="5" />)",
       true},
      {"a rename of a user without trees changes nothing", TreesOfPAndR,
       R"(<User Validated="1" Username="X" NewUsername="Q" />)", TreesOfPAndR, false},
      {"a removal takes every tree of the user", TreesOfPAndR,
       R"(<User Validated="1" Username="P" Delete="1" />)", R"(<UserViews Username="R" ID="5" />)",
       true},
      {"a rename with Delete renames and does not remove", TreesOfPAndR,
       R"(<User Validated="1" Username="R" NewUsername="S" Delete="1" />)",
       R"(<UserViews Username="P" ID="3"><View Name="A"><Camera ID="1" /></View></UserViews>)"
       R"(<UserViews ID="4" Username="P" /><UserViews Username="S" ID="5" />)",
       true},
      {"a rename with Delete of a user without trees changes nothing", TreesOfPAndR,
       R"(<User Validated="1" Username="X" NewUsername="S" Delete="1" />)", TreesOfPAndR, false},
      {"a new name equal to the old one with Delete is a removal", TreesOfPAndR,
       R"(<User Validated="7" Username="R" NewUsername="R" Delete="1" />)",
       R"(<UserViews Username="P" ID="3"><View Name="A"><Camera ID="1" /></View></UserViews>)"
       R"(<UserViews ID="4" Username="P" />)",
       true},
      {"a new name equal to the old one without Delete changes nothing", TreesOfPAndR,
       R"(<User Validated="1" Username="R" NewUsername="R" />)", TreesOfPAndR, false},
      {"NewUsername without Username changes nothing", TreesOfPAndR,
       R"(<User Validated="1" NewUsername="P" Delete="1" />)", TreesOfPAndR, false},
      {"a rename onto a user who has trees leaves both under the new name",
       R"(<UserViews Username="P" ID="1" /><UserViews Username="Q" ID="2" />)",
       R"(<User Validated="1" Username="P" NewUsername="Q" />)",
       R"(<UserViews Username="Q" ID="1" /><UserViews Username="Q" ID="2" />)", true},
      {"stored trees without Username are never renamed or removed", R"(<UserViews ID="P" />)",
       R"(<User Validated="1" Username="P" Delete="1" />)", R"(<UserViews ID="P" />)", false},
  });
}

// Entries work one by one on the trees as the previous entry left them, not on the names the store
// began with.
TEST_F(AccountChangesTest, EveryValidatedEntryTakesEffectInOrder) {
  // In the third row both P trees become Q, then T, and only then does R become P; that last P
  // stays, because the entry renaming P has already run. Looking up the original names instead
  // would give Q, Q and P. In the fourth row LDAP ID 5 takes R's tree, the rename of R finds
  // nothing, and the removal of P takes trees 3 and 4, which leaves Views empty.
  RunCases({
      {"two renames both take effect", TreesOfPAndR,
       R"(<User Validated="1" Username="P" NewUsername="Q" />)"
       R"(<User Validated="1" Username="R" NewUsername="S" />)",
       R"(<UserViews Username="Q" ID="3"><View Name="A"><Camera ID="1" /></View></UserViews>)"
       R"(<UserViews ID="4" Username="Q" /><UserViews Username="S" ID="5" />)",
       true},
      {"an entry that matches nothing does not stop a later one", TreesOfPAndR,
       R"(<User Validated="1" Username="X" NewUsername="Y" />)"
       R"(<User Validated="1" Username="R" Delete="1" />)",
       R"(<UserViews Username="P" ID="3"><View Name="A"><Camera ID="1" /></View></UserViews>)"
       R"(<UserViews ID="4" Username="P" />)",
       true},
      {"a later entry sees the names given by an earlier one", TreesOfPAndR,
       R"(<User Validated="1" Username="P" NewUsername="Q" />)"
       R"(<User Validated="1" Username="Q" NewUsername="T" />)"
       R"(<User Validated="1" Username="R" NewUsername="P" />)",
       R"(<UserViews Username="T" ID="3"><View Name="A"><Camera ID="1" /></View></UserViews>)"
       R"(<UserViews ID="4" Username="T" /><UserViews Username="P" ID="5" />)",
       true},
      {"a user removed by LDAP ID is no longer there to rename", TreesOfPAndR,
       R"(<LDAP Validated="1" ID="5" Delete="1" />)"
       R"(<User Validated="1" Username="R" NewUsername="Z" />)"
       R"(<User Validated="1" Username="P" Delete="1" />)",
       "", true},
  });
}

TEST_F(AccountChangesTest, LdapAndUserGroupEntriesRemoveTreesById) {
  // The IDs overlap on purpose: 5 belongs to the users P and R and to one group tree, 8 to the
  // user Q and to two group trees. A removal that ignored the kind of tree would take too much and
  // fail its row.
  constexpr const char* stored =
      R"(<UserViews Username="P" ID="5" /><UserViews Username="Q" ID="8" />)"
      R"(<UserViews Username="R" ID="5" />)"
      R"(<UserGroupViews ID="8"><View Name="A" /></UserGroupViews>)"
      R"(<UserGroupViews ID="5" /><UserGroupViews ID="8" />)";
  // LDAP ID 5 takes the trees of P and R but leaves group tree 5, and UserGroup ID 8 takes both
  // group trees, one of them with a view inside, but leaves Q. In the last row the entries carry
  // Validated, Delete and a matching ID or Username, so the element name alone keeps them out;
  // names are compared with their case, and Group is not UserGroup.
  RunCases({
      {"an LDAP removal takes every user tree of that ID, whatever its Username", stored,
       R"(<LDAP Validated="1" ID="5" Delete="1" />)",
       R"(<UserViews Username="Q" ID="8" />)"
       R"(<UserGroupViews ID="8"><View Name="A" /></UserGroupViews>)"
       R"(<UserGroupViews ID="5" /><UserGroupViews ID="8" />)",
       true},
      {"an LDAP entry without Delete changes nothing", stored, R"(<LDAP Validated="1" ID="5" />)",
       stored, false},
      {"an LDAP entry without ID changes nothing", stored, R"(<LDAP Validated="1" Delete="1" />)",
       stored, false},
      {"a user group removal takes every group tree of that ID, no user tree", stored,
       R"(<UserGroup Validated="1" ID="8" Delete="1" />)",
       R"(<UserViews Username="P" ID="5" /><UserViews Username="Q" ID="8" />)"
       R"(<UserViews Username="R" ID="5" /><UserGroupViews ID="5" />)",
       true},
      {"a user group removal of an unknown ID changes nothing", stored,
       R"(<UserGroup Validated="1" ID="9" Delete="1" />)", stored, false},
      {"entries of other names are ignored", stored,
       R"(<Group Validated="1" ID="5" Delete="1" /><user Validated="1" Username="P" Delete="1" />)"
       R"(<ldap Validated="1" ID="5" Delete="1" />)",
       stored, false},
  });
}

TEST_F(AccountChangesTest, OnlyTheFirstUsersElementDirectlyUnderTheRootIsRead) {
  const std::string stored = StoreOf(StoredContainer("Views", TreesOfPAndR));
  // Both removals would take P's trees if they were read. The first sits in a Groups container
  // with ID 5, which is not the module's, so the container itself gives no reason to publish
  // either. In the second delta the empty first Users element ends the search, and the one after
  // it is not tried.
  const std::vector<std::pair<const char*, std::string>> deltas = {
      {"a Users element inside a container",
       DeltaOf(Element("Groups", "ID=\"5\"",
                       R"(<Users><User Validated="1" Username="P" Delete="1" /></Users>)"))},
      {"a second Users element",
       DeltaOf(R"(<Users /><Users><User Validated="1" Username="P" Delete="1" /></Users>)")},
  };
  for (const auto& [label, delta] : deltas) {
    // The store is loaded again for each delta, so a removal wrongly made by the first could not
    // hide in the second.
    Store(stored);
    EXPECT_EQ(0, Merge(delta)) << label;
    EXPECT_EQ(stored, StoreText()) << label;
    ExpectNothingPublished(label);
  }
}

}  // namespace
}  // namespace ambrel::test
