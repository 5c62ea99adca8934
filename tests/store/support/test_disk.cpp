// The two test disks and their listings.
#include "store/support/test_disk.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "host_double.h"

namespace ambrel::test {

// The name is relative and resolves against the working directory, which directory_ has made the
// current one, so the file lands where Files() looks.
void PlatformTestDisk::Put(const std::string& name, const std::string& bytes) {
  WriteFile(name, bytes);
}

FileSet FilesIn(const std::string& directory) {
  FileSet files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    // Taken without following links, so a link whose target is gone is still listed, and a link to
    // a directory is not mistaken for one.
    const auto status = entry.symlink_status();
    if (std::filesystem::is_symlink(status)) {
      files[name] = LinkContent(std::filesystem::read_symlink(entry.path()).string());
    } else if (std::filesystem::is_fifo(status)) {
      // Opening a FIFO to read can block until a writer appears, so this case must come before
      // ReadFile.
      files[name] = kFifoContent;
    } else if (std::filesystem::is_directory(status)) {
      files[name] = kDirectoryContent;
    } else {
      files[name] = ReadFile(entry.path().string());
    }
  }
  return files;
}

FileSet PlatformTestDisk::Files() { return FilesIn(directory_.path()); }

FileSet FilesOf(MemoryDisk& disk) {
  FileSet files;
  for (const std::string& name : disk.Names()) files[name] = *ContentOf(disk, name);
  return files;
}

FileSet MemoryTestDisk::Files() { return FilesOf(disk_); }

std::unique_ptr<TestDisk> MakeTestDisk(DiskKind kind) {
  if (kind == DiskKind::kPlatform) return std::make_unique<PlatformTestDisk>();
  return std::make_unique<MemoryTestDisk>();
}

std::string DiskKindName(const ::testing::TestParamInfo<DiskKind>& disk) {
  return disk.param == DiskKind::kPlatform ? "Platform" : "Memory";
}

std::string Describe(const FileSet& files) {
  std::string text = "{";
  for (const auto& [name, bytes] : files) {
    // The opening brace alone has size 1, so the first entry gets no comma: two files give {a:
    // "x", b: "y"} and an empty set gives {}.
    if (text.size() > 1) text += ", ";
    text += name + ": \"";
    text += host_double::Printable(bytes, 80) + "\"";
  }
  return text + "}";
}

std::optional<std::string> ContentOf(FileSystem& fileSystem, const std::string& name) {
  ReadResult read = fileSystem.ReadWholeFile(name);
  // Absence alone becomes an empty optional; another read failure throws, so a test cannot take an
  // unreadable file for a missing one.
  if (read.status.IsNotFound()) return std::nullopt;
  if (!read.status.ok()) throw std::runtime_error("cannot read " + name);
  return std::move(read.bytes);
}

}  // namespace ambrel::test
