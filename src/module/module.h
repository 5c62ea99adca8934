// The module: all of its state and the pipelines that the entry points run.
// The host's entry points decode their records and call one Module; nothing
// below this layer knows who calls it or that there is a host.
//
// What a host sees, and what it may rely on:
//  - Open registers, loads the store file (or its backup), repairs the
//    skeleton and publishes; it answers the publication's result.
//  - MergeDelta answers 0 only when the delta is merged, the store file holds
//    the new document and the publication has been handed to the host (a
//    refused publication still answers 0: the host knows). A delta that
//    addressed nothing answers 0 and changes nothing. Every other outcome
//    answers -1, and then the store in memory, the store file and what the
//    host was last sent are exactly as before the delta.
//  - Until an Open has completed, every delta answers -1 and touches nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ambrel/host_abi.h"
#include "store/file_names.h"
#include "store/file_system.h"
#include "store/publication.h"
#include "store/safe_file.h"
#include "store/status.h"
#include "store/store_document.h"
#include "xml/document.h"
#include "xml/edit_journal.h"

namespace ambrel {

class Module {
 public:
  // A module with a platform file system of its own: the store's directory
  // it fixes at each Open belongs to this module alone.
  Module();
  // A module that saves through fileSystem, which must outlive it.
  explicit Module(FileSystem& fileSystem);
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Registers the host callback (null is allowed: nothing is then
  // delivered) and fills the section table when it is empty, so a second
  // Load keeps the table as it is.
  void Load(HostCallback callback);

  // The open sequence: register, fix the store's directory (the working
  // directory now; a store file that is a link: its target's), load the
  // store file or its backup (damaged files kept aside), start a fresh store
  // when neither loads, repair the skeleton and publish. Returns the
  // publication's delivery result: 0 when the host accepted the store, -1
  // otherwise. When the directory cannot be fixed or a store file cannot be
  // read (a read failure, not damage) it answers -1 at once, publishes
  // nothing, touches no file and leaves the module without a store. An
  // exception thrown here also leaves the module without a store.
  int Open();

  // The delta pipeline behind IOCTL request code 2 for the length bytes at
  // data (which need not end with a zero byte; a zero byte inside ends the
  // text there; data may be null only when length is 0). Returns 0 or -1 as
  // the header comment says. Never throws.
  int MergeDelta(const char* data, uint32_t length);

  // Makes a copy of document the open store, as if Open had loaded it,
  // without registering, repairing or publishing. For tests and benchmarks
  // that start from a store of their own.
  void AdoptStore(const xml::Document& document);

  // The store as published last; empty until the first Open.
  const xml::Document& store() const { return store_; }
  // True once an Open has completed, until an Open fails.
  bool hasStore() const { return hasStore_; }
  // The bytes the module keeps between publications to make the next one
  // (the compact text sent last and its row table).
  size_t keptPublicationBytes() const { return publication_.KeptBytes(); }
  // The failure of the latest save that failed (store/safe_file.h); ok when
  // none did.
  const Status& lastSaveFailure() const { return lastSaveFailure_; }

 private:
  // Saves the indented text that publication_ prepared as the store file.
  // Returns true when the store file now holds the new text (also when only
  // the directory sync failed: the swap cannot be undone by then); false
  // when it holds what it held before. Either way the publication waits for
  // Commit or Revert.
  bool Save();

  // Takes back a delta that did not stand: the kept texts and the store's
  // edits.
  void UndoDelta(xml::EditJournal& edits) noexcept;

  std::unique_ptr<FileSystem> ownFileSystem_;  // null when one was passed in
  FileSystem& fileSystem_;
  // The store file's name in the directory the last Open fixed.
  std::string storeName_ = StoreFileName;
  xml::Document store_;
  SectionTable sections_;
  HostCallback callback_ = nullptr;
  bool hasStore_ = false;
  // The texts of the last publication, the next one's starting point.
  Publication publication_;
  Status lastSaveFailure_;
};

}  // namespace ambrel
