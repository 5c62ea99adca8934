// One piece of a store file read on its own, as the recovery of a damaged
// store reads it: a run of lines that must be exactly one element (or the
// declaration) as the module prints it at its level in the indented form.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tinyxml.h>

namespace ambrel::offline {

// What reading a piece gave: the node, or why the piece is not one.
struct StorePiece {
  std::unique_ptr<TiXmlNode> node;  // an element, or a declaration
  std::string why;                  // empty when node is set
  // The piece is not well-formed XML on its own (or holds a NUL, or is not
  // UTF-8): a store file holding it cannot load. Other reasons (it prints
  // differently) leave open whether the whole file would.
  bool malformed = false;
};

// Reads lines (each ending with "\n", indented by four blanks per level) as
// one whole element at that level: parsed as the store file is parsed (UTF-8,
// under the XML layer's limits), with nothing the store could not carry
// back, and printing back in the indented form as exactly these bytes.
StorePiece ReadElementPiece(std::string_view lines, int level);

// True when every one of a run of pieces, laid end to end in lines (each
// piece's size in sizes), reads as ReadElementPiece reads it; costs one
// parse for the run instead of one for each piece.
bool ElementPiecesRead(std::string_view lines, const std::vector<size_t>& sizes, int level);

// The same for a start tag line ("<Name attributes>\n" or an empty element):
// the element alone, without children.
StorePiece ReadStartTagPiece(std::string_view line, int level);

// The same for a declaration line at the top level.
StorePiece ReadDeclarationPiece(std::string_view line);

// The lines the module prints for an element's start and end at level, as
// when it has children; or the one line of it without children.
std::string StartTagLine(const TiXmlElement& shell, int level);
std::string EndTagLine(const TiXmlElement& shell, int level);
std::string EmptyElementLine(const TiXmlElement& shell, int level);

}  // namespace ambrel::offline
