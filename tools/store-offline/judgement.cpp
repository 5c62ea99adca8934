/*
 * Puts the bytes of deltas and store files through the admission code and reports the outcome as
 * words, a parsed document or counts. Each parse gets its own copy of the input, so the caller's
 * bytes stay unchanged. A store file is tested for emptiness, then loaded, then counted, so
 * contents are filled in only for a file that loads.
 */
#include "judgement.h"

#include <new>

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

StoreContents ContentsOf(const TiXmlElement& root) {
  StoreContents contents;
  contents.groups = ChildrenNamed(root.FirstChildElement("Groups"), "Group");
  NamedCounter views{"View"};
  if (const TiXmlElement* container = root.FirstChildElement("Views")) {
    xml::WalkTree(*container, views);
  }
  contents.views = views.count;
  contents.layouts = ChildrenNamed(root.FirstChildElement("Layouts"), "Layout");
  // One count per row, not per container: Association and IconSet entries are counted apart though
  // both sit in Associations.
  for (const SectionRow& row : SectionRows()) {
    contents.sections.push_back({row.container, row.entry,
                                 ChildrenNamed(root.FirstChildElement(row.container), row.entry)});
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
  // Only a delta whose Delta attribute reads non-zero must also pass the storing check; otherwise
  // parsing alone decides, and the empty string means not refused.
  if (root != nullptr && merge::ReadsNonZero(*root, "Delta") &&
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
  std::vector<std::string> names = {"Groups", "Views", "Layouts"};
  for (const SectionRow& row : SectionRows()) {
    // Compares with the last name only, so rows sharing a container must be adjacent to yield one
    // name, as Associations does for its two rows.
    if (names.back() != row.container) names.push_back(row.container);
  }
  names.push_back("Users");
  return names;
}

bool IsUtf8(std::string_view bytes) { return admission::IsUtf8(bytes.data(), bytes.size()); }

}  // namespace ambrel::offline
