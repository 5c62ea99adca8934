// Whether the module read a text it took in whole: the library's own parse
// of it (as a file's bytes are read, up to the first NUL, with the encoding
// the module parses it with) reads every byte with every node at the top
// level closed by its own end (xml/library_oracle.h of the tests).
#pragma once

#include <string>

namespace ambrel::fuzz {

bool LibraryReadsWholeText(const std::string& bytes);

}  // namespace ambrel::fuzz
