#include "explain.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "store/file_names.h"
#include "xml/document.h"
#include "xml/file_text.h"
#include "xml/nesting_scan.h"
#include "xml/read_back.h"
#include "xml/text_forms.h"

namespace ambrel::host {
namespace {

// The containers a delta may address, in the order the module merges them.
constexpr const char* kContainers[] = {
    "Groups", "Views",    "Layouts",  "SuspectTracking",    "Associations",
    "Alerts", "Metadata", "WebViews", "ApplicationLayouts", "Users"};

std::string RowAndColumn(const std::string& text, size_t offset) {
  size_t row = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++row;
      lineStart = i + 1;
    }
  }
  return "row " + std::to_string(row) + ", column " + std::to_string(offset - lineStart + 1);
}

// What the library stopped in when it read a text without an error but not
// to its end, with every node closed.
std::string NotReadWhole(const std::string& text, const xml::TopLevelEnd& end) {
  const std::string where = RowAndColumn(text, end.offset) + " (byte " +
                            std::to_string(end.offset) + " of " + std::to_string(text.size()) +
                            ")";
  switch (end.stoppedIn) {
    case xml::rules::MarkupKind::Declaration:
      if (end.closedElsewhere) {
        return "the declaration at " + where +
               " does not end with \"?>\": the library ended it at a later \">\"";
      }
      return "the declaration at " + where +
             " is not well formed: the library stopped reading there";
    case xml::rules::MarkupKind::Comment:
      return "the comment opened at " + where +
             " has no \"-->\": the library read the rest of the text into it";
    case xml::rules::MarkupKind::Cdata:
      return "the CDATA section opened at " + where +
             " has no \"]]>\": the library read the rest of the text into it";
    case xml::rules::MarkupKind::Unknown:
      if (end.closedElsewhere) {
        return "the markup opened at " + where +
               " holds the start of a tag before its \">\": the library ended it at that "
               "tag's \">\"";
      }
      return "the markup opened at " + where +
             " has no \">\": the library read the rest of the text into it";
    case xml::rules::MarkupKind::None:
    case xml::rules::MarkupKind::Element:
      break;
  }
  return "text outside any element at " + RowAndColumn(text, end.offset) +
         ": the library stopped reading at byte " + std::to_string(end.offset) + " of " +
         std::to_string(text.size());
}

// The parse as the module parses a delta or a store file: the bytes read as a
// file's, through the XML layer with its limits. Returns the first reason it
// would be refused, or "".
std::string ParseProblem(const std::string& bytes, xml::Document& document, std::string& text) {
  text = xml::TextOfFileBytes(bytes);
  if (xml::ParseText(document, text.c_str())) {
    const xml::TopLevelEnd& end = document.topLevelEnd();
    return end.wholeText ? "" : NotReadWhole(text, end);
  }
  const int id = document.ErrorId();
  if (id == xml::ErrorNestingTooDeep || id == xml::ErrorTooManyAttributes) {
    const xml::RefusedMarkup refused = xml::FindRefusedMarkup(
        text.c_str(), TIXML_DEFAULT_ENCODING, xml::MaxParseDepth, xml::MaxAttributesPerElement);
    const std::string where =
        refused.found ? " (markup at " + RowAndColumn(text, refused.offset) + ")" : "";
    if (id == xml::ErrorTooManyAttributes) {
      return "an element holds more than " + std::to_string(xml::MaxAttributesPerElement) +
             " attributes" + where;
    }
    return "elements nest deeper than " + std::to_string(xml::MaxParseDepth) + " levels" + where;
  }
  if (id == xml::MemoryAllocationFailed) return "out of memory while parsing";
  std::string reason = std::string("does not parse: ") + document.ErrorDesc();
  if (document.ErrorRow() > 0) {
    reason += " at row " + std::to_string(document.ErrorRow()) + ", column " +
              std::to_string(document.ErrorCol());
  }
  return reason;
}

std::string FirstHighByte(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      return " (first byte above 0x7F at " + RowAndColumn(text, i) + ")";
    }
  }
  return "";
}

// What the store file could not carry back, for a parsed document.
std::string ReadBackProblem(const std::string& text, const TiXmlNode& node, bool readAsUtf8) {
  if (readAsUtf8 && !xml::IsUtf8(text.data(), text.size())) {
    return "not UTF-8" + FirstHighByte(text) + ": it would not read back from the store file";
  }
  if (!xml::DeclarationsPrintBack(node)) {
    return "a declaration's version, encoding or standalone holds a double quote or an &: it "
           "would not read back from the store file";
  }
  if (!xml::NamesReadBackAsUtf8(node)) {
    return "an element or attribute name begins with a byte order mark, U+FFFE or U+FFFF: it "
           "would not read back from the store file";
  }
  return "";
}

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool IsContainerName(const std::string& name) {
  return std::any_of(std::begin(kContainers), std::end(kContainers),
                     [&](const char* known) { return name == known; });
}

// "Grups is no container name (Groups?)" for a name close to a known one.
std::string NearMiss(const std::string& name) {
  for (const char* known : kContainers) {
    if (EditDistance(name, known) <= 2) return name + " is no container name (" + known + "?)";
  }
  return "";
}

bool ReadsAsModuleId(const TiXmlElement& element) {
  int id = 0;
  return element.QueryIntAttribute("ID", &id) == TIXML_SUCCESS && id == 720896;
}

std::string Quoted(const char* value) {
  return value == nullptr ? "none" : "\"" + std::string(value) + "\"";
}

}  // namespace

std::string WhyRefused(const std::string& deltaBytes) {
  try {
    xml::Document document;
    std::string text;
    std::string problem = ParseProblem(deltaBytes, document, text);
    if (!problem.empty()) return problem;
    const TiXmlElement* root = document.RootElement();
    problem = ReadBackProblem(
        text, root != nullptr ? *root : static_cast<const TiXmlNode&>(document), true);
    if (!problem.empty()) return problem;
    return "the delta reads well, so its merge, printing or save failed (out of memory, or the "
           "store file could not be written); nothing changed, and the store file is as it was";
  } catch (const std::bad_alloc&) {
    return "out of memory";
  }
}

std::string WhyNothingPublished(const std::string& deltaBytes) {
  xml::Document document;
  std::string text;
  if (!ParseProblem(deltaBytes, document, text).empty()) return "";
  const TiXmlElement* root = document.RootElement();
  if (root == nullptr) return "not a delta: the document has no root element";
  int delta = 0;
  if (root->QueryIntAttribute("Delta", &delta) != TIXML_SUCCESS) {
    return "not a delta: the root " + root->ValueStr() + " has Delta " +
           Quoted(root->Attribute("Delta")) + ", not a non-zero integer";
  }
  if (delta == 0) return "not a delta: the root " + root->ValueStr() + " has Delta=\"0\"";
  std::vector<std::string> hints;
  bool users = false;
  for (const TiXmlElement* child = root->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "Users") {
      users = true;
    } else if (IsContainerName(name) && !ReadsAsModuleId(*child)) {
      hints.push_back(name + " has ID " + Quoted(child->Attribute("ID")) + ", not 720896");
    } else if (!IsContainerName(name)) {
      const std::string miss = NearMiss(name);
      if (!miss.empty()) hints.push_back(miss);
    }
  }
  std::string reason = users ? "addressed nothing of this module: its Users element held no change "
                               "that took effect"
                             : "addressed nothing of this module: no container with ID 720896";
  for (const std::string& hint : hints) reason += "; " + hint;
  return reason;
}

std::string WhyNotLoadable(const std::string& fileBytes) {
  if (fileBytes.empty()) return "the file is empty";
  if (const size_t nul = fileBytes.find('\0'); nul != std::string::npos) {
    return "a NUL byte at offset " + std::to_string(nul) + " of " +
           std::to_string(fileBytes.size()) + ": the library would read nothing after it";
  }
  xml::Document document;
  std::string text;
  const std::string problem = ParseProblem(fileBytes, document, text);
  if (!problem.empty()) return problem;
  return ReadBackProblem(text, document, xml::ReadAsUtf8(text.c_str(), document));
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  // Never blocks: a FIFO or a device at the name is refused, as the module
  // refuses it.
  const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) return false;
  struct stat status;
  if (fstat(file, &status) != 0) {
    const int error = errno;
    close(file);
    errno = error;
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    close(file);
    // ENODEV, as the module's file system names it: not a regular file.
    errno = S_ISDIR(status.st_mode) ? EISDIR : ENODEV;
    return false;
  }
  bytes.clear();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t count = read(file, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(file);
      errno = error;
      return false;
    }
    bytes.append(buffer, static_cast<size_t>(count));
  }
  close(file);
  return true;
}

FileSizes StoreFiles() {
  FileSizes files;
  const std::string prefix = StoreFileName;
  DIR* directory = opendir(".");
  if (directory == nullptr) return files;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat status;
    if (stat(name.c_str(), &status) == 0) files[name] = static_cast<uint64_t>(status.st_size);
  }
  closedir(directory);
  return files;
}

std::vector<std::string> FileEvents(const FileSizes& before, const FileSizes& after) {
  std::vector<std::string> events;
  const std::string store = StoreFileName;
  const std::string unreadable = UnreadableFileName(store, 0);
  for (const auto& [name, size] : after) {
    const bool isNew = before.count(name) == 0;
    const std::string sized = name + " (" + std::to_string(size) + " bytes)";
    if (name.compare(0, unreadable.size(), unreadable) == 0) {
      if (!isNew) continue;
      std::string bytes;
      std::string why = ReadWholeFile(name, bytes) ? WhyNotLoadable(bytes) : std::strerror(errno);
      events.push_back("kept aside as " + sized + ": the store file found could not be loaded" +
                       (why.empty() ? "" : " (" + why + ")") +
                       "; its configuration is not in use and needs an operator");
    } else if (name == PendingFileName(store)) {
      events.push_back("left over: " + sized + ", the text of a save that did not finish");
    } else if (name == BackupFileName(store)) {
      events.push_back("left over: " + sized +
                       ", the previous store of a save that did not finish");
    }
  }
  if (before.count(store) != 0 && after.count(store) == 0) events.push_back(store + " is gone");
  return events;
}

std::string SaveProblem(const std::string& publication) {
  std::string bytes;
  const std::string store = StoreFileName;
  if (!ReadWholeFile(store, bytes)) {
    return "the save failed: " + store + " cannot be read (" + std::strerror(errno) + ")";
  }
  xml::Document document;
  std::string text;
  if (ParseProblem(bytes, document, text).empty() && xml::CompactText(document) == publication) {
    return "";
  }
  return "the save failed: " + store + " does not hold this publication (left as it was)";
}

}  // namespace ambrel::host
