// The writer of a publication's indented text under the seam's faults: a
// read of the last store file that fails, comes short or returns other
// bytes costs a print of the rows concerned, never a byte of the file
// written; a write that fails stops the writing there.
#include "store/publication/row_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/publication/row_plan.h"
#include "store/publication/whole_print.h"
#include "store/row_checksum.h"
#include "store/support/fault_file_system.h"
#include "store/support/memory_disk.h"
#include "store_generator.h"
#include "xml/document.h"
#include "xml/edit_journal.h"
#include "xml/text_forms.h"

namespace ambrel::test {
namespace {

// The text of a save and the target of Write() must keep different names, because rows are read
// back from kLast while kWritten is being written.
const std::string kLast = "ambrel.xml";
const std::string kWritten = "ambrel.xml.pending";

// A generated store saved as the last store file, its table kept, then one
// entry changed in the middle of every container that holds entries.
class RowWriterTest : public ::testing::Test {
 protected:
  // The order matters: text and kept_ are taken before the edits, so the kept table describes the
  // bytes stored in kLast, while expected_ is printed after them and is what the writer has to
  // produce.
  void SetUp() override {
    document_.Parse(generator::GenerateStoreText({2000, 7}).c_str());
    ASSERT_FALSE(document_.Error());
    std::string text = xml::IndentedText(document_);
    disk_.PutDurable(kLast, text);
    kept_ = PrintLoadedStore(document_, text).rows;
    for (TiXmlElement* container = document_.RootElement()->FirstChildElement();
         container != nullptr; container = container->NextSiblingElement()) {
      std::vector<TiXmlElement*> entries;
      for (TiXmlElement* entry = container->FirstChildElement(); entry != nullptr;
           entry = entry->NextSiblingElement()) {
        entries.push_back(entry);
      }
      // The edit goes through edits_, the journal that PlanRows is later given beside the kept
      // table. With five entries, entry 2 is changed and there are untouched rows on both sides; a
      // container of two or fewer is left alone.
      if (entries.size() > 2) edits_.SetAttribute(*entries[entries.size() / 2], "Edited", "1");
    }
    expected_ = xml::IndentedText(document_);
    // 4 << 16 is 262144 bytes. A much shorter text could be read and written in too few calls for
    // a fault to fall between others.
    ASSERT_GT(expected_.size(), size_t{4} << 16) << "a text of several pieces";
  }

  void TearDown() override { edits_.Undo(); }

  struct Written {
    RowsWritten rows;
    std::string file;
    std::vector<Call> calls;
    RowPlan plan;
  };

  // Plans the rows and writes them through the seam with fault acting.
  Written Write(FaultPlan fault, bool withSource = true) {
    // Each run wraps the same disk in a new file system, so its call log starts again at 1, and a
    // call number found in a run without faults names the same call in a later run.
    FaultInjectingFileSystem fileSystem(disk_, fault);
    Written written;
    written.plan = PlanRows(document_, &edits_, kept_);
    std::string compact;
    EXPECT_TRUE(PrintCompactRows(written.plan.printed, compact));
    OpenedForReading source = fileSystem.OpenForReading(kLast);
    OpenedFile file = fileSystem.OpenForWriting(kWritten, kLast);
    EXPECT_TRUE(source.status.ok() && file.status.ok());
    written.rows =
        WriteRows(*file.file, written.plan, kept_, withSource ? source.file.get() : nullptr);
    file.file->Close();
    // Read from disk_ directly: going through fileSystem would add a call to the log and could
    // meet the fault.
    written.file = disk_.ReadWholeFile(kWritten).bytes;
    written.calls = fileSystem.calls();
    return written;
  }

  // Call numbers count from 1, as the fault plans take them: matches at indexes 3 and 5 give 4 and
  // 6.
  static std::vector<int> CallsOf(const Written& written, CallKind kind) {
    std::vector<int> numbers;
    for (size_t i = 0; i < written.calls.size(); ++i) {
      if (written.calls[i].kind == kind) numbers.push_back(static_cast<int>(i + 1));
    }
    return numbers;
  }

  xml::Document document_;
  xml::EditJournal edits_;
  std::vector<Row> kept_;
  MemoryDisk disk_;
  std::string expected_;
};

TEST_F(RowWriterTest, WritesThePrintReadingBackTheRowsNoEditReached) {
  const Written clean = Write(FaultPlan::None());
  EXPECT_EQ(expected_, clean.file);
  // length is the size of the whole print and written the bytes that reached the file; they agree
  // here and part when a write fails.
  EXPECT_EQ(expected_.size(), clean.rows.text.length);
  EXPECT_EQ(expected_.size(), clean.rows.text.written);
  EXPECT_TRUE(clean.rows.text.copy.ok());
  EXPECT_TRUE(clean.rows.tableHolds);
  EXPECT_GT(CallsOf(clean, CallKind::kReadAt).size(), 3u);
  // Each row printed records the checksum of what was written for it.
  size_t reused = 0;
  for (const RowOperation& operation : clean.plan.operations) {
    if (operation.kind == RowOperation::Kind::Reuse) reused += operation.count;
  }
  EXPECT_GT(reused, 10 * clean.plan.printed.size());
  for (const Row& row : clean.plan.printed) {
    std::string print;
    PrintRow(row, nullptr, &print);
    ASSERT_EQ(RowChecksum(print.data(), print.size()), row.checksum);
    ASSERT_EQ(print.size(), row.indentedLength);
  }

  // A null source leaves nothing to read back, so the rows planned for reuse have to be printed
  // too.
  const Written unread = Write(FaultPlan::None(), false);
  EXPECT_EQ(expected_, unread.file);
  EXPECT_TRUE(CallsOf(unread, CallKind::kReadAt).empty());
}

TEST_F(RowWriterTest, AReadThatFailsComesShortOrReadsOtherBytesIsPrintedInstead) {
  const std::vector<int> reads = CallsOf(Write(FaultPlan::None()), CallKind::kReadAt);
  struct Fault {
    const char* name;
    FaultPlan (*plan)(int call);
    // True when the writer gives up the source after the fault and prints what it would still have
    // read; false when only the rows of that one read are lost.
    bool readingEnds;
  };
  const Fault faults[] = {
      {"a failing read", [](int call) { return FaultPlan::FailOnce(call, EIO); }, true},
      {"a short read", FaultPlan::ShortRead, true},
      {"a read of other bytes", FaultPlan::OtherBytes, false},
  };
  for (const Fault& fault : faults) {
    for (const int call : reads) {
      SCOPED_TRACE(std::string(fault.name) + " at call " + std::to_string(call));
      const Written written = Write(fault.plan(call));
      ASSERT_EQ(expected_, written.file);
      EXPECT_EQ(expected_.size(), written.rows.text.written);
      EXPECT_TRUE(written.rows.text.copy.ok());
      EXPECT_TRUE(written.rows.tableHolds);
      const std::vector<int> after = CallsOf(written, CallKind::kReadAt);
      if (fault.readingEnds) {
        EXPECT_EQ(call, after.back()) << "a read after the one that failed";
      } else {
        EXPECT_EQ(reads.size(), after.size()) << "the reads after it go on";
      }
    }
  }
}

TEST_F(RowWriterTest, AWriteThatFailsEndsTheWritingThere) {
  const std::vector<int> writes = CallsOf(Write(FaultPlan::None()), CallKind::kWrite);
  ASSERT_GT(writes.size(), 2u);
  for (const int call : writes) {
    SCOPED_TRACE("write call " + std::to_string(call));
    const Written written = Write(FaultPlan::FailOnce(call, ENOSPC));
    // No write may follow the failed one, or the file could have a gap and stop being a prefix of
    // expected_.
    EXPECT_EQ(call, CallsOf(written, CallKind::kWrite).back());
    EXPECT_LT(written.rows.text.written, expected_.size());
    // length still covers the whole print although the writing stopped, so comparing it with
    // written shows the shortfall.
    EXPECT_EQ(expected_.size(), written.rows.text.length);
    EXPECT_EQ(expected_.substr(0, written.rows.text.written), written.file);
  }
}

}  // namespace
}  // namespace ambrel::test
