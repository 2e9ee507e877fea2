// A test container that records every drawing call as one line, over the
// oracle container's fonts, text widths and images, and checks that every
// layer, clip, filter group and picture a paint opens is closed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "folia/paint/paint_records.h"
#include "folia/testing/oracle_container.h"

namespace folia::testing {

class PaintRecordingContainer : public OracleContainer {
 public:
  std::vector<std::string> lines;
  // The key printed for an element of a layer or filter; "#N" without one.
  std::function<std::string(std::uint32_t)> element_key;
  // The fit hints answered by image address; empty for the others.
  std::map<std::string, std::string, std::less<>> fit_hints;
  // Every address the fit hint was asked for, in order.
  mutable std::vector<std::string> fit_hint_requests;

  // Open counts and the deepest nesting seen.
  std::int32_t open_layers = 0, open_clips = 0, open_filters = 0, open_pictures = 0;
  std::int32_t max_depth = 0;
  std::uint64_t calls = 0, layers = 0, clips = 0;
  std::vector<std::string> unbalanced;  // what closed more than it opened

  // Empties the lines and the counts (the kept pictures stay).
  void reset();
  // Notes anything still open; true when the paint was balanced.
  bool finish();

  FontRecord create_font(const FontDescription& description) override;
  std::string replaced_fit_hint(std::string_view name) const override;
  void draw_text(void* surface, std::string_view text, std::uint64_t font, WebColor color,
                 std::array<float, 4> rect) override;
  void draw_list_marker(void* target, const MarkerRecord& marker) override;
  void draw_image(void* target, const LayerPaintRecord& layer, std::string_view name,
                  std::string_view base_url) override;
  void draw_solid_fill(void* target, const LayerPaintRecord& layer, WebColor color) override;
  void draw_linear_gradient(void* target, const LayerPaintRecord& layer, const GradientRecord& g) override;
  void draw_radial_gradient(void* target, const LayerPaintRecord& layer, const GradientRecord& g) override;
  void draw_conic_gradient(void* target, const LayerPaintRecord& layer, const GradientRecord& g) override;
  void draw_borders(void* target, const BordersRecord& borders, const RenderRect& box, bool root) override;
  void push_clip(void* target, const RenderRect& box, const PaintRadii& radii) override;
  void pop_clip(void* target) override;
  void suspend_clips(void* target) override;
  void resume_clips(void* target) override;
  void draw_box_shadow(void* target, const RenderRect& box, const PaintRadii& radii,
                       const ShadowRecord& shadow) override;
  void push_clip_path(void* target, const SvgShape& shape) override;
  bool shape_contains_point(const SvgShape& shape, float x, float y) const override;
  void push_layer(void* target, const PaintLayer& layer) override;
  void paint_with_filter(void* target, const PaintFilter& filter, const PaintCallback& paint) override;
  void draw_backdrop_filter(void* target, const PaintFilter& backdrop) override;
  void draw_shape(void* target, const SvgShape& shape) override;
  void pop_layer(void* target) override;
  std::uint32_t draw_cached_picture(void* target, std::uint64_t id, const RenderRect& box,
                                    const PaintCallback& paint) override;

 private:
  void add(std::string line);
  void depth_changed();
  std::string font_text(std::uint64_t font) const;
  std::string key_of(std::uint32_t element) const;
  std::map<std::uint64_t, std::string> fonts_;
  std::map<std::uint64_t, bool> pictures_;
  std::vector<std::int32_t> suspended_;  // open clips set aside, per suspension
};

// Line pieces, shared with the dump tool.
std::string paint_colour_text(const WebColor& c);
std::string paint_radii_text(const PaintRadii& r);  // " radii ..." or empty
std::string paint_path_text(const SvgPath& path);

}  // namespace folia::testing
