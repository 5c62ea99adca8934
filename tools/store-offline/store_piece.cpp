/*
 * Reads a piece of a store file by parsing it alone and then printing it again: it is accepted
 * only if the print gives the same bytes. ParseOne does the parsing and the checks common to all
 * pieces, and hands back a node cut loose from its document. Each reader then checks the kind of
 * node and compares the print at the piece's level. The functions that build tag lines serve both
 * this comparison and the writing of recovered text, so a change in one shows in both.
 */
#include "store_piece.h"

#include "store/admission/read_back.h"
#include "xml/document.h"
#include "xml/node_links.h"
#include "xml/text_printer.h"

namespace ambrel::offline {
namespace {

constexpr size_t IndentWidth = 4;

StorePiece Refused(std::string why, bool malformed) {
  StorePiece piece;
  piece.why = std::move(why);
  piece.malformed = malformed;
  return piece;
}

// True when lines are printed, each line of it with level's indent in front.
bool IsPrintAtLevel(std::string_view lines, std::string_view printed, int level) {
  // The node is printed as if at the top level, so the level's indent is added to each line. At
  // level 2 a child line printed with 4 blanks must stand in the file with 12.
  const std::string indent(IndentWidth * static_cast<size_t>(level), ' ');
  size_t at = 0;
  while (!printed.empty()) {
    // Needs printed to end with a line break: with none found, npos + 1 wraps to 0 and the line
    // taken would be empty.
    const size_t lineEnd = printed.find('\n');
    const std::string_view line = printed.substr(0, lineEnd + 1);
    if (lines.compare(at, indent.size(), indent) != 0 ||
        lines.compare(at + indent.size(), line.size(), line) != 0) {
      return false;
    }
    at += indent.size() + line.size();
    printed.remove_prefix(line.size());
  }
  // Bytes left in lines after the print has ended mean the piece holds more than the node.
  return at == lines.size();
}

// Parses text as exactly one top-level node, as the store file is parsed,
// and detaches it from the document.
StorePiece ParseOne(const std::string& copy) {
  // Must come before the parse, which takes a C string and would see nothing after the NUL.
  if (copy.find('\0') != std::string::npos) return Refused("holds a NUL byte", true);
  if (!admission::IsUtf8(copy.data(), copy.size())) return Refused("is not UTF-8", true);
  xml::Document document;
  document.Parse(copy.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (document.Error())
    return Refused(std::string("does not parse: ") + document.ErrorDesc(), true);
  // The parser can stop before the end without setting an error, so the absence of one does not
  // prove that the whole piece was read.
  if (!document.topLevelEnd().wholeText) return Refused("is not read whole as XML", true);
  TiXmlNode* node = document.FirstChild();
  if (node == nullptr) return Refused("holds no markup", true);
  // Not called malformed: several nodes side by side may be well formed within a whole file.
  if (node->NextSibling() != nullptr) return Refused("holds more than one node", false);
  if (!admission::DeclarationsPrintBack(*node) || !admission::NamesReadBackAsUtf8(*node) ||
      !admission::ReferencesAreCharacters(copy.data(), copy.size(), TIXML_ENCODING_UTF8)) {
    return Refused("holds what the store file cannot carry back", true);
  }
  // The document deletes the nodes it still owns when it goes out of scope, so the node is
  // detached before the piece takes ownership.
  xml::DetachNode(*node);
  StorePiece piece;
  piece.node.reset(node);
  return piece;
}

std::string Printed(const TiXmlNode& node) {
  std::string printed;
  xml::PrintTextForms(node, nullptr, &printed);
  return printed;
}

}  // namespace

// Parsing drops the indent and line breaks between tags, so only the comparison with the print
// proves that the lines stand at this level.
StorePiece ReadElementPiece(std::string_view lines, int level) {
  StorePiece piece = ParseOne(std::string(lines));
  if (piece.node == nullptr) return piece;
  if (piece.node->ToElement() == nullptr) return Refused("is no element", false);
  if (!IsPrintAtLevel(lines, Printed(*piece.node), level)) {
    return Refused("does not read back as the module prints it", false);
  }
  return piece;
}

// False says only that some piece of the run fails, not which one; to learn that, the caller reads
// the pieces one by one.
bool ElementPiecesRead(std::string_view lines, const std::vector<size_t>& sizes, int level) {
  // The pieces inside an element of their own: white space between them is
  // no node, so each piece is one child if it is one element.
  std::string wrapped;
  // 7 is the length of the wrapper's two tags, 3 and 4.
  wrapped.reserve(lines.size() + 7);
  wrapped.append("<R>").append(lines).append("</R>");
  StorePiece run = ParseOne(wrapped);
  if (run.node == nullptr || run.node->ToElement() == nullptr) return false;
  const TiXmlNode* child = run.node->FirstChild();
  size_t at = 0;
  // Sizes and children advance together: with sizes 30 and 20, the first child must print as bytes
  // 0 to 30 and the second as bytes 30 to 50.
  for (const size_t size : sizes) {
    if (child == nullptr || child->ToElement() == nullptr ||
        !IsPrintAtLevel(lines.substr(at, size), Printed(*child), level)) {
      return false;
    }
    at += size;
    child = child->NextSibling();
  }
  return child == nullptr;
}

StorePiece ReadStartTagPiece(std::string_view line, int level) {
  const bool empty = line.size() >= 3 && line.substr(line.size() - 3) == "/>\n";
  const bool open = line.size() >= 2 && line.substr(line.size() - 2) == ">\n";
  if (!empty && !open) return Refused("is no start tag", true);
  // A start tag without its end does not parse alone, so its last two characters, ">" and the line
  // break, are replaced by the ending of an empty element. An empty element also ends with those
  // two, which is why empty decides here and not open.
  StorePiece piece =
      ParseOne(empty ? std::string(line) : std::string(line.substr(0, line.size() - 2)) + " />");
  if (piece.node == nullptr) return piece;
  const TiXmlElement* element = piece.node->ToElement();
  if (element == nullptr || element->FirstChild() != nullptr)
    return Refused("is no start tag", false);
  if ((empty ? EmptyElementLine(*element, level) : StartTagLine(*element, level)) != line) {
    return Refused("does not read back as the module prints it", false);
  }
  return piece;
}

// Compared without any indent, so an indented declaration is refused.
StorePiece ReadDeclarationPiece(std::string_view line) {
  StorePiece piece = ParseOne(std::string(line));
  if (piece.node == nullptr) return piece;
  if (piece.node->ToDeclaration() == nullptr) return Refused("is no declaration", false);
  if (Printed(*piece.node) != line)
    return Refused("does not read back as the module prints it", false);
  return piece;
}

// Prints a copy with only the name and attributes, so children that shell already has do not show
// and shell itself is not changed.
std::string EmptyElementLine(const TiXmlElement& shell, int level) {
  TiXmlElement alone(shell.ValueStr());
  for (const TiXmlAttribute* attribute = shell.FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    alone.SetAttribute(attribute->NameTStr(), attribute->ValueStr());
  }
  return std::string(IndentWidth * static_cast<size_t>(level), ' ') + Printed(alone);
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
