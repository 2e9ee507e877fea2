// The client requests of the document side: open a font, measure a text,
// describe an image and read canvas pixels. Each runs one request-answer
// exchange under the renderer end's lock. None fails towards its caller: a
// failure gives the empty result and latches the end's first failure, after
// which nothing more is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "remote/renderer_end.h"

namespace document {

// The largest image source one request carries.
inline constexpr std::uint64_t kMaxImageSourceBytes = 4'194'304;
// The largest canvas block a request may name: each side and the pixel count.
inline constexpr std::uint32_t kMaxCanvasSide = 8'192;
inline constexpr std::uint64_t kMaxCanvasPixels = 16'777'216;

// The largest pixel block that fits an answer: the message cap less the
// answer's seven header bytes.
std::uint64_t max_pixel_bytes(const remote::RendererEnd& end);

// The seven values of a face's metrics, in the answer's order.
struct ClientMetrics {
  float ascent = 0, descent = 0, line_height = 0, x_height = 0, fifth = 0, em_ascent = 0, em_descent = 0;
};

// The client's font id (0 on failure); the metrics are written on success.
std::uint32_t client_open_font(remote::RendererEnd& end, std::string_view family, std::string_view features,
                               float size, std::int32_t weight, std::uint8_t italic, ClientMetrics& out);
// The same without a feature text; a non-empty one is past the caps.
std::uint32_t client_open_canvas_font(remote::RendererEnd& end, std::string_view family, std::string_view features,
                                      float size, std::int32_t weight, std::uint8_t italic, ClientMetrics& out);
// The width of a text in a client font; 0 on failure.
float client_text_width(remote::RendererEnd& end, std::uint32_t font, std::string_view text);
// True when the client accepted the picture (status 1). The size is written
// whenever an answer decoded. A source past kMaxImageSourceBytes is not sent
// and records no failure.
bool client_image(remote::RendererEnd& end, std::uint32_t request, std::string_view source, float& width,
                  float& height);
// The pixel bytes (empty with status 0), or none. A block whose answer could
// not fit a message is not asked for and records no failure.
std::optional<std::string> client_canvas_pixels(remote::RendererEnd& end, std::uint32_t canvas, std::int32_t x,
                                                std::int32_t y, std::uint32_t width, std::uint32_t height);
// Operation 5 of the renderer's text services.
float services_text_width(remote::RendererEnd& end, std::uint32_t font, std::string_view text);

}  // namespace document
