// An in-memory model of one directory on a disk with a volatile write cache,
// for power-loss tests of the store file protocol.
//
// Every file has the bytes written to it and the bytes a flush to the device
// made durable. The directory has its entries now, its entries as they were
// at its last sync, and the list of changes (creations, removals, renames)
// made since. AfterPowerLoss builds the disk as it comes back after a power
// cut: every file holds only its durable bytes, and the directory is as at
// its last sync with only the first few of the later changes applied. File
// systems that journal their metadata keep those changes in order, so what
// survives of them is a prefix; a test tries every prefix. A process that is
// merely killed loses nothing: this disk itself is its state afterwards.
//
// Paths are entry names of the one directory; every directory sync syncs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/file_system.h"

namespace ambrel::test {

class MemoryDisk : public FileSystem {
 public:
  MemoryDisk() = default;
  MemoryDisk(const MemoryDisk&) = delete;
  MemoryDisk& operator=(const MemoryDisk&) = delete;

  // Creates or replaces the file name with these bytes, entry and bytes
  // durable at once: the state a test starts from.
  void PutDurable(const std::string& name, const std::string& bytes);

  // The entry names now, sorted.
  std::vector<std::string> Names() const;

  // The directory changes since the last directory sync.
  size_t UnsyncedDirectoryChanges() const { return unsyncedChanges_.size(); }

  // The disk after a power cut now, keeping the first keptChanges of the
  // unsynced directory changes (at most UnsyncedDirectoryChanges()).
  std::unique_ptr<MemoryDisk> AfterPowerLoss(size_t keptChanges) const;

  // The one directory needs no fixing: the store name is kept as it is.
  Status FixDirectory(const std::string& storeName, std::string& fixedName) override;
  // Replaces any entry at path with a new empty file (a removal and a
  // creation); permissions are not modelled.
  OpenedFile OpenForWriting(const std::string& path, const std::string& permissionsFrom) override;
  ReadResult ReadWholeFile(const std::string& path) override;
  // A file's identity is its creation's number, its size and the count of
  // writes to it, as times.
  OpenedForReading OpenForReading(const std::string& path) override;
  Status Remove(const std::string& path) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status SyncDirectory(const std::string& path) override;
  Status CheckExists(const std::string& path) override;

  // One file's content: what was written, and what is on the device.
  struct File {
    std::string bytes;
    std::string durableBytes;
    uint64_t number = 0;  // its creation's, from 1
    uint64_t writes = 0;
  };

 private:
  using Entries = std::map<std::string, std::shared_ptr<File>>;
  struct Change {
    enum class Kind { kCreate, kRemove, kRename } kind;
    std::string name;
    std::string newName;         // of a rename
    std::shared_ptr<File> file;  // of a creation
  };
  static void Apply(const Change& change, Entries& entries);

  std::shared_ptr<File> NewFile(std::string bytes, std::string durableBytes);

  Entries entries_;
  Entries durableEntries_;
  uint64_t filesCreated_ = 0;
  std::vector<Change> unsyncedChanges_;
};

}  // namespace ambrel::test
