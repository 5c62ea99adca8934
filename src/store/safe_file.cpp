// Plain save and load of the store file.
#include "store/safe_file.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "xml/text_forms.h"

namespace ambrel {

bool SaveFileSafely(const TiXmlDocument& document, const char* path, SaveFailure& failure) {
  const std::string text = xml::IndentedText(document);
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    failure = {xml::FailedToOpenFile, "create error " + std::to_string(errno)};
    return false;
  }
  const size_t written = std::fwrite(text.data(), 1, text.size(), file);
  const bool closed = std::fclose(file) == 0;
  if (written != text.size() || !closed) {
    failure = {xml::FailedToOpenFile, "write error " + std::to_string(errno)};
    return false;
  }
  return true;
}

bool LoadFileWithBackup(xml::Document& document, const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::string text;
  char buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  std::fclose(file);
  return xml::ParseText(document, text.c_str());
}

}  // namespace ambrel
