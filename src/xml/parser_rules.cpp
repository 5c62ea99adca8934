// The library parser's character-level rules. Each function follows the
// library's own step of the same job, including its order of tests, so that
// the positions agree byte for byte; the comments say where that order
// matters.
#include "xml/parser_rules.h"

#include <cctype>
#include <cstring>

namespace ambrel::xml::rules {
namespace {

struct NamedEntity {
  const char* text;
  size_t length;
  char character;
};
constexpr NamedEntity NamedEntities[] = {
    {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
};

// The value of a digit of a character reference, decimal or hexadecimal
// (either case); -1 for any other byte.
int DigitValue(char c, bool hexadecimal) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hexadecimal) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the bytes the library appends for a character code in UTF-8: up
// to four, nothing for codes of 0x200000 and above.
void AppendUtf8(unsigned long code, std::string& value) {
  if (code >= 0x200000) return;
  const size_t length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  constexpr unsigned char Leads[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
  char bytes[4];
  for (size_t i = length - 1; i > 0; --i) {
    bytes[i] = static_cast<char>((code | 0x80) & 0xBF);
    code >>= 6;
  }
  bytes[0] = static_cast<char>(code | Leads[length]);
  value.append(bytes, length);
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
// for it. Sets odd for all but the plain forms of a character.
const char* ReadEntity(const char* p, TiXmlEncoding encoding, std::string* value, bool& odd) {
  if (p[1] == '#' && p[2] != 0) {
    const CharacterReference reference = ReadCharacterReference(p);
    const char* semicolon = reference.stop;
    // The library's own types, so the code wraps the same way on both ABIs.
    unsigned long code = reference.code;
    odd = !reference.Plain() || code == 0 ||
          code > (encoding == TIXML_ENCODING_UTF8 ? 0x10FFFFu : 0xFFu);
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
  for (const NamedEntity& entity : NamedEntities) {
    if (std::strncmp(entity.text, p, entity.length) != 0) continue;
    if (value != nullptr) value->push_back(entity.character);
    return p + entity.length;
  }
  odd = true;
  return p + 1;
}

}  // namespace

bool StartsWithIgnoringCase(const char* p, const char* tag, TiXmlEncoding encoding) {
  if (p == nullptr || *p == 0) return false;
  while (*p != 0 && *tag != 0 && ToLower(*p, encoding) == ToLower(*tag, encoding)) {
    ++p;
    ++tag;
  }
  return *tag == 0;
}

const char* ReadCharacter(const char* p, TiXmlEncoding encoding, std::string* value, bool& odd) {
  const int length = encoding == TIXML_ENCODING_UTF8
                         ? TiXmlBase::utf8ByteTable[static_cast<unsigned char>(*p)]
                         : 1;
  if (length == 1 && *p == '&') {
    p = ReadEntity(p, encoding, value, odd);
  } else if (length == 1) {
    if (value != nullptr) value->push_back(*p);
    ++p;
  } else {
    const auto count = static_cast<size_t>(length);
    size_t taken = 1;
    while (taken < count && p[taken] != 0) ++taken;
    // The library copies the bytes up to the terminator and zeros after.
    if (value != nullptr) value->append(p, taken).append(count - taken, '\0');
    odd = taken < count;
    p += taken;
  }
  return p;
}

bool IsZeroWidthMark(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] == 0xEF &&
         ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)));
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
  const bool utf8 = *encodingName == 0 ||
                    StartsWithIgnoringCase(encodingName, "UTF-8", TIXML_ENCODING_UNKNOWN) ||
                    StartsWithIgnoringCase(encodingName, "UTF8", TIXML_ENCODING_UNKNOWN);
  return utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
}

bool StartsWithByteOrderMark(const char* text) {
  return IsZeroWidthMark(text) && text[1] == '\xBB';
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
