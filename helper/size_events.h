// Size and resize events: after each measured update, one "size" record when
// the widget's size changed, with a "resize" description when the content
// height changed since the previous layout (where the change happened and
// which part of the content stayed in place).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "widget-sandbox/json/json.h"

namespace helper {

// The node under the last pointer input, its y and when it came (seconds).
struct PointerRecord {
  std::uint64_t node = 0;
  double y = 0;
  double time = -1'000'000'000.0;
};

// A render item's box in the widget's coordinates.
struct ItemRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// What the rendering state offers the size events.
struct SizeInputs {
  double width = 0;                  // viewport width, CSS pixels
  double device_pixel_ratio = 1;
  double height = 0;                 // document height as the layout set it
  std::int32_t inner_height = 50;
  std::uint64_t layout_serial = 0;   // a new value means a new layout to examine
  std::optional<float> content_height;  // absent without a layout
  bool has_document = true;
  // (node id, render item) in ascending node id order; a repeated node keeps its first box.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> node_boxes;
  std::function<ItemRect(std::uint32_t item)> item_rect;
  bool resize_tracking = false;
  bool bottom_preferred = false;
  PointerRecord* pointer = nullptr;  // moved by the height change when the bottom is kept
  std::function<double()> clock_ms;  // none: the monotonic clock
};

struct ResizeRecord {
  double old_height = 0;
  double new_height = 0;
  double unchanged_top = 0;
  double unchanged_bottom = 0;
  double pointer_from = 0;
  double pointer_to = 0;
  bool pointer_mapped = false;
  bool keeps_bottom = false;
};

// What the size events keep between calls.
struct SizeTracker {
  std::map<std::uint64_t, std::pair<float, float>> boxes;  // node id -> (top, bottom)
  double examined_height = 0;
  std::uint64_t examined_serial = 0;
  ResizeRecord resize;
  double resize_time = -1'000'000'000.0;
  bool resize_present = false;
  std::uint64_t resize_counter = 0;
  std::uint64_t reported_resize_counter = 0;
  double reported_width = 0;
  double reported_height = 0;
  double reported_inner_height = 0;
  double reported_dpr = 0;
};

// Examines the current layout and appends at most one size record to events
// (none given: the tracker is still updated and the record dropped).
void emit_size_events(const SizeInputs& inputs, SizeTracker& tracker, std::vector<sandbox::JsonValue>* events);

}  // namespace helper
