// A private working directory per fuzz process and whole-file helpers.
#include "support/scratch_files.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/property.h"

namespace ambrel::fuzz {
namespace {

// Empty until UseScratchDirectory has created and entered the directory; both the repeat-call
// guard and the removal at exit rely on that.
std::string scratchDirectory;

// Used both to name new directories and to recognise old ones, with the process id right behind
// it. The size minus 1 leaves out the NUL, giving 12 characters.
constexpr char Prefix[] = "ambrel-fuzz-";

// Everything in a scratch directory is a plain file the module or the target
// wrote.
void RemoveDirectoryAndFiles(const std::string& path) {
  if (DIR* directory = opendir(path.c_str())) {
    while (dirent* entry = readdir(directory)) {
      const std::string name = entry->d_name;
      // Doesn't descend: a subdirectory survives unlink, and the rmdir below then fails and leaves
      // the directory in place. Errors are ignored.
      if (name != "." && name != "..") unlink((path + "/" + name).c_str());
    }
    closedir(directory);
  }
  rmdir(path.c_str());
}

void RemoveScratchDirectory() {
  // Steps out of the directory before deleting it; when that fails, nothing is removed.
  if (scratchDirectory.empty() || chdir("/") != 0) return;
  RemoveDirectoryAndFiles(scratchDirectory);
}

// A process that crashed or was killed (as libFuzzer's fork mode ends its
// workers) left its directory behind; its name carries the process id.
void RemoveDirectoriesOfEndedProcesses(const std::string& base) {
  DIR* directory = opendir(base.c_str());
  if (directory == nullptr) return;
  while (dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name.compare(0, sizeof Prefix - 1, Prefix) != 0) continue;
    // strtol stops at the first non-digit, so "ambrel-fuzz-4711-delta-Ab12Cd" gives 4711. A name
    // without digits there gives 0 and is skipped below, which also keeps kill from addressing a
    // process group.
    const long pid = std::strtol(name.c_str() + sizeof Prefix - 1, nullptr, 10);
    // Signal 0 delivers nothing and just tests for the process. ESRCH means it is gone; a failure
    // with EPERM means it lives under another user, so its directory stays.
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      RemoveDirectoryAndFiles(base + "/" + name);
    }
  }
  closedir(directory);
}

bool IsWritableDirectory(const char* path) {
  struct stat info;
  // A null path, as from an unset variable, counts as unusable. Creating entries needs both write
  // and search permission.
  return path != nullptr && *path != '\0' && stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
         access(path, W_OK | X_OK) == 0;
}

std::string Absolute(const std::string& start, const std::string& path) {
  // With start "/work", "corpus" becomes "/work/corpus". An empty path stays empty, so a flag
  // without a value keeps its meaning.
  return path.empty() || path[0] == '/' ? path : start + "/" + path;
}

// Lives for the rest of the process, as libFuzzer's arguments do.
char* Keep(const std::string& text) {
  char* copy = new char[text.size() + 1];
  text.copy(copy, text.size());
  copy[text.size()] = '\0';
  return copy;
}

// The flags whose value is one path. (-seed_inputs, a list or an @file that
// fork mode passes to its workers with absolute paths, is left as it is.)
void MakePathsAbsolute(const std::string& start, int* argc, char*** argv) {
  static const char* const pathFlags[] = {"-dict=", "-artifact_prefix=", "-exact_artifact_path=",
                                          "-merge_control_file=", "-features_dir="};
  std::vector<char*> arguments(*argv, *argv + *argc);
  bool artifactPrefix = false;
  // Starts at 1 because argument 0 is the program's name.
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string argument = arguments[i];
    if (argument.empty()) continue;
    // libFuzzer takes arguments without a dash as corpus directories or input files; left
    // relative, they would be looked up in the scratch directory.
    if (argument[0] != '-') {
      arguments[i] = Keep(Absolute(start, argument));
      continue;
    }
    for (const char* flag : pathFlags) {
      const std::string prefix = flag;
      if (argument.compare(0, prefix.size(), prefix) != 0) continue;
      if (prefix == "-artifact_prefix=" || prefix == "-exact_artifact_path=") artifactPrefix = true;
      arguments[i] = Keep(prefix + Absolute(start, argument.substr(prefix.size())));
      break;
    }
  }
  // Without a prefix libFuzzer saves failing inputs in the working directory, which by then is the
  // scratch directory. The slash is needed since the prefix is put directly before the file name.
  if (!artifactPrefix) arguments.push_back(Keep("-artifact_prefix=" + start + "/"));
  char** kept = new char*[arguments.size() + 1];
  for (size_t i = 0; i < arguments.size(); ++i) kept[i] = arguments[i];
  // argv ends with a null pointer that argc doesn't count.
  kept[arguments.size()] = nullptr;
  *argc = static_cast<int>(arguments.size());
  *argv = kept;
}

std::string scratchPurpose;

}  // namespace

// Has to run before UseScratchDirectory, while the working directory is still the one that
// relative arguments refer to. It creates nothing itself.
void PrepareScratchDirectory(const char* purpose, int* argc, char*** argv) {
  std::vector<char> start(4096);
  if (getcwd(start.data(), start.size()) == nullptr) {
    PropertyBroken("scratch directory", "cannot read the working directory");
  }
  MakePathsAbsolute(start.data(), argc, argv);
  scratchPurpose = purpose;
}

void UseScratchDirectory() {
  // Later calls return at once, so it may be called for every input.
  if (!scratchDirectory.empty()) return;
  const char* base = std::getenv("TMPDIR");
  if (!IsWritableDirectory(base)) base = IsWritableDirectory("/dev/shm") ? "/dev/shm" : P_tmpdir;
  // Our own process id is alive, so a directory carrying it is passed over.
  RemoveDirectoriesOfEndedProcesses(base);
  std::string pattern = std::string(base) + "/" + Prefix + std::to_string(getpid()) + "-" +
                        scratchPurpose + "-XXXXXX";
  // mkdtemp overwrites the six X characters in place and needs a writable, NUL-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr || chdir(name.data()) != 0) {
    PropertyBroken("scratch directory", "cannot create or enter " + pattern);
  }
  scratchDirectory = name.data();
  // Runs on a normal exit but not after abort, so a broken property leaves the directory for a
  // later process to clear.
  std::atexit(RemoveScratchDirectory);
}

void RemoveAllFiles() {
  for (const auto& [name, bytes] : FilesInWorkingDirectory()) {
    // rmdir handles what unlink refuses, an empty directory; one with content stays.
    if (unlink(name.c_str()) != 0) rmdir(name.c_str());
  }
}

std::map<std::string, std::string> FilesInWorkingDirectory() {
  std::map<std::string, std::string> files;
  DIR* directory = opendir(".");
  if (directory == nullptr) PropertyBroken("scratch directory", "cannot list it");
  while (dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    std::string bytes;
    // lstat doesn't follow links, so a symbolic link is listed as a special file. The bracketed
    // markers stand in place of contents.
    if (lstat(name.c_str(), &info) != 0) {
      bytes = "<vanished>";
    } else if (!S_ISREG(info.st_mode)) {
      bytes = S_ISDIR(info.st_mode) ? "<directory>" : "<special file>";
    } else if (!ReadWholeFile(name, bytes)) {
      bytes = "<unreadable>";
    }
    files.emplace(name, std::move(bytes));
  }
  closedir(directory);
  return files;
}

// When the file can't be opened, bytes keeps its old value; after a read error it holds the part
// read so far.
bool ReadWholeFile(const std::string& name, std::string& bytes) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.clear();
  char buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
  // fread returns 0 both at the end and on an error, and ferror tells them apart.
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

void WriteWholeFile(const std::string& name, const std::string& bytes) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  const bool ok =
      file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes before the test of ok, so an opened file is closed even after a short write. Its
  // result counts because buffered bytes may fail to reach the disk only then.
  if (file == nullptr || std::fclose(file) != 0 || !ok) {
    PropertyBroken("scratch directory", "cannot write " + name);
  }
}

std::string DescribeChanges(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after) {
  std::string out;
  for (const auto& [name, bytes] : before) {
    auto found = after.find(name);
    if (found == after.end()) {
      // Contents are compared, not sizes, so a change of equal length is reported too, for example
      // as "10 -> 10 bytes".
      out += "  removed: " + name + "\n";
    } else if (found->second != bytes) {
      out += "  changed: " + name + " (" + std::to_string(bytes.size()) + " -> " +
             std::to_string(found->second.size()) + " bytes)\n";
    }
  }
  for (const auto& [name, bytes] : after) {
    if (before.count(name) == 0) {
      out += "  created: " + name + " (" + std::to_string(bytes.size()) +
             " bytes): " + Printable(bytes, 120) + "\n";
    }
  }
  // Empty when both listings are equal.
  return out;
}

}  // namespace ambrel::fuzz
