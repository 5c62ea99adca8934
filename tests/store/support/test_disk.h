// The disks that store file tests run on, behind one interface: the
// platform's file system in a fresh working directory, or a MemoryDisk. A
// test prepares files, runs the store through fileSystem(), and compares
// Files() with the exact set of files it expects.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "store/file_system.h"
#include "store/support/memory_disk.h"
#include "support/working_directory.h"

namespace ambrel::test {

// Entry name to bytes; a directory reads as kDirectoryContent, a FIFO as
// kFifoContent, a symbolic link as LinkContent(its target), never followed.
using FileSet = std::map<std::string, std::string>;
inline const std::string kDirectoryContent = "<directory>";
inline const std::string kFifoContent = "<fifo>";
inline std::string LinkContent(const std::string& target) { return "<link to " + target + ">"; }

// Every entry of a real directory, as FileSet describes them.
FileSet FilesIn(const std::string& directory);

class TestDisk {
 public:
  virtual ~TestDisk() = default;
  virtual FileSystem& fileSystem() = 0;
  // Creates or replaces a file; durable at once on a memory disk.
  virtual void Put(const std::string& name, const std::string& bytes) = 0;
  // Every entry of the directory the store works in.
  virtual FileSet Files() = 0;
  virtual const char* Name() const = 0;
};

// The platform file system in a temporary working directory, removed again
// afterwards.
class PlatformTestDisk : public TestDisk {
 public:
  FileSystem& fileSystem() override { return PlatformFileSystem(); }
  void Put(const std::string& name, const std::string& bytes) override;
  FileSet Files() override;
  const char* Name() const override { return "platform"; }

 private:
  ScopedWorkingDirectory directory_;
};

class MemoryTestDisk : public TestDisk {
 public:
  FileSystem& fileSystem() override { return disk_; }
  void Put(const std::string& name, const std::string& bytes) override {
    disk_.PutDurable(name, bytes);
  }
  FileSet Files() override;
  const char* Name() const override { return "memory"; }
  MemoryDisk& disk() { return disk_; }

 private:
  MemoryDisk disk_;
};

enum class DiskKind { kPlatform, kMemory };
std::unique_ptr<TestDisk> MakeTestDisk(DiskKind kind);

// Names a parameterised test after its disk: "Platform" or "Memory".
std::string DiskKindName(const ::testing::TestParamInfo<DiskKind>& disk);

// Every entry of a FileSystem that is a MemoryDisk.
FileSet FilesOf(MemoryDisk& disk);

// A file set as one line for assertion messages: {name: "bytes", ...}.
std::string Describe(const FileSet& files);

// The content of a file through a seam, or nothing when it is absent.
std::optional<std::string> ContentOf(FileSystem& fileSystem, const std::string& name);

}  // namespace ambrel::test
