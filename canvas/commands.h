// The canvas command interpreter: JSON command lists applied to a context,
// drawing operations turned into draw records, every canvas limit enforced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/context.h"
#include "widget-sandbox/json/json.h"

namespace canvas {

inline constexpr std::size_t kPathCoordinateGuard = 1048575;  // more than this: path methods ignored
inline constexpr std::size_t kPathCoordinateLimit = 1048576;
inline constexpr std::uint64_t kAllPathsLimit = 4194304;
inline constexpr std::size_t kPathDataLimit = 1048576;
inline constexpr std::uint64_t kRunWorkLimit = 16777216;
inline constexpr std::uint64_t kClipSizeLimit = 16384;
inline constexpr std::uint64_t kClipStackLimit = 262144;
inline constexpr std::size_t kLineDashLimit = 64;
inline constexpr std::size_t kTextLimit = 4096;

enum class CanvasRecordKind : std::uint8_t { Reset = 0, Fill = 1, Stroke = 2, Clear = 3, Text = 4, Image = 5, PutImageData = 6 };

struct CanvasPaint {
  std::vector<CanvasGradientStop> stops;
  float geometry[6] = {0, 0, 0, 0, 0, 0};
  std::uint32_t color = 0xFF000000u;
  std::uint8_t kind = 0;  // solid, linear, radial, conic
};

struct CanvasDrawRecord {
  wire::CanvasPath path;  // device space
  CanvasPaint paint;
  std::vector<float> line_dash;
  std::string text;
  float transform[6] = {1, 0, 0, 1, 0, 0};
  std::shared_ptr<const CanvasClip> clip;
  std::shared_ptr<const CanvasImageData> image_bytes;
  float line_width = 1;
  std::uint32_t line_cap = 0;
  std::uint32_t line_join = 0;
  float miter_limit = 10;
  float line_dash_offset = 0;
  float global_alpha = 1;
  std::uint32_t shadow_color = 0;
  float shadow_blur = 0;
  float shadow_offset_x = 0, shadow_offset_y = 0;
  std::uint32_t font = 0;
  float text_x = 0, text_y = 0;
  float text_scale_x = 1;
  float text_offset_x = 0;
  std::uint32_t image_handle = 0;
  std::uint32_t source_canvas = 0;
  float source_rect[4] = {0, 0, -1, -1};
  float dest_rect[4] = {0, 0, 0, 0};
  std::uint32_t put_width = 0, put_height = 0;
  std::uint8_t evenodd = 0;
  std::uint8_t stroke = 0;
  std::uint8_t image_smoothing = 1;
  CanvasRecordKind kind = CanvasRecordKind::Reset;
  std::uint8_t composite = 0;
};

void run_canvas_commands(CanvasContext& c, CanvasHost& host, const sandbox::JsonValue& commands,
                         std::vector<CanvasDrawRecord>& records);
// The same, each record handed to the sink once its command has run, so that a
// long list's records need not all be held at once.
using CanvasRecordSink = std::function<void(CanvasDrawRecord&&)>;
void run_canvas_commands(CanvasContext& c, CanvasHost& host, const sandbox::JsonValue& commands,
                         const CanvasRecordSink& sink);

// Opcodes 1 "beginPath" .. 31 "roundRect"; 0 for an unknown name.
int canvas_method_opcode(std::string_view name);
// The elements of `command` from `first` on, converted to arguments.
void canvas_convert_args(const sandbox::JsonValue::Array& command, std::size_t first, std::vector<CanvasArg>& out);
void canvas_convert_arg(const sandbox::JsonValue& value, CanvasArg& out);
// Truncated toward zero and saturated to the signed 32-bit range; 0 for a non-number.
std::int32_t canvas_integer(const sandbox::JsonValue& value);
std::int32_t canvas_integer(double value);
// Standard base64 alphabet; every other character is skipped.
std::vector<std::uint8_t> canvas_decode_base64(std::string_view text);
// False for an unknown gradient, an unusable type or too few parameters.
bool canvas_resolve_paint(const CanvasContext& c, const CanvasPaintStyle& style, CanvasPaint& paint);
// Starts every record but Reset and PutImageData.
CanvasDrawRecord canvas_begin_record(const CanvasContext& c, CanvasRecordKind kind);

// A number argument: the default when missing, of another kind or not finite.
double canvas_arg_number(std::span<const CanvasArg> args, std::size_t i, double fallback = 0);

}  // namespace canvas
