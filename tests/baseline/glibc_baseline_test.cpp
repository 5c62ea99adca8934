// The stand-ins of src/baseline/glibc_baseline.c, which the shipped binaries
// use on every glibc, against the functions of this system's glibc that they
// replace (looked up by name, which finds glibc's, never the hidden
// stand-ins), and their fallbacks on a kernel without the calls they prefer.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "support/refused_system_call.h"
#include "support/working_directory.h"

extern "C" int getentropy(void* buffer, size_t length);

namespace ambrel::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WITHOUT_STAND_INS() \
  GTEST_SKIP() << "the sanitizer builds run on this system's glibc, without the stand-ins"
#else
#define SKIP_WITHOUT_STAND_INS()
#endif

template <typename Function>
Function SystemFunction(const char* name) {
  void* address = dlsym(RTLD_DEFAULT, name);
  EXPECT_NE(nullptr, address) << name;
  Function function;
  std::memcpy(&function, &address, sizeof function);
  return function;
}

// One answer of a stat call: its result, errno on failure, the status.
struct StatAnswer {
  int result = 0;
  int error = 0;
  struct stat64 status;
  StatAnswer() { std::memset(&status, 0, sizeof status); }
};

template <typename Call>
StatAnswer Ask(Call call) {
  StatAnswer answer;
  errno = 0;
  answer.result = call(&answer.status);
  answer.error = answer.result == 0 ? 0 : errno;
  return answer;
}

void ExpectSame(const StatAnswer& expected, const StatAnswer& actual, const std::string& what) {
  EXPECT_EQ(expected.result, actual.result) << what;
  EXPECT_EQ(expected.error, actual.error) << what;
  if (expected.result != 0) return;
  // Field by field: the padding and the i386 layout's short inode number
  // are not filled alike by every version.
  const struct stat64& e = expected.status;
  const struct stat64& a = actual.status;
  EXPECT_EQ(e.st_dev, a.st_dev) << what;
  EXPECT_EQ(e.st_ino, a.st_ino) << what;
  EXPECT_EQ(e.st_mode, a.st_mode) << what;
  EXPECT_EQ(e.st_nlink, a.st_nlink) << what;
  EXPECT_EQ(e.st_uid, a.st_uid) << what;
  EXPECT_EQ(e.st_gid, a.st_gid) << what;
  EXPECT_EQ(e.st_rdev, a.st_rdev) << what;
  EXPECT_EQ(e.st_size, a.st_size) << what;
  EXPECT_EQ(e.st_blksize, a.st_blksize) << what;
  EXPECT_EQ(e.st_blocks, a.st_blocks) << what;
  for (const auto member : {&stat64::st_atim, &stat64::st_mtim, &stat64::st_ctim}) {
    EXPECT_EQ((e.*member).tv_sec, (a.*member).tv_sec) << what;
    EXPECT_EQ((e.*member).tv_nsec, (a.*member).tv_nsec) << what;
  }
}

TEST(GlibcBaselineTest, StatFamilyAnswersAsThisSystemsGlibc) {
  SKIP_WITHOUT_STAND_INS();
  using Stat = int (*)(const char*, struct stat64*);
  using FileStat = int (*)(int, struct stat64*);
  using StatAt = int (*)(int, const char*, struct stat64*, int);
  const Stat systemStat = SystemFunction<Stat>("stat64");
  const Stat systemLstat = SystemFunction<Stat>("lstat64");
  const FileStat systemFstat = SystemFunction<FileStat>("fstat64");
  const StatAt systemFstatat = SystemFunction<StatAt>("fstatat64");
  ASSERT_TRUE(systemStat && systemLstat && systemFstat && systemFstatat);

  ScopedWorkingDirectory directory;
  std::ofstream("file") << "bytes";
  ASSERT_EQ(0, mkdir("folder", 0700));
  ASSERT_EQ(0, symlink("file", "link"));
  ASSERT_EQ(0, symlink("nowhere", "dangling"));
  const int here = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_LE(0, here);
  for (const char* path : {"file", "folder", "link", "dangling", "missing", ""}) {
    const std::string name = std::string("'") + path + "'";
    ExpectSame(Ask([&](struct stat64* s) { return systemStat(path, s); }),
               Ask([&](struct stat64* s) { return stat64(path, s); }), "stat " + name);
    ExpectSame(Ask([&](struct stat64* s) { return systemLstat(path, s); }),
               Ask([&](struct stat64* s) { return lstat64(path, s); }), "lstat " + name);
    for (const int flags : {0, AT_SYMLINK_NOFOLLOW, AT_EMPTY_PATH}) {
      ExpectSame(Ask([&](struct stat64* s) { return systemFstatat(here, path, s, flags); }),
                 Ask([&](struct stat64* s) { return fstatat64(here, path, s, flags); }),
                 "fstatat " + name + " flags " + std::to_string(flags));
    }
    const int descriptor = open(path, O_RDONLY | O_NOFOLLOW | O_PATH);
    ExpectSame(Ask([&](struct stat64* s) { return systemFstat(descriptor, s); }),
               Ask([&](struct stat64* s) { return fstat64(descriptor, s); }), "fstat " + name);
    if (descriptor >= 0) close(descriptor);
  }
  close(here);
}

// What libgcc's unwinder reads of the answer: the exception frame header
// (and on i386 the data base), the link map, and a range that holds the
// address.
TEST(GlibcBaselineTest, FindObjectAnswersAsTheLoader) {
  SKIP_WITHOUT_STAND_INS();
  using FindObject = int (*)(void*, struct dl_find_object*);
  const FindObject systemFind = SystemFunction<FindObject>("_dl_find_object");
  ASSERT_NE(nullptr, systemFind);
  void* module = dlopen(AMBREL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, module) << dlerror();
  int local = 0;
  const struct {
    const char* what;
    void* address;
  } cases[] = {
      {"this program's code", reinterpret_cast<void*>(&Ask<int (*)(struct stat64*)>)},
      {"the C library", dlsym(RTLD_DEFAULT, "strlen")},
      {"the module", dlsym(module, "Load")},
      {"a stack address", &local},
      {"address 16", reinterpret_cast<void*>(16)},
  };
  for (const auto& c : cases) {
    struct dl_find_object expected {};
    struct dl_find_object actual {};
    const int expectedResult = systemFind(c.address, &expected);
    ASSERT_EQ(expectedResult, _dl_find_object(c.address, &actual)) << c.what;
    if (expectedResult != 0) continue;
    EXPECT_EQ(expected.dlfo_eh_frame, actual.dlfo_eh_frame) << c.what;
    EXPECT_EQ(expected.dlfo_link_map, actual.dlfo_link_map) << c.what;
#if DLFO_STRUCT_HAS_EH_DBASE
    // The object's global offset table, which its DT_PLTGOT entry names.
    // This glibc answers with the address of that entry rather than its
    // value; the unwinder's own search takes the value.
    const auto* entry = static_cast<const ElfW(Dyn)*>(expected.dlfo_eh_dbase);
    if (expected.dlfo_eh_dbase != actual.dlfo_eh_dbase) {
      ASSERT_NE(nullptr, entry) << c.what;
      EXPECT_EQ(DT_PLTGOT, entry->d_tag) << c.what;
      EXPECT_EQ(reinterpret_cast<void*>(entry->d_un.d_ptr), actual.dlfo_eh_dbase) << c.what;
    }
#endif
    EXPECT_EQ(expected.dlfo_map_start, actual.dlfo_map_start) << c.what;
    EXPECT_TRUE(actual.dlfo_map_start <= c.address && c.address < actual.dlfo_map_end) << c.what;
  }
  dlclose(module);
}

// Entropy within getentropy's limit of 256 bytes, from the kernel's
// getrandom or, on a kernel without it, from /dev/urandom.
TEST(GlibcBaselineTest, EntropyComesWithOrWithoutGetrandom) {
  SKIP_WITHOUT_STAND_INS();
  const auto draw = []() -> std::string {
    unsigned char first[256];
    unsigned char second[256];
    if (getentropy(first, sizeof first) != 0 || getentropy(second, sizeof second) != 0)
      return "no entropy: " + std::string(std::strerror(errno));
    if (std::memcmp(first, second, sizeof first) == 0) return "the same bytes twice";
    unsigned char beyond[257];
    errno = 0;
    if (getentropy(beyond, sizeof beyond) != -1 || errno != EIO) return "257 bytes not refused";
    return "";
  };
  EXPECT_EQ("", draw());
  EXPECT_EQ("", WithSystemCallRefused(SYS_getrandom, ENOSYS, draw));
}

}  // namespace
}  // namespace ambrel::test
