/*
 * Works out where each background layer of a box lies and paints it. compute_layer_geometry fills
 * a record with the border, clip, origin and image boxes; round_layer_to_inner_clip may then swap
 * the border box and radii for inner ones. draw_background_layer reads the finished record: it
 * hands colours and image addresses to the container in one call, but splits gradients into the
 * tiles that layer_tiles lays over the visible area. An index equal to the number of image layers
 * means the colour layer throughout.
 */
#include "folia/background/background_layers.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "folia/background/borders.h"
#include "folia/background/gradients.h"
#include "folia/css/length.h"
#include "folia/css/properties.h"
#include "folia/layout/layout.h"
#include "folia/names/text_pieces.h"

namespace folia {

namespace {

// Lists shorter than the image list repeat: with two entries, layer 3 reads entry 3 % 2 = 1. An
// empty list gives null, and the caller supplies the default.
template <class T>
const T* entry(const LayerList<T>& list, std::size_t i) {
  return list.empty() ? nullptr : &list[i % list.size()];
}

// Any code other than 1 or 2 means the border box.
RenderRect box_for(std::uint32_t code, const RenderRect& border, const RenderRect& padding, const RenderRect& content) {
  return code == 1 ? padding : code == 2 ? content : border;
}

}  // namespace

std::size_t background_image_layers(const ComputedStyle& bg) { return bg.background_image.size(); }

std::size_t background_layer_count(const ComputedStyle& bg) {
  const WebColor& c = bg.background_color;
  // Alpha alone does not decide: a colour of 255, 255, 255, 0 still counts as a layer, while four
  // zero bytes do not.
  return bg.background_image.size() + ((c.r | c.g | c.b | c.a) != 0 ? 1 : 0);
}

std::optional<std::pair<std::string, std::string>> layer_image_address(const ComputedStyle& bg, std::int32_t i) {
  if (i < 0 || static_cast<std::size_t>(i) >= bg.background_image.size()) return std::nullopt;
  const BackgroundImage& layer = bg.background_image[static_cast<std::size_t>(i)];
  // Callers that have already checked the range and kind 1 dereference the result without testing
  // it.
  if (layer.kind != 1) return std::nullopt;
  return std::make_pair(layer.url, bg.background_image_baseurl);
}

bool compute_layer_geometry(const ComputedStyle& bg, Document& doc, DocumentContainer& container, std::int32_t i,
                            const RenderRect& content, ElementId element, RenderItemRef ref, LayerPaintRecord& out) {
  const RenderItem& it = layout_item(doc, ref);
  const std::size_t n = background_image_layers(bg);
  // Returns before `out` is touched, so a refused index leaves the record as it was.
  if (i < 0 || static_cast<std::size_t>(i) >= background_layer_count(bg)) return false;
  const std::size_t li = static_cast<std::size_t>(i);
  // Boxes grow outwards from the content box: content at x = 20 with padding 5 and border 2 puts
  // the padding box at 15 and the border box at 13.
  const RenderRect padding{content.x - it.padding_left, content.y - it.padding_top,
                           content.width + it.padding_left + it.padding_right,
                           content.height + it.padding_top + it.padding_bottom};
  const RenderRect border{padding.x - it.border_left, padding.y - it.border_top,
                          padding.width + it.border_left + it.border_right,
                          padding.height + it.border_top + it.border_bottom};
  out.border_box = border;
  out.radii = border_radii_for_box(bg.border_radius, border.width, border.height);
  out.whole_viewport = !document_element(doc, element).parent.has_value();
  // Only the boxes and radii needed for a fill are set here; origin, image box, attachment and
  // repeat keep whatever `out` held before.
  if (li == n) {
    // The colour layer is clipped like the last image layer.
    const std::uint32_t* clip = entry(bg.background_clip, n > 0 ? n - 1 : 0);
    out.clip_box = box_for(clip ? *clip : 0, border, padding, content);
    return true;
  }
  const std::uint32_t* attachment = entry(bg.background_attachment, li);
  const std::uint32_t* repeat = entry(bg.background_repeat, li);
  const std::uint32_t* clip = entry(bg.background_clip, li);
  const std::uint32_t* origin_code = entry(bg.background_origin, li);
  out.attachment = attachment ? *attachment : 0;
  out.repeat = repeat ? *repeat : 0;
  out.clip_box = box_for(clip ? *clip : 0, border, padding, content);
  // The default differs from the clip's: without an entry the image is placed from the padding box
  // but clipped to the border box.
  const RenderRect origin = box_for(origin_code ? *origin_code : 1, border, padding, content);
  out.origin_box = origin;
  const float ow = origin.width, oh = origin.height;
  const BackgroundSize* size = entry(bg.background_size, li);
  const CssLength auto_length = CssLength::keyword_at(0);
  const CssLength& sw = size ? size->width : auto_length;
  const CssLength& sh = size ? size->height : auto_length;
  const auto resolve = [](const CssLength& l, float base) { return css_length_against_base(l, base); };
  float w = 0, h = 0;
  const BackgroundImage& layer = bg.background_image[li];
  if (layer.kind == 1) {
    const auto address = layer_image_address(bg, i);
    const std::array<float, 2> is = container.image_size(cut_at_nul(address->first), cut_at_nul(address->second));
    const float iw = is[0], ih = is[1];
    // An image with a zero side has no usable ratio, so it fills the origin box; the branches
    // below divide by iw or ih.
    if (iw == 0 || ih == 0) {
      w = ow, h = oh;
    } else if (sw.is_keyword && sw.keyword == 1) {  // cover
      // hs is the height the image gets at full area width. A 50 x 50 image over 200 x 100 gives
      // hs = 200, more than 100, so cover takes 200 x 200. The epsilon keeps the exact area width
      // when both fits are nearly equal.
      const float hs = ow * (ih / iw);
      if (std::fabs(hs - oh) < kPaintEpsilon || hs > oh) w = ow, h = hs;
      else w = oh * (iw / ih), h = oh;
    } else if (sw.is_keyword && sw.keyword == 2) {  // contain
      // The opposite test to cover: the same 50 x 50 image over 200 x 100 ends as 100 x 100.
      const float hs = ow * (ih / iw);
      if (std::fabs(hs - oh) < kPaintEpsilon || hs < oh) w = ow, h = hs;
      else w = oh * (iw / ih), h = oh;
    } else if (sw.is_keyword && sw.keyword == 0 && !sh.is_keyword) {
      // Auto width with a set height: the width follows from the image's ratio, so h has to be
      // resolved first.
      h = resolve(sh, oh);
      w = (iw / ih) * h;
    } else if (sw.is_keyword) {
      // Reached when neither side gives a length: the image keeps its own size.
      w = iw, h = ih;
    } else {
      w = resolve(sw, ow);
      h = sh.is_keyword ? (ih / iw) * w : resolve(sh, oh);
    }
  } else {
    // Layers that are not image addresses have no size of their own, so a keyword on an axis takes
    // the whole origin box there.
    w = sw.is_keyword ? ow : resolve(sw, ow);
    h = sh.is_keyword ? oh : resolve(sh, oh);
  }
  // round: the tile is scaled to fit a whole number of times; scaled on one
  // axis alone, an auto size on the other keeps the tile's aspect ratio.
  const BackgroundRepeatAxes axes = background_repeat_axes(out.repeat);
  const auto rounded = [](float size, float area) {
    // A 30 wide tile in an area of 100 fits 3.33 times, rounded to 3, and becomes 33.3 wide. The
    // floor of 1 turns a 400 wide tile into 100 instead of dividing by zero.
    return size > 0 && area > 0 ? area / std::max(1.0f, std::round(area / size)) : size;
  };
  // Sizes before rounding, needed for the ratio below: a 30 x 15 tile widened to 33.3 becomes 16.7
  // high.
  const float w0 = w, h0 = h;
  if (axes.x == 2) w = rounded(w, ow);
  if (axes.y == 2) h = rounded(h, oh);
  const bool auto_w = sw.is_keyword && sw.keyword == 0, auto_h = sh.is_keyword && sh.keyword == 0;
  if (axes.x == 2 && axes.y != 2 && auto_h && w0 > 0) h = h0 * w / w0;
  if (axes.y == 2 && axes.x != 2 && auto_w && h0 > 0) w = w0 * h / h0;
  const CssLength* px_len = entry(bg.background_position_x, li);
  const CssLength* py_len = entry(bg.background_position_y, li);
  // space places its first tile at the area's edge once two tiles fit.
  const auto spaced = [](std::uint32_t style, float size, float area) {
    // The small tolerance lets a tile that should fit exactly twice count as two despite float
    // error. axis_tiles uses the same one, so both agree on when to space.
    return style == 1 && size > 0 && std::floor(area / size + 1e-4f) >= 2;
  };
  // Offsets resolve against the space left over, so w and h must be final here: 50% of 100 - 40
  // puts a 40 wide tile at 30. A tile larger than the area makes that base negative.
  const float px = px_len && !px_len->is_keyword && !spaced(axes.x, w, ow) ? resolve(*px_len, ow - w) : 0;
  const float py = py_len && !py_len->is_keyword && !spaced(axes.y, h, oh) ? resolve(*py_len, oh - h) : 0;
  out.image_box = {origin.x + px, origin.y + py, w, h};
  return true;
}

// Needs the clip box and radii from compute_layer_geometry, and must run once per record, since a
// second run would take the insets off the radii again.
void round_layer_to_inner_clip(const ComputedStyle& bg, std::int32_t i, const RenderItem& it, LayerPaintRecord& rec) {
  const std::size_t n = background_image_layers(bg);
  if (i < 0 || static_cast<std::size_t>(i) > n) return;
  // The colour layer is clipped like the last image layer.
  const std::uint32_t* code = entry(bg.background_clip, static_cast<std::size_t>(i) == n ? (n > 0 ? n - 1 : 0) : i);
  const std::uint32_t clip = code ? *code : 0;
  if (clip != 1 && clip != 2) return;
  if (!std::any_of(rec.radii.begin(), rec.radii.end(), [](float v) { return v >= kPaintEpsilon; })) return;
  // With border 4 and padding 6, a padding clip takes 4 off the radii and a content clip takes 10.
  const float inset = clip == 2 ? 1.0f : 0.0f;
  rec.radii = radii_inside(rec.radii, it.border_left + inset * it.padding_left, it.border_top + inset * it.padding_top,
                           it.border_right + inset * it.padding_right, it.border_bottom + inset * it.padding_bottom);
  rec.border_box = rec.clip_box;
}

// Boxes that do not meet give a zero width or height, which callers test before drawing.
RenderRect layer_visible_area(const LayerPaintRecord& l) {
  const float x0 = std::max(l.border_box.x, l.clip_box.x), y0 = std::max(l.border_box.y, l.clip_box.y);
  const float x1 = std::min(l.border_box.x + l.border_box.width, l.clip_box.x + l.clip_box.width);
  const float y1 = std::min(l.border_box.y + l.border_box.height, l.clip_box.y + l.clip_box.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

namespace {

// The tiles of one axis: the first one's start, the distance between
// starts and their count; in double, as the positions may be anything.
struct AxisTiles {
  double first = 0, step = 0, count = 1;
};

// Style 3 is a single tile, 1 spreads whole tiles with gaps, and the rest repeat at the tile's own
// size. `size` must be above zero; layer_tiles lets through only tiles of at least 1.
AxisTiles axis_tiles(std::uint32_t style, double start, double size, double area_start, double area_size,
                     double origin_size) {
  double step = size;
  if (style == 3) return {start, size, 1};
  if (style == 1) {
    const double fit = std::floor(origin_size / size + 1e-4);
    if (!(fit >= 2)) return {start, size, 1};
    // The leftover is shared among the gaps: three tiles of 30 in 100 leave 10 for two gaps, a
    // step of 35, so they start at 0, 35 and 70.
    step = size + (origin_size - fit * size) / (fit - 1);
  }
  // Shifts by whole steps to the last start at or before the area, from either side. With step 10
  // and an area from 0 to 100, a start of 25 moves to -5, and 11 tiles cover the area.
  const double first = start - step * std::ceil((start - area_start) / step);
  return {first, step, std::ceil((area_start + area_size - first) / step)};
}

}  // namespace

std::vector<RenderRect> layer_tiles(const LayerPaintRecord& l, bool may_repeat, bool flat) {
  const RenderRect area = layer_visible_area(l);
  const RenderRect& t = l.image_box;
  const double tw = t.width, th = t.height;
  const BackgroundRepeatAxes axes = background_repeat_axes(l.repeat);
  // A tile under 1 on either axis is not repeated here and falls through to the image box alone;
  // draw_background_layer handles the case of both axes first.
  if (may_repeat && area.width > 0 && area.height > 0 && tw >= 1 && th >= 1 && !(axes.x == 3 && axes.y == 3)) {
    const AxisTiles x = axis_tiles(axes.x, t.x, tw, area.x, area.width, l.origin_box.width);
    const AxisTiles y = axis_tiles(axes.y, t.y, th, area.y, area.height, l.origin_box.height);
    const double cols = x.count, rows = y.count;
    // The product is taken in double and tested before the casts below, so a huge or NaN count
    // never reaches an integer.
    if (cols >= 1 && rows >= 1 && cols * rows <= 4'096) {
      const auto nc = static_cast<std::uint32_t>(cols), nr = static_cast<std::uint32_t>(rows);
      std::vector<RenderRect> tiles;
      tiles.reserve(std::size_t{nc} * nr);
      for (std::uint32_t r = 0; r < nr; ++r) {
        for (std::uint32_t k = 0; k < nc; ++k) {
          // Each position is computed from the first start rather than added up, so rounding
          // errors do not grow along the row.
          tiles.push_back({static_cast<float>(x.first + k * x.step), static_cast<float>(y.first + r * y.step), t.width,
                           t.height});
        }
      }
      return tiles;
    }
    // Steps equal to the tile size rule out gaps, which one stretched box would paint over.
    if (flat && cols >= 1 && rows >= 1 && x.step == tw && y.step == th && std::isfinite(cols * rows)) {
      // Tiles of one flat colour that meet edge to edge look as one image
      // stretched over them all: past the cap they are drawn so.
      return {{static_cast<float>(x.first), static_cast<float>(y.first), static_cast<float>(cols * tw),
               static_cast<float>(rows * th)}};
    }
    if (!(cols >= 1 && rows >= 1) && std::isfinite(cols) && std::isfinite(rows)) return {};
  }
  return {t};
}

void draw_background_layer(const ComputedStyle& bg, void* target, std::int32_t i, const LayerPaintRecord& record,
                           DocumentContainer& container) {
  const std::size_t n = background_image_layers(bg);
  // Fills whatever the colour is, so callers should take their loop bound from
  // background_layer_count.
  if (i >= 0 && static_cast<std::size_t>(i) == n) {
    container.draw_solid_fill(target, record, bg.background_color);
    return;
  }
  if (i < 0 || static_cast<std::size_t>(i) >= n) return;
  if (record.image_box.width == 0 || record.image_box.height == 0) return;
  const BackgroundImage& layer = bg.background_image[static_cast<std::size_t>(i)];
  if (layer.kind == 1) {
    const auto address = layer_image_address(bg, i);
    // The record goes over whole, with its repeat mode; no tiles are cut for an image address.
    container.draw_image(target, record, address->first, address->second);
    return;
  }
  if (layer.kind != 2) return;
  const std::size_t li = static_cast<std::size_t>(i);
  const std::span<const BackgroundImage> layers(bg.background_image.data(), bg.background_image.size());
  const StringId type = layer.gradient.kind;
  // Tiles of a pixel or less both ways, repeated both ways, blend into the
  // gradient's average colour.
  const RenderRect area = layer_visible_area(record);
  const BackgroundRepeatAxes axes = background_repeat_axes(record.repeat);
  const bool fine_x = axes.x != 3 && record.image_box.width <= 1, fine_y = axes.y != 3 && record.image_box.height <= 1;
  if (fine_x && fine_y) {
    std::optional<GradientRecord> g;
    if (type == names::kLinearGradient || type == names::kRepeatingLinearGradient) g = make_linear_gradient(layers, li, record);
    else if (type == names::kRadialGradient || type == names::kRepeatingRadialGradient) g = make_radial_gradient(layers, li, record);
    else if (type == names::kConicGradient || type == names::kRepeatingConicGradient) g = make_conic_gradient(layers, li, record);
    if (!g || area.width <= 0 || area.height <= 0) return;
    LayerPaintRecord fill = record;
    // The fill is not tiled, so it is confined to the area where the layer shows.
    fill.clip_box = area;
    container.draw_solid_fill(target, fill, average_stop_color(g->stops, false));
    return;
  }
  // Each tile is one gradient over its own box, shown only inside that box.
  const std::vector<RenderRect> tiles = layer_tiles(record, true);
  // The container may grant fewer tiles than asked; those past the grant stay unpainted, and as
  // layer_tiles goes row by row, the last rows are lost first.
  const std::size_t granted = std::min(tiles.size(), container.grant_gradient_tiles(tiles.size()));
  // The tiles of a layer share one stop list; a lone tile resolves its own.
  GradientStopMemo tiles_memo;
  GradientStopMemo* memo = granted > 1 ? &tiles_memo : nullptr;
  for (const RenderRect& tile : std::span<const RenderRect>(tiles.data(), granted)) {
    LayerPaintRecord piece = record;
    // The image box stays the full tile while the clip is cut down, so a tile crossing the clip's
    // edge is cropped and not squeezed.
    piece.image_box = tile;
    const float x0 = std::max(record.clip_box.x, tile.x), y0 = std::max(record.clip_box.y, tile.y);
    const float x1 = std::min(record.clip_box.x + record.clip_box.width, tile.x + tile.width);
    const float y1 = std::min(record.clip_box.y + record.clip_box.height, tile.y + tile.height);
    // Written as a negation so that NaN edges are skipped along with empty overlaps.
    if (!(x1 > x0 && y1 > y0)) continue;
    piece.clip_box = {x0, y0, x1 - x0, y1 - y0};
    if (type == names::kLinearGradient || type == names::kRepeatingLinearGradient) {
      if (auto g = make_linear_gradient(layers, li, piece, memo)) container.draw_linear_gradient(target, piece, *g);
    } else if (type == names::kRadialGradient || type == names::kRepeatingRadialGradient) {
      if (auto g = make_radial_gradient(layers, li, piece, memo)) container.draw_radial_gradient(target, piece, *g);
    } else if (type == names::kConicGradient || type == names::kRepeatingConicGradient) {
      if (auto g = make_conic_gradient(layers, li, piece, memo)) container.draw_conic_gradient(target, piece, *g);
    }
  }
}

}  // namespace folia
