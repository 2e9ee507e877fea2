// What the layout queries need of the renderer: its layout, clock and sizes,
// the hit test, the animation state and the client's font and pixel requests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "css/canvas_font.h"
#include "css/font_metrics.h"
#include "document/widget_document.h"

namespace shadow::queries {

// Times in seconds.
struct TransitionTiming {
  double duration = 0, delay = 0, start_time = 0;
  std::string_view easing;
};
struct AnimationTiming {
  std::string_view name, direction, fill, easing;
  double duration = 0, delay = 0;
  double iterations = 1;  // may be +infinity
  double start_time = 0, start_shift = 0;
  std::optional<double> paused_at;
  bool paused = false;  // the play-state flag
};
// The script's control of one transition or animation.
struct AnimationControl {
  std::optional<double> start_time, hold_time;
  double playback_rate = 1;
  bool cancelled = false;
};

class AnimationReader {
 public:
  virtual ~AnimationReader() = default;
  // In property-name order.
  virtual void transitions(std::int64_t id,
                           const std::function<void(std::string_view property, const TransitionTiming&)>& visit)
      const = 0;
  // In the element's list order, with or without keyframes.
  virtual void animations(std::int64_t id, const std::function<void(const AnimationTiming&)>& visit) const = 0;
  virtual bool keyframes_empty() const = 0;
  virtual bool has_keyframes(std::string_view name) const = 0;
  // Key: "transition:" + property or "animation:" + name.
  virtual std::optional<AnimationControl> control(std::int64_t id, std::string_view key) const = 0;
  // The element's animated and transitioning values at that time.
  virtual std::vector<std::pair<std::string, std::string>> current_values(std::int64_t id, double seconds) const = 0;
  virtual std::optional<std::string> value_text(std::int64_t id, std::string_view property) const = 0;
};

// A reader over no animation state at all.
const AnimationReader& no_animations();

// The host's shared font resolver: a CSS font text to a client font handle
// (0 for none) with its metrics.
using FontResolverFn = std::function<std::uint32_t(std::string_view font, css::FontMetrics& out)>;

class QueryServices {
 public:
  virtual ~QueryServices() = default;
  virtual double now_ms() = 0;
  // Null when no document is laid out.
  virtual document::WidgetDocument* layout() = 0;
  virtual double layout_width() = 0;
  virtual std::int32_t widget_height() = 0;  // the size events' innerHeight
  virtual double device_pixel_ratio() = 0;
  // The topmost element's id at a point in widget coordinates; 0 for none.
  virtual std::int64_t element_at_point(double x, double y) = 0;
  virtual const AnimationReader& animations() = 0;
  // Null until the host installs its resolver.
  virtual const FontResolverFn* shared_font_resolver() = 0;
  // 0 for none; `out` is filled on success.
  virtual std::uint32_t open_font(const css::CanvasFont& font, css::FontMetrics& out) = 0;
  virtual float text_width(std::uint32_t font, std::string_view text) = 0;
  virtual void release_font(std::uint32_t font) = 0;
  virtual std::optional<std::string> canvas_pixels(std::uint32_t canvas, std::int32_t x, std::int32_t y,
                                                   std::int32_t w, std::int32_t h) = 0;
};

}  // namespace shadow::queries
