/*
 * Judges one store file and reports the verdict on standard output, without changing the file.
 * RunVerify first sifts out what cannot be judged: wrong arguments, a file over the size limit, a
 * failed read, an empty file. What is left goes to offline::JudgeStoreFile, whose result decides
 * the text and the exit status. Contents and repeated entries are printed only for a loadable
 * file.
 */
#include "verify.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "command_line.h"
#include "explain.h"
#include "judgement.h"

namespace ambrel::host {
namespace {

constexpr const char* Usage =
    "usage: ambrel-host verify FILE\n"
    "Judges FILE as Open judges ambrel.xml (or its backup), with the module's own load and\n"
    "skeleton repair, and moves, writes and removes nothing: a kept-aside copy\n"
    "(ambrel.xml.unreadable.3) can be judged under its own name. Tells whether it loads\n"
    "and why not (what was found, and where), its size, and the groups, views, layouts\n"
    "and each section's entries it holds.\n"
    "Exit status: 0 loadable; 1 not loadable (Open would keep it aside, or leave it\n"
    "when empty); 2 a usage error, or a file that cannot be read (Open would publish\n"
    "no store: a read failure is not damage); 4 loadable, but entries share an ID (a\n"
    "group or a layout its Name, an account tree its ID) with an earlier one of the\n"
    "same container, which the module's merges never leave: a block of the file may\n"
    "have been written twice. Open loads it as it is; recover leaves the copies out\n"
    "only beside other damage.\n";

// Kept apart from the 0, 1 and 2 that Usage lists, so a script can tell a loadable file with
// repeats from one without.
constexpr int ExitRepeats = 4;

void PrintContents(const offline::StoreContents& contents) {
  std::cout << "  Groups/Group: " << contents.groups << "\n";
  std::cout << "  Views: " << contents.views << " View (in every user's and user group's tree)\n";
  std::cout << "  Layouts/Layout: " << contents.layouts << "\n";
  for (const offline::StoreContents::Section& section : contents.sections) {
    std::cout << "  " << section.container << "/" << section.entry << ": " << section.entries
              << "\n";
  }
}

}  // namespace

int RunVerify(int argc, char** argv) {
  static const option LongOptions[] = {{"help", no_argument, nullptr, 'h'},
                                       {nullptr, 0, nullptr, 0}};
  const HelpOf help("ambrel-host verify");
  // Sets getopt's global position to the first argument and turns off its own messages, as
  // OptionMistake supplies the wording.
  optind = 1;
  opterr = 0;
  int option;
  while ((option = getopt_long(argc, argv, ":h", LongOptions, nullptr)) != -1) {
    if (option != 'h') return UsageError(OptionMistake(argc, argv, option), help);
    std::cout << Usage;
    return 0;
  }
  if (optind == argc) return UsageError("verify needs the store FILE to judge", help);
  if (argc - optind > 1) {
    // optind is the accepted FILE, so the first argument too many is the one after it.
    return UsageError(std::string("unexpected argument '") + argv[optind + 1] + "'", help);
  }
  const std::string path = argv[optind];
  struct stat status;
  // The size is tested before reading, so that an oversized file is not brought into memory. When
  // stat fails the test is skipped and the read below meets the error.
  if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<uint64_t>(status.st_size) > offline::LargestStoreFileRead()) {
    return Trouble(path +
                   ": larger than 1 GiB: Open would not read it (a read failure, not "
                   "damage)");
  }
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    return Trouble(path + ": " +
                   (errno == ENODEV ? std::string("not a regular file") : std::strerror(errno)) +
                   ": Open would not read it (a read failure, not damage)");
  }
  const std::string size = std::to_string(bytes.size()) + " bytes";
  // An empty file is answered here because its outcome differs: it would stay or be removed, not
  // be kept aside.
  if (bytes.empty()) {
    std::cout << path
              << ": not loadable, 0 bytes: the file is empty (Open leaves an empty "
                 "store file where it is, or removes it when the backup loads)\n";
    return ExitRefused;
  }
  // Declared outside the try block because the judgement ends with it, while the exit status is
  // chosen after the flush.
  bool repeated = false;
  try {
    const offline::StoreJudgement judgement = offline::JudgeStoreFile(bytes);
    repeated = !judgement.contents.repeats.empty();
    if (!judgement.loadable) {
      std::cout << path << ": not loadable, " << size << ": " << judgement.why
                << "\n  Open would keep it aside byte for byte as ambrel.xml.unreadable (or the "
                   "next free .unreadable.N)\n";
      return ExitRefused;
    }
    std::cout << path << ": loadable, " << size << "\n";
    PrintContents(judgement.contents);
    for (const std::string& line : judgement.contents.repeats) {
      std::cout << "  warning: " << line << ": a block may have been written twice\n";
    }
  } catch (const std::bad_alloc&) {
    return Trouble(path + ": out of memory while loading it");
  }
  // Buffered output may fail only when it is written out, so the flush comes before the test;
  // otherwise a full disk could pass as success.
  std::cout.flush();
  if (!std::cout) return Trouble(std::string("standard output: ") + std::strerror(errno));
  return repeated ? ExitRepeats : 0;
}

}  // namespace ambrel::host
