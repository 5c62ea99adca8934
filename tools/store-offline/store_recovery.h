// Recovering what a damaged store file still holds. The recovery reads the
// file's markup, not its lines: start and end tags with their quoted
// values, comments, CDATA sections and other markup (markup_tokens.h), in
// whatever layout the file has. It follows the store's shape: the
// declaration, the root "Kalmo", its containers one level down and their
// entries below them (the account trees of "Views", "UserViews" and
// "UserGroupViews", hold entries of their own one level further down). Each
// entry is taken from its start tag to its matching end tag and read on its
// own as the store file is read; it is kept, printed as the module prints
// it, when it reads. Damage costs the entries it touches: after it the
// recovery goes on at the next tag that can only stand at the container or
// entry level, so nothing is taken for an entry that was part of another,
// and an entry is kept only in the container (and account tree) it was
// found in. The skeleton the module builds stands in for damaged root and
// container tags. Nothing is made up: every entry kept is an element of the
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
  // The entries whose start tags can still be read in the part, each
  // described as what is; empty when none can be named.
  std::vector<std::string> entries;
  // About how many more entries the part held whose start tags no longer
  // read (a page of zeros, say), by the size of the entries kept there.
  size_t unnamedAbout = 0;
};

struct Recovery {
  // The store file to write.
  std::string text;
  // The damaged file loads as it is: text is what the module's next save
  // would write of it, and nothing was dropped or rebuilt.
  bool loadedAsItIs = false;
  size_t keptEntries = 0;
  std::vector<DroppedPart> dropped;
  // Parts of the skeleton made anew as the module makes them, one line each.
  std::vector<std::string> rebuilt;
};

// Recovers the store held by bytes, the whole content of a store file.
// Throws std::bad_alloc when memory runs out.
Recovery RecoverStore(const std::string& bytes);

// The memory a recovery of a file of size bytes takes at its peak, at most:
// the file, what is kept of it printed, and the recovered text.
size_t RecoveryMemoryBound(size_t size);

}  // namespace ambrel::offline
