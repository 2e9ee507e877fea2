/*
 * Finds the cheapest way, in bytes, to rebuild a new unit region from literal bytes and copies of
 * spans of an earlier region. The boundaries cut a region into units, unit_hashes hashes them, and
 * build_paint_base keeps a region with a sorted hash table for diff_paint_units to search. There a
 * hash only proposes a base unit and a byte comparison decides; a two-state cost pass then weighs
 * the runs and a backward walk recovers the choices. Boundaries and hashes must describe the same
 * region, one hash for each unit.
 */
#include "wire/paint_diff.h"

#include <algorithm>
#include <optional>

namespace wire {
namespace {

// Twice this value is below 2^63, so the sum of two saturated costs still fits in 64 bits.
constexpr std::uint64_t kInfinite = (std::uint64_t{1} << 62) - 1;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::size_t kHashCandidates = 4;

// Costs saturate at infinite, so an infinite cost plus a run never wraps and never wins.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return std::min(a + std::min(b, kInfinite), kInfinite); }

std::string_view unit_of(std::string_view region, std::span<const std::uint32_t> b, std::size_t i) {
  return region.substr(b[i], b[i + 1] - b[i]);
}

// The recorded choice of one unit in one state.
enum Choice : std::uint8_t { kGoOn, kFromCopy, kFromLiteral, kNewAfterCopy };

}  // namespace

std::uint64_t unit_hash(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : bytes) {
    // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and
    // would change the upper bits of the hash.
    h ^= static_cast<std::uint8_t>(c);
    h *= 1099511628211ull;
  }
  return h;
}

std::vector<std::uint64_t> unit_hashes(std::string_view region, std::span<const std::uint32_t> boundaries) {
  std::vector<std::uint64_t> hashes;
  if (boundaries.empty()) return hashes;
  hashes.reserve(boundaries.size() - 1);
  for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) hashes.push_back(unit_hash(unit_of(region, boundaries, i)));
  return hashes;
}

std::vector<std::uint32_t> diff_boundaries(std::span<const std::uint32_t> encoder_boundaries) {
  std::vector<std::uint32_t> b;
  b.reserve(encoder_boundaries.size() + 1);
  b.push_back(0);
  // Offsets {6, 20, 35} become {0, 6, 20, 35}, which makes the header, bytes 0 to 6, unit 0.
  b.insert(b.end(), encoder_boundaries.begin(), encoder_boundaries.end());
  return b;
}

PaintBase build_paint_base(std::string_view region, std::vector<std::uint32_t> boundaries,
                           std::span<const std::uint64_t> hashes, std::uint64_t number) {
  PaintBase base;
  base.region.assign(region);
  base.boundaries = std::move(boundaries);
  base.number = number;
  // With no hashes the subtraction would wrap to a huge reservation.
  if (hashes.size() > 1) base.table.reserve(hashes.size() - 1);
  // Unit 0 stays out of the table because the diff compares it only with the new region's unit 0.
  for (std::size_t i = 1; i < hashes.size(); ++i) base.table.emplace_back(hashes[i], static_cast<std::uint32_t>(i));
  std::sort(base.table.begin(), base.table.end());
  return base;
}

std::vector<PaintRun> diff_paint_units(const PaintBase& base, std::string_view region,
                                       std::span<const std::uint32_t> boundaries,
                                       std::span<const std::uint64_t> hashes) {
  if (boundaries.size() < 2 || hashes.size() + 1 != boundaries.size() || base.boundaries.size() < 2) return {};
  const std::size_t n = hashes.size();
  const std::size_t base_units = base.boundaries.size() - 1;

  // Matching: each new unit gets at most one base unit, under a byte budget.
  std::vector<std::uint32_t> match(n, kNone);
  // Matched lengths are taken from this budget, so repeated copies of one base unit cannot add up
  // to more than the base's size. With a base of 100 bytes, ten equal units of 30 bytes get at
  // most three matches; a shorter unit after them may still fit.
  std::uint64_t budget = base.region.size();
  auto equal = [&](std::size_t k, std::size_t m) {
    return m < base_units && unit_of(base.region, base.boundaries, m) == unit_of(region, boundaries, k);
  };
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint64_t length = boundaries[k + 1] - boundaries[k];
    if (length > budget) continue;
    std::uint32_t found = kNone;
    if (k == 0) {
      if (equal(0, 0)) found = 0;
    } else {
      // The base unit right after the previous match is tried first, since it can extend a copy
      // run at no cost. The kNone test comes first because kNone + 1 would wrap to 0.
      if (match[k - 1] != kNone && equal(k, match[k - 1] + std::size_t{1})) found = match[k - 1] + 1;
      if (found == kNone) {
        // Index 0 sorts before every table entry of the same hash, so the search lands on the
        // lowest matching index.
        auto it = std::lower_bound(base.table.begin(), base.table.end(), std::make_pair(hashes[k], std::uint32_t{0}));
        for (std::size_t tried = 0; it != base.table.end() && it->first == hashes[k] && tried < kHashCandidates;
             ++it, ++tried) {
          if (equal(k, it->second)) {
            found = it->second;
            break;
          }
        }
      }
    }
    if (found != kNone) {
      match[k] = found;
      budget -= length;
    }
  }

  // Choice: the cheapest encoding ending each unit in a literal or a copy run.
  std::vector<std::uint8_t> lit_choice(n, kGoOn);
  std::vector<std::uint8_t> copy_choice(n, kNewAfterCopy);
  auto h = [&](std::size_t k) -> std::uint64_t { return boundaries[k + 1] - boundaries[k]; };
  // A literal run costs 5 bytes plus its contents, a copy run 9. Take units of 10, 4 and 20 bytes,
  // the last two matching neighbours in the base: the literal cost goes 15, 19, 39 and the copy
  // cost infinite, 24, 24, so one literal run and one copy run win with 24 bytes.
  std::uint64_t t_lit = add(h(0), 5);
  std::uint64_t t_copy = match[0] != kNone ? 9 : kInfinite;
  for (std::size_t k = 1; k < n; ++k) {
    std::uint64_t lit;
    if (t_lit <= add(t_copy, 5)) {
      lit = add(t_lit, h(k));
    } else {
      lit = add(add(t_copy, 5), h(k));
      lit_choice[k] = kFromCopy;
    }
    std::uint64_t copy = kInfinite;
    if (match[k] != kNone) {
      const bool follows = match[k - 1] != kNone && match[k] == match[k - 1] + 1;
      const std::uint64_t go = follows ? t_copy : kInfinite;
      const std::uint64_t after_copy = add(t_copy, 9);
      const std::uint64_t after_lit = add(t_lit, 9);
      copy = std::min({after_copy, after_lit, go});
      copy_choice[k] = copy == go ? kGoOn : copy == after_lit ? kFromLiteral : kNewAfterCopy;
    }
    t_lit = lit;
    t_copy = copy;
  }

  // Walk back to find each unit's state and where runs start.
  std::vector<std::uint8_t> copied(n, 0);
  std::vector<std::uint8_t> starts(n, 0);
  bool in_copy = t_copy < t_lit;
  bool any_copy = false;
  // The choice stored at k tells which state unit k - 1 was in, so the states can only be
  // recovered from the end.
  for (std::size_t k = n; k-- > 0;) {
    copied[k] = in_copy;
    any_copy = any_copy || in_copy;
    const std::uint8_t c = in_copy ? copy_choice[k] : lit_choice[k];
    starts[k] = k == 0 || c != kGoOn;
    if (c == kFromCopy || c == kNewAfterCopy) in_copy = true;
    else if (c == kFromLiteral) in_copy = false;
  }
  // Matches alone do not give runs: a sole matched unit of 3 bytes costs 8 as a literal and 9 as a
  // copy, so the result is empty.
  if (!any_copy) return {};

  std::vector<PaintRun> runs;
  for (std::size_t k = 0; k < n; ++k) {
    if (starts[k]) {
      PaintRun r;
      r.copy = copied[k];
      // Only the first unit sets the offset. A copy run goes on only while the matches are
      // consecutive base units, so its span has no gaps.
      if (r.copy) r.offset = base.boundaries[match[k]];
      runs.push_back(std::move(r));
    }
    PaintRun& r = runs.back();
    if (copied[k]) r.length += static_cast<std::uint32_t>(h(k));
    else r.literal.append(unit_of(region, boundaries, k));
  }
  return runs;
}

}  // namespace wire
