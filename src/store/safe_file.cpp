// The crash-safe save and the backup-aware load of the store file. The save
// reads in the order of its steps: write phase, then swap; each phase reports
// its own failure.
#include "store/safe_file.h"

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "store/admission/store_text.h"
#include "store/damaged_file.h"
#include "store/file_names.h"
#include "store/file_system.h"
#include "store/skeleton.h"
#include "xml/error_table.h"

namespace ambrel {
namespace {

// Counts in save messages are written as signed 32-bit decimals.
std::string Decimal(size_t count) { return std::to_string(static_cast<int32_t>(count)); }

// A call's failure in the save's words: the step's prefix and its errno.
Status InSaveWords(const char* prefix, const Status& failure) {
  return failure.Retold(prefix + std::to_string(failure.error()));
}

// Ends the write phase of the text written to the pending file: checks the
// stream, forces it to the device and closes it. Returns ok when that
// worked, else the first failure in the save's words.
Status EndPendingFile(OpenedFile& pending, const WrittenText& written) {
  Status failure;
  if (!pending.status.ok()) {
    failure = InSaveWords("create error ", pending.status);
  } else {
    assert(pending.file != nullptr);
    if (!written.copy.ok()) {
      failure = InSaveWords("write error ", written.copy);
    } else if (const Status indicator = pending.file->ErrorIndicator(); !indicator.ok()) {
      failure = InSaveWords("write error ", indicator);
    }
    // The swap makes this file the store file. Its directory entry can reach
    // the device before its bytes do, so without this flush a power loss
    // after the swap could leave an empty store file and no backup.
    if (failure.ok() && written.written == written.length) {
      if (const Status flushed = pending.file->FlushToDevice(); !flushed.ok()) {
        failure = InSaveWords("write error ", flushed);
      }
    }
    const Status closed = pending.file->Close();
    if (!closed.ok() && failure.ok()) failure = InSaveWords("close error ", closed);
  }
  if (failure.ok() && written.written != written.length) {
    failure = Status::IoError("only wrote " + Decimal(written.written) + " of " +
                              Decimal(written.length) + " bytes");
  }
  return failure;
}

// A removal or rename whose source is absent has nothing to do: there is no
// backup left over, or no store file yet (the first save).
bool DoneOrNothingToDo(const Status& status) { return status.ok() || status.IsNotFound(); }

// A failed swap in the save's words, whichever call failed.
Status SwapFailed(const Status& failed) { return failed.Retold("xml file swap failed"); }

// Undoes what a failed swap can undo. Results are ignored: the save has
// failed already, and each step only narrows what is left behind.
SaveOutcome AbandonSwap(FileSystem& fileSystem, const std::string& path,
                        const std::string& pendingPath, const std::string& backupPath,
                        bool restoreBackup, const Status& failed, Status& failure) {
  fileSystem.Remove(pendingPath);
  if (restoreBackup) fileSystem.Rename(backupPath, path);
  failure = SwapFailed(failed);
  return SaveOutcome::NotSaved;
}

// Moves the complete pendingPath into place as path. At every point between
// these steps path or backupPath holds a complete text, the previous or the
// new one, that the next load finds.
SaveOutcome SwapIntoPlace(FileSystem& fileSystem, const std::string& path,
                          const std::string& pendingPath, const std::string& backupPath,
                          Status& failure) {
  // Without a store file the backup may be the only previous text on disk (a
  // restore that failed left it), and the load does not use the pending file:
  // removing the backup now would leave nothing loadable until the rename
  // below. It is removed once the new text is in place instead.
  const bool backupMayBeOnlyCopy = fileSystem.CheckExists(path).IsNotFound();
  if (!backupMayBeOnlyCopy) {
    if (const Status removed = fileSystem.Remove(backupPath); !DoneOrNothingToDo(removed)) {
      return AbandonSwap(fileSystem, path, pendingPath, backupPath, false, removed, failure);
    }
  }
  if (const Status moved = fileSystem.Rename(path, backupPath); !DoneOrNothingToDo(moved)) {
    return AbandonSwap(fileSystem, path, pendingPath, backupPath, false, moved, failure);
  }
  if (const Status placed = fileSystem.Rename(pendingPath, path); !placed.ok()) {
    return AbandonSwap(fileSystem, path, pendingPath, backupPath, true, placed, failure);
  }
  fileSystem.Remove(backupPath);
  // Renames and removals are durable only once their directory is. Until
  // then a power loss can undo the swap, and the text this save reports as
  // stored would be gone at the next load.
  const Status synced = fileSystem.SyncDirectory(path);
  if (synced.ok()) return SaveOutcome::Saved;
  failure = SwapFailed(synced);
  return SaveOutcome::SavedNotDurable;
}

// What a load attempt found at one path.
enum class FileOutcome {
  Loaded,      // parsed; the document holds it
  Absent,      // no such file
  Empty,       // zero bytes
  Damaged,     // read to its end, or known to be there, and not loadable
  ReadFailed,  // could not be opened or read: nothing is known of its bytes
};

// Reads path into the document the way the library's own file load does.
FileOutcome LoadStoreFile(FileSystem& fileSystem, xml::Document& document, const std::string& path,
                          const SectionTable* repairWith, StorePrint* print) {
  ReadResult read = fileSystem.ReadWholeFile(path);
  // The library's file load names the document after its file.
  document.SetValue(path);
  if (!read.status.ok()) {
    // As the library's load of a file it cannot open: the content stays, and
    // an error set by an earlier attempt is kept.
    document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr,
                      TIXML_ENCODING_UNKNOWN);
    // A failure to open or read says nothing about the file's bytes (no
    // descriptor left, no permission, an I/O error, a FIFO or a device): it
    // is not damage.
    return read.status.IsNotFound() ? FileOutcome::Absent : FileOutcome::ReadFailed;
  }
  const bool empty = read.bytes.empty();
  if (!StoreBytesLoad(document, read.bytes, repairWith, nullptr, nullptr, print)) {
    // What it was judged on goes before another file is read.
    if (print != nullptr) *print = StorePrint();
    return empty ? FileOutcome::Empty : FileOutcome::Damaged;
  }
  return FileOutcome::Loaded;
}

}  // namespace

bool StoreBytesLoad(xml::Document& document, std::string& bytes, const SectionTable* repairWith,
                    std::string* indented, admission::TextRefusal* refusal, StorePrint* print) {
  // A print of an earlier attempt goes before this one is made.
  if (print != nullptr) *print = StorePrint();
  if (!admission::ParseStoreText(document, bytes, refusal)) return false;
  if (repairWith != nullptr) RepairSkeleton(document, *repairWith);
  if (print == nullptr) return admission::StorePrintLoadsBack(document, bytes, indented, refusal);
  // A print that is the file's bytes byte for byte loads back as the file
  // did; only one that differs is parsed again.
  *print = PrintLoadedStore(document, bytes);
  return print->sameAsLoaded ||
         admission::StorePrintedLoadsBack(document, bytes, print->indented, refusal);
}

OpenedFile OpenPendingFile(FileSystem& fileSystem, const char* path) {
  const std::string storePath = path;
  // Created anew with the store file's permissions: the text is never
  // readable by more users than the store file allows, not even while it is
  // written, and nothing already at the pending name is written through.
  return fileSystem.OpenForWriting(PendingFileName(storePath), storePath);
}

SaveOutcome FinishSave(FileSystem& fileSystem, OpenedFile& pending, const WrittenText& written,
                       const char* path, Status& failure) {
  const std::string storePath = path;
  const std::string pendingPath = PendingFileName(storePath);
  const std::string backupPath = BackupFileName(storePath);

  Status ended = EndPendingFile(pending, written);
  if (!ended.ok()) {
    fileSystem.Remove(pendingPath);
    failure = std::move(ended);
    return SaveOutcome::NotSaved;
  }
  return SwapIntoPlace(fileSystem, storePath, pendingPath, backupPath, failure);
}

SaveOutcome SaveTextSafely(FileSystem& fileSystem, const std::string& text, const char* path,
                           Status& failure) {
  OpenedFile pending = OpenPendingFile(fileSystem, path);
  // The whole text in one write call.
  WrittenText written;
  if (pending.file != nullptr) {
    written.length = text.size();
    written.written = pending.file->Write(text.data(), text.size());
  }
  return FinishSave(fileSystem, pending, written, path, failure);
}

namespace {

LoadOutcome LoadEitherFile(FileSystem& fileSystem, xml::Document& document, const char* path,
                           const SectionTable* repairWith, StorePrint* print) {
  const std::string storePath = path;
  const std::string backupPath = BackupFileName(storePath);

  const FileOutcome current = LoadStoreFile(fileSystem, document, storePath, repairWith, print);
  // The backup is not used in place of a store file that may be fine.
  if (current == FileOutcome::ReadFailed) return LoadOutcome::ReadFailed;
  if (current == FileOutcome::Loaded) {
    // A backup beside a loadable store file is the text that the store file
    // replaced in an interrupted swap: older, and no longer needed.
    fileSystem.Remove(backupPath);
    return LoadOutcome::Loaded;
  }
  const FileOutcome backup = LoadStoreFile(fileSystem, document, backupPath, repairWith, print);
  // Nothing has been moved yet: a damaged store file waits for a load that
  // can read the backup.
  if (backup == FileOutcome::ReadFailed) return LoadOutcome::ReadFailed;
  if (backup == FileOutcome::Loaded) {
    // When the damaged file cannot be moved aside the rename below replaces
    // it: the loadable backup must reach the store name, or the next save's
    // first step would remove the only good copy.
    if (current != FileOutcome::Damaged ||
        !MoveDamagedFileAside(fileSystem, storePath, storePath)) {
      fileSystem.Remove(storePath);
    }
    fileSystem.Rename(backupPath, storePath);
    return LoadOutcome::Loaded;
  }
  // Neither loads; the next save would overwrite the store file and remove
  // the backup, so damaged ones go where no save reaches.
  if (current == FileOutcome::Damaged) MoveDamagedFileAside(fileSystem, storePath, storePath);
  if (backup == FileOutcome::Damaged) MoveDamagedFileAside(fileSystem, storePath, backupPath);
  if (repairWith != nullptr) StartFreshSkeleton(document, *repairWith);
  return LoadOutcome::NothingLoadable;
}

}  // namespace

LoadOutcome LoadFileWithBackup(FileSystem& fileSystem, xml::Document& document, const char* path,
                               const SectionTable* repairWith, StorePrint* print) {
  const LoadOutcome outcome = LoadEitherFile(fileSystem, document, path, repairWith, print);
  // What a file that did not load was judged on is of no further use.
  if (outcome != LoadOutcome::Loaded && print != nullptr) *print = StorePrint();
  return outcome;
}

}  // namespace ambrel
