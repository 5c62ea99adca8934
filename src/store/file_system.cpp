// The platform implementation of the store's file-system seam, the
// forwarding base for test doubles. Every call after FixDirectory works
// through the fixed directory's descriptor (openat, renameat, unlinkat,
// fstatat), so the store stays where it was opened.
#include "store/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ambrel {
namespace {

// Repeats a POSIX call while a signal interrupts it before it did anything.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// The errno of a failure, never 0: a platform call that failed without saying
// why still has to read as a failure.
FileStatus FailureFromErrno() { return FileStatus{errno != 0 ? errno : EIO}; }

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

class PlatformWritableFile : public WritableFile {
 public:
  explicit PlatformWritableFile(std::FILE* file) : file_(file) {}
  ~PlatformWritableFile() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  PlatformWritableFile(const PlatformWritableFile&) = delete;
  PlatformWritableFile& operator=(const PlatformWritableFile&) = delete;

  size_t Write(const char* data, size_t length) override {
    assert(file_ != nullptr);
    errno = 0;
    const size_t written = std::fwrite(data, 1, length, file_);
    // Kept now: the error indicator is read later, and errno by then may
    // belong to some other call.
    if (std::ferror(file_)) writeError_ = FailureFromErrno().error;
    return written;
  }

  FileStatus ErrorIndicator() const override {
    assert(file_ != nullptr);
    if (!std::ferror(file_)) return FileStatus{};
    return FileStatus{writeError_ != 0 ? writeError_ : EIO};
  }

  FileStatus FlushToDevice() override {
    assert(file_ != nullptr);
    if (std::fflush(file_) != 0) return FailureFromErrno();
    if (RetryOnInterrupt([&] { return ::fsync(fileno(file_)); }) != 0) return FailureFromErrno();
    return FileStatus{};
  }

  FileStatus Close() override {
    assert(file_ != nullptr);
    // Not retried on EINTR: Linux releases the descriptor even then, and a
    // second close could hit a descriptor opened meanwhile.
    const int result = std::fclose(file_);
    file_ = nullptr;
    return result == 0 ? FileStatus{} : FailureFromErrno();
  }

 private:
  std::FILE* file_;
  int writeError_ = 0;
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

  FileStatus FixDirectory(const std::string& storeName, std::string& fixedName) override {
    std::string directory = DirectoryOf(storeName);
    std::string name = BaseNameOf(storeName);
    struct stat status;
    if (::lstat(storeName.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
      char* resolved = ::realpath(storeName.c_str(), nullptr);
      if (resolved == nullptr) return FailureFromErrno();
      const std::string target = resolved;
      std::free(resolved);
      directory = DirectoryOf(target);
      name = BaseNameOf(target);
    }
    if (!holdsDirectory_) {
      fixedName = directory == "." ? name : directory + "/" + name;
      return FileStatus{};
    }
    const int handle = RetryOnInterrupt(
        [&] { return ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (handle < 0) return FailureFromErrno();
    if (directory_ != AT_FDCWD) ::close(directory_);
    directory_ = handle;
    fixedName = name;
    return FileStatus{};
  }

  OpenedFile OpenForWriting(const std::string& path, const std::string& permissionsFrom) override {
    // Whatever is at the name goes first, so that the exclusive create below
    // never opens an existing file, link or FIFO.
    if (::unlinkat(directory_, path.c_str(), 0) != 0 && errno != ENOENT) {
      return OpenedFile{nullptr, FailureFromErrno()};
    }
    struct stat model;
    bool hasModel = true;
    if (::fstatat(directory_, permissionsFrom.c_str(), &model, AT_SYMLINK_NOFOLLOW) != 0) {
      // Without knowing the store file's mode the new file could be readable
      // by more users than it allowed.
      if (errno != ENOENT) return OpenedFile{nullptr, FailureFromErrno()};
      hasModel = false;
    }
    const int descriptor = RetryOnInterrupt([&] {
      return ::openat(directory_, path.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                      hasModel ? S_IRUSR | S_IWUSR : DefaultMode);
    });
    if (descriptor < 0) return OpenedFile{nullptr, FailureFromErrno()};
    FileStatus status;
    if (hasModel) status = TakeOwnerAndMode(descriptor, model);
    std::FILE* file = status.ok() ? ::fdopen(descriptor, "wb") : nullptr;
    if (file == nullptr) {
      if (status.ok()) status = FailureFromErrno();
      ::close(descriptor);
      ::unlinkat(directory_, path.c_str(), 0);
      return OpenedFile{nullptr, status};
    }
    // Unbuffered, so the single write hands every byte to the system and its
    // outcome shows in the error indicator right after it, not later at the
    // flush or the close.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return OpenedFile{std::make_unique<PlatformWritableFile>(file), FileStatus{}};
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
      result.status = FailureFromErrno();
      return result;
    }
    struct stat status;
    if (::fstat(file.get(), &status) != 0) {
      result.status = FailureFromErrno();
      return result;
    }
    if (!S_ISREG(status.st_mode)) {
      result.status = FileStatus{NotRegularFile};
      return result;
    }
    if (status.st_size > MaxReadableFileBytes) {
      result.status = FileStatus{EFBIG};
      return result;
    }
    result.bytes.reserve(static_cast<size_t>(status.st_size));
    char buffer[1 << 16];
    for (;;) {
      const ssize_t count =
          RetryOnInterrupt([&] { return ::read(file.get(), buffer, sizeof buffer); });
      if (count < 0) {
        result.status = FailureFromErrno();
        break;
      }
      if (count == 0) {
        // Cut short under the reader: what was read is not the file.
        if (static_cast<long long>(result.bytes.size()) < status.st_size) {
          result.status = FileStatus{EIO};
        }
        break;
      }
      if (static_cast<long long>(result.bytes.size()) + count > MaxReadableFileBytes) {
        result.status = FileStatus{EFBIG};
        break;
      }
      result.bytes.append(buffer, static_cast<size_t>(count));
    }
    if (!result.status.ok()) std::string().swap(result.bytes);
    return result;
  }

  FileStatus Remove(const std::string& path) override {
    if (RetryOnInterrupt([&] { return ::unlinkat(directory_, path.c_str(), 0); }) != 0) {
      return FailureFromErrno();
    }
    return FileStatus{};
  }

  FileStatus Rename(const std::string& from, const std::string& to) override {
    if (RetryOnInterrupt(
            [&] { return ::renameat(directory_, from.c_str(), directory_, to.c_str()); }) != 0) {
      return FailureFromErrno();
    }
    return FileStatus{};
  }

  FileStatus SyncDirectory(const std::string& path) override {
    const std::string directory = DirectoryOf(path);
    // An O_PATH descriptor cannot be synced: the directory is opened for
    // reading through it.
    ScopedDescriptor handle(RetryOnInterrupt([&] {
      return ::openat(directory_, directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
    if (handle.get() < 0) return FailureFromErrno();
    if (RetryOnInterrupt([&] { return ::fsync(handle.get()); }) != 0) return FailureFromErrno();
    return FileStatus{};
  }

  FileStatus CheckExists(const std::string& path) override {
    struct stat status;
    if (::fstatat(directory_, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return FailureFromErrno();
    }
    return FileStatus{};
  }

 private:
  // The mode of a first store file, before the umask: fopen's "wb".
  static constexpr mode_t DefaultMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

  // Gives the new file the store file's owner and group where the process
  // may (EPERM leaves its own), then the store file's permission bits exactly,
  // whatever the umask. The owner first: changing it may clear mode bits.
  static FileStatus TakeOwnerAndMode(int descriptor, const struct stat& model) {
    struct stat created;
    if (::fstat(descriptor, &created) != 0) return FailureFromErrno();
    if ((created.st_uid != model.st_uid || created.st_gid != model.st_gid) &&
        ::fchown(descriptor, model.st_uid, model.st_gid) != 0 && errno != EPERM) {
      return FailureFromErrno();
    }
    if (::fchmod(descriptor, model.st_mode & 07777) != 0) return FailureFromErrno();
    return FileStatus{};
  }

  const bool holdsDirectory_;
  // The fixed directory, or AT_FDCWD before the first FixDirectory.
  int directory_ = AT_FDCWD;
};

}  // namespace

FileStatus ForwardingFileSystem::FixDirectory(const std::string& storeName,
                                              std::string& fixedName) {
  return target_.FixDirectory(storeName, fixedName);
}
OpenedFile ForwardingFileSystem::OpenForWriting(const std::string& path,
                                                const std::string& permissionsFrom) {
  return target_.OpenForWriting(path, permissionsFrom);
}
ReadResult ForwardingFileSystem::ReadWholeFile(const std::string& path) {
  return target_.ReadWholeFile(path);
}
FileStatus ForwardingFileSystem::Remove(const std::string& path) { return target_.Remove(path); }
FileStatus ForwardingFileSystem::Rename(const std::string& from, const std::string& to) {
  return target_.Rename(from, to);
}
FileStatus ForwardingFileSystem::SyncDirectory(const std::string& path) {
  return target_.SyncDirectory(path);
}
FileStatus ForwardingFileSystem::CheckExists(const std::string& path) {
  return target_.CheckExists(path);
}

std::unique_ptr<FileSystem> NewPlatformFileSystem() {
  return std::make_unique<PlatformFileSystemImpl>(true);
}

FileSystem& PlatformFileSystem() {
  static PlatformFileSystemImpl platform(false);
  return platform;
}

}  // namespace ambrel
