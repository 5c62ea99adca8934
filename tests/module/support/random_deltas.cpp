// The generator of random deltas: the store's names read before each delta,
// one function per container, and the texts of deltas that change nothing
// and of deltas the module refuses.
#include "module/support/random_deltas.h"

#include <utility>

#include "store/store_document.h"

namespace ambrel::test {
namespace {

// Indexed by the value of DeltaTrait, so the order must be the enum's. The seven names from
// "SuspectTracking" to "ApplicationLayout" stand at 5 to 11, one per row of the section table, and
// "entry removal" follows at 12.
const char* const TraitNames[] = {"plain group",
                                  "map group",
                                  "group removal",
                                  "layout",
                                  "layout removal",
                                  "SuspectTracking",
                                  "Association",
                                  "IconSet",
                                  "Alert",
                                  "Meta",
                                  "WebView",
                                  "ApplicationLayout",
                                  "entry removal",
                                  "view under Views",
                                  "folder under Views",
                                  "user tree",
                                  "user group tree",
                                  "nested folder",
                                  "view removal",
                                  "folder removal",
                                  "user rename",
                                  "user removal",
                                  "account removal",
                                  "user group removal",
                                  "escapes",
                                  "control chars",
                                  "non-ASCII",
                                  "comment",
                                  "text",
                                  "CDATA",
                                  "repeat",
                                  "no change",
                                  "refused"};
// Stops the build when a trait is added without its name, or a name without its trait. It compares
// only the counts: two names in the wrong order would pass.
static_assert(sizeof TraitNames / sizeof TraitNames[0] == DeltaTraitCount);

// Values operators type, each with the trait it stands for (Count: none).
// A raw value goes into the delta as it is, character references included.
struct Value {
  const char* text;
  DeltaTrait trait;
  bool raw;
};
// The empty value is among them, so any drawn attribute may come out as "". The raw value must be
// well formed as it stands, for nothing escapes it later.
const Value Values[] = {
    {"North gate", DeltaTrait::Count, false},
    {"", DeltaTrait::Count, false},
    {"  spaced   out ", DeltaTrait::Count, false},
    {"Gate \"North\" & <East>", DeltaTrait::Escapes, false},
    {"O'Brien's > yard; a&amp;b", DeltaTrait::Escapes, false},
    {"M\xC3\xBCllraum \xE2\x80\x93 Caf\xC3\xA9", DeltaTrait::NonAscii, false},
    {"\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xA5", DeltaTrait::NonAscii, false},
    {"tab\there, two\nlines\r\nand a CR\r", DeltaTrait::ControlCharacters, false},
    {"&#9;ref&#x0A;&#13;&#x85;&#xFFFD;", DeltaTrait::ControlCharacters, true},
};
constexpr uint32_t ValueCount = sizeof Values / sizeof Values[0];

// The value as it stands between double quotes, or as text.
std::string Escaped(const std::string& value) {
  // Works character by character on the input, so an entity it has written is not escaped again. A
  // typed "a&amp;b" becomes "a&amp;amp;b" and reads back as typed. Apostrophes stay, since values
  // stand between double quotes, and tabs and line ends go through as raw bytes.
  std::string out;
  for (char c : value) {
    const char* entity = c == '&'   ? "&amp;"
                         : c == '<' ? "&lt;"
                         : c == '>' ? "&gt;"
                         : c == '"' ? "&quot;"
                                    : nullptr;
    out += entity != nullptr ? std::string(entity) : std::string(1, c);
  }
  return out;
}

// The content goes in unescaped: callers pass finished markup. The ID is what addresses the
// container to the module; Users builds its container without this function, as that one carries
// no ID.
std::string ModuleContainer(const char* name, const std::string& content) {
  return std::string("<") + name + " ID=\"720896\">" + content + "</" + name + ">";
}

// Null when the element lacks the attribute, which differs from an empty value. The std::string
// argument selects the overload that returns a pointer to the stored string; that string belongs
// to the element.
const std::string* Text(const TiXmlElement& element, const char* name) {
  return element.Attribute(std::string(name));
}

// Visits direct children of that name only, in document order. A null parent counts as one without
// children, so a store that lacks a container needs no check at the call.
template <typename Each>
void ForEachChild(const TiXmlElement* parent, const char* name, Each each) {
  if (parent == nullptr) return;
  for (const TiXmlElement* child = parent->FirstChildElement(name); child != nullptr;
       child = child->NextSiblingElement(name)) {
    each(*child);
  }
}

}  // namespace

std::string DeltaTraitName(size_t trait) { return TraitNames[trait]; }

// Reads the names first, since the builders pick from them, then lets one draw from 0 to 99 choose
// the kind: 0 to 3 repeats an earlier delta, 4 to 8 changes nothing, 9 to 12 is refused, and the
// other 87 values make a changing one. While nothing has been sent yet, 0 to 3 falls through to a
// delta that changes nothing.
RandomDelta RandomDeltas::Next(const TiXmlElement& storeRoot) {
  ReadNames(storeRoot);
  marked_.fill(false);
  RandomDelta delta;
  const uint32_t draw = Below(100);
  if (draw < 4 && !sent_.empty()) {
    // Only changing deltas are remembered, so a repeat carries neither flag. It is counted as
    // Repeat alone, not again under the traits of the delta it copies.
    delta = sent_[Below(static_cast<uint32_t>(sent_.size()))];
    Mark(DeltaTrait::Repeat);
  } else if (draw < 9) {
    delta.text = Unchanging();
    delta.changesNothing = true;
    // What the text holds takes no effect: it counts as nothing else.
    marked_.fill(false);
    Mark(DeltaTrait::NoChange);
  } else if (draw < 13) {
    delta.text = Refusal();
    delta.refused = true;
    // The builders behind Refusal mark traits as they go, but a refused delta merges none of them,
    // so their marks are dropped before its own is set.
    marked_.fill(false);
    Mark(DeltaTrait::Refused);
  } else {
    delta.text = Changing();
    // Keeps at most 64 deltas to repeat. After that a new one overwrites a slot drawn at random,
    // so old and recent deltas both stay within reach.
    if (sent_.size() < 64) {
      sent_.push_back(delta);
    } else {
      sent_[Below(64)] = delta;
    }
  }
  // A trait adds one per delta however often the delta holds it: three removed groups in one delta
  // count once under GroupRemoval.
  for (size_t trait = 0; trait < DeltaTraitCount; ++trait) counts_[trait] += marked_[trait] ? 1 : 0;
  return delta;
}

// Starts from empty lists, so names that the last delta removed are not offered as stored ones.
// Groups, layouts, user groups and entries without their name or ID are skipped, as nothing could
// address them.
void RandomDeltas::ReadNames(const TiXmlElement& root) {
  names_ = StoreNames();
  ForEachChild(root.FirstChildElement("Groups"), "Group", [&](const TiXmlElement& group) {
    if (const std::string* name = Text(group, "Name"))
      names_.groups.emplace_back(*name, Text(group, "Map") != nullptr);
  });
  ForEachChild(root.FirstChildElement("Layouts"), "Layout", [&](const TiXmlElement& layout) {
    if (const std::string* name = Text(layout, "Name")) names_.layouts.push_back(*name);
  });
  const TiXmlElement* views = root.FirstChildElement("Views");
  ForEachChild(views, "UserViews", [&](const TiXmlElement& tree) {
    const std::string* username = Text(tree, "Username");
    const std::string* id = Text(tree, "ID");
    // A user tree is kept even when one of the two is missing, with an empty string in its place;
    // Views looks at the empty username when it chooses how to address the tree.
    names_.users.push_back({username != nullptr ? *username : "", id != nullptr ? *id : ""});
  });
  ForEachChild(views, "UserGroupViews", [&](const TiXmlElement& tree) {
    if (const std::string* id = Text(tree, "ID")) names_.userGroups.push_back(*id);
  });
  const SectionTable& rows = SectionRows();
  // The row number is also the index into names_.entries, which has seven slots, so the section
  // table must not have more rows than that.
  for (size_t row = 0; row < rows.size(); ++row) {
    ForEachChild(root.FirstChildElement(rows[row].container), rows[row].entry,
                 [&](const TiXmlElement& entry) {
                   if (const std::string* id = Text(entry, "ID"))
                     names_.entries[row].push_back(*id);
                 });
  }
}

// The test for an empty list comes first because Below takes a remainder by its bound, and a bound
// of zero would divide by zero. With stored names, about 70 of 100 picks use one.
std::string RandomDeltas::Pick(const std::vector<std::string>& stored, const char* prefix) {
  if (!stored.empty() && Percent(70)) return stored[Below(static_cast<uint32_t>(stored.size()))];
  return NewName(prefix);
}

// One counter serves all prefixes and is never reset: "Group 1" may be followed by "Layout 2". No
// two calls on the same generator with the same prefix therefore give the same name.
std::string RandomDeltas::NewName(const char* prefix) {
  return std::string(prefix) + " " + std::to_string(++created_);
}

std::string RandomDeltas::DrawValue() {
  const Value& value = Values[Below(ValueCount)];
  // Marking happens here, at the draw, so every builder that uses a drawn value counts its trait
  // without doing anything itself.
  if (value.trait != DeltaTrait::Count) Mark(value.trait);
  // Escaping the raw value would turn "&#9;" into "&amp;#9;", which reads back as those five
  // characters instead of a tab.
  return value.raw ? value.text : Escaped(value.text);
}

// Begins with a space, as the other overload does, so calls can be chained straight after an
// element's name or another attribute.
std::string RandomDeltas::Attribute(const char* name) {
  return std::string(" ") + name + "=\"" + DrawValue() + "\"";
}

std::string RandomDeltas::Attribute(const char* name, const std::string& value) {
  // Names read from the store were decoded by the parser, so they have to be escaped again before
  // they go into a delta.
  return std::string(" ") + name + "=\"" + Escaped(value) + "\"";
}

// The three draws are independent, so an element may get none of these or all of them. Callers
// that would write an empty element have to check for an empty result.
std::string RandomDeltas::Extras() {
  std::string extras;
  if (Percent(20)) {
    // The bare "&" and "<" are allowed inside a comment, and so are those in the CDATA section
    // below; in the text between them DrawValue supplies escaped ones.
    extras += "<!-- checked by " + NewName("the night shift") + " & <signed> -->";
    Mark(DeltaTrait::Comment);
  }
  if (Percent(20)) {
    extras += "Notes: " + DrawValue();
    Mark(DeltaTrait::Text);
  }
  if (Percent(10)) {
    extras += "<![CDATA[ if (a < b && c) { /* note */ } ]]>";
    Mark(DeltaTrait::Cdata);
  }
  return extras;
}

std::string RandomDeltas::Cameras(const char* element, uint32_t count) {
  std::string cameras;
  for (uint32_t i = 0; i < count; ++i) {
    // Index counts up from 0 within the element, while the camera is one of "cam-0" to "cam-39"
    // and may occur twice.
    cameras += std::string("<") + element + " Index=\"" + std::to_string(i) + "\" Camera=\"cam-" +
               std::to_string(Below(40)) + "\"" + Attribute("Label") + " />";
  }
  return cameras;
}

std::string RandomDeltas::Groups() {
  std::string groups;
  for (uint32_t i = 1 + Below(3); i > 0; --i) {
    // The name and the map flag are replaced together when a stored group is taken, so the delta
    // gives a Map to exactly those stored groups that have one.
    std::pair<std::string, bool> group{NewName("Group"), Percent(30)};
    if (!names_.groups.empty() && Percent(65)) {
      group = names_.groups[Below(static_cast<uint32_t>(names_.groups.size()))];
    }
    groups += "<Group" + Attribute("Name", group.first);
    if (group.second) groups += " Map=\"maps/site.png\"";
    // A group without content is the removal. Map is written before this point, so a map group's
    // removal carries it too, and the delta counts as GroupRemoval instead of MapGroup or
    // PlainGroup for this element.
    if (Percent(20)) {
      groups += " />";
      Mark(DeltaTrait::GroupRemoval);
      continue;
    }
    Mark(group.second ? DeltaTrait::MapGroup : DeltaTrait::PlainGroup);
    // At least one Member is written, so a group meant to be stored can't be taken for a removal
    // by having no children.
    groups +=
        Attribute("Description") + ">" + Cameras("Member", 1 + Below(4)) + Extras() + "</Group>";
  }
  return ModuleContainer("Groups", groups);
}

std::string RandomDeltas::Layouts() {
  std::string layouts;
  for (uint32_t i = 1 + Below(3); i > 0; --i) {
    layouts += "<Layout" + Attribute("Name", Pick(names_.layouts, "Layout"));
    // As with groups, the childless element is the removal, and a kept layout gets one to six
    // cells.
    if (Percent(20)) {
      layouts += " />";
      Mark(DeltaTrait::LayoutRemoval);
      continue;
    }
    Mark(DeltaTrait::Layout);
    layouts += " Rows=\"2\"" + Attribute("Owner") + ">" + Cameras("Cell", 1 + Below(6)) + Extras() +
               "</Layout>";
  }
  return ModuleContainer("Layouts", layouts);
}

std::string RandomDeltas::Section(size_t row) {
  const SectionRow& section = SectionRows()[row];
  std::string entries;
  for (uint32_t i = 1 + Below(3); i > 0; --i) {
    entries += std::string("<") + section.entry +
               Attribute("ID", Pick(names_.entries[row], section.entry));
    if (Percent(20)) {
      // Removal is asked for by an attribute here, so the entry still carries its names and
      // perhaps content. The trait is marked only for sections that honour Delete; in the others
      // the entry is still sent with it, but is not counted as a removal.
      entries += " Delete=\"1\"";
      if (section.honourDelete) Mark(DeltaTrait::EntryRemoval);
    }
    entries += Attribute("Name") + Attribute("Note");
    const std::string content = Cameras("Link", Below(3)) + Extras();
    // With no links and no extras the entry is closed in its own tag; unlike for a group or
    // layout, that is not counted as a removal.
    entries += content.empty() ? " />" : ">" + content + "</" + std::string(section.entry) + ">";
  }
  // Row 0 gives the value of SectionEntry and row 6 the one just before EntryRemoval. A row of 7
  // or more would mark a trait that belongs to something else.
  Mark(static_cast<DeltaTrait>(static_cast<size_t>(DeltaTrait::SectionEntry) + row));
  return ModuleContainer(section.container, entries);
}

// Writes a view to be stored, with a Layout or an Option in every case, so it can't look like the
// childless removal that ViewLevel writes.
std::string RandomDeltas::View(const std::string& name) {
  std::string view =
      "<View" + Attribute("Name", name) + " Type=\"Grid\"" + Attribute("Title") + ">";
  if (Percent(70)) {
    view += "<Layout Name=\"2x2\" Rows=\"2\">" + Cameras("Cell", 1 + Below(4)) + "</Layout>";
  } else {
    view += "<Option Key=\"Sequence\"" + Attribute("Value") + " />";
  }
  return view + Extras() + "</View>";
}

// Builds one level of a view tree and calls itself for the content of each folder. Only the
// outermost call from Views may pass underViews as true; nested levels pass false, so those two
// traits count direct children of Views alone.
std::string RandomDeltas::ViewLevel(int depth, bool underViews) {
  std::string level;
  for (uint32_t i = 1 + Below(3); i > 0; --i) {
    // Folders stop at depth 2: their content is built at depth 3, where only views are drawn, and
    // so the recursion ends.
    const bool folder = depth < 3 && Percent(40);
    // Names come from small fixed sets, four for folders and six for views, because the store's
    // view names are not read. Later deltas thus often meet what earlier ones made, and one level
    // may name the same view twice.
    const std::string name = folder ? (depth == 0 ? "Folder " : "Sub ") + std::to_string(Below(4))
                                    : "View " + std::to_string(Below(6));
    const bool removal = Percent(15);
    if (folder) {
      if (underViews) Mark(DeltaTrait::FolderUnderViews);
      if (depth > 0) Mark(DeltaTrait::NestedFolder);
    } else if (underViews) {
      Mark(DeltaTrait::ViewUnderViews);
    }
    const char* element = folder ? "Folder" : "View";
    if (removal) {
      // The name alone, without content, is the removal. The marks for its place were set above,
      // so a removed folder under Views counts both as FolderUnderViews and as FolderRemoval.
      level += std::string("<") + element + Attribute("Name", name) + " />";
      Mark(folder ? DeltaTrait::FolderRemoval : DeltaTrait::ViewRemoval);
    } else if (folder) {
      level += "<Folder" + Attribute("Name", name) + (Percent(50) ? Attribute("Icon") : "") + ">" +
               ViewLevel(depth + 1, false) + Extras() + "</Folder>";
    } else {
      level += View(name);
    }
  }
  return level;
}

std::string RandomDeltas::Views() {
  std::string views;
  for (uint32_t i = 1 + Below(3); i > 0; --i) {
    // A tree may be the shared one directly under Views, a user's or a user group's, and the same
    // kind or even the same user may come up more than once in one container.
    switch (Below(3)) {
      case 0:
        views += ViewLevel(0, true);
        break;
      case 1: {
        User user{NewName("user"), NewName("S-1-5-21")};
        if (!names_.users.empty() && Percent(70)) {
          user = names_.users[Below(static_cast<uint32_t>(names_.users.size()))];
        }
        // Found by either, or both.
        const uint32_t by = Below(3);
        // A draw of 0 writes the username, 1 the ID and 2 both. A tree without a username gets its
        // ID whatever was drawn, so the element never goes out with neither attribute.
        views += "<UserViews";
        if (by != 1 && !user.username.empty()) views += Attribute("Username", user.username);
        if (by != 0 || user.username.empty()) views += Attribute("ID", user.id);
        views += ">" + ViewLevel(0, false) + "</UserViews>";
        Mark(DeltaTrait::UserTree);
        break;
      }
      default:
        views += "<UserGroupViews" + Attribute("ID", Pick(names_.userGroups, "group")) + ">" +
                 ViewLevel(0, false) + "</UserGroupViews>";
        Mark(DeltaTrait::UserGroupTree);
    }
  }
  return ModuleContainer("Views", views);
}

std::string RandomDeltas::Users() {
  std::string users;
  for (uint32_t i = 1 + Below(3); i > 0; --i) {
    User user{NewName("nobody"), NewName("S-1-5-21")};
    // Mostly stored users, since an account change for a user without a tree has nothing to work
    // on; the remaining draws keep that case in the mix.
    if (!names_.users.empty() && Percent(85)) {
      user = names_.users[Below(static_cast<uint32_t>(names_.users.size()))];
    }
    switch (Below(4)) {
      case 0: {
        // Now and then onto the name of another user who has trees.
        const User& other = names_.users.empty()
                                ? user
                                : names_.users[Below(static_cast<uint32_t>(names_.users.size()))];
        // Of five values, 0 takes another stored user's name, 1 a value from the table, which may
        // be empty, and 2 to 4 a new name. The other user is drawn independently and may be the
        // same one, which makes a rename onto itself.
        const uint32_t to = Below(5);
        users += "<User Validated=\"1\"" + Attribute("Username", user.username) +
                 (to == 0   ? Attribute("NewUsername", other.username)
                  : to == 1 ? Attribute("NewUsername")
                            : Attribute("NewUsername", NewName("renamed"))) +
                 (Percent(20) ? " Delete=\"1\"" : "") + " />";
        Mark(DeltaTrait::UserRename);
        break;
      }
      case 1:
        users +=
            "<User Validated=\"1\"" + Attribute("Username", user.username) + " Delete=\"1\" />";
        Mark(DeltaTrait::UserRemoval);
        break;
      case 2:
        // Addresses the tree by its ID, where the User elements above go by username.
        users += "<LDAP Validated=\"1\"" + Attribute("ID", user.id) + " Delete=\"1\" />";
        Mark(DeltaTrait::AccountRemoval);
        break;
      default:
        users += "<UserGroup Validated=\"1\"" + Attribute("ID", Pick(names_.userGroups, "group")) +
                 " Delete=\"1\" />";
        Mark(DeltaTrait::UserGroupRemoval);
    }
  }
  return "<Users>" + users + "</Users>";
}

std::string RandomDeltas::Changing() {
  using Container = std::string (RandomDeltas::*)();
  static constexpr Container Singles[] = {&RandomDeltas::Groups, &RandomDeltas::Layouts,
                                          &RandomDeltas::Views, &RandomDeltas::Users};
  std::vector<std::string> containers;
  bool used[4] = {};
  // Makes one to three draws of six kinds: 0 to 3 are the containers that may occur once, 4 and 5
  // both mean a section, so a section comes up in a third of the draws and may repeat.
  for (uint32_t i = 1 + Below(3); i > 0; --i) {
    const uint32_t kind = Below(6);
    // Only the first module container of these is merged: one a delta.
    if (kind < 4 && std::exchange(used[kind], true)) continue;
    containers.push_back(kind < 4 ? (this->*Singles[kind])()
                                  : Section(Below(static_cast<uint32_t>(SectionRows().size()))));
  }
  // Containers addressed to another module go unread.
  if (Percent(10)) containers.push_back("<Groups ID=\"1\"><Group Name=\"Lobby\" /></Groups>");
  // A shuffle from the back: each place takes one of the containers at or before it. It also moves
  // the container for the other module, which may then stand ahead of the module's own Groups.
  for (size_t i = containers.size(); i > 1; --i) {
    std::swap(containers[i - 1], containers[Below(static_cast<uint32_t>(i))]);
  }
  const char* separator = Percent(20) ? "\n  " : "";
  std::string content;
  for (const std::string& container : containers) content += separator + container;
  return Document("1", content + separator);
}

// The declaration, when drawn, comes before the comment, as XML allows nothing in front of it. The
// value of delta is written unescaped, so callers pass plain literals.
std::string RandomDeltas::Document(const char* delta, const std::string& content) {
  std::string text;
  if (Percent(30)) text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (Percent(10)) text += "<!-- sent by the host -->";
  return text + "<Kalmo Delta=\"" + delta + "\">" + content + "</Kalmo>";
}

std::string RandomDeltas::Unchanging() {
  // The first stored user, so that the unvalidated removal in case 3 names someone who has a tree
  // where possible: it must be ignored for lacking validation, not for want of a match.
  const std::string someone = names_.users.empty() ? "nobody" : names_.users[0].username;
  switch (Below(5)) {
    case 0:
      // Not a delta at all.
      return Document(Percent(50) ? "0" : "none", Groups() + Users());
    case 1:
      return Document("1",
                      "<Groups ID=\"1\"><Group Name=\"Lobby\"><Member /></Group></Groups>"
                      "<Layouts><Layout Name=\"x\"><Cell /></Layout></Layouts>");
    case 2:
      // Three ways to hold nothing for the module: an entry of the wrong element name, an empty
      // container, and a container with another ID.
      return Document("1",
                      "<SuspectTracking ID=\"720896\"><Other ID=\"x\" /></SuspectTracking>"
                      "<Alerts ID=\"720896\" /><Metadata ID=\"1\"><Meta ID=\"m\" /></Metadata>");
    case 3:
      return Document("1", "<Users><User Validated=\"0\"" + Attribute("Username", someone) +
                               " Delete=\"1\" /><User Validated=\"1\"" +
                               Attribute("Username", NewName("nobody")) +
                               " NewUsername=\"x\" /><LDAP Validated=\"1\" ID=\"x\" /></Users>");
    default:
      return Document("1", "");
  }
}

std::string RandomDeltas::Refusal() {
  switch (Below(6)) {
    case 4:
      // A comment left open until a later one's end: it took in an entry.
      return Document("1", ModuleContainer("Alerts",
                                           "<Alert ID=\"a\"><Action /></Alert><!-- "
                                           "<Alert ID=\"b\"><Action /></Alert>"
                                           "<!-- note --><Alert ID=\"c\" />"));
    case 5:
      // An entry whose "<" was changed: text in its container.
      return Document("1", ModuleContainer("WebViews", "=WebView ID=\"w\" /><WebView ID=\"x\" />"));
    case 0: {
      // Cut anywhere after the root's name began: never closed.
      const std::string whole = Changing();
      const size_t root = whole.find("<Kalmo") + 2;
      // Keeps at least "<K" and drops at least the last character. For a text of 100 characters
      // with the root at 0, root is 2 and the length kept runs from 2 to 99, so the closing tag is
      // never complete.
      return whole.substr(0, root + Below(static_cast<uint32_t>(whole.size() - root)));
    }
    case 1:
      // A character the store file could not carry: referred to, or the byte
      // itself, which the print would turn into such a reference.
      return Document(
          "1",
          ModuleContainer("Groups", Percent(50) ? "<Group Name=\"bell&#x7;\"><M /></Group>"
                                                : "<Group Name=\"a\"><M>bell\x01</M></Group>"));
    case 2:
      // Latin-1, not UTF-8.
      return Document("1", ModuleContainer("Layouts", "<Layout Name=\"Caf\xE9\"><C /></Layout>"));
    default:
      // Action is still open when the end tag of Alert comes, so the tags do not match and the
      // text does not parse.
      return Document("1", ModuleContainer("Alerts", "<Alert ID=\"a\"><Action></Alert>"));
  }
}

}  // namespace ambrel::test
