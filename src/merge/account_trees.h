// The stored view trees that account changes act on: the "UserViews" and
// "UserGroupViews" children of the stored "Views" container. Renames and
// removals act on every tree that matches, never only the first. As for
// ChildLookup, a plain scan (the reference) and an index give the same
// results.
#pragma once

#include <tinyxml.h>

#include <memory>
#include <string>

#include "merge/merge_context.h"

namespace ambrel::merge {

// The two kinds of trees an account change can remove by "ID".
inline constexpr const char* UserTreeName = "UserViews";
inline constexpr const char* UserGroupTreeName = "UserGroupViews";

class AccountTrees {
 public:
  virtual ~AccountTrees() = default;

  // Sets "Username" to newUsername, in its place, on every stored "UserViews"
  // whose "Username" equals username; their "ID" and trees stay. Does not
  // look for trees already under the new name, so two trees may then share
  // it. Returns true when at least one tree matched.
  virtual bool RenameUserTrees(const std::string& username, const std::string& newUsername) = 0;

  // Removes every stored "UserViews" whose "Username" equals username, with
  // its whole tree. Returns true when at least one was removed.
  virtual bool DropUserTrees(const std::string& username) = 0;

  // Removes every stored tree named treeName (UserTreeName or
  // UserGroupTreeName) whose "ID" equals id. Returns true when at least one
  // was removed.
  virtual bool DropTreesById(const char* treeName, const std::string& id) = 0;
};

// The trees under storedViews, for `questions` account changes; the policy
// decides between scan and index.
std::unique_ptr<AccountTrees> MakeAccountTrees(TiXmlElement& storedViews, LookupPolicy policy,
                                               size_t questions, xml::EditJournal& edits);

// The two implementations the choice above is made between.
std::unique_ptr<AccountTrees> MakeScanningAccountTrees(TiXmlElement& storedViews,
                                                       xml::EditJournal& edits);
std::unique_ptr<AccountTrees> MakeIndexedAccountTrees(TiXmlElement& storedViews,
                                                      xml::EditJournal& edits);

}  // namespace ambrel::merge
