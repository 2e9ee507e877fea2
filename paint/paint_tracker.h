// The paint map of one document: which boxes are expensive to paint (heavy:
// shadows with a blur, filters, backdrop filters, transparency, costly
// animations; backdrop: backdrop filters) and the two totals the paint limits
// are held against.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cstd/keyed_hash.h"

namespace paint {

// The check fires at 17 heavy boxes or at 3 backdrop boxes.
inline constexpr std::int32_t kHeavyLimit = 16;
inline constexpr std::int32_t kBackdropLimit = 2;

// What an element's computed style makes expensive: bits 0-31 the opacity
// as a 32-bit float, then the flags below.
using PaintTraits = std::uint64_t;
inline constexpr PaintTraits kTraitBackdrop = std::uint64_t{1} << 32;
inline constexpr PaintTraits kTraitFilter = std::uint64_t{1} << 40;
inline constexpr PaintTraits kTraitBlurredShadow = std::uint64_t{1} << 48;
// A disabled or pressed button: its transparency does not count.
inline constexpr PaintTraits kTraitTransparencyExempt = std::uint64_t{1} << 56;

// Paint keys: node id × 4 + part (0 the element, 1 its ::before, 2 its ::after).
inline std::uint64_t paint_key(std::uint64_t node, std::uint32_t part) { return node * 4 + part; }

struct PaintAnimationItem {
  std::string key;  // the costly animation's key text
  std::int32_t count = 0;
  bool backdrop = false;
};

inline constexpr std::uint8_t kUnclassified = 2;  // the entry exists only for its animation items

struct PaintEntry {
  std::uint64_t key = 0;
  std::vector<PaintAnimationItem> items;
  std::uint32_t generation = 0;  // the tracker generation the walk last classified the box at
  std::uint8_t heavy = kUnclassified;
  std::uint8_t backdrop = 0;
};

struct PaintFlags {
  bool heavy = false;
  bool backdrop = false;
};

inline constexpr std::uint8_t kPaintLimitKind = 0, kBackdropLimitKind = 1, kLimitNotFired = 2;

struct PaintTracker {
  std::uint32_t limit_count = 0;
  std::uint8_t limit_kind = kLimitNotFired;
  // Keys come from node ids the widget chooses: a keyed hash.
  std::unordered_map<std::uint64_t, PaintEntry, cstd::KeyedHash> entries;
  std::int32_t heavy_total = 0;
  std::int32_t backdrop_total = 0;
  std::int32_t heavy_peak = 0;
  std::int32_t backdrop_peak = 0;
  std::uint32_t generation = 0;
};

// What the host's "policy" message sets.
struct PaintPolicy {
  bool enforcement = true;  // counting and limits are on (the policy is not "compat")
  bool reports = false;     // the host asked for "paint" reports
  bool recount = false;     // the next check walks the document again
  bool resync = false;      // the next animation sync runs even when the costly set looks unchanged
  std::array<std::int32_t, 2> last_reported{-1, -1};  // heavy, backdrop; -1 none
};

// An entry with animation items is heavy (and a backdrop box when an item
// or its own flag says so); an unclassified entry without items counts nothing.
PaintFlags effective_flags(const PaintEntry& entry);

// Moves the totals from an entry's old flags to its new ones and raises the peaks.
void apply_flag_change(PaintTracker& tracker, PaintFlags before, PaintFlags after);

// Records a classification made at the tracker's current generation.
void mark_paint_entry(PaintTracker& tracker, std::uint64_t key, bool heavy, bool backdrop);

// The (heavy, backdrop) pair of a box from its traits; `layer_opacity` is
// the single sample's opacity of a promoted layer of the element (element
// boxes only), which stands for the element's own opacity.
PaintFlags paint_flags(PaintTraits traits, std::optional<float> layer_opacity);

}  // namespace paint
