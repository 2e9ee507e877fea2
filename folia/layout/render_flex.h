// Flex layout: items with their base, minimum and maximum main sizes and
// flex factors, put in `order` and broken into lines; then each line's
// flexible lengths, its cross size and the placement of lines and items.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "folia/element/render_item_ref.h"

namespace folia {

struct Document;
struct DocumentContainerHandle;
struct ContainingBlock;
struct FormattingContext;
struct CssLength;
struct LayoutWidths;
struct RenderItem;

struct FlexItem {
  RenderItemRef item;
  float flex_base_size = 0;  // outer sizes: inner size plus the main-axis extras
  float min_main_size = 0;
  float target_main_size = 0;  // hypothetical, then resolved main size
  std::int32_t grow_factor = 0;    // thousandths
  std::int32_t shrink_factor = 0;  // thousandths
  float scaled_shrink_factor = 0;
  std::int32_t order = 0;
  std::uint32_t source_index = 0;
  std::uint32_t align_self = 0;  // keyword in the low byte, modifier bits above
  float max_main_size = 0;
  std::uint8_t max_main_none = 1;
  float main_start_margin = 0;
  std::uint8_t main_start_fixed = 1;  // 0: the main-start margin is auto
  float main_end_margin = 0;
  std::uint8_t main_end_fixed = 1;
  std::uint8_t freeze_state = 0;  // 1 inflexible, 2 clamped by the minimum, 3 by the maximum
  std::uint8_t is_row = 0;
  std::uint8_t frozen = 0;
  std::uint8_t cross_start_auto = 0;
  std::uint8_t cross_end_auto = 0;
  // The item's min-content contribution to the container's width (outer).
  float min_content_width = 0;
  // A row item's max-content contribution (outer): its hypothetical main
  // size, or its content's width where that size is a percentage of the
  // width being found.
  float max_content_width = 0;
  std::uint8_t percent_main = 0;
};

struct FlexLine {
  std::vector<FlexItem> items;  // visual order
  float first_baseline = 0;
  std::uint8_t first_baseline_side = 0;  // 0 none, 1 from the cross start, 2 from the cross end
  float last_baseline = 0;
  std::uint8_t last_baseline_side = 0;
  float cross_position = 0;
  float main_size = 0;  // outer main sizes plus gaps
  float cross_size = 0;
  // A column line's width as its items' contributions make it: an item
  // whose width is a percentage of the width being found gives its
  // content's width.
  float content_cross_size = 0;
  std::int32_t main_start_auto_count = 0;
  std::int32_t main_end_auto_count = 0;
  float main_gap = 0;
  std::uint8_t main_reversed = 0;
  std::uint8_t wrap_reverse = 0;
};

// A computed length against a base: percentages and calc trees resolved,
// NaN 0, clamped to +-2^25. Keywords (auto, none) give nothing.
bool flex_length_given(const CssLength& length);
float flex_resolve_length(const CssLength& length, float base);
// Whether a child of the item sizes its height, or offsets itself relatively,
// by a percentage of the item's height: a stretched item lays them out again.
bool children_take_percentage_heights(const Document& doc, const RenderItem& item);

// A gap between items or lines: `across` a column of the container's
// width, else of its height (a percentage of an indefinite height is 0).
float flex_gap(const CssLength& gap, const ContainingBlock& cb, bool across);

// Factors in thousandths, rounded to nearest even in float.
std::int32_t flex_grow_thousandths(float grow);
std::int32_t flex_shrink_thousandths(float shrink);

std::pair<std::vector<FlexItem>, bool> collect_flex_items(Document& doc, DocumentContainerHandle& handle,
                                                          RenderItemRef container, const ContainingBlock& cb,
                                                          FormattingContext& fc, bool is_row);
void init_flex_item(Document& doc, DocumentContainerHandle& handle, FlexItem& item, const ContainingBlock& cb,
                    FormattingContext& fc, std::uint32_t align_items);
void flex_item_base_size_row(Document& doc, DocumentContainerHandle& handle, FlexItem& item,
                             const ContainingBlock& cb, FormattingContext& fc);
void flex_item_base_size_column(Document& doc, DocumentContainerHandle& handle, FlexItem& item,
                                const ContainingBlock& cb, FormattingContext& fc);
void sort_flex_items_by_order(std::vector<FlexItem>& items);
std::vector<FlexLine> break_flex_lines(std::vector<FlexItem> items, bool main_reversed, bool wrap_reverse,
                                       bool single_line, float main_gap, float available_main_size);
std::vector<FlexLine> build_flex_lines(Document& doc, DocumentContainerHandle& handle, RenderItemRef container,
                                       const ContainingBlock& cb, FormattingContext& fc, bool is_row,
                                       float available_main_size, bool single_line);
// References for the new lines' items first, then the old lines' released.
void retain_flex_lines(Document& doc, RenderItemRef container, std::vector<FlexLine>& lines);

void layout_flex_line(Document& doc, DocumentContainerHandle& handle, FlexLine& line, bool main_size_indefinite,
                      bool is_row, const ContainingBlock& cb, FormattingContext& fc, float available_main_size);
float layout_flex_lines(Document& doc, DocumentContainerHandle& handle, RenderItemRef container,
                        std::vector<FlexLine>& lines, const ContainingBlock& cb, FormattingContext& fc,
                        float available_main_size, bool main_size_indefinite, bool is_row, bool main_reversed);
float justify_flex_line(Document& doc, DocumentContainerHandle& handle, FlexLine& line, std::uint32_t justify,
                        bool is_row, const ContainingBlock& cb, FormattingContext& fc, float main_size);
void place_flex_item(Document& doc, DocumentContainerHandle& handle, FlexItem& item, const FlexLine& line,
                     const ContainingBlock& cb, FormattingContext& fc, float main_position);

// The flex branch of the content dispatch; gives the container's width and
// its min-content width.
LayoutWidths layout_flex_container(Document& doc, DocumentContainerHandle& handle, RenderItemRef container,
                                   const ContainingBlock& cb, FormattingContext& fc);

}  // namespace folia
