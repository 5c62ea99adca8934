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

// The byte offset in text of the library's 1-based row and column, found by
// stepping as its cursor steps (xml/markup_rules.cpp): a line end (CR LF
// and LF CR as one) starts a row, a tab goes to the next stop of tabSize, a
// UTF-8 sequence is one column; TextRefusal::Unknown when text ends first.
size_t OffsetOfRowAndColumn(const std::string& text, int row, int column, bool utf8, int tabSize) {
  const auto* u = reinterpret_cast<const unsigned char*>(text.c_str());
  int r = 0;
  int c = 0;
  size_t i = 0;
  while (i < text.size() && (r < row - 1 || (r == row - 1 && c < column - 1))) {
    const unsigned char byte = u[i];
    if (byte == '\r' || byte == '\n') {
      if (r == row - 1) break;
      ++r;
      c = 0;
      ++i;
      if (i < text.size() && u[i] == (byte == '\r' ? '\n' : '\r')) ++i;
    } else if (byte == '\t' && tabSize >= 1) {
      ++i;
      c = (c / tabSize + 1) * tabSize;
    } else if (utf8 && byte >= 0x80) {
      i += std::max(1, TiXmlBase::utf8ByteTable[byte]);
      ++c;
    } else {
      ++i;
      ++c;
    }
  }
  return r == row - 1 ? std::min(i, text.size()) : TextRefusal::Unknown;
}

// Whether text ends inside the markup that holds offset (the element whose
// tag begins at the last "<" up to it): its end tag, or the end of some
// markup after it, never comes.
bool EndsInsideElement(const std::string& text, size_t offset) {
  long depth = 0;
  for (size_t at = text.rfind('<', offset); at != std::string::npos; at = text.find('<', at)) {
    const char* close = text.compare(at, 4, "<!--") == 0        ? "-->"
                        : text.compare(at, 9, "<![CDATA[") == 0 ? "]]>"
                                                                : ">";
    size_t end = std::string::npos;
    if (close[0] == '>' && text.compare(at, 2, "<!") != 0 && text.compare(at, 2, "<?") != 0) {
      // A tag: its ">" is the first one outside quotes.
      char quote = 0;
      for (size_t i = at + 1; i < text.size() && end == std::string::npos; ++i) {
        if (quote != 0) {
          if (text[i] == quote) quote = 0;
        } else if (text[i] == '"' || text[i] == '\'') {
          quote = text[i];
        } else if (text[i] == '>') {
          end = i;
        }
      }
      if (end == std::string::npos) return true;
      if (text[at + 1] == '/') {
        if (--depth <= 0) return false;
      } else if (text[end - 1] != '/') {
        ++depth;
      }
      at = end + 1;
      continue;
    }
    end = text.find(close, at + 1);
    if (end == std::string::npos) return true;
    at = end + std::char_traits<char>::length(close);
  }
  return depth > 0;
}

}  // namespace

bool RefuseParse(const xml::Document& document, const std::string& text, TextRefusal* refusal) {
  if (refusal == nullptr) return false;
  if (!document.Error()) {
    const xml::TopLevelEnd& end = document.topLevelEnd();
    return Refuse(refusal, StoppedInKind(end), end.offset);
  }
  const int id = document.ErrorId();
  if (id == xml::ErrorNestingTooDeep || id == xml::ErrorTooManyAttributes) {
    return Refuse(refusal,
                  id == xml::ErrorNestingTooDeep ? TextRefusalKind::NestingTooDeep
                                                 : TextRefusalKind::TooManyAttributes,
                  document.refusedAt());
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
  if (ReadAsUtf8(text.c_str(), document) && !IsUtf8(text.data(), text.size(), &utf8) &&
      (document.ErrorRow() == 0 || document.ErrorRow() >= RowOf(text, utf8.offset))) {
    *refusal = utf8;
    return false;
  }
  // The library records no place for an error it meets where the text ends.
  if (document.ErrorRow() == 0) {
    return Refuse(refusal, TextRefusalKind::CutShort, text.size(), document.ErrorDesc());
  }
  const size_t offset =
      OffsetOfRowAndColumn(text, document.ErrorRow(), document.ErrorCol(),
                           ReadAsUtf8(text.c_str(), document), document.TabSize());
  // An element the text ends in: cut short, wherever the library tells it.
  if (offset != TextRefusal::Unknown && EndsInsideElement(text, offset)) {
    return Refuse(refusal, TextRefusalKind::CutShort, text.size(), document.ErrorDesc(),
                  document.ErrorRow(), document.ErrorCol());
  }
  return Refuse(refusal, TextRefusalKind::ParseError, offset, document.ErrorDesc(),
                document.ErrorRow(), document.ErrorCol());
}

}  // namespace ambrel::admission
