// The system's table of XML error ids and texts. A document reports the id and
// text of this table after a failed parse, load or insertion; the installed
// XML library numbers its own errors differently, and MapLibraryError turns
// the library's id into ours.
#pragma once

namespace ambrel::xml {

enum ErrorId : int {
  NoError = 0,
  GenericError = 1,
  FailedToOpenFile = 2,
  MemoryAllocationFailed = 3,
  ErrorParsingElement = 4,
  FailedToReadElementName = 5,
  ErrorReadingElementValue = 6,
  ErrorReadingAttributes = 7,
  ErrorEmptyTag = 8,
  ErrorReadingEndTag = 9,
  ErrorParsingUnknown = 10,
  ErrorParsingComment = 11,
  ErrorParsingDeclaration = 12,
  ErrorDocumentEmpty = 13,
  ErrorEmbeddedNull = 14,
  ErrorParsingCdata = 15,
  ErrorDocumentTopOnly = 16,
  ErrorNestingTooDeep = 17,
  ErrorTooManyAttributes = 18,
};
inline constexpr int ErrorIdCount = 19;

// The text of an id of the table; ids outside it read as "Error".
const char* ErrorText(int id);

// The system's id for an error id of the installed library.
int MapLibraryError(int libraryId);

}  // namespace ambrel::xml
