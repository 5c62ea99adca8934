// Line-end normalisation of a loaded store file. Store files are large and
// mostly free of CRs, so the text between CRs is moved in runs rather than
// byte by byte.
#include "store/admission/file_text.h"

#include <cstring>

namespace ambrel::admission {
namespace {

// Rewrites [begin, end) so that it starts with the normalised text and
// returns where that text ends. The output never runs ahead of the input, so
// source and destination may be the same buffer.
char* NormaliseLineEnds(const char* begin, const char* end, char* out) {
  const char* p = begin;
  while (p < end) {
    const auto* carriageReturn =
        static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
    const char* runEnd = carriageReturn != nullptr ? carriageReturn : end;
    const auto runLength = static_cast<size_t>(runEnd - p);
    if (out != p) std::memmove(out, p, runLength);
    out += runLength;
    if (carriageReturn == nullptr) break;
    *out++ = '\n';
    p = carriageReturn + 1;
    if (p < end && *p == '\n') ++p;
  }
  return out;
}

}  // namespace

void TurnFileBytesIntoText(std::string& bytes) {
  const auto* terminator = static_cast<const char*>(std::memchr(bytes.data(), '\0', bytes.size()));
  const size_t length =
      terminator != nullptr ? static_cast<size_t>(terminator - bytes.data()) : bytes.size();
  char* begin = bytes.data();
  const char* end = NormaliseLineEnds(begin, begin + length, begin);
  bytes.resize(static_cast<size_t>(end - begin));
}

}  // namespace ambrel::admission
