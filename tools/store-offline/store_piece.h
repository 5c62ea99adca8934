// One piece of a store file read on its own, as the recovery of a damaged
// store reads it: the bytes of one node (an entry, a comment, the
// declaration, a container's start tag made an empty element) parsed as the
// store file is parsed, and printed back as the module prints it at its
// level in the indented form.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <tinyxml.h>

namespace ambrel::offline {

// What reading a piece gave: the node, or why the piece is not one.
struct StorePiece {
  std::unique_ptr<TiXmlNode> node;
  std::string why;  // empty when node is set
  // The piece is not well-formed XML on its own (or holds a NUL, or is not
  // UTF-8): a store file holding it cannot load. Other reasons leave open
  // whether the whole file would.
  bool malformed = false;
};

// Reads bytes as exactly one node, as the store file is read (line ends
// made "\n", UTF-8, under the XML layer's limits, nothing the store could
// not carry back), for a place at level: the node's elements must nest no
// deeper there than the limit allows.
StorePiece ReadNodePiece(std::string_view bytes, int level);

// The node as the module prints it at level in the indented form.
void PrintAtLevel(const TiXmlNode& node, int level, std::string& out);

// The lines the module prints for an element's start and end at level, as
// when it has children; or the one line of it without children.
std::string StartTagLine(const TiXmlElement& shell, int level);
std::string EndTagLine(const TiXmlElement& shell, int level);
std::string EmptyElementLine(const TiXmlElement& shell, int level);

}  // namespace ambrel::offline
