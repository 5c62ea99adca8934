// What a check of text entering the store found when it refused the text:
// the checks of store/admission/ fill one on request, through an optional
// pointer, and decide exactly as they do without it.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace ambrel::admission {

enum class TextRefusalKind {
  None,
  EmbeddedNul,                 // a NUL byte; offset is in the bytes before they became text
  NothingButBlanks,            // no node at all: empty, or white space alone
  NoElement,                   // text where the first node should start; detail: its first bytes
  ParseError,                  // the library's error; detail: its text; row and column: its own
  CutShort,                    // the library's error at the text's end, which it gives no place
  NestingTooDeep,              // markup in the content of an element at the nesting limit
  TooManyAttributes,           // a start tag with more attributes than the limit
  DeclarationUnclosed,         // a declaration not well formed, or that the text ends inside
  DeclarationClosedElsewhere,  // a declaration the library ended at a ">" not its "?>"
  CommentUnclosed,             // a comment the text ends inside
  CdataUnclosed,               // a CDATA section the text ends inside
  MarkupUnclosed,              // other markup the text ends inside
  MarkupTakesInTag,            // other markup holding a "<": the library ended it at that tag's ">"
  TextOutsideElement,          // the library stopped reading at text outside any node
  NotUtf8,                     // read as UTF-8 and not UTF-8; detail: the first byte that is not
  ForbiddenReference,          // a character reference to what the store cannot carry; detail: it
  ControlCharacter,    // a raw character the print writes as a forbidden reference; detail: it
  DeclarationSetting,  // a declaration setting holding '"' or '&'; detail: the setting
  NameWithMark,        // a name beginning with U+FEFF, U+FFFE or U+FFFF; detail: the name
  PrintDoesNotParse,   // the print does not load back; detail: what its load found
  PrintDiffers,        // the print loads as other content; detail: the node that differs
  OutOfMemory,
  // Read without an error, and took in what followed it (end: the first
  // byte after it): a comment holding "<!--", a CDATA section holding
  // "<![CDATA[", a CDATA section outside the root element.
  CommentHoldsComment,
  CdataHoldsCdata,
  CdataOutsideRoot,
  TextAmongElements,  // text in a container or beside the root's elements; detail: its parent
};

// Where it was found: in the text checked itself, or in the read back of
// the print made from it.
enum class FoundIn { Text, IndentedPrint, CompactPrint };

struct TextRefusal {
  static constexpr size_t Unknown = static_cast<size_t>(-1);

  TextRefusalKind kind = TextRefusalKind::None;
  // Offset in the text (Unknown when the check has no offset; row and
  // column then tell, when known).
  size_t offset = Unknown;
  // 1-based, 0 when unknown: the library's own position of an error or of a
  // node it read.
  int row = 0;
  int column = 0;
  std::string detail;
  FoundIn foundIn = FoundIn::Text;
  // Where a node that took in what followed it ends (Unknown for others).
  size_t end = Unknown;
};

// Fills *refusal, when given, with what a check found; returns false, so
// that a check can end with "return Refuse(...)".
inline bool Refuse(TextRefusal* refusal, TextRefusalKind kind, size_t offset,
                   std::string detail = {}, int row = 0, int column = 0) {
  if (refusal != nullptr) {
    refusal->kind = kind;
    refusal->offset = offset;
    refusal->row = row;
    refusal->column = column;
    refusal->detail = std::move(detail);
  }
  return false;
}

}  // namespace ambrel::admission
