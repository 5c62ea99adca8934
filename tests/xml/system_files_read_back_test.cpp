// The store's read-back rule on XML that nobody here wrote: every XML file
// the system's packages installed under /usr/share, sent as a delta, as the
// content of a section entry inside a delta, and found as the store file.
// A refused delta leaves the store file byte-identical; a store file that
// does not load is kept aside with its bytes; whatever is accepted loads in
// a new module as it was published, and nothing is kept aside. Nothing may
// be lost. Without such files the test is skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host_double.h"
#include "hostile/support/fresh_open.h"
#include "support/test_module.h"
#include "support/working_directory.h"
#include "xml/installed_xml_files.h"

namespace ambrel {
namespace {

namespace fs = std::filesystem;

struct Figures {
  int tried = 0;
  int accepted = 0;
  int refused = 0;  // answered -1, or kept aside
  int lost = 0;
  std::string firstLost;

  void Lost(const fs::path& path, const char* how) {
    if (lost++ == 0) firstLost = path.string() + ": " + how;
  }
  void Print(const char* as) const {
    std::printf("%-26s tried %5d, accepted %5d, refused or kept aside %5d, lost %d\n", as, tried,
                accepted, refused, lost);
  }
};

// The text inside an alert entry of a delta, its declaration left out.
std::string AsEntryContent(const std::string& text) {
  size_t start = 0;
  if (text.compare(0, 5, "<?xml") == 0) {
    const size_t end = text.find("?>");
    if (end != std::string::npos) start = end + 2;
  }
  return "<Kalmo Delta=\"1\"><Alerts ID=\"720896\"><Alert ID=\"1\">" + text.substr(start) +
         "</Alert></Alerts></Kalmo>";
}

// Sends the delta to an open module; an accepted one that published must
// load in a new module as published.
void SendAndReopen(test::TestModule& module, const fs::path& path, const std::string& delta,
                   Figures& figures) {
  ++figures.tried;
  const std::string before = test::ReadFile("ambrel.xml");
  host_double::ReceivedMessages().clear();
  const int result = module.Merge(delta);
  if (result != 0) {
    ++figures.refused;
    if (before != test::ReadFile("ambrel.xml")) figures.Lost(path, "refused, store file changed");
    return;
  }
  ++figures.accepted;
  if (host_double::ReceivedMessages().empty()) return;
  const std::string published = host_double::ReceivedMessages().back().text;
  const auto files = test::FilesHere();
  if (test::PublicationOfAFreshOpen() != published) figures.Lost(path, "published differently");
  if (test::FilesHere() != files) figures.Lost(path, "files changed by a new Open");
}

TEST(SystemFilesReadBackTest, RealXmlFilesAsDeltasAndStoreFilesLoseNothing) {
  const test::RealXmlFiles real = test::RealXml();
  ASSERT_GT(real.fromCorpus, 0u) << test::MissingCorpus();
  const std::vector<fs::path>& files = real.files;
  Figures asDelta;
  Figures asEntry;
  Figures asStore;
  {
    test::ScopedWorkingDirectory directory;
    for (const fs::path& path : files) {
      const std::string text = test::ReadBytes(path);
      {
        test::TestModule module;
        ASSERT_EQ(0, module.Open());
        SendAndReopen(module, path, text, asDelta);
        SendAndReopen(module, path, AsEntryContent(text), asEntry);
      }
      // Each file starts from the same store.
      fs::remove("ambrel.xml");
    }
  }
  for (const fs::path& path : files) {
    test::ScopedWorkingDirectory directory;
    const std::string text = test::ReadBytes(path);
    test::WriteFile("ambrel.xml", text);
    ++asStore.tried;
    test::TestModule module;
    ASSERT_EQ(0, module.Open());
    if (test::FileExists("ambrel.xml.unreadable")) {
      ++asStore.refused;
      if (test::ReadFile("ambrel.xml.unreadable") != text) asStore.Lost(path, "kept aside changed");
      continue;
    }
    ++asStore.accepted;
    const std::string published = host_double::ReceivedMessages().back().text;
    const auto after = test::FilesHere();
    if (test::PublicationOfAFreshOpen() != published) asStore.Lost(path, "published differently");
    if (test::FilesHere() != after) asStore.Lost(path, "files changed by a new Open");
  }
  asDelta.Print("as a delta:");
  asEntry.Print("as a section entry:");
  asStore.Print("as the store file:");
  EXPECT_EQ(0, asDelta.lost) << asDelta.firstLost;
  EXPECT_EQ(0, asEntry.lost) << asEntry.firstLost;
  EXPECT_EQ(0, asStore.lost) << asStore.firstLost;
  // Well-formed files are carried back as they are: the corpus has many.
  EXPECT_GT(asEntry.accepted, 0);
  EXPECT_GT(asStore.accepted, 0);
}

}  // namespace
}  // namespace ambrel
