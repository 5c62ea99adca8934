// ambrel-host: a host emulator. Loads the module with dlopen as a recording
// host does, runs Load and Open in a working directory, sends each delta file
// as IOCTL request code 2, then Close and Unload, and tells what the host
// received and what the module's records cannot say: why a delta was
// refused or published nothing, what each publication changed, what became
// of the store file and its companions. "check", "gen" and "verify" are
// commands of their own (check.h, generate.h, verify.h).
#include <dirent.h>
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "ambrel/store_files.h"
#include "ambrel/store_schema.h"
#include "ambrel/version.h"
#include "check.h"
#include "command_line.h"
#include "elf_exports.h"
#include "explain.h"
#include "generate.h"
#include "host_double.h"
#include "recover.h"
#include "report.h"
#include "tree_diff.h"
#include "verify.h"

namespace {

using namespace ambrel::host;
using namespace ambrel::host_double;

constexpr const char* Usage =
    "usage: ambrel-host [OPTION]... [--] [DELTA-FILE | -]...\n"
    "       ambrel-host check [--examples=DIR] MODULE.so\n"
    "       ambrel-host gen store|delta [OPTION]...   (see ambrel-host gen --help)\n"
    "       ambrel-host verify FILE                    (see ambrel-host verify --help)\n"
    "       ambrel-host recover DAMAGED --output=FILE [--force]   (see ambrel-host recover "
    "--help)\n"
    "Loads the module, runs Load and Open in the working directory, sends each\n"
    "DELTA-FILE as IOCTL request code 2 (- reads standard input, once), then Close\n"
    "and Unload, and tells what the host received and why.\n"
    "  -m, --module=PATH  the module to load (default: libambrel.so beside this program)\n"
    "  -d, --dir=DIR      working directory of the module, created if missing (default: .)\n"
    "  -p, --pretty       indent the XML of every message for reading\n"
    "      --diff         for each publication, what changed against the previous one\n"
    "  -s, --summary      one line per step (result, sizes, time) instead of the documents\n"
    "      --json         one JSON object per event (load, open, delta, registration,\n"
    "                     publication, file, close, unload) on a line of its own\n"
    "      --refuse=N     the host refuses the N-th message it receives (1: the registration)\n"
    "      --version      this program's version and the module's, as it registers\n"
    "  -h, --help         this text\n"
    "check runs a battery of checks against MODULE.so, each in its own process, and\n"
    "prints a table (examples from DIR, default: those installed with this program,\n"
    "or beside it in its build tree).\n"
    "Exit status: 0 every result was 0 (check: every check passed); 1 a result was -1\n"
    "(check: a check failed); 2 a usage error, or a file, directory or module that\n"
    "cannot be used, or --refuse=N beyond the messages sent; 3 Open kept a store file\n"
    "aside as .unreadable or loaded ambrel.xml.bak in place of ambrel.xml (the Open\n"
    "step's lines say which). 2 goes before 3, and 3 before 1.\n";

struct Options {
  std::string modulePath = DefaultModulePath();
  std::string directory;
  ReportOptions report;
  // Messages are numbered from 1, so 0 refuses none.
  size_t refuse = 0;
  std::vector<std::string> deltaFiles;
};

// Reads every delta before the module is loaded, so that a file that cannot
// be read stops the run before anything is changed.
bool ReadDeltas(const Options& options, std::vector<std::string>& deltas, std::string& error) {
  // The texts keep the order of deltaFiles; Run pairs the two lists by index.
  for (const std::string& name : options.deltaFiles) {
    std::string text;
    if (name == "-") {
      text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
      if (std::cin.bad()) {
        error = "standard input: " + std::string(std::strerror(errno));
        return false;
      }
    } else if (!ReadWholeFile(name, text)) {
      error = name + ": " + std::strerror(errno);
      return false;
    }
    deltas.push_back(std::move(text));
  }
  return true;
}

bool MakeDirectories(const std::string& path) {
  std::string partial;
  std::stringstream parts(path);
  std::string part;
  // Splitting at '/' drops the leading slash; without this an absolute path would be created below
  // the current directory.
  if (!path.empty() && path[0] == '/') partial = "/";
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    partial += part + "/";
    // The path grows part by part: "a//b" makes "a/" and then "a/b/". A directory that exists is
    // accepted. A plain file of that name gives EEXIST as well, but then the next mkdir or the
    // caller's chdir fails.
    if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Runs one step and gathers what it did.
class Emulator {
 public:
  // Keeps references only, so the module and the options must outlive the emulator.
  Emulator(const LoadedModule& module, const Options& options)
      : module_(module), options_(options) {}

  // Has to run before any Delta, because it sets hasStore_, by which Delta explains a refusal. The
  // listing taken before the call is compared with the one Gather takes after it.
  StepSeen Open() {
    StepSeen step;
    step.name = "Open";
    const FileSizes before = StoreFiles();
    // Only Open removes a store file before a save creates its new one: when
    // the backup replaces an empty store file.
    const HeldFile held(AMBREL_STORE_FILE,
                        before.count(std::string(AMBREL_STORE_FILE AMBREL_BACKUP_SUFFIX)) != 0);
    Timed(step, [&] { return CallOpen(module_); });
    const FileSizes after = Gather(step, true, before);
    // The first message of Open is the registration, so a second one means a store was published.
    // An Open that answers -1 after two messages therefore still counts as having a store.
    hasStore_ = step.result == 0 || step.messages.size() > 1;
    OpenFindings findings = ExplainOpen(before, after, hasStore_);
    step.reasons.insert(step.reasons.end(), findings.reasons.begin(), findings.reasons.end());
    // What Open did to the store file goes ahead of the general file events that Gather has
    // already put in the step.
    step.fileEvents.insert(step.fileEvents.begin(), findings.fileEvents.begin(),
                           findings.fileEvents.end());
    keptAsideOrBackup_ = findings.keptAsideOrBackup;
    return step;
  }

  StepSeen Delta(const std::string& file, const std::string& bytes) {
    StepSeen step;
    step.name = "IOCTL 2 " + file;
    step.file = file;
    step.deltaBytes = bytes.size();
    const FileSizes before = StoreFiles();
    Timed(step, [&] { return CallIoctl(module_, AMBREL_REQUEST_MERGE_DELTA, bytes); });
    const FileSizes after = Gather(step, false, before);
    if (step.result != 0 && !hasStore_) {
      step.reasons.insert(step.reasons.begin(),
                          "refused: the module has no store (its Open published none)");
    } else if (step.result != 0) {
      step.reasons.insert(step.reasons.begin(),
                          "refused: " + WhyRefused(bytes, SaveEvidence(after)));
    } else if (step.messages.empty()) {
      step.reasons.insert(step.reasons.begin(), "nothing published: " + WhyNothingPublished(bytes));
    }
    return step;
  }

  // Measures the call alone; the file listings and the handling of messages stay outside. The
  // steady clock is not moved by changes to the system time.
  template <typename Call>
  void Timed(StepSeen& step, Call call) {
    const auto start = std::chrono::steady_clock::now();
    step.result = call();
    step.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }

  // Whether Open kept a store file aside or loaded the backup.
  bool keptAsideOrBackup() const { return keptAsideOrBackup_; }

 private:
  // The messages, record faults and file events of the step; returns the
  // listing of the store's files after it.
  FileSizes Gather(StepSeen& step, bool open, const FileSizes& before) {
    const std::vector<ReceivedMessage>& received = ReceivedMessages();
    // The list of received messages covers the whole run, and seen_ marks where the previous step
    // stopped. If Open took messages 1 and 2, seen_ is 2 and the first message of the next delta
    // gets number 3, the one that --refuse=3 names.
    for (; seen_ < received.size(); ++seen_) {
      MessageSeen message;
      message.number = seen_ + 1;
      // True only for the first message of Open, as the step's list is still empty then. It has to
      // be read before the push at the end of the loop.
      message.registration = open && step.messages.empty();
      // A recorded message does not hold the answer it got, so the answer is worked out again from
      // the number Run gave the recorder and from the standing callback answer.
      message.refused = message.number == options_.refuse ||
                        NextCallbackAnswer().returnValue != 0 || NextCallbackAnswer().status != 0;
      // Taken over, not copied: nothing reads the recorded text again, and a
      // large store's publication is tens of MB.
      message.text = std::move(received[seen_].text);
      if (!message.registration) {
        message.first = !published_;
        published_ = true;
        // Only --diff compares with the previous publication.
        if (options_.report.diff) {
          // The first publication has nothing to be compared with. A refused one is still kept as
          // the base for the next comparison, so changes are told between messages as sent, not as
          // accepted.
          if (!message.first) message.changes = DescribeChanges(lastPublication_, message.text);
          // A copy, because the text itself moves into the step below.
          lastPublication_ = message.text;
        }
      }
      if (message.refused) {
        step.reasons.push_back("the host refused message " + std::to_string(message.number) + " (" +
                               (message.registration ? "registration" : "publication") + ")" +
                               (open || message.registration
                                    ? ""
                                    : "; IOCTL answers 0 all the same, the merge is kept"));
      }
      step.messages.push_back(std::move(message));
    }
    for (const std::string& fault : RecordFaults())
      step.reasons.push_back("record fault: " + fault);
    // Emptied so that the next step reports only its own faults.
    RecordFaults().clear();
    FileSizes after = StoreFiles();
    step.fileEvents = FileEvents(before, after);
    // A save is looked for only when the step ended with a publication. An Open that sent just its
    // registration gets no line about a save.
    if (!step.messages.empty() && !step.messages.back().registration) {
      const std::string problem = SaveProblem(before, after);
      if (!problem.empty()) step.fileEvents.push_back(problem);
    }
    // A regular file gives a size and anything else a kind; with no store file both fields keep
    // their defaults.
    if (const auto store = after.find(AMBREL_STORE_FILE); store != after.end()) {
      if (store->second.Regular()) {
        step.storeFileBytes = static_cast<int64_t>(store->second.size);
      } else {
        step.storeFileKind = KindOfFile(store->second);
      }
    }
    return after;
  }

  const LoadedModule& module_;
  const Options& options_;
  // Whether the module has a store: false until an Open published one.
  bool hasStore_ = false;
  bool keptAsideOrBackup_ = false;
  // Count of messages already handed to a step.
  size_t seen_ = 0;
  // Set by the first publication of the run, whichever step sent it, and not reset afterwards.
  bool published_ = false;
  std::string lastPublication_;  // with --diff
};

// The module, or why it does not load: for a module of the other
// architecture, what check says of it rather than the loader's words.
std::unique_ptr<LoadedModule> LoadModule(const std::string& path, std::string& error) {
  std::unique_ptr<LoadedModule> module = LoadedModule::Open(path, error);
  if (module == nullptr) {
    if (const std::string other = OtherMachine(path); !other.empty()) error = path + ": " + other;
  }
  return module;
}

int Run(const Options& options) {
  std::vector<std::string> deltas;
  std::string error;
  if (!ReadDeltas(options, deltas, error)) return Trouble(error);
  std::unique_ptr<LoadedModule> module = LoadModule(options.modulePath, error);
  if (module == nullptr) return Trouble(error);
  if (!options.directory.empty()) {
    if (!MakeDirectories(options.directory) || chdir(options.directory.c_str()) != 0) {
      return Trouble(options.directory + ": " + std::strerror(errno));
    }
  }
  ResetRecorder();
  Recorder().checkRecords = true;
  Recorder().refuseMessage = options.refuse;
  const std::unique_ptr<Reporter> reporter = MakeReporter(options.report);
  Emulator emulator(*module, options);

  bool anyRefused = false;
  reporter->Load(CallLoad(*module, &RecordingHostCallback));
  const StepSeen opened = emulator.Open();
  reporter->Step(opened);
  anyRefused |= opened.result != 0;
  for (size_t i = 0; i < deltas.size(); ++i) {
    const StepSeen step = emulator.Delta(options.deltaFiles[i], deltas[i]);
    reporter->Step(step);
    anyRefused |= step.result != 0;
  }
  CloseReply closeReply;
  CallClose(*module, &closeReply);
  reporter->End("Close", closeReply.status);
  UnloadReply unloadReply;
  CallUnload(*module, &unloadReply);
  reporter->End("Unload", unloadReply.status);
  std::cout.flush();
  if (!std::cout) return Trouble(std::string("standard output: ") + std::strerror(errno));
  if (const size_t sent = ReceivedMessages().size(); options.refuse > sent) {
    return Trouble("--refuse=" + std::to_string(options.refuse) + ": there were only " +
                   std::to_string(sent) + " message" + (sent == 1 ? "" : "s"));
  }
  if (emulator.keptAsideOrBackup()) return ExitStoreKeptAside;
  return anyRefused ? ExitRefused : 0;
}

int RunCheck(int argc, char** argv) {
  static const option LongOptions[] = {{"examples", required_argument, nullptr, 'e'},
                                       {"help", no_argument, nullptr, 'h'},
                                       {nullptr, 0, nullptr, 0}};
  std::string examples = DefaultExamplesDirectory();
  optind = 1;
  opterr = 0;
  int option;
  while ((option = getopt_long(argc, argv, ":h", LongOptions, nullptr)) != -1) {
    if (option == 'e') {
      examples = optarg;
    } else if (option == 'h') {
      std::cout << Usage;
      return 0;
    } else {
      return UsageError(OptionMistake(argc, argv, option), HelpOf("ambrel-host check"));
    }
  }
  if (argc - optind != 1) {
    return UsageError(argc == optind
                          ? "check needs the MODULE.so to check"
                          : std::string("unexpected argument '") + argv[optind + 1] + "'",
                      HelpOf("ambrel-host check"));
  }
  struct stat status;
  if (stat(argv[optind], &status) != 0)
    return Trouble(std::string(argv[optind]) + ": " + std::strerror(errno));
  return RunChecks(argv[optind], examples);
}

// --version: the emulator's own version, then the module's as the first
// message of its Open states it. Open loads and saves a store file, so it
// runs in a scratch directory that is removed afterwards.
int PrintVersions(const std::string& modulePath) {
  std::cout << "ambrel-host " << AMBREL_VERSION << " (host interface " << AMBREL_ABI_VERSION
            << ")\n";
  std::string error;
  std::unique_ptr<LoadedModule> module = LoadModule(modulePath, error);
  if (module == nullptr) {
    std::cerr << "ambrel-host: " << error << "\n";
    return 2;
  }
  const char* temporary = std::getenv("TMPDIR");
  std::string scratch =
      std::string(temporary != nullptr ? temporary : "/tmp") + "/ambrel-host-version-XXXXXX";
  const int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (previous < 0 || mkdtemp(scratch.data()) == nullptr || chdir(scratch.c_str()) != 0) {
    std::cerr << "ambrel-host: cannot make a scratch directory: " << std::strerror(errno) << "\n";
    return 2;
  }
  ReceivedMessages().clear();
  CallLoad(*module, &RecordingHostCallback);
  CallOpen(*module);
  CallClose(*module);
  CallUnload(*module);
  const bool returned = fchdir(previous) == 0;
  close(previous);
  if (DIR* directory = opendir(scratch.c_str())) {
    while (const dirent* entry = readdir(directory)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        unlink((scratch + "/" + entry->d_name).c_str());
      }
    }
    closedir(directory);
  }
  rmdir(scratch.c_str());
  std::string version;
  if (!ReceivedMessages().empty()) {
    TiXmlDocument registration;
    registration.Parse(ReceivedMessages().front().text.c_str());
    const TiXmlHandle root(registration.RootElement());
    if (const TiXmlElement* entry =
            root.FirstChild(AMBREL_MODULES_ELEMENT).FirstChild(AMBREL_MODULE_ELEMENT).ToElement()) {
      if (const char* value = entry->Attribute(AMBREL_VERSION_ATTRIBUTE)) version = value;
    }
  }
  if (version.empty()) {
    std::cerr << "ambrel-host: " << modulePath << " sent no registration with a version\n";
    return 2;
  }
  std::cout << "module " << modulePath << " " << version << "\n";
  return returned ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A command word counts only as the first argument. A delta file called "check" can be given as
  // "./check" or after "--". Each command gets argv shifted by one, so its own name is argv[0].
  if (argc >= 2 && std::strcmp(argv[1], "check") == 0) return RunCheck(argc - 1, argv + 1);
  if (argc >= 2 && std::strcmp(argv[1], "gen") == 0) return RunGenerator(argc - 1, argv + 1);
  if (argc >= 2 && std::strcmp(argv[1], "verify") == 0) return RunVerify(argc - 1, argv + 1);
  if (argc >= 2 && std::strcmp(argv[1], "recover") == 0) return RunRecover(argc - 1, argv + 1);

  // Options without a short letter get values from 256 on, beyond any character, so they cannot
  // clash with the letters in the switch.
  enum { DiffOption = 256, JsonOption, RefuseOption, VersionOption };
  static const option LongOptions[] = {{"module", required_argument, nullptr, 'm'},
                                       {"dir", required_argument, nullptr, 'd'},
                                       {"pretty", no_argument, nullptr, 'p'},
                                       {"diff", no_argument, nullptr, DiffOption},
                                       {"summary", no_argument, nullptr, 's'},
                                       {"json", no_argument, nullptr, JsonOption},
                                       {"refuse", required_argument, nullptr, RefuseOption},
                                       {"version", no_argument, nullptr, VersionOption},
                                       {"help", no_argument, nullptr, 'h'},
                                       {nullptr, 0, nullptr, 0}};
  Options options;
  bool summary = false;
  bool json = false;
  bool versions = false;
  // getopt_long prints nothing itself; OptionMistake words the message instead.
  opterr = 0;
  int option;
  while ((option = getopt_long(argc, argv, ":m:d:psh", LongOptions, nullptr)) != -1) {
    uint64_t number = 0;
    switch (option) {
      case 'm':
        options.modulePath = optarg;
        break;
      case 'd':
        options.directory = optarg;
        break;
      case 'p':
        options.report.pretty = true;
        break;
      case DiffOption:
        options.report.diff = true;
        break;
      case 's':
        summary = true;
        break;
      case JsonOption:
        json = true;
        break;
      case RefuseOption:
        // 0 is turned away because in Options it stands for refusing nothing. The limit SIZE_MAX
        // keeps the cast below exact.
        if (!ParseNumber(optarg, SIZE_MAX, number) || number == 0) {
          return UsageError(std::string("--refuse needs a message number from 1 on, not '") +
                            optarg + "'");
        }
        options.refuse = static_cast<size_t>(number);
        break;
      case VersionOption:
        versions = true;
        break;
      case 'h':
        std::cout << Usage;
        return 0;
      default:
        return UsageError(OptionMistake(argc, argv, option));
    }
  }
  // Options are judged together after the loop, so their order on the command line does not
  // matter. --version is settled first, and the exclusions below do not apply to it.
  if (versions && optind < argc) {
    return UsageError(std::string("unexpected argument '") + argv[optind] + "' after --version");
  }
  if (versions) return PrintVersions(options.modulePath);
  if (summary && json) return UsageError("--summary and --json exclude each other");
  if (json && options.report.pretty) return UsageError("--pretty and --json exclude each other");
  options.report.form = json ? ReportForm::Json : summary ? ReportForm::Summary : ReportForm::Full;
  // The first read takes standard input to its end, so a second "-" would send an empty delta.
  bool standardInput = false;
  // getopt_long has moved the operands behind the options, so everything from optind on is a
  // delta, in the order given.
  for (int i = optind; i < argc; ++i) {
    if (std::strcmp(argv[i], "-") == 0) {
      if (standardInput) return UsageError("standard input (-) can be read only once");
      standardInput = true;
    }
    options.deltaFiles.push_back(argv[i]);
  }
  return Run(options);
}
