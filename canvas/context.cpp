/*
 * Keeps a canvas's drawing state and applies property, save, restore, gradient and resize
 * operations to it. Property values are checked before they reach the current snapshot, so a bad
 * value leaves the earlier one in place. Colours for styles, shadows and gradient stops go through
 * one cache held in the context. Styles refer to gradients by id, while the gradients live in a
 * registry outside the snapshot, so save, restore and resize don't touch them. Limits on the
 * registry, stops, cache and save stack bound what a command list can make the context hold.
 */
#include "canvas/context.h"

#include <algorithm>
#include <cmath>

#include "canvas/commands.h"
#include "css/color.h"

namespace canvas {

// The position in this table is the value stored as the snapshot's composite, so reordering
// changes what stored numbers mean. "source-over" must stay at 0, the snapshot's default.
const char* const kCompositeNames[26] = {
    "source-over", "source-in",   "source-out",  "source-atop", "destination-over", "destination-in",
    "destination-out", "destination-atop", "lighter", "copy", "xor", "multiply", "screen", "overlay",
    "darken", "lighten", "color-dodge", "color-burn", "hard-light", "soft-light", "difference", "exclusion",
    "hue", "saturation", "color", "luminosity"};

namespace {

// The match is exact and case-sensitive; -1 tells callers to keep the current value.
int keyword_index(std::string_view text, std::initializer_list<std::string_view> names) {
  int i = 0;
  for (std::string_view name : names) {
    if (text == name) return i;
    ++i;
  }
  return -1;
}

// A number value: a JSON number or boolean, already converted.
bool number_value(const CanvasArg& value, double& out) {
  if (value.kind != CanvasArgKind::Number) return false;
  out = value.number;
  return true;
}

// Text that fails to parse as a colour, or a value of another kind, leaves the style as it was.
// For a gradient only the id is stored, and whether it is registered isn't checked here.
void set_style(CanvasContext& c, CanvasPaintStyle& style, const CanvasArg& value) {
  if (value.kind == CanvasArgKind::Text) {
    CanvasColorResult r = canvas_cached_color(c, value.text);
    if (r.ok) style = CanvasPaintStyle{r.color, 0, false};
  } else if (value.kind == CanvasArgKind::GradientRef) {
    style = CanvasPaintStyle{0xFF000000u, value.id, true};
  }
}

}  // namespace

// The resize sets the size under the pixel budget. Its reset record is discarded, since a new
// context has no earlier drawing to reset. A size over the budget leaves the canvas at 0 by 0.
CanvasContext new_canvas_context(std::uint32_t canvas_id, std::int64_t width, std::int64_t height, CanvasHost& host) {
  CanvasContext c;
  c.canvas_id = canvas_id;
  std::vector<CanvasDrawRecord> dropped;
  canvas_resize(c, host, width, height, dropped);
  return c;
}

void canvas_resize(CanvasContext& c, CanvasHost& host, std::int64_t width, std::int64_t height,
                   std::vector<CanvasDrawRecord>& records) {
  std::int64_t budget = host.pixel_budget(c.canvas_id);
  // Clamping comes before the multiplication, so the product can't overflow: at most 8192 * 8192 =
  // 67108864. That still exceeds the pixel limit of 16777216, which 4096 by 4096 just meets.
  width = std::clamp<std::int64_t>(width, 0, kCanvasSideMax);
  height = std::clamp<std::int64_t>(height, 0, kCanvasSideMax);
  if (width * height <= std::min(budget, kCanvasPixelLimit)) {
    c.width = static_cast<std::uint32_t>(width);
    c.height = static_cast<std::uint32_t>(height);
  }
  // State, save stack and current path are reset even when the new size was refused and the old
  // one kept. Gradients, stored paths and the colour cache survive.
  c.state = CanvasSnapshot{};
  c.save_stack.clear();
  c.path = CanvasPath{};
  records.emplace_back();  // a default record is the reset record
}

// The ids are positions plus one and must match the case numbers in canvas_set_property, so a name
// can't be moved or inserted without renumbering there.
int canvas_property_id(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "fillStyle", "font", "globalAlpha", "globalCompositeOperation", "imageSmoothingEnabled", "lineCap",
      "lineDashOffset", "lineJoin", "lineWidth", "miterLimit", "shadowBlur", "shadowColor", "shadowOffsetX",
      "shadowOffsetY", "strokeStyle", "textAlign", "textBaseline"};
  for (int i = 0; i < 17; ++i) {
    if (name == kNames[i]) return i + 1;
  }
  return 0;
}

CanvasColorResult canvas_cached_color(CanvasContext& c, std::string_view text) {
  auto parse = [&] {
    CanvasColorResult r;
    r.ok = css::parse_color(text, r.color);
    if (!r.ok) r.color = 0;
    return r;
  };
  // Long texts are parsed every time: the cache keeps only short keys.
  if (text.size() > kColorCacheKeyLimit) return parse();
  auto it = c.color_cache.find(text);
  if (it != c.color_cache.end()) return it->second;
  // A full cache is emptied at once rather than evicting single entries. Results are returned by
  // value, so clearing doesn't affect colours already handed out. Failed parses are cached too.
  if (c.color_cache.size() >= kColorCacheLimit) c.color_cache.clear();
  CanvasColorResult r = parse();
  c.color_cache.emplace(std::string(text), r);
  return r;
}

void canvas_set_property(CanvasContext& c, int property, const CanvasArg& value) {
  CanvasSnapshot& s = c.state;
  double x = 0;
  auto finite_number = [&] { return number_value(value, x) && std::isfinite(x); };
  auto text_keyword = [&](std::initializer_list<std::string_view> names) {
    return value.kind == CanvasArgKind::Text ? keyword_index(value.text, names) : -1;
  };
  switch (property) {
    case 1: set_style(c, s.fill_style, value); break;
    case 15: set_style(c, s.stroke_style, value); break;
    case 2:
      if (value.kind == CanvasArgKind::Text && !value.text.empty() && value.text.size() <= kFontTextLimit) {
        s.font.assign(value.text);
      }
      break;
    case 3:
      // The range test alone rejects NaN and infinities, so no separate finite check is needed.
      if (number_value(value, x) && x >= 0 && x <= 1) s.global_alpha = static_cast<float>(x);
      break;
    case 4:
      if (value.kind == CanvasArgKind::Text) {
        for (int i = 0; i < 26; ++i) {
          if (value.text == kCompositeNames[i]) s.composite = static_cast<std::uint8_t>(i);
        }
      }
      break;
    case 5:
      if (number_value(value, x)) s.image_smoothing = x != 0 ? 1 : 0;
      break;
    case 6:
      // The keyword's position in the list is the stored value, so "round" gives 1; the order must
      // agree with the snapshot's field. The same holds for the other keyword properties.
      if (int k = text_keyword({"butt", "round", "square"}); k >= 0) s.line_cap = static_cast<std::uint32_t>(k);
      break;
    case 8:
      if (int k = text_keyword({"miter", "round", "bevel"}); k >= 0) s.line_join = static_cast<std::uint32_t>(k);
      break;
    case 16:
      if (int k = text_keyword({"start", "end", "left", "right", "center"}); k >= 0) {
        s.text_align = static_cast<std::uint8_t>(k);
      }
      break;
    case 17:
      if (int k = text_keyword({"alphabetic", "top", "hanging", "middle", "ideographic", "bottom"}); k >= 0) {
        s.text_baseline = static_cast<std::uint8_t>(k);
      }
      break;
    case 7:
      if (finite_number()) s.line_dash_offset = static_cast<float>(x);
      break;
    case 13:
      if (finite_number()) s.shadow_offset_x = static_cast<float>(x);
      break;
    case 14:
      if (finite_number()) s.shadow_offset_y = static_cast<float>(x);
      break;
    case 9:
      if (finite_number() && x > 0) s.line_width = static_cast<float>(x);
      break;
    case 10:
      if (finite_number() && x > 0) s.miter_limit = static_cast<float>(x);
      break;
    case 11:
      // Blur is capped at 100, so 250 is stored as 100, whereas a negative value is ignored.
      if (finite_number() && x >= 0) s.shadow_blur = static_cast<float>(std::min(x, 100.0));
      break;
    case 12:
      if (value.kind == CanvasArgKind::Text) {
        CanvasColorResult r = canvas_cached_color(c, value.text);
        if (r.ok) s.shadow_color = r.color;
      }
      break;
    default: break;
  }
}

void canvas_save(CanvasContext& c) {
  if (c.save_stack.size() >= kSaveStackLimit) return;
  c.save_stack.push_back(c.state);
}

// With nothing saved, this does nothing. The current path isn't part of the snapshot and so
// carries on unchanged.
void canvas_restore(CanvasContext& c) {
  if (c.save_stack.empty()) return;
  c.state = std::move(c.save_stack.back());
  c.save_stack.pop_back();
}

void canvas_define_gradient(CanvasContext& c, std::int32_t id, std::string_view type, std::vector<float> parameters) {
  auto it = c.gradients.find(id);
  // A full registry refuses new ids but still lets existing ones be redefined.
  if (it == c.gradients.end() && c.gradients.size() >= kRegistryLimit) return;
  if (parameters.size() > kGradientParameterLimit) parameters.resize(kGradientParameterLimit);
  // Redefining an id starts with an empty stop list, so its earlier stops are lost.
  CanvasGradient g{std::string(type), std::move(parameters), {}};
  if (it == c.gradients.end()) {
    c.gradients.emplace(id, std::move(g));
  } else {
    it->second = std::move(g);
  }
}

void canvas_add_gradient_stop(CanvasContext& c, std::int32_t id, double offset, std::string_view color) {
  auto it = c.gradients.find(id);
  if (it == c.gradients.end() || it->second.stops.size() >= kGradientStopLimit) return;
  CanvasColorResult r = canvas_cached_color(c, color);
  if (!r.ok) return;
  // Written as a negated comparison because NaN fails every ordering test; offset < 0 would let it
  // through and break the sorted order.
  if (!(offset >= 0)) offset = 0;  // NaN too
  if (offset > 1) offset = 1;
  auto& stops = it->second.stops;
  float o = static_cast<float>(offset);
  // upper_bound places a stop after those of equal offset, so insertion order is kept among them:
  // adding 0.5 to 0, 0.5, 1 puts it at index 2.
  auto at = std::upper_bound(stops.begin(), stops.end(), o,
                             [](float v, const CanvasGradientStop& s) { return v < s.offset; });
  stops.insert(at, CanvasGradientStop{o, r.color});
}

std::uint64_t canvas_saved_clip_size(const CanvasContext& c) {
  std::uint64_t sum = 0;
  const CanvasClip* previous = nullptr;
  bool first = true;
  for (const CanvasSnapshot& s : c.save_stack) {
    // Only the immediately preceding snapshot is compared. Clips A, A, B, A with sizes 10, 10, 4,
    // 10 sum to 24, since the last A follows B and counts again.
    if (first || s.clip.get() != previous || !s.clip) sum += s.clip_size;
    previous = s.clip.get();
    first = false;
  }
  return sum;
}

}  // namespace canvas
