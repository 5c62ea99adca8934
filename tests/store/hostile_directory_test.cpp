// The store's directory not as it should be, through the built module's entry
// points on a real directory: no descriptor left, links, FIFOs and devices at
// the store's names, a host that changes its working directory after Open,
// a store file of a narrow mode or behind a link. Every scenario runs in a
// forked child under an alarm, so a call that blocks fails the test instead
// of hanging the suite; the child reports what the host saw as a transcript.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_double.h"
#include "store/support/fault_file_system.h"
#include "store/support/store_texts.h"
#include "store/support/test_disk.h"
#include "support/loaded_module.h"
#include "support/test_module.h"
#include "support/working_directory.h"

namespace ambrel {
namespace {

using test::FileSet;
using test::kBackup;
using test::kDamagedText;
using test::kPending;
using test::kStore;

// Long enough for a loaded machine, short against a call that never returns.
constexpr unsigned kSecondsPerScenario = 20;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The fresh store with one group, as the file holds it and as it is sent.
const std::string kLobbyFile =
    Replaced(test::FreshStoreFile, "<Groups ID=\"720896\" IsSupported=\"1\" />",
             "<Groups ID=\"720896\" IsSupported=\"1\">\n        <Group Name=\"Lobby\" />\n"
             "    </Groups>");
const std::string kLobbyPublished =
    Replaced(test::FreshStorePublished, "<Groups ID=\"720896\" IsSupported=\"1\" />",
             "<Groups ID=\"720896\" IsSupported=\"1\"><Group Name=\"Lobby\" /></Groups>");
const std::string kHallDelta =
    "<Kalmo Delta=\"1\"><Groups ID=\"720896\"><Group Name=\"Hall\"><Camera ID=\"7\" />"
    "</Group></Groups></Kalmo>";
const std::string kHallGroup = "<Group Name=\"Hall\">";

// Runs steps in a forked child with an alarm. Returns what the child wrote,
// or "blocked" when the alarm ended it, or "crashed".
std::string RunBounded(const std::function<std::string()>& steps) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    alarm(kSecondsPerScenario);
    std::string transcript;
    try {
      transcript = steps();
    } catch (...) {
      transcript = "exception";
    }
    for (size_t done = 0; done < transcript.size();) {
      const ssize_t count = write(channel[1], transcript.data() + done, transcript.size() - done);
      if (count <= 0) break;
      done += static_cast<size_t>(count);
    }
    _exit(0);
  }
  close(channel[1]);
  std::string transcript;
  char buffer[4096];
  for (ssize_t count; (count = read(channel[0], buffer, sizeof buffer)) != 0;) {
    if (count < 0) {
      if (errno == EINTR) continue;
      break;
    }
    transcript.append(buffer, static_cast<size_t>(count));
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return "blocked";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "crashed";
  return transcript;
}

// The module as a host drives it, inside the child; each call answers a line.
class Host {
 public:
  Host() : module_(test::LoadModuleUnderTest()) {
    if (module_ != nullptr) host_double::CallLoad(*module_, &host_double::RecordingHostCallback);
  }
  std::string Open() {
    if (module_ == nullptr) return "no module\n";
    host_double::ReceivedMessages().clear();
    const int result = host_double::CallOpen(*module_);
    // The registration comes first; a publication after it.
    const auto& received = host_double::ReceivedMessages();
    return "open " + std::to_string(result) +
           (received.size() > 1 ? " sent " + received.back().text : " sent nothing") + "\n";
  }
  std::string Delta(const std::string& delta = kHallDelta) {
    if (module_ == nullptr) return "no module\n";
    host_double::ReceivedMessages().clear();
    const int result = host_double::CallIoctl(*module_, 2, delta);
    return "delta " + std::to_string(result) +
           (host_double::ReceivedMessages().empty() ? " sent nothing" : " sent") + "\n";
  }

 private:
  std::unique_ptr<host_double::LoadedModule> module_;
};

// The two calls in this order (the operands of + are not sequenced).
std::string OpenThenDelta(Host& host) {
  std::string lines = host.Open();
  return lines + host.Delta();
}

std::string OpenLine(int result, const std::string& sent) {
  return "open " + std::to_string(result) + " sent " + sent + "\n";
}
const std::string kOpenRefused = "open -1 sent nothing\n";
const std::string kDeltaRefused = "delta -1 sent nothing\n";
const std::string kDeltaTaken = "delta 0 sent\n";

// A directory of its own outside the store's, removed afterwards.
class OutsideDirectory {
 public:
  OutsideDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ambrel-outside-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~OutsideDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void MakeFifo(const std::string& name) { ASSERT_EQ(0, mkfifo(name.c_str(), 0600)) << name; }
void MakeLink(const std::string& target, const std::string& name) {
  ASSERT_EQ(0, symlink(target.c_str(), name.c_str())) << name;
}
mode_t ModeOf(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(HostileDirectoryTest, NoDescriptorLeftRefusesOpenAndDeltaAndTouchesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime tests whether memory is readable through a pipe
  // of its own; without a descriptor left it takes every object for invalid.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  struct Case {
    const char* name;
    FileSet before;
    int freeDescriptors;  // 0: the directory cannot be fixed; 1: the read fails
    FileSet after;        // after the last Open
  };
  const FileSet lobbyOnly = {{kStore, kLobbyFile}};
  const std::vector<Case> cases = {
      {"store alone, none free", lobbyOnly, 0, lobbyOnly},
      {"store alone, one free", lobbyOnly, 1, lobbyOnly},
      {"store and backup, none free",
       {{kStore, kLobbyFile}, {kBackup, test::FreshStoreFile}},
       0,
       lobbyOnly},
      {"store and backup, one free",
       {{kStore, kLobbyFile}, {kBackup, test::FreshStoreFile}},
       1,
       lobbyOnly},
      // The damaged file is kept aside only by the Open that could read both.
      {"damaged store and backup, one free",
       {{kStore, kDamagedText}, {kBackup, kLobbyFile}},
       1,
       {{kStore, kLobbyFile}, {test::kUnreadable, kDamagedText}}},
  };
  for (const Case& c : cases) {
    test::PlatformTestDisk disk;
    for (const auto& [name, bytes] : c.before) disk.Put(name, bytes);
    const std::string transcript = RunBounded([&] {
      Host host;
      struct rlimit limit;
      getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = 64;
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no limit");
      std::vector<int> taken;
      for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
      for (int i = 0; i < c.freeDescriptors && !taken.empty(); ++i) {
        close(taken.back());
        taken.pop_back();
      }
      std::string lines = OpenThenDelta(host);
      for (int fd : taken) close(fd);
      lines += disk.Files() == c.before ? "files as before\n" : "files changed\n";
      return lines + host.Open();
    });
    EXPECT_EQ(kOpenRefused + kDeltaRefused + "files as before\n" + OpenLine(0, kLobbyPublished),
              transcript)
        << c.name;
    EXPECT_EQ(c.after, disk.Files()) << c.name;
  }
}

TEST(HostileDirectoryTest, EveryFailureBeforeTheStoreIsReadRefusesOpenAndTouchesNothing) {
  // A damaged store file and a loadable backup: Open fixes the directory,
  // reads the store file, reads the backup; each of these calls fails once.
  const FileSet before = {{kStore, kDamagedText}, {kBackup, kLobbyFile}};
  for (int call = 1;; ++call) {
    test::PlatformTestDisk disk;
    for (const auto& [name, bytes] : before) disk.Put(name, bytes);
    test::FaultInjectingFileSystem faults(disk.fileSystem(), test::FaultPlan::FailOnce(call, EIO));
    test::TestModule module(faults);
    const int opened = module.Open();
    ASSERT_TRUE(faults.fired());
    const test::CallKind kind = faults.firedCall().kind;
    if (kind != test::CallKind::kFixDirectory && kind != test::CallKind::kReadWholeFile) {
      EXPECT_EQ(4, call) << "the load makes three calls";
      break;
    }
    const std::string where = faults.firedCall().Describe();
    EXPECT_EQ(-1, opened) << where;
    EXPECT_EQ(1u, host_double::ReceivedMessages().size()) << where << ": only the registration";
    EXPECT_FALSE(module.module.hasStore()) << where;
    EXPECT_EQ(-1, module.Merge(kHallDelta)) << where;
    EXPECT_EQ(before, disk.Files()) << where;
    EXPECT_EQ(static_cast<size_t>(call), faults.calls().size()) << where << ": no call after it";
  }
}

TEST(HostileDirectoryTest, BackupLinkedToAFileElsewhereIsNeitherSentNorCopied) {
  OutsideDirectory outside;
  const std::string secret = outside / "secret.xml";
  test::WriteFile(secret, kLobbyFile);
  ASSERT_EQ(0, chmod(secret.c_str(), 0600));
  for (const bool damagedStore : {false, true}) {
    test::PlatformTestDisk disk;
    if (damagedStore) disk.Put(kStore, kDamagedText);
    MakeLink(secret, kBackup);
    const FileSet before = disk.Files();
    const std::string transcript = RunBounded([] {
      Host host;
      return OpenThenDelta(host);
    });
    EXPECT_EQ(kOpenRefused + kDeltaRefused, transcript) << "damaged store " << damagedStore;
    EXPECT_EQ(before, disk.Files()) << test::Describe(disk.Files());
    EXPECT_EQ((FileSet{{"secret.xml", kLobbyFile}}), test::FilesIn(outside.path()));
  }
}

TEST(HostileDirectoryTest, FifosAndDevicesAtTheStoreNamesNeverBlock) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string transcript;
    FileSet after;
  };
  const std::string fresh = test::FreshStorePublished;
  const std::vector<Case> cases = {
      {"FIFO as the store file",
       [] { MakeFifo(kStore); },
       kOpenRefused + kDeltaRefused,
       {{kStore, test::kFifoContent}}},
      {"FIFO as the backup, no store file",
       [] { MakeFifo(kBackup); },
       kOpenRefused + kDeltaRefused,
       {{kBackup, test::kFifoContent}}},
      {"FIFO as the backup beside a loadable store file: removed unread",
       [] {
         test::WriteFile(kStore, kLobbyFile);
         MakeFifo(kBackup);
       },
       OpenLine(0, kLobbyPublished) + kDeltaTaken,
       {}},
      {"FIFO as the pending file: replaced by the save",
       [] {
         test::WriteFile(kStore, kLobbyFile);
         MakeFifo(kPending);
       },
       OpenLine(0, kLobbyPublished) + kDeltaTaken,
       {}},
      {"store file a link to /dev/zero",
       [] { MakeLink("/dev/zero", kStore); },
       kOpenRefused + kDeltaRefused,
       {{kStore, test::LinkContent("/dev/zero")}}},
      {"backup a link to /dev/zero",
       [] { MakeLink("/dev/zero", kBackup); },
       kOpenRefused + kDeltaRefused,
       {{kBackup, test::LinkContent("/dev/zero")}}},
      {"backup a link to the host's standard input",
       [] { MakeLink("/proc/self/fd/0", kBackup); },
       kOpenRefused + kDeltaRefused,
       {{kBackup, test::LinkContent("/proc/self/fd/0")}}},
  };
  for (const Case& c : cases) {
    test::PlatformTestDisk disk;
    c.prepare();
    const std::string transcript = RunBounded([] {
      Host host;
      return OpenThenDelta(host);
    });
    EXPECT_EQ(c.transcript, transcript) << c.name;
    FileSet files = disk.Files();
    if (c.after.empty()) {
      // The delta was taken: only the store file, holding it.
      ASSERT_EQ(1u, files.size()) << c.name << ": " << test::Describe(files);
      EXPECT_NE(std::string::npos, files[kStore].find(kHallGroup)) << c.name;
    } else {
      EXPECT_EQ(c.after, files) << c.name << ": " << test::Describe(files);
    }
  }
}

TEST(HostileDirectoryTest, StoreStaysInTheDirectoryOfTheOpen) {
  test::PlatformTestDisk disk;
  disk.Put(kStore, kLobbyFile);
  OutsideDirectory other;
  test::WriteFile(other / kStore, test::FreshStoreFile);
  const std::string transcript = RunBounded([&] {
    Host host;
    std::string lines = host.Open();
    if (chdir(other.path().c_str()) != 0) return std::string("no chdir");
    return lines + host.Delta();
  });
  EXPECT_EQ(OpenLine(0, kLobbyPublished) + kDeltaTaken, transcript);
  const FileSet files = disk.Files();
  ASSERT_EQ(1u, files.size()) << test::Describe(files);
  EXPECT_NE(std::string::npos, files.at(kStore).find(kHallGroup));
  EXPECT_NE(std::string::npos, files.at(kStore).find("<Group Name=\"Lobby\" />"));
  EXPECT_EQ((FileSet{{kStore, test::FreshStoreFile}}), test::FilesIn(other.path()));
}

TEST(HostileDirectoryTest, PendingLinkIsReplacedAndItsTargetUntouched) {
  test::PlatformTestDisk disk;
  disk.Put(kStore, kLobbyFile);
  OutsideDirectory outside;
  const std::string target = outside / "target";
  test::WriteFile(target, "not the store\n");
  MakeLink(target, kPending);
  const std::string transcript = RunBounded([] {
    Host host;
    return OpenThenDelta(host);
  });
  EXPECT_EQ(OpenLine(0, kLobbyPublished) + kDeltaTaken, transcript);
  const FileSet files = disk.Files();
  ASSERT_EQ(1u, files.size()) << test::Describe(files);
  EXPECT_NE(std::string::npos, files.at(kStore).find(kHallGroup));
  EXPECT_EQ((FileSet{{"target", "not the store\n"}}), test::FilesIn(outside.path()));
}

TEST(HostileDirectoryTest, SaveKeepsTheStoreFileModeWhateverTheUmask) {
  struct Case {
    mode_t storeMode;  // 0: no store file yet
    mode_t umask;
    mode_t after;
  };
  const std::vector<Case> cases = {
      {0600, 022, 0600},
      {0640, 022, 0640},
      // Wider than the umask allows for a new file: kept as the store had it.
      {0664, 077, 0664},
      // A first store file follows the umask.
      {0, 022, 0644},
      {0, 027, 0640},
  };
  for (const Case& c : cases) {
    test::PlatformTestDisk disk;
    if (c.storeMode != 0) {
      disk.Put(kStore, kLobbyFile);
      ASSERT_EQ(0, chmod(kStore.c_str(), c.storeMode));
    }
    const std::string transcript = RunBounded([&] {
      umask(c.umask);
      Host host;
      return OpenThenDelta(host);
    });
    EXPECT_EQ(kDeltaTaken, transcript.substr(transcript.find('\n') + 1));
    EXPECT_EQ(c.after, ModeOf(kStore))
        << std::oct << "store mode " << c.storeMode << " umask " << c.umask;
  }
}

TEST(HostileDirectoryTest, LinkedStoreFileIsReplacedBesideItsTargetAndTheLinkStays) {
  test::PlatformTestDisk disk;
  OutsideDirectory outside;
  const std::string target = outside / "site.xml";
  test::WriteFile(target, kLobbyFile);
  ASSERT_EQ(0, chmod(target.c_str(), 0600));
  MakeLink(target, kStore);
  const std::string transcript = RunBounded([] {
    Host host;
    return OpenThenDelta(host);
  });
  EXPECT_EQ(OpenLine(0, kLobbyPublished) + kDeltaTaken, transcript);
  EXPECT_EQ((FileSet{{kStore, test::LinkContent(target)}}), disk.Files());
  const FileSet targetFiles = test::FilesIn(outside.path());
  ASSERT_EQ(1u, targetFiles.size()) << test::Describe(targetFiles);
  EXPECT_NE(std::string::npos, targetFiles.at("site.xml").find(kHallGroup));
  EXPECT_EQ(0600u, ModeOf(target));
}

}  // namespace
}  // namespace ambrel
