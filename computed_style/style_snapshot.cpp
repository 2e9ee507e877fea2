/*
 * Turns the layout engine's ComputedStyle into the plain values of a StyleSnapshot: enums become
 * number codes, lengths become unit, keyword and value, and calc() is worked out on the spot. The
 * constructor runs the copy over a default style, and element_style_snapshot runs it again over
 * the real one, so each assignment must fully replace what was there. Fields that need the
 * document, such as the paints and the raw texts, are not touched by the copy.
 */
#include "computed_style/style_snapshot.h"

#include <cmath>

#include "folia/element/computed_style.h"

namespace computed_style {

namespace {

// With a base of 0 a percentage adds nothing, so calc(50% + 10px) gives 10. A missing expression,
// an infinity or NaN gives 0.
float calc_number(const folia::CssLength& length) {
  if (!length.calc) return 0;
  float v = folia::css_length_to_px(*length.calc, nullptr, 0);
  return std::isfinite(v) ? v : 0;
}

// Plain integers take this overload and enums the template below; a negative number would wrap to
// a large code.
std::uint32_t code(std::int32_t v) { return static_cast<std::uint32_t>(v); }
template <class E>
std::uint32_t code(E e) {
  return static_cast<std::uint32_t>(e);
}

SnapshotBorder border(const folia::BorderSide& side) {
  return SnapshotBorder{snapshot_length(side.width), code(side.style), side.color};
}

}  // namespace

// The unit is copied before the keyword test, so a keyword carries it too, with value left at 0. A
// calc() keeps its own unit code beside the evaluated number, which lets a reader tell it from a
// plain length.
SnapshotLength snapshot_length(const folia::CssLength& length) {
  SnapshotLength out;
  out.unit = code(length.unit);
  if (length.is_keyword) {
    out.predefined = 1;
    out.keyword = code(length.keyword);
    return out;
  }
  out.value = length.unit == folia::unit::kCalc ? calc_number(length) : length.value;
  return out;
}

// The unit is dropped here, so 1.5px and 1.5em both give 1.5; it suits properties whose reader
// already knows the unit.
float resolved_number(const folia::CssLength& length) {
  if (length.is_keyword) return 0;
  return length.unit == folia::unit::kCalc ? calc_number(length) : length.value;
}

void snapshot_computed_values(const folia::ComputedStyle& s, StyleSnapshot& out) {
  out.display = code(s.display);
  out.position = code(s.position);
  out.float_ = code(s.float_);
  out.clear = code(s.clear);
  out.box_sizing = code(s.box_sizing);
  out.visibility = code(s.visibility);
  out.direction = code(s.direction);
  out.border_collapse = code(s.border_collapse);
  out.caption_side = code(s.caption_side);
  out.overflow_x = code(s.computed_overflow_x);
  out.overflow_y = code(s.computed_overflow_y);
  out.white_space = code(s.white_space);
  out.overflow_wrap = code(s.overflow_wrap);
  out.word_break = code(s.word_break);
  out.font_style = code(s.font_style);
  out.text_align = code(s.text_align);
  out.text_transform = code(s.text_transform);
  out.vertical_align = code(s.vertical_align);
  out.text_decoration_line = s.text_decoration_line;
  out.text_decoration_style = code(s.text_decoration_style);
  out.user_select = code(s.user_select);
  out.list_style_type = code(s.list_style_type);
  out.list_style_position = code(s.list_style_position);
  out.outline_style = s.outline_style;
  out.flex_direction = code(s.flex_direction);
  out.flex_wrap = code(s.flex_wrap);
  // The content keywords carry `safe` as the alignment codes do.
  out.justify_content = code(s.justify_content) | (s.justify_content_safe ? folia::align::kSafeBit : 0);
  out.align_items = s.align_items;
  out.align_self = s.align_self;
  out.align_content = code(s.align_content) | (s.align_content_safe ? folia::align::kSafeBit : 0);

  // The px number is copied even when the flag says normal, so the flag has to be looked at first.
  out.line_height_normal = s.line_height.is_keyword != 0;
  out.line_height = s.line_height_px;
  // Clamped to the 32-bit range and truncated; NaN is 0.
  double z = resolved_number(s.z_index);
  // The clamp comes before the cast because converting a double outside the int range is
  // undefined. 2.9 gives 2, -2.9 gives -2, 3000000000 gives 2147483647, and a keyword such as auto
  // is already 0.
  out.z_index = std::isnan(z) ? 0 : static_cast<std::int32_t>(std::trunc(std::clamp(z, -2147483648.0, 2147483647.0)));
  out.font_size = resolved_number(s.font_size);
  out.font_weight = resolved_number(s.font_weight);
  out.letter_spacing = resolved_number(s.letter_spacing);
  out.word_spacing = resolved_number(s.word_spacing);
  out.outline_offset = resolved_number(s.outline_offset);
  out.opacity = s.opacity;
  out.aspect_ratio = s.aspect_ratio;
  out.flex_grow = s.flex_grow;
  out.flex_shrink = s.flex_shrink;
  out.order = s.order;

  out.width = snapshot_length(s.width);
  out.height = snapshot_length(s.height);
  out.min_width = snapshot_length(s.min_width);
  out.min_height = snapshot_length(s.min_height);
  out.max_width = snapshot_length(s.max_width);
  out.max_height = snapshot_length(s.max_height);
  out.top = snapshot_length(s.top);
  out.right = snapshot_length(s.right);
  out.bottom = snapshot_length(s.bottom);
  out.left = snapshot_length(s.left);
  out.text_indent = snapshot_length(s.text_indent);
  out.flex_basis = snapshot_length(s.flex_basis);
  out.row_gap = snapshot_length(s.row_gap);
  out.column_gap = snapshot_length(s.column_gap);
  out.outline_width = snapshot_length(s.outline_width);
  out.border_spacing_x = snapshot_length(s.border_spacing_x);
  out.border_spacing_y = snapshot_length(s.border_spacing_y);
  out.transform_origin_x = snapshot_length(s.transform_origin_x);
  out.transform_origin_y = snapshot_length(s.transform_origin_y);
  out.margins = {snapshot_length(s.margin_top), snapshot_length(s.margin_right), snapshot_length(s.margin_bottom),
                 snapshot_length(s.margin_left)};
  out.paddings = {snapshot_length(s.padding_top), snapshot_length(s.padding_right), snapshot_length(s.padding_bottom),
                  snapshot_length(s.padding_left)};
  out.borders = {border(s.border_top), border(s.border_right), border(s.border_bottom), border(s.border_left)};
  // The source holds horizontal and vertical radii in pairs: corner 2, the bottom right, reads
  // r[4] and r[5].
  for (std::size_t i = 0; i < 4; ++i)
    out.radii[i] = {snapshot_length(s.border_radius.r[2 * i]), snapshot_length(s.border_radius.r[2 * i + 1])};

  out.color = s.color;
  out.background_color = s.background_color;
  out.text_decoration_color = s.text_decoration_color;
  out.text_decoration_color_set = s.text_decoration_color.is_current_color == 0;
  out.outline_color = s.outline_color;
  out.outline_color_set = s.outline_color.is_current_color == 0;

  out.font_family = s.font_family;
  out.list_style_image = s.list_style_image;
  out.cursor = s.cursor;
  out.content = s.content;

  // Emptied first because the constructor has already filled the lists from the default style. One
  // entry is pushed per image, whatever its kind, since the caller fills in gradient names by
  // index.
  out.background_images.clear();
  for (const folia::BackgroundImage& image : s.background_image)
    out.background_images.push_back({image.kind, image.kind == 1 ? image.url : std::string(), {}});
  out.background_sizes.clear();
  for (const folia::BackgroundSize& size : s.background_size)
    out.background_sizes.push_back({snapshot_length(size.width), snapshot_length(size.height)});
  out.background_x.clear();
  for (const folia::CssLength& x : s.background_position_x) out.background_x.push_back(snapshot_length(x));
  out.background_y.clear();
  for (const folia::CssLength& y : s.background_position_y) out.background_y.push_back(snapshot_length(y));
  out.background_repeats.assign(s.background_repeat.begin(), s.background_repeat.end());
}

StyleSnapshot::StyleSnapshot() {
  static const folia::ComputedStyle initial;
  snapshot_computed_values(initial, *this);
  fill = folia::WebColor::rgba(0, 0, 0, 255);  // an element without a fill declaration is painted black
  raw.reserve(kRawDeclarationNames.size());
  // Gives each of the names an entry, so a default snapshot has the same shape as one built from
  // an element.
  for (const char* name : kRawDeclarationNames) raw.push_back({name, {}});
  // One entry stands for the element itself, marked as an element with no texts.
  inherited.push_back({});
}

}  // namespace computed_style
