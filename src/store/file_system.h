// The one narrow seam between the store and the disk. Every file operation of
// the store file protocol (the crash-safe save, the backup-aware load, moving
// damaged files aside) goes through a FileSystem, so that tests can fail any
// call, stop a save after any call as a killed process would, or model a disk
// that forgets unsynced data at a power loss. The platform implementation
// calls the C and POSIX file functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "store/status.h"

namespace ambrel {

// Every call answers a Status (store/status.h) that names the call and the
// file; its error() is the errno the platform reported. ReadWholeFile and
// OpenForReading fail with NotRegularFile for an entry that is not a regular
// file: nothing is read from it, so a FIFO or a device never blocks the call.

// The largest file ReadWholeFile reads: 1 GiB, well above the store of the
// largest site; anything beyond it is not a store file (a device, a runaway
// tool) and would exhaust a 32-bit process's address space.
inline constexpr long long MaxReadableFileBytes = 1LL << 30;

// The step in which the platform's writable file hands bytes to the system
// and starts their writeback: small enough that the device starts writing
// while the rest is still being copied, large enough that the requests cost
// nothing beside the copying.
inline constexpr size_t WritebackStep = size_t{1} << 20;

// A file's status as its descriptor reports it: the file (device and
// inode), its size and its modification and change times (64 bits wide on
// both builds). Not a proof that the bytes are unchanged: where a file
// system keeps coarse times an edit of the same length shows in none of
// them, so nothing here stands in for reading the bytes.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified[2] = {0, 0};  // seconds, nanoseconds
  int64_t changed[2] = {0, 0};   // seconds, nanoseconds
};

// A regular file opened for reading by FileSystem::OpenForReading.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;

  // The file's identity as it was when it was opened.
  virtual const FileIdentity& Identity() const = 0;

  // Reads up to length bytes from offset into data and returns how many it
  // read, fewer only at the file's end or after a read that failed (status).
  struct ReadCount {
    size_t count = 0;
    Status status;
  };
  virtual ReadCount ReadAt(uint64_t offset, char* data, size_t length) = 0;

  // The platform descriptor of the file, for a kernel copy out of it; -1
  // when there is none (a test double).
  virtual int Descriptor() const { return -1; }
};

// A file opened for writing by FileSystem::OpenForWriting.
//
// Destroying a file that was not closed closes it and ignores any failure: a
// save that was abandoned half-way still leaves no open descriptor behind.
// Whoever cares whether the bytes arrived calls Close and checks it.
class WritableFile {
 public:
  virtual ~WritableFile() = default;

  // Hands length bytes to the file and returns how many it accepted (the
  // platform's file hands them on in steps and stops at the first step the
  // system does not take whole). Never retried inside: a shortfall, with or
  // without the error indicator, is for the caller to report. A failure sets
  // the indicator.
  virtual size_t Write(const char* data, size_t length) = 0;

  // Appends length bytes of source, from offset on, as Write appends bytes
  // from memory, and returns how many arrived. status is the failure of the
  // copy itself: a read that failed, a source that ended before offset +
  // length (EIO), or a kernel copy that failed; failures of the writes it
  // made show in the error indicator. This one reads through a buffer and
  // hands each piece to Write; the platform's file lets the kernel copy.
  struct CopyCount {
    size_t count = 0;
    Status status;
  };
  virtual CopyCount CopyFrom(ReadableFile& source, uint64_t offset, size_t length);

  // The stream's error indicator: ok while it is clear; otherwise the errno
  // of the failure that set it.
  virtual Status ErrorIndicator() const = 0;

  // Returns once everything written so far is on the storage device, so that
  // it survives a power loss; or with the errno of the failure, in which case
  // nothing is known about what reached the device.
  virtual Status FlushToDevice() = 0;

  // Closes the file. It is closed afterwards whatever the result; no other
  // call may follow. A failure means earlier writes may not have arrived.
  virtual Status Close() = 0;
};

// What OpenForWriting hands back: a file on success, else null and the failure.
struct OpenedFile {
  std::unique_ptr<WritableFile> file;
  Status status;
};

// What OpenForReading hands back: a file on success, else null and the failure.
struct OpenedForReading {
  std::unique_ptr<ReadableFile> file;
  Status status;
};

// What ReadWholeFile hands back: every byte of the file on success, else no
// bytes and the failure (NotFound when there is no entry of that name).
struct ReadResult {
  std::string bytes;
  Status status;
};

// The file operations of the store. Paths are relative to the directory
// FixDirectory fixed (the working directory before the first call). No method throws on a file
// failure; every outcome is in the result. Calls that the platform may
// interrupt with EINTR are retried inside, except the write, whose single
// call the store's protocol fixes, and the close, which on Linux has released
// the descriptor even when interrupted.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Fixes the directory every later call works in, and the name of the
  // store file in it, from storeName as it resolves now against the working
  // directory: a later change of the working directory moves nothing. When
  // storeName is a symbolic link, the directory is that of the file the link
  // finally points to and fixedName is that file's name, so the store file
  // and its companions lie beside the link's target and the link stays. A
  // link whose target cannot be resolved (missing, a loop, not searchable)
  // fails with that errno. Any failure leaves the previous directory fixed
  // and fixedName unchanged. Until the first call the working directory is
  // used as it is at each call.
  virtual Status FixDirectory(const std::string& storeName, std::string& fixedName) = 0;

  // Creates path anew for writing: whatever entry has that name (a file, a
  // link, a FIFO) is removed first, never opened, and a directory there fails
  // the call (EISDIR). The new file gets the permission bits of the file at
  // permissionsFrom before any byte is written, and its owner and group where
  // the process may set them (else the process's own); when there is no
  // such file, the default mode 0666 less the umask. On failure nothing is
  // left at path.
  virtual OpenedFile OpenForWriting(const std::string& path,
                                    const std::string& permissionsFrom) = 0;

  // Reads the whole file at path: without following a symbolic link and
  // without ever blocking. Changes nothing on disk. Fails with ENOENT when
  // there is no entry of that name; ELOOP for a link; NotRegularFile for a
  // FIFO, device, socket or directory; EFBIG for a file larger than
  // MaxReadableFileBytes; EIO when the file ends before the size it had
  // when opened; any other errno of the open or a read as it came.
  virtual ReadResult ReadWholeFile(const std::string& path) = 0;

  // Opens the regular file at path for reading, without following a
  // symbolic link and without blocking, and takes its identity. Fails as
  // ReadWholeFile does for what is not a regular file.
  virtual OpenedForReading OpenForReading(const std::string& path) = 0;

  // Removes the directory entry path (as unlink does). ENOENT when absent.
  virtual Status Remove(const std::string& path) = 0;

  // Renames from to to, replacing an existing to in one step (as rename
  // does). ENOENT when from is absent; on failure both names are unchanged.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;

  // Makes every entry added, removed or renamed so far in the directory that
  // holds path survive a power loss. A new or renamed entry is not durable
  // until its directory has been synced, even when its file content is.
  virtual Status SyncDirectory(const std::string& path) = 0;

  // Whether any directory entry named path exists (a file, a directory, a
  // dangling link): ok when one does, ENOENT when none does, any other errno
  // when it cannot be told.
  virtual Status CheckExists(const std::string& path) = 0;
};

// The platform's file system: stdio for the written file, POSIX calls on the
// fixed directory's descriptor for the rest. Each instance holds its own
// fixed directory (an O_PATH descriptor, closed with the instance).
std::unique_ptr<FileSystem> NewPlatformFileSystem();

// One platform file system shared by the process, for tools and tests. It
// holds no directory: its FixDirectory resolves a linked store name (to the
// target's path) and every call works in the working directory of the
// moment, so one user's Open never moves another's files.
FileSystem& PlatformFileSystem();

}  // namespace ambrel
