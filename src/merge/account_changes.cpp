// Account changes: renames and removals of users, LDAP accounts and user
// groups, carried into the stored view trees.
#include "merge/account_changes.h"

#include "ambrel/store_schema.h"
#include "merge/account_trees.h"
#include "merge/element_reading.h"

namespace ambrel::merge {
namespace {

// Rename first; a removal only when the rename changed nothing, so an entry
// that both renames and deletes keeps the trees under the new name.
bool ApplyUserEntry(const TiXmlElement& entry, bool removal, AccountTrees& trees) {
  const std::string* username = AttributeText(entry, AMBREL_USERNAME_ATTRIBUTE);
  if (username == nullptr) return false;
  const std::string* newUsername = AttributeText(entry, AMBREL_NEW_USERNAME_ATTRIBUTE);
  bool changed = false;
  if (newUsername != nullptr && *newUsername != *username) {
    changed = trees.RenameUserTrees(*username, *newUsername);
  }
  if (removal && !changed) changed = trees.RemoveUserTrees(*username);
  return changed;
}

bool ApplyRemovalById(const TiXmlElement& entry, bool removal, const char* treeName,
                      AccountTrees& trees) {
  const std::string* id = AttributeText(entry, AMBREL_ID_ATTRIBUTE);
  if (id == nullptr || !removal) return false;
  return trees.RemoveTreesById(treeName, *id);
}

bool ApplyEntry(const TiXmlElement& entry, AccountTrees& trees) {
  if (!ReadsNonZero(entry, AMBREL_VALIDATED_ATTRIBUTE)) return false;
  const bool removal = ReadsNonZero(entry, AMBREL_DELETE_ATTRIBUTE);
  const std::string& kind = entry.ValueStr();
  if (kind == AMBREL_USER_ELEMENT) return ApplyUserEntry(entry, removal, trees);
  if (kind == AMBREL_LDAP_ACCOUNT_ELEMENT)
    return ApplyRemovalById(entry, removal, AMBREL_USER_VIEWS_ELEMENT, trees);
  if (kind == AMBREL_USER_GROUP_ELEMENT)
    return ApplyRemovalById(entry, removal, AMBREL_USER_GROUP_VIEWS_ELEMENT, trees);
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
  TiXmlElement* storedViews = context.storeRoot->FirstChildElement(AMBREL_VIEWS_ELEMENT);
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
