#include "check.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <set>
#include <vector>

#include "ambrel/store_files.h"
#include "elf_exports.h"
#include "explain.h"
#include "host_double.h"
#include "module_texts.h"
#include "stop_signals.h"

namespace ambrel::host {
namespace {

using namespace host_double;

// A record's expected bytes: the listed 32-bit words and single bytes the
// module writes, every other byte the host's fill.
struct Written {
  // Counted in bytes from the start of the record; offset plus width must stay within the record,
  // because RecordFault indexes with them directly.
  size_t offset;
  size_t width;  // 4 for a word, 1 for a byte
  uint32_t value;
};

// The bit pattern of -1 in an unsigned word; RecordFault turns it back to signed for its message,
// so the reader sees "not -1" instead of 4294967295.
constexpr uint32_t MinusOne = 0xFFFFFFFFu;

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Works in two passes: the listed fields must hold their values, then every byte not listed must
// still hold HostFillByte. The record must therefore have been filled before the call. A module
// that writes the fill value itself into an unlisted byte is not noticed.
template <typename Record>
std::string RecordFault(const char* name, const Record& record, std::vector<Written> written) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  std::vector<bool> listed(sizeof record, false);
  for (const Written& field : written) {
    uint32_t actual = 0;
    for (size_t i = 0; i < field.width; ++i) {
      // Puts the bytes together lowest first: 05 01 00 00 gives 0x00000105, and a field of width 1
      // gives just its byte. Widening to uint32_t before the shift keeps a high byte such as 0xFF
      // from being shifted into the sign of an int.
      actual |= uint32_t{bytes[field.offset + i]} << (8 * i);
      listed[field.offset + i] = true;
    }
    if (actual != field.value) {
      return std::string(name) + " offset " + std::to_string(field.offset) + " holds " +
             Hex(actual) + ", not " + std::to_string(static_cast<int32_t>(field.value));
    }
  }
  for (size_t i = 0; i < sizeof record; ++i) {
    if (!listed[i] && bytes[i] != HostFillByte) {
      return std::string(name) + " byte " + std::to_string(i) +
             " was written, but the module writes no field there";
    }
  }
  return "";
}

// Shorthand for records whose written fields are all 32-bit words; single bytes have to be added
// to the result by hand, as the Load check does.
std::vector<Written> Words(std::vector<std::pair<size_t, uint32_t>> words) {
  std::vector<Written> written;
  for (const auto& [offset, value] : words) written.push_back({offset, 4, value});
  return written;
}

// One check: "" when it passed, else the reason. Runs in its own process,
// in a fresh working directory, with the module loaded there.
struct Check {
  // Printed as the row's title, so it has to tell by itself what failed.
  std::string name;
  std::function<std::string(const LoadedModule&)> run;
};

// Calls Load and looks only at its return value; the reply's bytes are the business of the first
// check. A null callback is passed on as it is, which the "no callback" check needs.
std::string Loaded(const LoadedModule& module, HostCallback callback = &RecordingHostCallback) {
  LoadReply reply;
  if (module.load == nullptr) return "no Load";
  const int32_t returned = [&] {
    LoadRequest request;
    // Filling the request first gives the fields not set here a recognisable value instead of
    // stack leftovers, so the module sees the same request in every run.
    std::memset(&request, HostFillByte, sizeof request);
    request.callback = callback;
    std::memset(&reply, HostFillByte, sizeof reply);
    return module.load(&request, &reply);
  }();
  if (returned != 0) return "Load returned " + std::to_string(returned);
  return "";
}

// Gives the first recorded fault alone. RunIsolated switches record checking on before the check
// starts, so a check has to ask here to learn of faults in the callback's records.
std::string Faults() { return RecordFaults().empty() ? "" : RecordFaults().front(); }

// The message is an ordinary argument and is built even when the condition holds: in SendExamples,
// WhyRefused runs for accepted examples too. Message expressions must therefore be valid in both
// cases.
std::string Expect(bool condition, const std::string& otherwise) {
  return condition ? "" : otherwise;
}

// The first non-empty reason of a sequence of checks.
std::string First(std::initializer_list<std::string> reasons) {
  // The whole list has been evaluated, left to right, before this loop starts, so an early failure
  // does not stop the later calls. Callers put causes before consequences: a failed Load is listed
  // ahead of the Open result it spoils.
  for (const std::string& reason : reasons) {
    if (!reason.empty()) return reason;
  }
  return "";
}

// An absent or unreadable file yields the placeholder, which the refused-delta check compares with
// to show that nothing was written before Open.
std::string StoreFileText() {
  std::string bytes;
  return ReadWholeFile(AMBREL_STORE_FILE, bytes) ? bytes : std::string("(no store file)");
}

// A directory that cannot be opened gives an empty list, just as one without examples does; Checks
// turns both into a failing row.
std::vector<std::string> ExampleFiles(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // The length test keeps size() - 4 from wrapping around and leaves out a file named just
      // ".xml". For "a.xml" the comparison starts at 1.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) names.push_back(name);
    }
    closedir(dir);
  }
  // readdir gives no useful order, while the examples build on one another. The sort is bytewise,
  // so "10.xml" would come before "2.xml": numbered names need leading zeros.
  std::sort(names.begin(), names.end());
  return names;
}

// Open is not tried after a failed Load. The directory must hold no store yet, which RunIsolated
// provides.
std::string OpenFresh(const LoadedModule& module) {
  const std::string loaded = Loaded(module);
  if (!loaded.empty()) return loaded;
  const int32_t result = CallOpen(module);
  return Expect(result == 0, "Open answered " + std::to_string(result) + " in a fresh directory");
}

// Sends the examples up to and including the n-th (1-based) in order.
std::string SendExamples(const LoadedModule& module, const std::string& directory,
                         const std::vector<std::string>& names, size_t n) {
  // Starts from a fresh store each time, so the n-th example meets exactly the state that its n -
  // 1 predecessors left. n must not exceed names.size().
  std::string reason = OpenFresh(module);
  for (size_t i = 0; i < n && reason.empty(); ++i) {
    std::string bytes;
    if (!ReadWholeFile(directory + "/" + names[i], bytes)) {
      return names[i] + ": " + std::strerror(errno);
    }
    // Messages accumulate over the whole check, from Open onwards, so only the growth since this
    // point belongs to this example. Growth of 0 or 1 is accepted.
    const size_t before = ReceivedMessages().size();
    const int32_t result = CallIoctl(module, AMBREL_REQUEST_MERGE_DELTA, bytes);
    reason = First({Expect(result == 0, names[i] + " answered " + std::to_string(result) + ": " +
                                            WhyRefused(bytes)),
                    Expect(ReceivedMessages().size() - before <= 1,
                           names[i] + " sent more than one publication"),
                    Faults()});
  }
  return reason;
}

// Only builds the list; no module code runs until RunIsolated calls an entry in its child. The
// closures outlive this function, so they capture the directory and the names by value.
std::vector<Check> Checks(const std::string& examples) {
  std::vector<Check> checks;
  checks.push_back({"Load: reply record and return value", [](const LoadedModule& module) {
                      LoadRequest request;
                      std::memset(&request, HostFillByte, sizeof request);
                      request.callback = &RecordingHostCallback;
                      LoadReply reply;
                      std::memset(&reply, HostFillByte, sizeof reply);
                      const int32_t returned = module.load(&request, &reply);
                      // Together with the two loops below this lists words 8, 12 to 40 and 60 and
                      // bytes 52 to 57. Bytes 0 to 7, 44 to 51, 58 and 59 and whatever follows 63
                      // must keep the fill.
                      std::vector<Written> written = Words({{8, AMBREL_MODULE_ID}, {60, 0}});
                      for (size_t at = 12; at < 44; at += 4) written.push_back({at, 4, 0});
                      for (size_t at = 52; at < 58; ++at) written.push_back({at, 1, 0});
                      return First(
                          {Expect(returned == 0, "Load returned " + std::to_string(returned)),
                           RecordFault("Load reply", reply, written)});
                    }});
  checks.push_back(
      {"Open: reply record, message records", [](const LoadedModule& module) {
         const std::string loaded = Loaded(module);
         OpenReply reply;
         const int32_t returned = CallOpen(module, &reply);
         return First({loaded, Expect(returned == 0, "Open returned " + std::to_string(returned)),
                       RecordFault("Open reply", reply, Words({{8, 0}, {12, 0}})), Faults(),
                       Expect(ReceivedMessages().size() == 2,
                              "Open sent " + std::to_string(ReceivedMessages().size()) +
                                  " messages, not 2 (registration, publication)")});
       }});
  checks.push_back({"registration and fresh store texts", [](const LoadedModule& module) {
                      const std::string opened = OpenFresh(module);
                      if (!opened.empty()) return opened;
                      // The texts below are taken by index, so the count has to be settled first.
                      if (ReceivedMessages().size() != 2)
                        return std::string("Open did not send 2 messages");
                      return First(
                          {Expect(ReceivedMessages()[0].text == RegistrationText,
                                  "registration: " + Printable(ReceivedMessages()[0].text, 200)),
                           Expect(ReceivedMessages()[1].text == FreshStorePublished,
                                  "fresh store: " + Printable(ReceivedMessages()[1].text, 200)),
                           Expect(StoreFileText() == FreshStoreFile,
                                  "store file: " + Printable(StoreFileText(), 200))});
                    }});
  checks.push_back(
      {"Close, Unload, Read, Write, Seek: reply records", [](const LoadedModule& module) {
         CloseReply close;
         UnloadReply unload;
         ReadReply read;
         WriteReply write;
         SeekReply seek;
         // No Load or Open comes before these calls, so the entry points must answer without
         // either. The operands of | have no fixed order of evaluation, so the check must not
         // depend on which call runs first. The combined value is zero only if all five returned
         // zero.
         const int32_t returned = CallClose(module, &close) | CallUnload(module, &unload) |
                                  CallRead(module, &read) | CallWrite(module, &write) |
                                  CallSeek(module, &seek);
         return First({Expect(returned == 0, "an entry point returned non-zero"),
                       RecordFault("Close reply", close, Words({{8, 0}})),
                       RecordFault("Unload reply", unload, Words({{8, 0}})),
                       RecordFault("Read reply", read, Words({{16, MinusOne}})),
                       RecordFault("Write reply", write, Words({{16, MinusOne}, {20, 0}})),
                       RecordFault("Seek reply", seek, Words({{8, MinusOne}}))});
       }});
  checks.push_back({"IOCTL: request codes 3, 0, 1, 4, -1", [](const LoadedModule& module) {
                      std::string reason = OpenFresh(module);
                      const size_t before = ReceivedMessages().size();
                      // Code 3 must answer 0 and the others -1; code 2 is left out as the one that
                      // may send a message. The loop goes on after a fault and keeps the first
                      // reason, so the message count below covers all five codes.
                      for (const int32_t code : {3, 0, 1, 4, -1}) {
                        IoctlReply reply;
                        CallIoctl(module, code, "", &reply);
                        const uint32_t result = code == 3 ? 0 : MinusOne;
                        if (reason.empty()) {
                          reason = RecordFault(("IOCTL " + std::to_string(code) + " reply").c_str(),
                                               reply, Words({{12, result}, {16, 0}}));
                        }
                      }
                      return First({reason, Expect(ReceivedMessages().size() == before,
                                                   "an IOCTL code other than 2 sent a message")});
                    }});
  const std::vector<std::string> names = ExampleFiles(examples);
  if (names.empty()) {
    // A missing or empty examples directory becomes a check that fails, so that it cannot pass for
    // a run in which all examples were accepted.
    checks.push_back({"example deltas", [examples](const LoadedModule&) {
                        return "no example deltas in " + examples;
                      }});
  }
  for (size_t i = 0; i < names.size(); ++i) {
    // Example i replays all examples before it in a new process: with three examples, the rows
    // send one, two and three deltas. A bad early example therefore also fails the rows after it,
    // and the first failing row names the culprit.
    checks.push_back({"example " + names[i], [=](const LoadedModule& module) {
                        return SendExamples(module, examples, names, i + 1);
                      }});
  }
  if (!names.empty()) {
    checks.push_back(
        {"examples leave expected/ambrel.xml", [=](const LoadedModule& module) {
           const std::string reason = SendExamples(module, examples, names, names.size());
           std::string expected;
           // Tested before the sending result is used, so an unreadable expected file is reported
           // even when an example was refused as well.
           if (!ReadWholeFile(examples + "/expected/ambrel.xml", expected)) {
             return examples + "/expected/ambrel.xml: " + std::strerror(errno);
           }
           return First({reason, Expect(StoreFileText() == expected,
                                        "the store file differs from expected/ambrel.xml")});
         }});
  }
  checks.push_back({"refused registration: Open goes on", [](const LoadedModule& module) {
                      // Messages are numbered from 1: the registration is 1 and the publication 2.
                      // This is set before Load so that it is in place when Open sends, and it
                      // ends with the child process. The refused message counts as received, hence
                      // the 2 expected below.
                      Recorder().refuseMessage = 1;
                      const std::string loaded = Loaded(module);
                      const int32_t result = CallOpen(module);
                      return First(
                          {loaded, Expect(result == 0, "Open answered " + std::to_string(result)),
                           Expect(ReceivedMessages().size() == 2, "no publication after it"),
                           Expect(StoreFileText() == FreshStoreFile, "no store file saved")});
                    }});
  checks.push_back({"refused publication: Open answers -1", [](const LoadedModule& module) {
                      // Refuses the publication this time. Open must answer -1 and yet leave the
                      // fresh store file on disk: saving does not depend on the host taking the
                      // publication.
                      Recorder().refuseMessage = 2;
                      const std::string loaded = Loaded(module);
                      const int32_t result = CallOpen(module);
                      return First(
                          {loaded, Expect(result == -1, "Open answered " + std::to_string(result)),
                           Expect(StoreFileText() == FreshStoreFile, "no store file saved")});
                    }});
  checks.push_back(
      {"reply status 5: Open answers -1", [](const LoadedModule& module) {
         NextCallbackAnswer().status = 5;
         const std::string loaded = Loaded(module);
         const int32_t result = CallOpen(module);
         return First({loaded, Expect(result == -1, "Open answered " + std::to_string(result))});
       }});
  checks.push_back({"no callback: Open answers -1, store saved", [](const LoadedModule& module) {
                      const std::string loaded = Loaded(module, nullptr);
                      const int32_t result = CallOpen(module);
                      return First(
                          {loaded, Expect(result == -1, "Open answered " + std::to_string(result)),
                           Expect(StoreFileText() == FreshStoreFile, "no store file saved")});
                    }});
  checks.push_back(
      {"refused deltas: before Open, null data, unparsable", [](const LoadedModule& module) {
         // A well-formed delta, so that its refusal comes from the missing Open and not from its
         // text.
         const std::string delta = "<Kalmo Delta=\"1\"><Groups ID=\"720896\" /></Kalmo>";
         std::string reason = Loaded(module);
         const int32_t early = CallIoctl(module, AMBREL_REQUEST_MERGE_DELTA, delta);
         reason = First(
             {reason, Expect(early == -1, "a delta before Open answered " + std::to_string(early)),
              Expect(StoreFileText() == "(no store file)",
                     "a delta before Open wrote a store file")});
         if (!reason.empty()) return reason;
         CallOpen(module);
         const size_t before = ReceivedMessages().size();
         // Built by hand, because CallIoctl takes its data as a string and cannot pass a null
         // pointer. The length is non-zero, so the module has to look at the pointer itself and
         // not only at the length.
         IoctlRequest request;
         std::memset(&request, HostFillByte, sizeof request);
         request.code = AMBREL_REQUEST_MERGE_DELTA;
         request.length = 48;
         request.data = nullptr;
         IoctlReply reply;
         std::memset(&reply, HostFillByte, sizeof reply);
         module.ioctl(&request, &reply);
         const int32_t broken =
             CallIoctl(module, AMBREL_REQUEST_MERGE_DELTA, "<Kalmo Delta=\"1\"><Grup>");
         return First(
             {Expect(reply.result == -1, "null data answered " + std::to_string(reply.result)),
              Expect(broken == -1, "an unparsable delta answered " + std::to_string(broken)),
              Expect(ReceivedMessages().size() == before, "a refused delta sent a message"),
              Expect(StoreFileText() == FreshStoreFile, "a refused delta changed the store file")});
       }});
  return checks;
}

// nftw stops at the first non-zero return, so an entry that cannot be removed leaves the rest of
// the tree in place.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveTree(const std::string& path) {
  // FTW_DEPTH visits a directory after its contents, since remove takes only empty directories.
  // FTW_PHYS does not follow symbolic links, so nothing outside the tree is deleted. At most 16
  // descriptors are held open.
  nftw(path.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Runs one check in a child process, in the fresh directory given; returns
// "" or the failure. A stop signal kills the child.
std::string RunIsolated(const std::string& modulePath, const Check& check,
                        const std::string& directory, const StopSignals& stop) {
  // The directory must not exist yet: an existing one fails here, which keeps files of another
  // check from being taken for this one's.
  if (mkdir(directory.c_str(), 0700) != 0)
    return std::string("cannot make a directory: ") + std::strerror(errno);
  int channel[2];
  if (pipe(channel) != 0) return std::string("pipe: ") + std::strerror(errno);
  // fork copies unwritten output too, and a flush in the child would then print the same rows a
  // second time.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    stop.RestorePrevious();
    close(channel[0]);
    // Without a handler SIGALRM ends the process, which the parent recognises by the signal number
    // and reports as a time-out. This bounds a module that never returns.
    alarm(60);
    std::string reason;
    std::string error;
    if (chdir(directory.c_str()) != 0) {
      // Opened after chdir, so modulePath must be absolute. The module object is destroyed at the
      // end of this if chain, before the reason is written, so a crash at that point still shows
      // as a crash.
      reason = std::string("chdir: ") + std::strerror(errno);
    } else if (std::unique_ptr<LoadedModule> module = LoadedModule::Open(modulePath, error)) {
      ResetRecorder();
      Recorder().checkRecords = true;
      reason = check.run(*module);
    } else {
      reason = error;
    }
    const ssize_t written = write(channel[1], reason.data(), reason.size());
    // _exit skips exit handlers, static destructors and the stdio buffers inherited from the
    // parent. Status 3 marks a reason that was not written in full.
    _exit(written == static_cast<ssize_t>(reason.size()) ? 0 : 3);
  }
  // The parent must drop its own write end, or read would never report the end of input once the
  // child is gone.
  close(channel[1]);
  std::string reason;
  char buffer[4096];
  ssize_t got = 1;
  while (got > 0) {
    // Reading goes on while the child runs, so a reason larger than the pipe's capacity cannot
    // block both sides.
    if (!stop.WaitForInput(channel[0])) {
      // The guard matters after a failed fork: kill with -1 would signal every process the user
      // may signal.
      if (child > 0) kill(child, SIGKILL);
      break;
    }
    got = read(channel[0], buffer, sizeof buffer);
    if (got > 0) reason.append(buffer, static_cast<size_t>(got));
  }
  close(channel[0]);
  int status = 0;
  // Also reaps the child killed above, so no zombie stays behind.
  if (child < 0 || waitpid(child, &status, 0) != child) {
    reason = std::string("cannot run the check: ") + std::strerror(errno);
  } else if (WIFSIGNALED(status)) {
    // Replaces what was received: a check that wrote a reason and then died counts as crashed. An
    // exit status, in contrast, is used only when no reason arrived.
    reason = WTERMSIG(status) == SIGALRM ? std::string("did not finish within 60 s")
                                         : std::string("crashed: ") + strsignal(WTERMSIG(status));
  } else if (WEXITSTATUS(status) != 0 && reason.empty()) {
    reason = "the check's process exited with status " + std::to_string(WEXITSTATUS(status));
  }
  RemoveTree(directory);
  return reason;
}

// The run's scratch directory, below TMPDIR; each check gets one inside it.
std::string MakeScratchDirectory() {
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern =
      std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
      "/ambrel-check-XXXXXX";
  // mkdtemp replaces the six X in place, so it needs the string's own writable buffer, and pattern
  // then holds the real name. An empty result means failure, with the cause left in errno for the
  // caller.
  return mkdtemp(&pattern[0]) != nullptr ? pattern : std::string();
}

void PrintRow(bool passed, const std::string& name, const std::string& reason) {
  std::cout << (passed ? "PASS  " : "FAIL  ") << name << (reason.empty() ? "" : ": " + reason)
            << "\n";
}

// The checks run in directories of their own: names are made absolute first.
std::string Absolute(const std::string& path) {
  // With a null buffer realpath allocates the result, which has to be freed after copying. A path
  // that cannot be resolved comes back unchanged, and the later attempt to read it reports the
  // error.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  const std::string absolute = resolved;
  std::free(resolved);
  return absolute;
}

// The emulator that the module's package of another architecture installs
// beside its module (../lib/<triplet>/ambrel/ambrel-host from this one's
// directory), to check that module in a process of its own machine; empty
// when the machine is none that has a build.
std::string HelperFor(const std::string& machine) {
  if (machine != "i386" && machine != "x86_64") return "";
  return FromOwnDirectory("ambrel-host." + machine,
                          AMBREL_LIBDIR_FROM_BINDIR "/" + machine + "-linux-gnu/ambrel/ambrel-host");
}

// Runs the check in the other machine's emulator, which prints every row
// and whose status this process ends with. Returns only when there is no
// such emulator or it could not be started.
void CheckWithHelper(const std::string& machine, const std::string& givenModulePath,
                     const std::string& examplesDirectory) {
  const std::string helper = HelperFor(machine);
  if (helper.empty() || access(helper.c_str(), X_OK) != 0) return;
  std::cout << "the module is built for " << machine << ": checked by " << helper << std::endl;
  const char* arguments[] = {"ambrel-host", "check", "--examples", examplesDirectory.c_str(),
                             givenModulePath.c_str(), nullptr};
  execv(helper.c_str(), const_cast<char* const*>(arguments));
  std::cout << "cannot run " << helper << ": " << std::strerror(errno) << "\n";
}

}  // namespace

std::string DefaultExamplesDirectory() {
  return FromOwnDirectory("examples", AMBREL_EXAMPLES_FROM_BINDIR);
}

int RunChecks(const std::string& givenModulePath, const std::string& givenExamples) {
  const std::string modulePath = Absolute(givenModulePath);
  const std::string examplesDirectory = Absolute(givenExamples);
  ElfExports exports;
  std::string error;
  const bool readable = ReadElfExports(modulePath, exports, error);
  // The ELF header names the machine even of a file whose exports cannot be
  // read, and a module of another machine is that machine's emulator's to
  // judge.
  const bool otherMachine = !exports.machine.empty() && exports.machine != OwnMachine();
  if (readable && otherMachine) CheckWithHelper(exports.machine, givenModulePath, examplesDirectory);
  std::cout << "checks of " << givenModulePath << "\n";
  int failed = 0;
  if (otherMachine) {
    PrintRow(false, "architecture",
             OtherMachine(modulePath) + ", or install that build's module package, whose " +
                 "emulator checks it");
    return 1;
  }
  if (!readable) {
    PrintRow(false, "exports: the eight entry points", error);
    return 1;
  }
  std::set<std::string> expected(std::begin(EntryPointNames), std::end(EntryPointNames));
  std::string exportFault;
  for (const ExportedSymbol& symbol : exports.symbols) {
    if (expected.count(symbol.name) == 0) {
      exportFault += (exportFault.empty() ? "" : "; ") +
                     ("exports " + symbol.name + ", which is none of the eight");
    } else if (!symbol.function) {
      exportFault += (exportFault.empty() ? "" : "; ") + (symbol.name + " is not a function");
    }
    expected.erase(symbol.name);
  }
  for (const std::string& missing : expected) {
    exportFault += (exportFault.empty() ? "" : "; ") + ("lacks " + missing);
  }
  PrintRow(exportFault.empty(), "exports: exactly the eight entry points", exportFault);
  failed += exportFault.empty() ? 0 : 1;

  const std::vector<Check> checks = Checks(examplesDirectory);
  // Made after the stop signals are held, so that a stopped run removes it.
  StopSignals stop;
  const std::string scratch = MakeScratchDirectory();
  if (scratch.empty()) {
    PrintRow(false, "scratch directory", std::string("cannot make one: ") + std::strerror(errno));
    return 1;
  }
  for (size_t i = 0; i < checks.size(); ++i) {
    const std::string reason =
        RunIsolated(modulePath, checks[i], scratch + "/" + std::to_string(i + 1), stop);
    if (stop.Received() != 0) break;
    PrintRow(reason.empty(), checks[i].name, reason);
    failed += reason.empty() ? 0 : 1;
  }
  RemoveTree(scratch);
  stop.EndByReceived();
  std::cout << (checks.size() + 1 - static_cast<size_t>(failed)) << " of " << checks.size() + 1
            << " checks passed\n";
  return failed == 0 ? 0 : 1;
}

}  // namespace ambrel::host
