// Grid layout: the columns of the template with its auto repeat, the items
// with their resolved lines, row-major auto-placement into an implicit
// grid, column and row sizing and the items' positions in their areas.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "folia/element/computed_style.h"
#include "folia/element/render_item_ref.h"

namespace folia {

struct Document;
struct DocumentContainerHandle;
struct ContainingBlock;
struct FormattingContext;

struct SizedTrack {
  CssLength min = CssLength::px(0);
  CssLength max = CssLength::px(0);
  float flex = 0;
  TrackKind min_kind = TrackKind::kAuto;
  TrackKind max_kind = TrackKind::kAuto;
  float base_size = 0;
  float growth_limit = 0;
  float max_content_contribution = 0;  // largest of its single-span items
  float min_content_contribution = 0;
  std::uint8_t limit_unset = 1;
  std::uint8_t from_auto_repeat = 0;
  std::uint8_t occupied = 0;
  std::uint8_t collapsed = 0;  // an empty auto-fit track
};

struct GridItem {
  RenderItemRef item;
  std::int32_t column_start = -1;  // 0-based, -1 auto
  std::int32_t row_start = -1;
  std::int32_t column_span = 1;
  std::int32_t row_span = 1;
  float min_content_width = 0;
  float max_content_width = 0;
  float outer_width = 0;
  float outer_height = 0;
  std::uint8_t min_width_auto = 1;
};

struct GridLayout {
  std::vector<SizedTrack> columns, rows;
  std::vector<SizedTrack> row_templates;  // the explicit rows, auto repeat expanded
  LineNameList column_names, row_names;   // the names of the explicit lines, or none
  std::vector<GridItem> items;
  std::vector<float> column_positions, row_positions;  // one per track plus the closing edge
  RenderItemRef container;
  float max_content_width = 0, min_content_width = 0;
  float available_width = 0, column_gap = 0, available_height = 0, row_gap = 0;
  std::uint32_t explicit_columns = 0, explicit_rows = 0;
  // The implicit tracks before the explicit grid, made by lines placed before its first.
  std::uint32_t leading_columns = 0, leading_rows = 0;
  float align_offset = 0, align_spacing = 0;
  float height = 0;  // the content height the rows give
  std::uint8_t height_definite = 0;
  float min_height = 0;  // the content box's minimum when the height is not definite, else 0
};

// Cell flags of one placement, rows created as needed, under a budget of
// cell checks.
struct OccupancyGrid {
  std::vector<std::vector<std::uint8_t>> rows;
  std::int64_t budget = 200000;
  std::int32_t columns = 0;
};

GridLayout grid_layout_new(Document& doc, RenderItemRef container, const ContainingBlock& cb);
void collect_grid_items(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, GridLayout& layout,
                        const ContainingBlock& cb, FormattingContext& fc);
// (start, span) of a placement in a grid of n explicit tracks after
// `leading` implicit ones; a start of -1 is auto.
std::pair<std::int32_t, std::int32_t> resolve_grid_placement(const GridPlacement& placement, std::int32_t n,
                                                             std::int32_t leading = 0);
float track_definite_size(const SizedTrack& track, float available_width);
void grid_auto_place(Document& doc, RenderItemRef container, GridLayout& layout);
void occupancy_mark(OccupancyGrid& grid, std::int32_t row, std::int32_t column, std::int32_t row_span,
                    std::int32_t column_span);
void grid_item_width_contributions(Document& doc, DocumentContainerHandle& handle, GridLayout& layout,
                                   const ContainingBlock& cb, FormattingContext& fc);
// (preferred width, minimum width).
std::pair<float, float> size_grid_columns(Document& doc, RenderItemRef container, GridLayout& layout);
// (size, start position) of `span` columns from `first`.
std::pair<float, float> grid_span_size(const GridLayout& layout, std::int32_t first, std::int32_t span);
void layout_grid_items_in_columns(Document& doc, DocumentContainerHandle& handle, RenderItemRef container,
                                  GridLayout& layout, const ContainingBlock& cb, FormattingContext& fc);
void size_grid_rows(Document& doc, RenderItemRef container, GridLayout& layout);
void position_grid_items(Document& doc, DocumentContainerHandle& handle, RenderItemRef container,
                         GridLayout& layout, const ContainingBlock& cb, FormattingContext& fc);

// The grid area that is the containing block of an absolutely positioned box
// of style `s` whose containing block the grid container is, in the
// container's padding-box space: {x, y, width, height}. Its lines come from
// the box's grid-column and grid-row; an auto line, or one outside the grid,
// is the padding edge. None when the container has no laid-out grid.
std::optional<std::array<float, 4>> positioned_grid_area(const Document& doc, RenderItemRef container,
                                                         const ComputedStyle& s);

// A box's self-alignment (justify-self or align-self) with auto taken from
// its container's items value (justify-items or align-items).
std::uint32_t grid_self_alignment(std::uint32_t self, std::uint32_t items);
// The offset self-alignment `value` gives a box in `free` room along one
// axis, from the axis's left or top: `rtl` when the container's axis runs
// right to left, `self_rtl` when the box's own does. Normal, stretch and the
// first baseline sit at the start, the last baseline at the end.
float grid_self_offset(std::uint32_t value, float free, bool rtl, bool self_rtl);

// The grid branch of the content dispatch: (preferred, minimum) widths.
std::pair<float, float> layout_grid_container(Document& doc, DocumentContainerHandle& handle,
                                              RenderItemRef container, const ContainingBlock& cb,
                                              FormattingContext& fc);

}  // namespace folia
