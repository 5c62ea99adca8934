// Recovering what a damaged store file still holds. The module writes the
// store file itself, in the indented form: a declaration, the root "Kalmo",
// its containers one level down and their entries, whole elements one after
// another, below them (the account trees of "Views", "UserViews" and
// "UserGroupViews", hold entries of their own one level further down). The
// recovery follows that shape line by line: it tracks the container (and
// account tree) it is in by their start and end tags, takes every entry as
// the run of lines from its start tag to the end tag at its level, and keeps
// an entry only when those lines read on their own as exactly the element
// the module would print there. Damage therefore costs the entries it
// touches, and the skeleton the module builds stands in for damaged root and
// container tags. Nothing is made up: every entry kept is bytes of the
// damaged file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ambrel::offline {

// A part of the damaged file that the recovered store does not hold.
struct DroppedPart {
  std::string where;  // "Groups", "Views/UserViews Username=\"u\"", "" at the top level
  std::string what;   // "Group Name=\"Lobby\"", or "" when no element can be named
  size_t begin = 0;   // byte range in the damaged file
  size_t end = 0;
  std::string why;
};

struct Recovery {
  // The store file to write; empty when failure is set.
  std::string text;
  // The damaged file loads as it is: text is what the module's next save
  // would write of it, and nothing was dropped or rebuilt.
  bool loadedAsItIs = false;
  size_t keptEntries = 0;
  std::vector<DroppedPart> dropped;
  // Parts of the skeleton made anew as the module makes them, one line each.
  std::vector<std::string> rebuilt;
  // Why no store could be made (a fault of the recovery: its text did not
  // load as printed).
  std::string failure;
};

// Recovers the store held by bytes, the whole content of a store file.
Recovery RecoverStore(const std::string& bytes);

}  // namespace ambrel::offline
