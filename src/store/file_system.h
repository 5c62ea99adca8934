// The one narrow seam between the store and the disk. Every file operation of
// the store file protocol (the crash-safe save, the backup-aware load, moving
// damaged files aside) goes through a FileSystem, so that tests can fail any
// call, stop a save after any call as a killed process would, or model a disk
// that forgets unsynced data at a power loss. The platform implementation
// calls the C and POSIX file functions.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace ambrel {

// The outcome of one file-system call: the errno value the call failed with,
// or 0 on success.
struct FileStatus {
  int error = 0;
  bool ok() const { return error == 0; }
};

// A file opened for writing by FileSystem::OpenForWriting.
//
// Destroying a file that was not closed closes it and drops any failure: a
// save that was abandoned half-way still leaves no open descriptor behind.
// Whoever cares whether the bytes arrived calls Close and checks it.
class WritableFile {
 public:
  virtual ~WritableFile() = default;

  // Hands length bytes to the file in one call and returns how many it
  // accepted. Never retried inside: a shortfall, with or without the error
  // indicator, is for the caller to report. A failure sets the indicator.
  virtual size_t Write(const char* data, size_t length) = 0;

  // The stream's error indicator: ok while it is clear; otherwise the errno
  // of the failure that set it.
  virtual FileStatus ErrorIndicator() const = 0;

  // Returns once everything written so far is on the storage device, so that
  // it survives a power loss; or with the errno of the failure, in which case
  // nothing is known about what reached the device.
  virtual FileStatus FlushToDevice() = 0;

  // Closes the file. It is closed afterwards whatever the result; no other
  // call may follow. A failure means earlier writes may not have arrived.
  virtual FileStatus Close() = 0;
};

// What OpenForWriting hands back: a file on success, else null and the errno.
struct OpenedFile {
  std::unique_ptr<WritableFile> file;
  FileStatus status;
};

// What ReadWholeFile hands back: every byte of the file on success, else no
// bytes and the errno (ENOENT when there is no entry of that name).
struct ReadResult {
  std::string bytes;
  FileStatus status;
};

// The file operations of the store. Paths are used as given: a bare name
// resolves against the working directory. No method throws on a file
// failure; every outcome is in the result. Calls that the platform may
// interrupt with EINTR are retried inside, except the write, whose single
// call the store's protocol fixes, and the close, which on Linux has released
// the descriptor even when interrupted.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens path for writing as fopen mode "wb" does: created when missing,
  // truncated to zero bytes when it exists. On failure nothing is created.
  virtual OpenedFile OpenForWriting(const std::string& path) = 0;

  // Reads the whole file at path. Changes nothing on disk.
  virtual ReadResult ReadWholeFile(const std::string& path) = 0;

  // Removes the directory entry path (as unlink does). ENOENT when absent.
  virtual FileStatus Remove(const std::string& path) = 0;

  // Renames from to to, replacing an existing to in one step (as rename
  // does). ENOENT when from is absent; on failure both names are unchanged.
  virtual FileStatus Rename(const std::string& from, const std::string& to) = 0;

  // Makes every entry added, removed or renamed so far in the directory that
  // holds path survive a power loss. A new or renamed entry is not durable
  // until its directory has been synced, even when its file content is.
  virtual FileStatus SyncDirectory(const std::string& path) = 0;

  // Whether any directory entry named path exists (a file, a directory, a
  // dangling link): ok when one does, ENOENT when none does, any other errno
  // when it cannot be told.
  virtual FileStatus CheckExists(const std::string& path) = 0;
};

// A FileSystem that passes every call to another one: the base of test
// doubles that change one or two calls and leave the rest alone.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}

  OpenedFile OpenForWriting(const std::string& path) override;
  ReadResult ReadWholeFile(const std::string& path) override;
  FileStatus Remove(const std::string& path) override;
  FileStatus Rename(const std::string& from, const std::string& to) override;
  FileStatus SyncDirectory(const std::string& path) override;
  FileStatus CheckExists(const std::string& path) override;

  FileSystem& target() const { return target_; }

 private:
  FileSystem& target_;
};

// The platform's file system: stdio for the written file, POSIX calls for the
// rest. One instance for the whole process; it holds no state.
FileSystem& PlatformFileSystem();

}  // namespace ambrel
