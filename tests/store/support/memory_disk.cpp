// The in-memory disk model with its power-loss replay.
#include "store/support/memory_disk.h"

#include <cassert>
#include <cerrno>
#include <utility>

namespace ambrel::test {
namespace {

// Shares ownership of the file, so writes through an open handle still reach it after its entry is
// renamed, replaced or removed.
class MemoryFile : public WritableFile {
 public:
  explicit MemoryFile(std::shared_ptr<MemoryDisk::File> file) : file_(std::move(file)) {}
  size_t Write(const char* data, size_t length) override {
    file_->bytes.append(data, length);
    ++file_->writes;
    return length;
  }
  Status ErrorIndicator() const override { return Status(); }
  Status FlushToDevice() override {
    // Makes the content durable but not the name: a new file's entry can still be lost until
    // SyncDirectory runs.
    file_->durableBytes = file_->bytes;
    return Status();
  }
  Status Close() override { return Status(); }

 private:
  std::shared_ptr<MemoryDisk::File> file_;
};

class MemoryReadableFile : public ReadableFile {
 public:
  explicit MemoryReadableFile(std::shared_ptr<MemoryDisk::File> file) : file_(std::move(file)) {
    // Taken once at opening, while ReadAt sees the live bytes: later writes show in the reads but
    // not in this identity.
    identity_.inode = file_->number;
    identity_.size = file_->bytes.size();
    identity_.modified[0] = identity_.changed[0] = static_cast<int64_t>(file_->writes);
  }
  const FileIdentity& Identity() const override { return identity_; }
  ReadCount ReadAt(uint64_t offset, char* data, size_t length) override {
    ReadCount read;
    // string::copy throws for an offset beyond the end, so it is skipped there. It also cuts the
    // length at the end: 4 bytes from offset 8 of a 10-byte file give a count of 2.
    if (offset < file_->bytes.size()) {
      read.count = file_->bytes.copy(data, length, static_cast<size_t>(offset));
    }
    return read;
  }

 private:
  std::shared_ptr<MemoryDisk::File> file_;
  FileIdentity identity_;
};

}  // namespace

std::shared_ptr<MemoryDisk::File> MemoryDisk::NewFile(std::string bytes, std::string durableBytes) {
  auto file = std::make_shared<File>();
  file->bytes = std::move(bytes);
  file->durableBytes = std::move(durableBytes);
  file->number = ++filesCreated_;
  return file;
}

void MemoryDisk::PutDurable(const std::string& name, const std::string& bytes) {
  // Both maps share one file and no change is logged, so the entry needs no directory sync.
  auto file = NewFile(bytes, bytes);
  entries_[name] = file;
  durableEntries_[name] = file;
}

std::vector<std::string> MemoryDisk::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : entries_) names.push_back(entry.first);
  return names;
}

void MemoryDisk::Apply(const Change& change, Entries& entries) {
  switch (change.kind) {
    case Change::Kind::kCreate:
      entries[change.name] = change.file;
      break;
    case Change::Kind::kRemove:
      entries.erase(change.name);
      break;
    case Change::Kind::kRename: {
      // Held before the erase so the file survives it, even when both names are equal. at() throws
      // for a missing name, which is why Rename checks first.
      auto moved = entries.at(change.name);
      entries.erase(change.name);
      entries[change.newName] = std::move(moved);
      break;
    }
  }
}

std::unique_ptr<MemoryDisk> MemoryDisk::AfterPowerLoss(size_t keptChanges) const {
  assert(keptChanges <= unsyncedChanges_.size());
  Entries survivors = durableEntries_;
  // Say a new pending file is created and renamed over a durable store: keeping 0 changes gives
  // the old store, 1 the old store beside the pending file, 2 the new file under the store's name,
  // with the bytes flushed by now.
  for (size_t i = 0; i < keptChanges; ++i) Apply(unsyncedChanges_[i], survivors);
  // Files are copied, not shared, so the disk before the cut stays as it was;
  // two names of one file stay one file.
  std::map<const File*, std::shared_ptr<File>> copies;
  auto disk = std::make_unique<MemoryDisk>();
  for (const auto& [name, file] : survivors) {
    // The slot is null when a file first turns up; a second name then finds the copy already made.
    auto& copy = copies[file.get()];
    if (copy == nullptr) copy = disk->NewFile(file->durableBytes, file->durableBytes);
    disk->entries_[name] = copy;
  }
  disk->durableEntries_ = disk->entries_;
  return disk;
}

Status MemoryDisk::FixDirectory(const std::string& storeName, std::string& fixedName) {
  fixedName = storeName;
  return Status();
}

OpenedFile MemoryDisk::OpenForWriting(const std::string& path, const std::string&) {
  // Created anew, as the platform does: the old file, if any, keeps its
  // bytes under any other name and in the durable state.
  if (entries_.erase(path) != 0) {
    // Logged apart from the creation, so a cut between the two leaves no file at the path.
    unsyncedChanges_.push_back({Change::Kind::kRemove, path, "", nullptr});
  }
  auto file = NewFile("", "");
  entries_[path] = file;
  unsyncedChanges_.push_back({Change::Kind::kCreate, path, "", file});
  return OpenedFile{std::make_unique<MemoryFile>(file), Status()};
}

ReadResult MemoryDisk::ReadWholeFile(const std::string& path) {
  auto found = entries_.find(path);
  if (found == entries_.end()) return ReadResult{"", Status::FromErrno("read", path, ENOENT)};
  // Gives the bytes written so far, flushed or not, as a running process sees them.
  return ReadResult{found->second->bytes, Status()};
}

OpenedForReading MemoryDisk::OpenForReading(const std::string& path) {
  auto found = entries_.find(path);
  if (found == entries_.end()) {
    return OpenedForReading{nullptr, Status::FromErrno("open", path, ENOENT)};
  }
  return OpenedForReading{std::make_unique<MemoryReadableFile>(found->second), Status()};
}

Status MemoryDisk::Remove(const std::string& path) {
  if (entries_.erase(path) == 0) return Status::FromErrno("remove", path, ENOENT);
  unsyncedChanges_.push_back({Change::Kind::kRemove, path, "", nullptr});
  return Status();
}

Status MemoryDisk::Rename(const std::string& from, const std::string& to) {
  if (entries_.count(from) == 0) return Status::FromErrno("rename", from, to, ENOENT);
  Change change{Change::Kind::kRename, from, to, nullptr};
  // Must come before the push below, which moves change away.
  Apply(change, entries_);
  unsyncedChanges_.push_back(std::move(change));
  return Status();
}

Status MemoryDisk::SyncDirectory(const std::string&) {
  durableEntries_ = entries_;
  // The durable entries now include these changes; replaying them could throw, for instance on a
  // rename whose old name is gone.
  unsyncedChanges_.clear();
  return Status();
}

Status MemoryDisk::CheckExists(const std::string& path) {
  return entries_.count(path) != 0 ? Status() : Status::FromErrno("stat", path, ENOENT);
}

}  // namespace ambrel::test
