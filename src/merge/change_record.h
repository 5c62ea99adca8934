// What one delta did to the store: the five indicators that decide whether
// the store is published after the merge.
#pragma once

namespace ambrel::merge {

struct ChangeRecord {
  // A module "Groups", "Views" or "Layouts" container was found: set by its
  // mere presence, even when nothing in it matched.
  bool groups = false;
  bool views = false;
  bool layouts = false;
  // Some module section container held at least one entry of its row.
  bool sections = false;
  // An account change renamed or removed a stored view tree.
  bool accounts = false;

  bool Any() const { return groups || views || layouts || sections || accounts; }
};

}  // namespace ambrel::merge
