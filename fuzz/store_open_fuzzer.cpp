// Fuzz target: the store file and its companions at open. The input names the
// files found in the working directory (sections, see
// support/input_sections.h; bytes before any marker are "ambrel.xml"):
// "ambrel.xml", "ambrel.xml.bak", "ambrel.xml.pending" and files kept aside
// earlier, "ambrel.xml.unreadable" and "ambrel.xml.unreadable.1" to ".9".
// Then Open runs, and:
//  - it answers, sends the registration and then one publication, which
//    parses under the nesting limit and reads back as the store in memory
//    (as far as a parse can give it back, support/node_walk.h);
//  - the publication is the first loadable of "ambrel.xml" and
//    "ambrel.xml.bak" with its skeleton repaired, or the fresh skeleton when
//    neither loads (loadable: as the store's StoreBytesLoad judges,
//    store/safe_file.h), and a file judged loadable holds no NUL, is one
//    the library's own parse reads whole, every top-level node closed
//    (support/read_whole.h), and holds no comment or CDATA section that took
//    in what followed it above the entries, where the module writes none
//    (support/swallowed_markup.h);
//  - the store file is left alone with files kept aside: it gives the same
//    document as the publication, no ".bak" or ".pending" remains, earlier
//    ".unreadable" files are unchanged, and every store file or backup of one
//    byte or more that did not load is kept, bytes untouched, under the first
//    free ".unreadable" names (the backup is looked at only when the store
//    file does not load);
//  - a fresh module's Open over the same directory then publishes exactly the
//    same text and changes no file: what was saved loads back as published.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

#include "module/registration.h"
#include "store/admission/misplaced_nodes.h"
#include "store/safe_file.h"
#include "store/skeleton.h"
#include "store/store_document.h"
#include "support/host_recorder.h"
#include "support/input_sections.h"
#include "support/node_walk.h"
#include "support/property.h"
#include "support/read_whole.h"
#include "support/scratch_files.h"
#include "support/swallowed_markup.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace {

using namespace ambrel::fuzz;

constexpr const char* StoreFile = "ambrel.xml";
constexpr const char* BackupFile = "ambrel.xml.bak";
constexpr const char* PendingFile = "ambrel.xml.pending";

// What Open publishes when neither file loads.
constexpr const char* FreshSkeleton =
    "<?xml ?><Kalmo Delta=\"0\"><Groups ID=\"720896\" IsSupported=\"1\" /><Views ID=\"720896\" />"
    "<Layouts ID=\"720896\" /><SuspectTracking ID=\"720896\" IsSupported=\"1\" />"
    "<Associations ID=\"720896\" IsSupported=\"1\" /><Alerts ID=\"720896\" IsSupported=\"1\" />"
    "<Metadata ID=\"720896\" IsSupported=\"1\" /><WebViews ID=\"720896\" IsSupported=\"1\" />"
    "<ApplicationLayouts ID=\"720896\" IsSupported=\"1\" /></Kalmo>";

// Names of files kept aside, in the order a new one takes the first free one:
// the ten an input may hold, then two more for the store file and backup.
std::vector<std::string> AsideNames() {
  std::vector<std::string> names = {"ambrel.xml.unreadable"};
  for (int i = 1; i <= 11; ++i) names.push_back("ambrel.xml.unreadable." + std::to_string(i));
  return names;
}

bool IsAsideName(const std::string& name) {
  for (const std::string& aside : AsideNames()) {
    if (name == aside) return true;
  }
  return false;
}

bool IsInputName(const std::string& name) {
  const std::vector<std::string> aside = AsideNames();
  for (size_t i = 0; i < 10; ++i) {
    if (name == aside[i]) return true;
  }
  return name == StoreFile || name == BackupFile || name == PendingFile;
}

// The document's compact text after the open sequence's repair and marks:
// what Open publishes once it has loaded that document.
std::string RepairedText(ambrel::xml::Document& document) {
  ambrel::RepairSkeleton(document, ambrel::SectionRows());
  return ambrel::xml::CompactText(document);
}

struct Expectation {
  std::string publication;
  std::vector<std::string> damaged;  // bytes of the files that must be kept aside
};

// The store's load of a store file's bytes (store/safe_file.h). Whether that
// judgement is sound is what the fresh Open after each run checks.
bool Loadable(const std::string& bytes, ambrel::xml::Document& document) {
  std::string text = bytes;
  // Judged as the open sequence judges it: on the store as repaired.
  return ambrel::StoreBytesLoad(document, text, &ambrel::SectionRows());
}

Expectation Expect(const std::map<std::string, std::string>& files) {
  Expectation expectation;
  bool loaded = false;
  // The load tries the backup only when the store file does not load; a
  // backup beside a loadable store file is removed unread.
  for (const char* name : {StoreFile, BackupFile}) {
    auto found = files.find(name);
    if (found == files.end()) continue;
    ambrel::xml::Document document;
    if (Loadable(found->second, document)) {
      AMBREL_FUZZ_CHECK(
          found->second.find('\0') == std::string::npos && LibraryReadsWholeText(found->second),
          std::string("a store file that loads was read whole, every node closed: ") + name + " " +
              Printable(found->second, 2000));
      const std::string swallowed =
          ambrel::fuzz::SwallowedMarkupIn(found->second, ambrel::admission::EntryLevel);
      AMBREL_FUZZ_CHECK(swallowed.empty(),
                        "a store file that loads holds nothing above its entries that took in "
                        "what followed it: " +
                            swallowed + "\n" + name + " " + Printable(found->second, 2000));
      expectation.publication = RepairedText(document);
      loaded = true;
      break;
    }
    if (!found->second.empty()) expectation.damaged.push_back(found->second);
  }
  if (!loaded) expectation.publication = FreshSkeleton;
  return expectation;
}

void CheckFilesAfterOpen(const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& after,
                         const Expectation& expectation, const std::string& publication) {
  const std::string changes = DescribeChanges(before, after);
  AMBREL_FUZZ_CHECK(after.count(StoreFile) == 1, "the store file exists\n" + changes);
  AMBREL_FUZZ_CHECK(after.count(BackupFile) == 0 && after.count(PendingFile) == 0,
                    "no backup or pending file remains\n" + changes);

  ambrel::xml::Document published;
  ambrel::xml::ParseText(published, publication.c_str());
  ambrel::xml::Document stored;
  AMBREL_FUZZ_CHECK(stored.LoadFile(StoreFile),
                    std::string("the store file loads: ") + stored.ErrorDesc() + "\n" + changes);
  const std::string difference = FirstDifference(NodesInOrder(stored), NodesInOrder(published));
  AMBREL_FUZZ_CHECK(difference.empty(), "the store file holds the publication: " + difference);

  std::multiset<std::string> keptAside;
  std::set<std::string> newAsideNames;
  for (const auto& [name, bytes] : after) {
    if (name == StoreFile) continue;
    AMBREL_FUZZ_CHECK(IsAsideName(name), "no other file appears: " + name + "\n" + changes);
    auto earlier = before.find(name);
    if (earlier != before.end()) {
      AMBREL_FUZZ_CHECK(earlier->second == bytes, "a file kept aside earlier stays: " + name);
    } else {
      keptAside.insert(bytes);
      newAsideNames.insert(name);
    }
  }
  for (const auto& [name, bytes] : before) {
    if (IsAsideName(name)) {
      AMBREL_FUZZ_CHECK(after.count(name) == 1, "a file kept aside earlier stays: " + name);
    }
  }
  const std::multiset<std::string> damaged(expectation.damaged.begin(), expectation.damaged.end());
  AMBREL_FUZZ_CHECK(keptAside == damaged,
                    "every damaged file is kept aside with its bytes, and nothing else: " +
                        std::to_string(damaged.size()) + " damaged, " +
                        std::to_string(keptAside.size()) + " kept aside\n" + changes);
  // The new names are the first free ones.
  std::set<std::string> firstFree;
  for (const std::string& name : AsideNames()) {
    if (firstFree.size() == damaged.size()) break;
    if (before.count(name) == 0) firstFree.insert(name);
  }
  AMBREL_FUZZ_CHECK(newAsideNames == firstFree,
                    "damaged files take the first free names\n" + changes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  PrepareScratchDirectory("store-open", argc, argv);
  LoadWithRecordingCallback();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UseScratchDirectory();
  RemoveAllFiles();
  std::map<std::string, std::string> files;
  for (InputSection& section : SplitSections(data, size, StoreFile)) {
    if (IsInputName(section.name)) files[section.name] = std::move(section.bytes);
  }
  for (const auto& [name, bytes] : files) WriteWholeFile(name, bytes);
  const Expectation expectation = Expect(files);

  ClearReceivedTexts();
  AMBREL_FUZZ_CHECK(OpenStoreThroughEntryPoint() == 0, "the host accepts, so Open answers 0");
  const std::vector<std::string> texts = ReceivedTexts();
  AMBREL_FUZZ_CHECK(texts.size() == 2, std::to_string(texts.size()) + " messages at Open");
  AMBREL_FUZZ_CHECK(texts[0] == ambrel::RegistrationText(), "registration first");
  const std::string& publication = texts[1];

  ambrel::xml::Document published;
  AMBREL_FUZZ_CHECK(ambrel::xml::ParseText(published, publication.c_str()),
                    std::string("the publication parses: ") + published.ErrorDesc() + "\n" +
                        Printable(publication, 2000));
  const std::string lost =
      FirstDifference(NodesAsReadBack(StoreInMemory()), NodesInOrder(published));
  AMBREL_FUZZ_CHECK(lost.empty(), "the publication reads back as the store in memory: " + lost);
  AMBREL_FUZZ_CHECK(publication == expectation.publication,
                    "publication of the first loadable file:\n  expected " +
                        Printable(expectation.publication, 2000) + "\n  got " +
                        Printable(publication, 2000));
  CheckFilesAfterOpen(files, FilesInWorkingDirectory(), expectation, publication);

  // What Open saved loads back, in a module of its own, as what it published,
  // and nothing more is kept aside.
  const auto saved = FilesInWorkingDirectory();
  const std::string again = PublicationOfAFreshOpen();
  AMBREL_FUZZ_CHECK(again == publication,
                    "a fresh Open publishes the last publication:\n  expected " +
                        Printable(publication, 2000) + "\n  got " + Printable(again, 2000));
  const auto afterwards = FilesInWorkingDirectory();
  AMBREL_FUZZ_CHECK(afterwards == saved,
                    "a fresh Open keeps nothing aside and rewrites the same:\n" +
                        DescribeChanges(saved, afterwards));
  return 0;
}
