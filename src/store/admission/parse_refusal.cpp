/*
 * Works out why a parse did not take a text, going from the most exact cause to the vaguest. A
 * parse without an error is judged by where it stopped, the parser's own limits by a second scan
 * of the text, and other errors by the bytes around them. The order matters: bytes that are not
 * UTF-8 are looked for before the library's own message is used, since that message may only
 * describe their after-effect.
 */
#include "store/admission/parse_refusal.h"

#include <algorithm>
#include <cstring>

#include "store/admission/read_back.h"

namespace ambrel::admission {
namespace {

constexpr size_t DetailBytes = 16;

TextRefusalKind StoppedInKind(const xml::TopLevelEnd& end) {
  switch (end.stoppedIn) {
    case xml::rules::MarkupKind::Declaration:
      return end.closedElsewhere ? TextRefusalKind::DeclarationClosedElsewhere
                                 : TextRefusalKind::DeclarationUnclosed;
    case xml::rules::MarkupKind::Comment:
      return TextRefusalKind::CommentUnclosed;
    case xml::rules::MarkupKind::Cdata:
      return TextRefusalKind::CdataUnclosed;
    case xml::rules::MarkupKind::Unknown:
      return end.closedElsewhere ? TextRefusalKind::MarkupTakesInTag
                                 : TextRefusalKind::MarkupUnclosed;
    // Neither has an unclosed form to report here, so both count as text outside an element.
    case xml::rules::MarkupKind::None:
    case xml::rules::MarkupKind::Element:
      break;
  }
  return TextRefusalKind::TextOutsideElement;
}

// Counts rows from 1 as the library does: in "a\nb", offset 2 is in row 2. The offset must not
// pass the text's end.
int RowOf(const std::string& text, size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

}  // namespace

bool RefuseParse(const xml::Document& document, const std::string& text, TiXmlEncoding encoding,
                 TextRefusal* refusal) {
  if (refusal == nullptr) return false;
  // The caller asks before it records an error of its own for an early stop, so no error here
  // means the parser simply stopped reading.
  if (!document.Error()) {
    const xml::TopLevelEnd& end = document.topLevelEnd();
    return Refuse(refusal, StoppedInKind(end), end.offset);
  }
  const int id = document.ErrorId();
  if (id == xml::ErrorNestingTooDeep || id == xml::ErrorTooManyAttributes) {
    // The scan must use the parser's own limits, or it would point at other markup than the parser
    // refused.
    const xml::RefusedMarkup refused = xml::FindRefusedMarkup(
        text.c_str(), encoding, xml::MaxParseDepth, xml::MaxAttributesPerElement);
    return Refuse(refusal,
                  id == xml::ErrorNestingTooDeep ? TextRefusalKind::NestingTooDeep
                                                 : TextRefusalKind::TooManyAttributes,
                  refused.found ? refused.offset : TextRefusal::Unknown);
  }
  if (id == xml::MemoryAllocationFailed) {
    return Refuse(refusal, TextRefusalKind::OutOfMemory, TextRefusal::Unknown);
  }
  if (id == xml::ErrorDocumentEmpty) {
    // The library found no node: white space alone, or text where the first
    // node should start.
    const size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const size_t first = text.find_first_not_of(" \t\n\r", start);
    if (first == std::string::npos) {
      return Refuse(refusal, TextRefusalKind::NothingButBlanks, TextRefusal::Unknown);
    }
    return Refuse(refusal, TextRefusalKind::NoElement, first, text.substr(first, DetailBytes));
  }
  // Read as UTF-8 and not UTF-8: a byte before the error that its lead byte
  // does not announce swallowed what followed it.
  TextRefusal utf8;
  // Bad bytes are blamed only when they stand no later than the error's row: with an error in row
  // 7, one in row 3 is named and one in row 9 is not. Row 0 means the text's end, which any bad
  // byte precedes.
  if (ReadAsUtf8(text.c_str(), document) && !IsUtf8(text.data(), text.size(), &utf8) &&
      (document.ErrorRow() == 0 || document.ErrorRow() >= RowOf(text, utf8.offset))) {
    *refusal = utf8;
    return false;
  }
  // The library records no place for an error it meets where the text ends.
  if (document.ErrorRow() == 0) {
    return Refuse(refusal, TextRefusalKind::CutShort, text.size(), document.ErrorDesc());
  }
  return Refuse(refusal, TextRefusalKind::ParseError, TextRefusal::Unknown, document.ErrorDesc(),
                document.ErrorRow(), document.ErrorCol());
}

}  // namespace ambrel::admission
