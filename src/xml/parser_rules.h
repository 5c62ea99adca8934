// How the installed XML library's parser reads characters: tags compared
// in any case, characters and entity references, the encoding a
// declaration names. The walk of xml/markup_rules.h reads text by these,
// and the store's read-back checks decide by the same rules.
//
// Conventions of every function here:
//  1. A position is a pointer into a zero-terminated text. A function returns
//     the position where the library's corresponding step leaves its read
//     pointer, or null exactly where the library's pointer becomes null (its
//     parse of the document ends there, with or without an error).
//  2. The encoding is the one the library parses with at that point:
//     TIXML_ENCODING_UTF8 after a byte order mark or a declaration naming
//     UTF-8, otherwise single-byte rules.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ambrel::xml::rules {

// The longest character the library takes in one step (a four-byte UTF-8
// sequence).
inline constexpr size_t LongestCharacter = 4;

// Whether the text at p begins with tag in any case, as the library
// compares (its StringEqual ignoring case). False at the terminator.
bool StartsWithIgnoringCase(const char* p, const char* tag, TiXmlEncoding encoding);

// Takes one character: an entity reference, a whole UTF-8 sequence in UTF-8
// (its lead byte says how long, whatever follows), otherwise one byte.
// Appends what the library would append for it to value, when given. Null
// for a numeric character reference the library rejects. Sets odd when the
// library reads the character in one of its odd ways: an "&" that starts
// no reference it knows (it appends nothing), a numeric reference in
// another form than digits up to ";" or to character 0 or beyond the range
// of characters, a UTF-8 sequence cut short.
//
// Rationale: a UTF-8 sequence cut short by the terminator makes the library
// step past the terminator and read what lies beyond. The layer gives the
// library a text with zero bytes there (see EndsInsideCharacter), so the
// library reads an end of text; this function returns the terminator's
// position instead, which reads the same and never leaves the text.
const char* ReadCharacter(const char* p, TiXmlEncoding encoding, std::string* value, bool& odd);

// Whether p begins one of the library's UTF-8 zero-width marks (the byte
// order mark EF BB BF, and EF BF BE and EF BF BF), which it skips as white
// space. Tested byte by byte, so nothing past a zero is read.
bool IsZeroWidthMark(const char* p);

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

// The encoding the library parses with after the first top-level
// declaration of a text parsed without one given (TIXML_ENCODING_UNKNOWN),
// from that declaration's encoding value: UTF-8 for an empty one and for
// one that begins with "UTF-8" or "UTF8" in any case, otherwise legacy.
TiXmlEncoding EncodingNamed(const char* encodingName);

// Whether the text begins with the UTF-8 byte order mark, which makes the
// library read it as UTF-8 when no encoding is given.
bool StartsWithByteOrderMark(const char* text);

// Whether the library, taking the characters of this text of the given
// length in UTF-8, could step past its terminator: true when one of the last
// three bytes leads a sequence longer than the bytes left. Such a text must
// be parsed from a copy followed by LongestCharacter zero bytes.
bool EndsInsideCharacter(const char* text, size_t length);

}  // namespace ambrel::xml::rules
