// hostile_bench: what inputs built to be slow cost the module, beside a
// realistic delta of the same size, so that anything more than linear in
// the input shows as a growing ratio.
//
// The module is driven in its own process, as the host drives it: a store
// of --store-entries entries (the store generator, tools/store-generator/) is
// opened, and every input goes through MergeDelta (a delta) or the open sequence (a store
// file), the store restored from its text before each run. Each shape comes
// at four sizes, each twice the one before:
//   realistic delta              the store generator's, 25 to 200 MB
//   section entries              generated entries in one container, 50,000
//                                to 400,000 (11 to 87 MB)
//   siblings with one ID         50,000 to 400,000 entries sharing an ID
//   groups                       50,000 to 400,000 groups of one camera
//   users' view trees            50,000 to 400,000 users with one view each
//   one user's trees, repeated   50,000 to 400,000 trees of one user in a
//                                row, a view each
//   users renamed                50,000 to 400,000 users with one view each,
//                                every one renamed in the same delta
//   folders of one name          50,000 to 400,000 folders of one user, one
//                                name, a view each
//   entry with N attributes      one section entry, N = 12,500 to 100,000
//   root with N attributes       the same attributes on the delta's root
//   store file, wide entry       Open of a store file holding that entry
//   entries at the limit         entries of 100 attributes each, merged
//   long name and value          one attribute of 2 to 16 MB each way
//   long text                    one entry holding 8 to 64 MB of text
//   deep folders, wide fan-out   94 folder levels holding 12,500 to 100,000
//                                views between them
// For each it prints the answer, the median time, the time per MB and its
// ratio to the realistic delta of the nearest size, the growth of the time
// from the size before (log2 of the ratio of the times: 1 for a cost linear
// in the input, 2 for a square; above 1.2 it is marked "!" and the shape is
// named SUPERLINEAR at the end), and the peak memory above what the process
// held before (address space and resident, measured in a forked child
// running the same input once more).
//
// With --module it drives a built module (libambrel.so) loaded with dlopen
// through its entry points instead, as a host does: Load, Open, and each
// input as IOCTL request 2 (or a fresh Open for a store file), so that the
// times are those a host sees.
//
// With --breakdown it measures instead where the memory of large realistic
// deltas goes, step by step as MergeDelta takes them: the copy of the text,
// the line ends, the parsed delta, the merge into the store and the
// publication; beside the whole call's peak.
//
// Usage: hostile_bench [--runs R] [--store-entries N] [--directory DIR]
//                      [--module PATH] [--only TEXT] [--breakdown MB,MB,...]
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "bench_support.h"
#include "host_double.h"
#include "merge/merge_delta.h"
#include "module/module.h"
#include "store/admission/file_text.h"
#include "store/file_names.h"
#include "store/safe_file.h"
#include "store/store_document.h"
#include "store_generator.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel::bench {
namespace {

// The module's calls this benchmark drives, in one place: what a delta and
// an Open cost, and the steps of a delta for the memory breakdown. The
// calls go to the module linked in, or to a built one loaded as a host
// loads it.
namespace module {

Module& TheModule() {
  static Module module;
  return module;
}

std::unique_ptr<host_double::LoadedModule>& Loaded() {
  static std::unique_ptr<host_double::LoadedModule> loaded;
  return loaded;
}

void Load(const std::string& path) {
  if (path.empty()) {
    TheModule().Load(AcceptingHost);
    return;
  }
  std::string error;
  Loaded() = host_double::LoadedModule::Open(path, error);
  if (Loaded() == nullptr) Fail(error);
  host_double::CallLoad(*Loaded(), AcceptingHost);
}

int Delta(const std::string& text) {
  if (Loaded() != nullptr)
    return host_double::CallIoctl(*Loaded(), AMBREL_REQUEST_MERGE_DELTA, text);
  return TheModule().MergeDelta(text.data(), static_cast<uint32_t>(text.size()));
}

int Open() { return Loaded() != nullptr ? host_double::CallOpen(*Loaded()) : TheModule().Open(); }

// The merge of a delta the module took over, into a store document of the
// benchmark's own.
void MergeInto(TiXmlElement& deltaRoot, xml::Document& store) {
  merge::MergeContext context{store.RootElement(), xml::EditJournal::Unrecorded()};
  context.takeDeltaElements = true;
  merge::MergeDeltaInto(deltaRoot, context);
}

// A publication of that document: both forms printed, the indented one saved.
void Publish(const xml::Document& store) {
  // Sized first, as the module sizes a publication after a large delta.
  xml::TextFormSizes sizes = xml::EstimateTextFormSizes(store);
  sizes.compact += sizes.compact / 16;
  sizes.indented += sizes.indented / 16;
  const xml::TextForms forms = xml::PrintBothForms(store, sizes);
  Status failure;
  SaveTextSafely(PlatformFileSystem(), forms.indented, StoreFileName, failure);
}

}  // namespace module

constexpr double MB = 1024.0 * 1024.0;
constexpr const char* Module = "ID=\"720896\"";

struct Options {
  int runs = 3;
  uint32_t storeEntries = 1000;
  std::string directory = ".";
  std::vector<double> breakdown;  // delta sizes in MB; empty: the shapes
  std::string modulePath;         // empty: the module linked in
  std::string only;               // when not empty: the shapes whose name holds it
  // Internal: one measurement in a fresh process.
  int measureShape = -1;
  int measureSize = -1;
  double breakdownOne = 0;
};

// ---- inputs -------------------------------------------------------------

std::string DeltaOf(const std::string& rootAttributes, const std::string& content) {
  return "<?xml ?><Kalmo Delta=\"1\"" + rootAttributes + ">" + content + "</Kalmo>";
}

std::string Tracking(const std::string& entries) {
  return std::string("<SuspectTracking ") + Module + ">" + entries + "</SuspectTracking>";
}

// count attributes with distinct names of equal length.
std::string Attributes(uint32_t count) {
  std::string out;
  out.reserve(count * 16u);
  char attribute[32];
  for (uint32_t i = 0; i < count; ++i) {
    std::snprintf(attribute, sizeof attribute, " Note%06u=\"x\"", i);
    out += attribute;
  }
  return out;
}

std::string WideEntry(uint32_t attributes) {
  return "<Entry ID=\"wide\"" + Attributes(attributes) + " />";
}

std::string EntriesAtTheLimit(uint32_t entries) {
  const std::string attributes = Attributes(xml::MaxAttributesPerElement - 1);
  std::string out;
  for (uint32_t i = 0; i < entries; ++i) {
    out += "<Entry ID=\"limit-" + std::to_string(i) + "\"" + attributes + " />";
  }
  return DeltaOf("", Tracking(out));
}

std::string SiblingsWithOneId(uint32_t entries) {
  std::string out;
  for (uint32_t i = 0; i < entries; ++i) {
    out += "<Entry ID=\"same\" Name=\"Suspect " + std::to_string(i) + "\" />";
  }
  return DeltaOf("", Tracking(out));
}

// Generated section entries, all in "SuspectTracking" (about 220 bytes each).
std::string SectionEntries(uint32_t storeEntries, uint32_t entries) {
  generator::DeltaShape shape;
  shape.store = {storeEntries, 1};
  shape.entries = entries;
  shape.seed = 11;
  return generator::GenerateDeltaText(shape);
}

std::string Groups(uint32_t groups) {
  std::string out = std::string("<Groups ") + Module + ">";
  for (uint32_t i = 0; i < groups; ++i) {
    out += "<Group Name=\"Group " + std::to_string(i) + "\"><Camera ID=\"" +
           std::to_string(i % 64) + "\" /></Group>";
  }
  return DeltaOf("", out + "</Groups>");
}

// count view trees of one view each; of one user throughout, or one user each.
std::string UserTrees(uint32_t count, bool oneUser) {
  std::string out = std::string("<Views ") + Module + ">";
  for (uint32_t i = 0; i < count; ++i) {
    const std::string user = oneUser ? "alice" : "user" + std::to_string(i);
    out += "<UserViews Username=\"" + user + "\"><View Name=\"View " + std::to_string(i) +
           "\"><Camera ID=\"" + std::to_string(i % 64) + "\" Slot=\"0\" /></View></UserViews>";
  }
  return DeltaOf("", out + "</Views>");
}

// count users' view trees of one view each, and a rename of every user in
// the same delta: account changes come last, so the renames act on the
// trees the delta stores.
std::string RenamedUsers(uint32_t count) {
  std::string views = std::string("<Views ") + Module + ">";
  std::string users = "<Users>";
  for (uint32_t i = 0; i < count; ++i) {
    const std::string number = std::to_string(i);
    views += "<UserViews Username=\"user" + number + "\"><View Name=\"View " + number +
             "\"><Camera ID=\"" + std::to_string(i % 64) + "\" Slot=\"0\" /></View></UserViews>";
    users += "<User Username=\"user" + number + "\" NewUsername=\"renamed" + number +
             "\" Validated=\"1\" />";
  }
  return DeltaOf("", views + "</Views>" + users + "</Users>");
}

// count folders of one name in one user's tree, a view each.
std::string FoldersOfOneName(uint32_t count) {
  std::string out = std::string("<Views ") + Module + "><UserViews Username=\"alice\">";
  for (uint32_t i = 0; i < count; ++i) {
    out += "<Folder Name=\"Lobby\"><View Name=\"View " + std::to_string(i) + "\"><Camera ID=\"" +
           std::to_string(i % 64) + "\" Slot=\"0\" /></View></Folder>";
  }
  return DeltaOf("", out + "</UserViews></Views>");
}

std::string LongNameAndValue(size_t bytes) {
  return DeltaOf("", Tracking("<Entry ID=\"long\" N" + std::string(bytes - 1, 'n') + "=\"" +
                              std::string(bytes, 'v') + "\" />"));
}

std::string LongText(size_t bytes) {
  std::string text;
  text.reserve(bytes + 16);
  while (text.size() < bytes) text += "lorem  ipsum\tdolor ";
  return DeltaOf("", Tracking("<Entry ID=\"text\">" + text + "</Entry>"));
}

// Views of a user: 94 folders nested in each other (the deepest views sit
// at level 98), the views spread over the levels.
std::string DeepFolders(uint32_t views) {
  constexpr uint32_t Levels = 94;
  std::string out = std::string("<Views ") + Module + "><UserViews Username=\"deep\">";
  for (uint32_t level = 0; level < Levels; ++level) {
    out += "<Folder Name=\"Folder " + std::to_string(level) + "\">";
    const uint32_t here = views / Levels + (level < views % Levels ? 1 : 0);
    for (uint32_t v = 0; v < here; ++v) {
      out += "<View Name=\"View " + std::to_string(v) + "\"><Pane Camera=\"" +
             std::to_string(v % 64) + "\" /></View>";
    }
  }
  for (uint32_t level = 0; level < Levels; ++level) out += "</Folder>";
  return DeltaOf("", out + "</UserViews></Views>");
}

// A generated delta of about `megabytes` MB for a store of storeEntries.
std::string RealisticDelta(uint32_t storeEntries, double megabytes) {
  generator::DeltaShape shape;
  shape.store = {storeEntries, 1};
  shape.allSections = true;
  // About 300 bytes per entry with groups, layouts and views in proportion.
  shape.entries = std::max<uint32_t>(1, static_cast<uint32_t>(megabytes * 3450));
  shape.groups = shape.layouts = shape.views = shape.entries / 20;
  shape.seed = 7;
  return generator::GenerateDeltaText(shape);
}

// Bytes the allocator has handed out and not taken back.
size_t AllocatedBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// ---- measuring ----------------------------------------------------------

enum class Path { Delta, StoreFile };

// One kind of input at its four sizes, each twice the one before.
constexpr size_t SizeCount = 4;

struct Shape {
  const char* name;
  Path path;
  uint64_t sizes[SizeCount];
  std::string (*label)(uint64_t size);
  std::string (*build)(uint64_t size, uint32_t storeEntries);
  bool realistic = false;
};

std::string Counted(uint64_t size, const char* what) { return Thousands(size) + " " + what; }

std::string Entries(uint64_t n) { return Counted(n, "entries"); }
std::string AttributeCount(uint64_t n) { return Counted(n, "attributes"); }
std::string MegabyteLabel(uint64_t mb) { return std::to_string(mb) + " MB"; }
uint32_t Count(uint64_t n) { return static_cast<uint32_t>(n); }

constexpr uint64_t Siblings[SizeCount] = {50000, 100000, 200000, 400000};
constexpr uint64_t Wide[SizeCount] = {12500, 25000, 50000, 100000};

const Shape Shapes[] = {
    {"realistic delta",
     Path::Delta,
     {25, 50, 100, 200},
     &MegabyteLabel,
     [](uint64_t mb, uint32_t store) { return RealisticDelta(store, static_cast<double>(mb)); },
     true},
    {"section entries",
     Path::Delta,
     {Siblings[0], Siblings[1], Siblings[2], Siblings[3]},
     &Entries,
     [](uint64_t n, uint32_t store) { return SectionEntries(store, Count(n)); }},
    {"siblings with one ID",
     Path::Delta,
     {Siblings[0], Siblings[1], Siblings[2], Siblings[3]},
     &Entries,
     [](uint64_t n, uint32_t) { return SiblingsWithOneId(Count(n)); }},
    {"groups",
     Path::Delta,
     {Siblings[0], Siblings[1], Siblings[2], Siblings[3]},
     [](uint64_t n) { return Counted(n, "groups"); },
     [](uint64_t n, uint32_t) { return Groups(Count(n)); }},
    {"users' view trees",
     Path::Delta,
     {Siblings[0], Siblings[1], Siblings[2], Siblings[3]},
     [](uint64_t n) { return Counted(n, "users"); },
     [](uint64_t n, uint32_t) { return UserTrees(Count(n), false); }},
    {"one user's trees, repeated",
     Path::Delta,
     {Siblings[0], Siblings[1], Siblings[2], Siblings[3]},
     [](uint64_t n) { return Counted(n, "trees"); },
     [](uint64_t n, uint32_t) { return UserTrees(Count(n), true); }},
    {"users renamed",
     Path::Delta,
     {Siblings[0], Siblings[1], Siblings[2], Siblings[3]},
     [](uint64_t n) { return Counted(n, "users"); },
     [](uint64_t n, uint32_t) { return RenamedUsers(Count(n)); }},
    {"folders of one name",
     Path::Delta,
     {Siblings[0], Siblings[1], Siblings[2], Siblings[3]},
     [](uint64_t n) { return Counted(n, "folders"); },
     [](uint64_t n, uint32_t) { return FoldersOfOneName(Count(n)); }},
    {"entry with N attributes",
     Path::Delta,
     {Wide[0], Wide[1], Wide[2], Wide[3]},
     &AttributeCount,
     [](uint64_t n, uint32_t) { return DeltaOf("", Tracking(WideEntry(Count(n)))); }},
    {"root with N attributes",
     Path::Delta,
     {Wide[0], Wide[1], Wide[2], Wide[3]},
     &AttributeCount,
     [](uint64_t n, uint32_t) { return DeltaOf(Attributes(Count(n)), Tracking("")); }},
    {"store file, wide entry (Open)",
     Path::StoreFile,
     {Wide[0], Wide[1], Wide[2], Wide[3]},
     &AttributeCount,
     [](uint64_t n, uint32_t) {
       return "<?xml ?>\n<Kalmo Delta=\"0\">" + Tracking(WideEntry(Count(n))) + "</Kalmo>\n";
     }},
    {"entries at the attribute limit",
     Path::Delta,
     {1375, 2750, 5500, 11000},
     &Entries,
     [](uint64_t n, uint32_t) { return EntriesAtTheLimit(Count(n)); }},
    {"long name and value",
     Path::Delta,
     {2, 4, 8, 16},
     [](uint64_t mb) { return std::to_string(mb) + " MB each"; },
     [](uint64_t mb, uint32_t) { return LongNameAndValue(static_cast<size_t>(mb) << 20); }},
    {"long text",
     Path::Delta,
     {8, 16, 32, 64},
     &MegabyteLabel,
     [](uint64_t mb, uint32_t) { return LongText(static_cast<size_t>(mb) << 20); }},
    {"deep folders, wide fan-out",
     Path::Delta,
     {Wide[0], Wide[1], Wide[2], Wide[3]},
     [](uint64_t n) { return "94 levels, " + Counted(n, "views"); },
     [](uint64_t n, uint32_t) { return DeepFolders(Count(n)); }},
};
constexpr size_t ShapeCount = sizeof Shapes / sizeof Shapes[0];

struct Sample {
  const Shape* shape = nullptr;
  uint64_t size = 0;
  size_t bytes = 0;
  int answer = 0;
  Figure time;
  PeakMemory peak;
};

class Bench {
 public:
  explicit Bench(uint32_t storeEntries) {
    storeText_ = generator::GenerateStoreText({storeEntries, 1});
    WriteFileOrFail(StoreFileName, storeText_);
    if (module::Open() != 0) Fail("the open of the generated store failed");
  }

  // The store as the benchmark opened it, before every run.
  void RestoreStore() {
    WriteFileOrFail(StoreFileName, storeText_);
    malloc_trim(0);
    if (module::Open() != 0) Fail("the open of the generated store failed");
    malloc_trim(0);
  }

  // The store parsed into document, returning the megabytes it takes.
  double ParseStoreMeasured(xml::Document& document) {
    document.Clear();
    malloc_trim(0);
    const size_t before = AllocatedBytes();
    if (!xml::ParseText(document, storeText_.c_str())) Fail("the store does not parse");
    return static_cast<double>(AllocatedBytes() - before) / MB;
  }

  // What each run of input starts from: the store restored, or for a store
  // file the file in place of the store, with nothing kept aside before.
  void Prepare(const std::string& input, Path path) {
    if (path == Path::Delta) {
      RestoreStore();
      return;
    }
    for (unsigned long copy = 0; std::remove(UnreadableFileName(StoreFileName, copy).c_str()) == 0;
         ++copy) {
    }
    WriteFileOrFail(StoreFileName, input);
    malloc_trim(0);
  }

  static int Drive(const std::string& input, Path path) {
    return path == Path::Delta ? module::Delta(input) : module::Open();
  }

 private:
  std::string storeText_;
};

// The path of this program, to run it again in a fresh process.
std::string ThisProgram() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) Fail("cannot find this program");
  return std::string(path, static_cast<size_t>(length));
}

// Runs this program with arguments in a fresh process (so that no heap
// earlier inputs left behind hides a peak) and returns what it printed.
std::string RunFresh(const std::string& arguments) {
  std::fflush(nullptr);
  FILE* child = popen(("'" + ThisProgram() + "' " + arguments).c_str(), "r");
  if (child == nullptr) Fail("cannot run a fresh process");
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, child) != nullptr) out += buffer;
  if (pclose(child) != 0) out.clear();
  return out;
}

// In the fresh process: the peaks of one run of shape at size.
void MeasureMemoryOnce(size_t shapeIndex, size_t sizeIndex, uint32_t storeEntries) {
  if (shapeIndex >= ShapeCount || sizeIndex >= SizeCount) Fail("no such shape");
  const Shape& shape = Shapes[shapeIndex];
  Bench bench(storeEntries);
  const std::string input = shape.build(shape.sizes[sizeIndex], storeEntries);
  bench.Prepare(input, shape.path);
  const PeakMemory peak = PeakInChild([&] { Bench::Drive(input, shape.path); });
  std::printf("%.3f %.3f\n", peak.addressSpaceMegabytes, peak.residentMegabytes);
}

Sample Run(Bench& bench, const Shape& shape, size_t sizeIndex, const Options& options) {
  Sample sample;
  sample.shape = &shape;
  sample.size = shape.sizes[sizeIndex];
  const std::string input = shape.build(sample.size, options.storeEntries);
  sample.bytes = input.size();
  std::fprintf(stderr, "%s, %s (%.1f MB)...\n", shape.name, shape.label(sample.size).c_str(),
               static_cast<double>(input.size()) / MB);
  sample.time = Measure(
      options.runs, [&] { bench.Prepare(input, shape.path); },
      [&] { sample.answer = Bench::Drive(input, shape.path); });
  const std::string peak = RunFresh("--measure-memory " + std::to_string(&shape - Shapes) + " " +
                                    std::to_string(sizeIndex) + " --store-entries " +
                                    std::to_string(options.storeEntries) +
                                    (options.modulePath.empty()
                                         ? std::string()
                                         : " --module '" + options.modulePath + "'"));
  if (std::sscanf(peak.c_str(), "%lf %lf", &sample.peak.addressSpaceMegabytes,
                  &sample.peak.residentMegabytes) != 2) {
    sample.peak = {};
  }
  return sample;
}

std::string PerMegabyte(double value, size_t bytes, const char* unit) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3g %s/MB", value / (static_cast<double>(bytes) / MB), unit);
  return text;
}

std::string PeakCell(double megabytes, size_t bytes) {
  if (megabytes < 0) return "not measured";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f MB (%.1f/MB)", megabytes,
                megabytes / (static_cast<double>(bytes) / MB));
  return text;
}

double SecondsPerMegabyte(const Sample& sample) {
  return sample.time.seconds / (static_cast<double>(sample.bytes) / MB);
}

// log2 of how much longer than the size before the sample took: 1 for a
// cost linear in the input, 2 for a square.
double Growth(const Sample& sample, const Sample& before) {
  return std::log2(sample.time.seconds / before.time.seconds);
}

// Growth above this marks a shape as superlinear.
constexpr double SuperlinearGrowth = 1.2;

void PrintSamples(const std::vector<Sample>& samples, int runs) {
  std::vector<const Sample*> realistic;
  for (const Sample& sample : samples) {
    if (sample.shape->realistic) realistic.push_back(&sample);
  }
  std::printf(
      "\nmedians of %d runs; × realistic: time per MB against the realistic delta of "
      "the nearest size; growth: log2 of the time against the size before (1 linear, "
      "2 square; \"!\" above %.1f); peaks above what the process held before, each in "
      "a fresh process\n\n",
      runs, SuperlinearGrowth);
  std::printf(
      "| shape | size | input | answer | time | per MB | × realistic | growth | "
      "peak address space | peak resident |\n|---|---|---|---|---|---|---|---|---|---|\n");
  std::vector<std::string> superlinear;
  for (size_t i = 0; i < samples.size(); ++i) {
    const Sample& sample = samples[i];
    const auto distance = [&sample](const Sample* s) {
      return std::fabs(std::log(static_cast<double>(s->bytes) / static_cast<double>(sample.bytes)));
    };
    const Sample* nearest = nullptr;
    for (const Sample* candidate : realistic) {
      if (nearest == nullptr || distance(candidate) < distance(nearest)) nearest = candidate;
    }
    char ratio[32] = "";
    if (nearest != nullptr) {
      std::snprintf(ratio, sizeof ratio, "%.2f",
                    SecondsPerMegabyte(sample) / SecondsPerMegabyte(*nearest));
    }
    char growth[32] = "";
    if (i > 0 && samples[i - 1].shape == sample.shape) {
      const double exponent = Growth(sample, samples[i - 1]);
      const bool marked = exponent > SuperlinearGrowth;
      std::snprintf(growth, sizeof growth, "%.2f%s", exponent, marked ? " !" : "");
      if (marked) {
        superlinear.push_back(std::string(sample.shape->name) + " at " +
                              sample.shape->label(sample.size) + " (" + growth + ")");
      }
    }
    std::string time = Seconds(sample.time.seconds);
    if (sample.time.runs < runs) time += " [" + std::to_string(sample.time.runs) + " runs]";
    std::printf("| %s | %s | %s | %d | %s | %s | %s | %s | %s | %s |\n", sample.shape->name,
                sample.shape->label(sample.size).c_str(), Megabytes(sample.bytes).c_str(),
                sample.answer, time.c_str(),
                PerMegabyte(sample.time.seconds * 1e3, sample.bytes, "ms").c_str(), ratio, growth,
                PeakCell(sample.peak.addressSpaceMegabytes, sample.bytes).c_str(),
                PeakCell(sample.peak.residentMegabytes, sample.bytes).c_str());
  }
  std::printf("\n");
  for (const std::string& row : superlinear) std::printf("SUPERLINEAR: %s\n", row.c_str());
  if (superlinear.empty()) std::printf("no growth above %.1f\n", SuperlinearGrowth);
}

void RunShapes(const Options& options) {
  Bench bench(options.storeEntries);
  std::vector<Sample> samples;
  for (const Shape& shape : Shapes) {
    if (std::string(shape.name).find(options.only) == std::string::npos) continue;
    for (size_t size = 0; size < SizeCount; ++size) {
      samples.push_back(Run(bench, shape, size, options));
    }
  }
  PrintSamples(samples, options.runs);
}

// ---- memory breakdown of large deltas -----------------------------------

// In the fresh process: one row of the breakdown, for a delta of about
// megabytes MB.
void BreakdownOnce(double megabytes, uint32_t storeEntries) {
  Bench bench(storeEntries);
  const std::string delta = RealisticDelta(storeEntries, megabytes);
  const double d = static_cast<double>(delta.size()) / MB;
  xml::Document store;
  const double storeDocument = bench.ParseStoreMeasured(store);

  // The whole call, from the store as opened.
  bench.RestoreStore();
  const PeakMemory whole = PeakInChild([&] { module::Delta(delta); });

  // Step by step as MergeDelta takes them: the allocated bytes each step
  // adds and holds until the call ends; the publication's own peak on top.
  bench.RestoreStore();
  std::fflush(stdout);
  PeakInChild([&] {
    size_t mark = AllocatedBytes();
    const auto step = [&mark] {
      const size_t now = AllocatedBytes();
      const double added = (static_cast<double>(now) - static_cast<double>(mark)) / MB;
      mark = now;
      return added;
    };
    std::string text(delta.data(), delta.size());
    const double copy = step();
    admission::TurnFileBytesIntoText(text);
    const double lineEnds = step();
    xml::Document parsed;
    if (!xml::ParseText(parsed, text.c_str())) Fail("the generated delta does not parse");
    const double parse = step();
    module::MergeInto(*parsed.RootElement(), store);
    const double merged = step();
    const double indented = static_cast<double>(xml::PrintBothForms(store).indented.size()) / MB;
    const PeakMemory publication = PeakInChild([&] { module::Publish(store); });
    std::printf(
        "| %.0f MB | %.1f MB | %.1f MB | %.1f MB (%.1f×) | %.1f MB | %.1f MB | %.1f MB "
        "(%.2f× indented) |",
        d, copy, lineEnds, parse, parse / d, merged, indented, publication.addressSpaceMegabytes,
        publication.addressSpaceMegabytes / indented);
    // The most the call may take: the store document after the merge, 2.5
    // times its indented text and 4 times the delta. The merge moves the
    // delta's elements into the store, so the document after it is the store
    // before, the parsed delta and what the merge added or freed (a little
    // more than the document: the delta's containers stay behind).
    std::printf(" %.1f MB |", storeDocument + parse + merged + 2.5 * indented + 4 * d);
    std::fflush(stdout);
  });
  std::printf(" %.1f MB (%.1f×) | %.1f MB |\n", whole.addressSpaceMegabytes,
              whole.addressSpaceMegabytes / d, whole.residentMegabytes);
}

void RunBreakdown(const Options& options) {
  Bench bench(options.storeEntries);
  xml::Document store;
  const double storeDocument = bench.ParseStoreMeasured(store);
  std::printf("\nstore of %s entries: document in memory %.1f MB, indented text %s\n",
              Thousands(options.storeEntries).c_str(), storeDocument,
              Megabytes(xml::PrintBothForms(store).indented.size()).c_str());
  std::printf(
      "\n| delta | copy of the text | line ends | parsed delta | merge into the store "
      "| indented store after | publication peak | target | MergeDelta peak address "
      "space | peak resident |\n|---|---|---|---|---|---|---|---|---|---|\n");
  for (const double megabytes : options.breakdown) {
    std::fprintf(stderr, "breakdown of a %.0f MB delta...\n", megabytes);
    char arguments[96];
    std::snprintf(arguments, sizeof arguments, "--breakdown-one %g --store-entries %u", megabytes,
                  options.storeEntries);
    const std::string row = RunFresh(arguments);
    std::printf("%s", row.empty() ? "| failed |\n" : row.c_str());
  }
  std::printf(
      "\nsteps: what each step of MergeDelta adds and holds to the end of the call "
      "(allocated bytes); publication: its peak address space on top of them; the "
      "last two columns: the whole call, each in a fresh process\n");
}

// A comma-separated list of positive sizes in MB ("0.5,2"), or fails.
std::vector<double> SizeList(const std::string& list) {
  std::vector<double> sizes;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    const double value = std::atof(list.substr(start, comma - start).c_str());
    if (value <= 0) Fail("bad delta size in " + list);
    sizes.push_back(value);
    start = comma + 1;
  }
  return sizes;
}

// Absolute: the fresh processes run in the scratch directory.
std::string AbsoluteModulePath(const char* given) {
  char* path = realpath(given, nullptr);
  if (path == nullptr) Fail(std::string("no module at ") + given);
  const std::string absolute = path;
  std::free(path);
  return absolute;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  ReadOptions(
      argc, argv,
      {{"--runs", [&](const char* value) { options.runs = PositiveCount(value, "--runs"); }},
       {"--store-entries",
        [&](const char* value) {
          options.storeEntries = static_cast<uint32_t>(PositiveCount(value, "--store-entries"));
        }},
       {"--directory", [&](const char* value) { options.directory = value; }},
       {"--module", [&](const char* value) { options.modulePath = AbsoluteModulePath(value); }},
       {"--only", [&](const char* value) { options.only = value; }},
       {"--measure-memory",
        [&](const char* shape, const char* size) {
          options.measureShape = std::atoi(shape);
          options.measureSize = std::atoi(size);
        }},
       {"--breakdown-one", [&](const char* value) { options.breakdownOne = std::atof(value); }},
       {"--breakdown",
        [&](const char* value) {
          const std::vector<double> sizes = SizeList(value);
          options.breakdown.insert(options.breakdown.end(), sizes.begin(), sizes.end());
        }}},
      "usage: hostile_bench [--runs R] [--store-entries N] [--directory DIR]\n"
      "                     [--module PATH] [--only TEXT] [--breakdown MB,MB,...]\n"
      "  --runs           runs per figure, of which the median is shown (3)\n"
      "  --store-entries  entries of the store the inputs go to (1000)\n"
      "  --directory      where the scratch directory is made (the working directory)\n"
      "  --module         drive this built module through its entry points, as a host\n"
      "                   does, instead of the module linked in\n"
      "  --only           only the shapes whose name holds this text\n"
      "  --breakdown      instead of the shapes: where the memory of realistic deltas\n"
      "                   of these sizes goes\n");
  return options;
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const ScratchDirectory scratch(options.directory, "hostile_bench");
  module::Load(options.modulePath);
  if (options.measureShape >= 0) {
    MeasureMemoryOnce(static_cast<size_t>(options.measureShape),
                      static_cast<size_t>(options.measureSize), options.storeEntries);
  } else if (options.breakdownOne > 0) {
    BreakdownOnce(options.breakdownOne, options.storeEntries);
  } else if (options.breakdown.empty()) {
    PrintMachine(".");
    RunShapes(options);
  } else {
    PrintMachine(".");
    RunBreakdown(options);
  }
  return 0;
}

}  // namespace
}  // namespace ambrel::bench

int main(int argc, char** argv) { return ambrel::bench::Main(argc, argv); }
