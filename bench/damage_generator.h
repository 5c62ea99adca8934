// Deterministic damage to a store file's bytes, for the recovery's benchmark
// and tests: the faults that harm files on disk, each at a place drawn from
// a seed, so the same seed gives the same damaged copy on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ambrel::bench {

enum class DamageModel {
  ChangedByte,    // one byte replaced by another
  ZeroPage,       // the 4 KiB page holding the place turned into zeros
  Truncation,     // the file cut at the place
  Garbage,        // 1 to 512 random bytes written over the place
  RepeatedBlock,  // the 4 KiB from the place written twice
  MissingBlock,   // the 4 KiB from the place gone
  ChildTag,       // the name of an entry's child element (from the place on) made a quote
};

inline constexpr DamageModel DamageModels[] = {
    DamageModel::ChangedByte, DamageModel::ZeroPage,      DamageModel::Truncation,
    DamageModel::Garbage,     DamageModel::RepeatedBlock, DamageModel::MissingBlock,
    DamageModel::ChildTag};

const char* DamageModelName(DamageModel model);

inline constexpr size_t DamageBlockBytes = 4096;

struct DamagedCopy {
  std::string bytes;
  // The bytes of the original the damage touched: [begin, end); when begin
  // equals end, bytes were put in at begin and an entry is touched when it
  // holds that place strictly inside.
  size_t begin = 0;
  size_t end = 0;
};

// The original with one fault of the model at a place drawn from seed
// (anywhere past the first line, so the declaration stays; the first line
// is damaged only by the models' own reach).
DamagedCopy Damage(const std::string& original, DamageModel model, uint64_t seed);

}  // namespace ambrel::bench
