/*
 * Turns the arguments of "gen" into one DeltaShape and writes the text generated from it to
 * standard output or a file. A store is generated from shape.store alone, while a delta takes the
 * whole shape, since its replacing entries have to match those of a store. Generated store text is
 * parsed and indented again before it is written; delta text goes out as generated. A mistake in
 * the arguments returns through UsageError before anything is generated, and a failed write
 * returns through Trouble.
 */
#include "generate.h"

#include <getopt.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "command_line.h"
#include "store_generator.h"
#include "xml/document.h"
#include "xml/text_forms.h"

namespace ambrel::host {
namespace {

constexpr const char* Usage =
    "usage: ambrel-host gen store [--entries=N] [--seed=S] [--output=FILE]\n"
    "       ambrel-host gen delta [--entries=K] [--store-entries=N] [--seed=S] [--all-sections]\n"
    "                             [--output=FILE]\n"
    "  store            a store file (indented, as ambrel.xml holds it) of N entries in its\n"
    "                   largest section and the rest in proportion (default 1000)\n"
    "  delta            a delta of K section entries (default 1) for that store: half replace\n"
    "                   stored entries, half add new ones\n"
    "  --all-sections   spread the delta's entries over all seven sections\n"
    "  --output=FILE    write to FILE instead of standard output\n";

}  // namespace

int RunGenerator(int argc, char** argv) {
  static const option LongOptions[] = {{"entries", required_argument, nullptr, 'n'},
                                       {"store-entries", required_argument, nullptr, 's'},
                                       {"seed", required_argument, nullptr, 'r'},
                                       {"all-sections", no_argument, nullptr, 'a'},
                                       {"output", required_argument, nullptr, 'o'},
                                       {"help", no_argument, nullptr, 'h'},
                                       {nullptr, 0, nullptr, 0}};
  if (argc < 2 || (std::strcmp(argv[1], "store") != 0 && std::strcmp(argv[1], "delta") != 0)) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
      std::cout << Usage;
      return 0;
    }
    return UsageError("gen needs what to make: store or delta", HelpOf("ambrel-host gen"));
  }
  const bool store = std::strcmp(argv[1], "store") == 0;
  generator::DeltaShape shape;
  shape.entries = store ? 1000 : 1;
  std::string output;
  bool entriesGiven = false;
  // argv[0] is "gen" and argv[1] the kind, so option scanning starts at index 2.
  optind = 2;
  opterr = 0;
  int option;
  // The leading colon makes getopt_long return ':' for a missing argument and '?' for an unknown
  // option; both reach the default case. The count, seed and section options have long forms only,
  // as their letters are not in this string.
  while ((option = getopt_long(argc, argv, ":o:h", LongOptions, nullptr)) != -1) {
    uint64_t value = 0;
    switch (option) {
      case 'n':
      case 's':
        // The limit of 10000000 fits in 32 bits, so the casts below lose nothing.
        if (!ParseNumber(optarg, 10000000, value)) {
          return UsageError(std::string("not a count from 0 to 10000000: ") + optarg,
                            HelpOf("ambrel-host gen"));
        }
        // --entries=5 sets the store's size for "gen store" but the number of delta entries for
        // "gen delta"; there --store-entries gives the store's size.
        if (option == 'n') {
          (store ? shape.store.entries : shape.entries) = static_cast<uint32_t>(value);
          entriesGiven = true;
        } else {
          shape.store.entries = static_cast<uint32_t>(value);
        }
        break;
      case 'r':
        if (!ParseNumber(optarg, UINT64_MAX, value))
          return UsageError(std::string("not a seed: ") + optarg, HelpOf("ambrel-host gen"));
        (store ? shape.store.seed : shape.seed) = value;
        break;
      case 'a':
        shape.allSections = true;
        break;
      case 'o':
        output = optarg;
        break;
      case 'h':
        std::cout << Usage;
        return 0;
      default:
        return UsageError(OptionMistake(argc, argv, option), HelpOf("ambrel-host gen"));
    }
  }
  if (optind < argc) {
    return UsageError(std::string("unexpected argument '") + argv[optind] + "'",
                      HelpOf("ambrel-host gen"));
  }
  if (store && !entriesGiven) shape.store.entries = 1000;
  std::string text;
  if (store) {
    // Parsing the compact text yields the tree that IndentedText needs, and stops a malformed
    // store from being written.
    xml::Document document;
    const std::string compact = generator::GenerateStoreText(shape.store);
    if (!xml::ParseText(document, compact.c_str()))
      return Trouble("the generated store does not parse");
    text = xml::IndentedText(document);
  } else {
    text = generator::GenerateDeltaText(shape);
  }
  if (output.empty()) {
    std::cout << text;
    return std::cout.good() ? 0 : Trouble(std::string("standard output: ") + std::strerror(errno));
  }
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  if (file) file << text;
  // The flush brings out errors such as a full disk while they can still be reported; the
  // destructor would drop them.
  if (!file || !file.flush()) return Trouble(output + ": " + std::strerror(errno));
  // Goes to standard error, so that standard output carries generated text only.
  std::cerr << "ambrel-host: wrote " << output << " (" << text.size() << " bytes)\n";
  return 0;
}

}  // namespace ambrel::host
