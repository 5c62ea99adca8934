// Account changes: renames and removals of users, LDAP accounts and user
// groups, carried into the stored view trees.
#include "merge/account_changes.h"

#include "merge/account_trees.h"
#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

// Rename first; a removal only when the rename changed nothing, so an entry
// that both renames and deletes keeps the trees under the new name.
bool ApplyUserEntry(const TiXmlElement& entry, bool removal, AccountTrees& trees) {
  const std::string* username = AttributeText(entry, "Username");
  if (username == nullptr) return false;
  const std::string* newUsername = AttributeText(entry, "NewUsername");
  bool changed = false;
  if (newUsername != nullptr && *newUsername != *username) {
    changed = trees.RenameUserTrees(*username, *newUsername);
  }
  if (removal && !changed) changed = trees.DropUserTrees(*username);
  return changed;
}

bool ApplyRemovalById(const TiXmlElement& entry, bool removal, const char* treeName,
                      AccountTrees& trees) {
  const std::string* id = AttributeText(entry, "ID");
  if (id == nullptr || !removal) return false;
  return trees.DropTreesById(treeName, *id);
}

bool ApplyEntry(const TiXmlElement& entry, AccountTrees& trees) {
  if (!ReadsNonZero(entry, "Validated")) return false;
  const bool removal = ReadsNonZero(entry, "Delete");
  const std::string& kind = entry.ValueStr();
  if (kind == "User") return ApplyUserEntry(entry, removal, trees);
  if (kind == "LDAP") return ApplyRemovalById(entry, removal, UserTreeName, trees);
  if (kind == "UserGroup") return ApplyRemovalById(entry, removal, UserGroupTreeName, trees);
  return false;
}

size_t CountEntries(const TiXmlElement& users) {
  size_t count = 0;
  for (const TiXmlElement* child = users.FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    ++count;
  }
  return count;
}

}  // namespace

bool ApplyUserChanges(const TiXmlElement& users, const MergeContext& context) {
  if (context.storeRoot == nullptr) return false;
  TiXmlElement* storedViews = context.storeRoot->FirstChildElement("Views");
  if (storedViews == nullptr) return false;
  AccountTrees trees(*storedViews, context.lookupPolicy, CountEntries(users), context.edits);
  bool changed = false;
  for (const TiXmlElement* entry = users.FirstChildElement(); entry != nullptr;
       entry = entry->NextSiblingElement()) {
    if (ApplyEntry(*entry, trees)) changed = true;
  }
  return changed;
}

}  // namespace ambrel::merge
