/*
 * Records a paint as text, one line for each call that draws, opens or closes something, so that
 * two paints can be compared line by line. Opening calls raise a counter and closing calls lower
 * it; a close without an open is noted at once, and finish adds whatever is still open. Text and
 * fonts also pass through OracleContainer, so measuring works as it does there. Optional parts of
 * a line are mostly left out at their default values, which keeps lines short. Use reset before
 * each new recording and finish after it.
 */
#include "folia/testing/paint_recorder.h"

#include <cstdio>

#include "folia/testing/recording_container.h"
#include "folia/testing/style_lines.h"

namespace folia::testing {

namespace {

std::string n(float v) { return number_text(v); }

std::string rect_text(const RenderRect& r) { return n(r.x) + " " + n(r.y) + " " + n(r.width) + " " + n(r.height); }

std::string layer_text(const LayerPaintRecord& l) {
  std::string s = "box " + rect_text(l.border_box) + paint_radii_text(l.radii) + " clip " + rect_text(l.clip_box);
  const RenderRect& t = l.image_box;
  // An image box of all zeros means the layer has no tile, and the part is left out.
  if (t.x != 0 || t.y != 0 || t.width != 0 || t.height != 0) s += " tile " + rect_text(t);
  if (l.attachment == 1) s += " fixed";
  if (l.repeat != 0) s += " repeat " + std::to_string(l.repeat);
  if (l.whole_viewport) s += " root";
  return s;
}

std::string stops_text(const std::vector<ResolvedStop>& stops) {
  std::string s = " stops";
  for (const ResolvedStop& st : stops) {
    s += " " + n(st.position) + " " + paint_colour_text(st.color);
    // A hint's position follows the colour of the stop it belongs to.
    if (st.hint) s += " hint " + n(st.hint_position);
  }
  return s;
}

std::string filter_list_text(std::span<const FilterFunction> list) {
  // Indexed by FilterKind, so the names must stay in the order of that enum. A kind beyond the
  // table is written as "?".
  static const char* kNames[] = {"blur",   "brightness", "contrast", "grayscale", "hue-rotate",
                                 "invert", "opacity",    "saturate", "sepia",     "drop-shadow"};
  std::string s = " list";
  for (const FilterFunction& f : list) {
    const auto k = static_cast<std::size_t>(f.kind);
    s += " ";
    s += k < 10 ? kNames[k] : "?";
    if (f.kind == FilterKind::kBlur) {
      s += "(" + n(css_length_plain_px(f.blur)) + ")";
    } else if (f.kind == FilterKind::kDropShadow) {
      s += "(" + n(css_length_plain_px(f.offset_x)) + " " + n(css_length_plain_px(f.offset_y)) + " " +
           n(css_length_plain_px(f.blur)) + " " + paint_colour_text(f.color) + ")";
    } else {
      s += "(" + n(f.amount) + ")";
    }
  }
  return s;
}

std::string server_text(const SvgPaintServer& g) {
  // Kind 2 is written as radial with five numbers, any other kind as linear with the two end
  // points.
  std::string s = g.kind == 2 ? "radial " + n(g.x1) + " " + n(g.y1) + " " + n(g.r) + " " + n(g.fx) + " " + n(g.fy)
                              : "linear " + n(g.x1) + " " + n(g.y1) + " " + n(g.x2) + " " + n(g.y2);
  s += " stops";
  for (const SvgGradientStop& st : g.stops) s += " " + n(st.offset) + " " + paint_colour_text(st.color);
  return s;
}

}  // namespace

std::string paint_colour_text(const WebColor& c) {
  char buf[32];
  // Alpha comes last, so opaque red is "#FF0000FF". A colour with a non-zero current-colour value
  // gets that value in front, as in "k1:#FF0000FF".
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
  return c.is_current_color ? "k" + std::to_string(c.is_current_color) + ":" + buf : std::string(buf);
}

std::string paint_radii_text(const PaintRadii& r) {
  // The text brings its own leading space and is empty when every radius is 0, so callers append
  // it without a test.
  bool any = false;
  for (float v : r) any = any || v != 0;
  if (!any) return {};
  std::string s = " radii";
  for (float v : r) s += " " + n(v);
  return s;
}

std::string paint_path_text(const SvgPath& path) {
  std::string s = "path";
  std::size_t p = 0;
  // Takes the next point and moves the shared index on by two floats. The verbs alone decide how
  // many points are used: one for move and line, two for a quadratic, three for a cubic and none
  // for close, so the point list must agree with them.
  const auto pt = [&] {
    std::string t = " " + n(path.points[p]) + " " + n(path.points[p + 1]);
    p += 2;
    return t;
  };
  for (PathVerb v : path.verbs) {
    switch (v) {
      case PathVerb::kMove: s += " M"; s += pt(); break;
      case PathVerb::kLine: s += " L"; s += pt(); break;
      case PathVerb::kQuad:
        // The points are appended in separate statements because each call moves the index, and
        // C++ does not fix the order in which two calls inside one sum are evaluated.
        s += " Q";
        s += pt();
        s += pt();
        break;
      case PathVerb::kCubic:
        s += " C";
        for (int i = 0; i < 3; ++i) s += pt();
        break;
      case PathVerb::kClose: s += " Z"; break;
    }
  }
  return s;
}

// Font names and the set of recorded pictures are kept, so a picture painted before the reset
// appears as a replay in the next recording.
void PaintRecordingContainer::reset() {
  lines.clear();
  open_layers = open_clips = open_filters = open_pictures = max_depth = 0;
  calls = layers = clips = 0;
  unbalanced.clear();
  suspended_.clear();
  fit_hint_requests.clear();
}

// Adds its findings to the notes made during the paint and answers whether there are none. Call it
// once per recording, as a second call would add the same findings again.
bool PaintRecordingContainer::finish() {
  if (open_layers) unbalanced.push_back(std::to_string(open_layers) + " layers open");
  if (open_clips) unbalanced.push_back(std::to_string(open_clips) + " clips open");
  if (open_filters) unbalanced.push_back(std::to_string(open_filters) + " filter groups open");
  if (open_pictures) unbalanced.push_back(std::to_string(open_pictures) + " pictures open");
  if (!suspended_.empty()) unbalanced.push_back(std::to_string(suspended_.size()) + " clip suspensions open");
  return unbalanced.empty();
}

void PaintRecordingContainer::add(std::string line) {
  // Counts closing lines too, so this is the number of recorded lines and not of things drawn.
  ++calls;
  lines.push_back(std::move(line));
}

void PaintRecordingContainer::depth_changed() {
  std::int32_t depth = open_layers + open_clips + open_filters + open_pictures;
  // Clips set aside by a suspension still count as nesting. With 2 clips suspended and then 1
  // layer and 1 clip opened, the depth is 4.
  for (std::int32_t s : suspended_) depth += s;
  max_depth = std::max(max_depth, depth);
}

std::string PaintRecordingContainer::font_text(std::uint64_t font) const {
  const auto it = fonts_.find(font);
  return it == fonts_.end() ? "?" : it->second;
}

std::string PaintRecordingContainer::key_of(std::uint32_t element) const {
  // The callback that names elements is optional. Without it, or when it answers an empty string,
  // element 12 is written as "#12".
  if (element_key) {
    std::string k = element_key(element);
    if (!k.empty()) return k;
  }
  return "#" + std::to_string(element);
}

FontRecord PaintRecordingContainer::create_font(const FontDescription& d) {
  // The base class gives out the handle and the metrics; the description is stored here under the
  // same handle for later lines. Weight 400 and style 0 are left out.
  const FontRecord r = OracleContainer::create_font(d);
  std::string text = n(d.size);
  if (d.weight != 400) text += " w" + std::to_string(d.weight);
  if (d.style != 0) text += " italic";
  fonts_[r.handle] = text;
  return r;
}

void PaintRecordingContainer::draw_text(void* surface, std::string_view text, std::uint64_t font, WebColor color,
                                        std::array<float, 4> r) {
  // The base call also keeps the text in the list of drawn texts, beside the line added here.
  OracleContainer::draw_text(surface, text, font, color, r);
  add("text " + quote_text(text) + " font " + font_text(font) + " " + paint_colour_text(color) + " " +
      rect_text({r[0], r[1], r[2], r[3]}));
}

void PaintRecordingContainer::draw_list_marker(void*, const MarkerRecord& m) {
  const auto type = static_cast<std::size_t>(m.type);
  std::string s = "marker " + std::string(type < kListStyleTypeCount ? kListStyleTypeNames[type] : "?") + " index " +
                  std::to_string(m.index) + " font " + font_text(m.font) + " " + paint_colour_text(m.color) + " " +
                  rect_text(m.box);
  // The base address is written only together with an image, and as an empty quoted text when the
  // marker has none.
  if (!m.image.empty()) s += " image " + quote_text(m.image) + " base " + quote_text(m.base_url.value_or(""));
  add(std::move(s));
}

std::string PaintRecordingContainer::replaced_fit_hint(std::string_view name) const {
  // The name is noted before the lookup, so requests that find no hint are recorded as well.
  fit_hint_requests.emplace_back(name);
  const auto it = fit_hints.find(name);
  return it == fit_hints.end() ? std::string() : it->second;
}

void PaintRecordingContainer::draw_image(void*, const LayerPaintRecord& layer, std::string_view name,
                                         std::string_view base_url) {
  std::string s = "image " + quote_text(name);
  if (!base_url.empty()) s += " base " + quote_text(base_url);
  add(s + " " + layer_text(layer));
}

void PaintRecordingContainer::draw_solid_fill(void*, const LayerPaintRecord& layer, WebColor color) {
  add("fill " + paint_colour_text(color) + " " + layer_text(layer));
}

void PaintRecordingContainer::draw_linear_gradient(void*, const LayerPaintRecord& layer, const GradientRecord& g) {
  // The four geometry numbers change meaning with the kind of gradient: here they are the line's
  // two end points, for a radial one the centre and two radii, and for a conic one the centre, the
  // start angle and a radius.
  const auto& q = g.geometry;
  add("linear " + layer_text(layer) + " line " + n(q[0]) + " " + n(q[1]) + " " + n(q[2]) + " " + n(q[3]) +
      stops_text(g.stops));
}

void PaintRecordingContainer::draw_radial_gradient(void*, const LayerPaintRecord& layer, const GradientRecord& g) {
  const auto& q = g.geometry;
  add("radial " + layer_text(layer) + " centre " + n(q[0]) + " " + n(q[1]) + " radius " + n(q[2]) + " " + n(q[3]) +
      stops_text(g.stops));
}

void PaintRecordingContainer::draw_conic_gradient(void*, const LayerPaintRecord& layer, const GradientRecord& g) {
  const auto& q = g.geometry;
  add("conic " + layer_text(layer) + " centre " + n(q[0]) + " " + n(q[1]) + " from " + n(q[2]) + " radius " +
      n(q[3]) + " space " + std::to_string(g.colour_space) + " hue " + std::to_string(g.hue_method) +
      stops_text(g.stops));
}

void PaintRecordingContainer::draw_borders(void*, const BordersRecord& b, const RenderRect& box, bool root) {
  // These names go with the index into the record's sides, so their order must match it.
  static const char* kSides[] = {"left", "top", "right", "bottom"};
  std::string s = "borders box " + rect_text(box) + paint_radii_text(b.radii);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto style = static_cast<std::size_t>(b.sides[i].style);
    s += std::string(" ") + kSides[i] + " " + n(b.sides[i].width) + " " +
         std::string(style < kBorderStyleCount ? kBorderStyleNames[style] : "?") + " " +
         paint_colour_text(b.sides[i].color);
  }
  if (root) s += " root";
  add(std::move(s));
}

void PaintRecordingContainer::push_clip(void*, const RenderRect& box, const PaintRadii& radii) {
  // The counter goes up before depth_changed, so that the deepest nesting includes this clip.
  ++open_clips;
  ++clips;
  depth_changed();
  add("clip " + rect_text(box) + paint_radii_text(radii));
}

void PaintRecordingContainer::pop_clip(void*) {
  // A clip_end without a clip is noted and the counter stays at 0, so one surplus close does not
  // hide a later clip left open. The line is recorded either way.
  if (open_clips == 0) unbalanced.push_back("clip_end without a clip");
  else --open_clips;
  add("clip_end");
}

void PaintRecordingContainer::suspend_clips(void*) {
  // The count is put on a stack and starts again from 0, so a clip_end inside the suspension
  // cannot use up an outer clip. With 3 clips open, the count is 0 until the matching resume
  // brings back 3.
  suspended_.push_back(open_clips);
  open_clips = 0;
  add("clips_suspend");
}

void PaintRecordingContainer::resume_clips(void*) {
  if (suspended_.empty()) {
    unbalanced.push_back("clips_resume without a suspension");
  } else {
    // Clips opened during the suspension should be closed by now. Any left over are noted here, as
    // the next line overwrites their count.
    if (open_clips != 0) unbalanced.push_back("clips left open across a suspension");
    open_clips = suspended_.back();
    suspended_.pop_back();
  }
  add("clips_resume");
}

void PaintRecordingContainer::draw_box_shadow(void*, const RenderRect& box, const PaintRadii& radii,
                                              const ShadowRecord& sh) {
  add(std::string("shadow ") + (sh.inset ? "inset " : "") + rect_text(box) + paint_radii_text(radii) + " offset " +
      n(sh.offset_x) + " " + n(sh.offset_y) + " blur " + n(sh.blur) + " spread " + n(sh.spread) + " " +
      paint_colour_text(sh.color));
}

void PaintRecordingContainer::push_clip_path(void*, const SvgShape& shape) {
  // Counted with the box clips, since both kinds are closed by pop_clip.
  ++open_clips;
  ++clips;
  depth_changed();
  add(std::string("clip_path ") + (shape.even_odd ? "evenodd " : "") + paint_path_text(shape.outline()));
}

bool PaintRecordingContainer::shape_contains_point(const SvgShape& shape, float x, float y) const {
  // The path's points as one polygon, under its fill rule.
  const std::vector<float>& p = shape.outline().points;
  const std::size_t count = p.size() / 2;
  // Fewer than three points enclose no area.
  if (count < 3) return false;
  int winding = 0;
  bool odd = false;
  for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
    const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
    // An edge counts only when its ends lie on different sides of the height y. This leaves out
    // level edges, so the division below is never by zero, and a corner exactly at y is not
    // counted twice where the outline passes through it.
    if ((yi > y) != (yj > y)) {
      const float cross = xj + (y - yj) * (xi - xj) / (yi - yj);
      // Counts the crossings to the right of the point. For a square from (0, 0) to (10, 10) and
      // the point (5, 5), the left edge crosses at 0 and is ignored, the right one at 10 counts,
      // so the point is inside under both rules.
      if (x < cross) {
        odd = !odd;
        winding += yi > yj ? 1 : -1;
      }
    }
  }
  return shape.even_odd ? odd : winding != 0;
}

void PaintRecordingContainer::push_layer(void*, const PaintLayer& l) {
  ++open_layers;
  ++layers;
  depth_changed();
  std::string s = "layer";
  // The element is named only for tracked layers.
  if (l.tracked) s += " element " + key_of(l.element);
  s += " opacity " + n(l.opacity) + " bounds " + rect_text(l.bounds);
  const std::array<float, 6> identity{1, 0, 0, 1, 0, 0};
  // Compared exactly, so even a tiny difference from the identity is written out.
  if (l.transform != identity) {
    s += " transform";
    for (float v : l.transform) s += " " + n(v);
  }
  if (l.backface_hidden) s += " backface-hidden";
  add(std::move(s));
}

void PaintRecordingContainer::paint_with_filter(void* target, const PaintFilter& f, const PaintCallback& paint) {
  ++open_filters;
  depth_changed();
  std::string s = "filter";
  if (f.tracked) s += " element " + key_of(f.element);
  add(s + " bounds " + rect_text(f.bounds) + filter_list_text(f.filters));
  // The content is painted inside this call, so its lines fall between "filter" and "filter_end".
  // The group closes itself, and no separate closing call exists to go missing.
  paint(target);
  --open_filters;
  add("filter_end");
}

// A single line with no content of its own: it opens no group and leaves the counters alone.
void PaintRecordingContainer::draw_backdrop_filter(void*, const PaintFilter& f) {
  std::string s = "backdrop";
  if (f.tracked) s += " element " + key_of(f.element);
  add(s + " " + rect_text(f.bounds) + paint_radii_text(f.radii) + filter_list_text(f.filters));
}

void PaintRecordingContainer::draw_shape(void*, const SvgShape& shape) {
  std::string s = "shape";
  if (shape.has_fill) s += " fill " + paint_colour_text(shape.fill_color);
  if (shape.even_odd) s += " evenodd";
  // A gradient is written only when it has stops. The fill's gradient does not depend on has_fill,
  // while the stroke's is written only inside a stroke.
  if (!shape.fill_server.stops.empty()) s += " fill_server " + server_text(shape.fill_server);
  if (shape.has_stroke) {
    s += " stroke " + paint_colour_text(shape.stroke_color) + " width " + n(shape.stroke_width);
    if (shape.line_cap == 1) s += " cap round";
    if (shape.line_cap == 2) s += " cap square";
    if (shape.line_join == 1) s += " join round";
    if (shape.line_join == 2) s += " join bevel";
    // 4 is SVG's default miter limit, so only other values are written.
    if (shape.miter_limit != 4) s += " miter " + n(shape.miter_limit);
    if (!shape.dashes.empty()) {
      s += " dash";
      for (float d : shape.dashes) s += " " + n(d);
      // The dash offset has no effect without dashes, and so is written only with them.
      s += " offset " + n(shape.dash_offset);
    }
    if (!shape.stroke_server.stops.empty()) s += " stroke_server " + server_text(shape.stroke_server);
  }
  add(s + " " + paint_path_text(shape.outline()));
}

void PaintRecordingContainer::pop_layer(void*) {
  // Handled as in pop_clip: a surplus close is noted and the counter does not go below 0.
  if (open_layers == 0) unbalanced.push_back("layer_end without a layer");
  else --open_layers;
  add("layer_end");
}

std::uint32_t PaintRecordingContainer::draw_cached_picture(void* target, std::uint64_t id, const RenderRect& box,
                                                           const PaintCallback& paint) {
  // An empty box answers 0 without running the callback or recording a line.
  if (box.width <= 0 || box.height <= 0) return 0;
  char hex[17] = {};
  // Writes the id as 16 hex digits, highest first and padded with zeros: 0x1f becomes
  // "000000000000001f". The last byte of the array stays 0 and ends the string.
  for (int i = 0; i < 16; ++i) hex[i] = "0123456789abcdef"[(id >> (60 - 4 * i)) & 0xF];
  // A known id is recorded as a replay and its content is not painted again, so only the first use
  // lists what the picture holds.
  if (pictures_.contains(id)) {
    add("picture_replay " + std::string(hex) + " " + rect_text(box));
    return 1;
  }
  // Marked before the content is painted, so the same id met inside its own content becomes a
  // replay and does not recurse.
  pictures_[id] = true;
  ++open_pictures;
  depth_changed();
  add("picture " + std::string(hex) + " " + rect_text(box));
  paint(target);
  --open_pictures;
  add("picture_end");
  return 1;
}

}  // namespace folia::testing
