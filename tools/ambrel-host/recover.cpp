/*
 * Reads a damaged store file, has offline::RecoverStore build a loadable text from it, writes that
 * text to a new file and then tells on standard output what was kept and what was lost. RunRecover
 * checks the options, the input, the two paths and the recovery's result in turn, so a refusal
 * there comes before the output path is touched. WriteInPlace goes through a temporary file, so
 * the output path holds either what it held before or the whole new text.
 */
#include "recover.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "command_line.h"
#include "explain.h"
#include "store_recovery.h"

namespace ambrel::host {

const char* const RecoverUsage =
    "usage: ambrel-host recover DAMAGED --output=FILE [--force]\n"
    "Writes to FILE a store file that the module loads, holding every entry of the\n"
    "store file DAMAGED (ambrel.xml.unreadable, say) that the damage did not touch,\n"
    "each byte for byte as it stands there, in the skeleton the module builds; and\n"
    "tells what it left out: where, which entry, its bytes in DAMAGED and why.\n"
    "DAMAGED is only read. Stop the host first; put FILE in place as ambrel.xml.\n"
    "  -o, --output=FILE  the store file to write (never DAMAGED itself)\n"
    "  -f, --force        replace FILE when it exists\n"
    "Exit status: 0 FILE written, nothing left out (DAMAGED loads as it is, or was\n"
    "whole); 1 FILE written, something left out or made anew (the report lists it);\n"
    "2 a usage error, DAMAGED cannot be read, FILE exists without --force or cannot\n"
    "be written.\n";

namespace {

// Compares device and inode, not names, so a symbolic link, a hard link or another spelling of the
// path counts as the same file. False when either cannot be looked up, as when the output does not
// exist yet.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Writes text to a new file beside path, then puts it at path: renamed over
// it with force, else linked, which fails when path exists. Returns "" or
// the reason.
std::string WriteInPlace(const std::string& path, const std::string& text, bool force) {
  std::string temporary = path + ".recover-XXXXXX";
  // mkstemp fills in the X's inside temporary, which holds the real name from here on. The file
  // lies in the target's directory because rename and link do not work across file systems.
  const int file = mkstemp(temporary.data());
  if (file < 0) return std::strerror(errno);
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = write(file, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<size_t>(count);
  }
  // fsync comes before the rename or link, so the final name is not given to text still waiting to
  // reach the disk.
  int error = written == text.size() && fsync(file) == 0 ? 0 : errno;
  if (close(file) != 0 && error == 0) error = errno;
  if (error == 0 && fchmodat(AT_FDCWD, temporary.c_str(), 0644, 0) != 0) error = errno;
  // link fails with EEXIST in a single step, so a file that appeared after RunRecover's own check
  // is still not replaced.
  if (error == 0 && (force ? rename(temporary.c_str(), path.c_str())
                           : link(temporary.c_str(), path.c_str())) != 0) {
    error = errno;
  }
  // After link this removes the spare name, after an error the partial file; after rename the name
  // is already gone. The reason is saved in error, so a change of errno here does not matter.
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
  for (const offline::DroppedPart& part : recovery.dropped) droppedBytes += part.end - part.begin;
  std::cout << "kept: " << recovery.keptEntries << " entries\n"
            << "left out: " << recovery.dropped.size() << " parts, " << droppedBytes << " bytes\n";
  for (const offline::DroppedPart& part : recovery.dropped) {
    std::cout << "  " << (part.where.empty() ? "(top level)" : part.where) << ": "
              << (part.what.empty() ? "no entry named" : part.what) << ", bytes " << part.begin
              << "-" << part.end << " (" << part.end - part.begin << " bytes): " << part.why
              << "\n";
  }
  for (const std::string& line : recovery.rebuilt) std::cout << "made anew: " << line << "\n";
}

}  // namespace

int RunRecover(int argc, char** argv) {
  static const option LongOptions[] = {{"output", required_argument, nullptr, 'o'},
                                       {"force", no_argument, nullptr, 'f'},
                                       {"help", no_argument, nullptr, 'h'},
                                       {nullptr, 0, nullptr, 0}};
  const HelpOf help("ambrel-host recover");
  std::string output;
  bool force = false;
  optind = 1;
  // With opterr 0 getopt_long prints nothing itself. The colon that starts the short options makes
  // it return ':' for a missing argument and '?' for an unknown option.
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
  std::string bytes;
  if (!ReadWholeFile(damaged, bytes)) return Trouble(damaged + ": " + std::strerror(errno));
  if (SameFile(damaged, output)) return Trouble(output + ": is " + damaged + " itself");
  if (!force && access(output.c_str(), F_OK) == 0) {
    return Trouble(output + ": exists: give --force to replace it");
  }
  const offline::Recovery recovery = offline::RecoverStore(bytes);
  if (!recovery.failure.empty()) return Trouble(damaged + ": " + recovery.failure);
  const std::string problem = WriteInPlace(output, recovery.text, force);
  if (!problem.empty()) return Trouble(output + ": " + problem);
  Report(damaged, output, bytes.size(), recovery);
  // Flushing first brings a full disk or a closed output to light while the exit status can still
  // tell of it; FILE is already in place by then.
  std::cout.flush();
  if (!std::cout) return Trouble(std::string("standard output: ") + std::strerror(errno));
  // 1, as a refusal elsewhere: written, but not all of DAMAGED.
  return recovery.loadedAsItIs || (recovery.dropped.empty() && recovery.rebuilt.empty())
             ? 0
             : ExitRefused;
}

}  // namespace ambrel::host
