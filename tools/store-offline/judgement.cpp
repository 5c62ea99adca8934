#include "judgement.h"

#include <iterator>
#include <new>
#include <unordered_set>

#include "ambrel/store_schema.h"
#include "merge/element_reading.h"
#include "refusal_words.h"
#include "store/admission/read_back.h"
#include "store/admission/store_text.h"
#include "store/file_system.h"
#include "store/safe_file.h"
#include "store/store_document.h"
#include "xml/tree_walk.h"

namespace ambrel::offline {
namespace {

// The children of one name of a container, 0 when there is no container.
size_t ChildrenNamed(const TiXmlElement* container, const char* name) {
  return container != nullptr ? merge::CountChildElements(*container, name) : 0;
}

// Counts the elements of one name anywhere below a node.
struct NamedCounter {
  bool Enter(const TiXmlNode& node, int) {
    // Names compare whole, so "Views" and "UserViews" do not add to a count of "View".
    if (node.ToElement() != nullptr && node.ValueStr() == name) ++count;
    return true;
  }
  void Leave(const TiXmlNode&, int) {}
  const char* name;
  size_t count = 0;
};

// Children of one name of a container that share the value of what
// identifies them (the attribute key, and for groups whether they carry a
// map) with an earlier one: a line for StoreContents::repeats, or "".
std::string RepeatsIn(const TiXmlElement* container, const char* where, const char* name,
                      const char* key, bool byMap) {
  if (container == nullptr) return "";
  std::unordered_set<std::string> seen;
  size_t repeats = 0;
  std::string first;
  for (const TiXmlElement* child = container->FirstChildElement(name); child != nullptr;
       child = child->NextSiblingElement(name)) {
    const char* value = child->Attribute(key);
    if (value == nullptr) continue;
    const bool map = byMap && child->Attribute(AMBREL_MAP_ATTRIBUTE) != nullptr;
    if (seen.insert(std::string(map ? "m" : "-") + value).second) continue;
    if (repeats++ == 0) first = std::string(name) + " " + key + "=\"" + value + "\"";
  }
  if (repeats == 0) return "";
  return std::string(where) + ": " + std::to_string(repeats) + " " + name + " share " +
         (std::string(key) == AMBREL_ID_ATTRIBUTE ? "an ID" : std::string("a ") + key) +
         " with an earlier one, the first " + first;
}

StoreContents ContentsOf(const TiXmlElement& root) {
  StoreContents contents;
  contents.groups =
      ChildrenNamed(root.FirstChildElement(AMBREL_GROUPS_ELEMENT), AMBREL_GROUP_ELEMENT);
  NamedCounter views{AMBREL_VIEW_ELEMENT};
  if (const TiXmlElement* container = root.FirstChildElement(AMBREL_VIEWS_ELEMENT)) {
    xml::WalkTree(*container, views);
  }
  contents.views = views.count;
  contents.layouts =
      ChildrenNamed(root.FirstChildElement(AMBREL_LAYOUTS_ELEMENT), AMBREL_LAYOUT_ELEMENT);
  for (const SectionRow& row : SectionRows()) {
    contents.sections.push_back({row.container, row.entry,
                                 ChildrenNamed(root.FirstChildElement(row.container), row.entry)});
  }
  std::vector<std::string> repeats = {
      RepeatsIn(root.FirstChildElement(AMBREL_GROUPS_ELEMENT), AMBREL_GROUPS_ELEMENT,
                AMBREL_GROUP_ELEMENT, AMBREL_NAME_ATTRIBUTE, true),
      RepeatsIn(root.FirstChildElement(AMBREL_LAYOUTS_ELEMENT), AMBREL_LAYOUTS_ELEMENT,
                AMBREL_LAYOUT_ELEMENT, AMBREL_NAME_ATTRIBUTE, false),
      RepeatsIn(root.FirstChildElement(AMBREL_VIEWS_ELEMENT), AMBREL_VIEWS_ELEMENT,
                AMBREL_USER_VIEWS_ELEMENT, AMBREL_ID_ATTRIBUTE, false),
      RepeatsIn(root.FirstChildElement(AMBREL_VIEWS_ELEMENT), AMBREL_VIEWS_ELEMENT,
                AMBREL_USER_GROUP_VIEWS_ELEMENT, AMBREL_ID_ATTRIBUTE, false)};
  for (const SectionRow& row : SectionRows()) {
    repeats.push_back(RepeatsIn(root.FirstChildElement(row.container), row.container, row.entry,
                                AMBREL_ID_ATTRIBUTE, false));
  }
  for (std::string& line : repeats) {
    if (!line.empty()) contents.repeats.push_back(std::move(line));
  }
  return contents;
}

}  // namespace

std::string WhyDeltaRefused(const std::string& deltaBytes) {
  xml::Document document;
  admission::TextRefusal refusal;
  std::string text = deltaBytes;
  if (!admission::ParseDeltaText(document, text, &refusal)) return RefusalWords(refusal, text);
  TiXmlElement* root = document.RootElement();
  if (root != nullptr && merge::ReadsNonZero(*root, AMBREL_DELTA_ATTRIBUTE) &&
      !admission::DeltaCanBeStored(text, *root, &refusal)) {
    return RefusalWords(refusal, text);
  }
  return "";
}

// Parses only: a delta accepted here can still be refused by WhyDeltaRefused, which adds the
// storing check.
bool ReadDelta(const std::string& deltaBytes, xml::Document& delta) {
  std::string text = deltaBytes;
  return admission::ParseDeltaText(delta, text);
}

StoreJudgement JudgeStoreFile(const std::string& fileBytes) {
  StoreJudgement judgement;
  if (fileBytes.empty()) {
    judgement.why = "the file is empty";
    return judgement;
  }
  xml::Document document;
  admission::TextRefusal refusal;
  std::string text = fileBytes;
  if (!StoreBytesLoad(document, text, &SectionRows(), nullptr, &refusal)) {
    // A NUL is found in the bytes before they become text.
    judgement.why = RefusalWords(
        refusal, refusal.kind == admission::TextRefusalKind::EmbeddedNul ? fileBytes : text);
    return judgement;
  }
  judgement.loadable = true;
  if (const TiXmlElement* root = document.RootElement()) judgement.contents = ContentsOf(*root);
  return judgement;
}

uint64_t LargestStoreFileRead() { return static_cast<uint64_t>(MaxReadableFileBytes); }

std::vector<std::string> DeltaContainerNames() {
  std::vector<std::string> names(std::begin(FixedContainers), std::end(FixedContainers));
  for (const SectionRow& row : SectionRows()) {
    if (names.back() != row.container) names.push_back(row.container);
  }
  names.push_back(AMBREL_USERS_ELEMENT);
  return names;
}

bool IsUtf8(std::string_view bytes) { return admission::IsUtf8(bytes.data(), bytes.size()); }

}  // namespace ambrel::offline
