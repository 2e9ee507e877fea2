/*
 * Paints form controls from the state that styling left on each element. draw_form_control picks a
 * painter by element kind, and the painter decides whether the ordinary box goes under or over the
 * built-in look. The control_native flag gates frames, faces and widget shapes, while the spin
 * part, the select's arrows and the resize grip have conditions of their own, so a restyled
 * control can still show them. The painters share one ControlPaint for the target, clip and
 * offset. Fieldsets use none of these flags: with an in-flow legend they rebuild background and
 * borders around it.
 */
#include "folia/element/form_control_drawing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "folia/background/background_layers.h"
#include "folia/background/borders.h"
#include "folia/background/box_decorations.h"
#include "folia/background/list_markers.h"
#include "folia/element/control_palette.h"
#include "folia/element/form_controls.h"
#include "folia/element/replaced_geometry.h"
#include "folia/element/tree_ops.h"
#include "folia/layout/layout.h"
#include "folia/render_item/paint_geometry.h"

namespace folia {

namespace {

// Holds references, the caller's clip among them, so it must not outlive the draw_form_control
// call that builds it. x and y are an offset, not the control's corner: the item's own x and y
// still have to be added, as draw_spin_part does.
struct ControlPaint {
  Document& doc;
  DocumentContainerHandle& handle;
  ElementId element;
  void* target;
  const std::optional<RenderRect>& clip;
  RenderItemRef item;
  float x, y;

  DocumentContainer& c() { return handle.container; }
  void element_box() { draw_element_box(doc, handle.container, element, target, clip, item, x, y); }
  const Element& e() const { return document_element(doc, element); }
  RenderRect box() const { return render_item_border_box(layout_item(doc, item), x, y); }
};

// The number input's spin part: its background, divider and chevrons.
void draw_spin_part(ControlPaint& p, const RenderRect& b, const ControlPalette& palette) {
  const RenderItem& it = layout_item(p.doc, p.item);
  for (const RenderItemRef child_ref : it.children) {
    const RenderItem& child = layout_item(p.doc, child_ref);
    if (element_tag_name(p.doc, p.handle.names, child.element) != "fo-input-spin") continue;
    // Leaves at least 3 px above and below and caps the part at 12.5 px. A 20 px box gives 12.5
    // px, starting 3.75 px down; a box under 12 px gets no spin part at all.
    const float sh = std::min(b.height - 6, 12.5f);
    if (sh < 6) return;
    // The horizontal place comes from the laid-out child, the vertical one from centring in the
    // border box, so the child's own height and y play no part.
    const RenderRect spin{p.x + it.x + child.x, b.y + (b.height - sh) / 2, child.width, sh};
    fill_rounded_rect(p.target, p.c(), spin, palette[17], 3);
    const float mid = spin.y + sh / 2;
    fill_rounded_rect(p.target, p.c(), {spin.x + 1, mid - 0.5f, spin.width - 2, 1}, palette[18], 0);
    // Arrow height and distance from the divider both scale with the part: at 12.5 px the height
    // is capped at 2 and the distance is 3.125 - 1 + 0.25 = 2.375.
    const float height = std::min(sh / 6, 2.0f);
    draw_spin_arrows(p.target, p.c(), palette[19], spin.x + spin.width / 2, mid, height, sh * 0.25f - height * 0.5f + 0.25f);
    return;
  }
}

// Works in twelfths of the shorter side, so outline and marks scale together: a 24 px box has a
// unit of 2 and a 3 px outline. A box that isn't square gets a centred square. Accent colours
// apply only when checked, and disabled wins over accent.
void draw_check_box(ControlPaint& p, const RenderRect& b, const ControlPalette& palette, bool radio, bool checked,
                    bool accented, WebColor accent) {
  const bool disabled = p.e().side.read().control_disabled;
  const float s = std::min(b.width, b.height);
  const RenderRect square{b.x + (b.width - s) / 2, b.y + (b.height - s) / 2, s, s};
  const float unit = s / 12;
  const float cr = s * (radio ? 0.5f : 0.29f);
  if (!checked) {
    fill_rounded_rect(p.target, p.c(), square, palette[0], cr);
    stroke_rounded_rect(p.target, p.c(), square, palette[disabled ? 3 : 2], cr, unit * 1.5f);
    return;
  }
  const WebColor fill = disabled ? palette[5] : accented ? accent : palette[4];
  fill_rounded_rect(p.target, p.c(), square, fill, cr);
  const WebColor mark = disabled ? palette[7] : accented ? kAccentMark : palette[6];
  if (radio) {
    const float d = unit * 4.5f;
    fill_rounded_rect(p.target, p.c(), {square.x + (s - d) / 2, square.y + (s - d) / 2, d, d}, mark, d / 2);
    return;
  }
  // Points of the tick in twelfths of the square, from left end through the low corner to the
  // right tip. The count passed below is of floats, not of points.
  const float tick[6] = {square.x + unit * 3.4f, square.y + unit * 6.4f, square.x + unit * 5.3f,
                         square.y + unit * 8.4f, square.x + unit * 8.7f, square.y + unit * 3.7f};
  stroke_polyline(p.target, p.c(), tick, 6, mark, unit * 1.45f);
}

// The thumb's centre travels over the width less one thumb, so it stays inside the box as long as
// fraction is within 0 to 1. At width 124 the thumb is 24 and the travel 100, so 0.5 puts the
// centre at 62. A box of 24 px or less is all thumb and has no travel.
void draw_range(ControlPaint& p, const RenderRect& b, const ControlPalette& palette, float fraction, bool accented,
                WebColor accent) {
  const bool disabled = p.e().side.read().control_disabled;
  const float k = std::fmin(b.width, 24.0f);
  const float travel = std::fmax(b.width - k, 0.0f);
  const float cx = b.x + k / 2 + fraction * travel, cy = b.y + b.height / 2;
  fill_rounded_rect(p.target, p.c(), {b.x + 1, cy - 4, b.width - 2, 8}, palette[disabled ? 11 : 9], 4);
  const WebColor filled = disabled ? palette[10] : accented ? accent : palette[8];
  // Painted over the full track and ending at the thumb's centre; the thumb then covers that end,
  // so the order matters.
  fill_rounded_rect(p.target, p.c(), {b.x + 1, cy - 4, cx - (b.x + 1), 8}, filled, 4);
  const RenderRect thumb{cx - k / 2, cy - 8, k, 16};
  PaintRadii radii;
  radii.fill(8);
  ShadowRecord shadow;
  shadow.blur = 3;
  shadow.color = palette[13];
  p.c().draw_box_shadow(p.target, thumb, radii, shadow);
  fill_rounded_rect(p.target, p.c(), thumb, palette[12], 8);
}

void draw_input(ControlPaint& p) {
  // The ordinary box goes first, so that the built-in look lands on top of it.
  p.element_box();
  const RenderRect b = p.box();
  if (box_is_empty(b)) return;
  const Element& e = p.e();
  const bool dark = e.side.read().control_dark;
  const bool native = e.side.read().control_native;
  const ControlPalette& palette = control_palette(dark);
  const auto [accented, accent] = resolve_control_accent(p.doc, p.c(), p.element);
  const FormControl* state = p.e().content_state.get_if<FormControl>();
  // Used when the element carries no FormControl state. Both arms of the choice below are const
  // lvalues, so s refers to one of them without a copy.
  const FormControl fresh{false, WebColor::rgba(0, 0, 0, 255), 0.5f, {}};
  const FormControl& s = state ? *state : fresh;
  if (input_type_is_text_entry(s.type)) {
    if (native) draw_control_frame(p.target, p.c(), b, dark, s.type == "search" ? b.height / 2 : 6);
    // Tests appearance rather than native, so a number input restyled by the author keeps its spin
    // part.
    if (s.type == "number" && p.e().computed.read().appearance != Appearance::kNone) draw_spin_part(p, b, palette);
    return;
  }
  if (!native) return;
  if (s.type == "reset" || s.type == "button" || s.type == "submit") {
    draw_button_face(p.target, p.c(), b, dark, e.side.read().control_disabled);
  } else if (s.type == "checkbox" || s.type == "radio") {
    draw_check_box(p, b, palette, s.type == "radio", s.checked, accented, accent);
  } else if (s.type == "range") {
    draw_range(p, b, palette, s.fraction, accented, accent);
  } else if (s.type == "color") {
    fill_rounded_rect(p.target, p.c(), b, palette[14], b.height / 2);
    // A value of currentcolor is no simple colour: it shows as its black.
    WebColor swatch = s.colour;
    swatch.is_current_color = 0;
    // Inset by 3 px on each side, with rounded ends like the pill behind it: a 26 px high control
    // has a 20 px swatch of radius 10.
    fill_rounded_rect(p.target, p.c(), {b.x + 3, b.y + 3, b.width - 6, b.height - 6}, swatch, (b.height - 6) / 2);
  }
}

void draw_button(ControlPaint& p) {
  p.element_box();
  // A native button's background colour and borders were made transparent by
  // form_control_set_colours, so the face drawn here is the surface one sees.
  if (!p.e().side.read().control_native) return;
  draw_button_face(p.target, p.c(), p.box(), p.e().side.read().control_dark, p.e().side.read().control_disabled);
}

void draw_select(ControlPaint& p) {
  p.element_box();
  const RenderRect b = p.box();
  if (box_is_empty(b)) return;
  const Element& e = p.e();
  if (e.side.read().control_native) draw_button_face(p.target, p.c(), b, e.side.read().control_dark, e.side.read().control_disabled);
  // Arrows need about 24 px of width, and they depend on appearance instead of native: a restyled
  // select keeps them, one with appearance none does not.
  if (!(b.width - 24 >= kReplacedEpsilon) || !e.side.read().select_has_appearance) return;
  // The arrows span 10.5 to 16.5 px from the right edge, inside the 22.7 px that
  // select_adjust_padding reserves there. They use the text colour, so they fade with a disabled
  // select whose colour was left at the default.
  const float ax = b.x + b.width - 13.5f, cy = b.y + b.height / 2;
  const WebColor colour = e.computed.read().color;
  const float up[6] = {ax - 3, cy - 1.25f, ax, cy - 4.25f, ax + 3, cy - 1.25f};
  const float down[6] = {ax - 3, cy + 1.25f, ax, cy + 4.25f, ax + 3, cy + 1.25f};
  stroke_polyline(p.target, p.c(), up, 6, colour, 1.3f);
  stroke_polyline(p.target, p.c(), down, 6, colour, 1.3f);
}

void draw_text_area(ControlPaint& p) {
  const RenderRect b = p.box();
  const bool dark = p.e().side.read().control_dark;
  if (p.e().side.read().control_native) draw_control_frame(p.target, p.c(), b, dark, 6);
  // Here the box goes over the frame, the reverse of the other controls. The frame still shows
  // because a native text area has a transparent background colour and transparent borders.
  p.element_box();
  // Written as negated comparisons so that a NaN size also skips the grip. Native plays no part: a
  // restyled text area keeps its grip unless resize is none.
  if (!(b.width - 12 >= kReplacedEpsilon) || !(b.height - 12 >= kReplacedEpsilon) ||
      p.e().computed.read().resize == Resize::kNone) {
    return;
  }
  const WebColor grip = control_palette(dark)[19];
  const float right = b.x + b.width, bottom = b.y + b.height;
  const float long_line[4] = {right - 12, bottom - 4, right - 4, bottom - 12};
  const float short_line[4] = {right - 8, bottom - 4, right - 4, bottom - 8};
  stroke_polyline(p.target, p.c(), long_line, 4, grip, 1);
  stroke_polyline(p.target, p.c(), short_line, 4, grip, 1);
}

// A fieldset with a rendered legend: its background and borders over the box
// moved down to the legend's middle, the top border left open across the
// legend.
void draw_fieldset(ControlPaint& p) {
  const std::optional<std::pair<ElementId, bool>> legend = legend_of_fieldset(p.doc, p.handle.names, p.element);
  // An absolutely or fixed positioned legend leaves the border whole, so the ordinary box will do.
  if (!legend || !legend->second) {
    p.element_box();
    return;
  }
  const RenderItem& it = layout_item(p.doc, p.item);
  const RenderItem* legend_item = nullptr;
  for (const RenderItemRef child : it.children) {
    const RenderItem& c = layout_item(p.doc, child);
    if (c.element == legend->first) {
      legend_item = &c;
      break;
    }
  }
  if (!legend_item) {
    p.element_box();
    return;
  }
  const RenderItem& l = *legend_item;
  const RenderRect b = p.box();
  // The legend's border-box height, margins left out. With 20 px and a 2 px top border the shift
  // is 9, putting the border at 9 to 11, centred on the legend's middle at 10. This relies on
  // finish_legend having pulled the legend up to the fieldset's top edge. A legend no taller than
  // the border shifts nothing.
  const float g = l.height + l.padding_top + l.padding_bottom + l.border_top + l.border_bottom;
  float shift = (g - it.border_top) / 2;
  if (!(shift >= kReplacedEpsilon)) shift = 0;
  const RenderRect shifted{b.x, b.y + shift, b.width, b.height - shift};
  const ComputedStyle& s = p.e().computed.read();
  const PaintRadii radii = border_radii_for_box(s.border_radius, shifted.width, shifted.height);
  const float scale = p.doc.pixel_ratio;
  // The style painted may belong to another element than the fieldset, so layers are read from bg
  // and not from s.
  if (const std::optional<ElementId> owner = background_owner(p.doc, p.element)) {
    const ComputedStyle& bg = document_element(p.doc, *owner).computed.read();
    const RenderRect content{shifted.x + it.border_left + it.padding_left, shifted.y + it.border_top + it.padding_top,
                             shifted.width - it.border_left - it.border_right - it.padding_left - it.padding_right,
                             shifted.height - it.border_top - it.border_bottom - it.padding_top - it.padding_bottom};
    // Counts down because the first background layer in CSS is the topmost and has to be painted
    // last.
    for (std::int32_t n = static_cast<std::int32_t>(background_layer_count(bg)); n-- > 0;) {
      LayerPaintRecord record;
      if (!compute_layer_geometry(bg, p.doc, p.c(), n, content, p.element, p.item, record)) continue;
      // Replaces the record's border box and radii with those of the shifted box, so the
      // background follows the moved border.
      record.border_box = snap_box(shifted, scale);
      record.radii = radii;
      record.clip_box = snap_box(record.clip_box, scale);
      record.image_box = snap_box(record.image_box, scale);
      draw_background_layer(bg, p.target, n, record, p.c());
    }
  }
  const std::array<BorderSide, 4> sides = style_border_sides(s);
  if (!has_border_width(sides)) return;
  BordersRecord record = make_borders_record(sides, scale);
  record.radii = radii;
  const RenderRect bb = snap_box(shifted, scale);
  // The item's x is that of its content box, so padding and border are taken off to reach the
  // legend's outer left edge.
  const float lx = p.x + it.x + l.x - l.padding_left - l.border_left;
  const float lw = l.width + l.padding_left + l.padding_right + l.border_left + l.border_right;
  const float top = it.border_top;
  // The full border is drawn once per clip: left of the legend, right of it, and below the top
  // border within its span. For a box from 0 to 200 and a legend from 20 to 70, the strips run -1
  // to 20, 70 to 201 and 20 to 70. They don't overlap, so a translucent border is not painted
  // twice.
  const RenderRect clips[3] = {
      {bb.x - 1, bb.y - 1, lx - bb.x + 1, bb.height + 2},
      {lx + lw, bb.y - 1, bb.x + bb.width + 1 - (lx + lw), bb.height + 2},
      {lx, bb.y + top, lw, bb.height + 1 - top},
  };
  const PaintRadii square{};
  for (const RenderRect& clip : clips) {
    // A legend reaching past a side edge leaves that strip empty. Skipping comes before the push,
    // which keeps pushes and pops paired.
    if (box_is_empty(clip)) continue;
    p.c().push_clip(p.target, clip, square);
    p.c().draw_borders(p.target, record, bb, false);
    p.c().pop_clip(p.target);
  }
}

}  // namespace

void draw_form_control(Document& doc, DocumentContainerHandle& handle, ElementId element, void* target,
                       const std::optional<RenderRect>& clip, RenderItemRef item, float x, float y) {
  ControlPaint p{doc, handle, element, target, clip, item, x, y};
  switch (document_element(doc, element).kind) {
    case ElementKind::kInput: draw_input(p); break;
    case ElementKind::kSelect: draw_select(p); break;
    case ElementKind::kButton: draw_button(p); break;
    case ElementKind::kTextArea: draw_text_area(p); break;
    case ElementKind::kFieldSet: draw_fieldset(p); break;
    // Kinds with no look of their own here still get their ordinary box.
    default: p.element_box(); break;
  }
}

}  // namespace folia
