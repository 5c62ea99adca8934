// A store file or a delta judged outside a host, by the module's own code on
// the same bytes: the checks of text entering the store, the load of a
// store file with its skeleton repair, and the tables of the store's shape.
// A tool that drives the module through its entry points learns from them
// only 0 or -1; the why comes from here, put in words for a person.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml/document.h"

namespace ambrel::offline {

// Why the module refuses a delta of these bytes, in one line ("does not
// parse: Error reading end tag. at row 1, column 27"); "" when it passes
// every check of text entering the store.
std::string WhyDeltaRefused(const std::string& deltaBytes);

// Parses a delta's bytes as the module does; false when they do not parse.
bool ReadDelta(const std::string& deltaBytes, xml::Document& delta);

// What a loadable store file holds, counted as an operator sees it.
struct StoreContents {
  size_t groups = 0;
  size_t views = 0;  // in every user's and user group's tree
  size_t layouts = 0;
  struct Section {
    std::string container;
    std::string entry;
    size_t entries = 0;
  };
  std::vector<Section> sections;  // in the module's order
  // Entries that share what identifies them with an earlier entry of the
  // same container, which the module's merges never leave: a block of the
  // file may have been written twice. One line for each container
  // ("Layouts: 5 Layout share a Name with an earlier one, the first
  // Layout Name=\"Lobby\"").
  std::vector<std::string> repeats;
};

struct StoreJudgement {
  bool loadable = false;
  std::string why;         // when not loadable
  StoreContents contents;  // when loadable
};

// Judges the whole content of a store file as Open judges it: loaded, with
// the skeleton's repair, and its print read back.
StoreJudgement JudgeStoreFile(const std::string& fileBytes);

// The largest store file Open reads; a larger one is a read failure.
uint64_t LargestStoreFileRead();

// The names of the containers a delta may address, in the order the module
// merges them.
std::vector<std::string> DeltaContainerNames();

// Whether bytes are UTF-8 as the store's checks read it.
bool IsUtf8(std::string_view bytes);

}  // namespace ambrel::offline
