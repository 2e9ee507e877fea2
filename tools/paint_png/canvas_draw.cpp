/*
 * Replays batches of encoded canvas records onto cairo image surfaces. CanvasPictures::apply reads
 * a message, finds or makes the surface for the id in its header and plays the items in order,
 * giving each one except a reset its own RecordDrawer. For shapes, text and images the drawer sets
 * the clip, draws into a group and composites that group with the record's alpha and operator.
 * Surfaces stay in canvases_ between messages, so later batches draw over earlier ones and a
 * record can use another canvas as its picture. A record that cannot be drawn does not fail the
 * batch.
 */
#include "tools/paint_png/canvas_draw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "wire/canvas_path.h"

namespace paint_png {
namespace {

// Floats travel as raw bit patterns: 0x3F800000 is 1.0.
float F(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// A path as the canvas encodes it: command count and bytes, coordinate count and bits.
bool build_canvas_path(cairo_t* cr, const std::string& bytes) {
  const std::optional<wire::CanvasPath> path = wire::read_canvas_path(bytes);
  if (!path) return false;
  std::vector<std::uint32_t> bits;
  bits.reserve(path->coordinates.size());
  for (float c : path->coordinates) bits.push_back(std::bit_cast<std::uint32_t>(c));
  return trace_path(cr, std::string_view(reinterpret_cast<const char*>(path->commands.data()), path->commands.size()),
                    bits);
}

// One NaN, infinity or value of 1e7 or more in size rejects the whole list; an empty list passes.
bool finite(const std::vector<std::uint32_t>& bits) {
  return std::all_of(bits.begin(), bits.end(), [](std::uint32_t b) { return std::isfinite(F(b)) && std::abs(F(b)) < 1e7f; });
}

// Indexed by the record's byte11, so the order is part of the wire format: 0 is OVER and 9 is
// SOURCE. The length must agree with the bound tested in draw().
constexpr cairo_operator_t kOperators[26] = {
    CAIRO_OPERATOR_OVER,        CAIRO_OPERATOR_IN,          CAIRO_OPERATOR_OUT,         CAIRO_OPERATOR_ATOP,
    CAIRO_OPERATOR_DEST_OVER,   CAIRO_OPERATOR_DEST_IN,     CAIRO_OPERATOR_DEST_OUT,    CAIRO_OPERATOR_DEST_ATOP,
    CAIRO_OPERATOR_ADD,         CAIRO_OPERATOR_SOURCE,      CAIRO_OPERATOR_XOR,         CAIRO_OPERATOR_MULTIPLY,
    CAIRO_OPERATOR_SCREEN,      CAIRO_OPERATOR_OVERLAY,     CAIRO_OPERATOR_DARKEN,      CAIRO_OPERATOR_LIGHTEN,
    CAIRO_OPERATOR_COLOR_DODGE, CAIRO_OPERATOR_COLOR_BURN,  CAIRO_OPERATOR_HARD_LIGHT,  CAIRO_OPERATOR_SOFT_LIGHT,
    CAIRO_OPERATOR_DIFFERENCE,  CAIRO_OPERATOR_EXCLUSION,   CAIRO_OPERATOR_HSL_HUE,     CAIRO_OPERATOR_HSL_SATURATION,
    CAIRO_OPERATOR_HSL_COLOR,   CAIRO_OPERATOR_HSL_LUMINOSITY};

// Draws a single record. It keeps references to the item, options, canvases and report, so it must
// not outlive them; apply uses each drawer as a temporary.
class RecordDrawer {
 public:
  RecordDrawer(cairo_t* cr, const wire::BatchItem& it, const DrawOptions& options,
               const std::map<std::uint32_t, Surface>& canvases, DrawReport& report)
      : cr_(cr), it_(it), options_(options), canvases_(canvases), report_(report) {
    const auto& t = it.transform;
    // The six numbers are in cairo's order: xx, yx, xy, yy, then the translation.
    cairo_matrix_init(&transform_, t[0], t[1], t[2], t[3], t[4], t[5]);
  }

  void draw() {
    const auto kind = it_.kind;
    if (kind > 6) {
      ++report_.undrawn["canvas record " + std::to_string(kind)];
      return;
    }
    if (kind == 6) {
      put_image_data();
      return;
    }
    // The same context plays the whole batch, so the save and restore keep this record's clip,
    // operator and transform from reaching the next one.
    cairo_save(cr_);
    // A clip that does not read drops the record instead of letting it draw outside its bounds.
    if (clip()) {
      if (kind == 3) {  // clearRect: the path's pixels become transparent
        if (build_canvas_path(cr_, it_.bytes)) {
          cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
          cairo_fill(cr_);
        }
      } else if (kind != 0) {
        // A nonzero top byte counts the shadow as undrawn; the shape itself is still drawn.
        if ((it_.values12[0] >> 24) != 0) ++report_.undrawn["canvas shadow"];
        // The shape is drawn alone, then composited with the global alpha and operation.
        push_group_under_clip(cr_);
        shape();
        // Popping the group also restores the state saved by its push, so the transform and pen
        // set by shape() do not affect the paint below.
        cairo_pop_group_to_source(cr_);
        cairo_set_operator(cr_, it_.byte11 < 26 ? kOperators[it_.byte11] : CAIRO_OPERATOR_OVER);
        const float alpha = it_.float10;
        // An alpha of 1.5 is clamped to 1, and one that is not finite paints opaque.
        cairo_paint_with_alpha(cr_, std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 1.0);
      }
    }
    cairo_restore(cr_);
  }

 private:
  // The test is on the determinant: a scale of 0 by 1 gives 0 and fails, and so does a NaN.
  // Handing cairo a singular matrix would put the context into an error state that lasts, and the
  // rest of the batch would not draw.
  bool invertible() const { return std::abs(transform_.xx * transform_.yy - transform_.xy * transform_.yx) > 1e-12; }

  // The clip's paths (device space), each with its own fill rule; false for one that does not read.
  bool clip() {
    // cairo_clip intersects with the clip so far and clears the path, so several entries leave
    // only the area they share. No group means no clip.
    if (!it_.run_group) return true;
    for (const wire::RunGroupEntry& e : it_.run_group->entries) {
      if (!build_canvas_path(cr_, e.text)) {
        report_.errors.push_back("a canvas clip path that does not read");
        return false;
      }
      cairo_set_fill_rule(cr_, e.byte ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_clip(cr_);
    }
    return true;
  }

  // The record's paint as the source: a colour, or a gradient in the record's user space.
  void paint_source() {
    const auto& c = it_.style_four;
    const auto& g = it_.style_six;
    cairo_pattern_t* p = nullptr;
    if (it_.style_byte == 1) {
      p = cairo_pattern_create_linear(F(g[0]), F(g[1]), F(g[2]), F(g[3]));
    } else if (it_.style_byte == 2) {
      // The first three numbers are the starting circle and the last three the ending one.
      // Negative radii become 0.
      p = cairo_pattern_create_radial(F(g[0]), F(g[1]), std::max(0.0f, F(g[2])), F(g[3]), F(g[4]),
                                      std::max(0.0f, F(g[5])));
    } else if (it_.style_byte == 3) {
      ++report_.undrawn["canvas conic gradient"];
    }
    if (!p && it_.style_byte != 0) {
      // A gradient the tool does not draw shows its last stop.
      const std::uint32_t last = it_.style_pairs.empty() ? 0 : it_.style_pairs.back().second;
      cairo_set_source_rgba(cr_, (last & 0xFF) / 255.0, (last >> 8 & 0xFF) / 255.0, (last >> 16 & 0xFF) / 255.0,
                            (last >> 24 & 0xFF) / 255.0);
      return;
    }
    if (!p) {
      cairo_set_source_rgba(cr_, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0);
      return;
    }
    for (const auto& [offset, colour] : it_.style_pairs)
      cairo_pattern_add_color_stop_rgba(p, std::clamp(static_cast<double>(F(offset)), 0.0, 1.0), (colour & 0xFF) / 255.0,
                                        (colour >> 8 & 0xFF) / 255.0, (colour >> 16 & 0xFF) / 255.0,
                                        (colour >> 24 & 0xFF) / 255.0);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    if (invertible()) {
      // A pattern matrix leads from user space to pattern space, hence the inverse. Under a scale
      // of 2, the pixel at x = 100 takes the gradient's colour at x = 50.
      cairo_matrix_t m = transform_;
      cairo_matrix_invert(&m);
      cairo_pattern_set_matrix(p, &m);
    }
    cairo_set_source(cr_, p);
    // The context holds its own reference to the pattern, so this one can go.
    cairo_pattern_destroy(p);
  }

  // Line width, caps, joins and dashes, read in the record's user space.
  void stroke_style() {
    // Cairo keeps an already traced path in device space, so transforming now changes the pen
    // alone. Under a scale of 3 by 1, a line of width 2 is 6 pixels wide where it runs vertically
    // and 2 where it runs horizontally.
    if (invertible()) cairo_transform(cr_, &transform_);
    const float width = it_.float4;
    cairo_set_line_width(cr_, std::isfinite(width) && width > 0 ? width : 1.0);
    cairo_set_line_cap(cr_, it_.value5 == 1 ? CAIRO_LINE_CAP_ROUND : it_.value5 == 2 ? CAIRO_LINE_CAP_SQUARE
                                                                                   : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, it_.value6 == 1 ? CAIRO_LINE_JOIN_ROUND : it_.value6 == 2 ? CAIRO_LINE_JOIN_BEVEL
                                                                                     : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr_, std::isfinite(it_.float7) && it_.float7 > 0 ? it_.float7 : 10.0);
    if (!it_.list8.empty() && finite(it_.list8)) {
      std::vector<double> dashes;
      double total = 0;
      // Negative lengths become 0, as cairo treats a negative dash, or a pattern of nothing but
      // zeros, as an error. Lengths of -1 and 4 give 0 and 4, with a total of 4.
      for (std::uint32_t d : it_.list8) total += dashes.emplace_back(std::max(0.0f, F(d)));
      // A pattern shorter than a tenth of a pixel draws as a solid line.
      if (total >= 0.1) cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), F(it_.value9));
    }
  }

  void shape() {
    switch (it_.kind) {
      case 1:  // fill
        if (!build_canvas_path(cr_, it_.bytes)) return report_.errors.push_back("a canvas path that does not read");
        paint_source();
        cairo_set_fill_rule(cr_, it_.flag1 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr_);
        return;
      case 2:  // stroke: the path is in device space, the pen in user space
        if (!build_canvas_path(cr_, it_.bytes)) return report_.errors.push_back("a canvas path that does not read");
        paint_source();
        stroke_style();
        cairo_stroke(cr_);
        return;
      case 4: text(); return;
      case 5: image(); return;
      default: return;
    }
  }

  void text() {
    // A missing callback, an unknown font and a size that is not positive and finite all end the
    // same way: the text is counted as undrawn.
    const std::optional<float> size = options_.font_size ? options_.font_size(it_.value17) : std::nullopt;
    if (!size || !(*size > 0) || !std::isfinite(*size)) {
      ++report_.undrawn["canvas text in font " + std::to_string(it_.value17)];
      return;
    }
    paint_source();
    // stroke_style applies the transform itself, so filled text needs it applied separately.
    if (it_.flag23) stroke_style();
    else if (invertible()) cairo_transform(cr_, &transform_);
    // maxWidth squeezes the text horizontally about its x.
    const double x = F(it_.value19), y = F(it_.value20), scale = it_.float21;
    cairo_translate(cr_, x, y);
    // Scaling after the translation keeps x fixed: with x = 100 and a scale of 0.5, a point 40
    // units into the text lands at 120.
    if (std::isfinite(scale) && scale > 0) cairo_scale(cr_, scale, 1);
    // The face of the font's weight and style, as document text is drawn.
    const TextFont* face = options_.text_face ? options_.text_face(it_.value17) : options_.text_font;
    draw_text(cr_, face, *size, F(it_.value22), 0, it_.text, it_.flag23,
              options_.text_style ? options_.text_style(it_.value17) : TextStyle{});
  }

  void image() {
    cairo_surface_t* picture = nullptr;
    if (it_.values24[0] != 0 && options_.image) picture = options_.image(it_.values24[0]);
    // Declared outside the block below because picture may point to it until the end of the
    // method.
    Surface copy;
    // The canvas is tried only when the image id is 0 or gives no picture.
    if (!picture && it_.values24[1] != 0) {
      const auto c = canvases_.find(it_.values24[1]);
      if (c != canvases_.end()) picture = c->second.get();
      // A canvas drawn onto itself is read from a copy.
      if (picture && picture == cairo_get_target(cr_)) {
        copy = Surface(cairo_surface_create_similar_image(picture, CAIRO_FORMAT_ARGB32,
                                                          cairo_image_surface_get_width(picture),
                                                          cairo_image_surface_get_height(picture)));
        cairo_t* c2 = cairo_create(copy.get());
        cairo_set_source_surface(c2, picture, 0, 0);
        cairo_set_operator(c2, CAIRO_OPERATOR_SOURCE);
        cairo_paint(c2);
        cairo_destroy(c2);
        picture = copy.get();
      }
    }
    if (!picture) {
      ++report_.undrawn[it_.values24[1] ? "canvas source canvas" : "canvas image " + std::to_string(it_.values24[0])];
      return;
    }
    const double pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
    double sx = F(it_.values24[2]), sy = F(it_.values24[3]), sw = it_.float28, sh = it_.float29;
    // Both source sizes at -1 select the whole picture, whatever the source position says.
    if (sw == -1 && sh == -1) sx = 0, sy = 0, sw = pw, sh = ph;
    const double dx = F(it_.values30[0]), dy = F(it_.values30[1]), dw = F(it_.values30[2]), dh = F(it_.values30[3]);
    for (double v : {sx, sy, sw, sh, dx, dy, dw, dh})
      if (!std::isfinite(v) || std::abs(v) > 1e7) return report_.errors.push_back("a canvas image out of range");
    // Returning on empty rectangles also keeps the divisions below from dividing by zero.
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0 || !invertible()) return;
    // These calls act on a point in reverse order: subtract the source corner, scale, add the
    // destination corner, then apply the record's transform. With sx = 10, sw = 20, dx = 100 and
    // dw = 40, source x = 15 lands at (15 - 10) * 2 + 100 = 110.
    cairo_transform(cr_, &transform_);
    cairo_translate(cr_, dx, dy);
    cairo_scale(cr_, dw / sw, dh / sh);
    cairo_translate(cr_, -sx, -sy);
    cairo_set_source_surface(cr_, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), it_.flag34 ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    // The rectangle is in source coordinates and keeps the rest of the picture from showing.
    cairo_rectangle(cr_, sx, sy, sw, sh);
    cairo_fill(cr_);
  }

  // putImageData replaces the pixels, unclipped and untransformed.
  void put_image_data() {
    const std::uint32_t w = it_.value36, h = it_.value37;
    const double dx = F(it_.values30[0]), dy = F(it_.values30[1]);
    if (w == 0 || h == 0) return;
    // Four bytes a pixel: a 2 by 3 block needs at least 24. The limits on w and h also keep the
    // 32-bit index y * w + x below from overflowing.
    if (!it_.shared_bytes || it_.shared_bytes->bytes.size() < 4ull * w * h || w > 8192 || h > 8192 ||
        !std::isfinite(dx) || !std::isfinite(dy) || std::abs(dx) > 1e7 || std::abs(dy) > 1e7) {
      report_.errors.push_back("put image data that does not fit its pixels");
      return;
    }
    Surface pixels(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h)));
    cairo_surface_flush(pixels.get());
    unsigned char* data = cairo_image_surface_get_data(pixels.get());
    const int stride = cairo_image_surface_get_stride(pixels.get());
    const std::string& rgba = it_.shared_bytes->bytes;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        const auto* p = reinterpret_cast<const unsigned char*>(rgba.data()) + 4ull * (y * w + x);
        const unsigned a = p[3];
        // Cairo stores colours multiplied by alpha, and adding 127 rounds to the nearest value:
        // 200 at alpha 128 gives 25727 / 255 = 100.
        auto pre = [a](unsigned v) { return (v * a + 127) / 255; };
        const std::uint32_t v = a << 24 | pre(p[0]) << 16 | pre(p[1]) << 8 | pre(p[2]);
        // ARGB32 is a word in the host's byte order, so it is copied whole. Rows are stride bytes
        // apart, which can be more than 4 * w.
        std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride + 4 * x, &v, 4);
      }
    // Cairo has to be told of pixels written behind its back before it uses the surface as a
    // source.
    cairo_surface_mark_dirty(pixels.get());
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    // SOURCE also copies transparent pixels over what was there, where OVER would let the old ones
    // show through. The rounded corner keeps the block on whole pixels.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr_, pixels.get(), std::round(dx), std::round(dy));
    cairo_rectangle(cr_, std::round(dx), std::round(dy), w, h);
    cairo_fill(cr_);
    cairo_restore(cr_);
  }

  cairo_t* cr_;
  const wire::BatchItem& it_;
  const DrawOptions& options_;
  const std::map<std::uint32_t, Surface>& canvases_;
  DrawReport& report_;
  // From the record's user space to canvas pixels. Paths arrive in device space already, so it
  // serves only gradients, pens, text and images.
  cairo_matrix_t transform_;
};

// A side of 0 becomes 1. The size comparison in apply uses the same minimum; otherwise an empty
// canvas would be cleared by every batch.
Surface transparent(std::uint32_t w, std::uint32_t h) {
  return Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::max(1u, w)),
                                            static_cast<int>(std::max(1u, h))));
}

}  // namespace

// Returns false with error set when the message does not read or its canvas is too large. Both
// checks come before canvases_ is touched, so a refused message changes no picture.
bool CanvasPictures::apply(std::string_view message, const DrawOptions& options, std::string& error) {
  std::optional<wire::ItemBatch> batch = wire::read_item_batch(message, error);
  if (!batch) return false;
  const auto [id, w, h] = batch->header;
  // The area has its own limit: 4096 by 4096 is exactly 16777216 and passes, while 8192 by 8192 is
  // within the side limits and fails.
  if (w > 8192 || h > 8192 || static_cast<std::uint64_t>(w) * h > 16777216) {
    error = "a canvas of " + std::to_string(w) + "x" + std::to_string(h) + " pixels, past a bitmap's bounds";
    return false;
  }
  Surface& canvas = canvases_[id];
  // A new canvas, or one of another size (a resize clears it).
  if (!canvas || cairo_image_surface_get_width(canvas.get()) != static_cast<int>(std::max(1u, w)) ||
      cairo_image_surface_get_height(canvas.get()) != static_cast<int>(std::max(1u, h)))
    canvas = transparent(w, h);
  cairo_t* cr = cairo_create(canvas.get());
  for (const wire::BatchItem& it : batch->items) {
    // Handled here because a drawer does nothing for kind 0. The paint covers the whole surface,
    // whatever clip the record carries.
    if (it.kind == 0) {  // reset: transparent again
      cairo_save(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_paint(cr);
      cairo_restore(cr);
      continue;
    }
    RecordDrawer(cr, it, options, canvases_, report).draw();
  }
  cairo_destroy(cr);
  // Finishes pending drawing so that the pixels are up to date for whoever gets the surface from
  // picture().
  cairo_surface_flush(canvas.get());
  return true;
}

// Null for an id that no batch has drawn to. The surface still belongs to the map, and a later
// batch that changes the canvas's size replaces it, so the pointer should not be kept across
// apply.
cairo_surface_t* CanvasPictures::picture(std::uint32_t canvas) const {
  const auto it = canvases_.find(canvas);
  return it == canvases_.end() ? nullptr : it->second.get();
}

}  // namespace paint_png
