// host_sequence_bench: what a host sees of the module, measured as a plain
// host: the built module loaded with dlopen through the public header alone,
// a store file opened, then one-entry deltas sent one after another (IOCTL
// code 2), each publication copied into the host's own buffer and hashed
// before the callback returns, as a host keeps what it is sent.
//
// Four store sizes, each double the last. For each: the median time of one
// delta in the row (the first deltas after Open included), the part of it
// spent in the host's own callback (its copy and hash), beside the disk
// floor of a save of the same store file (the indented text written,
// flushed and swapped into place, no printing: bench_support.h) over a
// store file already written and synced, as the module's own saves meet
// it, and written by a delta's save, as each delta meets the file; the ratio of the delta without the host's callback to that floor
// (the callback is the host's work, not the module's), and the exponent of
// the last doubling (1: linear).
//
// Usage: host_sequence_bench [--module PATH] [--entries N,N,N,N] [--deltas K]
//                            [--directory DIR]
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ambrel/host_abi.h"
#include "ambrel/store_files.h"
#include "bench_support.h"
#include "store_generator.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel::bench {
namespace {

// What the host took in: every publication copied and hashed (FNV-1a over
// 8-byte words, the tail byte by byte), so that the text is read whole as a
// host reads it; and the time the callback took.
struct Received {
  size_t messages = 0;
  uint64_t hash = 14695981039346656037ull;
  std::string kept;
  double callbackSeconds = 0;
};
Received received;

int32_t HashingHost(HostMessage* message, HostMessageReply* reply, int32_t) {
  const double start = Now();
  received.kept.assign(message->text, message->textLength);
  const size_t words = received.kept.size() / 8;
  for (size_t i = 0; i < words; ++i) {
    uint64_t word;
    std::memcpy(&word, received.kept.data() + 8 * i, sizeof word);
    received.hash = (received.hash ^ word) * 1099511628211ull;
  }
  for (size_t i = 8 * words; i < received.kept.size(); ++i) {
    received.hash =
        (received.hash ^ static_cast<unsigned char>(received.kept[i])) * 1099511628211ull;
  }
  ++received.messages;
  reply->status = 0;
  received.callbackSeconds += Now() - start;
  return 0;
}

struct Module {
  void* handle = nullptr;
  LoadFunction load = nullptr;
  OpenFunction open = nullptr;
  IoctlFunction ioctl = nullptr;
  CloseFunction close = nullptr;
  UnloadFunction unload = nullptr;
};

template <typename Function>
Function Symbol(void* handle, const char* name) {
  void* address = dlsym(handle, name);
  if (address == nullptr) Fail(std::string("the module exports no ") + name);
  Function function;
  std::memcpy(&function, &address, sizeof function);
  return function;
}

Module LoadModule(const std::string& path) {
  Module module;
  module.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module.handle == nullptr) Fail(std::string("cannot load the module: ") + dlerror());
  module.load = Symbol<LoadFunction>(module.handle, "Load");
  module.open = Symbol<OpenFunction>(module.handle, "Open");
  module.ioctl = Symbol<IoctlFunction>(module.handle, "IOCTL");
  module.close = Symbol<CloseFunction>(module.handle, "Close");
  module.unload = Symbol<UnloadFunction>(module.handle, "Unload");
  return module;
}

int32_t SendDelta(const Module& module, const std::string& delta) {
  IoctlRequest request{};
  request.code = AMBREL_REQUEST_MERGE_DELTA;
  request.length = static_cast<uint32_t>(delta.size());
  request.data = delta.data();
  IoctlReply reply{};
  module.ioctl(&request, &reply);
  return reply.result;
}

struct SizeFigures {
  uint32_t entries = 0;
  size_t storeBytes = 0;
  double delta = 0;     // median seconds of one delta in the row
  double callback = 0;  // median seconds of the host's callback in one delta
  double module = 0;    // median seconds of one delta less its callback
  double floor = 0;     // median seconds of the disk floor
};

SizeFigures MeasureSize(const Module& module, uint32_t entries, int deltas) {
  SizeFigures figures;
  figures.entries = entries;
  xml::Document document;
  if (!xml::ParseText(document, generator::GenerateStoreText({entries, 1}).c_str())) {
    Fail("the generated store does not parse");
  }
  const std::string indented = xml::IndentedText(document);
  figures.storeBytes = indented.size();
  std::vector<double> floors;
  WriteSyncedStoreFile(indented);

  LoadRequest load{};
  load.callback = HashingHost;
  LoadReply loaded{};
  module.load(&load, &loaded);
  OpenReply opened{};
  if (module.open(nullptr, &opened) != 0) Fail("the module's Open failed");
  std::vector<double> times;
  std::vector<double> callbacks;
  std::vector<double> modules;
  for (int i = 0; i < deltas; ++i) {
    generator::DeltaShape shape;
    shape.store = {entries, 1};
    shape.entries = 1;
    shape.seed = 100 + static_cast<uint64_t>(i);
    const std::string delta = generator::GenerateDeltaText(shape);
    const size_t before = received.messages;
    const double callbackBefore = received.callbackSeconds;
    const double start = Now();
    if (SendDelta(module, delta) != 0) Fail("a delta was refused");
    times.push_back(Now() - start);
    callbacks.push_back(received.callbackSeconds - callbackBefore);
    modules.push_back(times.back() - callbacks.back());
    if (received.messages != before + 1) Fail("a delta sent no publication");
  }
  // The floor, once the deltas are measured: each over a store file that a
  // delta saved, as each delta in the row meets the one the delta before it
  // saved (replacing a file written in smaller pieces costs more, so a
  // floor over another kind of file would move with the module's writes).
  for (int run = 0; run < 5; ++run) {
    generator::DeltaShape shape;
    shape.store = {entries, 1};
    shape.entries = 1;
    shape.seed = 100 + static_cast<uint64_t>(deltas + run);
    if (SendDelta(module, generator::GenerateDeltaText(shape)) != 0) Fail("a delta was refused");
    SyncStoreFile();
    const double start = Now();
    WriteFlushAndSwap(indented);
    floors.push_back(Now() - start);
  }
  CloseReply closed{};
  module.close(nullptr, &closed);
  std::sort(times.begin(), times.end());
  std::sort(floors.begin(), floors.end());
  std::sort(callbacks.begin(), callbacks.end());
  std::sort(modules.begin(), modules.end());
  figures.module = modules[modules.size() / 2];
  figures.delta = times[times.size() / 2];
  figures.callback = callbacks[callbacks.size() / 2];
  figures.floor = floors[floors.size() / 2];
  return figures;
}

int Main(int argc, char** argv) {
  std::string modulePath = AMBREL_BUILT_MODULE;
  std::vector<uint32_t> sizes = {12500, 25000, 50000, 100000};
  int deltas = 20;
  std::string directory = ".";
  ReadOptions(argc, argv,
              {{"--module", [&](const char* value) { modulePath = value; }},
               {"--entries", [&](const char* value) { sizes = ParseCountList(value); }},
               {"--deltas", [&](const char* value) { deltas = PositiveCount(value, "--deltas"); }},
               {"--directory", [&](const char* value) { directory = value; }}},
              "usage: host_sequence_bench [--module PATH] [--entries N,N,N,N] [--deltas K]\n"
              "                           [--directory DIR]\n");
  char* here = getcwd(nullptr, 0);
  if (here == nullptr) Fail("cannot name the working directory");
  const std::string original = here;
  std::free(here);
  std::string scratch = directory + "/host-sequence-XXXXXX";
  if (mkdtemp(scratch.data()) == nullptr) Fail("cannot make a scratch directory in " + directory);
  // The module fixes its store directory at Open: the working directory.
  CheckCall(chdir(scratch.c_str()), "chdir to the scratch directory");
  const Module module = LoadModule(modulePath);
  PrintMachine(".");
  std::printf("module: %s; %d one-entry deltas in a row after one Open, medians\n\n",
              modulePath.c_str(), deltas);
  std::printf(
      "| store | store file | one delta | of which the host's callback | disk floor | "
      "delta without the callback / floor |\n|---|---|---|---|---|---|\n");
  std::vector<SizeFigures> all;
  for (const uint32_t size : sizes) {
    std::fprintf(stderr, "store of %u entries...\n", size);
    all.push_back(MeasureSize(module, size, deltas));
    const SizeFigures& now = all.back();
    std::string growth;
    if (all.size() > 1 && all[all.size() - 2].delta > 0) {
      char cell[32];
      std::snprintf(cell, sizeof cell, " (%.2f)", std::log2(now.delta / all[all.size() - 2].delta));
      growth = cell;
    }
    std::printf("| %s entries | %s | %s%s | %s | %s | %.2f× |\n", Thousands(now.entries).c_str(),
                Megabytes(now.storeBytes).c_str(), Seconds(now.delta).c_str(), growth.c_str(),
                Seconds(now.callback).c_str(), Seconds(now.floor).c_str(), now.module / now.floor);
  }
  UnloadReply unloaded{};
  module.unload(nullptr, &unloaded);
  for (const char* name : {AMBREL_STORE_FILE, AMBREL_STORE_FILE AMBREL_BACKUP_SUFFIX,
                           AMBREL_STORE_FILE AMBREL_PENDING_SUFFIX}) {
    unlink(name);
  }
  CheckCall(chdir(original.c_str()), "chdir back");
  rmdir(scratch.c_str());
  std::printf("\nhash of every publication received: %016llx (%zu messages)\n",
              static_cast<unsigned long long>(received.hash), received.messages);
  return 0;
}

}  // namespace
}  // namespace ambrel::bench

int main(int argc, char** argv) { return ambrel::bench::Main(argc, argv); }
