// The checks of text that enters the store.
#include "store/admission/store_text.h"

#include <memory>
#include <utility>

#include "store/admission/file_text.h"
#include "store/admission/misplaced_nodes.h"
#include "store/admission/parse_refusal.h"
#include "store/admission/read_back.h"
#include "xml/markup_rules.h"
#include "xml/node_links.h"
#include "xml/same_content.h"
#include "xml/text_forms.h"
#include "xml/text_printer.h"
#include "xml/tree_walk.h"

namespace ambrel::admission {
namespace {

// The encoding a text is parsed with: UTF-8 whenever the text is UTF-8, so
// that character references become UTF-8 whatever a declaration says (the
// library would otherwise keep the low byte of each); other text as the
// library detects it, from a byte order mark or the first declaration.
TiXmlEncoding EncodingFor(const std::string& text) {
  return IsUtf8(text.data(), text.size()) ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_UNKNOWN;
}

// The document's error for a text refused after a parse that reported none:
// the library's own error for the kind of node or of check that refused it
// (the library's generic one for what its table has no entry for).
int DocumentErrorFor(const TextRefusal& refusal) {
  // What the read back of a print found, whatever it is, is the print's.
  if (refusal.foundIn != FoundIn::Text) return TiXmlBase::TIXML_ERROR;
  switch (refusal.kind) {
    case TextRefusalKind::EmbeddedNul:
      return TiXmlBase::TIXML_ERROR_EMBEDDED_NULL;
    case TextRefusalKind::DeclarationUnclosed:
    case TextRefusalKind::DeclarationClosedElsewhere:
    case TextRefusalKind::DeclarationSetting:
      return TiXmlBase::TIXML_ERROR_PARSING_DECLARATION;
    case TextRefusalKind::CommentUnclosed:
    case TextRefusalKind::CommentHoldsComment:
      return TiXmlBase::TIXML_ERROR_PARSING_COMMENT;
    case TextRefusalKind::CdataUnclosed:
    case TextRefusalKind::CdataHoldsCdata:
    case TextRefusalKind::CdataOutsideRoot:
      return TiXmlBase::TIXML_ERROR_PARSING_CDATA;
    case TextRefusalKind::MarkupUnclosed:
    case TextRefusalKind::MarkupTakesInTag:
      return TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN;
    case TextRefusalKind::TextAmongElements:
      return TiXmlBase::TIXML_ERROR_READING_ELEMENT_VALUE;
    default:
      // Text outside any node, not UTF-8, a forbidden reference; and what
      // the parse reports itself, with its own error, which never comes here.
      return TiXmlBase::TIXML_ERROR;
  }
}

// Refuses a text that parsed without an error for what a check found: the
// document's error is made from that one record, which goes to the caller
// when it asked for it. Returns false.
bool Reject(xml::Document& document, TextRefusal& found, TextRefusal* refusal) {
  document.SetError(DocumentErrorFor(found), nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
  if (refusal != nullptr) *refusal = std::move(found);
  return false;
}

// Parses the text (already turned from file bytes) into document, which
// must read all of it, every node closed by its own end: the library ends
// its parse without an error at what it does not take for the start of a
// node (a DOCTYPE's internal subset after its first ">", text after the
// root, ...), inside a declaration that is not well formed, and at the
// text's end inside an unclosed comment, CDATA section or other markup, and
// ends other markup at the ">" of a tag that markup took in (the root's).
// What it left unread would be lost at the next save; what an unclosed node
// took in (the root element, say) would no longer be the store's.
bool ParseWholeText(xml::Document& document, const std::string& text, TiXmlEncoding encoding,
                    TextRefusal* refusal) {
  document.Clear();
  document.Parse(text.c_str(), nullptr, encoding);
  if (document.Error()) return RefuseParse(document, text, refusal);
  if (!document.topLevelEnd().wholeText) {
    TextRefusal found;
    RefuseParse(document, text, &found);
    return Reject(document, found, refusal);
  }
  return true;
}

// True when no declaration of the document just parsed fails to print back.
// A tree the walk built holds declarations at the top level only, so only
// those are looked at there, and a large store is not walked once more,
// node by node, after its parse.
bool ParsedDeclarationsPrintBack(const xml::Document& document, TextRefusal* refusal) {
  if (!document.builtByWalk()) return DeclarationsPrintBack(document, refusal);
  for (const TiXmlNode* top = document.FirstChild(); top != nullptr; top = top->NextSibling()) {
    if (top->ToDeclaration() != nullptr && !DeclarationsPrintBack(*top, refusal)) return false;
  }
  return true;
}

// Parses a store file's text (already turned from its bytes) into document
// and checks it as a load does, but for the read back of its print.
bool LoadTextChecked(xml::Document& document, const std::string& text, TextRefusal* refusal) {
  const TiXmlEncoding encoding = EncodingFor(text);
  if (!ParseWholeText(document, text, encoding, refusal)) return false;
  TextRefusal found;
  // A declaration that does not print back; read as UTF-8 and not UTF-8; or
  // a reference to a character XML forbids.
  if (!ParsedDeclarationsPrintBack(document, &found) ||
      (encoding != TIXML_ENCODING_UTF8 && ReadAsUtf8(text.c_str(), document) &&
       !IsUtf8(text.data(), text.size(), &found)) ||
      !ReferencesAreCharacters(text.data(), text.size(), encoding, &found)) {
    return Reject(document, found, refusal);
  }
  return true;
}

// The first character of a text or attribute value in or below top that the
// printer writes as a reference XML forbids: a control character other than
// tab, LF and CR. Sets node to where it is.
struct ControlCharacterFinder {
  bool Enter(const TiXmlNode& current, int) {
    if (node != nullptr) return false;
    if (current.ToText() != nullptr) {
      Look(current, current.ValueStr());
    } else if (const TiXmlElement* element = current.ToElement()) {
      for (const TiXmlAttribute* attribute = element->FirstAttribute();
           attribute != nullptr && node == nullptr; attribute = attribute->Next()) {
        Look(current, attribute->ValueStr());
      }
    }
    return node == nullptr;
  }
  void Leave(const TiXmlNode&, int) {}
  void Look(const TiXmlNode& current, const std::string& value) {
    for (const char c : value) {
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        node = &current;
        character = c;
        return;
      }
    }
  }
  const TiXmlNode* node = nullptr;
  char character = 0;
};

// Why document's print, loaded into again, did not load: found is what that
// load refused. A raw control character, a name or a declaration setting
// that the print does not carry is named where the document holds it;
// otherwise the print's own error tells, at its place in the print.
void RefuseReadBack(const TiXmlDocument& document, const xml::Document& again,
                    const TextRefusal& found, TextRefusal& refusal) {
  if (found.kind == TextRefusalKind::ForbiddenReference) {
    ControlCharacterFinder finder;
    xml::WalkTree(document, finder);
    if (finder.node != nullptr) {
      Refuse(&refusal, TextRefusalKind::ControlCharacter, TextRefusal::Unknown,
             std::string(1, finder.character), finder.node->Row(), finder.node->Column());
      return;
    }
  }
  if (!NamesReadBackAsUtf8(document, &refusal) || !DeclarationsPrintBack(document, &refusal)) {
    return;
  }
  Refuse(&refusal, TextRefusalKind::PrintDoesNotParse, TextRefusal::Unknown, again.ErrorDesc(),
         again.ErrorRow(), again.ErrorCol());
}

// True when printed, as the store file would hold it, loads as the same
// content as document. The printer writes control characters as character
// references, so one that XML forbids is refused here too.
bool ReadsBackAs(const TiXmlDocument& document, std::string printed, FoundIn form,
                 TextRefusal* refusal) {
  TurnFileBytesIntoText(printed);
  xml::Document again;
  TextRefusal found;
  if (!LoadTextChecked(again, printed, refusal != nullptr ? &found : nullptr)) {
    if (refusal != nullptr) RefuseReadBack(document, again, found, *refusal);
  } else if (const TiXmlNode* differs = xml::FirstDifference(document, again)) {
    Refuse(refusal, TextRefusalKind::PrintDiffers, TextRefusal::Unknown, differs->ValueStr(),
           differs->Row(), differs->Column());
  } else {
    return true;
  }
  if (refusal != nullptr) refusal->foundIn = form;
  return false;
}

// The forms a piece must read back from: both for what reaches the host and
// the store file, the indented one alone for what reaches the store file.
enum class Forms { Both, Indented };

// True when the node, printed alone as a document in the forms, reads back
// as the same content.
bool DocumentReadsBack(const TiXmlDocument& piece, TextRefusal* refusal, Forms forms) {
  // Where every line of the print is markup, the indented form is the
  // compact one with white space between markup alone, where the parser
  // skips it (before the "<" of a node in an element's content, and between
  // top-level nodes): the two read back alike, so the compact form read back
  // answers for both. Only a piece it refuses is read back in both forms, so
  // that the refusal names the form and place it always named.
  if (xml::PrintsOnlyMarkupLines(piece) &&
      ReadsBackAs(piece, xml::CompactText(piece), FoundIn::CompactPrint, nullptr)) {
    return true;
  }
  if (forms == Forms::Indented) {
    return ReadsBackAs(piece, xml::IndentedText(piece), FoundIn::IndentedPrint, refusal);
  }
  xml::TextForms both = xml::PrintBothForms(piece);
  return ReadsBackAs(piece, std::move(both.indented), FoundIn::IndentedPrint, refusal) &&
         ReadsBackAs(piece, std::move(both.compact), FoundIn::CompactPrint, refusal);
}

bool PieceReadsBack(std::unique_ptr<TiXmlElement> element, TextRefusal* refusal, Forms forms) {
  TiXmlDocument piece;
  piece.LinkEndChild(element.release());
  return DocumentReadsBack(piece, refusal, forms);
}

// Gives copy the place of original in its text, so that a refusal of the
// copy names where the text holds the node.
void PlaceLike(TiXmlBase& copy, const TiXmlBase& original) {
  TiXmlCursor location;
  location.row = original.Row() - 1;
  location.col = original.Column() - 1;
  xml::SetLocation(copy, location);
}

// The element's start tag: a copy of it with its attributes, without children.
std::unique_ptr<TiXmlElement> StartTagCopy(const TiXmlElement& element) {
  auto copy = std::make_unique<TiXmlElement>(element.ValueStr());
  PlaceLike(*copy, element);
  for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    copy->SetAttribute(attribute->NameTStr(), attribute->ValueStr());
  }
  return copy;
}

// True when the element holds a child other than an element (a text, a
// comment, ...): mixed content.
bool HoldsMixedContent(const TiXmlElement& element) {
  for (const TiXmlNode* child = element.FirstChild(); child != nullptr;
       child = child->NextSibling()) {
    if (child->ToElement() == nullptr) return true;
  }
  return false;
}

// The element with its attributes and, when it holds mixed content, its
// children other than elements; there each element is kept as an empty one
// of its name, so that the texts around it stay apart.
std::unique_ptr<TiXmlElement> ShallowCopy(const TiXmlElement& element) {
  std::unique_ptr<TiXmlElement> copy = StartTagCopy(element);
  if (!HoldsMixedContent(element)) return copy;
  for (const TiXmlNode* child = element.FirstChild(); child != nullptr;
       child = child->NextSibling()) {
    TiXmlNode* copied = child->ToElement() != nullptr
                            ? copy->LinkEndChild(new TiXmlElement(child->ValueStr()))
                            : copy->InsertEndChild(*child);
    if (copied != nullptr) PlaceLike(*copied, *child);
  }
  return copy;
}

// A container of elements only is read back in pieces of this many of its
// elements, each inside a copy of its start tag: a piece per element would
// cost a document, two prints and two parses for every entry.
constexpr size_t ElementsPerPiece = 256;

// Lends a run of a parent's children, from first on, to a piece for as long
// as it lives: they become the piece's children and go back to where they
// stood afterwards, whatever happened meanwhile. A copy of them would cost
// as much as their print and read back together.
class LentRun {
 public:
  LentRun(TiXmlNode& piece, TiXmlNode& first, size_t count) noexcept
      : piece_(piece), parent_(*first.Parent()), before_(first.PreviousSibling()), count_(count) {
    TiXmlNode* node = &first;
    for (size_t lent = 0; lent < count_; ++lent) {
      TiXmlNode* next = node->NextSibling();
      xml::DetachNode(*node);
      xml::RelinkNode(piece_, piece_.LastChild(), *node);
      node = next;
    }
  }
  ~LentRun() {
    TiXmlNode* previous = before_;
    for (size_t returned = 0; returned < count_; ++returned) {
      TiXmlNode& node = *piece_.FirstChild();
      xml::DetachNode(node);
      xml::RelinkNode(parent_, previous, node);
      previous = &node;
    }
  }
  LentRun(const LentRun&) = delete;
  LentRun& operator=(const LentRun&) = delete;

 private:
  TiXmlNode& piece_;
  TiXmlNode& parent_;
  TiXmlNode* const before_;
  const size_t count_;
};

// True when the node reads back as a piece of its own, lent to the piece
// for the check: what differs is named where the text holds it.
bool LentNodeReadsBack(TiXmlNode& node, TextRefusal* refusal, Forms forms) {
  TiXmlDocument piece;
  const LentRun lent(piece, node, 1);
  return DocumentReadsBack(piece, refusal, forms);
}

// True when count elements of container, from first on, read back inside a
// copy of its start tag.
bool RunReadsBack(const TiXmlElement& container, TiXmlElement& first, size_t count,
                  TextRefusal* refusal, Forms forms) {
  TiXmlDocument piece;
  TiXmlNode& startTag = *piece.LinkEndChild(StartTagCopy(container).release());
  // Given back before the piece, which would destroy its children.
  const LentRun lent(startTag, first, count);
  return DocumentReadsBack(piece, refusal, forms);
}

// The container read back in pieces: its start tag with its texts, then its
// elements, whole. Its children are walked once to tell mixed content, and
// once more for the pieces, so the cost is linear in the container.
bool ContainerReadsBack(TiXmlElement& container, TextRefusal* refusal, Forms forms) {
  if (container.FirstChildElement() == nullptr || HoldsMixedContent(container)) {
    // Mixed content (or none): the texts around the elements, then each
    // element on its own.
    if (!PieceReadsBack(ShallowCopy(container), refusal, forms)) return false;
    for (TiXmlElement* element = container.FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
      if (!LentNodeReadsBack(*element, refusal, forms)) return false;
    }
    return true;
  }
  // Elements only, so every sibling is an element.
  for (TiXmlElement* first = container.FirstChildElement(); first != nullptr;) {
    size_t count = 1;
    TiXmlElement* after = first->NextSiblingElement();
    for (; after != nullptr && count < ElementsPerPiece; after = after->NextSiblingElement()) {
      ++count;
    }
    if (!RunReadsBack(container, *first, count, refusal, forms)) return false;
    first = after;
  }
  return true;
}

// The document read back a piece at a time: each node beside the root, the
// root with its attributes and texts, each of its children with its
// elements in runs, whole. The print of the whole document is these pieces'
// prints one after another, but for the indentation, which the parser
// skips between markup and condenses in texts: read back as one text under
// one encoding (the caller's to see to), it reads as they do. No second
// document of the document's size is built.
bool DocumentReadsBackInPieces(TiXmlDocument& document, TiXmlElement& root, TextRefusal* refusal,
                               Forms forms) {
  for (TiXmlNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling()) {
    if (node != &root && !LentNodeReadsBack(*node, refusal, forms)) return false;
  }
  if (!PieceReadsBack(ShallowCopy(root), refusal, forms)) return false;
  for (TiXmlElement* container = root.FirstChildElement(); container != nullptr;
       container = container->NextSiblingElement()) {
    if (!ContainerReadsBack(*container, refusal, forms)) return false;
  }
  return true;
}

// Room beyond a store file's size for what a repair adds to its print.
constexpr size_t PrintSlack = 4096;

}  // namespace

bool ParseStoreText(xml::Document& document, std::string& bytes, TextRefusal* refusal) {
  // The library reads a text up to its first NUL; the module never writes
  // one, and the bytes after it would never be read.
  if (const size_t nul = bytes.find('\0'); nul != std::string::npos) {
    document.Clear();
    TextRefusal found;
    Refuse(&found, TextRefusalKind::EmbeddedNul, nul);
    return Reject(document, found, refusal);
  }
  // The bytes read become the text in place: a store file can be tens of MB.
  TurnFileBytesIntoText(bytes);
  if (!LoadTextChecked(document, bytes, refusal)) return false;
  // Only the store file's own text: the prints read back are pieces whose
  // levels are not the store's.
  TextRefusal found;
  const TiXmlElement* root = document.RootElement();
  if (!NothingSwallowed(SwallowedAboveEntries(document.swallowing()), &found) ||
      (root != nullptr && !NoTextAmongElements(*root, &found))) {
    return Reject(document, found, refusal);
  }
  return true;
}

bool StorePrintLoadsBack(xml::Document& document, const std::string& text, std::string* indented,
                         TextRefusal* refusal) {
  // What the next save writes must load as what it was printed from; checked
  // on the tree as it will be saved, so a file is kept aside at its first
  // Open, not later. (A repair can change how the next load reads the text:
  // replacing the only bytes that are not UTF-8, say, makes it read as UTF-8.)
  // Sized as the text: a store file is the print of its document but for a
  // repair's few bytes, so the buffer is not regrown (a string growing by
  // doubling costs a copy at each step, and holds the old buffer and the new
  // one at once, up to three times the text beside the file's own bytes).
  std::string printed;
  xml::PrintTextForms(document, nullptr, &printed, {0, IndentedSizeExpected(text)});
  if (!StorePrintedLoadsBack(document, text, printed, refusal)) return false;
  if (indented != nullptr) *indented = std::move(printed);
  return true;
}

size_t IndentedSizeExpected(const std::string& text) { return text.size() + PrintSlack; }

bool StorePrintedLoadsBack(xml::Document& document, const std::string& text,
                           const std::string& printed, TextRefusal* refusal) {
  // A file the module wrote itself is its print byte for byte: the same text
  // parses as the same content. Another print is read back: in pieces when
  // it is UTF-8, which each piece then is and is read as, as the whole is
  // (whatever its declaration says); otherwise whole, as its declaration
  // decides how every piece of it reads.
  if (printed == text) return true;
  TiXmlElement* root = document.RootElement();
  TextRefusal found;
  const bool readsBack = root != nullptr && IsUtf8(printed.data(), printed.size())
                             ? DocumentReadsBackInPieces(document, *root, &found, Forms::Indented)
                             : ReadsBackAs(document, printed, FoundIn::IndentedPrint, &found);
  return readsBack || Reject(document, found, refusal);
}

bool ParseDeltaText(xml::Document& document, std::string& bytes, TextRefusal* refusal) {
  // Read as a store file is read: up to the first NUL, every CR LF pair and
  // lone CR as one LF. Comments, CDATA and other markup are printed as they
  // are, so a CR kept in them would reach the host but not come back from the
  // store file, whose load turns it into LF.
  TurnFileBytesIntoText(bytes);
  const TiXmlEncoding encoding = EncodingFor(bytes);
  if (!ParseWholeText(document, bytes, encoding, refusal)) return false;
  // Anywhere in a delta: what such a node took in would never be merged,
  // and inside an entry it would reach the store file.
  if (TextRefusal found; !NothingSwallowed(document.swallowing().first, &found)) {
    return Reject(document, found, refusal);
  }
  return true;
}

bool DeltaCanBeStored(const std::string& text, TiXmlElement& root, TextRefusal* refusal) {
  // Text among the containers or their entries would be lost by the merge.
  if (!NoTextAmongElements(root, refusal)) return false;
  if (!IsUtf8(text.data(), text.size(), refusal) || !DeclarationsPrintBack(root, refusal) ||
      !NamesReadBackAsUtf8(root, refusal) ||
      !ReferencesAreCharacters(text.data(), text.size(), TIXML_ENCODING_UTF8, refusal)) {
    return false;
  }
  // Whatever the store takes from the delta is printed as the delta's own
  // print prints it: content that does not read back from both forms would
  // reach the host one way and come back from the store file another.
  TiXmlDocument* delta = root.GetDocument();
  if (delta == nullptr) return false;
  return DocumentReadsBackInPieces(*delta, root, refusal, Forms::Both);
}

}  // namespace ambrel::admission
