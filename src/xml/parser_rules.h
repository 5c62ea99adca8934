// How the installed XML library's parser moves through text, reproduced
// position for position and without building nodes: white space, names,
// characters and entity references, quoted and unquoted text. The nesting
// check uses these to know where every node of a document begins and ends
// before the library itself is allowed to read it.
//
// Conventions of every function here:
//  1. A position is a pointer into a zero-terminated text. A function returns
//     the position where the library's corresponding step leaves its read
//     pointer, or null exactly where the library's pointer becomes null (its
//     parse of the document ends there, with or without an error).
//  2. The encoding is the one the library parses with at that point:
//     TIXML_ENCODING_UTF8 after a byte order mark or a declaration naming
//     UTF-8, otherwise single-byte rules.
//  3. Character classes come from <cctype> in the current locale, as the
//     library's do, so both agree under any locale.
//  4. The library's white-space condensing switch (a process-wide setting of
//     the library) is read on every call, never cached.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ambrel::xml::rules {

// The longest character the library takes in one step (a four-byte UTF-8
// sequence).
inline constexpr size_t LongestCharacter = 4;

// The library's white space: the locale's isspace, plus LF and CR.
bool IsWhiteSpace(char c);

// Whether a byte may begin a name (letters, "_", and every byte from 127 up).
bool IsNameStart(char c);

// Skips white space; in UTF-8 also the byte order mark EF BB BF and the
// sequences EF BF BE and EF BF BF. Null when called at the terminator (or
// with null); a position on the terminator when white space runs into it.
const char* SkipWhiteSpace(const char* p, TiXmlEncoding encoding);

// Whether the text at p begins with tag, optionally ignoring ASCII case.
// False at the terminator.
bool MatchesTag(const char* p, const char* tag, bool ignoreCase, TiXmlEncoding encoding);

// Skips a name: a name start, then letters, digits, "_", "-", "." and ":".
// Null when p does not begin a name.
const char* SkipName(const char* p);

// Takes one character: an entity reference, a whole UTF-8 sequence in UTF-8
// (its lead byte says how long, whatever follows), otherwise one byte.
// Appends what the library would append for it to value, when given. Null
// for a numeric character reference the library rejects.
//
// Rationale: a UTF-8 sequence cut short by the terminator makes the library
// step past the terminator and read what lies beyond. The layer gives the
// library a text with zero bytes there (see EndsInsideCharacter), so the
// library reads an end of text; this function returns the terminator's
// position instead, which reads the same and never leaves the text.
const char* ReadCharacter(const char* p, TiXmlEncoding encoding, std::string* value);

// Whether p begins one of the library's UTF-8 zero-width marks (the byte
// order mark EF BB BF, and EF BF BE and EF BF BF), which it skips as white
// space. Tested byte by byte, so nothing past a zero is read.
bool IsZeroWidthMark(const char* p);

// The value of a digit of a character reference, decimal or hexadecimal
// (either case); -1 for any other byte.
int DigitValue(char c, bool hexadecimal);

// A numeric character reference at p, which holds "&#" and a byte other
// than the terminator: the digits after "&#" (decimal) or "&#x"
// (hexadecimal), read forward up to the first byte that is none. Its plain
// form ends there with ";", and the library decodes it as code (which is
// then exact). It reads any other form from the first ";" further on back
// to the nearest "#" or "x" (ReadCharacter).
struct CharacterReference {
  const char* stop = nullptr;  // the first byte after the digits
  // The code of the digits, exact up to 0x10FFFF; greater than 0x10FFFF
  // (by no given amount) for any code beyond.
  uint32_t code = 0;
  bool Plain() const { return *stop == ';'; }
};
CharacterReference ReadCharacterReference(const char* p);

// One of the five named references the library knows ("&amp;" and so on).
struct NamedEntity {
  const char* text;
  size_t length;
  char character;
};

// The named reference that begins at p, or null when none does.
const NamedEntity* MatchNamedEntity(const char* p);

// Appends the bytes the library appends for a character code in UTF-8: up
// to four, nothing for codes of 0x200000 and above.
void AppendUtf8(unsigned long code, std::string& value);

// The encoding the library parses with after the first top-level
// declaration of a text parsed without one given (TIXML_ENCODING_UNKNOWN),
// from that declaration's encoding value: UTF-8 for an empty one and for
// one that begins with "UTF-8" or "UTF8" in any case, otherwise legacy.
TiXmlEncoding EncodingNamed(const char* encodingName);

// Whether the text begins with the UTF-8 byte order mark, which makes the
// library read it as UTF-8 when no encoding is given.
bool StartsWithByteOrderMark(const char* text);

// Reads text up to and past endTag. With trimWhiteSpace (and condensing on)
// leading white space is skipped and inner runs count as one blank;
// otherwise every character is taken as it is. Null when the text ends
// before endTag, when a character is rejected, or when nothing follows
// endTag. value, when given, receives the text as the library decodes it.
const char* ReadText(const char* p, bool trimWhiteSpace, const char* endTag, TiXmlEncoding encoding,
                     std::string* value);

// Whether the library, taking the characters of this text of the given
// length in UTF-8, could step past its terminator: true when one of the last
// three bytes leads a sequence longer than the bytes left. Such a text must
// be parsed from a copy followed by LongestCharacter zero bytes.
bool EndsInsideCharacter(const char* text, size_t length);

}  // namespace ambrel::xml::rules
