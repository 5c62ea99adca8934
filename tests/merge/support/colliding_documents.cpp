// The colliding store and delta generator.
#include "merge/support/colliding_documents.h"

#include <vector>

#include "splitmix_random.h"

namespace ambrel::test {
namespace {

class Random {
 public:
  explicit Random(uint64_t seed) : random_(seed) {}
  uint64_t Next() { return random_.Next(); }
  // The bound must not be zero, as it is a divisor. The remainder is smaller than a 32-bit bound,
  // so the cast loses nothing.
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }
  // Uses up one draw whatever the answer; n must be at least 1, and 1 is always true.
  bool OneIn(uint32_t n) { return Below(n) == 0; }

 private:
  generator::SplitMixRandom random_;
};

// Builds XML text piece by piece from one shared random state. Adding, removing or moving a draw
// changes everything generated after it, and with it what a seed reported by a failing test stands
// for.
struct Generator {
  Random random;
  // Sets the pool of values, not the number of elements. Both builders pass the stored size, so a
  // delta names the same values as its store.
  uint32_t size;

  // A value from a pool about a third the size of a container, so that most
  // values occur more than once.
  std::string Value(const char* prefix) {
    // Size 6 gives Below(4), so G0 to G3 for groups; size 90 gives 32 values. The 2 keeps at least
    // two values and a bound above zero for the smallest sizes.
    return prefix + std::to_string(random.Below(size / 3 + 2));
  }

  // ` Name="value"`, or nothing one time in eight.
  std::string Attribute(const char* name, const char* prefix, uint32_t absentOneIn = 8) {
    if (random.OneIn(absentOneIn)) return "";
    return std::string(" ") + name + "=\"" + Value(prefix) + "\"";
  }

  // Attributes must bring their own leading space, unlike in the fixture's Element. Nothing is
  // escaped, so callers may pass only text that is already valid XML.
  std::string Element(const std::string& name, const std::string& attributes,
                      const std::string& content) {
    if (content.empty()) return "<" + name + attributes + " />";
    return "<" + name + attributes + ">" + content + "</" + name + ">";
  }

  // Gives one to three cameras and never an empty string, so an element filled from here is never
  // childless.
  std::string Cameras() {
    std::string content;
    for (uint32_t i = random.Below(3) + 1; i > 0; --i) {
      content += "<Camera ID=\"" + std::to_string(random.Below(50)) + "\" />";
    }
    return content;
  }

  // Children of a group, layout or view: usually cameras, sometimes a text,
  // and in a delta sometimes nothing (a removal).
  std::string Content(bool mayBeEmpty) {
    // Only delta elements can be childless; for a stored one the test stops before drawing.
    if (mayBeEmpty && random.OneIn(4)) return "";
    if (random.OneIn(6)) return "note " + std::to_string(random.Below(9));
    return Cameras();
  }

  std::string Groups(uint32_t count, bool delta) {
    std::string content;
    for (uint32_t i = 0; i < count; ++i) {
      // One group in three has a Map, half of those an empty one, so that presence and value of
      // the attribute are told apart.
      const std::string map =
          random.OneIn(3) ? (random.OneIn(2) ? " Map=\"\"" : " Map=\"p.png\"") : "";
      content += Element("Group", Attribute("Name", "G") + map, Content(delta));
    }
    return content;
  }

  std::string Layouts(uint32_t count, bool delta) {
    std::string content;
    for (uint32_t i = 0; i < count; ++i) {
      content += Element("Layout", Attribute("Name", "L"), Content(delta));
    }
    return content;
  }

  std::string View(bool delta) {
    std::string content = Content(delta);
    // Empty content is left alone: adding a layout would turn a childless view into one with
    // children.
    if (!content.empty() && random.OneIn(2)) {
      const std::string layout = "<Layout Cols=\"" + std::to_string(random.Below(5)) + "\" />";
      content = random.OneIn(2) ? layout + content : content + layout;
    }
    return Element("View", Attribute("Name", "V"), content);
  }

  std::string FolderAttributes() {
    std::string attributes;
    if (random.OneIn(2)) attributes += " Color=\"" + Value("c") + "\"";
    if (random.OneIn(3)) attributes += " Order=\"" + Value("") + "\"";
    return attributes;
  }

  // One level of views and folders, folders nested up to `depth` more levels.
  std::string Level(uint32_t count, uint32_t depth, bool delta) {
    // At least one view or folder comes out for any count above zero. Depth falls by one per
    // folder, which ends the recursion, and an inner level has count / 4 + 1 elements: a level of
    // 8 puts 3 in each folder.
    std::string content;
    for (uint32_t i = 0; i < count; ++i) {
      if (depth > 0 && random.OneIn(3)) {
        // A quarter of the delta's folders are childless; stored folders always have content.
        const std::string inner =
            delta && random.OneIn(4) ? "" : Level(count / 4 + 1, depth - 1, delta);
        std::string attributes = FolderAttributes();
        const std::string name = Attribute("Name", "F");
        // Name comes before or after the other attributes, so equal folders may differ in
        // attribute order.
        attributes = random.OneIn(2) ? name + attributes : attributes + name;
        content += Element("Folder", attributes, inner);
      } else {
        content += View(delta);
      }
    }
    return content;
  }

  std::string UserTrees(uint32_t count, bool delta) {
    std::string content;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t kind = random.Below(3);
      if (kind == 0) {
        // One view or folder of the container's own level, between the trees.
        content += Level(1, 1, delta);
      } else if (kind == 1) {
        // Either attribute may be missing, and about one tree in twelve has neither.
        const std::string attributes = Attribute("Username", "u", 4) + Attribute("ID", "i", 3);
        content += Element("UserViews", attributes, Level(count / 3 + 1, 2, delta));
      } else {
        content +=
            Element("UserGroupViews", Attribute("ID", "g", 5), Level(count / 4 + 1, 1, delta));
      }
    }
    return content;
  }

  // Half of the calls give no attribute. The value "x" stands for a Delete that is not an integer.
  std::string DeleteAttribute() {
    switch (random.Below(6)) {
      case 0:
        return " Delete=\"1\"";
      case 1:
        return " Delete=\"0\"";
      case 2:
        return " Delete=\"x\"";
      default:
        return "";
    }
  }

  // An empty prefix makes the IDs bare numbers. V tells apart entries that share an ID, so
  // replacing the wrong duplicate changes the text.
  std::string Entries(const char* entry, uint32_t count, bool delta) {
    std::string content;
    for (uint32_t i = 0; i < count; ++i) {
      const std::string attributes = Attribute("ID", "", 10) + (delta ? DeleteAttribute() : "") +
                                     " V=\"" + std::to_string(random.Below(1000)) + "\"";
      content += Element(entry, attributes, random.OneIn(5) ? Cameras() : "");
    }
    return content;
  }

  // Usernames and IDs use the prefixes of UserTrees (u, i and g), so the changes hit trees in the
  // store. NewUsername draws from the same pool as Username, so one change can rename u1 to u2 and
  // a later one start from u2.
  std::string AccountChanges(uint32_t count) {
    static const char* const kinds[] = {"User", "User", "User", "LDAP", "UserGroup", "Group"};
    std::string content;
    for (uint32_t i = 0; i < count; ++i) {
      const std::string kind = kinds[random.Below(6)];
      // Leaves Validated out one time in five; otherwise it is "0" one time in six.
      std::string attributes =
          random.OneIn(5) ? "" : (random.OneIn(6) ? " Validated=\"0\"" : " Validated=\"1\"");
      if (random.OneIn(2)) attributes += " Delete=\"1\"";
      if (kind == "User") {
        attributes += Attribute("Username", "u", 6) + Attribute("NewUsername", "u", 2);
      } else {
        attributes += Attribute("ID", kind == "LDAP" ? "i" : "g", 6);
      }
      content += Element(kind, attributes, "");
    }
    return content;
  }
};

struct Section {
  const char* container;
  std::vector<const char*> entries;
};

// Both builders walk this one list, so each section container in a delta has a counterpart in the
// store.
const std::vector<Section>& Sections() {
  static const std::vector<Section> sections = {
      {"SuspectTracking", {"Entry"}}, {"Associations", {"Association", "IconSet"}},
      {"Alerts", {"Alert"}},          {"Metadata", {"Meta"}},
      {"WebViews", {"WebView"}},      {"ApplicationLayouts", {"ApplicationLayout"}},
  };
  return sections;
}

// The count applies to each entry kind: Associations gets count associations followed by count
// icon sets.
std::string SectionContent(Generator& generator, const Section& section, uint32_t count,
                           bool delta) {
  std::string content;
  for (const char* entry : section.entries) content += generator.Entries(entry, count, delta);
  return content;
}

}  // namespace

std::string CollidingStoreText(const CollidingShape& shape) {
  Generator generator{Random(shape.seed), shape.stored};
  const uint32_t n = shape.stored;
  // Groups and the sections carry IsSupported, Views and Layouts do not, matching StoredContainer
  // in the fixture.
  std::string root =
      "<Groups ID=\"720896\" IsSupported=\"1\">" + generator.Groups(n, false) + "</Groups>";
  root += "<Views ID=\"720896\">" + generator.UserTrees(n, false) + "</Views>";
  root += "<Layouts ID=\"720896\">" + generator.Layouts(n, false) + "</Layouts>";
  for (const Section& section : Sections()) {
    root += std::string("<") + section.container + " ID=\"720896\" IsSupported=\"1\">" +
            SectionContent(generator, section, n, false) + "</" + section.container + ">";
  }
  return "<?xml ?><Kalmo Delta=\"0\">" + root + "</Kalmo>";
}

std::string CollidingDeltaText(const CollidingShape& shape) {
  // The changed seed keeps the delta from repeating the store's draws, while the stored size keeps
  // the pools equal.
  Generator generator{Random(shape.seed ^ 0x5DEECE66Dull), shape.stored};
  const uint32_t k = shape.delta;
  std::string root;
  // One delta in four starts with a Groups container under another ID, ahead of the one meant for
  // the module.
  if (generator.random.OneIn(4))
    root += "<Groups ID=\"7\">" + generator.Groups(k, true) + "</Groups>";
  root += "<Groups ID=\"720896\">" + generator.Groups(k, true) + "</Groups>";
  root += "<Views ID=\"720896\">" + generator.UserTrees(k, true) + "</Views>";
  root += "<Layouts ID=\"720896\">" + generator.Layouts(k, true) + "</Layouts>";
  for (const Section& section : Sections()) {
    // Each section is sent one to three times, and each copy has its own one in five chance of the
    // ID "1", so a section may have no copy addressed to the module.
    for (uint32_t copies = generator.random.Below(3) + 1; copies > 0; --copies) {
      const char* id = generator.random.OneIn(5) ? "1" : "720896";
      root += std::string("<") + section.container + " ID=\"" + id + "\">" +
              SectionContent(generator, section, k, true) + "</" + section.container + ">";
    }
  }
  // Account changes go in one container without an ID.
  root += "<Users>" + generator.AccountChanges(k) + "</Users>";
  return "<Kalmo Delta=\"1\">" + root + "</Kalmo>";
}

}  // namespace ambrel::test
