#include "store_recovery.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "merge/account_trees.h"
#include "run_verdicts.h"
#include "store/admission/read_back.h"
#include "store/safe_file.h"
#include "store/skeleton.h"
#include "store/store_document.h"
#include "store_piece.h"
#include "xml/document.h"
#include "xml/edit_journal.h"
#include "xml/text_printer.h"

namespace ambrel::offline {
namespace {

constexpr size_t IndentWidth = 4;
constexpr const char* RootName = "Kalmo";
constexpr const char* TreeUncertainReason =
    "may belong to another account tree: the damage before it may hide the end of this tree and "
    "the start of the next";

// The containers the module builds and the entries it keeps in each; an
// entry found where its container's tags were lost tells whose it is.
struct ContainerRow {
  std::string name;
  std::vector<std::string> entries;
};

std::vector<ContainerRow> ContainerRows() {
  std::vector<ContainerRow> rows = {
      {"Groups", {"Group"}},
      {"Views", {"View", "Folder", merge::UserTreeName, merge::UserGroupTreeName}},
      {"Layouts", {"Layout"}}};
  for (const SectionRow& section : SectionRows()) {
    if (rows.back().name != section.container) rows.push_back({section.container, {}});
    rows.back().entries.push_back(section.entry);
  }
  return rows;
}

bool IsAccountTree(std::string_view name) {
  return name == merge::UserTreeName || name == merge::UserGroupTreeName;
}

// One line of the file, with its line break (none at a cut end).
struct Line {
  size_t begin = 0;
  size_t end = 0;
  std::string_view text;
  std::string_view body;  // after the indent
  size_t indent = 0;
  bool whole = false;  // ends with a line break
};

enum class LineKind { Blank, StartSingle, StartOpen, StartBroken, EndTag, Other };

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

LineKind KindOf(const Line& line) {
  const std::string_view body = line.body;
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return LineKind::Blank;
  if (!line.whole || body.size() < 3 || body[0] != '<') return LineKind::Other;
  if (body[1] == '/') return LineKind::EndTag;
  if (!IsNameStart(body[1]) && body[1] != '!' && body[1] != '?') return LineKind::Other;
  if (body.substr(body.size() - 2) != ">\n") return LineKind::StartBroken;
  const bool inlineText = body.find("</") != std::string_view::npos;
  if (body[1] == '!' || body[1] == '?' || inlineText || body.substr(body.size() - 3) == "/>\n") {
    return LineKind::StartSingle;
  }
  return LineKind::StartOpen;
}

// The element name a start or end tag line begins with.
std::string_view TagName(std::string_view body) {
  size_t at = body.size() > 1 && body[1] == '/' ? 2 : 1;
  const size_t start = at;
  while (at < body.size() && body[at] != ' ' && body[at] != '>' && body[at] != '/' &&
         body[at] != '\n') {
    ++at;
  }
  return body.substr(start, at - start);
}

// "Group Name=\"Lobby\"": the name and the first identifying attribute
// readable in a start tag line, damaged or not.
std::string Describe(std::string_view body) {
  if (body.size() < 2 || body[0] != '<' || !IsNameStart(body[1])) return "";
  std::string described(TagName(body));
  for (const char* attribute : {" Name=", " ID=", " Username="}) {
    const size_t at = body.find(attribute);
    if (at == std::string_view::npos) continue;
    const size_t open = at + std::char_traits<char>::length(attribute);
    if (open >= body.size() || (body[open] != '"' && body[open] != '\'')) continue;
    const size_t close = body.find(body[open], open + 1);
    if (close == std::string_view::npos) continue;
    described += std::string(attribute) + std::string(body.substr(open, close - open + 1));
    break;
  }
  return described;
}

std::string DescribeEntry(std::string_view text) {
  return Describe(text.substr(std::min(text.find_first_not_of(' '), text.size())));
}

// Kept entries of one parent (a container or an account tree), each the
// file's bytes; the first place of each text tells a repeat.
struct Entries {
  std::vector<std::string_view> texts;
  // The index in texts of the first entry of each text.
  std::unordered_map<std::string_view, size_t> firstOf;
  // For each entry kept, the index of the earlier entry it repeats, or -1.
  std::vector<long> repeats;
};

// Whether damaged bytes may hide lines that were there: zeros, control
// bytes or text that is not UTF-8 in their place, or a tag start after a
// line's content (two lines run together).
bool MayHideLines(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') return true;
  }
  if (!admission::IsUtf8(bytes.data(), bytes.size())) return true;
  for (size_t at = bytes.find("    <"); at != std::string_view::npos;
       at = bytes.find("    <", at + 1)) {
    const size_t lineStart = bytes.rfind('\n', at);
    const size_t from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    if (bytes.substr(from, at - from).find_first_not_of(' ') != std::string_view::npos) return true;
  }
  return false;
}

struct Tree {
  std::unique_ptr<TiXmlElement> shell;
  std::string_view startLine;
  std::string label;
  Entries entries;
};

// An entry of a container, or one of its account trees.
struct Item {
  std::string_view entry;
  int tree = -1;
};

// A container of the root, or an element of the root that is none.
struct RootItem {
  std::string_view element;
  int container = -1;
};

struct Container {
  std::string name;
  std::unique_ptr<TiXmlElement> shell;  // from its start tag; null when made anew
  TiXmlElement* inSkeleton = nullptr;
  std::vector<Item> items;
  Entries entries;
};

class Recoverer {
 public:
  explicit Recoverer(const std::string& bytes) : bytes_(bytes), rows_(ContainerRows()) {}

  // A walk that names the runs of entries without judging them, as if every
  // run read; the walk that judges them takes the same runs up to the first
  // run that does not read, and judges any other run itself.
  std::vector<EntryRun> PlanRuns() {
    planning_ = true;
    Walk();
    return std::move(planned_);
  }

  Recovery Run(const RunVerdicts& verdicts) {
    verdicts_ = &verdicts;
    Walk();
    DropRepeatedRuns();
    if (!rootEnded_) {
      malformed_ = true;
      recovery_.rebuilt.push_back(rootSeen_ ? "the file ends before the root's end tag (cut short)"
                                            : "the file holds no root start tag");
    }
    Assemble();
    return std::move(recovery_);
  }

 private:
  void Walk() {
    size_t at = 0;
    if (bytes_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      at = 3;
      recovery_.rebuilt.push_back("the byte order mark is left out: the module writes none");
    }
    while (at < bytes_.size()) at = Take(LineAt(at));
    CheckPending();
  }

  Line LineAt(size_t at) const {
    Line line;
    line.begin = at;
    const size_t lineBreak = bytes_.find('\n', at);
    line.whole = lineBreak != std::string::npos;
    line.end = line.whole ? lineBreak + 1 : bytes_.size();
    line.text = std::string_view(bytes_).substr(at, line.end - at);
    line.indent = std::min(line.text.find_first_not_of(' '), line.text.size());
    line.body = line.text.substr(line.indent);
    return line;
  }

  int EntryLevel() const { return tree_ >= 0 ? 3 : 2; }

  void SetTree(int tree) {
    tree_ = tree;
    treeUncertain_ = false;
  }

  // Takes the line (and, for an entry, the lines after it that are part of
  // it); returns where the next line begins.
  size_t Take(const Line& line) {
    const LineKind kind = KindOf(line);
    if (kind == LineKind::Blank) return line.end;
    if (!line.whole) {
      Damage(line, "is cut short by the end of the file", true);
    } else if (line.indent % IndentWidth != 0) {
      Damage(line, "is not a line of the store's form");
    } else if (line.indent == 0) {
      TakeTopLevel(line, kind);
    } else {
      if (!rootSeen_) {
        rootSeen_ = true;
        recovery_.rebuilt.push_back("the root's start tag is missing: made anew");
      }
      return TakeNested(line, kind, line.indent / IndentWidth);
    }
    return line.end;
  }

  size_t TakeNested(const Line& line, LineKind kind, size_t level) {
    if (level == 1) {
      TakeContainerLine(line, kind);
      return line.end;
    }
    if (tree_ >= 0 && level <= 2) {
      CheckPending();
      const bool ownEnd = level == 2 && kind == LineKind::EndTag &&
                          line.body == "</" + trees_[tree_].shell->ValueStr() + ">\n";
      SetTree(-1);
      if (ownEnd) return line.end;
    }
    if (level == 2 && kind == LineKind::StartOpen && IsAccountTree(TagName(line.body)) &&
        container_ >= 0 && containers_[container_].name == "Views") {
      OpenTree(line);
      return line.end;
    }
    if (static_cast<int>(level) == EntryLevel()) return TakeEntry(line, kind);
    Damage(line, "lies inside an entry whose start tag is lost");
    return line.end;
  }

  void TakeTopLevel(const Line& line, LineKind kind) {
    CheckPending();
    SetTree(-1);
    if (rootEnded_) return Damage(line, "stands after the root's end tag");
    const std::string_view name = TagName(line.body);
    if (!rootSeen_ && line.body.compare(0, 5, "<?xml") == 0 && kind == LineKind::StartSingle) {
      StorePiece piece = ReadDeclarationPiece(line.text);
      if (piece.node != nullptr && declaration_ == nullptr) {
        declaration_.reset(piece.node.release()->ToDeclaration());
        declarationRead_ = true;
        return;
      }
      return Damage(line,
                    piece.node != nullptr ? "a second declaration" : "the declaration " + piece.why,
                    piece.malformed);
    }
    if (!rootSeen_ && (kind == LineKind::StartOpen || kind == LineKind::StartSingle) &&
        name == RootName) {
      rootSeen_ = true;
      StorePiece piece = ReadStartTagPiece(line.text, 0);
      if (piece.node != nullptr) {
        root_.reset(piece.node.release()->ToElement());
        if (kind == LineKind::StartSingle) rootEnded_ = true;
        return;
      }
      recovery_.rebuilt.push_back("the root's start tag " + piece.why + ": made anew");
      return Damage(line, "the root's start tag " + piece.why, piece.malformed);
    }
    if (rootSeen_ && line.body == "</" + std::string(RootName) + ">\n") {
      rootEnded_ = true;
      container_ = -1;
      return;
    }
    Damage(line, "is no declaration or root tag");
  }

  void TakeContainerLine(const Line& line, LineKind kind) {
    CheckPending();
    SetTree(-1);
    const std::string_view name = TagName(line.body);
    if (kind == LineKind::EndTag) {
      const bool known = RowOf(name) >= 0 && line.body == "</" + std::string(name) + ">\n";
      container_ = -1;
      if (!known) Damage(line, "a container's end tag is damaged");
      return;
    }
    if (kind != LineKind::StartOpen && kind != LineKind::StartSingle) {
      container_ = -1;
      return Damage(line, "a container's start tag is damaged");
    }
    StorePiece piece = ReadStartTagPiece(line.text, 1);
    if (piece.node != nullptr && RowOf(name) >= 0) {
      const bool repeated = ContainerNamed(name) >= 0;
      container_ = FindOrAddContainer(
          name, std::unique_ptr<TiXmlElement>(piece.node.release()->ToElement()));
      if (repeated && !repeatRun_) {
        recovery_.rebuilt.push_back("a second " + std::string(name) +
                                    " container: its entries are kept in the first");
      }
      if (kind == LineKind::StartSingle) container_ = -1;
      return;
    }
    if (piece.node != nullptr && kind == LineKind::StartSingle) {
      rootItems_.push_back({line.text, -1});
      ++recovery_.keptEntries;
      return;
    }
    container_ = -1;
    Damage(line,
           piece.node != nullptr ? "is no container of the store"
                                 : "a container's start tag " + piece.why,
           piece.malformed);
  }

  void OpenTree(const Line& line) {
    CheckPending();
    Container& container = containers_[container_];
    // A repeated block brings a tree's start again: its entries join the tree.
    if (repeatRun_) {
      for (const Item& item : container.items) {
        if (item.tree >= 0 && trees_[item.tree].startLine == line.text) {
          SetTree(item.tree);
          return;
        }
      }
    }
    StorePiece piece = ReadStartTagPiece(line.text, 2);
    if (piece.node == nullptr) {
      return Damage(line, "an account tree's start tag " + piece.why + " (its entries with it)",
                    piece.malformed);
    }
    Tree tree;
    tree.shell.reset(piece.node.release()->ToElement());
    tree.startLine = line.text;
    tree.label = Describe(line.body);
    trees_.push_back(std::move(tree));
    SetTree(static_cast<int>(trees_.size()) - 1);
    container.items.push_back({{}, tree_});
  }

  // An entry's lines: from its start tag to the end tag at its level.
  size_t TakeEntry(const Line& line, LineKind kind) {
    if (kind == LineKind::EndTag || kind == LineKind::Other || kind == LineKind::StartBroken) {
      Damage(line, kind == LineKind::EndTag  ? "an end tag whose start tag is lost"
                   : kind == LineKind::Other ? "is not a line of the store's form"
                                             : "a start tag that does not end on its line");
      return line.end;
    }
    const size_t begin = line.begin;
    size_t end = line.end;
    bool complete = kind == LineKind::StartSingle;
    bool cutShort = false;
    while (!complete) {
      if (end >= bytes_.size()) {
        cutShort = true;
        break;
      }
      const Line next = LineAt(end);
      if (!next.whole) {
        cutShort = true;
        end = next.end;
        break;
      }
      if (next.indent <= line.indent) {
        if (next.indent == line.indent && KindOf(next) == LineKind::EndTag) {
          end = next.end;
          complete = true;
        }
        break;
      }
      end = next.end;
    }
    const std::string what = complete ? "" : Describe(line.body);
    if (tree_ < 0) SwitchContainerFor(TagName(line.body));
    if (!complete) {
      Drop(begin, end, what,
           cutShort ? "is cut short by the end of the file" : "has no end tag at its level",
           cutShort);
    } else if (tree_ < 0 && container_ < 0) {
      Drop(begin, end, Describe(line.body), "lies outside any container");
    } else if (tree_ >= 0 && treeUncertain_) {
      Drop(begin, end, Describe(line.body), TreeUncertainReason);
    } else {
      Await(begin, end);
    }
    return end;
  }

  // Entries read whole wait to be checked in runs: one parse for a run of
  // consecutive entries of one parent.
  struct Awaiting {
    size_t begin;
    size_t end;
  };
  static constexpr size_t EntriesPerRun = 256;

  void Await(size_t begin, size_t end) {
    if (!awaiting_.empty() && awaiting_.back().end != begin) CheckPending();
    awaiting_.push_back({begin, end});
    if (awaiting_.size() >= EntriesPerRun) CheckPending();
  }

  // Keeps the entries waiting that read as printed, and drops the others,
  // in their order; the state they were read in holds still.
  void CheckPending() {
    if (awaiting_.empty()) return;
    std::vector<Awaiting> run;
    run.swap(awaiting_);
    const std::string_view all =
        std::string_view(bytes_).substr(run.front().begin, run.back().end - run.front().begin);
    EntryRun entries{run.front().begin, {}, EntryLevel()};
    for (const Awaiting& entry : run) entries.sizes.push_back(entry.end - entry.begin);
    if (planning_) {
      planned_.push_back(std::move(entries));
      return;
    }
    bool allRead = false;
    if (!verdicts_->Find(entries, &allRead)) {
      allRead = ElementPiecesRead(all, entries.sizes, EntryLevel());
    }
    for (const Awaiting& entry : run) {
      const std::string_view text =
          std::string_view(bytes_).substr(entry.begin, entry.end - entry.begin);
      if (allRead) {
        Keep(text, entry.begin);
      } else if (tree_ >= 0 && treeUncertain_) {
        Drop(entry.begin, entry.end, DescribeEntry(text), TreeUncertainReason);
      } else if (StorePiece piece = ReadElementPiece(text, EntryLevel()); piece.node == nullptr) {
        Drop(entry.begin, entry.end, DescribeEntry(text), piece.why, piece.malformed);
      } else {
        Keep(text, entry.begin);
      }
    }
  }

  // An entry that belongs to another container than the one it is read in
  // means the damage took that container's tags (the module keeps each kind
  // of entry in its own container).
  void SwitchContainerFor(std::string_view entryName) {
    const std::string current = container_ >= 0 ? containers_[container_].name : "";
    for (const ContainerRow& row : rows_) {
      for (const std::string& entry : row.entries) {
        if (entry != entryName) continue;
        if (row.name == current) return;
        CheckPending();
        container_ = FindOrAddContainer(row.name, nullptr);
        return;
      }
    }
  }

  // A repeat of an earlier entry right after damage, or in a run of two or
  // more repeating earlier entries in their order (see DropRepeatedRuns), is
  // the copy of a block written twice.
  void Keep(std::string_view text, size_t begin) {
    Entries& entries = tree_ >= 0 ? trees_[tree_].entries : containers_[container_].entries;
    const auto [first, added] = entries.firstOf.emplace(text, entries.texts.size());
    if (!added && repeatRun_) {
      repeatsDropped_ = true;
      return Drop(begin, begin + text.size(), DescribeEntry(text),
                  RepeatReason(entries, first->second));
    }
    repeatRun_ = false;
    entries.repeats.push_back(added ? -1 : static_cast<long>(first->second));
    entries.texts.push_back(text);
    if (tree_ < 0) containers_[container_].items.push_back({text, -1});
    ++recovery_.keptEntries;
  }

  std::string RepeatReason(const Entries& entries, size_t first) const {
    const std::string_view original = entries.texts[first];
    const size_t at = static_cast<size_t>(original.data() - bytes_.data());
    return "repeats the entry at bytes " + std::to_string(at) + "-" +
           std::to_string(at + original.size()) + " (a block written twice); the first is kept";
  }

  // Drops the runs of two or more entries that repeat earlier entries in
  // their order, from one parent's entries; returns the texts dropped.
  std::vector<std::string_view> DropRepeatedRuns(Entries& entries, const std::string& where) {
    std::vector<std::string_view> dropped;
    std::vector<std::string_view> kept;
    const size_t count = entries.texts.size();
    for (size_t i = 0; i < count;) {
      size_t run = 0;
      while (
          i + run < count && entries.repeats[i + run] >= 0 &&
          (run == 0 || entries.repeats[i + run] == entries.repeats[i] + static_cast<long>(run))) {
        ++run;
      }
      if (run < 2) {
        kept.push_back(entries.texts[i++]);
        continue;
      }
      repeatsDropped_ = true;
      for (size_t k = i; k < i + run; ++k) {
        const std::string_view text = entries.texts[k];
        const size_t begin = static_cast<size_t>(text.data() - bytes_.data());
        recovery_.dropped.push_back(
            {where, DescribeEntry(text), begin, begin + text.size(),
             RepeatReason(entries, static_cast<size_t>(entries.repeats[k]))});
        dropped.push_back(text);
        --recovery_.keptEntries;
      }
      i += run;
    }
    entries.texts.swap(kept);
    return dropped;
  }

  void DropRepeatedRuns() {
    for (Tree& tree : trees_) {
      DropRepeatedRuns(tree.entries, "Views/" + tree.label);
    }
    for (Container& container : containers_) {
      const std::vector<std::string_view> dropped =
          DropRepeatedRuns(container.entries, container.name);
      if (dropped.empty()) continue;
      // Each entry is one place in the file: its first byte names it.
      std::unordered_set<const char*> gone;
      for (const std::string_view text : dropped) gone.insert(text.data());
      std::vector<Item> items;
      for (const Item& item : container.items) {
        if (item.tree >= 0 || gone.count(item.entry.data()) == 0) items.push_back(item);
      }
      container.items.swap(items);
    }
    std::sort(recovery_.dropped.begin(), recovery_.dropped.end(),
              [](const DroppedPart& a, const DroppedPart& b) { return a.begin < b.begin; });
  }

  std::string Where() const {
    std::string where = container_ >= 0 ? containers_[container_].name : "";
    if (tree_ >= 0) where += "/" + trees_[tree_].label;
    return where;
  }

  // A line that is no part of anything kept: one that follows a dropped
  // part straight on is part of it.
  void Damage(const Line& line, const std::string& why, bool malformed = false) {
    const bool joins = !recovery_.dropped.empty() && recovery_.dropped.back().end == line.begin;
    Drop(line.begin, line.end, joins ? "" : Describe(line.body), why,
         malformed || line.text.find('\0') != std::string_view::npos, joins);
  }

  void Drop(size_t begin, size_t end, const std::string& what, const std::string& why,
            bool malformed = false, bool joins = false) {
    CheckPending();
    malformed_ |= malformed;
    repeatRun_ = true;
    if (tree_ >= 0 && MayHideLines(std::string_view(bytes_).substr(begin, end - begin))) {
      treeUncertain_ = true;
    }
    if (joins) {
      recovery_.dropped.back().end = end;
      return;
    }
    recovery_.dropped.push_back({Where(), what, begin, end, why});
  }

  int RowOf(std::string_view name) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  int ContainerNamed(std::string_view name) const {
    for (size_t i = 0; i < containers_.size(); ++i) {
      if (containers_[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  int FindOrAddContainer(std::string_view name, std::unique_ptr<TiXmlElement> shell) {
    const int found = ContainerNamed(name);
    if (found >= 0) {
      if (containers_[found].shell == nullptr) containers_[found].shell = std::move(shell);
      return found;
    }
    Container container;
    container.name = std::string(name);
    container.shell = std::move(shell);
    containers_.push_back(std::move(container));
    rootItems_.push_back({{}, static_cast<int>(containers_.size()) - 1});
    return static_cast<int>(containers_.size()) - 1;
  }

  // The skeleton the module would build around what was kept, then the
  // text it would print of it, checked by loading it as the module does.
  void Assemble() {
    TiXmlDocument skeleton;
    skeleton.LinkEndChild(declaration_ != nullptr ? declaration_.release()
                                                  : new TiXmlDeclaration("", "", ""));
    if (!declarationRead_) {
      recovery_.rebuilt.push_back("the declaration is the module's own: none was read whole");
    }
    TiXmlElement* root = root_ != nullptr ? root_.release() : new TiXmlElement(RootName);
    skeleton.LinkEndChild(root);
    for (Container& container : containers_) {
      if (container.shell == nullptr) {
        recovery_.rebuilt.push_back("the " + container.name +
                                    " container's start tag is damaged or lost: made anew");
      }
      container.inSkeleton = static_cast<TiXmlElement*>(
          root->LinkEndChild(container.shell != nullptr ? container.shell.release()
                                                        : new TiXmlElement(container.name)));
    }
    // Tried before the text is put together, which it makes needless.
    // Repeats dropped: the file may load, but with the copies.
    if (!recovery_.dropped.empty() && !malformed_ && !repeatsDropped_) {
      TakeWholeFileIfItLoads();
      if (recovery_.loadedAsItIs) return;
    }
    RepairSkeleton(skeleton, SectionRows());
    MarkSupportedContainers(skeleton, SectionRows(), xml::EditJournal::Unrecorded());

    std::string& out = recovery_.text;
    out.reserve(bytes_.size());
    xml::PrintTextForms(*skeleton.FirstChild(), nullptr, &out);
    const bool anything = !rootItems_.empty() || root->FirstChild() != nullptr;
    out += anything ? StartTagLine(*root, 0) : EmptyElementLine(*root, 0);
    for (const RootItem& item : rootItems_) {
      if (item.container < 0) {
        out += item.element;
      } else {
        PrintContainer(containers_[item.container], out);
      }
    }
    for (const TiXmlElement* added = root->FirstChildElement(); added != nullptr;
         added = added->NextSiblingElement()) {
      bool ours = false;
      for (const Container& container : containers_) ours |= container.inSkeleton == added;
      if (ours) continue;
      if (rootSeen_) {
        recovery_.rebuilt.push_back("no " + added->ValueStr() +
                                    " container was found: added empty, as the module adds it");
      }
      out += EmptyElementLine(*added, 1);
    }
    if (anything) out += EndTagLine(*root, 0);

    // The load turns the bytes into text in place, which changes only a CR or
    // a NUL: without one the text is loaded itself, not a copy of its size.
    const bool changes = out.find_first_of(std::string_view("\r\0", 2)) != std::string::npos;
    std::string copy = changes ? out : std::string();
    std::string printed;
    xml::Document check;
    if (!StoreBytesLoad(check, changes ? copy : out, &SectionRows(), &printed) || printed != out) {
      recovery_.failure = "the recovered text does not load as the module would print it";
      out.clear();
    }
    if (recovery_.dropped.empty() && recovery_.rebuilt.empty() && out == bytes_) {
      recovery_.loadedAsItIs = true;
    }
  }

  // Damage that leaves the file well formed (an indent changed, say) may
  // still load: the module's Open then takes the file as it is.
  void TakeWholeFileIfItLoads() {
    std::string loadable = bytes_;
    std::string printed;
    xml::Document whole;
    if (!StoreBytesLoad(whole, loadable, &SectionRows(), &printed)) return;
    recovery_.text = std::move(printed);
    recovery_.loadedAsItIs = true;
    recovery_.keptEntries = 0;
    recovery_.dropped.clear();
    recovery_.rebuilt.clear();
  }

  void PrintContainer(const Container& container, std::string& out) const {
    const TiXmlElement& shell = *container.inSkeleton;
    if (container.items.empty()) {
      out += EmptyElementLine(shell, 1);
      return;
    }
    out += StartTagLine(shell, 1);
    for (const Item& item : container.items) {
      if (item.tree < 0) {
        out += item.entry;
        continue;
      }
      const Tree& tree = trees_[item.tree];
      if (tree.entries.texts.empty()) {
        out += EmptyElementLine(*tree.shell, 2);
        continue;
      }
      out += StartTagLine(*tree.shell, 2);
      for (std::string_view entry : tree.entries.texts) out += entry;
      out += EndTagLine(*tree.shell, 2);
    }
    out += EndTagLine(shell, 1);
  }

  const std::string& bytes_;
  const std::vector<ContainerRow> rows_;
  bool planning_ = false;
  std::vector<EntryRun> planned_;
  const RunVerdicts* verdicts_ = nullptr;
  Recovery recovery_;
  std::unique_ptr<TiXmlDeclaration> declaration_;
  bool declarationRead_ = false;
  std::unique_ptr<TiXmlElement> root_;
  bool rootSeen_ = false;
  bool rootEnded_ = false;
  std::vector<Container> containers_;
  std::vector<Tree> trees_;
  // The root's children in order.
  std::vector<RootItem> rootItems_;
  int container_ = -1;
  int tree_ = -1;
  std::vector<Awaiting> awaiting_;
  // Set by damage: until an entry is kept that is not a repeat of an
  // earlier one, repeats are the copy of a block written twice.
  bool repeatRun_ = false;
  // Some dropped part proves the file cannot load as it is.
  bool malformed_ = false;
  bool repeatsDropped_ = false;
  // Damage inside the account tree being read may have hidden its end and
  // the start of the next: the entries after it are no longer known to be
  // its own.
  bool treeUncertain_ = false;
};

}  // namespace

Recovery RecoverStore(const std::string& bytes) {
  const RunVerdicts verdicts(bytes, Recoverer(bytes).PlanRuns(), RecoveryThreads());
  return Recoverer(bytes).Run(verdicts);
}

}  // namespace ambrel::offline
