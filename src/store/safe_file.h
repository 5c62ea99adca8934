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
// Every file operation goes through CurrentFileSystem(). None of these
// functions takes a lock; the caller guarantees that nothing else uses the
// files while one runs (the module calls them from its entry points only).
#pragma once

#include <string>

#include "store/store_document.h"

namespace ambrel {

// Writes text to P.pending with one write call, forces it to the storage
// device, and swaps it into place: removes P.bak, renames P to P.bak, renames
// P.pending to P, removes P.bak, then syncs the directory so the swap
// survives a power loss. When there is no P, P.bak may be the only previous
// text on disk and its first removal is skipped: it goes only once the new
// text is in place.
//
// Returns true when P holds text durably; P.pending is then gone, and so is
// P.bak unless its final removal failed. failure is left unchanged.
//
// Returns false otherwise and sets failure to error id 2 and one message:
//  - "create error " errno: P.pending could not be opened; nothing else done.
//  - "write error " errno: the write set the stream's error indicator, or the
//    flush to the device failed.
//  - "close error " errno: closing P.pending failed.
//  - "only wrote " W " of " L " bytes": the write stored fewer bytes than the
//    text holds, without an error.
//    After any of these four, P.pending has been removed and P and P.bak
//    are as before.
//  - "xml file swap failed": removing P.bak or renaming P to P.bak failed
//    (P holds the previous text, P.pending is removed); or renaming P.pending
//    to P failed (P.bak is renamed back to P, P.pending removed); or the
//    directory sync failed (P holds text, but a power loss may bring back the
//    previous state, which the next load resolves).
//    Absence (ENOENT) of P.bak or of P is not a failure: it is the first save.
bool SaveTextSafely(const std::string& text, const char* path, SaveFailure& failure);

// Saves the document in the indented text form through SaveTextSafely: the
// whole text is printed in memory before any file is touched, and no byte
// order mark is written.
bool SaveFileSafely(const TiXmlDocument& document, const char* path, SaveFailure& failure);

// Loads P into document, else P.bak, as the open sequence does once.
//
// A file is read whole, cut at its first NUL byte, its CR LF pairs and lone
// CRs read as LF, and parsed with xml::ParseText (nesting limit included; a
// leading byte order mark is accepted). It is loadable when that parse
// succeeds and the next save can write its store back as it was read
// (xml/read_back.h): no declaration in it prints so that it no longer reads
// back (else error 12), and a text read as UTF-8 is UTF-8 (else error 1).
//
// Returns true when the document holds the parsed content of P or of P.bak,
// its error state clear:
//  - P loadable: P.bak is removed (result ignored).
//  - else P.bak loadable: P is removed (or, when it is damaged, moved aside)
//    and P.bak renamed to P (results ignored).
// Returns false when neither is loadable; the document then holds what the
// failed attempts left and its error describes one of them, as the library's
// own file load leaves it (error 2 for a file that cannot be read).
//
// Damaged files: P or P.bak that exists, is not loadable and is not known to
// be zero bytes long (it has one byte or more, or cannot be read) is moved
// aside with MoveDamagedFileAside before anything can replace or remove it.
// A zero-byte P is removed when P.bak replaces it; a zero-byte file is
// otherwise left where it is. When moving aside fails the file is handled
// as if it were empty, so that a loadable P.bak still becomes P.
bool LoadFileWithBackup(xml::Document& document, const char* path);

}  // namespace ambrel
