// What the module's records cannot say, worked out on the emulator's side
// with the module's own XML layer and the files on disk.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ambrel::host {

// Why a delta was answered -1: the first reason the XML layer finds, as one
// line ("does not parse: Error reading end tag. at row 1, column 27").
std::string WhyRefused(const std::string& deltaBytes);

// Why a delta answered 0 sent no publication: it is not a delta, or it
// addresses nothing of this module (with hints about near misses).
std::string WhyNothingPublished(const std::string& deltaBytes);

// Why a store file is not loadable, or "" when it is: the same reasons as a
// refused delta, for a file's bytes.
std::string WhyNotLoadable(const std::string& fileBytes);

// The store file and its companions in the working directory, by name, with
// their sizes.
using FileSizes = std::map<std::string, uint64_t>;
FileSizes StoreFiles();

// Lines about what a step did to the files, from the listing before and
// after it: copies kept aside (name, size and why the file was not loadable),
// companions that appeared or are left over.
std::vector<std::string> FileEvents(const FileSizes& before, const FileSizes& after);

// The save behind a publication: "" when the store file holds the published
// document, else a line saying the save left it unchanged or missing.
std::string SaveProblem(const std::string& publication);

// Reads a whole file; false with errno set when it cannot.
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace ambrel::host
