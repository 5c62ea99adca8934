// Fuzz target: deltas through the entry points. Every input starts from the
// same realistic store file, opened with Load and Open, and is split into up
// to 16 delta texts (sections, see support/input_sections.h) sent in turn as
// IOCTL request code 2. After each delta:
//  - the module answered 0 or -1, and 0 only for a text (up to its first
//    NUL) that the library's own parse reads whole, every top-level node
//    closed (support/read_whole.h), with no comment or CDATA section that
//    took in what followed it (support/swallowed_markup.h);
//  - a -1, or any answer without a publication, left every file of the
//    working directory byte-identical, the store in memory as it was, and
//    sent nothing;
//  - at most one publication was sent, and the store file is then the only
//    file left; the publication and the store file both parse under the
//    nesting limit and give the same document, which is the store in memory
//    as far as a parse can give it back (support/node_walk.h); and, byte
//    for byte, the publication is the compact print of the store in memory
//    and the store file its indented print;
//  - after a delta answered 0, a fresh module's Open over the same directory
//    publishes exactly the last publication and keeps nothing aside: what
//    the store file holds loads back as what the host was sent.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "store/store_document.h"
#include "support/host_recorder.h"
#include "support/input_sections.h"
#include "support/node_walk.h"
#include "support/property.h"
#include "support/read_whole.h"
#include "support/realistic_store.h"
#include "support/scratch_files.h"
#include "support/swallowed_markup.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace {

using namespace ambrel::fuzz;

constexpr size_t MaxDeltas = 16;
constexpr const char* StoreFile = "ambrel.xml";

void CheckPublication(const std::string& delta, const std::string& publication) {
  const auto files = FilesInWorkingDirectory();
  AMBREL_FUZZ_CHECK(files.size() == 1 && files.count(StoreFile) == 1,
                    "only the store file is left after a publication:\n" +
                        DescribeChanges({}, files) + "delta: " + Printable(delta));

  ambrel::xml::Document published;
  AMBREL_FUZZ_CHECK(ambrel::xml::ParseText(published, publication.c_str()),
                    std::string("the publication parses: ") + published.ErrorDesc() +
                        "\npublication: " + Printable(publication, 2000) +
                        "\ndelta: " + Printable(delta));
  ambrel::xml::Document stored;
  AMBREL_FUZZ_CHECK(stored.LoadFile(StoreFile),
                    std::string("the store file loads: ") + stored.ErrorDesc() + "\nfile: " +
                        Printable(files.at(StoreFile), 2000) + "\ndelta: " + Printable(delta));
  const std::vector<NodeRecord> publishedNodes = NodesInOrder(published);
  const std::string difference = FirstDifference(NodesInOrder(stored), publishedNodes);
  AMBREL_FUZZ_CHECK(difference.empty(), "the publication is the document in the store file: " +
                                            difference + "\ndelta: " + Printable(delta));
  const std::string lost = FirstDifference(NodesAsReadBack(StoreInMemory()), publishedNodes);
  AMBREL_FUZZ_CHECK(lost.empty(), "the publication reads back as the store in memory: " + lost +
                                      "\ndelta: " + Printable(delta));
  const std::string compact = ambrel::xml::CompactText(StoreInMemory());
  AMBREL_FUZZ_CHECK(publication == compact,
                    "the publication is the store's compact print, byte for byte: " +
                        ambrel::host_double::FirstByteDifference(compact, publication) +
                        "\ndelta: " + Printable(delta));
  const std::string indented = ambrel::xml::IndentedText(StoreInMemory());
  AMBREL_FUZZ_CHECK(files.at(StoreFile) == indented,
                    "the store file is the store's indented print, byte for byte: " +
                        ambrel::host_double::FirstByteDifference(indented, files.at(StoreFile)) +
                        "\ndelta: " + Printable(delta));
}

void CheckFreshOpen(const std::string& delta, const std::string& lastPublication) {
  const auto before = FilesInWorkingDirectory();
  const std::string publication = PublicationOfAFreshOpen();
  AMBREL_FUZZ_CHECK(publication == lastPublication,
                    "a fresh Open publishes the last publication:\n  expected " +
                        Printable(lastPublication, 2000) + "\n  got " +
                        Printable(publication, 2000) + "\ndelta: " + Printable(delta));
  const auto after = FilesInWorkingDirectory();
  AMBREL_FUZZ_CHECK(after == before, "a fresh Open keeps nothing aside and rewrites the same:\n" +
                                         DescribeChanges(before, after) +
                                         "delta: " + Printable(delta));
}

void CheckDelta(const std::string& delta, std::string& lastPublication) {
  const auto before = FilesInWorkingDirectory();
  const std::string storeBefore = ambrel::xml::CompactText(StoreInMemory());
  ClearReceivedTexts();
  const int32_t result = SendDelta(delta);
  AMBREL_FUZZ_CHECK(result == 0 || result == -1, std::to_string(result));
  const std::vector<std::string> texts = ReceivedTexts();
  AMBREL_FUZZ_CHECK(texts.size() <= 1, std::to_string(texts.size()) + " publications");
  AMBREL_FUZZ_CHECK(result == 0 || texts.empty(),
                    "a refused delta sends nothing: " + Printable(delta));
  AMBREL_FUZZ_CHECK(result != 0 || LibraryReadsWholeText(delta),
                    "a delta answered 0 was read whole, every node closed: " + Printable(delta));
  if (result == 0) {
    const std::string swallowed = SwallowedMarkupIn(delta, std::numeric_limits<int>::max());
    AMBREL_FUZZ_CHECK(swallowed.empty(),
                      "a delta answered 0 holds nothing that took in what "
                      "followed it: " +
                          swallowed + "\ndelta: " + Printable(delta));
  }
  if (texts.empty()) {
    const auto after = FilesInWorkingDirectory();
    AMBREL_FUZZ_CHECK(after == before, "a delta without publication changes no file:\n" +
                                           DescribeChanges(before, after) +
                                           "delta: " + Printable(delta));
    AMBREL_FUZZ_CHECK(
        ambrel::xml::CompactText(StoreInMemory()) == storeBefore,
        "a delta without publication leaves the store in memory as it was: " + Printable(delta));
    return;
  }
  CheckPublication(delta, texts.front());
  lastPublication = texts.front();
  if (result == 0) CheckFreshOpen(delta, lastPublication);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  PrepareScratchDirectory("delta", argc, argv);
  LoadWithRecordingCallback();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UseScratchDirectory();
  RemoveAllFiles();
  WriteWholeFile(StoreFile, RealisticStoreFile);
  ClearReceivedTexts();
  AMBREL_FUZZ_CHECK(OpenStoreThroughEntryPoint() == 0, "Open publishes the realistic store");
  std::string lastPublication = ReceivedTexts().size() == 2 ? ReceivedTexts()[1] : std::string();
  AMBREL_FUZZ_CHECK(ReceivedTexts().size() == 2 &&
                        ReceivedTexts()[1].find("<Group Name=\"Car park\">") != std::string::npos,
                    "Open publishes the realistic store, not a fresh skeleton");

  const std::vector<InputSection> deltas = SplitSections(data, size, "delta");
  CheckFreshOpen("(none, after Open)", lastPublication);
  for (size_t i = 0; i < deltas.size() && i < MaxDeltas; ++i) {
    CheckDelta(deltas[i].bytes, lastPublication);
  }
  return 0;
}
