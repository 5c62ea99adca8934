// store_bench: what a publication, an open and a delta merge cost, side by
// side with what the disk itself needs for the same bytes.
//
// For each store size it generates a realistic store (the store generator,
// tools/store-generator/), writes it as the store file and measures, each figure the median of
// repeated runs:
//   disk floor         writing the indented text to "ambrel.xml.pending",
//                      flushing it to the device and swapping it into place
//                      (the renames and the directory sync of a save), with
//                      no printing at all: what every ratio is taken against;
//                      and the same with the device's writeback started at
//                      each MiB written, as the module's store files do;
//   save               SaveTextSafely of the same text: the floor plus what
//                      the store's file protocol adds;
//   library printers   the XML library's compact (output operator into a
//                      string) and indented (default TiXmlPrinter) printers
//                      on the same document, and a publication built on them;
//   one-pass printer   both forms in our one walk, with the sizes of the
//                      previous publication as estimate (as every later
//                      publication sizes its buffers), with no estimate,
//                      and with the sizes measured by a walk first (as the
//                      first publication of a process does);
//   publication        a delta that addresses a container and changes nothing:
//                      marks, one-pass print, save, delivery (and the tiny parse)
//                      to a host that accepts without copying;
//   library LoadFile   TiXmlDocument::LoadFile of the store file;
//   library Parse      TiXmlDocument::Parse of the store file's text (read
//                      beforehand), the library's parser alone;
//   direct parse       xml::Document::Parse of the same text: the direct
//                      build of the tree, with both limits applied;
//   Open               the open sequence into an empty store; its load
//                      (LoadFileWithBackup) alone; and two steps of that
//                      load that the library's LoadFile does not take the
//                      same way: the line-end conversion and the nesting
//                      scan (which the load now runs only for a text the
//                      direct build declines, never for a generated store);
//   MergeDelta         deltas of 1, 100 and 10,000 section entries (half
//                      replacing stored entries, half adding) into the
//                      "SuspectTracking" container of `entries` entries, the
//                      store restored before each run; and the merge work
//                      alone, without parse and publication.
// The printers, the publications and MergeDelta run on a store that the
// module opened afresh before each run, untimed, as the host's one Open
// leaves it; the store file itself is written by a child process, so that
// no generated document has left its holes in the heap.
// Every figure is also shown as a ratio to the disk floor of the same size.
// The figures that a delta's goals judge (the publication and the deltas)
// are shown against the floor of their own runs too: the restore before each
// run writes the store file as the floor does, and that write is timed; the
// deltas in a row are followed by as many floor writes. Measured so, a
// figure and its floor share the disk's state, which drifts between the
// start of a size and its deltas.
// Every floor write goes over a store file already written and synced, as a
// save of the module meets it (bench_support.h: SyncStoreFile), and one
// written the way the file its figure replaces was: the restore's floor
// over a file an Open saved, the floor of the deltas in a row over one a
// publication saved (replacing a file written in smaller pieces costs more,
// so a floor over another kind of file would move with the module's
// writes). The host
// here accepts every text without copying it, so no figure holds a host's
// own work.
// Last, the peak memory of one publication above what the process held
// before it, against the size of the indented text.
//
// Usage: store_bench [--entries N,N,...] [--runs R] [--directory DIR]
// It works in a fresh directory created in DIR (default: the working
// directory) and removes it at the end.
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "bench_support.h"
#include "merge/merge_delta.h"
#include "module/host_delivery.h"
#include "module/module.h"
#include "store/admission/file_text.h"
#include "store/file_names.h"
#include "store/file_system.h"
#include "store/safe_file.h"
#include "store/store_document.h"
#include "store_generator.h"
#include "xml/document.h"
#include "xml/edit_journal.h"
#include "xml/markup_rules.h"
#include "xml/text_forms.h"
#include "xml/tree_walk.h"

namespace ambrel::bench {
namespace {

struct Options {
  std::vector<uint32_t> entries = {1000, 10000, 100000};
  int runs = 5;
  std::string directory = ".";
};

const uint32_t DeltaSizes[] = {1, 100, 10000};

// One-entry deltas sent one after another after one Open.
constexpr int DeltasInARow = 20;

// The module under measurement, as the host's one static module.
Module& BenchModule() {
  static Module module;
  return module;
}
const xml::Document& StoreDocument() { return BenchModule().store(); }

// A delta that addresses a container and changes nothing: the module
// publishes the store as it is.
const std::string PublishingDelta = R"(<Kalmo Delta="1"><Layouts ID="720896" /></Kalmo>)";
void Publish() {
  BenchModule().MergeDelta(PublishingDelta.data(), static_cast<uint32_t>(PublishingDelta.size()));
}

// A publication as it was done with the library's two printers: the compact
// form through the output operator, the indented one through a default
// printer, then the same save and delivery.
void PublishWithLibraryPrinters() {
  std::string compact;
  compact << StoreDocument();
  TiXmlPrinter printer;
  StoreDocument().Accept(&printer);
  Status failure;
  SaveTextSafely(PlatformFileSystem(), printer.Str(), StoreFileName, failure);
  SendToHost(AcceptingHost, compact);
}

// Bytes the allocator has handed out and not taken back.
size_t AllocatedBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct MemoryFigure {
  double extraMegabytes = -1;  // peak above the resident size before; -1: not measurable
  double perCompactText = 0;
};

MemoryFigure PeakDuring(const std::function<void()>& body, size_t compactSize) {
  malloc_trim(0);
  const size_t before = StatusKilobytes("VmRSS:");
  if (!ResetPeakResidentSize()) return {};
  body();
  const size_t peak = StatusKilobytes("VmHWM:");
  MemoryFigure figure;
  figure.extraMegabytes = static_cast<double>(peak > before ? peak - before : 0) / 1024.0;
  figure.perCompactText =
      figure.extraMegabytes * 1024.0 * 1024.0 / static_cast<double>(compactSize);
  return figure;
}

// One column of the result table: the figures of one store size.
struct SizeResults {
  uint32_t entries = 0;
  size_t elements = 0;
  size_t compactBytes = 0;
  size_t indentedBytes = 0;
  double documentMegabytes = 0;
  Figure floor;
  Figure floorWithWriteback;
  Figure save;
  Figure libraryCompact;
  Figure libraryIndented;
  Figure libraryPublication;
  Figure ourPrinter;
  Figure ourPrinterWithoutEstimate;
  Figure ourPrinterMeasuringFirst;
  Figure publication;
  Figure publicationFloor;
  Figure libraryLoad;
  Figure libraryParse;
  Figure directParse;
  Figure open;
  Figure openLoad;
  Figure openLineEnds;
  Figure openNestingScan;
  Figure merge[3];
  Figure mergeFloor[3];
  Figure mergeInARow;
  Figure mergeInARowFloor;
  Figure mergeWork[3];
  Figure mergeRecorded[3];
  Figure mergeTaken[3];
  MemoryFigure ourPeak;
  MemoryFigure libraryPeak;
  // What the module keeps between calls for the next delta: right after
  // Open, then after the deltas in a row.
  size_t keptBytes = 0;
};

// The store file as the module writes it, of a generated store of entries
// entries, written by a child process of its own.
void WriteGeneratedStoreFile(uint32_t entries) {
  // Nothing buffered is left for the child to write a second time.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) Fail("cannot fork");
  if (child == 0) {
    TiXmlDocument generated;
    generated.Parse(generator::GenerateStoreText({entries, 1}).c_str());
    if (generated.Error()) Fail(std::string("generated store: ") + generated.ErrorDesc());
    TiXmlPrinter printer;
    generated.Accept(&printer);
    WriteFileOrFail(StoreFileName, printer.Str());
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail("the generated store file was not written");
  }
}

size_t CountElements(const TiXmlNode& top) {
  size_t count = 0;
  xml::EveryNode(top, [&count](const TiXmlNode& node) {
    if (node.Type() == TiXmlNode::TINYXML_ELEMENT) ++count;
    return true;
  });
  return count;
}

generator::DeltaShape BenchDelta(uint32_t storeEntries, uint32_t entries) {
  generator::DeltaShape shape;
  shape.store = {storeEntries, 1};
  shape.entries = entries;
  shape.seed = 1000 + entries;
  return shape;
}

SizeResults MeasureSize(uint32_t entries, int runs) {
  SizeResults results;
  results.entries = entries;

  // The last size's store is dropped, and the store file is written by a
  // child process: the Open below then finds a heap as a host's first Open
  // does, not one holding the holes of a generated document.
  BenchModule().AdoptStore(xml::Document());
  malloc_trim(0);
  WriteGeneratedStoreFile(entries);
  const size_t allocatedBefore = AllocatedBytes();
  if (BenchModule().Open() != 0) Fail("the open sequence failed");
  results.keptBytes = BenchModule().keptPublicationBytes();
  results.documentMegabytes =
      static_cast<double>(AllocatedBytes() - allocatedBefore - results.keptBytes) /
      (1024.0 * 1024.0);
  results.elements = CountElements(StoreDocument());
  const xml::TextForms forms = xml::PrintBothForms(StoreDocument());
  results.compactBytes = forms.compact.size();
  results.indentedBytes = forms.indented.size();
  const xml::TextFormSizes estimate = {forms.compact.size() + forms.compact.size() / 16,
                                       forms.indented.size() + forms.indented.size() / 16};

  // Prints, publications and deltas run on the store as opened, parsed again
  // before every run.
  // Rationale: a copy of the document would do it faster, but its nodes land
  // wherever the freed nodes of the last run were, and a walk over a tree
  // scattered that way prints up to three times slower than over the tree
  // that Open parses into a tidy heap; the publication inside MergeDelta
  // would then be measured on a tree the module never has.
  // The last run's store is dropped first, as the host's one Open finds an
  // empty module: otherwise the load frees it only when it starts, and the
  // new nodes fill the holes of the old ones in the allocator's order, as
  // scattered as a copy's.
  // The restore's write is the floor's own, so it is timed: the floor of the
  // runs that follow each restore. It replaces a store file that an Open
  // saved, as the run after it does: how a file was written (the size of
  // its writes) changes what replacing it costs by up to half, so a floor
  // over a file the last run's delta wrote would measure that delta too.
  std::vector<double> floorTimes;
  const auto openAfresh = [] {
    BenchModule().AdoptStore(xml::Document());
    malloc_trim(0);
    if (BenchModule().Open() != 0) Fail("the open sequence failed");
  };
  const auto restore = [&] {
    openAfresh();
    SyncStoreFile();
    const double start = Now();
    WriteFlushAndSwap(forms.indented);
    floorTimes.push_back(Now() - start);
    openAfresh();
  };
  const auto measureBesideFloor = [&](Figure& figure, Figure& floor,
                                      const std::function<void()>& body) {
    floorTimes.clear();
    figure = Measure(runs, restore, body);
    floor = MedianOf(floorTimes);
  };
  results.floor = Measure(runs, SyncStoreFile, [&] { WriteFlushAndSwap(forms.indented); });
  results.floorWithWriteback =
      Measure(runs, SyncStoreFile, [&] { WriteFlushAndSwap(forms.indented, true); });
  Status saveFailure;
  results.save = Measure(runs, [&] {
    SaveTextSafely(PlatformFileSystem(), forms.indented, StoreFileName, saveFailure);
  });
  results.libraryCompact = Measure(runs, restore, [] {
    std::string text;
    text << StoreDocument();
  });
  results.libraryIndented = Measure(runs, restore, [] {
    TiXmlPrinter printer;
    StoreDocument().Accept(&printer);
  });
  results.libraryPublication = Measure(runs, restore, PublishWithLibraryPrinters);
  results.ourPrinter =
      Measure(runs, restore, [&] { xml::PrintBothForms(StoreDocument(), estimate); });
  results.ourPrinterWithoutEstimate =
      Measure(runs, restore, [] { xml::PrintBothForms(StoreDocument()); });
  // As the first publication of a process sizes its buffers.
  results.ourPrinterMeasuringFirst = Measure(runs, restore, [] {
    xml::TextFormSizes measured = xml::EstimateTextFormSizes(StoreDocument());
    measured.compact += measured.compact / 16;
    measured.indented += measured.indented / 16;
    xml::PrintBothForms(StoreDocument(), measured);
  });
  measureBesideFloor(results.publication, results.publicationFloor, Publish);

  // The loaded document is destroyed before the next run, untimed, as a load
  // does not include the destruction of what it loaded; the heap is then
  // trimmed, as before every Open below: a load into the freed memory of the
  // last run's document would find its pages mapped already, which a host's
  // one load of the store in a fresh process never does.
  std::unique_ptr<TiXmlDocument> loaded;
  const auto dropLoaded = [&] {
    loaded.reset();
    malloc_trim(0);
  };
  results.libraryLoad = Measure(runs, dropLoaded, [&] {
    loaded = std::make_unique<TiXmlDocument>();
    if (!loaded->LoadFile(StoreFileName)) Fail("the library cannot load the store file");
  });
  loaded.reset();
  {
    const ReadResult stored = PlatformFileSystem().ReadWholeFile(StoreFileName);
    const std::string storeText(stored.bytes.begin(), stored.bytes.end());
    results.libraryParse = Measure(runs, dropLoaded, [&] {
      loaded = std::make_unique<TiXmlDocument>();
      loaded->Parse(storeText.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
      if (loaded->Error()) Fail("the library cannot parse the store file");
    });
    results.directParse = Measure(runs, dropLoaded, [&] {
      auto document = std::make_unique<xml::Document>();
      if (!xml::ParseText(*document, storeText.c_str())) Fail("the store file does not parse");
      loaded = std::move(document);
    });
    loaded.reset();
  }

  // The merge work alone runs on a document of its own, parsed the same way.
  xml::Document work;
  const auto restoreWork = [&] {
    work.Clear();
    malloc_trim(0);
    if (!xml::ParseText(work, forms.indented.c_str())) Fail("the store does not parse");
  };
  for (size_t d = 0; d < 3; ++d) {
    const std::string delta = generator::GenerateDeltaText(BenchDelta(entries, DeltaSizes[d]));
    measureBesideFloor(results.merge[d], results.mergeFloor[d], [&] {
      BenchModule().MergeDelta(delta.data(), static_cast<uint32_t>(delta.size()));
    });
    xml::Document parsed;
    if (!xml::ParseText(parsed, delta.c_str())) Fail("generated delta does not parse");
    results.mergeWork[d] = Measure(runs, restoreWork, [&] {
      merge::MergeDeltaInto(*parsed.RootElement(),
                            {work.RootElement(), xml::EditJournal::Unrecorded()});
    });
    // The same with every change recorded for undoing, then made final, as
    // the module merges a delta.
    results.mergeRecorded[d] = Measure(runs, restoreWork, [&] {
      xml::EditJournal edits;
      merge::MergeDeltaInto(
          *parsed.RootElement(),
          {work.RootElement(), edits, merge::LookupPolicy::Automatic, &SectionRows()});
      edits.Commit();
    });
    // As the module merges: changes recorded, and the delta's elements moved
    // into the store rather than copied (a delta parsed afresh for every run).
    xml::Document consumed;
    results.mergeTaken[d] = Measure(
        runs,
        [&] {
          restoreWork();
          if (!xml::ParseText(consumed, delta.c_str())) Fail("generated delta does not parse");
        },
        [&] {
          xml::EditJournal edits;
          merge::MergeContext context{work.RootElement(), edits, merge::LookupPolicy::Automatic,
                                      &SectionRows()};
          context.takeDeltaElements = true;
          merge::MergeDeltaInto(*consumed.RootElement(), context);
          edits.Commit();
        });
  }

  // The open sequence into an empty store, as the host's one Open finds it.
  WriteFlushAndSwap(forms.indented);
  // The store of the last run is dropped untimed: the host's one Open
  // starts from an empty module.
  results.open = Measure(
      runs,
      [] {
        BenchModule().AdoptStore(xml::Document());
        malloc_trim(0);
      },
      [] { BenchModule().Open(); });

  results.openLoad = Measure(
      runs,
      [&] {
        work.Clear();
        malloc_trim(0);
      },
      [&] {
        if (LoadFileWithBackup(PlatformFileSystem(), work, StoreFileName) != LoadOutcome::Loaded) {
          Fail("the store does not load");
        }
      });

  // Steps of the open's load that the library's own LoadFile does not take,
  // or takes differently.
  const ReadResult read = PlatformFileSystem().ReadWholeFile(StoreFileName);
  std::string text;
  results.openLineEnds = Measure(runs, [&] {
    text = read.bytes;
    admission::TurnFileBytesIntoText(text);
  });
  results.openNestingScan = Measure(runs, [&] {
    if (xml::FindRefusedMarkup(text.c_str(), TIXML_ENCODING_UNKNOWN, xml::MaxParseDepth,
                               xml::MaxAttributesPerElement)
            .found)
      Fail("the generated store is refused");
  });

  // One-entry deltas one after another after a single Open, as a host sends
  // them, each a different one; their own floor is the floor's write as many
  // times, after them and the peaks below (written between them or before
  // the peaks, it would replace the store file they copy from).
  {
    std::vector<std::string> deltas;
    for (int i = 0; i < DeltasInARow; ++i) {
      generator::DeltaShape shape = BenchDelta(entries, 1);
      shape.seed += 7919u * static_cast<uint32_t>(i + 1);
      deltas.push_back(generator::GenerateDeltaText(shape));
    }
    restore();
    size_t next = 0;
    results.mergeInARow = Measure(DeltasInARow, [&] {
      const std::string& delta = deltas[next++ % deltas.size()];
      BenchModule().MergeDelta(delta.data(), static_cast<uint32_t>(delta.size()));
    });
    // What the module keeps once deltas come in a row.
    results.keptBytes = BenchModule().keptPublicationBytes();
  }
  results.ourPeak = PeakDuring([] { Publish(); }, results.compactBytes);
  results.libraryPeak = PeakDuring(PublishWithLibraryPrinters, results.compactBytes);
  // The floor of the deltas in a row, measured once the publications that
  // follow them no longer need the store file as they left it; each over a
  // store file that a publication wrote, as each delta in the row meets
  // the one the delta before it wrote.
  results.mergeInARowFloor = Measure(
      DeltasInARow,
      [] {
        Publish();
        SyncStoreFile();
      },
      [&] { WriteFlushAndSwap(forms.indented); });
  return results;
}

// The figure with its ratio to the disk floor and, given the same figure
// of the size before, the exponent of the growth from there (1: linear);
// given the floor of its own runs, its ratio to that too.
std::string Cell(const Figure& figure, double floor, int runs, const Figure* before = nullptr,
                 double sizeRatio = 2, const Figure* ownFloor = nullptr) {
  char ratio[64];
  if (before != nullptr && before->seconds > 0 && figure.seconds > 0) {
    std::snprintf(ratio, sizeof ratio, " (%.2f×, %.2f)", figure.seconds / floor,
                  std::log2(figure.seconds / before->seconds) / std::log2(sizeRatio));
  } else {
    std::snprintf(ratio, sizeof ratio, " (%.2f×)", figure.seconds / floor);
  }
  std::string text = Seconds(figure.seconds) + ratio;
  if (ownFloor != nullptr && ownFloor->seconds > 0) {
    std::snprintf(ratio, sizeof ratio, " [%.2f× own, floor %s]", figure.seconds / ownFloor->seconds,
                  Seconds(ownFloor->seconds).c_str());
    text += ratio;
  }
  if (figure.runs < runs) text += " [" + std::to_string(figure.runs) + " runs]";
  return text;
}

// A peak above the document: what the publication took at its peak, plus
// what the module keeps between calls (keptBytes, resident all along).
std::string MemoryCell(const MemoryFigure& figure, size_t keptBytes, size_t compactBytes) {
  if (figure.extraMegabytes < 0) return "not measurable";
  const double megabytes =
      figure.extraMegabytes + static_cast<double>(keptBytes) / (1024.0 * 1024.0);
  char text[64];
  std::snprintf(text, sizeof text, "%.1f MB (%.2f× compact)", megabytes,
                megabytes * 1024.0 * 1024.0 / static_cast<double>(compactBytes));
  return text;
}

void PrintRow(const std::vector<SizeResults>& all, const char* label,
              const std::function<std::string(const SizeResults&)>& cell) {
  std::printf("| %s |", label);
  for (const SizeResults& results : all) std::printf(" %s |", cell(results).c_str());
  std::printf("\n");
}

using FigureOf = std::function<const Figure&(const SizeResults&)>;

// A row of one figure of every size, each beside the growth from the size
// before and, given ownFloor, its ratio to the floor of its own runs.
void PrintFigureRow(const std::vector<SizeResults>& all, const std::string& label, int runs,
                    const FigureOf& figure, const FigureOf& ownFloor = nullptr) {
  std::printf("| %s |", label.c_str());
  for (size_t i = 0; i < all.size(); ++i) {
    const SizeResults& r = all[i];
    const Figure* before = i > 0 ? &figure(all[i - 1]) : nullptr;
    const double sizeRatio =
        i > 0 ? static_cast<double>(r.entries) / static_cast<double>(all[i - 1].entries) : 2;
    const Figure* own = ownFloor ? &ownFloor(r) : nullptr;
    std::printf(" %s |", Cell(figure(r), r.floor.seconds, runs, before, sizeRatio, own).c_str());
  }
  std::printf("\n");
}

// A ratio of two figures of every size, each beside the growth from the size
// before.
void PrintRatioRow(const std::vector<SizeResults>& all, const char* label,
                   const std::function<double(const SizeResults&)>& ratio) {
  std::printf("| %s |", label);
  for (size_t i = 0; i < all.size(); ++i) {
    const double value = ratio(all[i]);
    if (i == 0) {
      std::printf(" %.2f |", value);
      continue;
    }
    const double sizeRatio =
        static_cast<double>(all[i].entries) / static_cast<double>(all[i - 1].entries);
    std::printf(" %.2f (%.2f) |", value,
                std::log2(value / ratio(all[i - 1])) / std::log2(sizeRatio));
  }
  std::printf("\n");
}

void PrintResults(const std::vector<SizeResults>& all, int runs) {
  std::printf(
      "\nmedians of %d runs; in parentheses the ratio to the disk floor of the same size and,\n"
      "from the second size on, the exponent of the growth from the size before (1: linear;\n"
      "beside a ratio: 0, it stays the same); in brackets the ratio to the floor of the\n"
      "figure's own runs (the floor's write before each) and that floor\n\n",
      runs);
  std::printf("| store |");
  for (const SizeResults& results : all) {
    std::printf(" %s entries |", Thousands(results.entries).c_str());
  }
  std::printf("\n|---|");
  for (size_t i = 0; i < all.size(); ++i) std::printf("---|");
  std::printf("\n");
  PrintRow(all, "elements", [](const SizeResults& r) { return Thousands(r.elements); });
  PrintRow(all, "indented / compact text", [](const SizeResults& r) {
    return Megabytes(r.indentedBytes) + " / " + Megabytes(r.compactBytes);
  });
  PrintRow(all, "document in memory", [](const SizeResults& r) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", r.documentMegabytes);
    return std::string(text);
  });
  const auto figureRow = [&](const char* label, Figure SizeResults::*figure,
                             Figure SizeResults::*ownFloor = nullptr) {
    PrintFigureRow(
        all, label, runs, [&](const SizeResults& r) -> const Figure& { return r.*figure; },
        ownFloor == nullptr ? FigureOf() : FigureOf([&](const SizeResults& r) -> const Figure& {
          return r.*ownFloor;
        }));
  };
  figureRow("disk floor: write, flush, renames", &SizeResults::floor);
  figureRow("  the same, writeback started at each MiB", &SizeResults::floorWithWriteback);
  figureRow("save of that text (SaveTextSafely)", &SizeResults::save);
  figureRow("library compact printer", &SizeResults::libraryCompact);
  figureRow("library indented printer", &SizeResults::libraryIndented);
  figureRow("publication with the library printers", &SizeResults::libraryPublication);
  figureRow("one-pass printer, both forms", &SizeResults::ourPrinter);
  figureRow("one-pass printer, no size estimate", &SizeResults::ourPrinterWithoutEstimate);
  figureRow("one-pass printer, sizes measured first", &SizeResults::ourPrinterMeasuringFirst);
  figureRow("**publication (a delta that changes nothing)**", &SizeResults::publication,
            &SizeResults::publicationFloor);
  figureRow("library LoadFile", &SizeResults::libraryLoad);
  figureRow("library Parse of the file's text", &SizeResults::libraryParse);
  figureRow("**direct parse (xml::Document::Parse)**", &SizeResults::directParse);
  PrintRatioRow(all, "library Parse / direct parse", [](const SizeResults& r) {
    return r.libraryParse.seconds / r.directParse.seconds;
  });
  figureRow("**Open**", &SizeResults::open);
  figureRow("  of which: LoadFileWithBackup", &SizeResults::openLoad);
  figureRow("  of which: line ends", &SizeResults::openLineEnds);
  figureRow("  nesting scan (only for texts the direct build declines)",
            &SizeResults::openNestingScan);
  PrintRatioRow(all, "Open / library LoadFile",
                [](const SizeResults& r) { return r.open.seconds / r.libraryLoad.seconds; });
  PrintRatioRow(all, "Open / (LoadFile + publication)", [](const SizeResults& r) {
    return r.open.seconds / (r.libraryLoad.seconds + r.publication.seconds);
  });
  for (size_t d = 0; d < 3; ++d) {
    const std::string entries =
        Thousands(DeltaSizes[d]) + (DeltaSizes[d] == 1 ? " entry" : " entries");
    const std::string label = "**MergeDelta, " + entries + "**";
    PrintFigureRow(
        all, label, runs, [&](const SizeResults& r) -> const Figure& { return r.merge[d]; },
        [&](const SizeResults& r) -> const Figure& { return r.mergeFloor[d]; });
    if (d == 0) {
      figureRow("**MergeDelta, 1 entry, one after another after one Open**",
                &SizeResults::mergeInARow, &SizeResults::mergeInARowFloor);
    }
    PrintFigureRow(all, "  merge work alone, " + entries, runs,
                   [&](const SizeResults& r) -> const Figure& { return r.mergeWork[d]; });
    PrintFigureRow(all, "  merge work with undo records, " + entries, runs,
                   [&](const SizeResults& r) -> const Figure& { return r.mergeRecorded[d]; });
    PrintFigureRow(all, "  same, delta elements moved (as MergeDelta), " + entries, runs,
                   [&](const SizeResults& r) -> const Figure& { return r.mergeTaken[d]; });
  }
  PrintRow(all, "kept between calls for the next delta (the texts)", [](const SizeResults& r) {
    return MemoryCell(MemoryFigure{0, 0}, r.keptBytes, r.compactBytes);
  });
  PrintRow(all, "**peak memory of a publication above the document, kept texts included**",
           [](const SizeResults& r) { return MemoryCell(r.ourPeak, r.keptBytes, r.compactBytes); });
  PrintRow(all, "same with the library printers (which keep nothing)",
           [](const SizeResults& r) { return MemoryCell(r.libraryPeak, 0, r.compactBytes); });
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  ReadOptions(
      argc, argv,
      {{"--entries", [&](const char* value) { options.entries = ParseCountList(value); }},
       {"--runs", [&](const char* value) { options.runs = PositiveCount(value, "--runs"); }},
       {"--directory", [&](const char* value) { options.directory = value; }}},
      "usage: store_bench [--entries N,N,...] [--runs R] [--directory DIR]\n"
      "  --entries  store sizes, entries in the largest section (1000,10000,100000)\n"
      "  --runs     runs per figure, of which the median is shown (5)\n"
      "  --directory where the scratch directory is made (the working directory)\n");
  return options;
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const ScratchDirectory scratch(options.directory, "store_bench");

  PrintMachine(".");
  BenchModule().Load(AcceptingHost);
  std::vector<SizeResults> all;
  for (uint32_t entries : options.entries) {
    std::fprintf(stderr, "store of %u entries...\n", entries);
    all.push_back(MeasureSize(entries, options.runs));
  }
  PrintResults(all, options.runs);
  return 0;
}

}  // namespace
}  // namespace ambrel::bench

int main(int argc, char** argv) { return ambrel::bench::Main(argc, argv); }
