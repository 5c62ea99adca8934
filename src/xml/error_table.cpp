// Error texts of the system's table, and the mapping from the library's ids.
#include "xml/error_table.h"

#include <tinyxml.h>

namespace ambrel::xml {
namespace {

constexpr const char* ErrorTexts[] = {
    "No error",
    "Error",
    "Failed to open file",
    "Memory allocation failed.",
    "Error parsing Element.",
    "Failed to read Element name",
    "Error reading Element value.",
    "Error reading Attributes.",
    "Error: empty tag.",
    "Error reading end tag.",
    "Error parsing Unknown.",
    "Error parsing Comment.",
    "Error parsing Declaration.",
    "Error document empty.",
    "Error null (0) or unexpected EOF found in input stream.",
    "Error parsing CDATA.",
    "Error when TiXmlDocument added to document, because TiXmlDocument can only be at the root.",
    "Elements nested too deeply (exceeds the configured maximum parse depth).",
    "Element has too many attributes (exceeds the configured maximum attribute count).",
};
static_assert(sizeof(ErrorTexts) / sizeof(ErrorTexts[0]) == ErrorIdCount, "one text per error id");

// The library's ids name the same rows in the same order, but for the
// allocation row, which it lacks, and the two limits after its last.
static_assert(TiXmlBase::TIXML_ERROR_STRING_COUNT + 1 == ErrorNestingTooDeep,
              "one row per library error id");

}  // namespace

const char* ErrorText(int id) {
  if (id < 0 || id >= ErrorIdCount) return ErrorTexts[GenericError];
  return ErrorTexts[id];
}

int MapLibraryError(int libraryId) {
  if (libraryId < 0 || libraryId >= TiXmlBase::TIXML_ERROR_STRING_COUNT) return GenericError;
  return libraryId < MemoryAllocationFailed ? libraryId : libraryId + 1;
}

}  // namespace ambrel::xml
