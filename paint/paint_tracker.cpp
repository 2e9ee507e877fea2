/*
 * Keeps the two totals in step with the entries by applying differences instead of recounting. A
 * change to an entry takes its effective flags before and after the edit and passes both on;
 * without the earlier reading, a box marked twice would count twice.
 */
#include "paint/paint_tracker.h"

#include <algorithm>
#include <bit>

namespace paint {

PaintFlags effective_flags(const PaintEntry& entry) {
  // Animation items come first: a box a costly animation runs on is heavy
  // even when the walk has not found it (an unclassified entry).
  if (!entry.items.empty()) {
    bool backdrop = entry.heavy != kUnclassified && entry.backdrop != 0;
    for (const PaintAnimationItem& item : entry.items) backdrop = backdrop || item.backdrop;
    return {true, backdrop};
  }
  if (entry.heavy == kUnclassified) return {};
  return {entry.heavy != 0, entry.backdrop != 0};
}

void apply_flag_change(PaintTracker& tracker, PaintFlags before, PaintFlags after) {
  tracker.heavy_total += static_cast<std::int32_t>(after.heavy) - static_cast<std::int32_t>(before.heavy);
  tracker.backdrop_total += static_cast<std::int32_t>(after.backdrop) - static_cast<std::int32_t>(before.backdrop);
  tracker.heavy_peak = std::max(tracker.heavy_peak, tracker.heavy_total);
  tracker.backdrop_peak = std::max(tracker.backdrop_peak, tracker.backdrop_total);
}

void mark_paint_entry(PaintTracker& tracker, std::uint64_t key, bool heavy, bool backdrop) {
  auto [it, inserted] = tracker.entries.try_emplace(key);
  PaintEntry& entry = it->second;
  PaintFlags before;
  if (inserted) {
    entry.key = key;
  } else {
    // An entry made for a running animation already counts as heavy, so marking it heavy moves
    // heavy_total by 1 - 1 = 0.
    before = effective_flags(entry);
  }
  entry.generation = tracker.generation;
  entry.heavy = heavy ? 1 : 0;
  entry.backdrop = backdrop ? 1 : 0;
  apply_flag_change(tracker, before, effective_flags(entry));
}

PaintFlags paint_flags(PaintTraits traits, std::optional<float> layer_opacity) {
  if (traits & kTraitBackdrop) return {true, true};
  // Must come before the opacity test: an exempt button at opacity 0.5 returns here as not heavy,
  // while one with a filter still returns heavy.
  if (traits & (kTraitFilter | kTraitBlurredShadow | kTraitTransparencyExempt))
    return {(traits & (kTraitFilter | kTraitBlurredShadow)) != 0, false};
  // The narrowing cast drops the flag bits, leaving the opacity's bit pattern.
  const float opacity = layer_opacity ? *layer_opacity : std::bit_cast<float>(static_cast<std::uint32_t>(traits));
  return {opacity < 1, false};  // false for NaN
}

}  // namespace paint
