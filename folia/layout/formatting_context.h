// The float lists of one block formatting context: placing floats, the
// clearance below them, the search for a place beside them and the room they
// leave on a line. Floats are stored in the coordinates of the block that
// created the context; `offset_x`/`offset_y` give the content box of the
// block being laid out in those coordinates.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "folia/element/render_item_ref.h"

namespace folia {

struct Document;
struct DocumentContainerHandle;
struct ContainingBlock;
struct LayoutCounters;

struct FloatBox {
  float x = 0, y = 0, width = 0, height = 0;  // margin box in the context's coordinates
  RenderItemRef item;
  std::uint32_t side = 0;   // 1 left, 2 right
  std::uint32_t clear = 0;  // the float's own clear: 0 none, 1 left, 2 right, 3 both
  std::int32_t depth = 0;   // the constraint depth it was laid out at
  float preferred_width = 0;
  std::uint64_t serial = 0;  // placement order within the context
};

struct FormattingContext {
  std::vector<FloatBox> left_floats;   // by right edge, largest first
  std::vector<FloatBox> right_floats;  // by left edge, smallest first
  // One-entry caches of the line-span queries; dropped on every change of
  // their list.
  float left_cache_y = 0;
  float left_cache_edge = 0;
  std::uint8_t left_cache_valid = 0;
  float right_cache_y = 0;
  float right_cache_edge = 0;
  std::uint8_t right_cache_valid = 0;
  std::uint8_t right_cache_none = 0;
  float offset_y = 0;
  float offset_x = 0;
  std::uint64_t next_serial = 0;  // serial of the next float placed
  // For each list, the largest bottom (y + height) of each run of kFloatRun
  // floats in list order, made on demand; dropped with the line-span caches
  // on every change of the list.
  mutable std::vector<float> left_run_bottoms;
  mutable std::vector<float> right_run_bottoms;
  mutable std::uint8_t left_runs_valid = 0;
  mutable std::uint8_t right_runs_valid = 0;
};

inline constexpr std::size_t kFloatRun = 8;

// Float-entry visits the placement searches may make in one layout of a
// document; beyond it boxes go below every float without a search.
inline constexpr std::uint64_t kFloatVisitBudget = std::uint64_t{1} << 24;

struct PlacementRequest {
  float margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
  float x = 0, y = 0, width = 0, height = 0;  // the box, caller coordinates
  float available_width = 0;
};

struct PlacementResult {
  float y = 0, x = 0;  // the rectangle's origin, caller coordinates
  float available_width = 0;
  bool moved = false;
  bool moved_down = false;
};

struct LayoutRect {
  float x = 0, y = 0, width = 0, height = 0;
};

struct LineSpan {
  float left = 0;   // floored at 0
  float right = 0;  // floored at 0
  float left_unfloored = 0;
};

// Moves the floats placed since `serial` was the next serial by (dx, dy).
void shift_floats_placed_since(FormattingContext& fc, std::uint64_t serial, float dx, float dy);
// Removes the floats placed since `serial` was the next serial (a box
// about to be laid out again).
void remove_floats_placed_since(FormattingContext& fc, std::uint64_t serial);

// The lowest top the item may take at or below `y` (caller coordinates),
// given its clear value, or its side when it is a float.
float float_clearance_top(const FormattingContext& fc, const Document& doc, RenderItemRef item, float y);

// The first place at or below the request where the box overlaps no float.
PlacementResult find_float_position_left(const FormattingContext& fc, LayoutCounters& counters,
                                         const PlacementRequest& req);

// Without b: true. Strict: the interiors intersect; else touching counts.
bool rect_overlaps(const LayoutRect& a, const std::optional<LayoutRect>& b, bool strict);

// The room between the floats at height y, against the available width.
LineSpan float_line_span(FormattingContext& fc, float y, float limit);

// Lays a floated child of `parent` out at or below `y` and records it; a
// float among inline content (`ic`) brings the content's last line up to
// date. Gives (preferred width plus the room other floats take at its
// place, preferred width).
struct LayoutWidths;
struct InlineContext;
LayoutWidths place_float(Document& doc, DocumentContainerHandle& handle, RenderItemRef parent, RenderItemRef item,
                         const ContainingBlock& cb, float y, FormattingContext& fc, InlineContext* ic = nullptr,
                         bool* deferred = nullptr);

}  // namespace folia
