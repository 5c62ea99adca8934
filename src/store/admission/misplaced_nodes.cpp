/*
 * Judges a parsed store by what the parse recorded and by where text nodes stand.
 * SwallowedAboveEntries narrows the recorded markup to what stands above the entries, and
 * NothingSwallowed turns such a record into a refusal. NoTextAmongElements walks the tree itself,
 * the root first and then its containers, and stops at the first stray text.
 */
#include "store/admission/misplaced_nodes.h"

#include <string>

#include "ambrel/store_schema.h"
#include "store/store_document.h"

namespace ambrel::admission {
namespace {

bool IsContainerName(const std::string& name) {
  if (name == AMBREL_USERS_ELEMENT) return true;
  for (const char* known : FixedContainers) {
    if (name == known) return true;
  }
  for (const SectionRow& row : SectionRows()) {
    if (name == row.container) return true;
  }
  return false;
}

// The first child of element from first on that is text other than white
// space.
const TiXmlText* FirstTextFrom(const TiXmlNode* first) {
  for (const TiXmlNode* child = first; child != nullptr; child = child->NextSibling()) {
    const TiXmlText* text = child->ToText();
    // Empty or all-blank text gives npos here and is passed over.
    if (text != nullptr && text->ValueStr().find_first_not_of(" \t\n\r\v\f") != std::string::npos) {
      return text;
    }
  }
  return nullptr;
}

// The tree gives a row and column but no byte offset, hence Unknown.
bool RefuseText(const TiXmlElement& holder, const TiXmlText& text, TextRefusal* refusal) {
  return Refuse(refusal, TextRefusalKind::TextAmongElements, TextRefusal::Unknown,
                holder.ValueStr(), text.Row(), text.Column());
}

}  // namespace

bool NothingSwallowed(const xml::SwallowingMarkup& found, TextRefusal* refusal) {
  if (!found.found) return true;
  // A comment is reported as such at any level; for CDATA, parent level 0 gives CdataOutsideRoot
  // and level 2, say, CdataHoldsCdata.
  const TextRefusalKind kind = found.kind == xml::rules::MarkupKind::Comment
                                   ? TextRefusalKind::CommentHoldsComment
                               : found.parentLevel == 0 ? TextRefusalKind::CdataOutsideRoot
                                                        : TextRefusalKind::CdataHoldsCdata;
  Refuse(refusal, kind, found.offset);
  if (refusal != nullptr) refusal->end = found.end;
  return false;
}

// With EntryLevel 3, parent levels 0 to 2 are kept, while markup directly in an entry, at 3,
// yields none.
xml::SwallowingMarkup SwallowedAboveEntries(const xml::SwallowingFound& found) {
  // The first at the lowest level is above the entries when any is.
  return found.shallowest.parentLevel < EntryLevel ? found.shallowest : xml::SwallowingMarkup{};
}

bool NoTextAmongElements(const TiXmlElement& root, TextRefusal* refusal) {
  if (const TiXmlElement* first = root.FirstChildElement()) {
    if (const TiXmlText* text = FirstTextFrom(first)) return RefuseText(root, *text, refusal);
  }
  for (const TiXmlElement* child = root.FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    if (!IsContainerName(child->ValueStr())) continue;
    // Unlike in the root, the scan starts at the very first child, so text before a container's
    // first element is refused too.
    if (const TiXmlText* text = FirstTextFrom(child->FirstChild())) {
      return RefuseText(*child, *text, refusal);
    }
  }
  return true;
}

}  // namespace ambrel::admission
