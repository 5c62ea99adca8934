// The library parser's character-level rules. Each function follows the
// library's own step of the same job, including its order of tests, so that
// the positions agree byte for byte; the comments say where that order
// matters.
#include "xml/parser_rules.h"

#include <array>
#include <cctype>
#include <cstring>

#include "xml/character_classes.h"

namespace ambrel::xml::rules {
namespace {

constexpr NamedEntity kNamedEntities[] = {
    {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
};

bool IsAlpha(const LocaleClasses& classes, unsigned char byte) {
  return byte < 127 ? classes.IsAlpha(byte) : true;
}
bool IsAlphaNum(const LocaleClasses& classes, unsigned char byte) {
  return byte < 127 ? classes.IsAlphaNum(byte) : true;
}

bool IsWhiteSpaceIn(const LocaleClasses& classes, char c) {
  return classes.IsSpace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r';
}

// Bytes that text reading ends at, or that start more than a plain one-byte
// step: the terminator, the end mark, "&" and, in UTF-8, the lead bytes of
// longer sequences. Any other byte is taken as one character of one byte.
class StopBytes {
 public:
  StopBytes(char endMark, bool utf8) {
    stops_.fill(false);
    stops_[0] = true;
    stops_[static_cast<unsigned char>(endMark)] = true;
    stops_['&'] = true;
    if (utf8) {
      for (size_t byte = 0x80; byte < stops_.size(); ++byte) {
        if (TiXmlBase::utf8ByteTable[byte] != 1) stops_[byte] = true;
      }
    }
  }
  bool operator[](char c) const { return stops_[static_cast<unsigned char>(c)]; }

 private:
  std::array<bool, 256> stops_;
};

// The table for one end mark of text and one encoding.
const StopBytes& StopBytesFor(char endMark, TiXmlEncoding encoding) {
  // Built once, in the order of the indexes below: single-byte, then UTF-8.
  static const StopBytes tables[] = {{'<', false}, {'"', false}, {'\'', false},
                                     {'<', true},  {'"', true},  {'\'', true}};
  const size_t mark = endMark == '<' ? 0 : endMark == '"' ? 1 : 2;
  return tables[encoding == TIXML_ENCODING_UTF8 ? mark + 3 : mark];
}

// Whether ReadText can take the quick way for this end tag: the text of an
// element or of a quoted attribute value.
bool HasStopBytes(const char* endTag) {
  return endTag[0] != 0 && endTag[1] == 0 &&
         (endTag[0] == '<' || endTag[0] == '"' || endTag[0] == '\'');
}

// The library lowers plain chars, so bytes from 128 up arrive negative.
int ToLower(char c, TiXmlEncoding encoding) {
  const int v = c;
  if (encoding == TIXML_ENCODING_UTF8) return v < 128 ? std::tolower(v) : v;
  return std::tolower(v);
}

// A reference at p ("&" seen). A numeric one in its plain form with a code
// of a character is taken at once; the library reads any other from the
// first ";" further on back to the "x" or "#", a byte that is no digit on
// the way rejecting it, and its sum wraps. A named reference is one of the
// five; any other "&" stands for itself, but the library appends nothing
// for it.
const char* ReadEntity(const char* p, TiXmlEncoding encoding, std::string* value) {
  if (p[1] == '#' && p[2] != 0) {
    const CharacterReference reference = ReadCharacterReference(p);
    const char* semicolon = reference.stop;
    // The library's own types, so the code wraps the same way on both ABIs.
    unsigned long code = reference.code;
    if (!reference.Plain() || code > 0x10FFFF) {
      semicolon = std::strchr(reference.stop, ';');
      if (semicolon == nullptr) return nullptr;
      const bool hexadecimal = p[2] == 'x';
      const char marker = hexadecimal ? 'x' : '#';
      unsigned multiplier = 1;
      code = 0;
      for (const char* q = semicolon - 1; *q != marker; --q) {
        const int digit = DigitValue(*q, hexadecimal);
        if (digit < 0) return nullptr;
        code += multiplier * static_cast<unsigned>(digit);
        multiplier *= hexadecimal ? 16u : 10u;
      }
    }
    if (value != nullptr) {
      if (encoding == TIXML_ENCODING_UTF8) {
        AppendUtf8(code, *value);
      } else {
        value->push_back(static_cast<char>(code));
      }
    }
    return semicolon + 1;
  }
  if (const NamedEntity* entity = MatchNamedEntity(p)) {
    if (value != nullptr) value->push_back(entity->character);
    return p + entity->length;
  }
  return p + 1;
}

}  // namespace

bool IsZeroWidthMark(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] == 0xEF &&
         ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)));
}

int DigitValue(char c, bool hexadecimal) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hexadecimal) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

CharacterReference ReadCharacterReference(const char* p) {
  const bool hexadecimal = p[2] == 'x';
  CharacterReference reference;
  const char* q = p + (hexadecimal ? 3 : 2);
  for (int digit; (digit = DigitValue(*q, hexadecimal)) >= 0; ++q) {
    if (reference.code <= 0x10FFFF) {
      reference.code = reference.code * (hexadecimal ? 16u : 10u) + static_cast<uint32_t>(digit);
    }
  }
  reference.stop = q;
  return reference;
}

TiXmlEncoding EncodingNamed(const char* encodingName) {
  if (*encodingName == 0) return TIXML_ENCODING_UTF8;
  if (MatchesTag(encodingName, "UTF-8", true, TIXML_ENCODING_UNKNOWN)) return TIXML_ENCODING_UTF8;
  if (MatchesTag(encodingName, "UTF8", true, TIXML_ENCODING_UNKNOWN)) return TIXML_ENCODING_UTF8;
  return TIXML_ENCODING_LEGACY;
}

bool StartsWithByteOrderMark(const char* text) {
  const auto* u = reinterpret_cast<const unsigned char*>(text);
  return u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF;
}

const NamedEntity* MatchNamedEntity(const char* p) {
  for (const NamedEntity& entity : kNamedEntities) {
    if (std::strncmp(entity.text, p, entity.length) == 0) return &entity;
  }
  return nullptr;
}

void AppendUtf8(unsigned long code, std::string& value) {
  char bytes[4];
  size_t length;
  unsigned char lead;
  if (code < 0x80) {
    length = 1;
    lead = 0x00;
  } else if (code < 0x800) {
    length = 2;
    lead = 0xC0;
  } else if (code < 0x10000) {
    length = 3;
    lead = 0xE0;
  } else if (code < 0x200000) {
    length = 4;
    lead = 0xF0;
  } else {
    return;
  }
  for (size_t i = length - 1; i > 0; --i) {
    bytes[i] = static_cast<char>((code | 0x80) & 0xBF);
    code >>= 6;
  }
  bytes[0] = static_cast<char>(code | lead);
  value.append(bytes, length);
}

bool IsWhiteSpace(char c) { return IsWhiteSpaceIn(LocaleClasses(), c); }

bool IsNameStart(char c) {
  return IsAlpha(LocaleClasses(), static_cast<unsigned char>(c)) || c == '_';
}

const char* SkipWhiteSpace(const char* p, TiXmlEncoding encoding) {
  if (p == nullptr || *p == 0) return nullptr;
  const LocaleClasses classes;
  if (encoding == TIXML_ENCODING_UTF8) {
    while (*p != 0) {
      if (IsZeroWidthMark(p)) {
        p += 3;
      } else if (IsWhiteSpaceIn(classes, *p)) {
        ++p;
      } else {
        break;
      }
    }
  } else {
    while (*p != 0 && IsWhiteSpaceIn(classes, *p)) ++p;
  }
  return p;
}

bool MatchesTag(const char* p, const char* tag, bool ignoreCase, TiXmlEncoding encoding) {
  if (p == nullptr || *p == 0) return false;
  if (ignoreCase) {
    while (*p != 0 && *tag != 0 && ToLower(*p, encoding) == ToLower(*tag, encoding)) {
      ++p;
      ++tag;
    }
  } else {
    while (*p != 0 && *tag != 0 && *p == *tag) {
      ++p;
      ++tag;
    }
  }
  return *tag == 0;
}

const char* SkipName(const char* p) {
  if (p == nullptr || *p == 0) return nullptr;
  const LocaleClasses classes;
  if (!IsAlpha(classes, static_cast<unsigned char>(*p)) && *p != '_') return nullptr;
  while (*p != 0 && (IsAlphaNum(classes, static_cast<unsigned char>(*p)) || *p == '_' ||
                     *p == '-' || *p == '.' || *p == ':')) {
    ++p;
  }
  return p;
}

const char* ReadCharacter(const char* p, TiXmlEncoding encoding, std::string* value) {
  const int length = encoding == TIXML_ENCODING_UTF8
                         ? TiXmlBase::utf8ByteTable[static_cast<unsigned char>(*p)]
                         : 1;
  if (length == 1) {
    if (*p == '&') return ReadEntity(p, encoding, value);
    if (value != nullptr) value->push_back(*p);
    return p + 1;
  }
  const auto count = static_cast<size_t>(length);
  for (size_t i = 1; i < count; ++i) {
    if (p[i] == 0) {
      // The library copies the bytes up to the terminator and zeros after.
      if (value != nullptr) value->append(p, i).append(count - i, '\0');
      return p + i;
    }
  }
  if (value != nullptr) value->append(p, count);
  return p + count;
}

namespace {

// ReadText without a value, for a one-byte end mark that has a table of stop
// bytes: the same steps, with the plain bytes between stops passed over in a
// tight loop. White space needs no step of its own here (it only shapes the
// value), except that with condensing it is tested before the character
// step, so a white-space byte that would lead a longer character is still
// one byte.
const char* SkipTextTo(const char* p, bool condensing, char endMark, TiXmlEncoding encoding) {
  const StopBytes& stops = StopBytesFor(endMark, encoding);
  if (condensing) p = SkipWhiteSpace(p, encoding);
  while (p != nullptr) {
    while (!stops[*p]) ++p;
    if (*p == 0 || *p == endMark) break;
    if (condensing && IsWhiteSpace(*p)) {
      ++p;
    } else {
      p = ReadCharacter(p, encoding, nullptr);
    }
  }
  if (p != nullptr && *p != 0) ++p;
  return p != nullptr && *p != 0 ? p : nullptr;
}

}  // namespace

const char* ReadText(const char* p, bool trimWhiteSpace, const char* endTag, TiXmlEncoding encoding,
                     std::string* value) {
  if (value != nullptr) value->clear();
  if (value == nullptr && HasStopBytes(endTag)) {
    return SkipTextTo(p, trimWhiteSpace && TiXmlBase::IsWhiteSpaceCondensed(), endTag[0], encoding);
  }
  if (!trimWhiteSpace || !TiXmlBase::IsWhiteSpaceCondensed()) {
    while (p != nullptr && *p != 0 && !MatchesTag(p, endTag, false, encoding)) {
      p = ReadCharacter(p, encoding, value);
    }
  } else {
    bool pendingBlank = false;
    p = SkipWhiteSpace(p, encoding);
    while (p != nullptr && *p != 0 && !MatchesTag(p, endTag, false, encoding)) {
      // One byte at a time here: the byte order mark is not white space
      // inside text, only where the library skips white space.
      if (IsWhiteSpace(*p)) {
        pendingBlank = true;
        ++p;
      } else {
        if (pendingBlank && value != nullptr) value->push_back(' ');
        pendingBlank = false;
        p = ReadCharacter(p, encoding, value);
      }
    }
  }
  if (p != nullptr && *p != 0) p += std::strlen(endTag);
  return p != nullptr && *p != 0 ? p : nullptr;
}

bool EndsInsideCharacter(const char* text, size_t length) {
  const size_t first = length < LongestCharacter - 1 ? 0 : length - (LongestCharacter - 1);
  for (size_t i = first; i < length; ++i) {
    const int step = TiXmlBase::utf8ByteTable[static_cast<unsigned char>(text[i])];
    if (static_cast<size_t>(step) > length - i) return true;
  }
  return false;
}

}  // namespace ambrel::xml::rules
