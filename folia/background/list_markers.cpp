/*
 * Paints an element's decorations and then, for a list item, its marker. The drawing function
 * fills one marker record step by step: a default box, then an image's size if there is one, then
 * the shift for an outside or right-to-left position. Shapes, and styles without counter text, go
 * to the container as that record; counter text is measured, placed, snapped and drawn as text
 * instead. A clip pushed for the item stays in force until the marker is drawn.
 */
#include "folia/background/list_markers.h"

#include <string>

#include "cstd/cstd.h"
#include "folia/background/borders.h"
#include "folia/background/box_decorations.h"
#include "folia/css/length.h"
#include "folia/layout/layout.h"
#include "folia/num_cvt/counter_text.h"
#include "folia/paint/snap.h"
#include "folia/render_item/geometry.h"

namespace folia {

namespace {

// The marker's text for the styles drawn as text; the others are the
// container's to draw.
std::string counter_text(ListStyleType type, std::int32_t n) {
  switch (type) {
    case ListStyleType::kDecimal:
    case ListStyleType::kDecimalLeadingZero:
    case ListStyleType::kLowerAlpha:
    case ListStyleType::kLowerLatin:
    case ListStyleType::kLowerGreek:
    case ListStyleType::kUpperAlpha:
    case ListStyleType::kUpperLatin:
    case ListStyleType::kLowerRoman:
    case ListStyleType::kUpperRoman: return format_counter(kListStyleTypeNames[static_cast<std::size_t>(type)], n);
    default: return {};
  }
}

// The item's ordinal: its list_index attribute, 0 without one.
std::int32_t list_item_ordinal(const Element& e) {
  std::string_view text = "0";
  if (is_tag_element(e.kind)) {
    const auto at = e.attributes.find("list_index");
    if (at != e.attributes.end()) text = at->second;
  }
  return cstd::cstd_atoi(text.data(), text.size()).value;
}

}  // namespace

std::string list_marker_counter_text(const Element& e) {
  const ListStyleType type = e.computed.read().list_style_type;
  // The same bound picks the shape branch in draw_element_box, so the two tests must change
  // together.
  if (static_cast<std::uint32_t>(type) <= 5) return {};
  std::string text = counter_text(type, list_item_ordinal(e));
  if (!text.empty()) text += '.';
  return text;
}

void draw_element_box(Document& doc, DocumentContainer& container, ElementId element, void* target,
                      const std::optional<RenderRect>& clip, RenderItemRef ref, float x0, float y0) {
  // Runs before the list-item tests and the clip, so other elements get their decorations too and
  // the marker's clip doesn't cut them.
  paint_box_decorations(doc, container, element, target, clip, ref, x0, y0);
  const Element& e = document_element(doc, element);
  const ComputedStyle& s = e.computed.read();
  if (s.display != Display::kListItem) return;
  // An image alone is enough for a marker, even with the style type none.
  if (s.list_style_type == ListStyleType::kNone && s.list_style_image.empty()) return;
  const RenderItem& it = layout_item(doc, ref);
  const RenderRect k{x0 + it.x, y0 + it.y, it.width, it.height};
  const bool clipped = s.overflow != Overflow::kVisible || (s.contain & 16) != 0;
  if (clipped) {
    // The radii belong to the border box; taking off the borders and then the padding fits them to
    // the content box k, which is the clip.
    PaintRadii r = border_radii_for_box(
        s.border_radius, it.width + it.padding_left + it.padding_right + it.border_left + it.border_right,
        it.height + it.padding_top + it.padding_bottom + it.border_top + it.border_bottom);
    r = radii_inside(r, it.border_left, it.border_top, it.border_right, it.border_bottom);
    r = radii_inside(r, it.padding_left, it.padding_top, it.padding_right, it.padding_bottom);
    container.push_clip(target, k, r);
  }
  MarkerRecord m;
  float iw = 0, ih = 0;
  if (!s.list_style_image.empty()) {
    m.image = s.list_style_image;
    m.base_url = s.list_style_image_baseurl;
    const std::array<float, 2> size =
        container.image_size(cut_at_nul(s.list_style_image), cut_at_nul(s.list_style_image_baseurl));
    iw = size[0], ih = size[1];
  }
  const float h = s.line_height_px;
  const float fs = css_length_plain_px(s.font_size);
  const float q = fs / 3;
  m.box.x = k.x;
  m.box.width = q;
  m.font = s.font.handle;
  m.type = s.list_style_type;
  m.color = s.color;
  const bool shape = static_cast<std::uint32_t>(s.list_style_type) <= 5;
  if (shape) {
    m.box.height = q;
    // Centres the shape in the line height: with k.y 100, h 20 and q 5 the top is 107.5.
    m.box.y = k.y + h * 0.5f - q * 0.5f;
    m.index = -1;
  } else {
    const float baseline = render_item_first_baseline(doc, ref);
    // The subtraction turns the item's baseline into an offset from the content top, and the
    // ascent then gives the top of the text.
    m.box.y = k.y + baseline - (it.margin_top + it.padding_top + it.border_top) - s.font.metrics.ascent;
    m.box.height = s.font.metrics.height;
    m.index = list_item_ordinal(e);
  }
  if (iw != 0 && ih != 0) {
    // An image reaching below the content box is moved up to end at its bottom; one taller than
    // the box therefore starts above it.
    if (m.box.y + ih - (k.y + k.height) >= kPaintEpsilon) m.box.y = k.y + k.height - ih;
    // Widens to the left, keeping the right edge at k.x + q: a 16 px image with q 5 starts at k.x
    // - 11.
    if (iw - q >= kPaintEpsilon) m.box.x = k.x - (iw - q);
    m.box.width = iw;
    m.box.height = ih;
  }
  // Both ways out below must call this, or the pushed clip would stay on the container.
  const auto done = [&] {
    if (clipped) container.pop_clip(target);
  };
  const bool outside = s.list_style_position == ListStylePosition::kOutside;
  // An inside marker starts its line: at the right end in right-to-left text.
  const bool inside_rtl = !outside && s.direction == Direction::kRtl;
  if (shape) {
    if (outside) m.box.x -= fs;
    if (inside_rtl) m.box.x = k.x + k.width - m.box.width;
    container.draw_list_marker(target, m);
    return done();
  }
  if (outside) {
    if (m.font != 0) {
      const float sw = container.text_width(" ", m.font);
      // The box is one space wide and ends one space before the content; this replaces any x and
      // width set for an image.
      m.box.x = k.x - 2 * sw;
      m.box.width = sw;
    } else {
      m.box.width = 0;
    }
  }
  const std::string text = list_marker_counter_text(e);
  if (text.empty()) {
    container.draw_list_marker(target, m);
  } else if (m.font != 0) {
    // An outside marker ends at its box; an inside one starts the line.
    const float w = container.text_width(text, m.font);
    // With k.x 40 and a 4 px space the outside box spans 32 to 36, so an 18 px text starts at 18.
    const float x = outside ? m.box.x + m.box.width - w : inside_rtl ? k.x + k.width - w : m.box.x;
    const RenderRect box = snap_box({x, m.box.y, w, m.box.height}, doc.pixel_ratio);
    container.draw_text(target, text, m.font, m.color, {box.x, box.y, box.width, box.height});
  }
  done();
}

}  // namespace folia
