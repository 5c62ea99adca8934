/*
 * Makes one reproducible fault in a copy of a text and reports which bytes of the original it
 * touched. Damage seeds a generator from the seed and the model, draws a place past the first
 * line, and then lets the model's case change the copy and adjust the range. The range counts in
 * the original's offsets, so it keeps its meaning when the copy grows or shrinks.
 */
#include "damage_generator.h"

#include <algorithm>

#include "splitmix_random.h"

namespace ambrel::bench {
namespace {

class Random {
 public:
  explicit Random(uint64_t seed) : random_(seed) {}
  uint64_t Next() { return random_.Next(); }
  size_t Below(size_t bound) { return bound == 0 ? 0 : static_cast<size_t>(Next() % bound); }

 private:
  generator::SplitMixRandom random_;
};

}  // namespace

const char* DamageModelName(DamageModel model) {
  switch (model) {
    case DamageModel::ChangedByte:
      return "one changed byte";
    case DamageModel::ZeroPage:
      return "a 4 KiB page of zeros";
    case DamageModel::Truncation:
      return "cut short";
    case DamageModel::Garbage:
      return "1 to 512 bytes of garbage";
    case DamageModel::RepeatedBlock:
      return "a 4 KiB block twice";
    case DamageModel::MissingBlock:
      return "a 4 KiB block missing";
    case DamageModel::ChildTag:
      return "a child element's tag";
  }
  return "";
}

DamagedCopy Damage(const std::string& original, DamageModel model, uint64_t seed) {
  Random random(seed * 6 + static_cast<uint64_t>(model));
  // Without a newline, find gives npos and npos + 1 wraps to 0, so the whole text is open to
  // damage.
  const size_t firstLine = std::min(original.find('\n') + 1, original.size());
  const size_t place = firstLine + random.Below(original.size() - firstLine);
  DamagedCopy copy;
  copy.bytes = original;
  copy.begin = place;
  copy.end = place + 1;
  switch (model) {
    case DamageModel::ChangedByte:
      // Adding 1 to 255 modulo 256 never gives the old byte back.
      copy.bytes[place] =
          static_cast<char>(static_cast<unsigned char>(original[place]) + 1 + random.Below(255));
      break;
    case DamageModel::ZeroPage:
      // Rounds down to a block boundary: place 5000 gives 4096 to 8192, so the zeros may start
      // before place.
      copy.begin = place / DamageBlockBytes * DamageBlockBytes;
      copy.end = std::min(copy.begin + DamageBlockBytes, original.size());
      std::fill(copy.bytes.begin() + static_cast<std::ptrdiff_t>(copy.begin),
                copy.bytes.begin() + static_cast<std::ptrdiff_t>(copy.end), '\0');
      break;
    case DamageModel::Truncation:
      copy.end = original.size();
      copy.bytes.resize(place);
      break;
    case DamageModel::Garbage:
      copy.end = std::min(place + 1 + random.Below(512), original.size());
      for (size_t i = copy.begin; i < copy.end; ++i)
        copy.bytes[i] = static_cast<char>(random.Next());
      break;
    case DamageModel::RepeatedBlock: {
      const size_t end = std::min(place + DamageBlockBytes, original.size());
      // The second copy goes in right after the first and overwrites nothing, so the range is
      // empty at end.
      copy.bytes.insert(end, original, place, end - place);
      copy.begin = copy.end = end;
      break;
    }
    case DamageModel::MissingBlock:
      copy.end = std::min(place + DamageBlockBytes, original.size());
      copy.bytes.erase(place, copy.end - place);
      break;
    case DamageModel::ChildTag: {
      // The elements a generated store's entries hold inside them.
      size_t child = std::string::npos;
      for (const char* name : {"<Member ", "<Cell ", "<Link ", "<Pane ", "<Option "}) {
        size_t found = original.find(name, place);
        if (found == std::string::npos) found = original.find(name);
        // A tag at or after place beats one before it, then the smaller offset wins: with place
        // 500 and finds at 90, 620 and 700, 620 is kept.
        if (found != std::string::npos &&
            (child == std::string::npos || (found >= place) > (child >= place) ||
             ((found >= place) == (child >= place) && found < child))) {
          child = found;
        }
      }
      if (child == std::string::npos) break;
      copy.begin = child + 1;
      copy.end = child + 2;
      // child is the offset of the '<', so the quote replaces the name's first letter: <Cell
      // becomes <"ell.
      copy.bytes[child + 1] = '"';
      break;
    }
  }
  return copy;
}

}  // namespace ambrel::bench
