#include "refusal_words.h"

#include <cstdio>

#include "xml/document.h"

namespace ambrel::offline {
namespace {

using admission::TextRefusal;
using admission::TextRefusalKind;

// Ends a sentence straight after the place or a closing bracket, so it brings its own colon and
// the words before it must have no punctuation at their end.
constexpr const char* NoReadBack = ": it would not read back from the store file";

// Bytes as an operator can read them: printable ASCII as it is, the rest as
// \xNN.
std::string Shown(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    // Plain char may be signed: without the cast, byte 0xEF would be negative, fail the range test
    // for the wrong reason and print as FFFFFFEF.
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5C, so a \x in the result is always an escape and never
    // the input's own characters.
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

std::string Quoted(const std::string& bytes) { return "\"" + Shown(bytes) + "\""; }

// Where it was found: " at row R, column C (byte O of N)", " at row R,
// column C", or "".
std::string Where(const TextRefusal& refusal, const std::string& text) {
  // The library's own row and column, and the byte they name.
  if (refusal.offset != TextRefusal::Unknown && refusal.row > 0 &&
      refusal.kind != TextRefusalKind::CutShort) {
    return " at row " + std::to_string(refusal.row) + ", column " + std::to_string(refusal.column) +
           " (byte " + std::to_string(refusal.offset) + " of " + std::to_string(text.size()) + ")";
  }
  if (refusal.offset != TextRefusal::Unknown) {
    return " at " + RowAndColumn(text, refusal.offset) + " (byte " +
           std::to_string(refusal.offset) + " of " + std::to_string(text.size()) + ")";
  }
  if (refusal.row > 0) {
    return " at row " + std::to_string(refusal.row) + ", column " + std::to_string(refusal.column);
  }
  return "";
}

// What a numeric character reference ("&#xD800;", "&#;") decodes to, and
// why the store cannot carry that.
std::string ReferenceWords(const std::string& reference) {
  // Only a small x marks a hexadecimal reference, as in XML. Its digits begin at index 3, decimal
  // ones at index 2.
  const bool hex = reference.size() > 2 && reference[2] == 'x';
  unsigned long point = 0;
  // The bound i + 1 leaves out the closing semicolon. Stopping once the value is past 0x10FFFF
  // keeps a long row of digits from overflowing. The digits D800 go 13, 216, 3456, 55296, which is
  // U+D800, a surrogate; a reference with no digits stays 0 and is named NUL.
  for (size_t i = hex ? 3 : 2; i + 1 < reference.size() && point <= 0x10FFFF; ++i) {
    const char c = reference[i];
    const int digit = c >= '0' && c <= '9'          ? c - '0'
                      : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                    : 0;
    point = point * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
  }
  if (point > 0x10FFFF) return "a character beyond U+10FFFF";
  char name[16];
  std::snprintf(name, sizeof name, "U+%04lX", point);
  if (point == 0) return std::string(name) + ", NUL";
  if (point < 0x20) return std::string(name) + ", a control character XML forbids";
  if (point >= 0xD800 && point <= 0xDFFF) return std::string(name) + ", a surrogate";
  if (point == 0xFFFE || point == 0xFFFF) return std::string(name) + ", a noncharacter";
  // Whatever point is left ends here, so the words count on the check having refused it for this
  // reason.
  return std::string(name) + ", above U+00FF in a text not read as UTF-8";
}

// Expects a name already found to begin with one of three marks, each three bytes in UTF-8. Two
// are compared and the third is what remains, so any other name would be called U+FFFF.
std::string MarkWords(const std::string& name) {
  if (name.compare(0, 3, "\xEF\xBB\xBF") == 0) return "a byte order mark (U+FEFF)";
  if (name.compare(0, 3, "\xEF\xBF\xBE") == 0) return "U+FFFE";
  return "U+FFFF";
}

// What a comment or CDATA section read up to a later one's end took in.
std::string TookIn(const TextRefusal& refusal) {
  return ": the library read everything up to byte " + std::to_string(refusal.end) + " into it";
}

std::string PrintName(const TextRefusal& refusal) {
  return refusal.foundIn == admission::FoundIn::CompactPrint
             ? "its compact print (as the host gets it)"
             : "its indented print (as the store file holds it)";
}

}  // namespace

// Columns count bytes, not characters, and only a line feed starts a new row. In "ab", line feed,
// "cd", offset 4 is row 2, column 2: the row starts at offset 3, and 4 - 3 + 1 is 2. A line feed
// at the offset itself still belongs to the row it ends.
std::string RowAndColumn(const std::string& text, size_t offset) {
  size_t row = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++row;
      lineStart = i + 1;
    }
  }
  return "row " + std::to_string(row) + ", column " + std::to_string(offset - lineStart + 1);
}

std::string RefusalWords(const TextRefusal& refusal, const std::string& text) {
  const std::string where = Where(refusal, text);
  switch (refusal.kind) {
    case TextRefusalKind::None:
      break;
    case TextRefusalKind::EmbeddedNul:
      return "a NUL byte at offset " + std::to_string(refusal.offset) + " of " +
             std::to_string(text.size()) + ": the library would read nothing after it";
    case TextRefusalKind::NothingButBlanks:
      return "not XML: the text is empty or white space alone";
    case TextRefusalKind::NoElement:
      return "not XML: no element or other node; the text begins with " + Quoted(refusal.detail) +
             where;
    case TextRefusalKind::ParseError:
      return "does not parse: " + refusal.detail + where;
    case TextRefusalKind::CutShort:
      return "cut short: the text ends" + where +
             " before its markup is closed (the library: " + refusal.detail +
             (refusal.row > 0 ? " at row " + std::to_string(refusal.row) + ", column " +
                                    std::to_string(refusal.column)
                              : std::string()) +
             ")";
    case TextRefusalKind::NestingTooDeep:
      return "elements nest deeper than " + std::to_string(xml::MaxParseDepth) + " levels" +
             (where.empty() ? "" : " (markup" + where + ")");
    case TextRefusalKind::TooManyAttributes:
      return "an element holds more than " + std::to_string(xml::MaxAttributesPerElement) +
             " attributes" + (where.empty() ? "" : " (markup" + where + ")");
    case TextRefusalKind::DeclarationUnclosed:
      return "the declaration" + where + " is not well formed: the library stopped reading there";
    case TextRefusalKind::DeclarationClosedElsewhere:
      return "the declaration" + where +
             " does not end with \"?>\": the library ended it at a later \">\"";
    case TextRefusalKind::CommentUnclosed:
      return "the comment opened" + where +
             " has no \"-->\": the library read the rest of the text into it";
    case TextRefusalKind::CdataUnclosed:
      return "the CDATA section opened" + where +
             " has no \"]]>\": the library read the rest of the text into it";
    case TextRefusalKind::MarkupUnclosed:
      return "the markup opened" + where +
             " has no \">\": the library read the rest of the text into it";
    case TextRefusalKind::MarkupTakesInTag:
      return "the markup opened" + where +
             " holds the start of a tag before its \">\": the library ended it at that tag's "
             "\">\"";
    case TextRefusalKind::TextOutsideElement:
      return "text outside any element at " + RowAndColumn(text, refusal.offset) +
             ": the library stopped reading at byte " + std::to_string(refusal.offset) + " of " +
             std::to_string(text.size());
    case TextRefusalKind::NotUtf8:
      return "not UTF-8: the byte " + Quoted(refusal.detail) + where +
             " begins no UTF-8 character" + NoReadBack;
    case TextRefusalKind::ForbiddenReference:
      return "the character reference " + refusal.detail + where + " names " +
             ReferenceWords(refusal.detail) + NoReadBack;
    case TextRefusalKind::ControlCharacter:
      return "a control character " + Quoted(refusal.detail) +
             " in the text or a value of the "
             "node" +
             where + ": printed, it becomes a character reference XML forbids" + NoReadBack;
    case TextRefusalKind::DeclarationSetting:
      return "a declaration's version, encoding or standalone holds a double quote or an & (" +
             Quoted(refusal.detail) + where + ")" + NoReadBack;
    case TextRefusalKind::NameWithMark:
      return "the name " + Quoted(refusal.detail) + where + " begins with " +
             MarkWords(refusal.detail) + ", which the parser skips" + NoReadBack;
    case TextRefusalKind::PrintDoesNotParse:
      return PrintName(refusal) + " does not load back: " + refusal.detail +
             (where.empty() ? "" : where + " of the print");
    case TextRefusalKind::PrintDiffers:
      return PrintName(refusal) + " loads back as other content, from the node " +
             Quoted(refusal.detail) + where + " on";
    case TextRefusalKind::OutOfMemory:
      return "out of memory";
    case TextRefusalKind::CommentHoldsComment:
      return "the comment opened at " + RowAndColumn(text, refusal.offset) +
             " holds the start of another comment" + TookIn(refusal);
    case TextRefusalKind::CdataHoldsCdata:
      return "the CDATA section opened at " + RowAndColumn(text, refusal.offset) +
             " holds the start of another CDATA section" + TookIn(refusal);
    case TextRefusalKind::CdataOutsideRoot:
      return "the CDATA section opened at " + RowAndColumn(text, refusal.offset) +
             " stands outside the root element, where XML allows none" + TookIn(refusal);
    case TextRefusalKind::TextAmongElements:
      return "text directly inside " + refusal.detail + where +
             ": the module keeps no text there, and reads none; an entry or container whose "
             "\"<\" was changed reads as text";
  }
  return "";
}

}  // namespace ambrel::offline
