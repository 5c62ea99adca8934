// The stored view trees that account changes act on: the "UserViews" and
// "UserGroupViews" children of the stored "Views" container. Renames and
// removals act on every tree that matches, never only the first. They are
// made by a plain scan (the reference) or through child indexes over the
// trees, with the same results.
#pragma once

#include <tinyxml.h>

#include <optional>
#include <string>

#include "merge/child_index.h"
#include "merge/merge_context.h"

namespace ambrel::merge {

class AccountTrees {
 public:
  // The trees under storedViews, for `questions` account changes; the policy
  // decides between scan and index.
  AccountTrees(TiXmlElement& storedViews, LookupPolicy policy, size_t questions,
               xml::EditJournal& edits);

  // Sets "Username" to newUsername, in its place, on every stored "UserViews"
  // whose "Username" equals username; their "ID" and trees stay. Does not
  // look for trees already under the new name, so two trees may then share
  // it. Returns true when at least one tree matched.
  bool RenameUserTrees(const std::string& username, const std::string& newUsername);

  // Removes every stored "UserViews" whose "Username" equals username, with
  // its whole tree. Returns true when at least one was removed.
  bool RemoveUserTrees(const std::string& username);

  // Removes every stored tree named treeName (AMBREL_USER_VIEWS_ELEMENT or
  // AMBREL_USER_GROUP_VIEWS_ELEMENT) whose "ID" equals id. Returns true when at least one
  // was removed.
  bool RemoveTreesById(const char* treeName, const std::string& id);

 private:
  // The user trees by "Username" and by "ID", and the user group trees by
  // "ID". A tree taken through one key leaves the chain of the other too;
  // as every change acts on all trees of one value, the order inside a chain
  // does not matter, and renamed trees join their new name's chain at its end.
  struct Indexes {
    explicit Indexes(TiXmlElement& storedViews);
    ChildIndex userTrees;
    ChildIndex groupTrees;
  };

  bool RemoveWhere(const char* treeName, const char* attribute, const std::string& value);
  bool RemoveTaken(ChildIndex& index, const std::string& value, ChildIndex::Attribute attribute);

  TiXmlElement& storedViews_;
  xml::EditJournal& edits_;
  std::optional<Indexes> indexes_;
};

}  // namespace ambrel::merge
