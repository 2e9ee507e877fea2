/*
 * Keeps the animation items on the paint map equal to the set of costly animations that the source
 * reports. A cheap fingerprint decides whether there is work; then the new key list is compared
 * with the one from the last full sync, items that are gone are removed and missing ones added.
 * Around each change the entry's effective flags are taken before and after and handed to
 * apply_flag_change, so the tracker's totals follow without a recount.
 */
#include "paint/paint_animations.h"

#include <algorithm>

namespace paint {
namespace {

// The pointer leads into the entry's vector and is no longer valid once items are added or erased.
PaintAnimationItem* find_item(PaintEntry& entry, const std::string& key) {
  for (PaintAnimationItem& item : entry.items)
    if (item.key == key) return &item;
  return nullptr;
}

bool holds_item(PaintTracker& tracker, const PaintAnimationKey& k) {
  const auto it = tracker.entries.find(k.paint_key);
  return it != tracker.entries.end() && find_item(it->second, k.key_text);
}

}  // namespace

std::string costly_key_text(const CostlyAnimation& a) {
  std::string text(1, static_cast<char>(a.kind));
  text += ':';
  if (a.kind == 'w')
    text += std::to_string(a.animation_id);
  else
    text += a.name;
  return text;
}

bool sync_paint_animations(PaintState& state, CostlyAnimationSource& source, double seconds) {
  PaintAnimationSync& sync = state.animations;
  PaintTracker& tracker = state.tracker;
  const std::uint64_t fingerprint = source.list_costly_animations(nullptr, seconds);
  // The resync flag forces a full pass even when the set is unchanged, for the case that entries
  // were dropped from the map in the meantime.
  if (!state.policy.resync && fingerprint == sync.costly_fingerprint) return false;
  state.policy.resync = false;
  sync.costly_fingerprint = fingerprint;
  source.list_costly_animations(&sync.costly_list, seconds);

  std::vector<PaintAnimationKey> keys;
  keys.reserve(sync.costly_list.size());
  for (const CostlyAnimation& a : sync.costly_list)
    keys.push_back({costly_key_text(a), paint_key(a.node, 0), a.paint_class, a.backdrop});
  sync.costly_list.clear();

  bool changed = false;
  for (const PaintAnimationKey& old : sync.key_list) {
    const bool kept = std::any_of(keys.begin(), keys.end(), [&](const PaintAnimationKey& k) {
      return k.paint_key == old.paint_key && k.key_text == old.key_text;
    });
    if (kept) continue;
    changed = true;
    const auto it = tracker.entries.find(old.paint_key);
    if (it == tracker.entries.end()) continue;
    PaintEntry& entry = it->second;
    PaintAnimationItem* item = find_item(entry, old.key_text);
    if (!item) continue;
    const PaintFlags before = effective_flags(entry);
    if (--item->count <= 0) entry.items.erase(entry.items.begin() + (item - entry.items.data()));
    const PaintFlags after = effective_flags(entry);
    // The entry is gone after this erase, which is why both flag values are taken earlier.
    if (entry.heavy == kUnclassified && entry.items.empty()) tracker.entries.erase(it);
    apply_flag_change(tracker, before, after);
  }

  for (const PaintAnimationKey& k : keys) {
    // Running animations already on the map are left alone, so repeated syncs do not raise their
    // counts.
    if (holds_item(tracker, k)) continue;
    auto [it, inserted] = tracker.entries.try_emplace(k.paint_key);
    PaintEntry& entry = it->second;
    if (inserted) {
      entry.key = k.paint_key;
      entry.generation = tracker.generation;
    }
    const PaintFlags before = effective_flags(entry);
    if (PaintAnimationItem* item = find_item(entry, k.key_text)) {
      ++item->count;
      item->backdrop = item->backdrop || k.backdrop;
    } else {
      entry.items.push_back({k.key_text, 1, k.backdrop});
    }
    const PaintFlags after = effective_flags(entry);
    if (entry.heavy == kUnclassified && entry.items.empty()) tracker.entries.erase(it);
    apply_flag_change(tracker, before, after);
  }
  sync.key_list = std::move(keys);
  // Reports removals only; newly added animations do not set it.
  return changed;
}

}  // namespace paint
