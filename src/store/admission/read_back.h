// What the store's printed forms cannot carry back. The module prints the
// store by the library's printing rules, and its declaration "<?xml ?>"
// makes the parser read the text as UTF-8. Input that these cannot write out
// so that it reads back the same is refused where it would enter the store:
// taken in, it would make the next store file one that no longer loads, or
// that loads as a different document.
#pragma once

#include <cstddef>

#include <tinyxml.h>

#include "store/admission/text_refusal.h"

namespace ambrel::admission {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF). The parser reads a UTF-8 text by the
// length its lead bytes announce, so a lead byte that the announced bytes do
// not follow (a Latin-1 "é" before a quote, say) swallows the quote or the
// "<" after it, and the text no longer reads as the tree it was printed from.
// On false, *refusal (when given) gets NotUtf8 at the first byte that is not.
bool IsUtf8(const char* text, size_t length, TextRefusal* refusal = nullptr);

// True when the parser read the document from this text as UTF-8: the text
// begins with a byte order mark, or the document's first top-level
// declaration gives an empty encoding or one that begins with "UTF-8" or
// "UTF8" in any case (the parser compares only that far).
bool ReadAsUtf8(const char* text, const TiXmlDocument& document);

// True when no declaration in or below node holds a double quote or an "&"
// in its version, encoding or standalone. The library writes these between
// double quotes as they are: a double quote ends the value early and the rest
// of the document reads as something else, often as nothing; an "&" may read
// back as an entity. Walks without recursion. On false, *refusal (when
// given) gets DeclarationSetting with the setting and the declaration's place.
bool DeclarationsPrintBack(const TiXmlNode& node, TextRefusal* refusal = nullptr);

// True when no element or attribute name in or below node begins with a
// byte order mark (U+FEFF) or one of the noncharacters U+FFFE and U+FFFF, as
// UTF-8. Reading UTF-8, the parser skips these three like white space, also in
// front of a name: such a name would read back without them, and its element's
// end tag, printed with the whole name, would no longer match, so the store
// file would not load. Walks without recursion. On false, *refusal (when
// given) gets NameWithMark with the name and its element's place.
bool NamesReadBackAsUtf8(const TiXmlNode& node, TextRefusal* refusal = nullptr);

// True when every numeric character reference in the text ("&#65;",
// "&#x41;", as the parser delimits them: up to the next ";") names a
// character that XML allows and the parser can decode: U+0009, U+000A,
// U+000D, U+0020 to U+D7FF, U+E000 to U+FFFD and U+10000 to U+10FFFF when it
// reads UTF-8, and only those below U+0100 otherwise, since it then keeps the
// low byte alone. Others decode as a NUL, a surrogate or a noncharacter that
// the store file could not carry, or as nothing at all. References are looked
// for everywhere, comments and CDATA included, where they are only text.
// On false, *refusal (when given) gets ForbiddenReference at its "&".
bool ReferencesAreCharacters(const char* text, size_t length, TiXmlEncoding encoding,
                             TextRefusal* refusal = nullptr);

}  // namespace ambrel::admission
