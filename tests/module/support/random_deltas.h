// Pseudo-random deltas of every kind a host sends, drawn for the store as it
// stands: most of them address the groups, layouts, entries, users and user
// groups the store holds, the rest add new ones. The same seed and the same
// stores give the same deltas on every run and on both architectures.
#pragma once

#include <tinyxml.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "splitmix_random.h"

namespace ambrel::test {

// What a delta holds, counted per delta that holds it.
enum class DeltaTrait : size_t {
  PlainGroup,
  MapGroup,
  GroupRemoval,
  Layout,
  LayoutRemoval,
  SectionEntry,  // the first of seven, one per row of the section table
  EntryRemoval = SectionEntry + 7,
  ViewUnderViews,
  FolderUnderViews,
  UserTree,
  UserGroupTree,
  NestedFolder,
  ViewRemoval,
  FolderRemoval,
  UserRename,
  UserRemoval,
  AccountRemoval,
  UserGroupRemoval,
  Escapes,
  ControlCharacters,
  NonAscii,
  Comment,
  Text,
  Cdata,
  Repeat,
  NoChange,
  Refused,
  Count,
};
inline constexpr size_t DeltaTraitCount = static_cast<size_t>(DeltaTrait::Count);

// The name of a trait, for messages.
std::string DeltaTraitName(size_t trait);

struct RandomDelta {
  std::string text;
  // The module must refuse it (-1): it does not parse, or the store could
  // not carry it.
  bool refused = false;
  // The module must take it (0) and publish nothing.
  bool changesNothing = false;
};

class RandomDeltas {
 public:
  explicit RandomDeltas(uint64_t seed) : random_(seed) {}

  // The next delta for the store whose root element is storeRoot.
  RandomDelta Next(const TiXmlElement& storeRoot);

  // How many of the deltas so far held each trait.
  const std::array<size_t, DeltaTraitCount>& counts() const { return counts_; }

 private:
  struct User {
    std::string username;  // empty when the stored tree has none
    std::string id;
  };
  // The names the store holds, read before each delta.
  struct StoreNames {
    std::vector<std::pair<std::string, bool>> groups;  // name, map group
    std::vector<std::string> layouts;
    std::vector<User> users;
    std::vector<std::string> userGroups;
    std::array<std::vector<std::string>, 7> entries;  // IDs by section row
  };

  void ReadNames(const TiXmlElement& root);
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(random_.Next() % bound); }
  bool Percent(uint32_t percent) { return Below(100) < percent; }
  void Mark(DeltaTrait trait) { marked_[static_cast<size_t>(trait)] = true; }
  // Mostly a name the store holds, else a new one.
  std::string Pick(const std::vector<std::string>& stored, const char* prefix);
  // A fresh name no stored element has yet.
  std::string NewName(const char* prefix);
  // A value drawn from the values operators type, as the delta writes it.
  std::string DrawValue();
  // An attribute with a drawn value.
  std::string Attribute(const char* name);
  std::string Attribute(const char* name, const std::string& value);
  // What an element holds besides its child elements, now and then.
  std::string Extras();

  // count elements of that name, each naming a camera.
  std::string Cameras(const char* element, uint32_t count);
  // A whole delta text around content, its root's "Delta" as given; now and
  // then a declaration and a comment in front.
  std::string Document(const char* delta, const std::string& content);
  // A delta of one to three containers; it may still change nothing (an
  // account change for no stored tree, say).
  std::string Changing();
  // One container each, addressed to the module.
  std::string Groups();
  std::string Layouts();
  std::string Section(size_t row);
  std::string Views();
  std::string ViewLevel(int depth, bool underViews);
  std::string View(const std::string& name);
  std::string Users();
  // Deltas that must change nothing, and deltas the module must refuse.
  std::string Unchanging();
  std::string Refusal();

  generator::SplitMixRandom random_;
  StoreNames names_;
  std::array<bool, DeltaTraitCount> marked_{};
  std::array<size_t, DeltaTraitCount> counts_{};
  std::vector<RandomDelta> sent_;
  uint64_t created_ = 0;
};

}  // namespace ambrel::test
