// What a new host process finds in the working directory: a module of its
// own opens the store there, and what it publishes is compared with what the
// last module published.
#pragma once

#include <map>
#include <string>

namespace ambrel::test {

// Every file of the working directory, by name, with its bytes.
std::map<std::string, std::string> FilesHere();

// The store publication of a new module's Open over the working directory
// ("" when it sent none). Leaves the recorded messages empty.
std::string PublicationOfAFreshOpen();

// The same in a forked child process, which reports whether its publication
// was expected and its Open changed no file (kept nothing aside). True when
// both held.
bool FreshProcessPublishes(const std::string& expected);

}  // namespace ambrel::test
