// A canvas element's 2D drawing state: the context record with its defaults,
// the save/restore snapshot, property values, the colour cache, the gradient
// and stored-path registries, and the resize under the pixel budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "canvas/canvas_host.h"
#include "cstd/keyed_hash.h"
#include "wire/canvas_path.h"

namespace canvas {

struct CanvasDrawRecord;

inline constexpr std::int64_t kCanvasPixelLimit = 16777216;
inline constexpr std::int64_t kCanvasSideMax = 8192;
inline constexpr std::size_t kSaveStackLimit = 512;
inline constexpr std::size_t kRegistryLimit = 4096;   // gradients, stored paths
inline constexpr std::size_t kGradientStopLimit = 256;
inline constexpr std::size_t kGradientParameterLimit = 6;
inline constexpr std::size_t kColorCacheLimit = 256;
inline constexpr std::size_t kColorCacheKeyLimit = 1024;
inline constexpr std::size_t kFontTextLimit = 512;

enum CanvasPathVerb : std::uint8_t { kVerbMoveTo = 0, kVerbLineTo = 1, kVerbQuadTo = 2, kVerbCubicTo = 3, kVerbClose = 4 };

// Verbs and points (x, y alternating) in the geometry's command bytes and
// coordinates, so that a record's path goes to the wire encoder as it is.
struct CanvasPath {
  wire::CanvasPath geometry;
  float start_x = 0, start_y = 0;      // subpath start
  float current_x = 0, current_y = 0;  // current point
  bool subpath_open = false;
  bool has_current_point = false;

  std::size_t coordinate_count() const { return geometry.coordinates.size(); }
  bool empty() const { return geometry.commands.empty(); }
};

struct CanvasClipEntry {
  CanvasPath path;  // device space
  bool evenodd = false;
};
struct CanvasClip {
  std::vector<CanvasClipEntry> entries;
};

struct CanvasPaintStyle {
  std::uint32_t color = 0xFF000000u;
  std::int32_t gradient_id = 0;
  bool is_gradient = false;
  friend bool operator==(const CanvasPaintStyle&, const CanvasPaintStyle&) = default;
};

struct CanvasGradientStop {
  float offset = 0;
  std::uint32_t color = 0;
  friend bool operator==(const CanvasGradientStop&, const CanvasGradientStop&) = default;
};
struct CanvasGradient {
  std::string type;  // "linear", "radial" or "conic"; anything else is unusable
  std::vector<float> parameters;
  std::vector<CanvasGradientStop> stops;  // sorted by offset
};

// (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
struct CanvasTransform {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  friend bool operator==(const CanvasTransform&, const CanvasTransform&) = default;
};

// The part of the context that save and restore keep.
struct CanvasSnapshot {
  std::string font = "10px sans-serif";
  std::vector<float> line_dash;
  CanvasTransform transform;
  std::shared_ptr<const CanvasClip> clip;
  std::uint64_t clip_size = 0;
  CanvasPaintStyle fill_style, stroke_style;
  float line_dash_offset = 0;
  float line_width = 1;
  std::uint32_t line_cap = 0;   // butt, round, square
  std::uint32_t line_join = 0;  // miter, round, bevel
  float miter_limit = 10;
  float global_alpha = 1;
  std::uint32_t shadow_color = 0;
  float shadow_blur = 0, shadow_offset_x = 0, shadow_offset_y = 0;
  std::uint8_t image_smoothing = 1;
  std::uint8_t text_align = 0;     // start, end, left, right, center
  std::uint8_t text_baseline = 0;  // alphabetic, top, hanging, middle, ideographic, bottom
  std::uint8_t composite = 0;      // index into kCompositeNames
};

struct CanvasColorResult {
  bool ok = false;
  std::uint32_t color = 0;
};
using CanvasColorCache = std::unordered_map<std::string, CanvasColorResult, cstd::KeyedHash, std::equal_to<>>;

struct CanvasContext {
  CanvasSnapshot state;
  std::vector<CanvasSnapshot> save_stack;
  CanvasPath path;
  CanvasColorCache color_cache;
  std::map<std::int32_t, CanvasGradient> gradients;
  std::map<std::int32_t, CanvasPath> stored_paths;
  std::uint64_t stored_path_points = 0;
  std::uint64_t run_work = 0;
  std::uint32_t canvas_id = 0;
  std::uint32_t width = 0, height = 0;
};

extern const char* const kCompositeNames[26];

// A converted argument of a method call or a property value.
enum class CanvasArgKind : std::uint8_t { None, Number, Text, NumberList, GradientRef, PathRef, NodeRef, ImageData };
using CanvasImageData = std::vector<std::uint8_t>;
struct CanvasArg {
  CanvasArgKind kind = CanvasArgKind::None;
  double number = 0;
  std::string_view text;     // borrowed from the command list
  std::vector<float> list;
  std::int32_t id = 0;       // gradient, path or node reference
  std::shared_ptr<const CanvasImageData> image;
  std::int32_t image_width = 0, image_height = 0;
};

CanvasContext new_canvas_context(std::uint32_t canvas_id, std::int64_t width, std::int64_t height, CanvasHost& host);
void canvas_resize(CanvasContext& c, CanvasHost& host, std::int64_t width, std::int64_t height,
                   std::vector<CanvasDrawRecord>& records);

// 1 "fillStyle" .. 17 "textBaseline"; 0 for any other text.
int canvas_property_id(std::string_view name);
CanvasColorResult canvas_cached_color(CanvasContext& c, std::string_view text);
// The "s" command; a value of the wrong form leaves the property unchanged.
void canvas_set_property(CanvasContext& c, int property, const CanvasArg& value);

void canvas_save(CanvasContext& c);
void canvas_restore(CanvasContext& c);

// The "g" command: at most the first six parameters are kept.
void canvas_define_gradient(CanvasContext& c, std::int32_t id, std::string_view type, std::vector<float> parameters);
// The "gs" command.
void canvas_add_gradient_stop(CanvasContext& c, std::int32_t id, double offset, std::string_view color);

// The sum of the clip sizes the save stack holds, a clip shared by
// consecutive snapshots counted once.
std::uint64_t canvas_saved_clip_size(const CanvasContext& c);

}  // namespace canvas
