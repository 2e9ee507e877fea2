// The passes of a frame composition over its display list: clips that cut
// nothing are dropped, every drawing item gets a key from its own content and
// the content of its enclosing clips, transforms and filter groups, and the
// keys are compared with the previous frame's to find the damaged area.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "compositor/display_item.h"

namespace compositor {

// One drawing item of a composed frame.
struct ItemRecord {
  std::uint64_t key = 0;
  Rect rect{};  // where it draws, in list coordinates; empty when hidden
  std::uint32_t canvas = 0;
  bool backdrop = false;
};

inline constexpr std::size_t kMaxDamageRects = 32;

// The canvas an item shows (its fourth paint value), 0 for none.
std::uint32_t item_canvas_id(const folia::PaintItem& item);

// Removes each clip whose inner rectangle (shrunk by its largest radius)
// holds everything drawn inside it, together with its end item. A clip under
// a rotated or mirrored transform, or with a shape, is kept.
void drop_redundant_clips(folia::DisplayList& list);

std::vector<ItemRecord> key_items(const folia::DisplayList& list);

// Appends r when it has a positive width and height.
void add_damage(std::vector<Rect>& rects, const Rect& r);
// More than 32 rectangles become their bounding box.
void cap_damage(std::vector<Rect>& rects);

// The damage between two frames' records: items added, removed or moved in
// paint order, items showing a drawn canvas, and backdrop filters over any of
// those; at most 32 rectangles.
std::vector<Rect> frame_damage(const std::vector<ItemRecord>& old_items, const std::vector<ItemRecord>& new_items,
                               const std::function<bool(std::uint32_t)>& canvas_drawn);

}  // namespace compositor
