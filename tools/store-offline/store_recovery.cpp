#include "store_recovery.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ambrel/store_schema.h"
#include "markup_tokens.h"
#include "store/admission/read_back.h"
#include "store/skeleton.h"
#include "store/store_document.h"
#include "store_piece.h"
#include "xml/document.h"
#include "xml/edit_journal.h"
#include "xml/text_printer.h"

namespace ambrel::offline {
namespace {

constexpr const char* TreeUncertainReason =
    "lies in an account tree after damage that may hide the end of this tree and the start of "
    "the next: it may belong to another";

// The containers the module builds and the entries it keeps in each; an
// entry found where its container's tags were lost tells whose it is.
struct ContainerRow {
  std::string name;
  std::vector<std::string> entries;
};

std::vector<ContainerRow> ContainerRows() {
  std::vector<ContainerRow> rows = {
      {AMBREL_GROUPS_ELEMENT, {AMBREL_GROUP_ELEMENT}},
      {AMBREL_VIEWS_ELEMENT, {AMBREL_VIEW_ELEMENT, AMBREL_FOLDER_ELEMENT}},
      {AMBREL_LAYOUTS_ELEMENT, {AMBREL_LAYOUT_ELEMENT}}};
  for (const SectionRow& section : SectionRows()) {
    if (rows.back().name != section.container) rows.push_back({section.container, {}});
    rows.back().entries.push_back(section.entry);
  }
  return rows;
}

bool IsAccountTree(std::string_view name) {
  return name == AMBREL_USER_VIEWS_ELEMENT || name == AMBREL_USER_GROUP_VIEWS_ELEMENT;
}

// "Group Name=\"Lobby\"": the name and the first identifying attribute
// readable in a start tag, damaged or not.
std::string Describe(std::string_view tag, std::string_view name) {
  std::string described(name);
  const bool tree = IsAccountTree(name);
  for (const char* attribute : {tree ? " Username=" : " Name=", " Name=", " ID=", " Username="}) {
    const size_t at = tag.find(attribute);
    if (at == std::string_view::npos) continue;
    const size_t open = at + std::char_traits<char>::length(attribute);
    if (open >= tag.size() || (tag[open] != '"' && tag[open] != '\'')) continue;
    const size_t close = tag.find(tag[open], open + 1);
    if (close == std::string_view::npos) continue;
    described += std::string(attribute) + std::string(tag.substr(open, close - open + 1));
    break;
  }
  return described;
}

// An entry (or another node) kept, printed at its level: bytes of the
// recovery's print buffer.
struct Piece {
  size_t begin = 0;
  size_t size = 0;
  bool entry = true;
  bool removed = false;
  long repeats = -1;  // the index of the earlier piece it repeats
  int tree = -1;      // in a container: this item is that account tree
};

// A container or an account tree: what it holds, in order.
struct Parent {
  std::string name;
  std::unique_ptr<TiXmlElement> shell;  // from its start tag; null when made anew
  std::string label;                    // for the report
  std::vector<Piece> pieces;
  std::unordered_multimap<size_t, size_t> byText;  // hash of a printed entry -> its piece
  TiXmlElement* inSkeleton = nullptr;
};

// A child of the root: a container, or a node kept as it is.
struct RootItem {
  int container = -1;
  Piece piece;
};

enum class Place { Top, Root, Container, Tree };

// How an entry's markup ran from its start tag.
struct Capture {
  size_t end = 0;
  bool balanced = false;  // its end tag was found, every tag between matched
  bool broken = false;    // some bytes in it are no markup
  std::string why;        // when not balanced
  bool cutShort = false;
  // Runs of white space with a line break in it, and those of them whose
  // indent is not the file's indent for the level of the tag after them.
  size_t breaks = 0;
  size_t offLayout = 0;
};

// The file's own layout, learned from the white space before the root's
// first child: the text that follows a line break, per level. A file that
// keeps to it throughout witnesses damage that leaves the markup well
// formed: bytes missing or written twice join two places of the file, most
// often at an indent that is not the one of the level there.
struct LayoutWitness {
  bool known = false;
  std::string unit;
  size_t breaks = 0;
  size_t offLayout = 0;

  // The file keeps to its layout: at most one run in a thousand is off it.
  bool Holds() const { return known && offLayout <= breaks / 1000; }

  // Whether blank (white space only) is the file's indent for level.
  bool Fits(std::string_view blank, size_t level) const {
    const size_t lineBreak = blank.find_last_of("\r\n");
    const std::string_view indent = blank.substr(lineBreak + 1);
    if (indent.size() != unit.size() * level) return false;
    for (size_t at = 0; at < indent.size(); at += unit.size()) {
      if (indent.compare(at, unit.size(), unit) != 0) return false;
    }
    return true;
  }
};

// An entry kept whose white space is off the file's layout: dropped at the
// end when the rest of the file keeps to it.
struct OffLayoutEntry {
  int container = -1;
  int tree = -1;
  size_t piece = 0;
  DroppedPart part;
};

class Recoverer {
 public:
  // asLoaded: read the file as the parser builds it, each element where it
  // stands, for a file whose only damage may be where its entries stand.
  Recoverer(const std::string& bytes, bool asLoaded)
      : bytes_(bytes), rows_(ContainerRows()), asLoaded_(asLoaded) {}

  Recovery Run() {
    size_t at = 0;
    if (bytes_.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    while (at < bytes_.size()) at = Step(at);
    if (!rootEnded_) {
      malformed_ = true;
      recovery_.rebuilt.push_back(rootSeen_ ? "the file ends before the root's end tag (cut short)"
                                            : "the file holds no root start tag");
    }
    if (!recovery_.dropped.empty() || malformed_) DropOffLayoutEntries();
    if (!recovery_.dropped.empty()) DropRepeatedRuns();
    const bool damaged = !recovery_.dropped.empty() || !recovery_.rebuilt.empty();
    if (damaged && !asLoaded_ && !malformed_ && !refused_ && !repeatsDropped_) {
      // Nothing found proves that the file does not load: read as the parser
      // reads it, it may load whole, and then Open takes it as it is.
      Recovery whole = Recoverer(bytes_, true).Run();
      if (whole.loadedAsItIs) return whole;
    }
    EstimateUnnamed();
    Assemble();
    recovery_.loadedAsItIs = recovery_.dropped.empty() && recovery_.rebuilt.empty();
    return std::move(recovery_);
  }

 private:
  std::string_view Bytes(size_t begin, size_t end) const {
    return std::string_view(bytes_).substr(begin, end - begin);
  }

  size_t Step(size_t at) {
    const Token token = TokenAt(bytes_, at);
    if (token.kind == TokenKind::Text) {
      if (IsBlank(Bytes(token.begin, token.end))) {
        lastBlankBegin_ = token.begin;
        lastBlankEnd_ = token.end;
      } else {
        Drop(token.begin, token.end, "",
             place_ == Place::Top ? "is text outside the root"
                                  : "is text directly inside " + ParentName() +
                                        ", where the store holds only elements",
             false, true);
        // It may be a start tag whose "<" is lost: what follows may be the
        // children of that element.
        resyncing_ = true;
      }
      return token.end;
    }
    if (token.swallowedAt != 0) {
      Drop(token.begin, token.swallowedAt, "",
           std::string("is the start of a ") +
               (token.kind == TokenKind::Comment ? "comment" : "CDATA section") +
               " that holds the start of another: its end is lost, and it swallowed what "
               "followed",
           false, true);
      resyncing_ = true;
      return token.swallowedAt;
    }
    Token node = token;
    if (token.kind == TokenKind::Broken) {
      // The parser reads a "<" before what is no name as other markup: the
      // file may load with it, as the reading as loaded keeps it.
      const StorePiece piece =
          token.cutShort ? StorePiece() : ReadNodePiece(Bytes(token.begin, token.end), 0);
      if (piece.node == nullptr || !asLoaded_) {
        Drop(token.begin, token.end, "",
             token.cutShort ? "is cut short by the end of the file"
                            : "is no markup the store's parser reads",
             token.cutShort || (piece.node == nullptr && piece.malformed));
        resyncing_ = true;
        return token.end;
      }
      node.kind = TokenKind::Other;
    }
    switch (place_) {
      case Place::Top:
        return AtTop(node);
      case Place::Root:
        return AtRoot(node);
      case Place::Container:
        return InContainer(node);
      case Place::Tree:
        return InTree(node);
    }
    return token.end;
  }

  std::string ParentName() const {
    if (place_ == Place::Root) return "the root";
    if (place_ == Place::Tree) return "an account tree";
    return "the " + containers_[container_].name + " container";
  }

  // Where the damage being read past began: the last part dropped.
  size_t DamageBegin(size_t at) const {
    return recovery_.dropped.empty() ? at : std::min(at, recovery_.dropped.back().begin);
  }

  bool IsRootEnd(std::string_view name) const {
    return name == AMBREL_ROOT_ELEMENT || (root_ != nullptr && name == root_->ValueStr());
  }

  bool IsStart(const Token& token) const {
    return token.kind == TokenKind::StartTag || token.kind == TokenKind::EmptyTag;
  }

  int RowOf(std::string_view container) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].name == container) return static_cast<int>(i);
    }
    return -1;
  }

  int RowOfEntry(std::string_view entry) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
      for (const std::string& name : rows_[i].entries) {
        if (name == entry) return static_cast<int>(i);
      }
    }
    return -1;
  }

  bool IsEntryOf(const Parent& container, std::string_view name) const {
    const int row = RowOf(container.name);
    return row >= 0 && RowOfEntry(name) == row;
  }

  // A node at the top level, the root level or in a parent, kept as read.
  bool KeepNode(const Token& token, int level, std::string& out) {
    StorePiece piece = ReadNodePiece(Bytes(token.begin, token.end), level);
    if (piece.node == nullptr) {
      Drop(token.begin, token.end, "", piece.why, piece.malformed);
      return false;
    }
    if (level == 0 && piece.node->ToDeclaration() != nullptr) declarationSeen_ = true;
    PrintAtLevel(*piece.node, level, out);
    return true;
  }

  size_t AtTop(const Token& token) {
    if (token.kind == TokenKind::Comment || token.kind == TokenKind::Other) {
      KeepNode(token, 0, rootEnded_ ? after_ : before_);
      return token.end;
    }
    if (token.kind == TokenKind::Cdata) {
      Drop(token.begin, token.end, "", "is a CDATA section outside the root", false, true);
      return token.end;
    }
    if (token.kind == TokenKind::EndTag) {
      Drop(token.begin, token.end, "", "is an end tag outside the root", true);
      return token.end;
    }
    if (rootEnded_) {
      // The parser would read it as a further element beside the root.
      Drop(token.begin, bytes_.size(), Describe(Bytes(token.begin, token.end), token.name),
           "stands after the root's end tag");
      return bytes_.size();
    }
    // After damage, an element other than the root's namesake is read as
    // the root's child, or its descendant, whose root start tag is lost.
    if (RowOf(token.name) >= 0 || RowOfEntry(token.name) >= 0 || IsAccountTree(token.name) ||
        (topDamaged_ && token.name != AMBREL_ROOT_ELEMENT)) {
      rootSeen_ = true;
      resyncing_ = topDamaged_;
      topDamaged_ = true;
      recovery_.rebuilt.push_back("the root's start tag is missing: made anew");
      place_ = Place::Root;
      return token.begin;
    }
    rootSeen_ = true;
    std::string why;
    root_ = ReadShell(token, 0, &why);
    if (root_ == nullptr) {
      topDamaged_ = true;
      recovery_.rebuilt.push_back("the root's start tag " + why + ": made anew");
      Drop(token.begin, token.end, "", "the root's start tag " + why);
    }
    if (token.kind == TokenKind::EmptyTag) {
      rootEnded_ = true;
    } else {
      place_ = Place::Root;
    }
    return token.end;
  }

  // The element of a start tag alone, without children.
  std::unique_ptr<TiXmlElement> ReadShell(const Token& token, int level, std::string* why) {
    std::string tag(Bytes(token.begin, token.end));
    if (token.kind == TokenKind::StartTag) tag.insert(tag.size() - 1, "/");
    StorePiece piece = ReadNodePiece(tag, level);
    if (piece.node == nullptr || piece.node->ToElement() == nullptr) {
      *why = piece.node == nullptr ? piece.why : "is no element";
      malformed_ |= piece.malformed;
      return nullptr;
    }
    return std::unique_ptr<TiXmlElement>(piece.node.release()->ToElement());
  }

  size_t AtRoot(const Token& token) {
    if (token.kind == TokenKind::Comment || token.kind == TokenKind::Other) {
      RootItem item;
      item.piece.begin = printed_.size();
      item.piece.entry = false;
      if (KeepNode(token, 1, printed_)) {
        item.piece.size = printed_.size() - item.piece.begin;
        rootItems_.push_back(item);
      }
      return token.end;
    }
    if (token.kind == TokenKind::Cdata) {
      Drop(token.begin, token.end, "", "is a CDATA section directly inside the root", false, true);
      return token.end;
    }
    if (token.kind == TokenKind::EndTag) {
      if (IsRootEnd(token.name)) {
        place_ = Place::Top;
        rootEnded_ = true;
      } else {
        Drop(token.begin, token.end, "", "is an end tag that closes nothing open", true);
      }
      return token.end;
    }
    LearnLayout(token);
    if (RowOf(token.name) >= 0) return OpenContainer(token);
    const int row =
        IsAccountTree(token.name) ? RowOf(AMBREL_VIEWS_ELEMENT) : RowOfEntry(token.name);
    if (row >= 0 && !asLoaded_ &&
        (!resyncing_ || IsAccountTree(token.name) || ConfirmSwitch(token, row))) {
      SwitchTo(row);
      return token.begin;
    }
    if (resyncing_) {
      // Past damage at the root's level: an element that is no container
      // nor an entry found whole may be part of an entry whose start is lost.
      const size_t resume = ResyncPoint(token.begin + 1, DamageBegin(token.begin));
      Drop(token.begin, resume, Describe(Bytes(token.begin, token.end), token.name),
           "lies inside an entry or a container whose start tag is lost");
      return resume;
    }
    // An element of the root that is no container: kept whole as it is.
    const Capture capture = CaptureElement(token);
    if (!capture.balanced || capture.broken) {
      const size_t resume = capture.balanced ? capture.end : ResyncPoint(token.end, token.begin);
      Drop(token.begin, resume, Describe(Bytes(token.begin, token.end), token.name),
           capture.balanced ? "holds bytes that are no markup" : capture.why, true);
      return resume;
    }
    RootItem item;
    item.piece.begin = printed_.size();
    item.piece.entry = false;
    StorePiece piece = ReadNodePiece(Bytes(token.begin, capture.end), 1);
    if (piece.node == nullptr) {
      Drop(token.begin, capture.end, Describe(Bytes(token.begin, token.end), token.name), piece.why,
           piece.malformed);
      return capture.end;
    }
    PrintAtLevel(*piece.node, 1, printed_);
    item.piece.size = printed_.size() - item.piece.begin;
    rootItems_.push_back(item);
    return capture.end;
  }

  int AddContainer(std::string name, std::unique_ptr<TiXmlElement> shell) {
    Parent container;
    container.label = name;
    container.name = std::move(name);
    container.shell = std::move(shell);
    containers_.push_back(std::move(container));
    RootItem item;
    item.container = static_cast<int>(containers_.size()) - 1;
    rootItems_.push_back(item);
    return item.container;
  }

  size_t OpenContainer(const Token& token) {
    std::string why;
    std::unique_ptr<TiXmlElement> shell = ReadShell(token, 1, &why);
    if (shell == nullptr) {
      Drop(token.begin, token.end, "",
           "the " + std::string(token.name) + " container's start tag " + why);
    }
    container_ = AddContainer(std::string(token.name), std::move(shell));
    resyncing_ = false;
    if (token.kind == TokenKind::StartTag) place_ = Place::Container;
    return token.end;
  }

  // Entries of row found where no container of theirs is open: their
  // container's tags were lost.
  void SwitchTo(int row) {
    const std::string& name = rows_[row].name;
    recovery_.rebuilt.push_back("entries of " + name + " stand outside their container: put in it");
    container_ = -1;
    for (size_t i = containers_.size(); i-- > 0;) {
      if (containers_[i].name == name) {
        container_ = static_cast<int>(i);
        break;
      }
    }
    if (container_ < 0) container_ = AddContainer(name, nullptr);
    place_ = Place::Container;
    resyncing_ = false;
  }

  void CloseLost(const char* what) {
    malformed_ = true;
    recovery_.rebuilt.push_back("the end tag of " + std::string(what) +
                                " is lost: it ends where the next one starts");
  }

  size_t InContainer(const Token& token) {
    Parent& container = containers_[container_];
    if (token.kind == TokenKind::Comment || token.kind == TokenKind::Other) {
      KeepIn(container, token, 2);
      return token.end;
    }
    if (token.kind == TokenKind::Cdata) {
      Drop(token.begin, token.end, "", "is a CDATA section directly inside " + ParentName(), false,
           true);
      return token.end;
    }
    if (token.kind == TokenKind::EndTag) {
      if (token.name == container.name) {
        place_ = Place::Root;
        resyncing_ = false;
        return token.end;
      }
      if (IsRootEnd(token.name)) {
        CloseLost(("the " + container.name + " container").c_str());
        place_ = Place::Root;
        return token.begin;
      }
      Drop(token.begin, token.end, "", "is an end tag that closes nothing open", true);
      resyncing_ = true;
      return token.end;
    }
    if (asLoaded_) {
      if (container.name == AMBREL_VIEWS_ELEMENT && IsAccountTree(token.name))
        return OpenTree(token);
      return TakeEntry(container, token, 2);
    }
    if (RowOf(token.name) >= 0) {
      CloseLost(("the " + container.name + " container").c_str());
      place_ = Place::Root;
      return token.begin;
    }
    const bool views = container.name == AMBREL_VIEWS_ELEMENT;
    if (IsAccountTree(token.name)) {
      if (views) return OpenTree(token);
      CloseLost(("the " + container.name + " container").c_str());
      place_ = Place::Root;
      return token.begin;
    }
    // The module keeps each kind of entry in its own container: one of
    // another found here means the damage took that container's tags.
    const int row = RowOfEntry(token.name);
    if (row >= 0 && row != RowOf(container.name) && ConfirmSwitch(token, row)) {
      SwitchTo(row);
      return token.begin;
    }
    if (resyncing_ && (views || !IsEntryOf(container, token.name))) {
      const size_t resume = ResyncPoint(token.begin, DamageBegin(token.begin));
      if (resume == token.begin) {
        resyncing_ = false;
        return TakeEntry(container, token, 2);
      }
      Drop(token.begin, resume,
           IsEntryOf(container, token.name) ? Describe(Bytes(token.begin, token.end), token.name)
                                            : "",
           views ? "follows damage in the Views container: it may lie inside a view or folder "
                   "whose start tag is lost"
                 : "lies inside an entry whose start tag is lost",
           false);
      return resume;
    }
    return TakeEntry(container, token, 2);
  }

  size_t OpenTree(const Token& token) {
    std::string why;
    Parent tree;
    tree.name = std::string(token.name);
    tree.shell = ReadShell(token, 2, &why);
    if (tree.shell == nullptr) {
      // Without its start tag the tree's owner is unknown: its entries
      // cannot be placed.
      const size_t resume = ResyncPoint(token.end, token.begin);
      Drop(token.begin, resume, Describe(Bytes(token.begin, token.end), token.name),
           "the account tree's start tag " + why + ": its entries have no owner", true);
      return resume;
    }
    tree.label = "Views/" + Describe(EmptyElementLine(*tree.shell, 0), tree.name);
    trees_.push_back(std::move(tree));
    Piece item;
    item.entry = false;
    item.tree = static_cast<int>(trees_.size()) - 1;
    containers_[container_].pieces.push_back(item);
    tree_ = item.tree;
    resyncing_ = false;
    if (token.kind == TokenKind::StartTag) place_ = Place::Tree;
    return token.end;
  }

  size_t InTree(const Token& token) {
    Parent& tree = trees_[tree_];
    if (token.kind == TokenKind::Comment || token.kind == TokenKind::Other) {
      KeepIn(tree, token, 3);
      return token.end;
    }
    if (token.kind == TokenKind::Cdata) {
      Drop(token.begin, token.end, "", "is a CDATA section directly inside an account tree", false,
           true);
      return token.end;
    }
    if (token.kind == TokenKind::EndTag) {
      if (token.name == tree.name) {
        place_ = Place::Container;
        resyncing_ = false;
        return token.end;
      }
      if (token.name == AMBREL_VIEWS_ELEMENT || IsRootEnd(token.name)) {
        CloseLost("an account tree");
        place_ = Place::Container;
        return token.begin;
      }
      Drop(token.begin, token.end, "", "is an end tag that closes nothing open", true);
      resyncing_ = true;
      return token.end;
    }
    if (!asLoaded_ && (RowOf(token.name) >= 0 || IsAccountTree(token.name))) {
      CloseLost("an account tree");
      place_ = Place::Container;
      return token.begin;
    }
    if (resyncing_) {
      const size_t resume = ResyncPoint(token.begin, DamageBegin(token.begin));
      if (resume != token.begin) {
        Drop(token.begin, resume,
             RowOfEntry(token.name) == RowOf(AMBREL_VIEWS_ELEMENT)
                 ? Describe(Bytes(token.begin, token.end), token.name)
                 : "",
             TreeUncertainReason, false);
        return resume;
      }
      resyncing_ = false;
    }
    return TakeEntry(tree, token, 3);
  }

  // Reads an element from its start tag to its matching end tag.
  Capture CaptureElement(const Token& start, size_t level = 0) const {
    Capture capture;
    if (start.kind == TokenKind::EmptyTag) {
      capture.end = start.end;
      capture.balanced = true;
      return capture;
    }
    std::vector<std::string_view> open = {start.name};
    size_t at = start.end;
    while (at < bytes_.size()) {
      const Token token = TokenAt(bytes_, at);
      at = token.end;
      if (token.kind == TokenKind::Text && layout_.known && level > 0) {
        const std::string_view text = Bytes(token.begin, token.end);
        if (text.find_first_of("\r\n") != std::string_view::npos && IsBlank(text) &&
            at < bytes_.size()) {
          const Token next = TokenAt(bytes_, at);
          const size_t depth = open.size() - (next.kind == TokenKind::EndTag ? 1 : 0);
          ++capture.breaks;
          if (!layout_.Fits(text, level + depth)) ++capture.offLayout;
        }
        continue;
      }
      if (token.swallowedAt != 0) {
        capture.why = "holds a comment or CDATA section that swallowed the markup after it";
        capture.end = token.begin;
        return capture;
      }
      if (token.kind == TokenKind::Broken) {
        if (token.cutShort) break;
        capture.broken = true;
        continue;
      }
      if (!asLoaded_ && IsStart(token) && (RowOf(token.name) >= 0 || IsAccountTree(token.name))) {
        capture.why = "has no end tag: a container or account tree starts inside it";
        capture.end = token.begin;
        return capture;
      }
      if (token.kind == TokenKind::StartTag) {
        open.push_back(token.name);
        if (open.size() > static_cast<size_t>(xml::MaxParseDepth)) {
          capture.why = "nests deeper than a store file may";
          capture.end = token.begin;
          return capture;
        }
      } else if (token.kind == TokenKind::EndTag) {
        if (token.name != open.back()) {
          capture.why = "has an end tag </" + std::string(token.name) + "> where </" +
                        std::string(open.back()) + "> belongs";
          capture.end = token.begin;
          return capture;
        }
        open.pop_back();
        if (open.empty()) {
          capture.end = token.end;
          capture.balanced = true;
          return capture;
        }
      }
    }
    capture.why = "is cut short by the end of the file";
    capture.cutShort = true;
    capture.end = bytes_.size();
    return capture;
  }

  // Where reading can go on after damage from at: the next tag that can
  // stand only where the parent being read stands or above it. In the view
  // trees a view or a folder may be another's child, so one is taken after
  // damage only when it and the elements after it run to the end of the
  // parent being read, and when the damaged bytes from damageBegin on
  // cannot have hidden the end of an account tree and the start of another.
  size_t ResyncPoint(size_t at, size_t damageBegin, bool mayHide = false) const {
    const bool views =
        place_ == Place::Tree ||
        (place_ == Place::Container && containers_[container_].name == AMBREL_VIEWS_ELEMENT);
    const Parent* container = place_ == Place::Container ? &containers_[container_] : nullptr;
    const int viewsRow = RowOf(AMBREL_VIEWS_ELEMENT);
    // Without a layout to witness it, bytes missing or written twice may
    // have joined two account trees where nothing shows it.
    mayHide |= !layout_.known;
    for (size_t scan = std::min(damageBegin, at); scan < bytes_.size();) {
      const Token token = TokenAt(bytes_, scan);
      scan = token.end;
      if (token.begin < at) {
        mayHide |= MayHideTags(token);
        continue;
      }
      if (IsStart(token)) {
        if (RowOf(token.name) >= 0 || IsAccountTree(token.name)) return token.begin;
        const int row = RowOfEntry(token.name);
        if (views) {
          if (row == viewsRow && !mayHide && RunEndsParent(token)) return token.begin;
        } else if (row >= 0 && container != nullptr && row == RowOf(container->name)) {
          return token.begin;
        } else if (row >= 0 && ConfirmSwitch(token, row)) {
          return token.begin;
        }
      } else if (token.kind == TokenKind::EndTag) {
        if (IsRootEnd(token.name)) return token.begin;
        if (container != nullptr && token.name == container->name) return token.begin;
        if (views && token.name == AMBREL_VIEWS_ELEMENT) return token.begin;
      }
      mayHide |= MayHideTags(token);
    }
    return bytes_.size();
  }

  // Whether a token of damaged bytes may be what is left of tags: bytes no
  // markup holds, a tag whose name is lost or may be an account tree's, or
  // text holding the ">" of a tag whose "<" is lost.
  bool MayHideTags(const Token& token) const {
    const std::string_view bytes = Bytes(token.begin, token.end);
    for (const char c : bytes) {
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
    }
    if (!admission::IsUtf8(bytes.data(), bytes.size())) return true;
    // What is left of one tag at most: a "<" begins every tag, and neither
    // a text nor bytes that are no markup hold one after their first byte.
    size_t tag = 0;
    if (token.kind == TokenKind::Text) {
      if (bytes.find('>') == std::string_view::npos) return false;
      tag = std::min(bytes.find_first_not_of(" \t\r\n"), bytes.size());
    } else if (token.kind != TokenKind::Broken) {
      return false;
    }
    size_t name = tag + (bytes.size() > tag + 1 && bytes[tag + 1] == '/' ? 2 : 1);
    const size_t start = name;
    while (name < bytes.size() && bytes[name] != ' ' && bytes[name] != '>' && bytes[name] != '/' &&
           bytes[name] != '\n' && bytes[name] != '\t' && bytes[name] != '\r') {
      ++name;
    }
    const std::string_view read = bytes.substr(start, name - start);
    if (read.empty()) return true;
    for (const std::string_view tree :
         {AMBREL_USER_VIEWS_ELEMENT, AMBREL_USER_GROUP_VIEWS_ELEMENT}) {
      if (tree.compare(0, std::min(read.size(), tree.size()), read.substr(0, tree.size())) == 0) {
        return true;
      }
    }
    return false;
  }

  // Whether the element of token and the elements after it, each whole,
  // run to the end tag of the parent being read (an account tree, or the
  // Views container) or to the start of an account tree.
  bool RunEndsParent(const Token& token) const {
    const std::string_view parent = place_ == Place::Tree ? std::string_view(trees_[tree_].name)
                                                          : std::string_view(AMBREL_VIEWS_ELEMENT);
    Token element = token;
    for (;;) {
      const Capture capture = CaptureElement(element);
      if (!capture.balanced || capture.broken) return false;
      size_t at = capture.end;
      Token next;
      do {
        if (at >= bytes_.size()) return false;
        next = TokenAt(bytes_, at);
        at = next.end;
      } while (next.kind == TokenKind::Comment ||
               (next.kind == TokenKind::Text && IsBlank(Bytes(next.begin, next.end))));
      if (next.kind == TokenKind::EndTag) return next.name == parent;
      if (!IsStart(next)) return false;
      // Direct entries of Views come before its account trees.
      if (IsAccountTree(next.name)) return place_ != Place::Tree;
      if (RowOfEntry(next.name) != RowOf(AMBREL_VIEWS_ELEMENT)) return false;
      element = next;
    }
  }

  // An entry of another container where its own tags were lost is taken
  // for one only when it is whole and the next tag after it is another
  // entry of that container or that container's end: an element of the
  // same name inside another entry (a view's "Layout", say) is followed by
  // its siblings or its parent's end tag.
  bool ConfirmSwitch(const Token& token, int row) const {
    const Capture capture = CaptureElement(token);
    if (!capture.balanced || capture.broken) return false;
    for (size_t at = capture.end; at < bytes_.size();) {
      const Token next = TokenAt(bytes_, at);
      at = next.end;
      if (next.kind == TokenKind::Comment ||
          (next.kind == TokenKind::Text && IsBlank(Bytes(next.begin, next.end)))) {
        continue;
      }
      if (IsStart(next)) return RowOfEntry(next.name) == row;
      return next.kind == TokenKind::EndTag && next.name == rows_[row].name;
    }
    return false;
  }

  void KeepIn(Parent& parent, const Token& token, int level) {
    Piece piece;
    piece.begin = printed_.size();
    piece.entry = false;
    if (!KeepNode(token, level, printed_)) return;
    piece.size = printed_.size() - piece.begin;
    parent.pieces.push_back(piece);
  }

  size_t TakeEntry(Parent& parent, const Token& token, int level) {
    const Capture capture = CaptureElement(token, static_cast<size_t>(level));
    layout_.breaks += capture.breaks;
    layout_.offLayout += capture.offLayout;
    const std::string what = Describe(Bytes(token.begin, token.end), token.name);
    // Bytes the parser reads as other markup (a "<" before what is no name)
    // leave an entry that loads as the parser reads it.
    StorePiece piece;
    if (capture.balanced) piece = ReadNodePiece(Bytes(token.begin, capture.end), level);
    if (!capture.balanced || (piece.node == nullptr && capture.broken && level == 3)) {
      // Where it ends is not known: what follows up to the next tag that
      // stands only at its level or above is no entry to keep. An entry off
      // the file's layout may join two places of the file.
      const size_t resume = capture.cutShort
                                ? bytes_.size()
                                : ResyncPoint(token.end, token.begin, capture.offLayout > 0);
      Drop(token.begin, resume, what,
           capture.balanced ? "holds bytes that are no markup" : capture.why, true);
      resyncing_ = true;
      return resume;
    }
    if (piece.node == nullptr) {
      Drop(token.begin, capture.end, what, piece.why, piece.malformed);
      // Bytes that are no markup may have been a start tag whose end tag
      // then closed the entry early: what follows may be its children.
      if (capture.broken) resyncing_ = true;
      return capture.end;
    }
    const bool kept = Keep(parent, *piece.node, level, token.begin, capture.end, what);
    if (kept) {
      EntrySizes& sizes = entrySizes_[Where()];
      sizes.bytes += capture.end - token.begin;
      ++sizes.count;
    }
    if (capture.broken) resyncing_ = true;
    if (kept && capture.offLayout > 0) {
      OffLayoutEntry off;
      off.container = place_ == Place::Tree ? -1 : container_;
      off.tree = place_ == Place::Tree ? tree_ : -1;
      off.piece = parent.pieces.size() - 1;
      off.part = {Where(),
                  what,
                  token.begin,
                  capture.end,
                  "its line breaks and indents are not the layout of the rest of the file: "
                  "bytes may be missing or written twice inside it",
                  {what}};
      offLayout_.push_back(std::move(off));
    }
    return capture.end;
  }

  // The white space before the root's first child tells the file's layout.
  void LearnLayout(const Token& token) {
    if (layoutLearned_) return;
    layoutLearned_ = true;
    if (lastBlankEnd_ != token.begin) return;
    const std::string_view blank = Bytes(lastBlankBegin_, lastBlankEnd_);
    const size_t lineBreak = blank.find_last_of("\r\n");
    if (lineBreak == std::string_view::npos) return;
    const std::string_view indent = blank.substr(lineBreak + 1);
    if (indent.find_first_not_of(indent.empty() ? ' ' : indent[0]) != std::string_view::npos) {
      return;
    }
    layout_.known = true;
    layout_.unit = std::string(indent);
  }

  // Drops the entries off the layout when the rest of the file keeps to it.
  void DropOffLayoutEntries() {
    if (!layout_.Holds()) return;
    for (OffLayoutEntry& off : offLayout_) {
      Parent& parent = off.tree >= 0 ? trees_[off.tree] : containers_[off.container];
      Piece& piece = parent.pieces[off.piece];
      if (piece.removed) continue;
      piece.removed = true;
      --recovery_.keptEntries;
      recovery_.dropped.push_back(std::move(off.part));
    }
    std::stable_sort(recovery_.dropped.begin(), recovery_.dropped.end(),
                     [](const DroppedPart& a, const DroppedPart& b) { return a.begin < b.begin; });
  }

  // A repeat of an earlier entry right after damage is the copy of a block
  // written twice; runs of repeats are dropped at the end
  // (DropRepeatedRuns).
  // Returns whether it was kept.
  bool Keep(Parent& parent, const TiXmlNode& node, int level, size_t begin, size_t end,
            const std::string& what) {
    Piece piece;
    piece.begin = printed_.size();
    PrintAtLevel(node, level, printed_);
    piece.size = printed_.size() - piece.begin;
    const std::string_view text(printed_.data() + piece.begin, piece.size);
    const size_t hash = std::hash<std::string_view>()(text);
    long first = -1;
    const auto range = parent.byText.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
      const Piece& earlier = parent.pieces[it->second];
      if (std::string_view(printed_.data() + earlier.begin, earlier.size) == text) {
        first = static_cast<long>(it->second);
        break;
      }
    }
    if (first >= 0 && repeatRun_) {
      printed_.resize(piece.begin);
      repeatsDropped_ = true;
      Drop(begin, end, what, RepeatReason(parent, static_cast<size_t>(first)));
      return false;
    }
    repeatRun_ = false;
    piece.repeats = first;
    if (first < 0) parent.byText.emplace(hash, parent.pieces.size());
    parent.pieces.push_back(piece);
    ++recovery_.keptEntries;
    resyncing_ = false;
    return true;
  }

  std::string RepeatReason(const Parent& parent, size_t first) const {
    return "repeats entry " + std::to_string(EntryNumber(parent, first)) + " of " + parent.label +
           " (a block written twice); the first is kept";
  }

  // The place of a piece among its parent's entries, from 1.
  size_t EntryNumber(const Parent& parent, size_t index) const {
    size_t number = 0;
    for (size_t i = 0; i <= index && i < parent.pieces.size(); ++i) {
      if (parent.pieces[i].entry) ++number;
    }
    return number;
  }

  // Drops the runs of two or more entries that repeat earlier entries in
  // their order, in one parent, when the file holds other damage too.
  void DropRepeatedRuns(Parent& parent) {
    std::vector<size_t> entries;
    for (size_t i = 0; i < parent.pieces.size(); ++i) {
      if (parent.pieces[i].entry && !parent.pieces[i].removed) entries.push_back(i);
    }
    for (size_t i = 0; i < entries.size();) {
      size_t run = 0;
      while (i + run < entries.size()) {
        const Piece& piece = parent.pieces[entries[i + run]];
        if (piece.repeats < 0) break;
        if (run > 0 && piece.repeats != parent.pieces[entries[i + run - 1]].repeats + 1) break;
        ++run;
      }
      if (run < 2) {
        ++i;
        continue;
      }
      repeatsDropped_ = true;
      for (size_t k = i; k < i + run; ++k) {
        Piece& piece = parent.pieces[entries[k]];
        piece.removed = true;
        --recovery_.keptEntries;
        DroppedPart part;
        part.where = parent.label;
        part.what = DescribePrinted(piece);
        part.why = RepeatReason(parent, static_cast<size_t>(piece.repeats));
        part.entries.push_back(part.what);
        recovery_.dropped.push_back(std::move(part));
      }
      i += run;
    }
  }

  void DropRepeatedRuns() {
    for (Parent& tree : trees_) DropRepeatedRuns(tree);
    for (Parent& container : containers_) DropRepeatedRuns(container);
  }

  std::string DescribePrinted(const Piece& piece) const {
    const std::string_view text(printed_.data() + piece.begin, piece.size);
    const size_t start = text.find('<');
    const Token token = TokenAt(text, start);
    return Describe(text.substr(start, token.end - start), token.name);
  }

  std::string Where() const {
    if (place_ == Place::Top || container_ < 0) return "";
    if (place_ == Place::Tree) return trees_[tree_].label;
    if (place_ == Place::Root) return "";
    return containers_[container_].label;
  }

  // The entries whose start tags can be read in a dropped part: those at
  // the part's own level (account trees' tags let their entries through).
  std::vector<std::string> NamedEntries(size_t begin, size_t end) const {
    std::vector<std::string> named;
    const std::string_view part = Bytes(begin, end);
    int depth = 0;
    for (size_t at = 0; at < part.size();) {
      const Token token = TokenAt(part, at);
      at = token.end;
      if (token.kind == TokenKind::EndTag) {
        if (!IsAccountTree(token.name) && RowOf(token.name) < 0) depth = std::max(0, depth - 1);
        continue;
      }
      if (!IsStart(token) || IsAccountTree(token.name) || RowOf(token.name) >= 0) continue;
      // Inside a container only its own kinds of entries, since the others'
      // names stand inside entries too (a view's "Layout").
      const int row = RowOfEntry(token.name);
      const bool own = place_ == Place::Top || place_ == Place::Root || container_ < 0 ||
                       row == RowOf(containers_[container_].name);
      if (depth == 0 && row >= 0 && own) {
        named.push_back(Describe(part.substr(token.begin, token.end - token.begin), token.name));
      }
      if (token.kind == TokenKind::StartTag) ++depth;
    }
    return named;
  }

  // A part of the file that is no part of anything kept; one that follows
  // a dropped part of the same place straight on joins it. malformed: the
  // part proves the file cannot load as it is; refused: it loads, but the
  // store refuses what it holds.
  void Drop(size_t begin, size_t end, const std::string& what, const std::string& why,
            bool malformed = false, bool refused = false) {
    malformed_ |= malformed || Bytes(begin, end).find('\0') != std::string_view::npos;
    refused_ |= refused;
    repeatRun_ = true;
    if (place_ == Place::Top && !rootSeen_) topDamaged_ = true;
    std::vector<std::string> entries = NamedEntries(begin, end);
    if (!recovery_.dropped.empty() && recovery_.dropped.back().end == begin &&
        recovery_.dropped.back().where == Where()) {
      DroppedPart& last = recovery_.dropped.back();
      last.end = end;
      if (last.what.empty()) last.what = what;
      last.entries.insert(last.entries.end(), entries.begin(), entries.end());
      return;
    }
    recovery_.dropped.push_back({Where(), what, begin, end, why, std::move(entries)});
  }

  // A part's bytes beyond its named entries held about as many entries as
  // entries of the size kept in the same place fill.
  void EstimateUnnamed() {
    for (DroppedPart& part : recovery_.dropped) {
      const auto found = entrySizes_.find(part.where);
      if (found == entrySizes_.end() || found->second.count == 0) continue;
      const size_t average = found->second.bytes / found->second.count;
      const size_t named = part.entries.size() * average;
      const size_t bytes = part.end - part.begin;
      if (average == 0) continue;
      if (bytes > named + average / 2) part.unnamedAbout = (bytes - named + average / 2) / average;
      // What is left of markup, and no entry named: one at least was there.
      const std::string_view held = Bytes(part.begin, part.end);
      if (part.entries.empty() && part.unnamedAbout == 0 &&
          held.find('>') != std::string_view::npos) {
        part.unnamedAbout = 1;
      }
    }
  }

  // The skeleton the module would build around what was kept, then the
  // text it would print of it.
  void Assemble() {
    TiXmlDocument skeleton;
    TiXmlElement* root = root_ != nullptr ? root_.release() : new TiXmlElement(AMBREL_ROOT_ELEMENT);
    skeleton.LinkEndChild(root);
    for (Parent& container : containers_) {
      if (container.shell == nullptr) {
        recovery_.rebuilt.push_back("the " + container.name +
                                    " container's start tag is damaged or lost: made anew");
      }
      container.inSkeleton = static_cast<TiXmlElement*>(
          root->LinkEndChild(container.shell != nullptr ? container.shell.release()
                                                        : new TiXmlElement(container.name)));
    }
    RepairSkeleton(skeleton, SectionRows());

    std::string& out = recovery_.text;
    out.reserve(before_.size() + printed_.size() + after_.size() + 64 * (containers_.size() + 16) +
                trees_.size() * 128);
    if (!declarationSeen_ && topDamaged_) {
      recovery_.rebuilt.push_back("the declaration is the module's own: none was read whole");
      TiXmlDeclaration declaration("", "", "");
      PrintAtLevel(declaration, 0, out);
    }
    out += before_;
    const bool anything = !rootItems_.empty() || root->FirstChild() != nullptr;
    out += anything ? StartTagLine(*root, 0) : EmptyElementLine(*root, 0);
    for (const RootItem& item : rootItems_) {
      if (item.container < 0) {
        out.append(printed_, item.piece.begin, item.piece.size);
      } else {
        PrintContainer(containers_[item.container], out);
      }
    }
    for (const TiXmlElement* added = root->FirstChildElement(); added != nullptr;
         added = added->NextSiblingElement()) {
      bool ours = false;
      for (const Parent& container : containers_) ours |= container.inSkeleton == added;
      if (ours) continue;
      if (rootSeen_ && !recovery_.dropped.empty()) {
        recovery_.rebuilt.push_back("no " + added->ValueStr() +
                                    " container was found: added empty, as the module adds it");
      }
      out += EmptyElementLine(*added, 1);
    }
    if (anything) out += EndTagLine(*root, 0);
    out += after_;
    std::string().swap(printed_);
  }

  static bool HasLive(const std::vector<Piece>& pieces) {
    for (const Piece& piece : pieces) {
      if (!piece.removed) return true;
    }
    return false;
  }

  void PrintContainer(const Parent& container, std::string& out) const {
    const TiXmlElement& shell = *container.inSkeleton;
    if (!HasLive(container.pieces)) {
      out += EmptyElementLine(shell, 1);
      return;
    }
    out += StartTagLine(shell, 1);
    for (const Piece& piece : container.pieces) {
      if (piece.removed) continue;
      if (piece.tree < 0) {
        out.append(printed_, piece.begin, piece.size);
        continue;
      }
      const Parent& tree = trees_[piece.tree];
      if (!HasLive(tree.pieces)) {
        out += EmptyElementLine(*tree.shell, 2);
        continue;
      }
      out += StartTagLine(*tree.shell, 2);
      for (const Piece& entry : tree.pieces) {
        if (!entry.removed) out.append(printed_, entry.begin, entry.size);
      }
      out += EndTagLine(*tree.shell, 2);
    }
    out += EndTagLine(shell, 1);
  }

  const std::string& bytes_;
  const std::vector<ContainerRow> rows_;
  const bool asLoaded_;
  Recovery recovery_;
  Place place_ = Place::Top;
  std::unique_ptr<TiXmlElement> root_;
  bool rootSeen_ = false;
  bool rootEnded_ = false;
  bool declarationSeen_ = false;
  // Something before the root was dropped, or the root's start tag was.
  bool topDamaged_ = false;
  // The top-level nodes before and after the root, printed.
  std::string before_;
  std::string after_;
  // Every kept entry and node below the root, printed at its level.
  std::string printed_;
  std::vector<Parent> containers_;
  std::vector<Parent> trees_;
  std::vector<RootItem> rootItems_;
  int container_ = -1;
  int tree_ = -1;
  // Set by damage in the parent being read, until an entry is kept: only
  // a tag that stands at the entry level (or above) for sure is read.
  bool resyncing_ = false;
  // Set by damage: until an entry is kept that is not a repeat of an
  // earlier one, repeats are the copy of a block written twice.
  bool repeatRun_ = false;
  bool malformed_ = false;
  bool refused_ = false;
  bool repeatsDropped_ = false;
  LayoutWitness layout_;
  bool layoutLearned_ = false;
  size_t lastBlankBegin_ = 0;
  size_t lastBlankEnd_ = 0;
  std::vector<OffLayoutEntry> offLayout_;
  // The bytes and the number of the entries kept, by where they were kept.
  struct EntrySizes {
    size_t bytes = 0;
    size_t count = 0;
  };
  std::unordered_map<std::string, EntrySizes> entrySizes_;
};

}  // namespace

Recovery RecoverStore(const std::string& bytes) { return Recoverer(bytes, false).Run(); }

size_t RecoveryMemoryBound(size_t size) { return 4 * size; }

}  // namespace ambrel::offline
