// One fuzz input standing for several texts. A line "==> NAME <==" (at the
// start of the input or right after a line feed, ended by a line feed) starts
// a section named NAME that runs to the next such line; the line feed in front
// of a marker belongs to the marker. Bytes before the first marker form a
// section with the leading name, unless there are none and a marker follows.
// The form is that of `head` over several files, so corpus files read easily.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ambrel::fuzz {

struct InputSection {
  std::string name;
  std::string bytes;
};

std::vector<InputSection> SplitSections(const uint8_t* data, size_t size,
                                        const std::string& leadingName);

// The opposite: the input that splits into these sections (for the seeds).
std::string JoinSections(const std::vector<InputSection>& sections);

}  // namespace ambrel::fuzz
