// The renderer's side of the layout queries: its layout, sizes, clock, hit
// test and the client's font and pixel requests, as the queries ask them.
#pragma once

#include <optional>

#include "animations/query_reader.h"
#include "shadow/queries/query_services.h"

namespace renderer {

class Renderer;

class QueryPort final : public shadow::queries::QueryServices {
 public:
  explicit QueryPort(Renderer& r);
  double now_ms() override;
  document::WidgetDocument* layout() override;
  double layout_width() override;
  std::int32_t widget_height() override;
  double device_pixel_ratio() override;
  std::int64_t element_at_point(double x, double y) override;
  // The renderer's animation store, sampled on its clock.
  const shadow::queries::AnimationReader& animations() override { return reader_; }
  const shadow::queries::FontResolverFn* shared_font_resolver() override;
  std::uint32_t open_font(const css::CanvasFont& font, css::FontMetrics& out) override;
  float text_width(std::uint32_t font, std::string_view text) override;
  void release_font(std::uint32_t font) override;
  std::optional<std::string> canvas_pixels(std::uint32_t canvas, std::int32_t x, std::int32_t y, std::int32_t w,
                                           std::int32_t h) override;

 private:
  Renderer& r_;
  animations::StoreAnimationReader reader_;
  shadow::queries::FontResolverFn shared_;
};

}  // namespace renderer
