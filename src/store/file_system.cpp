// The platform implementation of the store's file-system seam, the
// forwarding base for test doubles.
#include "store/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>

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
  OpenedFile OpenForWriting(const std::string& path) override {
    std::FILE* file;
    do {
      file = std::fopen(path.c_str(), "wbe");
    } while (file == nullptr && errno == EINTR);
    if (file == nullptr) return OpenedFile{nullptr, FailureFromErrno()};
    // Unbuffered, so the single write hands every byte to the system and its
    // outcome shows in the error indicator right after it, not later at the
    // flush or the close.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return OpenedFile{std::make_unique<PlatformWritableFile>(file), FileStatus{}};
  }

  ReadResult ReadWholeFile(const std::string& path) override {
    ReadResult result;
    ScopedDescriptor file(
        RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (file.get() < 0) {
      result.status = FailureFromErrno();
      return result;
    }
    struct stat status;
    if (::fstat(file.get(), &status) == 0 && status.st_size > 0) {
      result.bytes.reserve(static_cast<size_t>(status.st_size));
    }
    char buffer[1 << 16];
    for (;;) {
      const ssize_t count =
          RetryOnInterrupt([&] { return ::read(file.get(), buffer, sizeof buffer); });
      if (count == 0) return result;
      if (count < 0) {
        result.status = FailureFromErrno();
        result.bytes.clear();
        return result;
      }
      result.bytes.append(buffer, static_cast<size_t>(count));
    }
  }

  FileStatus Remove(const std::string& path) override {
    if (RetryOnInterrupt([&] { return ::unlink(path.c_str()); }) != 0) return FailureFromErrno();
    return FileStatus{};
  }

  FileStatus Rename(const std::string& from, const std::string& to) override {
    if (RetryOnInterrupt([&] { return std::rename(from.c_str(), to.c_str()); }) != 0) {
      return FailureFromErrno();
    }
    return FileStatus{};
  }

  FileStatus SyncDirectory(const std::string& path) override {
    const std::string directory = DirectoryOf(path);
    ScopedDescriptor handle(RetryOnInterrupt(
        [&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (handle.get() < 0) return FailureFromErrno();
    if (RetryOnInterrupt([&] { return ::fsync(handle.get()); }) != 0) return FailureFromErrno();
    return FileStatus{};
  }

  FileStatus CheckExists(const std::string& path) override {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) return FailureFromErrno();
    return FileStatus{};
  }
};

}  // namespace

OpenedFile ForwardingFileSystem::OpenForWriting(const std::string& path) {
  return target_.OpenForWriting(path);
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

FileSystem& PlatformFileSystem() {
  static PlatformFileSystemImpl platform;
  return platform;
}

}  // namespace ambrel
