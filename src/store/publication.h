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
// A publication is made of values, each step with one job
// (store/publication/): the plan of its rows from the edit journal and the
// kept table (row_plan.h), the writer that carries the plan out into the
// pending file (row_writer.h), and the kept texts, which take the plan's
// change once the publication stands (kept_texts.h). A load's print of the
// store it loaded (whole_print.h) is the first publication of that store.
// The steps: Prepare plans the rows and makes the room the new texts need;
// Save writes the indented text; then Commit applies the change to the kept
// texts, or Revert drops it, so that the last publication's texts stand
// exactly as they were, as the journal's Undo brings the store back.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "store/file_system.h"
#include "store/publication/kept_texts.h"
#include "store/publication/whole_print.h"
#include "store/safe_file.h"
#include "xml/edit_journal.h"

namespace ambrel {

class Publication {
 public:
  // Nothing kept: the first publication prints the whole document.
  Publication();
  // The first publication of a store that a load printed (StorePrint) is
  // that print: its texts are sent and saved as they are, so the store
  // must not change before it.
  explicit Publication(StorePrint print);
  ~Publication();
  Publication(Publication&&) noexcept;
  Publication& operator=(Publication&&) noexcept;

  // Makes the compact text of document, whose edits since the last
  // publication edits recorded (null: print everything), and plans its
  // indented text: the rows that can be read back, verified, from the store
  // file at storeName, which the last publication saved. Not for a
  // publication made from a load's print, which is prepared already. Throws
  // std::bad_alloc with the kept texts as they were (but for a whole print,
  // after which nothing is kept).
  void Prepare(const TiXmlDocument& document, const xml::EditJournal* edits, FileSystem& fileSystem,
               const std::string& storeName);

  // The bytes kept between publications: the compact text's block and the
  // row table.
  size_t KeptBytes() const { return kept_.Bytes(); }

  // The compact text sent last; after Commit, the one prepared.
  const char* compact() const { return kept_.compact().data(); }
  size_t compactSize() const { return kept_.compact().size(); }

  // Saves the indented text prepared as the store file at storeName, with
  // SaveTextSafely's steps, outcomes and messages; the text is written row
  // by row, read back and verified or printed, never whole in memory. A row
  // that cannot be read back, or reads back otherwise than the module wrote
  // it, is printed from the document: the last store file never fails a
  // save. Running out of memory while it is written, or any other standard
  // exception, fails the write ("write error " with ENOMEM, or EIO) and so
  // the save.
  SaveOutcome Save(FileSystem& fileSystem, const std::string& storeName, Status& failure);

  // The prepared texts become the last publication. saved: the store file
  // now holds the indented text, so the next publication reads its rows
  // back from it; otherwise it prints every row.
  void Commit(bool saved) noexcept;

  // Drops what Prepare made: the last publication's texts stand as they
  // were. Needs no memory and never throws.
  void Revert() noexcept;

 private:
  struct Prepared;

  KeptTexts kept_;
  // The publication under way, between Prepare and Commit or Revert.
  std::unique_ptr<Prepared> prepared_;
};

}  // namespace ambrel
