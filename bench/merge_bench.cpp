// merge_bench: the merge work of a delta (after its parse, without the
// publication) with every lookup a plain scan of the stored siblings, with
// every lookup an index built once per merge call, and as MergeDelta chooses
// between the two, side by side.
//
// For each store size it generates a realistic store (the store generator,
// tools/store-generator/) whose "SuspectTracking" container holds `entries`
// entries, and deltas of 1, 100 and 10,000 section entries, half replacing
// stored entries and half adding new ones. Each figure is the median of repeated runs, the store
// restored from its text before each run (not timed). The plain scan of the
// largest delta into the largest store takes about a minute, so it runs once.
//
// Usage: merge_bench [--entries N,N,...] [--deltas N,N,...] [--runs R]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "merge/merge_delta.h"
#include "store/store_document.h"
#include "store_generator.h"
#include "xml/document.h"

namespace {

using ambrel::bench::ParseCountList;
using ambrel::bench::PositiveCount;
using ambrel::bench::ReadOptions;
using ambrel::merge::LookupPolicy;
using Clock = std::chrono::steady_clock;

// Seconds of one merge of the delta, which it only reads, into a freshly
// parsed store.
double TimeMerge(const std::string& store, ambrel::xml::Document& delta, LookupPolicy policy) {
  ambrel::xml::Document document;
  if (!ambrel::xml::ParseText(document, store.c_str())) {
    std::fprintf(stderr, "merge_bench: the generated store does not parse\n");
    std::exit(1);
  }
  const ambrel::merge::MergeContext context{document.RootElement(),
                                            ambrel::xml::EditJournal::Unrecorded(), policy};
  const Clock::time_point start = Clock::now();
  ambrel::merge::MergeDeltaInto(*delta.RootElement(), context);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Medians of the three policies, their runs interleaved so that the state
// the allocator is left in by one policy does not weigh on another alone.
struct Medians {
  double scan;
  double index;
  double automatic;
};

Medians MedianMerges(const std::string& store, ambrel::xml::Document& delta, int runs,
                     int scanRuns) {
  std::vector<double> scan, index, automatic;
  for (int run = 0; run < runs; ++run) {
    if (run < scanRuns) scan.push_back(TimeMerge(store, delta, LookupPolicy::PlainScan));
    index.push_back(TimeMerge(store, delta, LookupPolicy::Index));
    automatic.push_back(TimeMerge(store, delta, LookupPolicy::Automatic));
  }
  return {Median(scan), Median(index), Median(automatic)};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint32_t> sizes = {1000, 10000, 100000};
  std::vector<uint32_t> deltaSizes = {1, 100, 10000};
  int runs = 5;
  ReadOptions(argc, argv,
              {{"--entries", [&](const char* value) { sizes = ParseCountList(value); }},
               {"--deltas", [&](const char* value) { deltaSizes = ParseCountList(value); }},
               {"--runs", [&](const char* value) { runs = PositiveCount(value, "--runs"); }}},
              "usage: merge_bench [--entries N,N,...] [--deltas N,N,...] [--runs R]\n");

  std::printf("merge work of one delta, medians of %d runs (ms)\n", runs);
  std::printf("%9s %9s %12s %12s %12s %10s\n", "entries", "delta", "plain scan", "index",
              "automatic", "auto/scan");
  for (const uint32_t entries : sizes) {
    ambrel::generator::StoreShape storeShape;
    storeShape.entries = entries;
    const std::string store = ambrel::generator::GenerateStoreText(storeShape);
    for (const uint32_t deltaEntries : deltaSizes) {
      ambrel::generator::DeltaShape deltaShape;
      deltaShape.store = storeShape;
      deltaShape.entries = deltaEntries;
      ambrel::xml::Document delta;
      if (!ambrel::xml::ParseText(delta,
                                  ambrel::generator::GenerateDeltaText(deltaShape).c_str())) {
        std::fprintf(stderr, "merge_bench: the generated delta does not parse\n");
        return 1;
      }
      // The quadratic case runs once: its minute would dominate the run.
      const bool slow = static_cast<double>(entries) * deltaEntries > 1e8;
      const Medians medians = MedianMerges(store, delta, runs, slow ? 1 : runs);
      std::printf("%9u %9u %12.3f %12.3f %12.3f %10.2f%s\n", entries, deltaEntries,
                  medians.scan * 1e3, medians.index * 1e3, medians.automatic * 1e3,
                  medians.automatic / medians.scan, slow ? "  (scan: 1 run)" : "");
      std::fflush(stdout);
    }
  }
  return 0;
}
