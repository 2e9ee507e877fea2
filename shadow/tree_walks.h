// Read-only walks over the shadow tree for the queries, the animation step's
// style sheets and the layer builder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shadow/shadow_tree.h"

namespace shadow {

inline constexpr std::size_t kSubtreeIdLimit = 100000;

// The node's id (and with_descendants its subtree's, depth first), skipping
// id 0, up to 100,000 entries in the list.
void collect_subtree_ids(const ShadowDocument&, Slot, bool with_descendants, std::vector<std::int64_t>& ids);
// The style elements in document order, each text followed by the byte 0x01;
// a style element's children are not visited.
void collect_style_elements(const ShadowDocument&, Slot, std::vector<Slot>& slots, std::string& texts);
// Whether a proper ancestor of the node carries the id.
bool shadow_has_ancestor_id(const ShadowDocument&, Slot, std::int64_t id);

// Drops every candidate whose anchor is gone, or between which and its anchor
// another candidate from outside the anchor's subtree paints; repeated until a
// pass removes nothing. Candidate: paint_order (std::uint64_t), anchor_id (std::int64_t).
template <class Candidate>
void prune_layer_candidates(const ShadowDocument& document, std::map<std::int64_t, Candidate>& candidates) {
  for (bool removed = true; removed;) {
    removed = false;
    std::vector<std::int64_t> snapshot;
    snapshot.reserve(candidates.size());
    for (const auto& entry : candidates) snapshot.push_back(entry.first);
    for (std::int64_t m : snapshot) {
      auto mit = candidates.find(m);
      if (mit == candidates.end()) continue;
      std::int64_t v = mit->second.anchor_id;
      if (v == 0) continue;
      auto vit = candidates.find(v);
      if (vit == candidates.end()) {
        candidates.erase(mit);
        removed = true;
        continue;
      }
      std::uint64_t low = vit->second.paint_order, high = mit->second.paint_order;
      for (const auto& [i, candidate] : candidates) {
        if (i == m || i == v || !(low < candidate.paint_order && candidate.paint_order < high)) continue;
        auto slot = shadow_lookup_slot(document, i);
        if (!slot || !shadow_has_ancestor_id(document, *slot, v)) {
          candidates.erase(mit);
          removed = true;
          break;
        }
      }
    }
  }
}

}  // namespace shadow
