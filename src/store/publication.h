// The texts of a publication, made from what the last one printed.
//
// A delta changes a few entries of a store that holds many. The publication
// keeps what it needs to reproduce the rest, and prints only what changed:
//  - the compact text it sent last (the host's form), which the next
//    publication rearranges in place: the unchanged entries move, the
//    changed ones are printed and copied in;
//  - the row table: the printed length in both forms of every row of the
//    document's print (each entry, that is each child of a child of the
//    root, and the lines around the entries), in document order, and a
//    checksum of each row's indented print (store/row_checksum.h).
// The unchanged entries' indented lines are read back from the last store
// file into the pending file, and each row read is taken only when its
// bytes have the checksum the module kept for it; a row whose bytes differ
// (an edit made in place, whatever the file's times say; a file copied or
// renamed over it; a byte the disk changed) or that cannot be read is
// printed again from the document. So no byte reaches the pending file that
// the module has not printed or verified, and the store file always holds
// the print of the store the host was sent, whatever happened to the file
// in between. Nothing is learned from the file's name or times: the
// module's own record of its rows is the only judge.
//
// So a publication costs the changed entries' print, one pass over the
// compact text, and a read of the last store file with a checksum over it,
// with no whole indented text in memory; between calls it holds the compact
// text and the row table (16 or 20 bytes per entry), and both are changed in
// place, so a publication holds no second copy of either (but for the rare
// one that outgrows the table's room).
//
// Why this design: the compact text must be whole in memory for the host, so
// keeping it costs nothing more between calls, and changing it in place
// needs no second copy. The indented text's unchanged rows must come from
// somewhere: printing them from the document costs more than the disk's
// own save, and deriving them from the compact text needs a scan of its
// markup byte by byte; reading them back from the page cache and checking
// a checksum costs two passes at memory speed. A kernel copy between the
// files would be cheaper still, but its bytes are never seen, so it cannot
// be verified. Keeping printed pieces per entry instead would hold both forms
// again in many small blocks.
//
// Every byte is as a print of the whole document would make it: a row is
// reused only when no edit of the journal touched it or anything in it, and
// every other row (the lines of the root and of its children always) is
// printed afresh.
//
// A publication has three steps: Prepare makes the new compact text and
// plans the indented one; the save writes the indented text through
// WriteIndented; then Commit keeps the new texts, or Revert brings the last
// publication's texts back exactly, as the journal's Undo brings the store
// back.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "store/compact_buffer.h"
#include "store/file_system.h"
#include "store/safe_file.h"
#include "xml/edit_journal.h"

namespace ambrel {

class Publication : public StorePrinter {
 public:
  Publication();
  ~Publication() override;
  Publication(const Publication&) = delete;
  Publication& operator=(const Publication&) = delete;

  // Drops the kept texts, and a print that no Prepare took: the next
  // publication prints the whole document. For a store that changed without
  // a publication (a new store, edits made final unpublished).
  void Forget();

  // The whole print of a store that a load judges (StoreBytesLoad): both
  // forms and the row table in one walk. The indented form is compared with
  // the text loaded as it is printed: a store file the module wrote is its
  // print, and its text is taken as it is, never printed into memory beside
  // it; another one's print is held from the first row that differs.
  // Prepare of the same document with no edits takes this print, so the
  // document must not change in between (Forget drops it). Throws
  // std::bad_alloc, having dropped the kept texts.
  const std::string* PrintIndented(const TiXmlDocument& document, std::string& text) override;

  // Makes the compact text of document, whose edits since the last
  // publication edits recorded (null: print everything), and plans its
  // indented text: the rows that can be read back, verified, from the store
  // file at storeName, which the last publication saved. With edits null, a print of document that
  // PrintIndented made is taken as it is, and the save writes its indented form whole. Throws
  // std::bad_alloc before the kept compact text has changed; once this
  // returns it holds the new text until Commit or Revert.
  void Prepare(const TiXmlDocument& document, const xml::EditJournal* edits, FileSystem& fileSystem,
               const std::string& storeName);

  // The bytes kept between publications: the compact text's block and the
  // row table.
  size_t KeptBytes() const { return compact_.capacity() + rows_.capacity() * sizeof(Row); }

  // The compact text Prepare made (after Commit: the one sent last).
  const char* compact() const { return compact_.data(); }
  size_t compactSize() const { return compact_.size(); }

  // Saves the indented text that Prepare planned as the store file at
  // storeName, with SaveTextSafely's steps, outcomes and messages; the text
  // is written row by row, read back and verified or printed, never whole in
  // memory. A row that cannot be read back, or reads back otherwise than the
  // module wrote it, is printed from the document: the last store file never
  // fails a save. Running
  // out of memory while it is written, or any other standard exception,
  // fails the write ("write error " with ENOMEM, or EIO) and so the save.
  SaveOutcome Save(FileSystem& fileSystem, const std::string& storeName, Status& failure);

  // The prepared texts become the last publication. saved: the store file
  // now holds the indented text, so the next publication reads its rows
  // back from it; otherwise it prints every row.
  void Commit(bool saved) noexcept;

  // Brings back the last publication's texts, as they were before Prepare.
  // Needs no memory and never throws.
  void Revert() noexcept;

 private:
  enum class RowKind : uint8_t { Entry, Whole, Opening, Closing };
  // One row of the print: an entry (printed whole, two levels below the
  // root), a node printed whole above that level, or the opening or closing
  // line of the root or of a child of it that prints its children on lines.
  // Packed to four bytes so that the checksum costs no padding on x86_64.
#pragma pack(push, 4)
  struct Row {
    const TiXmlNode* node;
    uint32_t compactLength;
    uint32_t indentedLength : 30;
    uint32_t kind : 2;  // a RowKind
    // RowChecksum of the row's indented print, as the module wrote it.
    uint32_t checksum;
  };
#pragma pack(pop)
  // Moved and copied as bytes within the table's block.
  static_assert(std::is_trivially_copyable_v<Row>);
  // Rows longer than a row can record are never kept.
  static constexpr size_t LongestRow = (size_t{1} << 30) - 1;

  struct Plan;

  void PlanRows(const TiXmlDocument& document, const xml::EditJournal* edits);
  // Plans how Commit makes the new row table; CommitTable makes it.
  void PlanTable();
  void CommitTable() noexcept;
  // Prints every row's compact form into the compact text and, when
  // indented is given, its indented form onto indented, in one walk.
  // expected: the indented text's likely length, else 0. With loaded given
  // too (indented then empty), each row's indented print is compared with
  // loaded's text at its place and held only from the first row that
  // differs, when what matched is copied from loaded; loaded is taken as
  // indented when the print is its start, and left empty either way.
  // Returns true when the print is loaded's text byte for byte.
  bool PrintWhole(const TiXmlDocument& document, size_t expected, std::string* indented,
                  std::string* loaded = nullptr);
  void ReuseCompact();
  void OpenSource(FileSystem& fileSystem, const std::string& storeName);
  WrittenText WriteIndented(WritableFile& file);
  static int DepthOf(const Row& row);
  // Returns, when only the compact form is printed, what the indented form
  // adds to it.
  static size_t PrintRow(const Row& row, std::string* compact, std::string* indented);

  CompactBuffer compact_;
  // The last publication's rows; empty when there is none to reuse.
  std::vector<Row> rows_;
  // The length of the store file the last publication saved, while the
  // row table is that file's; empty when its rows are not to be read back.
  std::optional<uint64_t> savedLength_;
  // The publication under way, between Prepare and Commit or Revert.
  std::unique_ptr<Plan> plan_;
};

}  // namespace ambrel
