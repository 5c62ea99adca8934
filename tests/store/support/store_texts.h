// Texts and names shared by the store file tests: documents in the indented
// text form the store file holds, spelled out by hand, and a load that
// reports what it found.
#pragma once

#include <optional>
#include <string>

#include "store/file_system.h"
#include "store/safe_file.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel::test {

// The store file and its companions, as the module names them.
inline const std::string kStore = "ambrel.xml";
inline const std::string kPending = "ambrel.xml.pending";
inline const std::string kBackup = "ambrel.xml.bak";
inline const std::string kUnreadable = "ambrel.xml.unreadable";

// Three generations of a store, oldest first, each printed as a save prints it.
inline const std::string kOlderText =
    "<?xml ?>\n"
    "<Kalmo Delta=\"0\">\n"
    "    <Views ID=\"720896\" />\n"
    "</Kalmo>\n";
inline const std::string kPreviousText =
    "<?xml ?>\n"
    "<Kalmo Delta=\"0\">\n"
    "    <Groups ID=\"720896\" />\n"
    "</Kalmo>\n";
inline const std::string kNewText =
    "<?xml ?>\n"
    "<Kalmo Delta=\"0\">\n"
    "    <Groups ID=\"720896\">\n"
    "        <Group Name=\"Lobby\" />\n"
    "    </Groups>\n"
    "</Kalmo>\n";

// Bytes no load accepts: a store file cut off in the middle of an element.
inline const std::string kDamagedText = "<?xml ?>\n<Kalmo Delta=\"0\">\n    <Groups ID=\"72";
inline const std::string kOtherDamagedText = "<Kalmo><Layouts></Kalmo>\n";

// Runs LoadFileWithBackup on kStore through fileSystem. Returns the loaded
// document in the indented text form, or nothing when the load returned false.
std::optional<std::string> LoadThrough(FileSystem& fileSystem);

// A text for assertion messages: "nothing" or the text with line breaks shown.
std::string Shown(const std::optional<std::string>& text);

// The store file protocol as these tests ask for it: true when the save left
// the new text durably in place, or when a store was loaded.
inline bool SaveText(FileSystem& fileSystem, const std::string& text, const char* path,
                     Status& failure) {
  return SaveTextSafely(fileSystem, text, path, failure) == SaveOutcome::Saved;
}
// A document is saved as its indented text form, printed whole first.
inline bool SaveDocument(FileSystem& fileSystem, const TiXmlDocument& document, const char* path,
                         Status& failure) {
  return SaveText(fileSystem, xml::IndentedText(document), path, failure);
}
inline bool LoadStore(FileSystem& fileSystem, xml::Document& document, const char* path) {
  return LoadFileWithBackup(fileSystem, document, path) == LoadOutcome::Loaded;
}

}  // namespace ambrel::test
