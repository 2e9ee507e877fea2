/*
 * Turns the layout engine's drawing calls for text, list markers, images, background colours and
 * gradients into PaintItem records appended to the container's paint list. Each container_draw_
 * function first returns early when painting is disabled, then looks up the font or image it
 * needs, works out rectangles in floats and hands the finished item to push_paint_item. Handles
 * and image records are copied out under a short borrow, so no borrow of fonts or images is held
 * while measuring or pushing. Number formatting for markers and the line-through geometry are
 * plain functions that touch no container state.
 */
#include "document/drawing.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "document/fonts.h"
#include "document/text_runs.h"
#include "folia/background/background_layers.h"
#include "folia/background/gradients.h"

namespace document {
namespace {

std::array<std::uint8_t, 4> bytes_of(folia::WebColor c) { return {c.r, c.g, c.b, c.a}; }
std::array<float, 4> rect_of(const folia::RenderRect& r) { return {r.x, r.y, r.width, r.height}; }

PaintItem item(PaintKind kind) {
  PaintItem i;
  i.kind = kind;
  return i;
}

// Returns a copy, not a reference, so the read borrow ends here. Callers go on to
// handle_text_width, which takes the fonts for writing.
std::optional<FontHandle> find_handle(WidgetContainer& c, std::uint64_t id) {
  ReadBorrow fonts(c.fonts_borrow);
  const auto it = c.handles.find(id);
  if (it == c.handles.end()) return std::nullopt;
  return it->second;
}

// The rect is the text's box, while the pen position travels in extra: x in extra[0] and the
// baseline in extra[1]. value_b names the client's font, not the handle.
void text_item(WidgetContainer& c, std::string_view text, const FontHandle& h, folia::WebColor color,
               const std::array<float, 4>& rect, float baseline) {
  PaintItem t = item(PaintKind::kText);
  t.text = std::string(text);
  t.rect = rect;
  t.color = bytes_of(color);
  t.value_b = h.client_font;
  t.extra[0] = rect[0];
  t.extra[1] = baseline;
  push_paint_item(c.paint, std::move(t));
}

void fill_rect(WidgetContainer& c, const std::array<float, 4>& rect, std::array<std::uint8_t, 4> color) {
  PaintItem r = item(PaintKind::kFillRect);
  r.rect = rect;
  r.color = color;
  push_paint_item(c.paint, std::move(r));
}

// Counts in letters without a zero digit, which is why v drops by one before each division. For
// 28: v becomes 27, giving 'b' (27 % 26 = 1), then v = 1 becomes 0, giving 'a', so the result is
// "ab". Zero gives an empty string, and a negative n would wrap to a huge unsigned value, so
// marker_text passes positive numbers only.
std::string alphabetic(std::int32_t n, char first) {
  std::string s;
  std::uint32_t v = static_cast<std::uint32_t>(n);
  while (v > 0) {
    --v;
    s.insert(s.begin(), static_cast<char>(first + v % 26));
    v /= 26;
  }
  return s;
}

// The first point becomes a move and the later ones lines; verbs and coords must stay in step, two
// coords for each move or line and none for the close.
std::shared_ptr<const VectorPath> closed_path(std::initializer_list<std::array<float, 2>> points,
                                              std::array<std::uint8_t, 4> fill) {
  VectorPath p;
  bool first = true;
  for (const auto& pt : points) {
    p.verbs.push_back(static_cast<std::uint8_t>(first ? folia::PathVerb::kMove : folia::PathVerb::kLine));
    p.coords.push_back(pt[0]);
    p.coords.push_back(pt[1]);
    first = false;
  }
  p.verbs.push_back(static_cast<std::uint8_t>(folia::PathVerb::kClose));
  p.has_fill = 1;
  p.fill_color = fill;
  return std::make_shared<const VectorPath>(std::move(p));
}

void shape_item(WidgetContainer& c, std::shared_ptr<const VectorPath> path) {
  PaintItem s = item(PaintKind::kVectorShape);
  s.shape = std::move(path);
  push_paint_item(c.paint, std::move(s));
}

// The painting area cut by the placement box; sizes never below 0.
std::array<float, 4> visible_area(const folia::LayerPaintRecord& l) { return rect_of(folia::layer_visible_area(l)); }

// Draws a placeholder picture from shapes on a 48 by 48 grid, scaled evenly to fit the tile and
// centred in it. A 96 by 48 tile gives s = min(2, 1) = 1 and ox = tile.x + 24, oy = tile.y.
void image_icon(WidgetContainer& c, const folia::LayerPaintRecord& l, const std::array<float, 4>& area) {
  const folia::RenderRect& tile = l.image_box;
  const float s = std::min(tile.width / 48, tile.height / 48);
  const float ox = tile.x + (tile.width - 48 * s) / 2, oy = tile.y + (tile.height - 48 * s) / 2;
  auto at = [&](float x, float y) { return std::array<float, 2>{ox + s * x, oy + s * y}; };
  PaintItem clip = item(PaintKind::kClipBegin);
  clip.rect = area;
  {
    // The clip goes both into the item list and, as a clone, onto the stack of open clips; the
    // pop_clip at the end matches it. The scope ends the borrow before the shapes are pushed.
    WriteBorrow hold(c.paint.borrow);
    c.paint.open_clips.push_back(clone_paint_item(clip));
    c.paint.items.push_back(std::move(clip));
  }
  fill_rect(c, {ox, oy, 48 * s, 48 * s}, {136, 136, 136, 34});
  shape_item(c, closed_path({at(8, 36), at(18, 24), at(26, 33), at(32, 26), at(40, 36)}, {136, 136, 136, 102}));
  PaintItem disc = item(PaintKind::kFillEllipse);
  const auto d = at(29, 11);
  disc.rect = {d[0], d[1], 8 * s, 8 * s};
  disc.color = {136, 136, 136, 102};
  push_paint_item(c.paint, std::move(disc));
  pop_clip(c.paint);
}

}  // namespace

std::string roman_numeral(std::int32_t number, bool upper) {
  // Standard numerals have no form for zero, negatives or 4,000 and up, so those come out in
  // decimal.
  if (number < 1 || number > 3999) return std::to_string(number);
  // Rows run from large to small with the subtractive pairs in between, so taking the largest
  // fitting value each time is correct: 1994 gives m, cm, xc, iv. Moving "cm" below "d" would turn
  // 900 into "dcccc".
  static constexpr std::pair<std::int32_t, std::string_view> kRows[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string s;
  for (const auto& [value, text] : kRows) {
    while (number >= value) {
      s += text;
      number -= value;
    }
  }
  if (upper) std::transform(s.begin(), s.end(), s.begin(), [](char ch) { return static_cast<char>(ch - 'a' + 'A'); });
  return s;
}

// Letters have no form for zero or below, so such counts fall through to the decimal branch. Type
// 9 pads a single digit: 7 becomes "07." and 12 stays "12.".
std::string marker_text(std::uint32_t type, std::int32_t n) {
  std::string s;
  if (type == 9) {
    s = (n <= 9 ? "0" : "") + std::to_string(n);
  } else if ((type == 16 || type == 18) && n > 0) {
    s = alphabetic(n, 'a');
  } else if ((type == 20 || type == 21) && n > 0) {
    s = alphabetic(n, 'A');
  } else if (type == 19 || type == 22) {
    s = roman_numeral(n, type == 22);
  } else {
    s = std::to_string(n);
  }
  return s + ".";
}

std::array<float, 4> line_through_rect(const FontHandle& h, float baseline, double pixel_ratio, float x, float length) {
  // As browsers draw it: a tenth of the size thick (at least one device
  // pixel, cut to whole device pixels), centred two thirds of the ascent
  // below the top of the text, with its top on a device pixel row. The
  // sums run in device pixels.
  const double r = std::isfinite(pixel_ratio) && pixel_ratio > 0 ? pixel_ratio : 1;
  // With size 16, ascent 15, baseline 20 and ratio 2: t = 3.2, the ascent is 30 device pixels, the
  // offset is round(20 - 1.6) = 18 and top = 40 - 30 + 18 = 28. Divided back by the ratio, the
  // line starts at y 14 and is floor(3.2) / 2 = 1.5 high.
  const double t = std::max(1.0, h.size * r / 10);
  const double ascent = std::round(h.metrics.ascent * r);
  const double top = std::round(baseline * r - ascent + std::round(2 * ascent / 3 - t / 2));
  return {x, static_cast<float>(top / r), length, static_cast<float>(std::floor(t) / r)};
}

void container_draw_text(WidgetContainer& c, std::string_view text, std::uint64_t handle_id, folia::WebColor color,
                         const std::array<float, 4>& box) {
  if (c.paint.paint_disabled) return;
  text = text.substr(0, text.find('\0'));
  const std::optional<FontHandle> found = find_handle(c, handle_id);
  if (!found || text.empty()) return;
  const FontHandle& h = *found;
  const float w = box[2] > 0 ? box[2] : handle_text_width(c, h, text);
  // The box's bottom edge less the descent: y 10, height 20 and descent 4 put the baseline at 26.
  // The decorations below use the same value.
  const float baseline = box[1] + box[3] - h.metrics.descent;
  // Word spacing matters only if the text has a space; otherwise the whole text can go out as one
  // item.
  const bool spaced = h.letter_spacing != 0 || (h.word_spacing != 0 && has_space(text));
  if (!spaced) {
    text_item(c, text, h, color, {box[0], box[1], w, box[3]}, baseline);
  } else {
    // One text item carries a single start position, so spaced text is cut up and each piece
    // placed by itself. Letter spacing needs a cut at each cluster; word spacing alone needs cuts
    // only at spaces.
    const std::vector<std::string_view> pieces =
        h.letter_spacing != 0 ? split_clusters(text) : split_at_spaces(text);
    float pen = box[0];
    for (std::string_view piece : pieces) {
      const float pw = handle_text_width(c, h, piece);
      // Spaces paint nothing but still move the pen. pw already includes the handle's spacing:
      // with letter spacing 2, a cluster 8 wide moves the next one 10 to the right.
      if (piece != " " && piece != "\xC2\xA0") text_item(c, piece, h, color, {pen, box[1], pw, box[3]}, baseline);
      pen += pw;
    }
  }
  if (h.decoration == 0) return;
  float length = box[2];
  // Written as a negated test so that a NaN width is measured too, along with zero and negative
  // ones.
  if (!(length > 0)) {
    WriteBorrow r(c.remote_borrow);
    length = c.remote ? client_text_width(*c.remote, h.client_font, text) : 0;
  }
  // One fourteenth of the font size but at least 1: size 28 gives 2, and sizes under 14 give 1.
  // The line-through works out its own thickness instead.
  const float thickness = std::max(h.size / 14, 1.0f);
  const auto line_color = bytes_of(h.decoration_color.is_current_color == 1 ? color : h.decoration_color);
  if (h.decoration & kUnderline) {
    fill_rect(c, {box[0], baseline + std::max(h.metrics.descent * 0.35f, 1.0f), length, thickness}, line_color);
  }
  if (h.decoration & kLineThrough) fill_rect(c, line_through_rect(h, baseline, c.device_pixel_ratio, box[0], length), line_color);
  if (h.decoration & kOverline) fill_rect(c, {box[0], box[1], length, thickness}, line_color);
}

void container_draw_list_marker(WidgetContainer& c, const folia::MarkerRecord& m) {
  if (c.paint.paint_disabled) return;
  const auto type = static_cast<std::uint32_t>(m.type);
  const std::array<float, 4> box = rect_of(m.box);
  const auto color = bytes_of(m.color);
  if (type == 0) return;
  if (type == 1 || type == 2 || type == 3) {
    // Types 1 to 3 are a ring, a disc and a square filling the marker's box. The ring's stroke
    // width is passed as the bits of a float in value_a.
    PaintItem i = item(type == 1 ? PaintKind::kStrokeEllipse : type == 2 ? PaintKind::kFillEllipse : PaintKind::kFillRect);
    i.rect = box;
    i.color = color;
    if (type == 1) i.value_a = std::bit_cast<std::uint32_t>(1.0f);
    push_paint_item(c.paint, std::move(i));
    return;
  }
  if (type == 4 || type == 5) {
    const float w = box[2], h = box[3];
    // Both axes scale by the box's width, so the triangle keeps its shape whatever the height.
    // With w = 10, px from -0.25 to 0.25 spans x offsets 9 - 7.5 = 1.5 to 16.5.
    auto at = [&](float px, float py) {
      return std::array<float, 2>{box[0] + 0.9f * w + 3 * w * px, box[1] + 0.5f * h + 3 * w * py};
    };
    shape_item(c, type == 4 ? closed_path({at(-0.25f, -0.2f), at(0.25f, -0.2f), at(0, 0.25f)}, color)
                            : closed_path({at(-0.2f, -0.25f), at(0.25f, 0), at(-0.2f, 0.25f)}, color));
    return;
  }
  const std::optional<FontHandle> h = find_handle(c, m.font);
  if (!h) return;
  text_item(c, marker_text(type, m.index), *h, m.color, box, box[1] + box[3] - h->metrics.descent);
}

void container_draw_image(WidgetContainer& c, const folia::LayerPaintRecord& l, std::string_view source) {
  if (c.paint.paint_disabled) return;
  ImageRecord record;
  {
    // The record is copied so the borrow of the images can end before anything is painted; an
    // unknown source draws nothing.
    ReadBorrow images(c.images.borrow);
    const auto it = c.images.images.find(source);
    if (it == c.images.images.end()) return;
    record = it->second;
  }
  const std::array<float, 4> area = visible_area(l);
  if (record.vector) {
    image_icon(c, l, area);
    return;
  }
  if (record.id == 0 && record.canvas == 0) return;
  // Each tile becomes one item: rect is the tile, rect2 the visible area that is common to all
  // tiles. The two ids are stored as raw bits in float slots, so they must be read back with a bit
  // cast, not a numeric conversion.
  auto image = [&](const std::array<float, 4>& rect) {
    PaintItem i = item(PaintKind::kImage);
    i.flag_a = 1;
    i.rect = rect;
    i.radii = l.radii;
    i.rect2 = area;
    i.extra[2] = std::bit_cast<float>(record.id);
    i.extra[3] = std::bit_cast<float>(record.canvas);
    push_paint_item(c.paint, std::move(i));
  };
  std::size_t held;
  {
    ReadBorrow hold(c.paint.borrow);
    // Only the length is read under the borrow, which ends before the tiles are pushed.
    // layer_tiles is told whether the list is still under 65,536 items.
    held = c.paint.items.size();
  }
  // A one-pixel picture is one flat colour, however it is tiled.
  const bool flat = record.width == 1 && record.height == 1;
  for (const folia::RenderRect& t : folia::layer_tiles(l, held < 65'536, flat)) image({t.x, t.y, t.width, t.height});
}

void container_draw_background_color(WidgetContainer& c, const folia::LayerPaintRecord& l, folia::WebColor color) {
  if (c.paint.paint_disabled || color.a == 0) return;
  PaintItem i = item(PaintKind::kFillRect);
  i.color = bytes_of(color);
  // A whole-viewport layer covers the viewport from its origin and carries no radii or clip box,
  // so flag_a stays unset; it is set in the branch that fills radii and rect2.
  if (l.whole_viewport) {
    i.rect = {0, 0, static_cast<float>(c.viewport_width), static_cast<float>(c.viewport_height)};
  } else {
    i.rect = rect_of(l.border_box);
    i.radii = l.radii;
    i.rect2 = rect_of(l.clip_box);
    i.flag_a = 1;
  }
  push_paint_item(c.paint, std::move(i));
}

void container_draw_gradient(WidgetContainer& c, PaintKind kind, const folia::LayerPaintRecord& l,
                             const folia::GradientRecord& g) {
  if (c.paint.paint_disabled) return;
  // Past the per-paint limit the gradient is dropped and only counted, before any item is built.
  if (c.paint.gradient_items >= kMaxGradientItemsPerPaint) {
    ++c.paint.gradient_items_left_out;
    return;
  }
  ++c.paint.gradient_items;
  PaintItem i = item(kind);
  i.rect = rect_of(l.border_box);
  i.radii = l.radii;
  i.rect2 = rect_of(l.clip_box);
  i.flag_a = 1;
  const auto push_stop = [&](float position, const folia::WebColor& color) {
    // Red sits in the lowest byte and alpha in the highest: r 1, g 2, b 3, a 4 packs to
    // 0x04030201.
    const std::uint32_t packed = static_cast<std::uint32_t>(color.r) | static_cast<std::uint32_t>(color.g) << 8 |
                                 static_cast<std::uint32_t>(color.b) << 16 | static_cast<std::uint32_t>(color.a) << 24;
    i.points.push_back({std::bit_cast<std::uint32_t>(position), packed});
  };
  // Over the stop budget, a gradient is painted as one average colour at positions 0 and 1.
  // Gradients of two stops or fewer skip this, since the replacement has two stops itself.
  // Averaged gradients add nothing to gradient_stops, so a later, shorter one may still fit.
  if (g.stops.size() > 2 && c.paint.gradient_stops + g.stops.size() > kMaxGradientStopsPerPaint) {
    ++c.paint.gradients_averaged;
    const auto same = [](const folia::ResolvedStop& a, const folia::ResolvedStop& b) {
      // Positions are compared by their bits, so a NaN matches itself and does not force a new
      // average on each call.
      return a.hint == b.hint && std::bit_cast<std::uint32_t>(a.hint_position) == std::bit_cast<std::uint32_t>(b.hint_position) &&
             std::bit_cast<std::uint32_t>(a.position) == std::bit_cast<std::uint32_t>(b.position) &&
             a.color.is_current_color == b.color.is_current_color && a.color.r == b.color.r && a.color.g == b.color.g &&
             a.color.b == b.color.b && a.color.a == b.color.a;
    };
    // Remembers just the last averaged list, which pays off when the same gradient is drawn many
    // times in a row.
    if (!std::equal(g.stops.begin(), g.stops.end(), c.paint.averaged_stops.begin(), c.paint.averaged_stops.end(), same)) {
      c.paint.averaged_stops = g.stops;
      c.paint.averaged_color = folia::average_stop_color(g.stops, false);
    }
    push_stop(0, c.paint.averaged_color);
    push_stop(1, c.paint.averaged_color);
  } else {
    c.paint.gradient_stops += g.stops.size();
    for (const folia::ResolvedStop& s : g.stops) push_stop(s.position, s.color);
  }
  i.shadow = g.geometry;
  push_paint_item(c.paint, std::move(i));
}

}  // namespace document
