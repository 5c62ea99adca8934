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

// The library's ids in its own order; it has no row for a failed allocation.
constexpr int IdsFromLibrary[] = {
    NoError,                   // TIXML_NO_ERROR
    GenericError,              // TIXML_ERROR
    FailedToOpenFile,          // TIXML_ERROR_OPENING_FILE
    ErrorParsingElement,       // TIXML_ERROR_PARSING_ELEMENT
    FailedToReadElementName,   // TIXML_ERROR_FAILED_TO_READ_ELEMENT_NAME
    ErrorReadingElementValue,  // TIXML_ERROR_READING_ELEMENT_VALUE
    ErrorReadingAttributes,    // TIXML_ERROR_READING_ATTRIBUTES
    ErrorEmptyTag,             // TIXML_ERROR_PARSING_EMPTY
    ErrorReadingEndTag,        // TIXML_ERROR_READING_END_TAG
    ErrorParsingUnknown,       // TIXML_ERROR_PARSING_UNKNOWN
    ErrorParsingComment,       // TIXML_ERROR_PARSING_COMMENT
    ErrorParsingDeclaration,   // TIXML_ERROR_PARSING_DECLARATION
    ErrorDocumentEmpty,        // TIXML_ERROR_DOCUMENT_EMPTY
    ErrorEmbeddedNull,         // TIXML_ERROR_EMBEDDED_NULL
    ErrorParsingCdata,         // TIXML_ERROR_PARSING_CDATA
    ErrorDocumentTopOnly,      // TIXML_ERROR_DOCUMENT_TOP_ONLY
};
static_assert(sizeof(IdsFromLibrary) / sizeof(IdsFromLibrary[0]) ==
                  TiXmlBase::TIXML_ERROR_STRING_COUNT,
              "one row per library error id");

}  // namespace

const char* ErrorText(int id) {
  if (id < 0 || id >= ErrorIdCount) return ErrorTexts[GenericError];
  return ErrorTexts[id];
}

int MapLibraryError(int libraryId) {
  if (libraryId < 0 || libraryId >= TiXmlBase::TIXML_ERROR_STRING_COUNT) return GenericError;
  return IdsFromLibrary[libraryId];
}

}  // namespace ambrel::xml
