// ambrel-host: a host emulator. Loads the module with dlopen as a recording
// host does, runs Load and Open in a working directory, sends each delta file
// as IOCTL request code 2, then Close and Unload, and prints every message
// the host received and every reply's result.
//
// Exit status: 0 when every result was 0, 1 when any was -1, 2 for a usage
// error, a missing file, or a module that cannot be loaded.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "ambrel/version.h"
#include "host_loader.h"

namespace {

using namespace ambrel::host;

constexpr const char* kUsage =
    "usage: ambrel-host [--module PATH] [--dir DIR] [--pretty] [DELTA-FILE | -]...\n"
    "  --module PATH  the module to load (default: libambrel.so beside this program)\n"
    "  --dir DIR      working directory of the module, created if missing (default: .)\n"
    "  --pretty       indent the XML of every message for reading\n"
    "  --version      print this program's version and the module's, as it registers\n"
    "  DELTA-FILE     a delta document sent as IOCTL request code 2; - reads standard input\n";

struct Options {
  std::string modulePath = DefaultModulePath();
  std::string directory;
  bool pretty = false;
  std::vector<std::string> deltaFiles;
};

int UsageError(const std::string& reason) {
  std::cerr << "ambrel-host: " << reason << "\n" << kUsage;
  return 2;
}

bool ReadDelta(const std::string& name, std::string& text) {
  if (name == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream file(name, std::ios::binary);
  if (!file) return false;
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

bool MakeDirectories(const std::string& path) {
  std::string partial;
  std::stringstream parts(path);
  std::string part;
  if (!path.empty() && path[0] == '/') partial = "/";
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    partial += part + "/";
    if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::string Indented(const std::string& text) {
  TiXmlDocument document;
  document.Parse(text.c_str());
  if (document.Error()) return text + "\n";
  TiXmlPrinter printer;
  document.Accept(&printer);
  return printer.Str();
}

// Prints the messages received since the last call.
void PrintNewMessages(size_t& printed, bool pretty) {
  const std::vector<ReceivedMessage>& messages = ReceivedMessages();
  for (; printed < messages.size(); ++printed) {
    const ReceivedMessage& message = messages[printed];
    const bool registration = message.text.find("<Modules>") != std::string::npos;
    std::cout << "  host received " << (registration ? "registration" : "publication") << ", "
              << message.record.textLength << " bytes:\n";
    if (pretty) {
      std::cout << Indented(message.text);
    } else {
      std::cout << message.text << "\n";
    }
  }
}

int Run(const Options& options) {
  std::vector<std::string> deltas;
  for (const std::string& name : options.deltaFiles) {
    std::string text;
    if (!ReadDelta(name, text)) return UsageError("cannot read delta file " + name);
    deltas.push_back(std::move(text));
  }
  std::string error;
  std::unique_ptr<LoadedModule> module = LoadedModule::Open(options.modulePath, error);
  if (module == nullptr) return UsageError(error);
  if (!options.directory.empty()) {
    if (!MakeDirectories(options.directory) || chdir(options.directory.c_str()) != 0) {
      return UsageError("cannot use directory " + options.directory + ": " + std::strerror(errno));
    }
  }

  bool anyRefused = false;
  size_t printed = 0;
  const int32_t moduleId = CallLoad(*module, &RecordingHostCallback);
  std::cout << "Load: module id " << moduleId << "\n";

  const int32_t opened = CallOpen(*module);
  std::cout << "Open: result " << opened << "\n";
  PrintNewMessages(printed, options.pretty);
  anyRefused |= opened != 0;

  for (size_t i = 0; i < deltas.size(); ++i) {
    const int32_t result = CallIoctl(*module, AMBREL_REQUEST_MERGE_DELTA, deltas[i]);
    std::cout << "IOCTL 2 " << options.deltaFiles[i] << ": result " << result << "\n";
    PrintNewMessages(printed, options.pretty);
    anyRefused |= result != 0;
  }

  CloseReply closeReply;
  module->close(nullptr, &closeReply);
  std::cout << "Close: status " << closeReply.status << "\n";
  UnloadReply unloadReply;
  module->unload(nullptr, &unloadReply);
  std::cout << "Unload: status " << unloadReply.status << "\n";
  return anyRefused ? 1 : 0;
}

// The Version of the registration's Module element, or "" when absent.
std::string RegisteredVersion(const std::string& registration) {
  TiXmlDocument document;
  document.Parse(registration.c_str());
  const TiXmlElement* root = document.RootElement();
  const TiXmlElement* modules = root != nullptr ? root->FirstChildElement("Modules") : nullptr;
  const TiXmlElement* module = modules != nullptr ? modules->FirstChildElement("Module") : nullptr;
  const char* version = module != nullptr ? module->Attribute("Version") : nullptr;
  return version != nullptr ? version : "";
}

// --version: the emulator's own version, then the module's as the first
// message of its Open states it. Open loads and saves the store file, so it
// runs in a scratch directory that is removed afterwards.
int PrintVersions(const std::string& modulePath) {
  std::cout << "ambrel-host " << AMBREL_VERSION << " (host interface " << AMBREL_ABI_VERSION
            << ")\n";
  std::string error;
  std::unique_ptr<LoadedModule> module = LoadedModule::Open(modulePath, error);
  if (module == nullptr) return UsageError(error);
  const char* temporary = std::getenv("TMPDIR");
  std::string scratch = std::string(temporary != nullptr ? temporary : "/tmp") +
                        "/ambrel-host-version-XXXXXX";
  const int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (previous < 0 || mkdtemp(scratch.data()) == nullptr || chdir(scratch.c_str()) != 0) {
    return UsageError(std::string("cannot make a scratch directory: ") + std::strerror(errno));
  }
  ReceivedMessages().clear();
  CallLoad(*module, &RecordingHostCallback);
  CallOpen(*module);
  CloseReply closeReply;
  module->close(nullptr, &closeReply);
  UnloadReply unloadReply;
  module->unload(nullptr, &unloadReply);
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
  const std::string version =
      ReceivedMessages().empty() ? "" : RegisteredVersion(ReceivedMessages().front().text);
  if (version.empty()) {
    std::cerr << "ambrel-host: " << modulePath << " sent no registration with a version\n";
    return 2;
  }
  std::cout << "module " << modulePath << " " << version << "\n";
  return returned ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool printVersions = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (argument == "--version") {
      printVersions = true;
    } else if (argument == "--pretty") {
      options.pretty = true;
    } else if (argument == "--module" || argument == "--dir") {
      if (i + 1 >= argc) return UsageError(argument + " needs a value");
      (argument == "--module" ? options.modulePath : options.directory) = argv[++i];
    } else if (argument.size() > 1 && argument[0] == '-' && argument != "-") {
      return UsageError("unknown option " + argument);
    } else {
      options.deltaFiles.push_back(argument);
    }
  }
  if (printVersions) return PrintVersions(options.modulePath);
  return Run(options);
}
