// The generator: sizes of every part of a store derived from its entry
// count, a writer of compact XML text, and one function per kind of element.
// Names and values are derived from (seed, kind, index) by hashing, so a
// delta can name an element of the store without having generated the store.
#include "store_generator.h"

#include <cstdio>
#include <string_view>

#include "ambrel/host_abi.h"
#include "ambrel/store_schema.h"

namespace ambrel::generator {
namespace {

// SplitMix64: small, fast, and the same on every platform.
uint64_t Mix(uint64_t value) {
  // Each step can be undone modulo 2^64, so different inputs always give different outputs. The
  // addition comes first so that 0 does not map to 0.
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// Mixing between the inputs makes their order count: kind 1 with index 2 is not kind 2 with index
// 1. For one seed and kind, two indices never share a hash.
uint64_t Hash(uint64_t seed, uint64_t kind, uint64_t index) {
  return Mix(Mix(Mix(seed) ^ kind) ^ index);
}

// The source of a delta's choices, as opposed to Hash, which names things. Draws depend on their
// order, so an added or dropped call changes every later choice. Below reads the upper 32 bits as
// a fraction of the bound: a draw of 0x80000000 gives 50 for bound 100 and 500 for bound 1000. The
// result stays under any bound above 0.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(Mix(seed)) {}
  uint64_t Next() { return state_ = Mix(state_); }
  // Scaled rather than reduced modulo the bound: the same draw falls at the
  // same fraction of any bound, so that a seed's replaced entries lie as far
  // into a large container as into a small one and a scan's length grows
  // with the store.
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(((Next() >> 32) * bound) >> 32); }

 private:
  uint64_t state_;
};

// Kinds of generated names, as hash inputs.
enum Kind : uint64_t {
  // These numbers go into every generated ID and name. Renumbering a kind changes its elements,
  // and a new delta would no longer match a store written before.
  CameraKind = 1,
  GroupKind,
  UserKind,
  UserGroupKind,
  LayoutKind,
  ViewKind,
  TimeKind,
  // The seven rows use 100 to 106. Guid adds 0x1000 and PlaceName 0x2000 to a kind, which keeps
  // their hash inputs apart from these.
  EntryKindBase = 100,  // + section row
};

// Compact XML text, written start tag by start tag.
class XmlWriter {
 public:
  // Appends to a string that the caller owns and must keep alive. The writer does not track open
  // elements: the caller follows Open with attributes, then EndOpen or EndEmpty, and after EndOpen
  // a Close with the same name.
  explicit XmlWriter(std::string& out) : out_(out) {}

  void Declaration() { out_ += "<?xml ?>"; }
  // Leaves the start tag unfinished so that attributes can follow.
  void Open(const char* name) {
    out_ += '<';
    out_ += name;
  }
  // Escapes the value but not the name, so names must be valid XML already. The apostrophe may
  // stay as it is because the value stands in double quotes; bytes of UTF-8 letters pass through
  // unchanged.
  void Attribute(const char* name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    for (char c : value) {
      switch (c) {
        case '&':
          out_ += "&amp;";
          break;
        case '<':
          out_ += "&lt;";
          break;
        case '>':
          out_ += "&gt;";
          break;
        case '"':
          out_ += "&quot;";
          break;
        default:
          out_ += c;
      }
    }
    out_ += '"';
  }
  // Also chosen for a literal 0, as in Attribute("Y", 0): the conversion to an integer ranks
  // before the one to string_view. The temporary string lives until the inner call returns.
  void Attribute(const char* name, uint64_t value) { Attribute(name, std::to_string(value)); }
  // Ends a start tag whose element has content.
  void EndOpen() { out_ += '>'; }
  // Ends a start tag whose element has none.
  void EndEmpty() { out_ += "/>"; }
  // Quotes need no escape outside a tag, so fewer characters are replaced here than in Attribute.
  void Text(std::string_view text) {
    for (char c : text) {
      if (c == '&') {
        out_ += "&amp;";
      } else if (c == '<') {
        out_ += "&lt;";
      } else {
        out_ += c;
      }
    }
  }
  void Close(const char* name) {
    out_ += "</";
    out_ += name;
    out_ += '>';
  }

 private:
  std::string& out_;
};

// Spreads two 64-bit hashes over 32 hex digits, lowest four bits first. The first three groups (8
// + 4 + 4 digits) use up the first hash, the last two (4 + 12) the second. No version or variant
// bits are set.
std::string Guid(uint64_t seed, uint64_t kind, uint64_t index) {
  static const char digits[] = "0123456789abcdef";
  const uint64_t high = Hash(seed, kind, index);
  const uint64_t low = Hash(seed, kind + 0x1000, index);
  std::string text(36, '-');
  int bit = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // The places of the dashes, which the string already holds; bit does not advance here, so no
    // hash digit is lost.
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    const uint64_t source = bit < 64 ? high : low;
    text[i] = digits[(source >> (bit % 64)) & 0xF];
    bit += 4;
  }
  return text;
}

// Hashing the index means that neighbouring indices give unrelated times. Days stop at 28 so that
// the date exists in every month; a hash of 0 would give 2015-01-01T00:00:00Z.
std::string Timestamp(uint64_t seed, uint64_t index) {
  const uint64_t h = Hash(seed, TimeKind, index);
  char text[32];
  std::snprintf(text, sizeof text, "20%02u-%02u-%02uT%02u:%02u:%02uZ",
                static_cast<unsigned>(15 + h % 10), static_cast<unsigned>(1 + (h >> 8) % 12),
                static_cast<unsigned>(1 + (h >> 16) % 28), static_cast<unsigned>((h >> 24) % 24),
                static_cast<unsigned>((h >> 32) % 60), static_cast<unsigned>((h >> 40) % 60));
  return text;
}

// Words operators give their sites, with the bytes that need escaping.
const char* const Places[] = {
    "Lobby",          "Loading Bay",      "Car Park",    "Reception & Entrance",
    "Server Room",    "Müllraum",         "Kantine",     "O'Brien's Yard",
    "Gate \"North\"", "Perimeter <East>", "Warehouse 3", "Stairwell B",
    "Café",           "Fire Exit",        "Roof",
};
// Adding or removing a place changes the remainder in PlaceName and so renames most elements.
constexpr uint32_t PlaceCount = sizeof Places / sizeof Places[0];

// The index at the end keeps names of one kind distinct even where two of them draw the same
// place.
std::string PlaceName(uint64_t seed, uint64_t kind, uint64_t index) {
  const uint64_t h = Hash(seed, kind + 0x2000, index);
  return std::string(Places[h % PlaceCount]) + " " + std::to_string(index);
}

// The sizes of the parts of a store of a given shape.
struct StoreSizes {
  // Integer division, then a minimum: 1000 entries give 50 cameras, 142 groups, 7 users, 1 user
  // group, 50 layouts and sections of 1000, 100, 50, 100, 100, 50 and 50. With 0 entries every
  // part still has its minimum. No size is ever 0, which the remainders by cameras and users rely
  // on.
  explicit StoreSizes(uint32_t entries)
      : cameras(AtLeast(entries / 20, 16)),
        groups(AtLeast(entries / 7, 4)),
        users(AtLeast(entries / 130, 2)),
        userGroups(AtLeast(entries / 2000, 1)),
        layouts(AtLeast(entries / 20, 2)),
        section{AtLeast(entries, 1),      AtLeast(entries / 10, 1), AtLeast(entries / 20, 1),
                AtLeast(entries / 10, 1), AtLeast(entries / 10, 1), AtLeast(entries / 20, 1),
                AtLeast(entries / 20, 1)} {}

  static uint32_t AtLeast(uint32_t value, uint32_t minimum) {
    return value < minimum ? minimum : value;
  }

  // Cameras have no container of their own; this is the number of different camera IDs that the
  // other elements refer to.
  uint32_t cameras;
  uint32_t groups;
  uint32_t users;
  uint32_t userGroups;
  uint32_t layouts;
  uint32_t section[7];  // entries per section row, in section table order
};

// Every fifth group is a map group.
bool IsMapGroup(uint32_t index) { return index % 5 == 4; }

// Writes single elements through the shared writer. Store and delta both build it from the store's
// seed and entry count, and this alone makes an index mean the same element in both texts.
struct Generator {
  uint64_t seed;
  StoreSizes sizes;
  XmlWriter& xml;

  // Accepts any number, a full hash included, and folds it into the pool: with 16 cameras, 35
  // becomes camera 3.
  std::string Camera(uint64_t index) const { return Guid(seed, CameraKind, index % sizes.cameras); }

  // A group, with members unless it is a removal. revision changes the
  // members so that a replacing delta group differs from the stored one.
  void Group(uint32_t index, uint32_t revision, bool withMembers) {
    // The name depends on the index alone, so that a delta's group meets the stored one; the time
    // and the members also depend on revision.
    xml.Open(AMBREL_GROUP_ELEMENT);
    xml.Attribute(AMBREL_NAME_ATTRIBUTE, "Group " + PlaceName(seed, GroupKind, index));
    if (IsMapGroup(index))
      xml.Attribute(AMBREL_MAP_ATTRIBUTE, "maps/site" + std::to_string(index) + ".png");
    xml.Attribute("Created", Timestamp(seed, index * 7 + revision));
    // EndEmpty has finished the element, so the Close at the end must not run.
    if (!withMembers) return xml.EndEmpty();
    xml.EndOpen();
    // Gives 4 to 13 members. Group 2 has 8 at revision 0 and 9 at revision 1.
    const uint32_t members = 4 + (index * 7 + revision) % 10;
    for (uint32_t m = 0; m < members; ++m) {
      // Steps of 64 leave room for the 13 members and the revision, so groups do not share inputs.
      // Revision 1 shifts the sequence by one: its first member is the stored group's second.
      const uint64_t camera = Hash(seed, GroupKind, index * 64 + m + revision);
      xml.Open("Member");
      xml.Attribute("Type", "Camera");
      xml.Attribute("ID", Camera(camera));
      // PlaceName does not fold its index as Camera does, so the remainder is taken here to make
      // the name belong to the ID above.
      xml.Attribute("Name", "Camera " + PlaceName(seed, CameraKind, camera % sizes.cameras));
      xml.EndEmpty();
    }
    xml.Close(AMBREL_GROUP_ELEMENT);
  }

  // The factor 16 keeps the cells of neighbouring keys apart, so count must not exceed 16; the
  // callers use at most 9.
  void Cells(uint32_t count, uint64_t key) {
    for (uint32_t c = 0; c < count; ++c) {
      xml.Open("Cell");
      xml.Attribute("Index", c);
      xml.Attribute("Camera", Camera(Hash(seed, ViewKind, key * 16 + c)));
      xml.Attribute("Stream", c == 0 ? "Primary" : "Secondary");
      xml.EndEmpty();
    }
  }

  // A view named "View j"; with a layout of cells, or (withLayout false)
  // with options only, or (withChildren false) empty, a removal.
  void View(uint32_t j, uint64_t key, bool withChildren, bool withLayout) {
    // The name comes from j alone, so views of different owners or folders may share it. The key
    // varies the time, the layout's size and the cameras.
    xml.Open(AMBREL_VIEW_ELEMENT);
    xml.Attribute(AMBREL_NAME_ATTRIBUTE, "View " + std::to_string(j));
    xml.Attribute("Type", "Grid");
    xml.Attribute("Created", Timestamp(seed, key));
    if (!withChildren) return xml.EndEmpty();
    xml.EndOpen();
    if (withLayout) {
      // 2x2 fills three of the five places and is thus the usual size. View 1 with key 2 reads
      // place 3 and gets 9 cells.
      static const uint32_t cellCounts[] = {1, 4, 4, 9, 4};
      const uint32_t cells = cellCounts[(j + key) % 5];
      xml.Open(AMBREL_LAYOUT_ELEMENT);
      xml.Attribute("Name", cells == 1 ? "1x1" : cells == 4 ? "2x2" : "3x3");
      xml.Attribute("Rows", cells == 1 ? 1u : cells == 4 ? 2u : 3u);
      xml.EndOpen();
      Cells(cells, key);
      xml.Close(AMBREL_LAYOUT_ELEMENT);
    } else {
      xml.Open("Option");
      xml.Attribute("Key", "Sequence");
      xml.Attribute("Value", "10s");
      xml.EndEmpty();
    }
    xml.Close(AMBREL_VIEW_ELEMENT);
  }

  // A user's tree: views at its top level, three folders with views, each
  // holding a subfolder with views. View names are unique within a level.
  void ViewTree(uint64_t owner) {
    // Each owner has 64 keys: 0 to 3 for the top level, 8 to 26 for the folders and 40 to 57 for
    // the subfolders, so no two of its 19 views share a key. More views or folders must stay
    // within these gaps.
    for (uint32_t j = 0; j < 4; ++j) View(j, owner * 64 + j, true, true);
    for (uint32_t f = 0; f < 3; ++f) {
      xml.Open(AMBREL_FOLDER_ELEMENT);
      xml.Attribute(AMBREL_NAME_ATTRIBUTE, "Folder " + std::to_string(f));
      xml.Attribute("Icon", "folder");
      xml.EndOpen();
      for (uint32_t j = 0; j < 3; ++j) View(j, owner * 64 + 8 + f * 8 + j, true, true);
      xml.Open(AMBREL_FOLDER_ELEMENT);
      // Four numbers per owner for three folders, so subfolder names differ between owners as
      // well.
      xml.Attribute(AMBREL_NAME_ATTRIBUTE, "Sub " + PlaceName(seed, ViewKind, owner * 4 + f));
      xml.EndOpen();
      for (uint32_t j = 0; j < 2; ++j) View(j, owner * 64 + 40 + f * 8 + j, true, true);
      xml.Close(AMBREL_FOLDER_ELEMENT);
      xml.Close(AMBREL_FOLDER_ELEMENT);
    }
  }

  std::string Username(uint32_t user) const { return "user" + std::to_string(user); }
  // The last part, 1000 + user, keeps the IDs distinct even if two hashes leave the same
  // remainder: user 3 ends in -1003.
  std::string UserSid(uint32_t user) const {
    return "S-1-5-21-" + std::to_string(Hash(seed, UserKind, user) % 1000000000) + "-" +
           std::to_string(1000 + user);
  }

  // Leaves the element open; the caller writes the views and then closes it.
  void OpenUserViews(uint32_t user) {
    xml.Open(AMBREL_USER_VIEWS_ELEMENT);
    xml.Attribute(AMBREL_USERNAME_ATTRIBUTE, Username(user));
    xml.Attribute(AMBREL_ID_ATTRIBUTE, UserSid(user));
    xml.EndOpen();
  }

  // Name and owner depend on the index alone, so only the cells change with revision. Without
  // cells the attributes are still written.
  void Layout(uint32_t index, uint32_t revision, bool withCells) {
    xml.Open(AMBREL_LAYOUT_ELEMENT);
    xml.Attribute(AMBREL_NAME_ATTRIBUTE, "Layout " + PlaceName(seed, LayoutKind, index));
    xml.Attribute("Rows", 2);
    xml.Attribute("Columns", 3);
    xml.Attribute("Owner", Username(index % sizes.users));
    if (!withCells) return xml.EndEmpty();
    xml.EndOpen();
    // Steps of 8 keep revisions 0 to 7 of one layout apart from the next layout's.
    Cells(6, Hash(seed, LayoutKind, index * 8 + revision));
    xml.Close(AMBREL_LAYOUT_ELEMENT);
  }

  // Section entries by row of the section table. revision changes the
  // values so that a replacing entry differs from the stored one.
  void SectionEntry(uint32_t row, uint32_t index, uint32_t revision, const char* deleteValue) {
    // This order, the cases below, StoreSizes::section and SectionContainers all number the rows
    // alike and must change together.
    static const char* const entryNames[] = {AMBREL_SUSPECT_ENTRY_ELEMENT,
                                             AMBREL_ASSOCIATION_ELEMENT,
                                             AMBREL_ICON_SET_ELEMENT,
                                             AMBREL_ALERT_ELEMENT,
                                             AMBREL_META_ELEMENT,
                                             AMBREL_WEB_VIEW_ELEMENT,
                                             AMBREL_APPLICATION_LAYOUT_ELEMENT};
    const char* name = entryNames[row];
    // Room for revisions 0 to 3: the store uses 0 and deltas 1 to 3. The ID below leaves revision
    // out, so a replacing entry keeps its ID while its values change.
    const uint64_t key = Hash(seed, EntryKindBase + row, index * 4 + revision);
    xml.Open(name);
    xml.Attribute(AMBREL_ID_ATTRIBUTE, Guid(seed, EntryKindBase + row, index));
    // A null deleteValue omits the attribute. An entry marked for deletion still carries all its
    // other content.
    if (deleteValue != nullptr) xml.Attribute(AMBREL_DELETE_ATTRIBUTE, deleteValue);
    // Rows without children finish with EndEmpty and return; the others break and share the Close
    // after the switch.
    switch (row) {
      case 0:  // SuspectTracking
        xml.Attribute("Name", "Suspect " + PlaceName(seed, EntryKindBase, key % 5000));
        xml.Attribute("Camera", Camera(key));
        xml.Attribute("Start", Timestamp(seed, key));
        // Drawn independently of the start, so the end may lie before it.
        xml.Attribute("End", Timestamp(seed, key + 1));
        xml.Attribute("Colour", "#" + Guid(seed, key, 0).substr(0, 6));
        // Two thirds of the keys give an empty attribute, which is still written.
        xml.Attribute("Note", key % 3 == 0 ? "seen twice & reported" : "");
        return xml.EndEmpty();
      case 1:  // Associations: Association
        xml.Attribute("Camera", Camera(key));
        xml.Attribute("Kind", key % 2 == 0 ? "PTZ" : "Audio");
        xml.EndOpen();
        for (uint32_t l = 0; l < 2; ++l) {
          xml.Open("Link");
          // The two links take the next two keys, hence as a rule the cameras that follow the
          // entry's own in the pool.
          xml.Attribute("Camera", Camera(key + l + 1));
          xml.Attribute("Preset", l + 1);
          xml.EndEmpty();
        }
        break;
      case 2:  // Associations: IconSet
        xml.Attribute("Name", "Icons " + std::to_string(key % 100));
        xml.Attribute("Size", 32);
        xml.EndOpen();
        for (const char* state : {"Normal", "Alarm", "Offline"}) {
          xml.Open("Icon");
          xml.Attribute("State", state);
          xml.Attribute("File", std::string("icons/") + state + std::to_string(key % 100) + ".png");
          xml.EndEmpty();
        }
        break;
      case 3:  // Alerts
        xml.Attribute("Name", "Motion in " + PlaceName(seed, EntryKindBase + 3, key % 1000));
        xml.Attribute("Severity", key % 4);
        xml.Attribute("Camera", Camera(key));
        // One key in seven gives a disabled alert.
        xml.Attribute("Enabled", key % 7 != 0 ? 1u : 0u);
        xml.EndOpen();
        xml.Open("Action");
        xml.Attribute("Type", "Email");
        xml.Attribute("Target", "security@example.com");
        xml.EndEmpty();
        xml.Open("Action");
        xml.Attribute("Type", "Output");
        xml.Attribute("Target", "relay " + std::to_string(key % 8));
        xml.EndEmpty();
        break;
      case 4:  // Metadata: the only entries with text
        xml.Attribute("Key", "Description");
        xml.Attribute("Camera", Camera(key));
        xml.EndOpen();
        xml.Text("Covers the " + PlaceName(seed, EntryKindBase + 4, key % 1000) +
                 " from the north-west corner; installed " + Timestamp(seed, key));
        break;
      case 5:  // WebViews
        xml.Attribute("Name", "Dashboard " + std::to_string(key % 50));
        // The ampersands are written plainly here because Attribute escapes them. The index in the
        // address stays the same across revisions, the site may change.
        xml.Attribute("URL",
                      "https://intranet.example.com/status?site=" + std::to_string(key % 20) +
                          "&view=" + std::to_string(index) + "&refresh=30");
        xml.Attribute("Refresh", 30);
        return xml.EndEmpty();
      default:  // ApplicationLayouts
        xml.Attribute("Name", "Control room " + std::to_string(key % 10));
        xml.Attribute("Monitor", key % 3);
        xml.EndOpen();
        for (uint32_t p = 0; p < 3; ++p) {
          xml.Open("Pane");
          xml.Attribute("Kind", p == 0 ? "Live" : p == 1 ? "Playback" : "Map");
          // Three panes side by side, at 0, 640 and 1280.
          xml.Attribute("X", p * 640);
          xml.Attribute("Y", 0);
          xml.Attribute("Width", 640);
          xml.Attribute("Height", 480);
          xml.EndEmpty();
        }
        break;
    }
    xml.Close(name);
  }
};

// A container covers rowCount consecutive rows from firstRow, so one container can hold two kinds
// of entry, as Associations does.
struct SectionContainer {
  const char* name;
  uint32_t firstRow;
  uint32_t rowCount;
};
// Must stay in ascending row order: GenerateDeltaText stops at the first container beyond its
// rows.
constexpr SectionContainer SectionContainers[] = {
    {AMBREL_SUSPECT_TRACKING_ELEMENT, 0, 1}, {AMBREL_ASSOCIATIONS_ELEMENT, 1, 2},
    {AMBREL_ALERTS_ELEMENT, 3, 1},           {AMBREL_METADATA_ELEMENT, 4, 1},
    {AMBREL_WEB_VIEWS_ELEMENT, 5, 1},        {AMBREL_APPLICATION_LAYOUTS_ELEMENT, 6, 1},
};

// Leaves the container open for its entries. The attribute for support is either "1" or absent,
// never "0".
void OpenModuleContainer(XmlWriter& xml, const char* name, bool supported) {
  xml.Open(name);
  xml.Attribute(AMBREL_ID_ATTRIBUTE, uint64_t{AMBREL_MODULE_ID});
  if (supported) xml.Attribute(AMBREL_IS_SUPPORTED_ATTRIBUTE, "1");
  xml.EndOpen();
}

}  // namespace

// The same shape always gives the same text, since everything comes from hashes and no Random is
// used. All elements are written at revision 0, which deltas avoid.
std::string GenerateStoreText(const StoreShape& shape) {
  std::string text;
  // Only saves reallocations; a longer text still grows. Widening before the multiplication keeps
  // large entry counts from wrapping at 32 bits.
  text.reserve(static_cast<size_t>(shape.entries) * 560 + 4096);
  XmlWriter xml(text);
  Generator generate{shape.seed, StoreSizes(shape.entries), xml};
  const StoreSizes& sizes = generate.sizes;

  xml.Declaration();
  xml.Open(AMBREL_ROOT_ELEMENT);
  xml.Attribute(AMBREL_DELTA_ATTRIBUTE, "0");
  xml.EndOpen();

  OpenModuleContainer(xml, AMBREL_GROUPS_ELEMENT, true);
  for (uint32_t g = 0; g < sizes.groups; ++g) generate.Group(g, 0, true);
  xml.Close(AMBREL_GROUPS_ELEMENT);

  OpenModuleContainer(xml, AMBREL_VIEWS_ELEMENT, false);
  // This owner number starts the keys at 0xFFFFFF * 64, above those of any user with a lower
  // number.
  generate.ViewTree(0xFFFFFF);  // the views every user sees
  for (uint32_t u = 0; u < sizes.users; ++u) {
    generate.OpenUserViews(u);
    generate.ViewTree(u);
    xml.Close(AMBREL_USER_VIEWS_ELEMENT);
  }
  for (uint32_t g = 0; g < sizes.userGroups; ++g) {
    xml.Open(AMBREL_USER_GROUP_VIEWS_ELEMENT);
    xml.Attribute(AMBREL_ID_ATTRIBUTE, Guid(shape.seed, UserGroupKind, g));
    xml.EndOpen();
    // The keys start at 0x1000000, with eight for each group's five views.
    for (uint32_t j = 0; j < 5; ++j) generate.View(j, 0x1000000 + g * 8 + j, true, true);
    xml.Close(AMBREL_USER_GROUP_VIEWS_ELEMENT);
  }
  xml.Close(AMBREL_VIEWS_ELEMENT);

  OpenModuleContainer(xml, AMBREL_LAYOUTS_ELEMENT, false);
  for (uint32_t l = 0; l < sizes.layouts; ++l) generate.Layout(l, 0, true);
  xml.Close(AMBREL_LAYOUTS_ELEMENT);

  for (const SectionContainer& container : SectionContainers) {
    OpenModuleContainer(xml, container.name, true);
    for (uint32_t row = container.firstRow; row < container.firstRow + container.rowCount; ++row) {
      // Rows follow one another within a container: all associations come before the first icon
      // set.
      for (uint32_t i = 0; i < sizes.section[row]; ++i) generate.SectionEntry(row, i, 0, nullptr);
    }
    xml.Close(container.name);
  }
  xml.Close(AMBREL_ROOT_ELEMENT);
  return text;
}

// Uses two seeds: the store's for names and IDs, which must match the store, and the delta's own
// for what to pick. Parts with a count of 0 get no container, so an all-zero shape yields an empty
// root element.
std::string GenerateDeltaText(const DeltaShape& shape) {
  std::string text;
  XmlWriter xml(text);
  Generator generate{shape.store.seed, StoreSizes(shape.store.entries), xml};
  const StoreSizes& sizes = generate.sizes;
  Random random(shape.seed);

  xml.Declaration();
  xml.Open(AMBREL_ROOT_ELEMENT);
  xml.Attribute(AMBREL_DELTA_ATTRIBUTE, "1");
  xml.EndOpen();

  // Even items replace a stored one, odd items add a new one.
  auto pick = [&random](uint32_t item, uint32_t stored) {
    // With 142 stored, item 3 becomes index 145, which the store lacks. Added indices do not
    // repeat within a part, whereas replaced ones are drawn and may.
    return item % 2 == 0 ? random.Below(stored) : stored + item;
  };

  if (shape.groups != 0) {
    OpenModuleContainer(xml, AMBREL_GROUPS_ELEMENT, false);
    for (uint32_t g = 0; g < shape.groups; ++g)
      generate.Group(pick(g, sizes.groups), 1, g % 4 != 3);
    xml.Close(AMBREL_GROUPS_ELEMENT);
  }

  if (shape.views != 0) {
    OpenModuleContainer(xml, AMBREL_VIEWS_ELEMENT, false);
    // Folder, removal and options-only follow periods of 3, 4 and 5, so they mix over 60 views.
    // View 7 meets all three: it is a removal inside a folder, and being empty it ignores the
    // layout flag.
    for (uint32_t v = 0; v < shape.views; ++v) {
      const uint32_t user = random.Below(sizes.users + 1);  // one past: a user the store lacks
      const bool inFolder = v % 3 == 1;
      generate.OpenUserViews(user);
      if (inFolder) {
        xml.Open(AMBREL_FOLDER_ELEMENT);
        // Stored trees have folders 0 to 2, so a draw of 3 names a new one.
        xml.Attribute(AMBREL_NAME_ATTRIBUTE, "Folder " + std::to_string(random.Below(4)));
        xml.Attribute("Icon", v % 2 == 0 ? "folder" : "star");
        xml.EndOpen();
      }
      // Views 0 and 1 exist at every level of a stored tree, 5 at none.
      generate.View(random.Below(6), random.Next() % 1000000, v % 4 != 3, v % 5 != 2);
      if (inFolder) xml.Close(AMBREL_FOLDER_ELEMENT);
      xml.Close(AMBREL_USER_VIEWS_ELEMENT);
    }
    xml.Close(AMBREL_VIEWS_ELEMENT);
  }

  if (shape.layouts != 0) {
    OpenModuleContainer(xml, AMBREL_LAYOUTS_ELEMENT, false);
    for (uint32_t l = 0; l < shape.layouts; ++l) {
      generate.Layout(pick(l, sizes.layouts), 1, l % 4 != 3);
    }
    xml.Close(AMBREL_LAYOUTS_ELEMENT);
  }

  if (shape.entries != 0) {
    // Each entry's row, then the entries grouped into their containers.
    const uint32_t rows = shape.allSections ? 7 : 1;
    // Counted per row, not per entry, so that replacing and adding alternate within every kind.
    uint32_t sent[7] = {};
    uint32_t lastIndex[7] = {};
    // Goes through all entries once per container, which keeps each container in one piece
    // although the rows take turns.
    for (const SectionContainer& container : SectionContainers) {
      if (container.firstRow >= rows) break;
      bool open = false;
      for (uint32_t e = 0; e < shape.entries; ++e) {
        // With all sections and 10 entries, rows 0 to 2 get two entries each and rows 3 to 6 one.
        const uint32_t row = e % rows;
        if (row < container.firstRow || row >= container.firstRow + container.rowCount) continue;
        // Opened at the first matching entry, so a container without entries does not appear.
        if (!open) {
          OpenModuleContainer(xml, container.name, false);
          open = true;
        }
        const uint32_t item = sent[row]++;
        // Picked even if the repeat below discards it, so that repeatEvery does not shift the
        // later random draws.
        uint32_t index = pick(item, sizes.section[row]);
        // With repeatEvery 3, items 2, 5 and 8 of a row reuse the index before them. With 1 every
        // item does, and all of them get the initial index 0.
        if (shape.repeatEvery != 0 && item % shape.repeatEvery == shape.repeatEvery - 1) {
          index = lastIndex[row];  // the ID of this row's entry just before
        }
        lastIndex[row] = index;
        // Counts over all rows, unlike the repeat: deleteEvery 4 marks entries 3, 7 and 11,
        // whichever rows they fall in.
        const bool remove =
            shape.deleteEvery != 0 && e % shape.deleteEvery == shape.deleteEvery - 1;
        // Revisions run through 1, 2, 3, so an entry that repeats the ID before it is still built
        // from a different key.
        generate.SectionEntry(row, index, 1 + item % 3, remove ? "1" : nullptr);
      }
      if (open) xml.Close(container.name);
    }
  }

  xml.Close(AMBREL_ROOT_ELEMENT);
  return text;
}

}  // namespace ambrel::generator
