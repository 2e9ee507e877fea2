// The embedder interface of the layout engine, in slot order: slots 0 to 6
// serve style reading, 7 to 12 the element tree (the later slots serve layout
// and painting and are added by their users; 13 to 16 serve fonts and
// images). Every operation has the answer
// of the widget document's own container as its default.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "folia/css/font.h"
#include "folia/css/tokenizer.h"
#include "folia/names/text_pieces.h"

namespace folia {

// The drawing records (folia/paint/paint_records.h); the slots take them by
// reference.
struct RenderRect;
struct BordersRecord;
struct LayerPaintRecord;
struct GradientRecord;
struct ShadowRecord;
struct MarkerRecord;
struct PaintLayer;
struct PaintFilter;
struct SvgShape;
// Eight corner radii: top-left x, y, top-right x, y, bottom-right x, y,
// bottom-left x, y.
using PaintRadii = std::array<float, 8>;
// Painting that a slot runs on a drawing target.
using PaintCallback = std::function<void(void* target)>;

struct MediaFeatures {
  std::int32_t media_type = 3;  // index in the media type list; 3 = screen
  float width = 0;
  float height = 0;
  float device_width = 0;
  float device_height = 0;
  std::int32_t color = 8;
  std::int32_t color_index = 256;
  std::int32_t monochrome = 0;
  float resolution = 96;  // dots per inch
};

// The features of a screen viewport: its size in CSS pixels, 8-bit colour and
// the resolution of its device pixel ratio.
inline MediaFeatures viewport_media_features(double width, std::int32_t height, double device_pixel_ratio) {
  MediaFeatures m;
  m.media_type = 3;
  m.width = m.device_width = static_cast<float>(width);
  m.height = m.device_height = static_cast<float>(height);
  m.color = 8;
  m.color_index = 256;
  m.monochrome = 0;
  m.resolution = static_cast<float>(device_pixel_ratio * 96);
  return m;
}

class DocumentContainer {
 public:
  virtual ~DocumentContainer() = default;

  // Slot 0: another name for a colour, read again as a CSS colour; empty for none.
  virtual std::string resolve_color_name(std::string_view name) const {
    (void)name;
    return {};
  }
  // Slot 1: points to pixels.
  virtual float pt_to_px(float points) const { return points * 96.0f / 72.0f; }
  // Slot 2: the default font size in pixels.
  virtual float get_default_font_size() const { return 16; }
  // Slot 3: the text of an imported sheet; may replace `base_url`. Empty refuses.
  virtual std::string import_css(std::string_view url, std::string& base_url) {
    (void)url;
    (void)base_url;
    return {};
  }
  // Slot 4: the medium the document is shown on.
  virtual MediaFeatures get_media_features() const { return {}; }
  // Slot 5: whether the sheet parser handles an at-rule (lowercased name).
  virtual bool at_rule_supported(std::string_view name) const {
    (void)name;
    return true;
  }
  // Slot 6: whether to keep a declaration; `value` has its whitespace removed.
  virtual bool accept_declaration(std::string_view name, const CssTokens& value) const {
    (void)name;
    (void)value;
    return true;
  }
  // Slot 7: whether the tree builder may create this element (tag as written).
  virtual bool element_allowed(std::string_view tag_as_written, bool svg,
                               const std::map<std::string, std::string>& attrs) {
    (void)tag_as_written;
    (void)svg;
    (void)attrs;
    return true;
  }
  // Slot 8: a size limit cut the document short ("elements", "depth",
  // "content" with its element ids and bytes, "table").
  virtual void report_limit(std::string_view name, std::uint32_t parent = 0, std::uint32_t child = 0,
                            std::uint64_t bytes = 0) {
    (void)name;
    (void)parent;
    (void)child;
    (void)bytes;
  }
  // Slot 9: cuts a text into words and white-space pieces, in order.
  virtual void split_text(std::string_view text, const std::function<void(std::string_view, bool space)>& sink) {
    split_text_into_pieces(text, sink);
  }
  // Slot 10: the document's base address (the `href` of its base element).
  virtual void set_base_url(std::optional<std::string_view> href) { (void)href; }
  // Slot 11: the document's title text.
  virtual void set_caption(std::string_view text) { (void)text; }
  // Slot 12: a link element that is not an imported style sheet.
  virtual void link_element(std::uint32_t element) { (void)element; }
  // Slot 13: a font for a description. Without container state the answer
  // is a measuring font: handle 1, every size-based metric the size.
  virtual FontRecord create_font(const FontDescription& description) {
    FontRecord r;
    r.handle = 1;
    float s = description.size;
    r.metrics = FontMetrics{s, s, s, 0, s / 2, s, 0, 0, static_cast<std::uint8_t>(description.decoration_line ? 1 : 0)};
    return r;
  }
  // Slot 14: the width of a text in a font.
  virtual float text_width(std::string_view text, std::uint64_t font) {
    (void)text;
    (void)font;
    return 0;
  }
  // Slot 15: the default family list.
  virtual std::string get_default_font_family() const { return "-apple-system, system-ui, sans-serif"; }
  // Slot 21: the size (width, height) of an image named as for load_image;
  // 0 x 0 while it is not known.
  virtual std::array<float, 2> image_size(std::string_view name, std::string_view base_url) const {
    (void)name;
    (void)base_url;
    return {0, 0};
  }
  // Slot 22: how an image fits its box when object-fit leaves it to the
  // image (an SVG's preserveAspectRatio, say); empty for no hint.
  virtual std::string replaced_fit_hint(std::string_view name) const {
    (void)name;
    return {};
  }
  // Slot 16: starts loading an image named relative to a base address.
  virtual void load_image(std::string_view name, std::string_view base_url, bool redraw) {
    (void)name;
    (void)base_url;
    (void)redraw;
  }
  // Slot 17: changes a text in place for a text-transform value: 1 upper-
  // cases an ASCII letter at the start or after a space, 2 every ASCII
  // lower-case letter, 3 lower-cases every ASCII upper-case letter.
  virtual void transform_text(std::string& text, int kind) {
    bool word_start = true;
    for (char& c : text) {
      const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
      if (lower && (kind == 2 || (kind == 1 && word_start))) c = static_cast<char>(c - 'a' + 'A');
      if (upper && kind == 3) c = static_cast<char>(c - 'A' + 'a');
      word_start = c == ' ';
    }
  }
  // Slot 18: the document's language and culture texts.
  virtual std::array<std::string, 2> language() const { return {"en", ""}; }
  // Slot 19: on while the engine's default sheet is parsed, so that the
  // declaration filter lets its internal values through.
  virtual void set_default_sheet_mode(bool on) { (void)on; }
  // Slot 20: the viewport rectangle in document space: x, y, width, height.
  virtual std::array<float, 4> get_viewport() const {
    const MediaFeatures m = get_media_features();
    return {0, 0, m.width, m.height};
  }
  // Slot 23: a text run of a text in a font, keeping its break offsets;
  // 0 for a font the container did not create.
  virtual std::uint64_t create_text_run(std::string_view text, std::uint64_t font) {
    (void)text;
    (void)font;
    return 0;
  }
  // Slot 24: whether text widths are measured later, before layout, rather
  // than when a text element's font changes.
  virtual bool defers_text_width() { return true; }
  // Slot 25: the furthest break offset after `start` up to which the run's
  // text fits into `width`; the first break offset after it when nothing
  // fits; `start` when none follows.
  virtual std::size_t text_run_fit(std::uint64_t run, std::size_t start, float width) {
    (void)run;
    (void)width;
    return start;
  }
  // Slot 26: the widest segment between two break offsets of the run.
  virtual float text_run_min_width(std::uint64_t run) {
    (void)run;
    return 0;
  }
  // Slot 27: forgets a run.
  virtual void release_text_run(std::uint64_t run) { (void)run; }
  // Slot 28: draws a text in a font and colour inside the rectangle
  // (x, y, width, height) of a drawing surface.
  virtual void draw_text(void* surface, std::string_view text, std::uint64_t font, WebColor color,
                         std::array<float, 4> rect) {
    (void)surface;
    (void)text;
    (void)font;
    (void)color;
    (void)rect;
  }
  // Drawing slots 29 to 49 take the drawing target of slot 28, unchanged.
  // Slot 29: a list marker the engine does not write out as text.
  virtual void draw_list_marker(void* target, const MarkerRecord& marker) {
    (void)target;
    (void)marker;
  }
  // Slot 30: an image over a layer's area; nothing while it is not loaded.
  virtual void draw_image(void* target, const LayerPaintRecord& layer, std::string_view name,
                          std::string_view base_url) {
    (void)target;
    (void)layer;
    (void)name;
    (void)base_url;
  }
  // Slot 31: a colour over a layer's area; nothing for alpha 0.
  virtual void draw_solid_fill(void* target, const LayerPaintRecord& layer, WebColor color) {
    (void)target;
    (void)layer;
    (void)color;
  }
  // How many of a gradient layer's `tiles` tiles the paint under way still
  // records; the painter draws that many and the container counts the rest
  // left out. Every one by default.
  virtual std::size_t grant_gradient_tiles(std::size_t tiles) { return tiles; }
  // Slots 32 to 34: a gradient over a layer's area.
  virtual void draw_linear_gradient(void* target, const LayerPaintRecord& layer, const GradientRecord& gradient) {
    (void)target;
    (void)layer;
    (void)gradient;
  }
  virtual void draw_radial_gradient(void* target, const LayerPaintRecord& layer, const GradientRecord& gradient) {
    (void)target;
    (void)layer;
    (void)gradient;
  }
  virtual void draw_conic_gradient(void* target, const LayerPaintRecord& layer, const GradientRecord& gradient) {
    (void)target;
    (void)layer;
    (void)gradient;
  }
  // Slot 35: the borders of a box (`root` for the root element's).
  virtual void draw_borders(void* target, const BordersRecord& borders, const RenderRect& box, bool root) {
    (void)target;
    (void)borders;
    (void)box;
    (void)root;
  }
  // Slots 36 and 37: opens a clip to a rounded box; closes the innermost clip
  // of any kind.
  virtual void push_clip(void* target, const RenderRect& box, const PaintRadii& radii) {
    (void)target;
    (void)box;
    (void)radii;
  }
  virtual void pop_clip(void* target) { (void)target; }
  // Slots 38 and 39: sets every open clip aside; brings the set back.
  virtual void suspend_clips(void* target) { (void)target; }
  virtual void resume_clips(void* target) { (void)target; }
  // Slot 40: one box shadow of a rounded box.
  virtual void draw_box_shadow(void* target, const RenderRect& box, const PaintRadii& radii,
                               const ShadowRecord& shadow) {
    (void)target;
    (void)box;
    (void)radii;
    (void)shadow;
  }
  // Slot 41: opens a clip to a shape's path; closed by pop_clip.
  virtual void push_clip_path(void* target, const SvgShape& shape) {
    (void)target;
    (void)shape;
  }
  // Slot 42: whether a point is inside a shape under its fill rule.
  virtual bool shape_contains_point(const SvgShape& shape, float x, float y) const {
    (void)shape;
    (void)x;
    (void)y;
    return true;
  }
  // Slot 43: opens a layer; closed by pop_layer (slot 47).
  virtual void push_layer(void* target, const PaintLayer& layer) {
    (void)target;
    (void)layer;
  }
  // Slot 44: runs `paint` inside a filter group.
  virtual void paint_with_filter(void* target, const PaintFilter& filter, const PaintCallback& paint) {
    (void)filter;
    paint(target);
  }
  // Slot 45: a backdrop filter over a rounded box.
  virtual void draw_backdrop_filter(void* target, const PaintFilter& backdrop) {
    (void)target;
    (void)backdrop;
  }
  // Slot 46: a filled and/or stroked shape.
  virtual void draw_shape(void* target, const SvgShape& shape) {
    (void)target;
    (void)shape;
  }
  // Slot 47: closes the innermost layer.
  virtual void pop_layer(void* target) { (void)target; }
  // Slot 48: draws the picture kept for `id` over the box, recording it
  // through `paint` first when none is kept; bit 0 of the answer: drawn.
  virtual std::uint32_t draw_cached_picture(void* target, std::uint64_t id, const RenderRect& box,
                                            const PaintCallback& paint) {
    (void)target;
    (void)id;
    (void)box;
    (void)paint;
    return 0;
  }
  // Slot 49: runs `paint`.
  virtual void run_paint_callback(void* target, const PaintCallback& paint) { paint(target); }
  // Slot 50: whether form controls take the alternate built-in look.
  virtual bool form_controls_alternate_style() const { return false; }
  // Slot 51: the accent colour of form controls without one of their own.
  virtual WebColor accent_color() const { return WebColor::rgba(0, 122, 255, 255); }
  // Slot 52: the hovered element changed; `leaving` names the element the
  // pointer left, otherwise `element` is the one now hovered (or none).
  virtual void notify_hover(std::optional<std::uint32_t> element, bool leaving) {
    (void)element;
    (void)leaving;
  }
  // Slot 55: the cursor for the hovered element; empty for the default.
  virtual void set_cursor(std::string_view cursor) { (void)cursor; }
};

}  // namespace folia
