#include "store_piece.h"

#include "store/admission/file_text.h"
#include "store/admission/read_back.h"
#include "xml/document.h"
#include "xml/node_links.h"
#include "xml/text_printer.h"
#include "xml/tree_walk.h"

namespace ambrel::offline {
namespace {

constexpr size_t IndentWidth = 4;

StorePiece Refused(std::string why, bool malformed) {
  StorePiece piece;
  piece.why = std::move(why);
  piece.malformed = malformed;
  return piece;
}

// The levels below node that hold markup: an element with markup children
// counts them, a text does not.
int MarkupDepth(const TiXmlNode& node) {
  struct Deepest {
    bool Enter(const TiXmlNode& current, int depth) {
      const TiXmlText* text = current.ToText();
      if ((text == nullptr || text->CDATA()) && depth > deepest) deepest = depth;
      return true;
    }
    void Leave(const TiXmlNode&, int) {}
    int deepest;
  };
  Deepest levels{0};
  xml::WalkTree(node, levels);
  return levels.deepest;
}

}  // namespace

StorePiece ReadNodePiece(std::string_view bytes, int level) {
  if (bytes.find('\0') != std::string_view::npos) return Refused("holds a NUL byte", true);
  // As the load reads a file: every CR LF pair and every lone CR one LF.
  std::string copy(bytes);
  admission::TurnFileBytesIntoText(copy);
  if (!admission::IsUtf8(copy.data(), copy.size())) return Refused("is not UTF-8", true);
  xml::Document document;
  document.Parse(copy.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (document.Error())
    return Refused(std::string("does not parse: ") + document.ErrorDesc(), true);
  if (!document.topLevelEnd().wholeText) return Refused("is not read whole as XML", true);
  TiXmlNode* node = document.FirstChild();
  if (node == nullptr) return Refused("holds no markup", true);
  if (node->NextSibling() != nullptr) return Refused("holds more than one node", false);
  if (!admission::DeclarationsPrintBack(*node) || !admission::NamesReadBackAsUtf8(*node) ||
      !admission::ReferencesAreCharacters(copy.data(), copy.size(), TIXML_ENCODING_UTF8)) {
    return Refused("holds what the store file cannot carry back", true);
  }
  // The piece's own parse nested it from level 0; in the store it lies at
  // level, and the parse there refuses markup beyond the limit.
  if (level + 1 + MarkupDepth(*node) > xml::MaxParseDepth) {
    return Refused("nests deeper than a store file may", true);
  }
  xml::DetachNode(*node);
  StorePiece piece;
  piece.node.reset(node);
  return piece;
}

void PrintAtLevel(const TiXmlNode& node, int level, std::string& out) {
  xml::PrintTextForms(node, nullptr, &out, {}, level);
}

std::string EmptyElementLine(const TiXmlElement& shell, int level) {
  TiXmlElement alone(shell.ValueStr());
  for (const TiXmlAttribute* attribute = shell.FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    alone.SetAttribute(attribute->NameTStr(), attribute->ValueStr());
  }
  std::string line;
  PrintAtLevel(alone, level, line);
  return line;
}

// Relies on the printer ending a childless element with a blank, a slash, ">" and a line break,
// the 4 characters cut here.
std::string StartTagLine(const TiXmlElement& shell, int level) {
  std::string line = EmptyElementLine(shell, level);
  // "<name attributes />\n" becomes "<name attributes>\n".
  line.replace(line.size() - 4, 4, ">\n");
  return line;
}

// Put together by hand, as no node prints an end tag alone; it must keep to the printer's form or
// the recovered text will not match its own print.
std::string EndTagLine(const TiXmlElement& shell, int level) {
  return std::string(IndentWidth * static_cast<size_t>(level), ' ') + "</" + shell.ValueStr() +
         ">\n";
}

}  // namespace ambrel::offline
