/*
 * Paints what surrounds and backs a box: shadows, background layers, borders and outline, sent as
 * records to the container's draw calls. paint_box_decorations is the main entry; it first decides
 * whether there is anything to draw and whether it can reach the clip, then takes one of two
 * paths. Table rows and inline boxes go piece by piece through FragmentPainter, other boxes are
 * drawn whole, and a row group borrows FragmentPainter for its background alone. Both paths ask
 * background_owner whose style supplies the background, so the root and the body do not both paint
 * it. Painting runs bottom to top, which makes the order of the calls the stacking order.
 */
#include "folia/background/box_decorations.h"

#include <algorithm>
#include <cmath>

#include "folia/background/background_layers.h"
#include "folia/background/borders.h"
#include "folia/css/length.h"
#include "folia/layout/formatting_context.h"
#include "folia/layout/layout.h"
#include "folia/paint/snap.h"
#include "folia/render_item/paint_geometry.h"
#include "folia/render_item/render_item_access.h"

namespace folia {

namespace {

// Without a clip nothing is culled, so each rectangle counts as meeting it.
bool meets(const RenderRect& r, const std::optional<RenderRect>& clip) {
  if (!clip) return true;
  return rect_overlaps(LayoutRect{r.x, r.y, r.width, r.height},
                       LayoutRect{clip->x, clip->y, clip->width, clip->height}, false);
}

// Moves each edge out by d, so the size changes by twice that: a box 100 wide at x 10 grown by 5
// is 110 wide at x 5. A negative d, as a negative outline offset can give, shrinks the box.
RenderRect grow(const RenderRect& r, float d) { return {r.x - d, r.y - d, r.width + 2 * d, r.height + 2 * d}; }

// Judges by what could put down paint: a colour with non-zero alpha, an image layer with a URL, or
// a gradient with a kind and at least one stop. background_owner builds on this, so a change here
// also changes whether the root or the body paints the canvas.
bool has_background(const Element& e) {
  if (!is_tag_element(e.kind)) return false;
  const ComputedStyle& s = e.computed.read();
  if (s.background_color.a != 0) return true;
  for (const BackgroundImage& layer : s.background_image) {
    if (layer.kind == 1 && !layer.url.empty()) return true;
    if (layer.kind == 2 && layer.gradient.kind != names::kEmptyName && !layer.gradient.stops.empty()) return true;
  }
  return false;
}

// Whether a table cell shows no borders or backgrounds: empty-cells: hide
// under separated borders, and no content in it (white space that
// collapses, comments and boxes without display are none).
bool hidden_empty_cell(const Document& doc, const Element& e, const ComputedStyle& s) {
  if (s.display != Display::kTableCell || s.empty_cells != EmptyCells::kHide ||
      s.border_collapse == BorderCollapse::kCollapse) {
    return false;
  }
  // One child that counts as content settles the matter, and a cell without children falls through
  // to hidden. White space whose white-space value does not collapse counts as content, so such a
  // cell keeps its borders.
  for (ElementId id : e.children) {
    const Element& c = document_element(doc, id);
    if (c.kind == ElementKind::kComment) continue;
    const ComputedStyle& cs = c.computed.read();
    if (c.kind == ElementKind::kSpace && white_space_collapses(cs.white_space)) continue;
    if (is_tag_element(c.kind) && cs.display == Display::kNone) continue;
    return false;
  }
  return true;
}

// The outline around the snapped border box `sb` with radii `r`.
void draw_outline(DocumentContainer& container, void* target, const ComputedStyle& s, const RenderRect& sb,
                  const PaintRadii& r) {
  const float outline_width = css_length_plain_px(s.outline_width);
  // The record's box is the outline's outer edge, so it lies offset plus width away from the
  // border box. With width 2 and offset 3 the box grows by 5 and the 2 pixel sides are drawn
  // inward from there, which leaves the gap of 3.
  const float d = css_length_plain_px(s.outline_offset) + outline_width;
  BordersRecord rec;
  for (PaintBorderSide& side : rec.sides) {
    side = {outline_width, static_cast<BorderStyle>(s.outline_style), s.outline_color};
  }
  rec.radii = r;
  // Square boxes keep a square outline: the radii grow only if at least one corner is rounded. The
  // even entries, the x radii, stand for their corners in this test. Once it passes, all eight
  // values move by d, and those a negative d takes below zero become 0.
  if (r[0] >= kPaintEpsilon || r[2] >= kPaintEpsilon || r[4] >= kPaintEpsilon || r[6] >= kPaintEpsilon) {
    for (float& v : rec.radii) {
      v += d;
      if (v <= -kPaintEpsilon) v = 0;
    }
  }
  container.draw_borders(target, rec, grow(sb, d), false);
}

// Under a rounded border whose every side is opaque and solid, the layers
// painted to the border box are cut at the middle of the border: the border
// hides them there anyway, and so the curve's anti-aliased edge pixels show
// the border's colour alone, not the background bleeding through it.
void keep_under_border(LayerPaintRecord& rec, const std::array<BorderSide, 4>& sides) {
  const PaintRadii& r = rec.radii;
  if (!std::any_of(r.begin(), r.end(), [](float v) { return v >= kPaintEpsilon; })) return;
  const RenderRect& b = rec.border_box;
  const RenderRect& c = rec.clip_box;
  // The comparison is exact, so both boxes must already be snapped in the same way. A layer
  // clipped to the padding or content box differs from the border box and is left as it is.
  if (c.x != b.x || c.y != b.y || c.width != b.width || c.height != b.height) return;
  float w[4];
  for (std::size_t i = 0; i < 4; ++i) {
    w[i] = css_length_plain_px(sides[i].width);
    // One side that is not solid, not fully opaque or thinner than one pixel would let the
    // pulled-in edge show, so it cancels the change for the whole box. The negated comparison also
    // turns away a width that is not a number.
    if (sides[i].style != BorderStyle::kSolid || sides[i].color.a != 255 || !(w[i] >= 1)) return;
  }
  const float l = w[0] / 2, t = w[1] / 2, rt = w[2] / 2, bt = w[3] / 2;
  // With 4 pixel borders, a 100 x 60 box at the origin and radii 10 become a 96 x 56 box at (2, 2)
  // with radii 8. b refers to the field being assigned; this works because the new rectangle is
  // complete before it is stored.
  rec.border_box = {b.x + l, b.y + t, std::max(0.0f, b.width - l - rt), std::max(0.0f, b.height - t - bt)};
  rec.clip_box = rec.border_box;
  rec.radii = radii_inside(r, l, t, rt, bt);
}

// A style of 0 means no outline. The finite test matters because the width is added to box edges
// and radii, where an infinite value would spoil the geometry.
bool has_outline(const ComputedStyle& s) {
  const float outline_width = css_length_plain_px(s.outline_width);
  return std::isfinite(outline_width) && outline_width > 0 && s.outline_style != 0;
}

// These three kinds of group have their background painted through the cells of their rows.
bool row_group(Display d) {
  return d == Display::kTableRowGroup || d == Display::kTableHeaderGroup || d == Display::kTableFooterGroup;
}

// Holds what stays the same for all pieces of one element, so that paint takes just the piece and
// its two edge flags. clip is kept by reference, so a painter must not outlive the optional it was
// built from. z is how far outer shadows reach beyond a piece and widens the culling test.
struct FragmentPainter {
  Document& doc;
  DocumentContainer& container;
  ElementId element;
  void* target;
  const std::optional<RenderRect>& clip;
  RenderItemRef item;
  float x0, y0, z;
  bool colour_only;
  bool background_only = false;  // a row group's pieces: its cells

  // `first` and `last`: the fragment has the box's left and its right edge.
  void paint(const RenderRect& f, bool first, bool last) {
    const Element& e = document_element(doc, element);
    const ComputedStyle& s = e.computed.read();
    const RenderItem& it = layout_item(doc, item);
    // A fragment spans the box's margins on its first and last line; the
    // decorations start at the border box.
    RenderRect a{x0 + f.x, y0 + f.y, f.width, f.height};
    if (it.kind == RenderItemKind::kInline) {
      // Nor do an inline box's top and bottom margins hold any of its decorations.
      a.y += it.margin_top;
      a.height = std::max(0.0f, a.height - it.margin_top - it.margin_bottom);
    }
    // A fragment 100 wide with margins 5 and 7 leaves a border box 88 wide, starting 5 further
    // right, if it has both edges. A middle fragment has neither margin and keeps its full width.
    if (first) {
      a.x += it.margin_left;
      a.width -= it.margin_left;
    }
    if (last) a.width -= it.margin_right;
    // Margins wider than the fragment give a negative width, which becomes 0 here; the negated
    // test catches a width that is not a number as well.
    if (!(a.width > 0)) a.width = 0;
    if (!meets(grow(a, z), clip)) return;
    std::array<BorderSide, 4> sides = style_border_sides(s);
    CornerRadii radii = s.border_radius;
    // The pieces are cells, and the corner radii belong to the box of the whole row or group, so
    // rounding each cell by them would be wrong.
    if (background_only) {
      for (CssLength& corner : radii.r) corner = CssLength::px(0);
    }
    const BorderSide none{CssLength::px(0), BorderStyle::kNone, WebColor::rgba(0, 0, 0, 255)};
    // Where the box continues on another line it has no edge. The side gets style none and both
    // corners at that end lose their radii: entries 0, 1, 6 and 7 are the left corners, 2 to 5 the
    // right ones.
    if (!first) {
      sides[0] = none;
      radii.r[0] = radii.r[1] = radii.r[6] = radii.r[7] = CssLength::px(0);
    }
    if (!last) {
      sides[2] = none;
      radii.r[2] = radii.r[3] = radii.r[4] = radii.r[5] = CssLength::px(0);
    }
    const RenderRect sa = snap_box(a, doc.pixel_ratio);
    const PaintRadii fr = border_radii_for_box(radii, a.width, a.height);
    // Runs from the last shadow to the first, so the first one listed is drawn last and ends up on
    // top.
    for (std::size_t i = s.box_shadow.size(); i-- > 0 && !background_only;) {
      if (!s.box_shadow[i].inset) container.draw_box_shadow(target, sa, fr, make_shadow_record(s.box_shadow[i]));
    }
    if (const std::optional<ElementId> owner = background_owner(doc, element)) {
      const ComputedStyle& bg = document_element(doc, *owner).computed.read();
      // A row's or row group's layers are placed in its whole box and show
      // through each of its cells; an inline box's are placed in each line's
      // piece.
      const bool row = it.kind != RenderItemKind::kInline;
      // The row case takes the item's whole box, so an image runs on from cell to cell instead of
      // starting again in each.
      const RenderRect content =
          row ? RenderRect{x0 + it.x, y0 + it.y, it.width, it.height}
              : RenderRect{a.x + it.border_left + it.padding_left, a.y + it.border_top + it.padding_top,
                           a.width - it.border_left - it.border_right - it.padding_left - it.padding_right,
                           a.height - it.border_top - it.border_bottom - it.padding_top - it.padding_bottom};
      // The number of image layers serves as the index of the colour layer, which comes after the
      // images. When just the colour is wanted, the other indices are skipped below.
      const std::int32_t colour_layer = static_cast<std::int32_t>(background_image_layers(bg));
      for (std::int32_t layer = static_cast<std::int32_t>(background_layer_count(bg)); layer-- > 0;) {
        LayerPaintRecord rec;
        if (!compute_layer_geometry(bg, doc, container, layer, content, element, item, rec)) continue;
        rec.radii = border_radii_for_box(radii, a.width, a.height);
        // Only the painted area is cut down to the piece; image_box keeps the place computed for
        // the whole row, which is what makes the cells show parts of one picture.
        if (row) {
          rec.border_box = a;
          rec.clip_box = render_rect_intersection(rec.clip_box, a);
        }
        // Snapping has to come before keep_under_border, which compares the border and clip boxes
        // for exact equality.
        rec.border_box = snap_box(rec.border_box, doc.pixel_ratio);
        rec.clip_box = snap_box(rec.clip_box, doc.pixel_ratio);
        rec.image_box = snap_box(rec.image_box, doc.pixel_ratio);
        // A side removed at a line break has style none and fails the all-solid test, so a piece
        // lacking an edge keeps its full background box.
        keep_under_border(rec, sides);
        if (colour_only && layer != colour_layer) continue;
        draw_background_layer(bg, target, layer, rec, container);
      }
    }
    // Shadows, borders and outline belong to the row or group as a box and must not be repeated
    // around each cell.
    if (background_only) return;
    for (std::size_t i = s.box_shadow.size(); i-- > 0;) {
      if (s.box_shadow[i].inset) container.draw_box_shadow(target, sa, fr, make_shadow_record(s.box_shadow[i]));
    }
    // A collapsing table draws its rows' borders itself.
    if (has_border_width(sides) && it.table_borders != 1) {
      BordersRecord record = make_borders_record(sides, doc.pixel_ratio);
      record.radii = border_radii_for_box(radii, a.width, a.height);
      container.draw_borders(target, record, sa, false);
    }
    // An inline box's outline goes around each of its line fragments.
    if (has_outline(s)) draw_outline(container, target, s, sa, fr);
  }
};

}  // namespace

// Lets exactly one of root and body claim a background. If the root has none and the body is red,
// the call for the root returns the body and the call for the body returns nothing. If the root
// has its own, each of them returns itself.
std::optional<ElementId> background_owner(const Document& doc, ElementId id) {
  const Element& e = document_element(doc, id);
  if (!is_tag_element(e.kind)) return std::nullopt;
  if (has_background(e)) {
    if (e.kind == ElementKind::kBody && e.parent) {
      const Element& p = document_element(doc, *e.parent);
      if (!is_tag_element(p.kind) || !has_background(p)) return std::nullopt;
    }
    return id;
  }
  // Past this point the element has no background; the root alone may borrow one.
  if (e.parent) return std::nullopt;
  // The first body child decides: if it has no background or is not displayed, later children are
  // not tried.
  for (ElementId c : e.children) {
    const Element& child = document_element(doc, c);
    if (child.kind != ElementKind::kBody) continue;
    // A body that is not displayed gives the canvas nothing.
    if (has_background(child) && child.computed.read().display != Display::kNone) return c;
    return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// The content box the background layers of a block item are placed in: a
// table's captions lie outside it.
RenderRect background_content_box(const Document& doc, const RenderItem& it, float x0, float y0) {
  // For a table 200 high with a caption of 20 above it, the result starts 20 lower and is 180
  // high.
  const auto [above, below] = table_caption_heights(doc, it);
  return {x0 + it.x, y0 + it.y + above, it.width, std::max(0.0f, it.height - above - below)};
}

// origin_box is left unsnapped, so background_paint_area reports the positioning area in exact
// layout coordinates.
void snap_layer_record(const Document& doc, LayerPaintRecord& rec) {
  rec.border_box = snap_box(rec.border_box, doc.pixel_ratio);
  rec.clip_box = snap_box(rec.clip_box, doc.pixel_ratio);
  rec.image_box = snap_box(rec.image_box, doc.pixel_ratio);
}

}  // namespace

// The style of the owner supplies the layers, while borders and geometry come from the element
// itself. For a root that borrows the body's background these are two different elements, so the
// two lookups must not be merged.
void draw_element_background(Document& doc, DocumentContainer& container, ElementId element, void* target,
                             const std::optional<RenderRect>& clip, RenderItemRef ref, float x0, float y0) {
  const std::optional<ElementId> owner = background_owner(doc, element);
  if (!owner) return;
  const bool colour_only = doc.background_colour_only_elements.contains(element);
  const bool root = !document_element(doc, element).parent;
  const ComputedStyle& bg = document_element(doc, *owner).computed.read();
  const RenderItem& it = layout_item(doc, ref);
  const std::array<BorderSide, 4> sides = style_border_sides(document_element(doc, element).computed.read());
  const RenderRect content = background_content_box(doc, it, x0, y0);
  const std::int32_t colour_layer = static_cast<std::int32_t>(background_image_layers(bg));
  for (std::int32_t layer = static_cast<std::int32_t>(background_layer_count(bg)); layer-- > 0;) {
    LayerPaintRecord rec;
    if (!compute_layer_geometry(bg, doc, container, layer, content, element, ref, rec)) continue;
    // The root's background covers the canvas, not just its box, so the painted area becomes the
    // clip. image_box is not touched, and images therefore stay placed relative to the root's box.
    if (root && clip) rec.border_box = rec.clip_box = *clip;
    snap_layer_record(doc, rec);
    // Pulling the background under the border works only if the border is really drawn there.
    // Sides masked by the border flags or handled as table borders may not be, and the root fills
    // the canvas, so all of these keep their boxes.
    if (!root && !(it.border_flags & 0xF) && !it.table_borders) keep_under_border(rec, sides);
    if (!root) round_layer_to_inner_clip(bg, layer, it, rec);
    if (colour_only && layer != colour_layer) continue;
    draw_background_layer(bg, target, layer, rec, container);
  }
}

// Uses layer 0, the top one, and the same geometry and snapping as the drawing code, so the answer
// matches what is painted for a box that is not the root. It returns nothing if there is no owner
// or the layer has no geometry.
std::optional<BackgroundArea> background_paint_area(Document& doc, DocumentContainer& container, ElementId element,
                                                    RenderItemRef ref, float x0, float y0) {
  const std::optional<ElementId> owner = background_owner(doc, element);
  if (!owner) return std::nullopt;
  const ComputedStyle& bg = document_element(doc, *owner).computed.read();
  const RenderRect content = background_content_box(doc, layout_item(doc, ref), x0, y0);
  LayerPaintRecord rec;
  if (!compute_layer_geometry(bg, doc, container, 0, content, element, ref, rec)) return std::nullopt;
  snap_layer_record(doc, rec);
  BackgroundArea out;
  out.clip = rec.clip_box;
  out.radii = rec.radii;
  out.image = rec.image_box;
  out.positioning = rec.origin_box;
  return out;
}

ShadowRecord make_shadow_record(const Shadow& sh) {
  ShadowRecord r;
  r.offset_x = css_length_plain_px(sh.offset_x);
  r.offset_y = css_length_plain_px(sh.offset_y);
  r.blur = css_length_plain_px(sh.blur);
  // A negative blur, or one that is not a number, becomes 0; offsets and spread may be negative
  // and pass through.
  if (!(r.blur >= 0)) r.blur = 0;
  r.spread = css_length_plain_px(sh.spread);
  r.color = sh.color;
  r.inset = sh.inset;
  return r;
}

void paint_background_through(Document& doc, DocumentContainer& container, ElementId element, void* target,
                              const std::optional<RenderRect>& clip, RenderItemRef ref, float x0, float y0,
                              const std::vector<RenderRect>& pieces) {
  if (!background_owner(doc, element) || doc.skip_background_elements.contains(element)) return;
  const bool colour_only = doc.background_colour_only_elements.contains(element);
  // The 0 is the shadow reach, as no shadows are drawn here, and the final true limits the painter
  // to backgrounds. Each piece is a complete cell, so it is passed below with both edges.
  FragmentPainter painter{doc, container, element, target, clip, ref, x0, y0, 0, colour_only, true};
  for (const RenderRect& f : pieces) painter.paint(f, true, true);
}

void paint_box_decorations(Document& doc, DocumentContainer& container, ElementId element, void* target,
                           const std::optional<RenderRect>& clip, RenderItemRef ref, float x0, float y0) {
  const Element& e = document_element(doc, element);
  const ComputedStyle& s = e.computed.read();
  const bool colour_only = doc.background_colour_only_elements.contains(element);
  const std::optional<ElementId> owner = background_owner(doc, element);
  const float outline_width = css_length_plain_px(s.outline_width);
  const bool outline = has_outline(s);
  const std::array<BorderSide, 4> sides = style_border_sides(s);
  // Most of the cost lies further down, so a box with nothing to draw leaves here, before any
  // geometry is computed.
  if (!owner && !has_border_width(sides) && s.box_shadow.empty() && !outline) return;
  if (hidden_empty_cell(doc, e, s)) {
    // An empty cell hides its background, borders and shadows, but an outline is still drawn.
    if (outline) {
      const RenderRect sb = snap_box(render_item_frame_box(doc, layout_item(doc, ref), x0, y0), doc.pixel_ratio);
      draw_outline(container, target, s, sb, border_radii_for_box(s.border_radius, sb.width, sb.height));
    }
    return;
  }
  float z = 0;
  for (const Shadow& sh : s.box_shadow) {
    if (sh.inset) continue;
    // The largest reach among the outer shadows wins. Blur 4, spread 2 and offsets 3 and -5 give 8
    // + 2 + 5 = 15. A negative spread counts as 0, so it cannot lessen the reach.
    const float v = 2 * std::fabs(css_length_plain_px(sh.blur)) + std::max(css_length_plain_px(sh.spread), 0.0f) +
                    std::max(std::fabs(css_length_plain_px(sh.offset_x)), std::fabs(css_length_plain_px(sh.offset_y)));
    if (v - z >= kPaintEpsilon) z = v;
  }
  const RenderItem& it = layout_item(doc, ref);
  if (it.kind == RenderItemKind::kTableRow || it.kind == RenderItemKind::kInline) {
    FragmentPainter painter{doc, container, element, target, clip, ref, x0, y0, z, colour_only};
    std::vector<RenderRect> pieces;
    if (it.kind == RenderItemKind::kInline) {
      pieces = it.fragments;
    } else if (auto rows = render_item_fragments(doc, ref)) {
      pieces = std::move(*rows);
    }
    // The first fragment has the start edge: the right one right to left.
    // A part of a box split around a block lacks the edge at the block.
    const bool rtl = it.kind == RenderItemKind::kInline && s.direction == Direction::kRtl;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      // Bit 1 of cut_edges removes the start edge and bit 2 the end edge. Of three uncut
      // fragments, the first has the start and the third the end. From right to left the two flags
      // swap on the next line, so the first fragment gets its right edge.
      const bool first = i == 0 && !(it.cut_edges & 1), last = i + 1 == pieces.size() && !(it.cut_edges & 2);
      painter.paint(pieces[i], rtl ? last : first, rtl ? first : last);
    }
    return;
  }
  const RenderRect b = render_item_frame_box(doc, it, x0, y0);
  RenderRect cull = b;
  for (const Shadow& sh : s.box_shadow) {
    if (sh.inset) continue;
    // Here the reaches add up over the shadows instead of taking the largest, so the culling box
    // can be larger than the shadows need. That costs a needless draw at worst.
    cull = grow(cull, std::fabs(css_length_plain_px(sh.blur)) + std::max(css_length_plain_px(sh.spread), 0.0f) +
                          std::max(std::fabs(css_length_plain_px(sh.offset_x)),
                                   std::fabs(css_length_plain_px(sh.offset_y))));
  }
  float t = std::isfinite(outline_width) ? outline_width : 0;
  const float offset = css_length_plain_px(s.outline_offset);
  if (offset >= kPaintEpsilon) t += offset;
  if (t >= kPaintEpsilon) cull = grow(cull, t);
  // The root is drawn even when its box misses the clip, since its background fills the clip and
  // not just the box.
  if (!meets(cull, clip) && e.parent) return;
  const RenderRect sb = snap_box(b, doc.pixel_ratio);
  const PaintRadii r = border_radii_for_box(s.border_radius, sb.width, sb.height);
  // Leaves out the outer shadows for the composited element while the document asks for it; its
  // background, inset shadows and borders are still drawn.
  const bool bypass = doc.outer_shadow_bypass && doc.composited_element == element;
  if (!bypass) {
    for (std::size_t i = s.box_shadow.size(); i-- > 0;) {
      if (!s.box_shadow[i].inset) container.draw_box_shadow(target, sb, r, make_shadow_record(s.box_shadow[i]));
    }
  }
  if (owner && !doc.skip_background_elements.contains(element)) {
    if (row_group(s.display)) {
      // A row group's background shows only through its rows' cells.
      FragmentPainter painter{doc, container, element, target, clip, ref, x0, y0, 0, colour_only, true};
      const std::vector<RenderItemRef> rows = it.children;
      for (RenderItemRef r : rows) {
        const RenderItem* row = render_item_get(doc, r);
        if (!row || row->kind != RenderItemKind::kTableRow) continue;
        const float dx = it.x, dy = it.y;  // the rows lie in the group's content box
        for (const RenderRect& f : render_item_fragments(doc, r).value_or(std::vector<RenderRect>{})) {
          // A row's fragments are relative to the group, and the painter adds just x0 and y0, so
          // the group's own position has to be added first: a cell at y 10 in a group at y 40 is
          // passed as y 50.
          painter.paint({f.x + dx, f.y + dy, f.width, f.height}, true, true);
        }
      }
    } else {
      draw_element_background(doc, container, element, target, clip, ref, x0, y0);
    }
  }
  const RenderItem& it2 = layout_item(doc, ref);
  // Inset shadows lie inside the border, so they get the padding box and radii reduced by the
  // border widths. A snapped box 100 wide with borders of 3 and 5 gives a box 92 wide starting at
  // 3.
  const RenderRect p{sb.x + it2.border_left, sb.y + it2.border_top, sb.width - it2.border_left - it2.border_right,
                     sb.height - it2.border_top - it2.border_bottom};
  const PaintRadii inner = radii_inside(r, it2.border_left, it2.border_top, it2.border_right, it2.border_bottom);
  for (std::size_t i = s.box_shadow.size(); i-- > 0;) {
    if (s.box_shadow[i].inset) container.draw_box_shadow(target, p, inner, make_shadow_record(s.box_shadow[i]));
  }
  bool borders = true;
  // A table draws its own border only when borders are separated and none are assigned through
  // table_borders. Other boxes are held back just for the value 1, so other values still reach
  // paint_borders.
  if (s.display == Display::kTable || s.display == Display::kInlineTable) {
    borders = s.border_collapse != BorderCollapse::kCollapse && !it2.table_borders;
  } else {
    borders = it2.table_borders != 1;
  }
  if (borders) {
    // paint_borders snaps the box it is given in place, so it gets a copy of the unsnapped one.
    RenderRect box = b;
    paint_borders(doc, container, ref, target, box);
  }
  if (outline) draw_outline(container, target, s, sb, r);
}

}  // namespace folia
