/*
 * Splits a store text into entries and counts how many of them survive damage and recovery.
 * StoreEntries parses a text and reprints each entry at its depth, so that parent and text
 * together identify it, and finds its byte range if the text is the module's print. LayOut
 * rewrites such a print line by line, and EntriesLaidOut moves the ranges to the rewritten text.
 * ScoreRecovery uses the ranges to tell touched entries from untouched ones, then matches original
 * and recovered entries by count. Its ranges must refer to the same layout as the damage's
 * offsets.
 */
#include "recovery_support.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "ambrel/store_schema.h"
#include "xml/document.h"
#include "xml/text_printer.h"

namespace ambrel::bench {
namespace {

// Indents every printed line by four blanks per level, so that the result can equal the element's
// lines inside a whole store print. The loop counts on a line break at the end of each printed
// line, the last included.
std::string PrintAtLevel(const TiXmlNode& node, int level) {
  std::string printed;
  xml::PrintTextForms(node, nullptr, &printed);
  const std::string indent(4 * static_cast<size_t>(level), ' ');
  std::string indented;
  for (size_t at = 0; at < printed.size();) {
    const size_t next = printed.find('\n', at) + 1;
    indented += indent;
    indented.append(printed, at, next - at);
    at = next;
  }
  return indented;
}

bool IsAccountTree(const TiXmlElement& element) {
  return element.ValueStr() == AMBREL_USER_VIEWS_ELEMENT ||
         element.ValueStr() == AMBREL_USER_GROUP_VIEWS_ELEMENT;
}

// Ranges are half-open. Damage of no length touches an entry only strictly inside it: for an entry
// from 100 to 150, a point at 100 or 150 leaves it whole, one at 101 does not. Damage from 150 to
// 160 misses it too.
bool Touched(const StoreEntry& entry, const DamagedCopy& damage) {
  if (damage.begin == damage.end) return entry.begin < damage.begin && damage.begin < entry.end;
  return entry.begin < damage.end && damage.begin < entry.end;
}

// Where each line of a text begins, by the line: finds a run of whole lines
// in the text without a search through all of it.
class LineStarts {
 public:
  explicit LineStarts(std::string_view text) : text_(text) {
    for (size_t at = 0; at < text.size();) {
      // For a last line without a break, find gives npos; min makes that the last byte, so next
      // becomes text.size() and the loop ends.
      const size_t next = std::min(text.find('\n', at), text.size() - 1) + 1;
      starts_[text.substr(at, next - at)].push_back(at);
      at = next;
    }
  }

  // Whether lines (whole lines, the first one starting a line) are bytes of the text.
  bool Holds(std::string_view lines) const {
    // If lines holds no break, npos + 1 wraps to 0 and the empty key finds nothing, as no stored
    // line is empty.
    const auto found = starts_.find(lines.substr(0, lines.find('\n') + 1));
    if (found == starts_.end()) return false;
    for (const size_t at : found->second) {
      if (text_.compare(at, lines.size(), lines) == 0) return true;
    }
    return false;
  }

 private:
  // The map's keys are views into the same text, which must outlive this object unchanged.
  std::string_view text_;
  std::unordered_map<std::string_view, std::vector<size_t>> starts_;
};

}  // namespace

std::vector<StoreEntry> StoreEntries(const std::string& text) {
  std::vector<StoreEntry> entries;
  xml::Document document;
  if (!xml::ParseText(document, text.c_str()) || document.RootElement() == nullptr) return entries;
  auto add = [&](const std::string& parent, const TiXmlElement& element, int level) {
    entries.push_back({parent, PrintAtLevel(element, level), 0, 0});
  };
  for (const TiXmlElement* container = document.RootElement()->FirstChildElement();
       container != nullptr; container = container->NextSiblingElement()) {
    for (const TiXmlElement* entry = container->FirstChildElement(); entry != nullptr;
         entry = entry->NextSiblingElement()) {
      if (container->ValueStr() != AMBREL_VIEWS_ELEMENT || !IsAccountTree(*entry)) {
        // The root is level 0 and a container level 1, so entries print at level 2, and those
        // inside an account tree at level 3.
        add(container->ValueStr(), *entry, 2);
        continue;
      }
      // A childless copy prints the tree's name and attributes alone. As part of the parent, it
      // keeps equal entries of differently attributed trees apart.
      TiXmlElement shell(entry->ValueStr());
      for (const TiXmlAttribute* attribute = entry->FirstAttribute(); attribute != nullptr;
           attribute = attribute->Next()) {
        shell.SetAttribute(attribute->NameTStr(), attribute->ValueStr());
      }
      const std::string parent = container->ValueStr() + "/" + PrintAtLevel(shell, 0);
      for (const TiXmlElement* child = entry->FirstChildElement(); child != nullptr;
           child = child->NextSiblingElement()) {
        add(parent, *child, 3);
      }
    }
  }
  // Where each lies in the text, when the text is the module's print: the
  // entries follow one another there with only container lines between.
  size_t cursor = 0;
  for (StoreEntry& entry : entries) {
    const size_t at = text.find(entry.text, cursor);
    if (at == std::string::npos) break;
    entry.begin = at;
    // Searching on from here gives equal entries successive ranges: two of 40 bytes at 100 and 140
    // end at 140 and 180.
    entry.end = cursor = at + entry.text.size();
  }
  return entries;
}

const char* LayoutName(Layout layout) {
  switch (layout) {
    case Layout::Own:
      return "the module's own";
    case Layout::CrLf:
      return "CR LF line ends";
    case Layout::Tabs:
      return "tabs";
    case Layout::TwoSpaces:
      return "two-blank indents";
    case Layout::OneLine:
      return "one line";
  }
  return "";
}

// Each line is converted without regard to its neighbours, so an entry's lines laid out alone
// equal their bytes in the whole file laid out. EntriesLaidOut and ScoreRecovery search on that
// basis.
std::string LayOut(const std::string& own, Layout layout) {
  if (layout == Layout::Own) return own;
  std::string laid;
  laid.reserve(own.size() + own.size() / 16);
  for (size_t at = 0; at < own.size();) {
    const size_t lineEnd = std::min(own.find('\n', at), own.size());
    size_t indent = at;
    while (indent < lineEnd && own[indent] == ' ') ++indent;
    // Eight blanks are two levels, hence two tabs or four blanks.
    const size_t levels = (indent - at) / 4;
    if (layout == Layout::Tabs) laid.append(levels, '\t');
    if (layout == Layout::TwoSpaces) laid.append(2 * levels, ' ');
    if (layout == Layout::CrLf) laid.append(indent - at, ' ');
    laid.append(own, indent, lineEnd - indent);
    if (lineEnd < own.size() && layout != Layout::OneLine) {
      laid += layout == Layout::CrLf ? "\r\n" : "\n";
    }
    at = lineEnd + 1;
  }
  return laid;
}

std::vector<StoreEntry> EntriesLaidOut(const std::vector<StoreEntry>& own, const std::string& laid,
                                       Layout layout) {
  std::vector<StoreEntry> entries = own;
  size_t cursor = 0;
  for (StoreEntry& entry : entries) {
    // Only the range follows the layout; entry.text stays the module's print, because
    // ScoreRecovery matches by it.
    const std::string bytes = LayOut(entry.text, layout);
    const size_t at = laid.find(bytes, cursor);
    if (at == std::string::npos) break;
    entry.begin = at;
    entry.end = cursor = at + bytes.size();
  }
  return entries;
}

RecoveryScore ScoreRecovery(const std::vector<StoreEntry>& original, const DamagedCopy& damage,
                            const std::string& recovered, Layout layout) {
  RecoveryScore score;
  score.entries = original.size();
  const std::vector<StoreEntry> found = StoreEntries(recovered);
  score.parsed = !found.empty();
  // Entries still to be matched, by parent and text.
  std::unordered_map<std::string, size_t> left;
  auto key = [](const StoreEntry& entry) { return entry.parent + '\n' + entry.text; };
  for (const StoreEntry& entry : found) ++left[key(entry)];
  auto take = [&](const StoreEntry& entry) {
    const auto it = left.find(key(entry));
    if (it == left.end() || it->second == 0) return false;
    --it->second;
    return true;
  };
  // Untouched entries take their matches first. If two equal entries stood in the original, one
  // was touched and one copy came back, that copy counts for the untouched one.
  for (const StoreEntry& entry : original) {
    if (Touched(entry, damage)) continue;
    ++score.untouched;
    score.cameBack += take(entry) ? 1 : 0;
  }
  for (const StoreEntry& entry : original) {
    // Uses up a match without counting it, so that what remains in left is surplus to the
    // original, extra duplicates included.
    if (Touched(entry, damage)) take(entry);
  }
  // An element of the damaged file is its bytes there or, when the file
  // still parses, one of its entries as the module prints it.
  std::optional<LineStarts> damagedLines;
  std::unordered_set<std::string> damagedEntries;
  std::unordered_map<std::string, std::string> parentOf;
  for (const StoreEntry& entry : original) parentOf.emplace(entry.text, entry.parent);
  for (const StoreEntry& entry : found) {
    const auto it = left.find(key(entry));
    if (it == left.end() || it->second == 0) continue;
    --it->second;
    ++score.notInOriginal;
    const auto stood = parentOf.find(entry.text);
    if (stood != parentOf.end() && stood->second != entry.parent) ++score.misplaced;
    // Indexing and parsing the damaged text waits for the first surplus entry, and is done once.
    if (!damagedLines) {
      damagedLines.emplace(damage.bytes);
      for (const StoreEntry& held : StoreEntries(damage.bytes)) damagedEntries.insert(key(held));
    }
    // The line index serves only the module's own layout; other layouts change the line ends or
    // indents, so the converted entry is searched for directly.
    const bool bytesThere =
        layout == Layout::Own ? damagedLines->Holds(entry.text)
                              : damage.bytes.find(LayOut(entry.text, layout)) != std::string::npos;
    if (!bytesThere && damagedEntries.count(key(entry)) == 0) ++score.notInDamaged;
  }
  return score;
}

}  // namespace ambrel::bench
