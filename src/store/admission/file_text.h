// How the bytes of a store file become the text that is parsed: the way the
// XML library's own file load reads a file, which the store file protocol
// relies on.
#pragma once

#include <string>

namespace ambrel::admission {

// Turns the bytes of a file, in place, into the text parsed from it: the
// bytes up to the first NUL (the library's load reads a file as one
// zero-terminated text, so nothing after a NUL is seen), with every CR LF
// pair and every lone CR turned into one LF. A byte order mark is left in
// place; the parser skips it. No second buffer of the size of the file is
// made.
void TurnFileBytesIntoText(std::string& bytes);

}  // namespace ambrel::admission
