// The store file protocol: a save that a process stopped at any point, or a
// power loss at any point, leaves as a complete copy of either the previous
// text or the new one under a name the next load tries; and the load that
// finds that copy, tidies the companion files away and keeps damaged files.
//
// Files, all named from the store path P (see store/file_names.h):
//   P              the current store file
//   P.pending      the new text while it is being written
//   P.bak          the previous store file while the new one moves into place
//   P.unreadable*  store files the open-time load could not load, kept as found
//
// Every file operation goes through the FileSystem passed in. None of these
// functions takes a lock; the caller guarantees that nothing else uses the
// files while one runs (the module calls them from its entry points only).
#pragma once

#include <string>

#include "store/admission/text_refusal.h"
#include "store/file_system.h"
#include "store/publication/whole_print.h"
#include "store/store_document.h"
#include "xml/document.h"

namespace ambrel {

// Creates P.pending anew (see FileSystem::OpenForWriting: nothing already at
// that name is written through, and it gets P's permission bits and, where
// the process may, P's owner before the first byte), writes text to it with
// one write call, forces it to the storage
// device, and swaps it into place: removes P.bak, renames P to P.bak, renames
// P.pending to P, removes P.bak, then syncs the directory so the swap
// survives a power loss. When there is no P, P.bak may be the only previous
// text on disk and its first removal is skipped: it goes only once the new
// text is in place.
//
// The rename of P.pending onto P is the point of no return: before it the
// previous text is the store file, after it the new one is.
enum class SaveOutcome {
  // P holds the new text durably; P.pending is gone, and so is P.bak unless
  // its final removal failed. failure is left unchanged.
  Saved,
  // P holds the new text, but the directory sync failed: a power loss may
  // still bring back the previous state, which the next load resolves.
  // failure holds "xml file swap failed".
  SavedNotDurable,
  // P holds the previous text (or is absent as before); failure says why.
  NotSaved,
};

// NotSaved sets failure to the failed call's kind and errno (an I/O error
// without one for a short write), told in one of these messages (the
// document's error text of a failed save; its error id is always 2, the
// library's for a file it cannot open):
//  - "create error " errno: P.pending could not be created anew (a directory
//    in the way, a store file whose mode cannot be read, ...); nothing else
//    done.
//  - "write error " errno: the write set the stream's error indicator, or the
//    flush to the device failed.
//  - "close error " errno: closing P.pending failed.
//  - "only wrote " W " of " L " bytes": the write stored fewer bytes than the
//    text holds, without an error.
//    After any of these four, P.pending has been removed and P and P.bak
//    are as before.
//  - "xml file swap failed": removing P.bak or renaming P to P.bak failed
//    (P holds the previous text, P.pending is removed); or renaming P.pending
//    to P failed (P.bak is renamed back to P, P.pending removed).
//    Absence (ENOENT) of P.bak or of P is not a failure: it is the first save.
SaveOutcome SaveTextSafely(FileSystem& fileSystem, const std::string& text, const char* path,
                           Status& failure);

// SaveTextSafely for a text written in pieces, never whole in memory, in
// two calls around the writing: OpenPendingFile creates P.pending anew (as
// SaveTextSafely does; on failure the file is null), the caller writes the
// text's pieces to the file in order, stopping at the first that did not
// arrive whole, and FinishSave, given what was written, takes the save's
// remaining steps with SaveTextSafely's outcomes and messages.
struct WrittenText {
  size_t length = 0;   // the whole text's bytes (counted on past a failure)
  size_t written = 0;  // of those, how many the file accepted
  Status copy;         // a failure of producing the text, reported as a write error
};
OpenedFile OpenPendingFile(FileSystem& fileSystem, const char* path);
SaveOutcome FinishSave(FileSystem& fileSystem, OpenedFile& pending, const WrittenText& written,
                       const char* path, Status& failure);

// Whether bytes, read whole from a store file, are loadable as
// LoadFileWithBackup judges each file, in the order of the load: the text is
// parsed and admitted as read (admission::ParseStoreText), the skeleton
// repair of repairWith, when given, is made to what it parsed to (see
// below), and the print of the document as repaired must load back
// (admission::StorePrintLoadsBack). bytes become the text, in place;
// indented and refusal as for those two. print, when given, receives that
// print in both forms (and indented is not filled), made from bytes, which
// it takes (left empty).
bool StoreBytesLoad(xml::Document& document, std::string& bytes, const SectionTable* repairWith,
                    std::string* indented = nullptr, admission::TextRefusal* refusal = nullptr,
                    StorePrint* print = nullptr);

// What LoadFileWithBackup found.
enum class LoadOutcome {
  // The document holds the parsed content of P or of P.bak.
  Loaded,
  // Neither file is loadable (absent, empty or damaged); damaged ones have
  // been moved aside. With a section table to repair with, the document is
  // the fresh skeleton.
  NothingLoadable,
  // P, or P.bak when it was needed, could not be read: nothing has been
  // moved, removed or written, and the document holds no store.
  ReadFailed,
};

// Loads P into document, else P.bak, as the open sequence does once.
//
// A file is read whole and is loadable when StoreBytesLoad accepts its
// bytes (store/admission/store_text.h). Only a file that was read to its end can be
// damaged. A read that fails for any reason but absence (ENOENT) is a read
// failure (see FileSystem::ReadWholeFile): no descriptor left, no
// permission, an I/O error, a file over the size limit or cut short while
// read, and anything that is not a regular file. P is named as
// FileSystem::FixDirectory fixed it, so a link there has been resolved
// already; P.bak is never followed: a link, FIFO, device or directory at
// that name is a read failure, never read and never moved.
//
// ReadFailed: P could not be read, or P is not loadable and P.bak could not
// be read. Nothing on disk has changed; the backup is not used in place of a
// store file that could not be read.
//
// Loaded: the document holds the parsed content of P or of P.bak, its error
// state clear:
//  - P loadable: P.bak is removed (result ignored).
//  - else P.bak loadable: P is removed (or, when it is damaged, moved aside)
//    and P.bak renamed to P (results ignored).
// NothingLoadable and ReadFailed: the document's error describes one of the
// failed attempts, as the library's own file load leaves it (error 2 for a
// file that cannot be read), and it holds what they left; but on
// NothingLoadable with repairWith it holds the fresh skeleton.
//
// Damaged files: P or P.bak that was read, is not loadable and is not zero
// bytes long is moved
// aside with MoveDamagedFileAside before anything can replace or remove it.
// A zero-byte P is removed when P.bak replaces it; a zero-byte file is
// otherwise left where it is. When moving aside fails the file is handled
// as if it were empty, so that a loadable P.bak still becomes P.
//
// repairWith, when given, is the section table of the skeleton repair
// (store/skeleton.h), and the document comes back as the open sequence
// publishes it: a file is loaded repaired and judged on what the next save
// writes of it, and when nothing is loadable the document is the fresh
// skeleton (StartFreshSkeleton). print, when given, receives on Loaded the
// print the document loaded was judged on, its first publication's texts;
// on any other outcome it is left empty.
LoadOutcome LoadFileWithBackup(FileSystem& fileSystem, xml::Document& document, const char* path,
                               const SectionTable* repairWith = nullptr,
                               StorePrint* print = nullptr);

}  // namespace ambrel
