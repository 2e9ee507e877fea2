// The paint unit diff: the units of the last delta-eligible paint kept as a
// base, and the cheapest runs (literal bytes or copies of base spans) that
// rebuild a new unit region from it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wire/paint.h"

namespace wire {

// 64-bit FNV-1a over a unit's bytes.
std::uint64_t unit_hash(std::string_view bytes);

// The hash of each unit i, the bytes from boundaries[i] to boundaries[i + 1].
std::vector<std::uint64_t> unit_hashes(std::string_view region, std::span<const std::uint32_t> boundaries);

// Unit boundaries as the diff wants them: a leading 0, then the encoder's
// offsets (the end of the block header, of each unit, of the block).
std::vector<std::uint32_t> diff_boundaries(std::span<const std::uint32_t> encoder_boundaries);

struct PaintBase {
  std::string region;
  std::vector<std::uint32_t> boundaries;  // N + 1 offsets, the first 0
  // (hash, index) of units 1 to N - 1, sorted by hash, then index.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> table;
  std::uint64_t number = 0;
};

// Copies the region and builds the unit table. The boundaries include the leading 0.
PaintBase build_paint_base(std::string_view region, std::vector<std::uint32_t> boundaries,
                           std::span<const std::uint64_t> hashes, std::uint64_t number);

// The runs that rebuild the new region from the base; empty when no unit can be copied.
std::vector<PaintRun> diff_paint_units(const PaintBase& base, std::string_view region,
                                       std::span<const std::uint32_t> boundaries,
                                       std::span<const std::uint64_t> hashes);

}  // namespace wire
