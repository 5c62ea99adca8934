// nesting_bench: what the nesting limit costs, and that it holds for input
// of any depth and size with bounded stack, in time linear in the input.
//
// Each case is parsed through xml::Document (the system's parse: the
// nesting walk, then the library) at four sizes, each doubling the last, on
// a thread of its own whose stack is filled with a marker beforehand; the
// stack used is the part the marker no longer fills. Cases:
//   nested elements      "<a>" N times then "</a>" N times, up to ten million
//                        levels: refused at level 101, so the time stays flat;
//   start tags in text   the same N start tags inside one comment of a
//                        shallow document: read whole, no nesting;
//   large, within limit  a shallow document of element, attribute, text,
//                        comment and CDATA records, up to a few hundred MB:
//                        read whole by the walk and by the library;
//   large, deep at end   the same followed by 101 nested elements: read whole
//                        by the walk, then the library parses everything
//                        before the refused markup.
// For each row: the input size, the time (median of the runs), the time per
// MB, the time per MB relative to the smallest size of the case (1.00 for
// linear time), the stack used and the error id. The walk alone is timed as
// well. A thread stack of 8 MB is given: a parse that recursed once per
// level would overflow it for the deep cases and end the process.
//
// Usage: nesting_bench [--runs R] [--largest-mb M]
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "xml/document.h"
#include "xml/markup_rules.h"

namespace {

using ambrel::bench::PositiveCount;
using ambrel::bench::ReadOptions;
using ambrel::xml::Document;

constexpr size_t ThreadStack = 8u << 20;
constexpr unsigned char StackMarker = 0x5A;

struct Measurement {
  double seconds = 0;
  size_t stackBytes = 0;
  int errorId = 0;
};

struct ThreadWork {
  std::function<int()> work;
  int result = 0;
};

void* RunWork(void* argument) {
  auto* work = static_cast<ThreadWork*>(argument);
  work->result = work->work();
  return nullptr;
}

// Runs work on a thread with a fresh, marked stack; returns its result and
// how much of the stack it touched.
Measurement OnMarkedStack(const std::function<int()>& work) {
  void* stack =
      mmap(nullptr, ThreadStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack == MAP_FAILED) {
    std::perror("mmap");
    std::exit(2);
  }
  std::memset(stack, StackMarker, ThreadStack);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, stack, ThreadStack);
  ThreadWork threadWork{work, 0};
  pthread_t thread;
  const auto start = std::chrono::steady_clock::now();
  if (pthread_create(&thread, &attributes, RunWork, &threadWork) != 0) {
    std::fprintf(stderr, "pthread_create failed\n");
    std::exit(2);
  }
  pthread_join(thread, nullptr);
  const auto end = std::chrono::steady_clock::now();
  pthread_attr_destroy(&attributes);
  // The stack grows down from the top: the lowest byte not holding the
  // marker any more is as deep as the thread went.
  const auto* bytes = static_cast<const unsigned char*>(stack);
  size_t untouched = 0;
  while (untouched < ThreadStack && bytes[untouched] == StackMarker) ++untouched;
  munmap(stack, ThreadStack);
  return {std::chrono::duration<double>(end - start).count(), ThreadStack - untouched,
          threadWork.result};
}

Measurement Median(int runs, const std::function<int()>& work) {
  std::vector<Measurement> all;
  for (int i = 0; i < runs; ++i) all.push_back(OnMarkedStack(work));
  std::sort(all.begin(), all.end(),
            [](const Measurement& a, const Measurement& b) { return a.seconds < b.seconds; });
  Measurement median = all[all.size() / 2];
  for (const Measurement& m : all) median.stackBytes = std::max(median.stackBytes, m.stackBytes);
  return median;
}

std::string Repeat(const char* piece, size_t times) {
  std::string out;
  out.reserve(std::strlen(piece) * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string NestedElements(size_t levels) { return Repeat("<a>", levels) + Repeat("</a>", levels); }

std::string StartTagsInText(size_t count) {
  return "<?xml ?><Kalmo><!--" + Repeat("<a>", count) + "--></Kalmo>";
}

// A shallow store-like document of about `bytes` bytes.
std::string ShallowDocument(size_t bytes, bool deepTail) {
  static const char* const Record =
      "<Entry ID=\"12345\" Name=\"name with &amp; and &#x41; \xC3\xA9\" Note='say \"hi\"'>"
      "Some text of the entry, with an entity &lt;here&gt; and more words to make it longer."
      "<!-- a comment between --><![CDATA[ raw <data> ]]><Flag Value=\"1\" /></Entry>\n";
  const size_t recordLength = std::strlen(Record);
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kalmo Delta=\"0\"><Section ID=\"1\">\n";
  out.reserve(bytes + 4096);
  while (out.size() + recordLength < bytes) out += Record;
  if (deepTail) out += NestedElements(101);
  return out + "</Section></Kalmo>\n";
}

struct Case {
  const char* name;
  std::function<std::string(size_t scale)> make;
  size_t smallestScale;
};

void RunCase(const Case& c, int runs) {
  double firstPerMegabyte = 0;
  for (int step = 0; step < 4; ++step) {
    const size_t scale = c.smallestScale << step;
    const std::string text = c.make(scale);
    const double megabytes = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    const Measurement parse = Median(runs, [&text] {
      Document document;
      document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
      return document.ErrorId();
    });
    const Measurement walk = Median(runs, [&text] {
      return ambrel::xml::FindRefusedMarkup(text.c_str(), TIXML_ENCODING_UNKNOWN,
                                            ambrel::xml::MaxParseDepth,
                                            ambrel::xml::MaxAttributesPerElement)
                     .found
                 ? 1
                 : 0;
    });
    const double perMegabyte = parse.seconds * 1000.0 / megabytes;
    if (step == 0) firstPerMegabyte = perMegabyte;
    std::printf("%-22s %10zu %9.1f MB %10.2f ms %8.3f ms/MB %6.2f %9.1f KB %5d %10.2f ms\n", c.name,
                scale, megabytes, parse.seconds * 1000.0, perMegabyte,
                perMegabyte / firstPerMegabyte, static_cast<double>(parse.stackBytes) / 1024.0,
                parse.errorId, walk.seconds * 1000.0);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  size_t largestMegabytes = 256;
  // The largest case is at least 8 MB.
  ReadOptions(argc, argv,
              {{"--runs", [&](const char* value) { runs = PositiveCount(value, "--runs"); }},
               {"--largest-mb",
                [&](const char* value) {
                  largestMegabytes =
                      static_cast<size_t>(std::max(8, PositiveCount(value, "--largest-mb")));
                }}},
              "usage: nesting_bench [--runs R] [--largest-mb M]\n");
  const size_t smallestBytes = (largestMegabytes << 20) / 8;
  const Case cases[] = {
      {"nested elements", NestedElements, 1250000},
      {"start tags in text", StartTagsInText, 1250000},
      {"large, within limit", [](size_t bytes) { return ShallowDocument(bytes, false); },
       smallestBytes},
      {"large, deep at end", [](size_t bytes) { return ShallowDocument(bytes, true); },
       smallestBytes},
  };
  std::printf("pointer size %zu bytes, %d runs per figure (median), thread stack %zu KB\n",
              sizeof(void*), runs, ThreadStack / 1024);
  std::printf("%-22s %10s %12s %13s %14s %6s %12s %5s %13s\n", "case", "scale", "input", "parse",
              "per MB", "ratio", "stack used", "error", "walk alone");
  for (const Case& c : cases) RunCase(c, runs);
  return 0;
}
