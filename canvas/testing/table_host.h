// A widget's canvas services for the tools and tests: the canvases in a table
// (the running one moved out of it, but still found as an image source), one
// font for every font text (ascent 10, descent 2, em box 8 and 2), 6 px per
// UTF-8 character, and a table of <img> sources.
#pragma once

#include <map>
#include <optional>

#include "canvas/context.h"

namespace canvas::testing {

class TableHost : public CanvasHost {
 public:
  std::map<std::int64_t, CanvasContext> canvases;
  std::map<std::int64_t, CanvasImageSource> images;
  std::int64_t running_node = 0;
  const CanvasContext* running = nullptr;
  std::uint32_t font_handle = 1;

  void for_each_other_canvas(const std::function<void(std::int64_t, const CanvasContext&)>& visit) const override {
    for (const auto& [node, c] : canvases) visit(node, c);
  }
  std::int64_t pixel_budget(std::uint32_t canvas_id) override {
    std::int64_t budget = kCanvasPixelLimit;
    for (const auto& [node, c] : canvases) {
      if (c.canvas_id != canvas_id) budget -= std::int64_t{c.width} * c.height;
    }
    return budget;
  }
  std::uint32_t font_create(std::string_view, CanvasFontMetrics& metrics) override {
    metrics = CanvasFontMetrics{};
    metrics.ascent = 10;
    metrics.descent = 2;
    metrics.em_ascent = 8;
    metrics.em_descent = 2;
    return font_handle;
  }
  float text_width(std::uint32_t, std::string_view utf8) override {
    std::size_t characters = 0;
    for (char ch : utf8) characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return 6.0f * static_cast<float>(characters);
  }
  std::optional<CanvasImageSource> image_lookup(std::int64_t node) override {
    if (running && node == running_node) return source_of(*running);
    if (auto it = canvases.find(node); it != canvases.end()) return source_of(it->second);
    if (auto it = images.find(node); it != images.end()) return it->second;
    return std::nullopt;
  }

 private:
  static CanvasImageSource source_of(const CanvasContext& c) {
    return {0, c.canvas_id, static_cast<float>(c.width), static_cast<float>(c.height)};
  }
};

}  // namespace canvas::testing
