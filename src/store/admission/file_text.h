// How the bytes of a store file become the text that is parsed: the way the
// XML library's own file load reads a file, which the store file protocol
// relies on.
#pragma once

#include <string>
#include <string_view>

namespace ambrel::admission {

// The text parsed from a file holding bytes: the bytes up to the first NUL
// (the library's load reads a file as one zero-terminated text, so nothing
// after a NUL is seen), with every CR LF pair and every lone CR turned into
// one LF. A byte order mark is left in place; the parser skips it.
std::string TextOfFileBytes(std::string_view bytes);

// The same text made in place: bytes is cut and rewritten to hold exactly
// what TextOfFileBytes(bytes) returns, without a second buffer of the size
// of the file.
void TurnFileBytesIntoText(std::string& bytes);

}  // namespace ambrel::admission
