/*
 * Turns the command line of recover into one recovery run and an exit status. RunRecover parses
 * the options and hands over to Recover, which reads the damaged file whole, refuses unsuitable
 * targets, lets offline::RecoverStore build the new text in memory, and only then writes it.
 * WriteInPlace fills a temporary file and gives it the final name last, so a failed write leaves
 * whatever stood there before. Report prints once the file is in place, from the same Recovery
 * value whose loadedAsItIs flag picks the exit status.
 */
#include "recover.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "explain.h"
#include "store_recovery.h"

namespace ambrel::host {

const char* const RecoverUsage =
    "usage: ambrel-host recover DAMAGED --output=FILE [--force]\n"
    "Writes to FILE a store file that the module loads, holding every entry of the\n"
    "store file DAMAGED (ambrel.xml.unreadable, say) that the damage did not touch,\n"
    "in the skeleton the module builds, as the module prints it; DAMAGED may be in\n"
    "any layout (edited by hand, reformatted, CR LF line ends, one line). It tells\n"
    "what it left out: the entries, by container, and for each part of DAMAGED its\n"
    "bytes and why. DAMAGED is only read. Stop the host first; put FILE in place as\n"
    "ambrel.xml. FILE gets DAMAGED's permission bits.\n"
    "  -o, --output=FILE  the store file to write (never DAMAGED itself)\n"
    "  -f, --force        replace FILE when it exists and is a regular file\n"
    "Exit status: 0 FILE written, nothing left out (DAMAGED loads as it is, or was\n"
    "whole); 1 FILE written, something left out or made anew (the report lists it);\n"
    "2 a usage error, DAMAGED cannot be read, FILE exists without --force, is no\n"
    "regular file (a link, a FIFO, a device, a directory) or cannot be written, or\n"
    "the recovery ran out of memory (the line says how much it needs).\n";

namespace {

// Compares device and inode rather than names, and stat follows links, so a symbolic or hard link
// to the same file counts as the same. When either path cannot be examined, as with an output that
// does not exist yet, the answer is false.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Why what stands at path may not be replaced, or "": only a regular file
// is, and only with force; a link at the name is never followed.
std::string ReplaceRefusal(const std::string& path, bool force) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return "";
  if (!force) return "exists: give --force to replace it";
  if (S_ISREG(status.st_mode)) return "";
  const char* kind = S_ISLNK(status.st_mode)    ? "a symbolic link"
                     : S_ISDIR(status.st_mode)  ? "a directory"
                     : S_ISFIFO(status.st_mode) ? "a FIFO"
                     : S_ISCHR(status.st_mode)  ? "a character device"
                     : S_ISBLK(status.st_mode)  ? "a block device"
                     : S_ISSOCK(status.st_mode) ? "a socket"
                                                : "no regular file";
  return std::string("is ") + kind + ": --force replaces only a regular file";
}

// Writes text to a new file beside path with the permission bits mode,
// then puts it at path: renamed over it with force, else linked, which
// fails when anything stands at path. Returns "" or the reason.
std::string WriteInPlace(const std::string& path, const std::string& text, bool force,
                         mode_t mode) {
  // The temporary file lies in the same directory because rename and link cannot cross file
  // systems. mkstemp overwrites the six X in place, so the string must be writable, and creates
  // the file for its owner alone until fchmod sets the mode.
  std::string temporary = path + ".recover-XXXXXX";
  const int file = mkstemp(temporary.data());
  if (file < 0) return std::strerror(errno);
  size_t written = 0;
  // write may take fewer bytes than asked: if the first call stores 4096 of 10000, the next starts
  // at offset 4096. An interrupted call is repeated.
  while (written < text.size()) {
    const ssize_t count = write(file, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<size_t>(count);
  }
  // The chain stops at its first failure, so errno belongs to that step. fsync comes before the
  // file gets its final name, so that the name does not come to stand for contents not yet on
  // disk.
  int error = written == text.size() && fchmod(file, mode) == 0 && fsync(file) == 0 ? 0 : errno;
  if (close(file) != 0 && error == 0) error = errno;
  // rename replaces the old file in one step. link fails with EEXIST instead, which also covers a
  // file that appeared after ReplaceRefusal looked.
  if (error == 0 && (force ? rename(temporary.c_str(), path.c_str())
                           : link(temporary.c_str(), path.c_str())) != 0) {
    error = errno;
  }
  // After link this drops the second name, after an error the unfinished file; after rename the
  // name is already gone and the call removes nothing. The reason was saved in error before, as
  // unlink may change errno.
  unlink(temporary.c_str());
  if (error == EEXIST) return "exists: give --force to replace it";
  return error == 0 ? "" : std::strerror(error);
}

void Report(const std::string& damaged, const std::string& output, size_t damagedBytes,
            const offline::Recovery& recovery) {
  std::cout << "recovered " << damaged << " (" << damagedBytes << " bytes) into " << output << " ("
            << recovery.text.size() << " bytes)\n";
  if (recovery.loadedAsItIs) {
    std::cout << "nothing left out: " << damaged
              << " loads as it is; the file holds what the module's next save writes of it\n";
    return;
  }
  size_t droppedBytes = 0;
  size_t named = 0;
  size_t unnamed = 0;
  // Entries left out by container, in the order the containers come:
  // named, and about how many more the damage left unnamed.
  struct Count {
    std::string where;
    size_t named = 0;
    size_t unnamed = 0;
  };
  std::vector<Count> counts;
  for (const offline::DroppedPart& part : recovery.dropped) {
    // end is exclusive: a part from 100 to 250 counts 150 bytes. Bytes are added before the skip
    // below, so parts without entries still count in the total.
    droppedBytes += part.end - part.begin;
    if (part.entries.empty() && part.unnamedAbout == 0) continue;
    named += part.entries.size();
    unnamed += part.unnamedAbout;
    const std::string where = part.where.empty() ? "(top level)" : part.where;
    auto found = std::find_if(counts.begin(), counts.end(),
                              [&](const Count& count) { return count.where == where; });
    if (found == counts.end()) found = counts.insert(counts.end(), Count{where, 0, 0});
    found->named += part.entries.size();
    found->unnamed += part.unnamedAbout;
  }
  std::cout << "kept: " << recovery.keptEntries << " entries\n"
            << "left out: " << named << " entries";
  // The separator opens the parenthesis at the first count printed and is a comma afterwards:
  // counts of 2 and 1 give "3 entries (Groups: 2, Layouts: 1)". With named at 0 nothing was
  // opened, hence the condition on the closing one.
  const char* separator = " (";
  for (const Count& count : counts) {
    if (count.named == 0) continue;
    std::cout << separator << count.where << ": " << count.named;
    separator = ", ";
  }
  std::cout << (named > 0 ? ")" : "");
  if (unnamed > 0) {
    std::cout << " and about " << unnamed << " more whose start tags no longer read";
    separator = " (";
    for (const Count& count : counts) {
      if (count.unnamed == 0) continue;
      std::cout << separator << count.where << ": " << count.unnamed;
      separator = ", ";
    }
    std::cout << ")";
  }
  std::cout << ", in " << recovery.dropped.size() << " parts of " << droppedBytes << " bytes\n";
  for (const offline::DroppedPart& part : recovery.dropped) {
    std::cout << "  " << (part.where.empty() ? "(top level)" : part.where) << ": "
              << (part.what.empty() ? "no entry named" : part.what) << ", bytes " << part.begin
              << "-" << part.end << " (" << part.end - part.begin << " bytes): " << part.why
              << "\n";
    // A single entry already shown as part.what is not listed again.
    if (part.entries.size() > 1 || (part.entries.size() == 1 && part.entries[0] != part.what)) {
      std::cout << "    entries in it (" << part.entries.size() << "):";
      for (const std::string& entry : part.entries) std::cout << " " << entry << ";";
      std::cout << "\n";
    }
    if (part.unnamedAbout > 0) {
      std::cout << "    and about " << part.unnamedAbout
                << " entries in it whose start tags no longer read\n";
    }
  }
  for (const std::string& line : recovery.rebuilt) std::cout << "made anew: " << line << "\n";
}

int Recover(const std::string& damaged, const std::string& output, bool force) {
  std::string bytes;
  if (!ReadWholeFile(damaged, bytes)) return Trouble(damaged + ": " + std::strerror(errno));
  // This comes before the question of force, so that --force cannot rename the result over the
  // damaged original.
  if (SameFile(damaged, output)) return Trouble(output + ": is " + damaged + " itself");
  const std::string refusal = ReplaceRefusal(output, force);
  if (!refusal.empty()) return Trouble(output + ": " + refusal);
  struct stat status;
  if (stat(damaged.c_str(), &status) != 0) return Trouble(damaged + ": " + std::strerror(errno));
  const offline::Recovery recovery = offline::RecoverStore(bytes);
  // The mask keeps the nine permission bits and drops the file type and the set-user-ID,
  // set-group-ID and sticky bits: 0100640 becomes 0640.
  const std::string problem = WriteInPlace(output, recovery.text, force, status.st_mode & 0777);
  if (!problem.empty()) return Trouble(output + ": " + problem);
  Report(damaged, output, bytes.size(), recovery);
  std::cout.flush();
  if (!std::cout) return Trouble(std::string("standard output: ") + std::strerror(errno));
  // 1, as a refusal elsewhere: written, but not all of DAMAGED.
  return recovery.loadedAsItIs ? 0 : ExitRefused;
}

// The size of a file, or 0 when it cannot be told.
size_t SizeOf(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? static_cast<size_t>(status.st_size) : 0;
}

}  // namespace

int RunRecover(int argc, char** argv) {
  // With a null flag pointer getopt_long returns the letter in the last column, so long and short
  // forms share the branches below; the zero row ends the table.
  static const option LongOptions[] = {{"output", required_argument, nullptr, 'o'},
                                       {"force", no_argument, nullptr, 'f'},
                                       {"help", no_argument, nullptr, 'h'},
                                       {nullptr, 0, nullptr, 0}};
  const HelpOf help("ambrel-host recover");
  std::string output;
  bool force = false;
  // getopt keeps its position in globals, so the scan is set to start after argv[0]. opterr 0
  // silences its own messages, and the leading colon in the option string makes a missing argument
  // come back as ':' instead of '?'.
  optind = 1;
  opterr = 0;
  int option;
  while ((option = getopt_long(argc, argv, ":o:fh", LongOptions, nullptr)) != -1) {
    if (option == 'o') {
      output = optarg;
    } else if (option == 'f') {
      force = true;
    } else if (option == 'h') {
      std::cout << RecoverUsage;
      return 0;
    } else {
      return UsageError(OptionMistake(argc, argv, option), help);
    }
  }
  if (argc - optind != 1) return UsageError("recover needs exactly one DAMAGED file", help);
  if (output.empty()) return UsageError("recover needs --output=FILE", help);
  const std::string damaged = argv[optind];
  try {
    return Recover(damaged, output, force);
  } catch (const std::bad_alloc&) {
    // The bytes read are gone once the exception has left Recover, so the size is asked of the
    // file system again.
    const size_t size = SizeOf(damaged);
    return Trouble(damaged + ": out of memory: recovering its " + std::to_string(size) +
                   " bytes needs up to " + std::to_string(offline::RecoveryMemoryBound(size)) +
                   " bytes of memory (4 times the file); nothing was written");
  }
}

}  // namespace ambrel::host
