/*
 * Converts a copy of the bytes to text first, since the encoding is judged on the converted text,
 * then asks the test oracle.
 */
#include "support/read_whole.h"

#include "store/admission/file_text.h"
#include "store/admission/read_back.h"
#include "xml/library_oracle.h"

namespace ambrel::fuzz {

bool LibraryReadsWholeText(const std::string& bytes) {
  std::string text = bytes;
  admission::TurnFileBytesIntoText(text);
  const bool utf8 = admission::IsUtf8(text.data(), text.size());
  return test::LibraryReadsWhole(text, utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_UNKNOWN);
}

}  // namespace ambrel::fuzz
