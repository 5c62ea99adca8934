/*
 * Rebuilds a store text from a damaged one by reading it line by line and trusting the indent to
 * tell the level: 0 for the root, 1 for containers, 2 for entries and 3 for entries of an account
 * tree. Take sends each line to the method for its level, which keeps it, drops it or moves the
 * current container and tree. Assemble then prints fresh tags around the kept entries' own bytes
 * and loads the result as a check. Kept texts are views into the input, which must outlive the
 * run.
 */
#include "store_recovery.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "merge/account_trees.h"
#include "store/skeleton.h"
#include "store/store_document.h"
#include "store_piece.h"
#include "xml/document.h"
#include "xml/edit_journal.h"
#include "xml/store_text.h"
#include "xml/text_printer.h"

namespace ambrel::host {
namespace {

constexpr size_t IndentWidth = 4;
constexpr const char* RootName = "Kalmo";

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
    // Only the last row is compared, so neighbouring sections of one container share a row.
    // Sections that are not neighbours get rows of their own, which the lookups by name and by
    // entry still handle.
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
  bool whole = false;     // ends with a line break
};

enum class LineKind { Blank, StartSingle, StartOpen, StartBroken, EndTag, Other };

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Sorts a line by its first and last characters alone, without parsing it. <Group Name="Lobby"> is
// StartOpen, while <Group/> and <Name>Lobby</Name> are StartSingle because nothing has to follow
// them. A line ending in a carriage return and line break does not end in ">\n" and is
// StartBroken.
LineKind KindOf(const Line& line) {
  const std::string_view body = line.body;
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return LineKind::Blank;
  // The minimum of 3 characters also keeps the substr calls below, which count back from the end,
  // inside the text.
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
  // Skips "<" or "</", so both <Groups> and </Groups> give "Groups". The body must not be empty,
  // since substr would then start past its end and throw; Take sends blank lines away before any
  // of this.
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
  // The leading space keeps " ID=" from matching the end of a longer attribute name. An attribute
  // whose value has no closing quote of the same kind is passed over for the next one.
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

// Kept entries of one parent (a container or an account tree), each the
// file's bytes; the first place of each text tells a repeat.
struct Entries {
  std::vector<std::string_view> texts;
  std::unordered_map<std::string_view, size_t> firstAt;
};

struct Tree {
  std::unique_ptr<TiXmlElement> shell;
  // Compared whole to recognise the same tree when a block of the file comes a second time.
  std::string_view startLine;
  std::string label;
  Entries entries;
};

// An entry of a container, or one of its account trees.
struct Item {
  std::string_view entry;
  // Index into the recoverer's trees, in which case entry is empty; -1 for a plain entry.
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
  // Owned by the skeleton document that Assemble builds, so it is valid only until Assemble
  // returns.
  TiXmlElement* inSkeleton = nullptr;
  std::vector<Item> items;
  Entries entries;
};

// Reads the file once from start to end. container_ and tree_ say where the next entry would go,
// and every method that meets a tag or damage above entry level has to set them before it reports,
// because Where takes the place of a dropped part from them.
class Recoverer {
 public:
  explicit Recoverer(const std::string& bytes) : bytes_(bytes), rows_(ContainerRows()) {}

  Recovery Run() {
    size_t at = 0;
    if (bytes_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      at = 3;
      recovery_.rebuilt.push_back("the byte order mark is left out: the module writes none");
    }
    while (at < bytes_.size()) at = Take(LineAt(at));
    if (!rootEnded_) {
      // A file without its root's end tag cannot load as it is, so the try with the whole file is
      // ruled out.
      malformed_ = true;
      recovery_.rebuilt.push_back(rootSeen_ ? "the file ends before the root's end tag (cut short)"
                                            : "the file holds no root start tag");
    }
    Assemble();
    return std::move(recovery_);
  }

 private:
  Line LineAt(size_t at) const {
    Line line;
    line.begin = at;
    const size_t lineBreak = bytes_.find('\n', at);
    line.whole = lineBreak != std::string::npos;
    line.end = line.whole ? lineBreak + 1 : bytes_.size();
    line.text = std::string_view(bytes_).substr(at, line.end - at);
    // A line of nothing but spaces gives npos, which min turns into the line's length. Only spaces
    // count: a line that starts with a tab has indent 0.
    line.indent = std::min(line.text.find_first_not_of(' '), line.text.size());
    line.body = line.text.substr(line.indent);
    return line;
  }

  // Entries stand 8 spaces deep in a container and 12 deep in an account tree.
  int EntryLevel() const { return tree_ >= 0 ? 3 : 2; }

  // Takes the line (and, for an entry, the lines after it that are part of
  // it); returns where the next line begins.
  size_t Take(const Line& line) {
    const LineKind kind = KindOf(line);
    if (kind == LineKind::Blank) return line.end;
    // The order matters: a cut line is damage whatever its indent, and only then is the indent
    // judged. 6 spaces fit no level and are damage; 8 give level 2.
    if (!line.whole) {
      Damage(line, "is cut short by the end of the file", true);
    } else if (line.indent % IndentWidth != 0) {
      Damage(line, "is not a line of the store's form");
    } else if (line.indent == 0) {
      TakeTopLevel(line, kind);
    } else {
      // The root's end is not asked about here, so nested lines after the root's end tag are still
      // searched for entries, while top-level lines there are dropped.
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
    // A line at level 2 closes the open tree in any case. If it is the tree's own end tag it is
    // used up here; otherwise the tree's end tag was lost and the line is handled as one of the
    // container's.
    if (tree_ >= 0 && level <= 2) {
      const bool ownEnd = level == 2 && kind == LineKind::EndTag &&
                          line.body == "</" + trees_[tree_].shell->ValueStr() + ">\n";
      tree_ = -1;
      if (ownEnd) return line.end;
    }
    // Outside Views the same line falls through to TakeEntry, which reads the tree and its lines
    // as one entry and moves on to Views by its name.
    if (level == 2 && kind == LineKind::StartOpen && IsAccountTree(TagName(line.body)) &&
        container_ >= 0 && containers_[container_].name == "Views") {
      OpenTree(line);
      return line.end;
    }
    // TakeEntry uses up the inner lines of an entry, so a deeper line that arrives here has lost
    // its start.
    if (static_cast<int>(level) == EntryLevel()) return TakeEntry(line, kind);
    Damage(line, "lies inside an entry whose start tag is lost");
    return line.end;
  }

  void TakeTopLevel(const Line& line, LineKind kind) {
    tree_ = -1;
    if (rootEnded_) return Damage(line, "follows the root's end tag");
    const std::string_view name = TagName(line.body);
    if (!rootSeen_ && line.body.compare(0, 5, "<?xml") == 0 && kind == LineKind::StartSingle) {
      StorePiece piece = ReadDeclarationPiece(line.text);
      if (piece.node != nullptr && declaration_ == nullptr) {
        declaration_.reset(piece.node.release()->ToDeclaration());
        declarationRead_ = true;
        return;
      }
      return Damage(line, "the declaration " + piece.why, piece.malformed);
    }
    if (!rootSeen_ && (kind == LineKind::StartOpen || kind == LineKind::StartSingle) &&
        name == RootName) {
      // Set before the tag is parsed: a root tag with a readable name but damaged attributes
      // counts as seen, and Take does not report it missing as well.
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
      // Entries found after the root's end must not fall to the container that happened to be open
      // last.
      container_ = -1;
      return;
    }
    Damage(line, "is no declaration or root tag");
  }

  void TakeContainerLine(const Line& line, LineKind kind) {
    tree_ = -1;
    const std::string_view name = TagName(line.body);
    if (kind == LineKind::EndTag) {
      // The tag must name a known container and be exact to the byte, but it is not compared with
      // the open one. Known or not, it closes the current container.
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
      // Asked before FindOrAddContainer, which would make the answer true for every container. In
      // a repeat run a second container is expected as part of the copied block and is not
      // reported.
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
    // An element complete on its line but unknown as a container is kept byte for byte at its
    // place among the root's children.
    if (piece.node != nullptr && kind == LineKind::StartSingle) {
      rootItems_.push_back({line.text, -1});
      ++recovery_.keptEntries;
      return;
    }
    container_ = -1;
    Damage(line, piece.node != nullptr ? "is no container of the store"
                                       : "a container's start tag " + piece.why,
           piece.malformed);
  }

  void OpenTree(const Line& line) {
    Container& container = containers_[container_];
    // A repeated block brings a tree's start again: its entries join the tree.
    if (repeatRun_) {
      for (const Item& item : container.items) {
        if (item.tree >= 0 && trees_[item.tree].startLine == line.text) {
          tree_ = item.tree;
          return;
        }
      }
    }
    StorePiece piece = ReadStartTagPiece(line.text, 2);
    if (piece.node == nullptr) {
      // tree_ stays -1, so the tree's entries at level 3 miss the entry level of 2, are dropped
      // one by one and join this part.
      return Damage(line, "an account tree's start tag " + piece.why + " (its entries with it)",
                    piece.malformed);
    }
    Tree tree;
    tree.shell.reset(piece.node.release()->ToElement());
    tree.startLine = line.text;
    tree.label = Describe(line.body);
    trees_.push_back(std::move(tree));
    // An index, not a pointer, because trees_ may move its elements as it grows.
    tree_ = static_cast<int>(trees_.size()) - 1;
    // The tree takes its place among the container's entries, so the order of the file is kept.
    container.items.push_back({{}, tree_});
  }

  // An entry's lines: from its start tag to the end tag at its level.
  size_t TakeEntry(const Line& line, LineKind kind) {
    if (kind == LineKind::EndTag || kind == LineKind::Other || kind == LineKind::StartBroken) {
      Damage(line, kind == LineKind::EndTag    ? "an end tag whose start tag is lost"
                   : kind == LineKind::Other ? "is not a line of the store's form"
                                             : "a start tag that does not end on its line");
      return line.end;
    }
    const int level = EntryLevel();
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
      // The first line no deeper than the start ends the search. An end tag at the same indent
      // belongs to the entry; any other line is left for the next Take, so after a lost end tag
      // the entry that follows is still found. With a start at 8 spaces, lines at 12 are taken and
      // a new start at 8 stops the loop.
      if (next.indent <= line.indent) {
        if (next.indent == line.indent && KindOf(next) == LineKind::EndTag) {
          end = next.end;
          complete = true;
        }
        break;
      }
      end = next.end;
    }
    const std::string_view text = std::string_view(bytes_).substr(begin, end - begin);
    const std::string what = Describe(line.body);
    // Done before the part is kept or dropped, so that a dropped entry too is reported under the
    // container it belongs to. Inside a tree the place is already settled.
    if (tree_ < 0) SwitchContainerFor(TagName(line.body));
    if (!complete) {
      Drop(begin, end, what,
           cutShort ? "is cut short by the end of the file" : "has no end tag at its level",
           cutShort);
    } else if (tree_ < 0 && container_ < 0) {
      Drop(begin, end, what, "lies outside any container");
    } else if (StorePiece piece = ReadElementPiece(text, level); piece.node == nullptr) {
      Drop(begin, end, what, piece.why, piece.malformed);
    } else {
      Keep(text, begin, what);
    }
    return end;
  }

  // An entry that belongs to another container than the one it is read in
  // means the damage took that container's tags (the module keeps each kind
  // of entry in its own container).
  void SwitchContainerFor(std::string_view entryName) {
    const std::string current = container_ >= 0 ? containers_[container_].name : "";
    // A name that no row lists leaves the current container as it is.
    for (const ContainerRow& row : rows_) {
      for (const std::string& entry : row.entries) {
        if (entry != entryName) continue;
        if (row.name == current) return;
        container_ = FindOrAddContainer(row.name, nullptr);
        return;
      }
    }
  }

  void Keep(std::string_view text, size_t begin, const std::string& what) {
    Entries& entries = tree_ >= 0 ? trees_[tree_].entries : containers_[container_].entries;
    // emplace leaves an earlier place untouched, so first points at the first copy. Equal entries
    // are dropped only during a repeat run; elsewhere the file really held both, and both are
    // kept.
    const auto [first, added] = entries.firstAt.emplace(text, begin);
    if (!added && repeatRun_) {
      return Drop(begin, begin + text.size(), what,
                  "repeats the entry at bytes " + std::to_string(first->second) + "-" +
                      std::to_string(first->second + text.size()) +
                      " (a block written twice); the first is kept");
    }
    repeatRun_ = false;
    entries.texts.push_back(text);
    if (tree_ < 0) containers_[container_].items.push_back({text, -1});
    ++recovery_.keptEntries;
  }

  std::string Where() const {
    std::string where = container_ >= 0 ? containers_[container_].name : "";
    if (tree_ >= 0) where += "/" + trees_[tree_].label;
    return where;
  }

  // A line that is no part of anything kept: one that follows a dropped
  // part straight on is part of it.
  void Damage(const Line& line, const std::string& why, bool malformed = false) {
    // With a part at bytes 100-140, a damaged line at 140-160 makes it 100-160. The reason first
    // given stands, but the later line can still mark the file as malformed, and a null byte
    // always does.
    const bool joins = !recovery_.dropped.empty() && recovery_.dropped.back().end == line.begin;
    Drop(line.begin, line.end, joins ? "" : Describe(line.body), why,
         malformed || line.text.find('\0') != std::string_view::npos, joins);
  }

  void Drop(size_t begin, size_t end, const std::string& what, const std::string& why,
            bool malformed = false, bool joins = false) {
    malformed_ |= malformed;
    repeatRun_ = true;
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
      // A container first made up for a stray entry takes over the real start tag when one comes
      // later; otherwise the first tag stays and the new one is discarded.
      if (containers_[found].shell == nullptr) containers_[found].shell = std::move(shell);
      return found;
    }
    Container container;
    container.name = std::string(name);
    container.shell = std::move(shell);
    containers_.push_back(std::move(container));
    // Added together with the container, so the containers are printed in the order in which they
    // were first met.
    rootItems_.push_back({{}, static_cast<int>(containers_.size()) - 1});
    return static_cast<int>(containers_.size()) - 1;
  }

  // The skeleton the module would build around what was kept, then the
  // text it would print of it, checked by loading it as the module does.
  void Assemble() {
    TiXmlDocument skeleton;
    // LinkEndChild takes ownership, hence the release calls. The pointers are null afterwards,
    // which is why declarationRead_ is asked below.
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
      container.inSkeleton = static_cast<TiXmlElement*>(root->LinkEndChild(
          container.shell != nullptr ? container.shell.release()
                                     : new TiXmlElement(container.name)));
    }
    // The same two steps as on the skeleton below. If they differed, the check load would print
    // other tags than the ones written here and fail.
    const auto repair = [](xml::Document& loaded) {
      RepairSkeleton(loaded, SectionRows());
      MarkSupportedContainers(loaded, SectionRows(), xml::EditJournal::Unrecorded());
    };
    RepairSkeleton(skeleton, SectionRows());
    MarkSupportedContainers(skeleton, SectionRows(), xml::EditJournal::Unrecorded());

    std::string& out = recovery_.text;
    out.reserve(bytes_.size());
    xml::PrintTextForms(*skeleton.FirstChild(), nullptr, &out);
    // A root with nothing to hold is written as one empty element, without an end tag line.
    const bool anything = !rootItems_.empty() || root->FirstChild() != nullptr;
    out += anything ? StartTagLine(*root, 0) : EmptyElementLine(*root, 0);
    for (const RootItem& item : rootItems_) {
      if (item.container < 0) {
        out += item.element;
      } else {
        PrintContainer(containers_[item.container], out);
      }
    }
    // What is in the skeleton but came from no kept container was added by the repair. It is
    // recognised by its address, and it follows the kept ones.
    for (const TiXmlElement* added = root->FirstChildElement(); added != nullptr;
         added = added->NextSiblingElement()) {
      bool ours = false;
      for (const Container& container : containers_) ours |= container.inSkeleton == added;
      if (ours) continue;
      // Without a root the report already says that the file holds none, so the containers are not
      // listed one by one.
      if (rootSeen_) {
        recovery_.rebuilt.push_back("no " + added->ValueStr() +
                                    " container was found: added empty, as the module adds it");
      }
      out += EmptyElementLine(*added, 1);
    }
    if (anything) out += EndTagLine(*root, 0);

    // Only worth a try when something was dropped and no dropped part has proved the file
    // malformed. On success it has replaced the text, and the check below is skipped.
    if (!recovery_.dropped.empty() && !malformed_) TakeWholeFileIfItLoads(repair);
    if (recovery_.loadedAsItIs) return;
    std::string loadable = out;
    std::string printed;
    xml::Document check;
    // Loading alone is not enough: the printed form must equal the text byte for byte. On failure
    // the text is emptied, and failure tells the caller not to use it.
    if (!xml::LoadStoreText(check, loadable, repair, &printed) || printed != out) {
      recovery_.failure = "the recovered text does not load as the module would print it";
      out.clear();
    }
    // Nothing dropped, nothing made anew and the same bytes: the file was whole. Skipped blank
    // lines, say, make the text differ and leave the flag unset.
    if (recovery_.dropped.empty() && recovery_.rebuilt.empty() && out == bytes_) {
      recovery_.loadedAsItIs = true;
    }
  }

  // Damage that leaves the file well formed (an indent changed, say) may
  // still load: the module's Open then takes the file as it is.
  void TakeWholeFileIfItLoads(const std::function<void(xml::Document&)>& repair) {
    std::string loadable = bytes_;
    std::string printed;
    xml::Document whole;
    // A failed load returns before recovery_ is changed, so the line by line result stands.
    if (!xml::LoadStoreText(whole, loadable, repair, &printed)) return;
    recovery_.text = std::move(printed);
    recovery_.loadedAsItIs = true;
    // The findings belonged to the text just replaced, and the entries of the whole file are not
    // counted.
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
      // A tree whose entries were all lost keeps its start tag, written as an empty element, so
      // its attributes survive.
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

  // A reference, not a copy; the kept views depend on it.
  const std::string& bytes_;
  const std::vector<ContainerRow> rows_;
  Recovery recovery_;
  std::unique_ptr<TiXmlDeclaration> declaration_;
  bool declarationRead_ = false;
  std::unique_ptr<TiXmlElement> root_;
  // Also true when the start tag was damaged or missing and a nested line showed that a root had
  // been there.
  bool rootSeen_ = false;
  bool rootEnded_ = false;
  std::vector<Container> containers_;
  std::vector<Tree> trees_;
  // The root's children in order.
  std::vector<RootItem> rootItems_;
  // Index of the container being read, -1 outside any.
  int container_ = -1;
  // Index of the open account tree, -1 when none; while it is set, container_ is the Views
  // container that holds the tree.
  int tree_ = -1;
  // Set by damage: until an entry is kept that is not a repeat of an
  // earlier one, repeats are the copy of a block written twice.
  bool repeatRun_ = false;
  // Some dropped part proves the file cannot load as it is.
  bool malformed_ = false;
};

}  // namespace

Recovery RecoverStore(const std::string& bytes) { return Recoverer(bytes).Run(); }

}  // namespace ambrel::host
