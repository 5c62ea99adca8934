// The checks of text that enters the store.
#include "xml/store_text.h"

#include <functional>
#include <memory>
#include <utility>

#include "xml/file_text.h"
#include "xml/markup_rules.h"
#include "xml/read_back.h"
#include "xml/text_forms.h"

namespace ambrel::xml {
namespace {

// The encoding a text is parsed with: UTF-8 whenever the text is UTF-8, so
// that character references become UTF-8 whatever a declaration says (the
// library would otherwise keep the low byte of each); other text as the
// library detects it, from a byte order mark or the first declaration.
TiXmlEncoding EncodingFor(const std::string& text) {
  return IsUtf8(text.data(), text.size()) ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_UNKNOWN;
}

// The error recorded for a text the library stopped reading early without
// one: the library's own error for the kind of node it stopped in.
int StoppedReadingError(rules::MarkupKind kind) {
  switch (kind) {
    case rules::MarkupKind::Declaration:
      return TiXmlBase::TIXML_ERROR_PARSING_DECLARATION;
    case rules::MarkupKind::Comment:
      return TiXmlBase::TIXML_ERROR_PARSING_COMMENT;
    case rules::MarkupKind::Cdata:
      return TiXmlBase::TIXML_ERROR_PARSING_CDATA;
    case rules::MarkupKind::Unknown:
      return TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN;
    case rules::MarkupKind::None:
    case rules::MarkupKind::Element:
      break;
  }
  return TiXmlBase::TIXML_ERROR;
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
bool ParseWholeText(Document& document, const std::string& text, TiXmlEncoding encoding) {
  document.Clear();
  document.Parse(text.c_str(), nullptr, encoding);
  if (document.Error()) return false;
  const TopLevelEnd& end = document.topLevelEnd();
  if (!end.wholeText) {
    document.SetError(StoppedReadingError(end.stoppedIn), nullptr, nullptr,
                      TIXML_ENCODING_UNKNOWN);
    return false;
  }
  return true;
}

// Parses a store file's text (already turned from its bytes) into document
// and checks it as a load does, but for the read back of its print.
bool LoadTextChecked(Document& document, const std::string& text) {
  const TiXmlEncoding encoding = EncodingFor(text);
  if (!ParseWholeText(document, text, encoding)) return false;
  if (!DeclarationsPrintBack(document)) {
    document.SetError(TiXmlBase::TIXML_ERROR_PARSING_DECLARATION, nullptr, nullptr,
                      TIXML_ENCODING_UNKNOWN);
    return false;
  }
  // Read as UTF-8 and not UTF-8; or a reference to a character XML forbids.
  if ((encoding != TIXML_ENCODING_UTF8 && ReadAsUtf8(text.c_str(), document)) ||
      !ReferencesAreCharacters(text.data(), text.size(), encoding)) {
    document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  return true;
}

// True when printed, as the store file would hold it, loads as the same
// content as document. The printer writes control characters as character
// references, so one that XML forbids is refused here too.
bool ReadsBackAs(const TiXmlDocument& document, std::string printed) {
  TurnFileBytesIntoText(printed);
  Document again;
  return LoadTextChecked(again, printed) && SameContent(document, again);
}

// True when the node, printed alone as a document in both forms, reads
// back as the same content.
bool DocumentReadsBack(const TiXmlDocument& piece) {
  const TextForms forms = PrintBothForms(piece);
  return ReadsBackAs(piece, forms.indented) && ReadsBackAs(piece, forms.compact);
}

bool PieceReadsBack(const TiXmlNode& node) {
  TiXmlDocument piece;
  piece.InsertEndChild(node);
  return DocumentReadsBack(piece);
}

bool PieceReadsBack(std::unique_ptr<TiXmlElement> element) {
  TiXmlDocument piece;
  piece.LinkEndChild(element.release());
  return DocumentReadsBack(piece);
}

// The element's start tag: a copy of it with its attributes, without children.
std::unique_ptr<TiXmlElement> StartTagCopy(const TiXmlElement& element) {
  auto copy = std::make_unique<TiXmlElement>(element.ValueStr());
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
    if (child->ToElement() != nullptr) {
      copy->LinkEndChild(new TiXmlElement(child->ValueStr()));
    } else {
      copy->InsertEndChild(*child);
    }
  }
  return copy;
}

// A container of elements only is read back in pieces of this many of its
// elements, each inside a copy of its start tag: a piece per element would
// cost a document, two prints and two parses for every entry.
constexpr size_t ElementsPerPiece = 256;

// The container read back in pieces: its start tag with its texts, then its
// elements, whole. Its children are walked once to tell mixed content, and
// once more for the pieces, so the cost is linear in the container.
bool ContainerReadsBack(const TiXmlElement& container) {
  if (container.FirstChildElement() == nullptr || HoldsMixedContent(container)) {
    // Mixed content (or none): the texts around the elements, then each
    // element on its own.
    if (!PieceReadsBack(ShallowCopy(container))) return false;
    for (const TiXmlElement* element = container.FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
      if (!PieceReadsBack(*element)) return false;
    }
    return true;
  }
  for (const TiXmlElement* element = container.FirstChildElement(); element != nullptr;) {
    std::unique_ptr<TiXmlElement> piece = StartTagCopy(container);
    for (size_t count = 0; element != nullptr && count < ElementsPerPiece;
         ++count, element = element->NextSiblingElement()) {
      piece->InsertEndChild(*element);
    }
    if (!PieceReadsBack(std::move(piece))) return false;
  }
  return true;
}

}  // namespace

bool LoadStoreText(Document& document, std::string& bytes,
                   const std::function<void(Document&)>& prepare, std::string* indented) {
  // The library reads a text up to its first NUL; the module never writes
  // one, and the bytes after it would never be read.
  if (bytes.find('\0') != std::string::npos) {
    document.Clear();
    document.SetError(TiXmlBase::TIXML_ERROR_EMBEDDED_NULL, nullptr, nullptr,
                      TIXML_ENCODING_UNKNOWN);
    return false;
  }
  // The bytes read become the text in place: a store file can be tens of MB.
  TurnFileBytesIntoText(bytes);
  if (!LoadTextChecked(document, bytes)) return false;
  // What the next save writes must load as what it was printed from; checked
  // on the tree as it will be saved, so a file is kept aside at its first
  // Open, not later. (A repair can change how the next load reads the text:
  // replacing the only bytes that are not UTF-8, say, makes it read as UTF-8.)
  if (prepare) prepare(document);
  std::string printed = IndentedText(document);
  // A file the module wrote itself is its print byte for byte: the same text
  // parses as the same content, without a second document of the store's
  // size.
  if (printed != bytes && !ReadsBackAs(document, printed)) {
    document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  if (indented != nullptr) *indented = std::move(printed);
  return true;
}

bool ParseDeltaText(Document& document, std::string& bytes) {
  // Read as a store file is read: up to the first NUL, every CR LF pair and
  // lone CR as one LF. Comments, CDATA and other markup are printed as they
  // are, so a CR kept in them would reach the host but not come back from the
  // store file, whose load turns it into LF.
  TurnFileBytesIntoText(bytes);
  return ParseWholeText(document, bytes, EncodingFor(bytes));
}

bool DeltaCanBeStored(const std::string& text, const TiXmlElement& root) {
  if (!IsUtf8(text.data(), text.size()) || !DeclarationsPrintBack(root) ||
      !NamesReadBackAsUtf8(root) ||
      !ReferencesAreCharacters(text.data(), text.size(), TIXML_ENCODING_UTF8)) {
    return false;
  }
  // Whatever the store takes from the delta is printed as the delta's own
  // print prints it: content that does not read back from both forms would
  // reach the host one way and come back from the store file another.
  const TiXmlDocument* delta = root.GetDocument();
  if (delta == nullptr) return false;
  for (const TiXmlNode* node = delta->FirstChild(); node != nullptr; node = node->NextSibling()) {
    if (node != &root && !PieceReadsBack(*node)) return false;
  }
  if (!PieceReadsBack(ShallowCopy(root))) return false;
  for (const TiXmlElement* container = root.FirstChildElement(); container != nullptr;
       container = container->NextSiblingElement()) {
    if (!ContainerReadsBack(*container)) return false;
  }
  return true;
}

}  // namespace ambrel::xml
