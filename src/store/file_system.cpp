// The platform implementation of the store's file-system seam, the
// forwarding base for test doubles. Every call after FixDirectory works
// through the fixed directory's descriptor (openat, renameat, unlinkat,
// fstatat), so the store stays where it was opened.
#include "store/file_system.h"

#include <fcntl.h>
#include <linux/stat.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace ambrel {
namespace {

// The buffer through which the plain copy reads and writes: one writeback
// step, so that a copy holds little memory and each write is a whole step.
constexpr size_t CopyBufferBytes = WritebackStep;

// Repeats a POSIX call while a signal interrupts it before it did anything.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// The failure of the platform call just made on path, by its errno (EIO
// when it left none: a call that failed without saying why still fails).
Status Failed(const char* call, const std::string& path) {
  return Status::FromErrno(call, path, errno);
}

// The directory entry that holds path: the text before its last slash, or the
// working directory for a bare name.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The entry name within its directory: the text after the last slash.
std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What the store reads of a file's status.
struct FileFacts {
  uint32_t mode = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
  FileIdentity identity;
};

#if defined(__i386__)
// The kernel's stat64 record of 32-bit x86, for the fallback below: its
// times are 32 bits wide, which the kernel truncates rather than refuses.
struct KernelStat64 {
  unsigned long long device;
  unsigned char pad0[4];
  unsigned long shortInode;
  unsigned int mode;
  unsigned int links;
  unsigned long owner;
  unsigned long group;
  unsigned long long specialDevice;
  unsigned char pad3[4];
  long long size;
  unsigned long blockSize;
  unsigned long long blocks;
  unsigned long times[6];  // access, modification, change: seconds, nanoseconds
  unsigned long long inode;
};
static_assert(sizeof(KernelStat64) == 96, "the kernel's stat64 record");
#endif

// The status of path in directory, or of directory itself when path is
// empty, as fstatat with flags would give it; 0, or -1 and errno. Asked
// with statx through the system call itself, whose times are 64 bits wide
// on both builds: the C library's stat of a 32-bit build fails with
// EOVERFLOW for a file whose times lie past 2038, which no call of the
// store may do. A kernel without statx (ENOSYS) is asked with the stat
// call of the kernel's own record, whose wide size and inode are all the
// store needs, and whose times cannot fail it: on a 32-bit build they are
// truncated to 32 bits there.
int StatAt(int directory, const char* path, int flags, FileFacts& facts) {
  if (*path == '\0') flags |= AT_EMPTY_PATH;
  struct statx status {};
  if (::syscall(SYS_statx, directory, path, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS,
                &status) == 0) {
    facts.mode = status.stx_mode;
    facts.owner = status.stx_uid;
    facts.group = status.stx_gid;
    facts.identity.device = (uint64_t{status.stx_dev_major} << 32) | status.stx_dev_minor;
    facts.identity.inode = status.stx_ino;
    facts.identity.size = status.stx_size;
    facts.identity.modified[0] = status.stx_mtime.tv_sec;
    facts.identity.modified[1] = status.stx_mtime.tv_nsec;
    facts.identity.changed[0] = status.stx_ctime.tv_sec;
    facts.identity.changed[1] = status.stx_ctime.tv_nsec;
    return 0;
  }
  if (errno != ENOSYS) return -1;
#if defined(__i386__)
  KernelStat64 old{};
  if (::syscall(SYS_fstatat64, directory, path, &old, flags) != 0) return -1;
  facts.mode = old.mode;
  facts.owner = static_cast<uint32_t>(old.owner);
  facts.group = static_cast<uint32_t>(old.group);
  facts.identity.device = old.device;
  facts.identity.inode = old.inode;
  facts.identity.size = static_cast<uint64_t>(old.size);
  facts.identity.modified[0] = static_cast<int64_t>(old.times[2]);
  facts.identity.modified[1] = static_cast<int64_t>(old.times[3]);
  facts.identity.changed[0] = static_cast<int64_t>(old.times[4]);
  facts.identity.changed[1] = static_cast<int64_t>(old.times[5]);
#else
  struct stat old {};
  if (::syscall(SYS_newfstatat, directory, path, &old, flags) != 0) return -1;
  facts.mode = old.st_mode;
  facts.owner = old.st_uid;
  facts.group = old.st_gid;
  facts.identity.device = old.st_dev;
  facts.identity.inode = old.st_ino;
  facts.identity.size = static_cast<uint64_t>(old.st_size);
  facts.identity.modified[0] = old.st_mtim.tv_sec;
  facts.identity.modified[1] = old.st_mtim.tv_nsec;
  facts.identity.changed[0] = old.st_ctim.tv_sec;
  facts.identity.changed[1] = old.st_ctim.tv_nsec;
#endif
  return 0;
}

class PlatformReadableFile : public ReadableFile {
 public:
  PlatformReadableFile(int descriptor, const FileIdentity& identity, std::string path)
      : descriptor_(descriptor), identity_(identity), path_(std::move(path)) {}
  ~PlatformReadableFile() override { ::close(descriptor_); }
  PlatformReadableFile(const PlatformReadableFile&) = delete;
  PlatformReadableFile& operator=(const PlatformReadableFile&) = delete;

  const FileIdentity& Identity() const override { return identity_; }

  ReadCount ReadAt(uint64_t offset, char* data, size_t length) override {
    ReadCount result;
    while (result.count < length) {
      const ssize_t count = RetryOnInterrupt([&] {
        return ::pread(descriptor_, data + result.count, length - result.count,
                       static_cast<off_t>(offset + result.count));
      });
      if (count < 0) {
        result.status = Failed("read", path_);
        break;
      }
      if (count == 0) break;
      result.count += static_cast<size_t>(count);
    }
    return result;
  }

  int Descriptor() const override { return descriptor_; }

 private:
  const int descriptor_;
  const FileIdentity identity_;
  const std::string path_;
};

class PlatformWritableFile : public WritableFile {
 public:
  PlatformWritableFile(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  ~PlatformWritableFile() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  PlatformWritableFile(const PlatformWritableFile&) = delete;
  PlatformWritableFile& operator=(const PlatformWritableFile&) = delete;

  // Handed to the system a step at a time, each step's writeback started
  // once it is written (see StartWriteback).
  size_t Write(const char* data, size_t length) override {
    assert(file_ != nullptr);
    size_t written = 0;
    while (written < length) {
      const size_t step = std::min(length - written, WritebackStep);
      errno = 0;
      const size_t accepted = std::fwrite(data + written, 1, step, file_);
      written += accepted;
      end_ += accepted;
      // Kept now: the error indicator is read later, and errno by then may
      // belong to some other call.
      if (std::ferror(file_)) writeError_ = errno != 0 ? errno : EIO;
      if (accepted < step) break;
      StartWriteback();
    }
    return written;
  }

  // The kernel copies from the source's page cache into this file's, with
  // no pass through the process's memory; where it cannot (another file
  // system, an old kernel, a source without a descriptor) the bytes go
  // through a buffer. The file is unbuffered, so the descriptor's position
  // is the end of what was written.
  CopyCount CopyFrom(ReadableFile& source, uint64_t offset, size_t length) override {
    assert(file_ != nullptr);
    if (source.Descriptor() < 0 || !kernelCopies_) {
      return WritableFile::CopyFrom(source, offset, length);
    }
    CopyCount result;
    off64_t from = static_cast<off64_t>(offset);
    while (result.count < length) {
      const size_t step = std::min(length - result.count, WritebackStep);
      const ssize_t count = RetryOnInterrupt([&] {
        // The system call itself: glibc has its wrapper only since 2.27.
        return static_cast<ssize_t>(::syscall(SYS_copy_file_range, source.Descriptor(), &from,
                                               fileno(file_), nullptr, step, 0u));
      });
      if (count > 0) {
        result.count += static_cast<size_t>(count);
        end_ += static_cast<uint64_t>(count);
        StartWriteback();
        continue;
      }
      if (count < 0 && result.count == 0 && KernelCannotCopy(errno)) {
        kernelCopies_ = false;
        return WritableFile::CopyFrom(source, offset, length);
      }
      // The source ended early, or the copy failed.
      result.status = Status::FromErrno("copy into", path_, count == 0 ? EIO : errno);
      break;
    }
    return result;
  }

  Status ErrorIndicator() const override {
    assert(file_ != nullptr);
    if (!std::ferror(file_)) return Status();
    return Status::FromErrno("write", path_, writeError_);
  }

  Status FlushToDevice() override {
    assert(file_ != nullptr);
    if (std::fflush(file_) != 0) return Failed("flush", path_);
    if (RetryOnInterrupt([&] { return ::fsync(fileno(file_)); }) != 0) {
      return Failed("sync", path_);
    }
    return Status();
  }

  Status Close() override {
    assert(file_ != nullptr);
    // Not retried on EINTR: Linux releases the descriptor even then, and a
    // second close could hit a descriptor opened meanwhile.
    const int result = std::fclose(file_);
    file_ = nullptr;
    return result == 0 ? Status() : Failed("close", path_);
  }

 private:
  // The errors with which copy_file_range says it cannot copy between these
  // two files at all, before it copied anything.
  static bool KernelCannotCopy(int error) {
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP ||
           error == EBADF;
  }

  // Asks the system to start writing every whole step written since the
  // last request to the device, without waiting for it: the device then
  // writes while the rest of the file is still being produced, and
  // FlushToDevice waits for little more than the last step. Only a hint: a
  // refusal changes nothing, and the flush still reports every failure.
  void StartWriteback() {
    while (end_ - writebackFrom_ >= WritebackStep) {
      ::sync_file_range(fileno(file_), static_cast<off64_t>(writebackFrom_),
                        static_cast<off64_t>(WritebackStep), SYNC_FILE_RANGE_WRITE);
      writebackFrom_ += WritebackStep;
    }
  }

  std::FILE* file_;
  const std::string path_;
  int writeError_ = 0;
  bool kernelCopies_ = true;
  // Bytes written so far (the file is written from its start, in order),
  // and where the writeback not yet asked for begins.
  uint64_t end_ = 0;
  uint64_t writebackFrom_ = 0;
};

// Closes a descriptor when it leaves scope.
class ScopedDescriptor {
 public:
  explicit ScopedDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~ScopedDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

class PlatformFileSystemImpl : public FileSystem {
 public:
  // holdsDirectory false: FixDirectory resolves the store name only, and
  // every call works in the working directory as it is then.
  explicit PlatformFileSystemImpl(bool holdsDirectory) : holdsDirectory_(holdsDirectory) {}
  ~PlatformFileSystemImpl() override {
    if (directory_ != AT_FDCWD) ::close(directory_);
  }
  PlatformFileSystemImpl(const PlatformFileSystemImpl&) = delete;
  PlatformFileSystemImpl& operator=(const PlatformFileSystemImpl&) = delete;

  Status FixDirectory(const std::string& storeName, std::string& fixedName) override {
    std::string directory = DirectoryOf(storeName);
    std::string name = BaseNameOf(storeName);
    FileFacts status;
    if (StatAt(AT_FDCWD, storeName.c_str(), AT_SYMLINK_NOFOLLOW, status) == 0 &&
        S_ISLNK(status.mode)) {
      char* resolved = ::realpath(storeName.c_str(), nullptr);
      if (resolved == nullptr) return Failed("resolve", storeName);
      const std::string target = resolved;
      std::free(resolved);
      directory = DirectoryOf(target);
      name = BaseNameOf(target);
    }
    if (!holdsDirectory_) {
      fixedName = directory == "." ? name : directory + "/" + name;
      return Status();
    }
    const int handle = RetryOnInterrupt(
        [&] { return ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (handle < 0) return Failed("open directory", directory);
    if (directory_ != AT_FDCWD) ::close(directory_);
    directory_ = handle;
    fixedName = name;
    return Status();
  }

  OpenedFile OpenForWriting(const std::string& path, const std::string& permissionsFrom) override {
    // Whatever is at the name goes first, so that the exclusive create below
    // never opens an existing file, link or FIFO.
    if (::unlinkat(directory_, path.c_str(), 0) != 0 && errno != ENOENT) {
      return OpenedFile{nullptr, Failed("remove", path)};
    }
    FileFacts model;
    bool hasModel = true;
    if (StatAt(directory_, permissionsFrom.c_str(), AT_SYMLINK_NOFOLLOW, model) != 0) {
      // Without knowing the store file's mode the new file could be readable
      // by more users than it allowed.
      if (errno != ENOENT) return OpenedFile{nullptr, Failed("stat", permissionsFrom)};
      hasModel = false;
    }
    const int descriptor = RetryOnInterrupt([&] {
      return ::openat(directory_, path.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                      hasModel ? S_IRUSR | S_IWUSR : DefaultMode);
    });
    if (descriptor < 0) return OpenedFile{nullptr, Failed("create", path)};
    Status status;
    if (hasModel) status = TakeOwnerAndMode(descriptor, model, path);
    std::FILE* file = status.ok() ? ::fdopen(descriptor, "wb") : nullptr;
    if (file == nullptr) {
      if (status.ok()) status = Failed("open", path);
      ::close(descriptor);
      ::unlinkat(directory_, path.c_str(), 0);
      return OpenedFile{nullptr, status};
    }
    // Unbuffered, so the single write hands every byte to the system and its
    // outcome shows in the error indicator right after it, not later at the
    // flush or the close.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return OpenedFile{std::make_unique<PlatformWritableFile>(file, path), Status()};
  }

  ReadResult ReadWholeFile(const std::string& path) override {
    ReadResult result;
    // Non-blocking: opening a FIFO without a writer, or a device, returns at
    // once; the kind check below keeps either from being read.
    ScopedDescriptor file(RetryOnInterrupt([&] {
      return ::openat(directory_, path.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    if (file.get() < 0) {
      result.status = Failed("open", path);
      return result;
    }
    FileFacts status;
    if (StatAt(file.get(), "", 0, status) != 0) {
      result.status = Failed("stat", path);
      return result;
    }
    const long long size = static_cast<long long>(status.identity.size);
    if (!S_ISREG(status.mode)) {
      result.status = Status::FromErrno("read", path, NotRegularFile);
      return result;
    }
    if (size > MaxReadableFileBytes) {
      result.status = Status::FromErrno("read", path, EFBIG);
      return result;
    }
    result.bytes.reserve(static_cast<size_t>(size));
    char buffer[1 << 16];
    for (;;) {
      const ssize_t count =
          RetryOnInterrupt([&] { return ::read(file.get(), buffer, sizeof buffer); });
      if (count < 0) {
        result.status = Failed("read", path);
        break;
      }
      if (count == 0) {
        // Cut short under the reader: what was read is not the file.
        if (static_cast<long long>(result.bytes.size()) < size) {
          result.status = Status::FromErrno("read", path, EIO);
        }
        break;
      }
      if (static_cast<long long>(result.bytes.size()) + count > MaxReadableFileBytes) {
        result.status = Status::FromErrno("read", path, EFBIG);
        break;
      }
      result.bytes.append(buffer, static_cast<size_t>(count));
    }
    if (!result.status.ok()) std::string().swap(result.bytes);
    return result;
  }

  OpenedForReading OpenForReading(const std::string& path) override {
    OpenedForReading result;
    const int descriptor = RetryOnInterrupt([&] {
      return ::openat(directory_, path.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (descriptor < 0) {
      result.status = Failed("open", path);
      return result;
    }
    FileFacts status;
    if (StatAt(descriptor, "", 0, status) != 0) {
      result.status = Failed("stat", path);
    } else if (!S_ISREG(status.mode)) {
      result.status = Status::FromErrno("open", path, NotRegularFile);
    }
    if (!result.status.ok()) {
      ::close(descriptor);
      return result;
    }
    try {
      result.file = std::make_unique<PlatformReadableFile>(descriptor, status.identity, path);
    } catch (...) {
      ::close(descriptor);
      throw;
    }
    return result;
  }

  Status Remove(const std::string& path) override {
    if (RetryOnInterrupt([&] { return ::unlinkat(directory_, path.c_str(), 0); }) != 0) {
      return Failed("remove", path);
    }
    return Status();
  }

  Status Rename(const std::string& from, const std::string& to) override {
    if (RetryOnInterrupt(
            [&] { return ::renameat(directory_, from.c_str(), directory_, to.c_str()); }) != 0) {
      return Status::FromErrno("rename", from, to, errno);
    }
    return Status();
  }

  Status SyncDirectory(const std::string& path) override {
    const std::string directory = DirectoryOf(path);
    // An O_PATH descriptor cannot be synced: the directory is opened for
    // reading through it.
    ScopedDescriptor handle(RetryOnInterrupt([&] {
      return ::openat(directory_, directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
    if (handle.get() < 0) return Failed("open directory", directory);
    if (RetryOnInterrupt([&] { return ::fsync(handle.get()); }) != 0) {
      return Failed("sync directory", directory);
    }
    return Status();
  }

  Status CheckExists(const std::string& path) override {
    FileFacts status;
    if (StatAt(directory_, path.c_str(), AT_SYMLINK_NOFOLLOW, status) != 0) {
      return Failed("stat", path);
    }
    return Status();
  }

 private:
  // The mode of a first store file, before the umask: fopen's "wb".
  static constexpr mode_t DefaultMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

  // Gives the new file the store file's owner and group where the process
  // may (EPERM leaves its own), then the store file's permission bits exactly,
  // whatever the umask. The owner first: changing it may clear mode bits.
  static Status TakeOwnerAndMode(int descriptor, const FileFacts& model, const std::string& path) {
    FileFacts created;
    if (StatAt(descriptor, "", 0, created) != 0) return Failed("stat", path);
    if ((created.owner != model.owner || created.group != model.group) &&
        ::fchown(descriptor, model.owner, model.group) != 0 && errno != EPERM) {
      return Failed("change the owner of", path);
    }
    if (::fchmod(descriptor, model.mode & 07777) != 0) return Failed("change the mode of", path);
    return Status();
  }

  const bool holdsDirectory_;
  // The fixed directory, or AT_FDCWD before the first FixDirectory.
  int directory_ = AT_FDCWD;
};

}  // namespace

WritableFile::CopyCount WritableFile::CopyFrom(ReadableFile& source, uint64_t offset,
                                               size_t length) {
  std::vector<char> buffer(std::min(length, CopyBufferBytes));
  CopyCount result;
  while (result.count < length) {
    const ReadableFile::ReadCount read = source.ReadAt(
        offset + result.count, buffer.data(), std::min(buffer.size(), length - result.count));
    if (!read.status.ok() || read.count == 0) {
      // A source that ends before offset + length is cut short.
      result.status =
          read.status.ok() ? Status::FromErrno("read", "the copy's source", EIO) : read.status;
      break;
    }
    const size_t written = Write(buffer.data(), read.count);
    result.count += written;
    if (written != read.count || !ErrorIndicator().ok()) break;
  }
  return result;
}

std::unique_ptr<FileSystem> NewPlatformFileSystem() {
  return std::make_unique<PlatformFileSystemImpl>(true);
}

FileSystem& PlatformFileSystem() {
  static PlatformFileSystemImpl platform(false);
  return platform;
}

}  // namespace ambrel
