// The benchmarks' shared helpers.
#include "bench_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "ambrel/store_files.h"
#include "store/file_system.h"

namespace ambrel::bench {

void Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
  std::exit(1);
}

// Each constructor wraps its callback as a function of char**, so Take can call them all alike;
// values_ tells ReadOptions how many arguments must follow the name.
Option::Option(const char* name, std::function<void()> take)
    : name_(name), values_(0), take_([take = std::move(take)](char**) { take(); }) {}

Option::Option(const char* name, std::function<void(const char*)> take)
    : name_(name),
      values_(1),
      take_([take = std::move(take)](char** values) { take(values[0]); }) {}

Option::Option(const char* name, std::function<void(const char*, const char*)> take)
    : name_(name),
      values_(2),
      take_([take = std::move(take)](char** values) { take(values[0], values[1]); }) {}

void ReadOptions(int argc, char** argv, const std::vector<Option>& options, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto option = std::find_if(options.begin(), options.end(),
                                     [&](const Option& o) { return argument == o.name(); });
    // argc - 1 - i is how many arguments are left after this one: with argc 3 and i 2 it is 0, too
    // few for an option with one value.
    if (option == options.end() || argc - 1 - i < option->values()) {
      const bool help = argument == "--help" || argument == "-h";
      std::fputs(usage, help ? stdout : stderr);
      std::exit(help ? 0 : 2);
    }
    option->Take(argv + i + 1);
    // Steps over the values, so a value is never matched as an option name.
    i += option->values();
  }
}

int PositiveCount(const char* text, const char* option) {
  char* end = nullptr;
  // strtol leaves errno alone on success, so an old error would otherwise refuse a good number.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || errno != 0 || value < 1 || value > INT32_MAX) {
    Fail(std::string(option) + " needs a positive count");
  }
  return static_cast<int>(value);
}

std::vector<uint32_t> ParseCountList(const std::string& text) {
  std::vector<uint32_t> values;
  for (const char* p = text.c_str(); *p != 0;) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(p, &end, 10);
    if (end == p || value == 0 || value > UINT32_MAX || (*end != ',' && *end != 0)) {
      Fail("not a list of counts: " + text);
    }
    values.push_back(static_cast<uint32_t>(value));
    // For "1000,10000" the first pass stops at the comma and moves past it; the second stops at
    // the terminator, which ends the loop.
    p = *end == ',' ? end + 1 : end;
  }
  if (values.empty()) Fail("not a list of counts: " + text);
  return values;
}

void CheckCall(int result, const char* what) {
  if (result != 0) Fail(std::string(what) + ": " + std::strerror(errno));
}

void WriteFileOrFail(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!file.flush()) Fail("cannot write " + path);
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Figure Measure(int runs, const std::function<void()>& setup, const std::function<void()>& body) {
  std::vector<double> times;
  double spent = 0;
  // Only the body's time counts against the budget, and it is checked before a run, not during
  // one: with a body of 20 s the second run still starts at 20, and the loop ends at 40 with two
  // runs.
  for (int run = 0; run < runs && spent < MeasurementBudgetSeconds; ++run) {
    setup();
    const double start = Now();
    body();
    times.push_back(Now() - start);
    spent += times.back();
  }
  return MedianOf(std::move(times));
}

Figure MedianOf(std::vector<double> times) {
  if (times.empty()) return {};
  std::sort(times.begin(), times.end());
  const size_t middle = times.size() / 2;
  // Four times 1, 2, 4, 8 give middle 2 and the median (2 + 4) / 2 = 3; three times give the one
  // at index 1.
  const double median =
      times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
  return {median, static_cast<int>(times.size())};
}

Figure Measure(int runs, const std::function<void()>& body) {
  return Measure(
      runs, [] {}, body);
}

// Needs an existing store file, since the rename to the backup fails without one.
void WriteFlushAndSwap(const std::string& text, bool startWriteback) {
  const std::string path = AMBREL_STORE_FILE;
  const std::string pending = path + AMBREL_PENDING_SUFFIX;
  const std::string backup = path + AMBREL_BACKUP_SUFFIX;
  const int file = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file < 0) Fail("cannot create " + pending);
  size_t written = 0;
  while (written < text.size()) {
    const size_t length =
        startWriteback ? std::min(WritebackStep, text.size() - written) : text.size() - written;
    const ssize_t count = ::write(file, text.data() + written, length);
    // A short write goes round again from written; a count of 0 fails as well, or the loop could
    // spin without progress.
    if (count <= 0) Fail("cannot write " + pending);
    if (startWriteback) {
      ::sync_file_range(file, static_cast<off64_t>(written), count, SYNC_FILE_RANGE_WRITE);
    }
    written += static_cast<size_t>(count);
  }
  // The data must reach the disk before the renames, or a crash could leave the store's name on a
  // file without its contents.
  CheckCall(::fsync(file), "fsync");
  CheckCall(::close(file), "close");
  ::unlink(backup.c_str());
  // Until the next rename puts the new file in place, the old text is found only under the backup
  // name.
  CheckCall(std::rename(path.c_str(), backup.c_str()), "rename to backup");
  CheckCall(std::rename(pending.c_str(), path.c_str()), "rename into place");
  CheckCall(::unlink(backup.c_str()), "unlink backup");
  const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Syncing the directory makes the renames and the unlink last. When open fails, -1 is passed on
  // and errno is still the one open set.
  CheckCall(directory < 0 ? -1 : ::fsync(directory), "fsync directory");
  ::close(directory);
}

void SyncStoreFile() {
  const int file = ::open(AMBREL_STORE_FILE, O_RDONLY | O_CLOEXEC);
  if (file < 0) return;
  CheckCall(::fsync(file), "fsync store file");
  ::close(file);
  const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  CheckCall(directory < 0 ? -1 : ::fsync(directory), "fsync directory");
  ::close(directory);
}

void WriteSyncedStoreFile(const std::string& text) {
  WriteFileOrFail(AMBREL_STORE_FILE, text);
  SyncStoreFile();
}

namespace {
// volatile keeps the compiler from dropping the write in AcceptingHost, whose value nothing reads.
volatile uint32_t LastDeliveredLength = 0;
}  // namespace

int32_t AcceptingHost(HostMessage* message, HostMessageReply* reply, int32_t) {
  LastDeliveredLength = message->textLength;
  reply->status = 0;
  return 0;
}

size_t StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    // field has to include its colon: strtoul skips only blanks before the number, and it stops at
    // the unit after it.
    if (line.compare(0, length, field) == 0)
      return std::strtoul(line.c_str() + length, nullptr, 10);
  }
  return 0;
}

bool ResetPeakResidentSize() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear.flush());
}

PeakMemory PeakInChild(const std::function<void()>& body) {
  int channel[2];
  CheckCall(pipe(channel), "pipe");
  // Output still buffered would be copied into the child and printed a second time if the child
  // ended through Fail.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) Fail("cannot fork");
  if (child == 0) {
    ::close(channel[0]);
    // Free heap pages go back first, so the body's allocations show as growth instead of reusing
    // pages already counted.
    malloc_trim(0);
    const size_t addressBefore = StatusKilobytes("VmSize:");
    const size_t residentBefore = StatusKilobytes("VmRSS:");
    const bool resetWorked = ResetPeakResidentSize();
    body();
    const size_t addressPeak = StatusKilobytes("VmPeak:");
    const size_t residentPeak = StatusKilobytes("VmHWM:");
    PeakMemory peak;
    // The sizes are unsigned, so a peak below the start has to give 0 instead of wrapping; a
    // growth of 3072 kB gives 3.
    peak.addressSpaceMegabytes =
        static_cast<double>(addressPeak > addressBefore ? addressPeak - addressBefore : 0) / 1024;
    // Without the reset VmHWM may hold a peak from before body, so the field keeps its -1.
    if (resetWorked) {
      peak.residentMegabytes =
          static_cast<double>(residentPeak > residentBefore ? residentPeak - residentBefore : 0) /
          1024;
    }
    const ssize_t written = ::write(channel[1], &peak, sizeof peak);
    // _exit skips the exit handlers and the stdio buffers that the child copied from the parent.
    _exit(written == static_cast<ssize_t>(sizeof peak) ? 0 : 1);
  }
  ::close(channel[1]);
  PeakMemory peak;
  // The parent has closed its own write end, so a child that dies early gives end of file here
  // instead of a wait without end.
  const ssize_t got = ::read(channel[0], &peak, sizeof peak);
  ::close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != static_cast<ssize_t>(sizeof peak) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {};
  }
  return peak;
}

ScratchDirectory::ScratchDirectory(const std::string& parent, const std::string& prefix) {
  path_ = parent + "/" + prefix + ".XXXXXX";
  // mkdtemp replaces the six X's inside path_ itself, so path_ then holds the real name.
  if (mkdtemp(&path_[0]) == nullptr) Fail("cannot create a directory in " + parent);
  char previous[4096];
  if (getcwd(previous, sizeof previous) == nullptr) Fail("no working directory");
  previous_ = previous;
  CheckCall(chdir(path_.c_str()), "chdir");
}

ScratchDirectory::~ScratchDirectory() {
  // A relative path_ names the scratch directory only from the previous one, so nothing is removed
  // unless the return succeeds.
  if (chdir(previous_.c_str()) != 0) return;
  // The directory holds no subdirectories.
  if (DIR* directory = opendir(path_.c_str())) {
    while (const dirent* entry = readdir(directory)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") ::unlink((path_ + "/" + name).c_str());
    }
    closedir(directory);
  }
  ::rmdir(path_.c_str());
}

namespace {

std::string FirstLineWith(const char* path, const char* prefix) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.compare(0, std::strlen(prefix), prefix) == 0) {
      const size_t colon = line.find(':');
      // Skips the colon and the blank after it, so "model name : X" gives "X".
      return colon == std::string::npos ? line : line.substr(colon + 2);
    }
  }
  return "unknown";
}

}  // namespace

void PrintMachine(const std::string& directory) {
  struct utsname system;
  uname(&system);
  std::printf("machine: %s, %ld CPUs online, %s %s; build: %s, gcc %s\n",
              FirstLineWith("/proc/cpuinfo", "model name").c_str(), sysconf(_SC_NPROCESSORS_ONLN),
              system.sysname, system.release, sizeof(void*) == 4 ? "i386" : "x86_64", __VERSION__);
  struct statfs fileSystem;
  if (statfs(directory.c_str(), &fileSystem) == 0) {
    const unsigned long type = static_cast<unsigned long>(fileSystem.f_type);
    const char* name = type == 0xEF53       ? "ext2/3/4"
                       : type == 0x58465342 ? "xfs"
                       : type == 0x9123683E ? "btrfs"
                       : type == 0x01021994 ? "tmpfs"
                       : type == 0x794C7630 ? "overlayfs"
                                            : "other";
    std::printf("store directory on: %s (file system type 0x%lx)\n", name, type);
  }
}

std::string Thousands(uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so an insertion does not move the places still to come: 1234567 becomes
  // 1234,567 at i = 4 and 1,234,567 at i = 1, while 123 gets no comma.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(static_cast<size_t>(i), ",");
  }
  return digits;
}

std::string Seconds(double seconds) {
  char text[32];
  // The unit is chosen before rounding: 0.00025 gives 250.0 µs, and 0.99999 gives 1000.0 ms rather
  // than 1.00 s.
  if (seconds < 0.001) {
    std::snprintf(text, sizeof text, "%.1f µs", seconds * 1e6);
  } else if (seconds < 1) {
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  }
  return text;
}

std::string Megabytes(size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

}  // namespace ambrel::bench
