/*
 * Answers queries about text measurement, canvas pixels and canvas state as JSON values. Measuring
 * goes through the font cache in QueryState, which maps a font text to a client handle and its
 * metrics; trimming has to come before resolving, because a reset releases every handle the cache
 * obtained. A pixel read splits its result: the sides go into the returned object, the Base64
 * bytes into the state's pending_image_base64. An element without a canvas still gets an answer:
 * zero pixels, a default value or an error object.
 */
#include "shadow/queries/text_queries.h"

#include <cmath>
#include <limits>

#include "canvas/canvas_side.h"
#include "canvas/queries.h"
#include "css/canvas_font.h"
#include "css/font_metrics_cache.h"
#include "document/client_requests.h"
#include "shadow/queries/query_kinds.h"
#include "widget-sandbox/json/base64.h"

namespace shadow::queries {

using sandbox::JsonValue;

namespace {

inline constexpr std::int64_t kPixelReadLimit = 16777216;  // 4096 x 4096
// The side limit alone does not bound the area: 8192 x 8192 would be 67108864 pixels, so the
// product is checked as well. 8192 x 2048 is exactly the pixel limit and passes.
inline constexpr std::int32_t kPixelSideLimit = 8192;

// A read-back side: 0 for no finite number, 8192 at the top of the range.
std::int32_t side_of(const JsonValue& query, std::string_view key) {
  const JsonValue& v = sandbox::json_object_get_or_null(query, key);
  if (!v.is_number() || !std::isfinite(v.as_number())) return 0;
  const double n = v.as_number();
  // The range checks come before the cast because converting a double outside the 32-bit range is
  // undefined behaviour. Within the range, 10.9 gives 10, -3 gives 0 and 9000 gives 8192.
  if (n >= 2147483647.0) return kPixelSideLimit;
  if (n <= -2147483648.0) return 0;
  return std::clamp(static_cast<std::int32_t>(std::trunc(n)), 0, kPixelSideLimit);
}

// A read-back origin, saturated to the signed 32-bit range.
std::int32_t origin_of(const JsonValue& query, std::string_view key) {
  const JsonValue& v = sandbox::json_object_get_or_null(query, key);
  if (!v.is_number() || !std::isfinite(v.as_number())) return 0;
  const double n = v.as_number();
  if (n >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (n <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  // Truncates toward zero and keeps the sign, so -1.5 gives -1: unlike a side, an origin may be
  // negative.
  return static_cast<std::int32_t>(std::trunc(n));
}

JsonValue error(std::string_view text) {
  JsonValue r = JsonValue::object();
  sandbox::json_set_text(r, "error", text);
  return r;
}

// The Base64 text of n zero bytes, without making the bytes.
void append_zero_base64(std::size_t n, std::string& out) {
  // Three zero bytes encode as "AAAA"; the remainder decides the padding. One pixel is 4 bytes:
  // "AAAA" and then "AA==". Two pixels are 8 bytes: eight 'A's and then "AAA=".
  out.append(n / 3 * 4, 'A');
  if (n % 3 == 1) out += "AA==";
  if (n % 3 == 2) out += "AAA=";
}

// The pointer refers into the document's canvas map, so it holds only until that entry is erased.
// Null stands both for no element and for an element without a canvas.
const CanvasState* canvas_of(const ShadowDocument& doc, const std::optional<QueryElement>& element) {
  if (!element) return nullptr;
  const auto it = doc.canvases.find(element->id);
  return it == doc.canvases.end() ? nullptr : &it->second;
}

}  // namespace

std::uint32_t open_client_canvas_font(remote::RendererEnd& end, std::string_view family, float size,
                                      std::int32_t weight, bool italic, css::FontMetrics& out) {
  document::ClientMetrics m;
  const std::uint32_t handle = document::client_open_canvas_font(end, family, "", size, weight, italic, m);
  // A failed open leaves `out` as it was; the caller has to clear it if it needs zeros.
  if (handle == 0) return 0;
  out.ascent = m.ascent;
  out.descent = m.descent;
  out.extra[0] = m.line_height;
  out.extra[1] = m.x_height;
  out.extra[2] = m.fifth;
  out.em_ascent = m.em_ascent;
  out.em_descent = m.em_descent;
  return handle;
}

// Both containers have to be emptied together: a by_text entry left behind would hand out a handle
// that has been released.
void reset_canvas_font_cache(QueryState& state, QueryServices& services) {
  for (std::uint32_t handle : state.fonts.created) services.release_font(handle);
  state.fonts.created.clear();
  state.fonts.by_text.clear();
}

void trim_canvas_font_cache(QueryState& state, QueryServices& services) {
  // The test is "more than", and it runs before a lookup. With 64 entries a new font still goes in
  // as the 65th, and the next trim then drops all 65 rather than the oldest one.
  if (state.fonts.by_text.size() > kCanvasFontCacheLimit) reset_canvas_font_cache(state, services);
}

std::uint32_t resolve_canvas_font(QueryState& state, QueryServices& services, std::string_view font,
                                  css::FontMetrics& out) {
  // A shared resolver takes over completely: the cache is neither read nor filled, and its handles
  // never enter `created`, so a reset does not release them.
  if (const FontResolverFn* shared = services.shared_font_resolver(); shared && *shared) return (*shared)(font, out);
  const auto hit = state.fonts.by_text.find(std::string(font));
  if (hit != state.fonts.by_text.end()) {
    out = hit->second.second;
    return hit->second.first;
  }
  const css::CanvasFont parsed = css::css_parse_canvas_font(font);
  css::FontMetrics m;
  const std::uint32_t handle = services.open_font(parsed, m);
  // A failure is not cached, so the same font text asks the client again next time.
  if (handle == 0) {
    out = css::FontMetrics{};
    return 0;
  }
  // Runs before the metrics are stored and copied out, so that a later hit returns the same values
  // as this first call.
  css::split_em_box(parsed.size, m);
  state.fonts.by_text.try_emplace(std::string(font), handle, m);
  state.fonts.created.push_back(handle);
  out = m;
  return handle;
}

JsonValue answer_measure_text(QueryState& state, QueryServices& services, const JsonValue& query) {
  const JsonValue& f = sandbox::json_object_get_or_null(query, "font");
  const std::string_view font = f.is_string() ? std::string_view(f.as_string()) : "10px sans-serif";
  const std::string_view text = query_text(query, "text");
  // Trimming after the resolve could release the very handle that is about to be measured with.
  trim_canvas_font_cache(state, services);
  css::FontMetrics m;
  const std::uint32_t handle = resolve_canvas_font(state, services, font, m);
  // Without a handle the width is 0 and the client is not asked to measure.
  const float width = handle != 0 ? services.text_width(handle, text) : 0;
  // The actual box is estimated from the font's metrics, not from the glyphs of the text: an
  // ascent of 10 and a descent of 5 give 8 and 3 for any string.
  const float ascent_part = m.ascent * 0.8f, descent_part = m.descent * 0.6f;
  JsonValue r = JsonValue::object();
  sandbox::json_set_number(r, "width", width);
  sandbox::json_set_number(r, "actualBoundingBoxLeft", 0);
  sandbox::json_set_number(r, "actualBoundingBoxRight", width);
  sandbox::json_set_number(r, "actualBoundingBoxAscent", ascent_part);
  sandbox::json_set_number(r, "actualBoundingBoxDescent", descent_part);
  sandbox::json_set_number(r, "fontBoundingBoxAscent", m.ascent);
  sandbox::json_set_number(r, "fontBoundingBoxDescent", m.descent);
  sandbox::json_set_number(r, "emHeightAscent", m.em_ascent);
  sandbox::json_set_number(r, "emHeightDescent", m.em_descent);
  sandbox::json_set_number(r, "hangingBaseline", ascent_part);
  sandbox::json_set_number(r, "alphabeticBaseline", 0);
  sandbox::json_set_number(r, "ideographicBaseline", -m.descent);
  return r;
}

JsonValue answer_image_data(QueryState& state, const ShadowDocument& doc, QueryServices& services,
                            const JsonValue& query, const std::optional<QueryElement>& element) {
  const std::int32_t w = side_of(query, "w"), h = side_of(query, "h");
  // The product is taken in 64 bits. This return comes before the pending image is touched, so a
  // refused read leaves the earlier Base64 text in place.
  if (static_cast<std::int64_t>(w) * h > kPixelReadLimit) return error("too large");
  // Four bytes per pixel; at the pixel limit this is 67108864 bytes.
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  std::optional<std::string> pixels;
  if (const CanvasState* canvas = canvas_of(doc, element)) {
    pixels = services.canvas_pixels(canvas->number, origin_of(query, "x"), origin_of(query, "y"), w, h);
    // A buffer of any other size would not match the width and height in the answer, so it is
    // dropped and zeros are sent instead.
    if (pixels && pixels->size() != n) pixels.reset();
  }
  // Needed because append_zero_base64 adds to the text it is given.
  state.pending_image_base64.clear();
  if (pixels) {
    sandbox::base64_encode_into(*pixels, state.pending_image_base64);
  } else {
    append_zero_base64(n, state.pending_image_base64);
  }
  JsonValue r = JsonValue::object();
  sandbox::json_set_number(r, "width", w);
  sandbox::json_set_number(r, "height", h);
  return r;
}

JsonValue answer_canvas_call(const ShadowDocument& doc, const JsonValue& query,
                             const std::optional<QueryElement>& element) {
  const std::string_view method = query_text(query, "method");
  if (const CanvasState* canvas = canvas_of(doc, element)) {
    if (method == "toDataURL") return error("toDataURL unsupported by the folia renderer");
    const JsonValue& args = sandbox::json_object_get_or_null(query, "args");
    JsonValue answer;
    // The cast also yields null when the canvas holds no drawing at all, so both cases take the
    // branch below.
    if (const auto* drawing = dynamic_cast<const canvas::WidgetCanvasDrawing*>(canvas->drawing.get())) {
      canvas::canvas_query_answer(answer, drawing->context, method, args);
    } else {
      // A canvas nothing has drawn on: the default drawing state.
      canvas::CanvasContext fresh;
      fresh.canvas_id = canvas->number;
      // Negative sides become 0 before the unsigned cast; -1 would otherwise turn into 4294967295.
      fresh.width = static_cast<std::uint32_t>(std::max(canvas->width, 0));
      fresh.height = static_cast<std::uint32_t>(std::max(canvas->height, 0));
      canvas::canvas_query_answer(answer, fresh, method, args);
    }
    return answer;
  }
  // From here on there is no canvas. These methods return plain defaults: no dashes, the identity
  // transform, and no point inside a path; other methods get an error.
  if (method == "getLineDash") return JsonValue::array();
  if (method == "getTransform") {
    JsonValue a = JsonValue::array();
    for (double v : {1, 0, 0, 1, 0, 0}) sandbox::json_array_push(a, JsonValue(v));
    return a;
  }
  if (method == "isPointInPath" || method == "isPointInStroke") return JsonValue(false);
  return error("no canvas");
}

}  // namespace shadow::queries
