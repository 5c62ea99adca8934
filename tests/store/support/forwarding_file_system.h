// A file system that passes every call to another one: the base of test
// doubles that change one or two calls and leave the rest alone.
#pragma once

#include <string>

#include "store/file_system.h"

namespace ambrel {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}

  Status FixDirectory(const std::string& storeName, std::string& fixedName) override;
  OpenedFile OpenForWriting(const std::string& path, const std::string& permissionsFrom) override;
  ReadResult ReadWholeFile(const std::string& path) override;
  OpenedForReading OpenForReading(const std::string& path) override;
  Status Remove(const std::string& path) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status SyncDirectory(const std::string& path) override;
  Status CheckExists(const std::string& path) override;

  FileSystem& target() const { return target_; }

 private:
  FileSystem& target_;
};

}  // namespace ambrel
