// Splitting a fuzz input at its section marker lines.
#include "support/input_sections.h"

namespace ambrel::fuzz {
namespace {

constexpr char Open[] = "==> ";
constexpr char Close[] = " <==\n";
constexpr size_t OpenLength = sizeof Open - 1;
constexpr size_t CloseLength = sizeof Close - 1;

// When a marker line starts at offset, its name and the offset after it.
bool MarkerAt(const std::string& text, size_t offset, std::string& name, size_t& next) {
  if (text.compare(offset, OpenLength, Open) != 0) return false;
  const size_t lineEnd = text.find('\n', offset);
  if (lineEnd == std::string::npos) return false;
  if (lineEnd + 1 < offset + OpenLength + CloseLength) return false;
  const size_t closeStart = lineEnd + 1 - CloseLength;
  if (text.compare(closeStart, CloseLength, Close) != 0) return false;
  name = text.substr(offset + OpenLength, closeStart - offset - OpenLength);
  next = lineEnd + 1;
  return true;
}

}  // namespace

std::vector<InputSection> SplitSections(const uint8_t* data, size_t size,
                                        const std::string& leadingName) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<InputSection> sections;
  InputSection current{leadingName, ""};
  bool leading = true;
  size_t start = 0;  // first byte of the current section's content
  size_t lineStart = 0;
  while (lineStart <= text.size()) {
    std::string name;
    size_t next;
    if (lineStart < text.size() && MarkerAt(text, lineStart, name, next)) {
      // The line feed in front of the marker is the marker's.
      size_t end = lineStart;
      if (end > start && text[end - 1] == '\n') --end;
      current.bytes = text.substr(start, end - start);
      if (!leading || !current.bytes.empty()) sections.push_back(current);
      leading = false;
      current = {name, ""};
      start = next;
      lineStart = next;
      continue;
    }
    const size_t lineFeed = text.find('\n', lineStart);
    if (lineFeed == std::string::npos) break;
    lineStart = lineFeed + 1;
  }
  current.bytes = text.substr(start);
  if (!leading || !current.bytes.empty() || sections.empty()) sections.push_back(current);
  return sections;
}

std::string JoinSections(const std::vector<InputSection>& sections) {
  std::string text;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) text += "\n";
    text += Open + sections[i].name + Close + sections[i].bytes;
  }
  return text;
}

}  // namespace ambrel::fuzz
