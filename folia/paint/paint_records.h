// The records the engine hands to the container's drawing slots: borders,
// background layers, gradients, shadows, list markers, layers, filter groups
// and SVG shapes. Boxes are RenderRect {x, y, width, height} in the current
// layer's coordinates; colours are WebColor (kind, red, green, blue, alpha).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "folia/css/color.h"
#include "folia/css/document_container.h"
#include "folia/el_svg/svg_path.h"
#include "folia/element/computed_style.h"
#include "folia/render_item/render_item.h"

namespace folia {

// PaintRadii (eight corner radii: top-left x, y, top-right x, y, bottom-right
// x, y, bottom-left x, y) and PaintCallback (the painting a slot runs on a
// target) are declared beside the slots in document_container.h.

// One drawn border side; a style of none draws nothing for the side.
struct PaintBorderSide {
  float width = 0;
  BorderStyle style = BorderStyle::kNone;
  WebColor color;
};

// The borders of one box: radii, then the sides left, top, right, bottom.
struct BordersRecord {
  PaintRadii radii{};
  std::array<PaintBorderSide, 4> sides;
};

// One background layer: the box it belongs to, the area it paints into and
// one tile of its image (all 0 for the colour layer).
struct LayerPaintRecord {
  RenderRect border_box;
  PaintRadii radii{};
  RenderRect clip_box;
  RenderRect image_box;
  RenderRect origin_box;  // the area the image is positioned in
  std::uint32_t attachment = 0;  // 0 scroll, 1 fixed
  std::uint32_t repeat = 0;      // a background-repeat code (background_repeat_code)
  bool whole_viewport = false;   // the root element's layers fill the viewport
};

// A resolved colour stop: its position on the gradient line (0 start, 1 end)
// and, when `hint` is 1, the colour hint that follows it.
struct ResolvedStop {
  std::uint32_t hint = 0;
  float hint_position = 0;
  float position = 0;
  WebColor color;
};

// A gradient ready to draw. Geometry: linear x0 y0 x1 y1; radial cx cy rx ry;
// conic cx cy start-angle (degrees) radius. The interpolation codes are set
// for conic gradients only.
struct GradientRecord {
  std::vector<ResolvedStop> stops;
  std::uint32_t hue_method = 0;
  std::uint32_t colour_space = 0;
  std::array<float, 4> geometry{};
};

// One box shadow, its lengths in pixels.
struct ShadowRecord {
  float offset_x = 0, offset_y = 0, blur = 0, spread = 0;
  WebColor color;
  bool inset = false;
};

// A list marker drawn by the container: a shape, an image or a counter style
// the engine does not write out itself.
struct MarkerRecord {
  std::string image;                    // empty without an image
  std::optional<std::string> base_url;  // present with an image
  RenderRect box;
  std::uint64_t font = 0;
  ListStyleType type = ListStyleType::kDisc;
  std::int32_t index = -1;  // the ordinal for counter styles, -1 for shapes
  WebColor color;
};

// A layer opened for an element that creates a stacking context.
struct PaintLayer {
  bool tracked = false;       // subject to the container's paint limit
  std::uint32_t element = 0;  // element id
  float opacity = 1;
  std::array<float, 6> transform{1, 0, 0, 1, 0, 0};  // a b c d e f
  RenderRect bounds;
  bool backface_hidden = false;
};

// A filter group (the group bounds, radii all 0) or a backdrop filter (the
// box and its radii). The list is borrowed for the call.
struct PaintFilter {
  bool tracked = false;
  std::uint32_t element = 0;
  std::span<const FilterFunction> filters;
  RenderRect bounds;
  PaintRadii radii{};
};

// One gradient stop of an SVG paint server.
struct SvgGradientStop {
  float offset = 0;  // 0 to 1, never below the previous stop's
  WebColor color;
};

// A gradient fill or stroke of a shape; without stops there is no server.
struct SvgPaintServer {
  std::vector<SvgGradientStop> stops;
  std::uint32_t kind = 0;  // 1 linear, 2 radial
  float x1 = 0;            // linear start x; radial centre x
  float y1 = 0;            // linear start y; radial centre y
  float x2 = 1;            // linear end x; radial 1
  float y2 = 0;            // linear end y; radial 0
  float r = 0.5f;          // radial radius; linear 0.5
  float fx = 0.5f;         // radial focal x; linear 0.5
  float fy = 0.5f;         // radial focal y; linear 0.5
};

// A path with its fill and stroke: drawn, clipped to or hit-tested.
struct SvgShape {
  SvgPath path;  // verbs and points, then the pen state
  // When set, the path is this one (an element's built geometry, shared by
  // paint and hit testing) and `path` stays empty.
  std::shared_ptr<const SvgPath> shared_path;
  const SvgPath& outline() const { return shared_path ? *shared_path : path; }
  std::vector<float> dashes;  // dash and gap lengths, even count
  SvgPaintServer fill_server;
  SvgPaintServer stroke_server;
  float stroke_width = 1;
  std::uint32_t line_cap = 0;   // 0 butt, 1 round, 2 square
  std::uint32_t line_join = 0;  // 0 miter, 1 round, 2 bevel
  float miter_limit = 4;
  float dash_offset = 0;
  bool has_fill = false;
  WebColor fill_color = WebColor::rgba(0, 0, 0, 255);
  bool even_odd = false;
  bool has_stroke = false;
  WebColor stroke_color = WebColor::rgba(0, 0, 0, 255);
};

// The display list: what the container records while the engine paints.

// A shape's path and paint as the display list keeps it, shared between the
// clip stack, the list and cached groups.
struct VectorPath {
  std::vector<std::uint8_t> verbs;  // PathVerb codes
  std::vector<float> coords;        // x, y pairs
  // When set, the verbs and points are this path's (shared with the shape's
  // geometry) and the two lists above stay empty.
  std::shared_ptr<const SvgPath> shared;
  std::span<const std::uint8_t> path_verbs() const {
    static_assert(sizeof(PathVerb) == 1);
    if (!shared) return verbs;
    return {reinterpret_cast<const std::uint8_t*>(shared->verbs.data()), shared->verbs.size()};
  }
  std::span<const float> path_coords() const {
    if (!shared) return coords;
    return shared->points;
  }
  std::uint8_t has_fill = 0;
  std::uint8_t fill_rule = 0;  // 0 non-zero, 1 even-odd
  std::array<std::uint8_t, 4> fill_color{0, 0, 0, 255};
  std::uint32_t fill_gradient = 0;             // 0 none, 1 linear, 2 radial
  std::array<float, 7> fill_geometry{};        // x1, y1, x2, y2, r, fx, fy
  std::vector<std::array<std::uint32_t, 2>> fill_stops;  // offset bits, RGBA bytes in order
  std::uint8_t has_stroke = 0;
  std::array<std::uint8_t, 4> stroke_color{0, 0, 0, 255};
  float stroke_width = 1;
  float miter_limit = 4;
  float dash_offset = 0;
  std::uint32_t stroke_gradient = 0;
  std::vector<float> dashes;
  std::array<float, 7> stroke_geometry{};
  std::uint64_t stroke_style = 0;  // line cap in the low 32 bits, line join in the high
  std::vector<std::array<std::uint32_t, 2>> stroke_stops;
};

// One function of a recorded filter: codes 0 blur, 1-8 the one-amount
// functions, 9 drop-shadow.
struct FilterEntry {
  float value = 0;  // blur length in px, or the amount
  float dx = 0, dy = 0;
  std::array<std::uint8_t, 4> color{0, 0, 0, 255};
  std::uint8_t kind = 0;
};
using FilterList = std::vector<FilterEntry>;

enum class PaintKind : std::uint8_t {
  kFillRect, kBorder, kFillEllipse, kStrokeEllipse, kText, kImage, kLinearGradient, kRadialGradient,
  kConicGradient, kClipBegin, kClipEnd, kVectorShape, kLayerBegin, kLayerEnd, kBoxShadow, kFilterBegin,
  kFilterEnd, kBackdropFilter,
};

using Affine = std::array<float, 6>;  // a, b, c, d, e, f: x' = a x + c y + e, y' = b x + d y + f

// One display-list record. Each drawing slot starts from the default and
// sets the fields its kind uses.
struct PaintItem {
  std::string text;
  std::vector<std::array<std::uint32_t, 2>> points;
  std::array<float, 4> rect{};  // x, y, width, height
  std::array<float, 8> radii{};
  std::array<float, 4> rect2{};
  std::shared_ptr<const VectorPath> shape;
  std::shared_ptr<const FilterList> shared;
  Affine transform{1, 0, 0, 1, 0, 0};
  std::array<std::uint8_t, 8> spare{};
  std::array<std::uint8_t, 4> color{0, 0, 0, 255};
  std::uint32_t value_a = 0, value_b = 0;
  std::array<float, 4> extra{}, shadow{};
  float opacity = 1;
  std::uint8_t flag_a = 0, hidden = 0, inset = 0;
  PaintKind kind = PaintKind::kFillRect;
};
using DisplayList = std::vector<PaintItem>;

}  // namespace folia
