// The measuring-only container: a layout-engine embedder with fixed
// answers that measures no text and loads no images, for documents that
// only need styles (the cursor document). Its media features come from its
// state {device pixel ratio, width, height}.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "folia/css/document_container.h"
#include "folia/widget/container_defaults.h"

namespace folia {

// The answer of create_font(float): every number in it is derived from the requested size or is a
// constant, and no font is looked up. The FontDescription overload builds a FontRecord of its own
// and does not go through this type.
struct MeasuringFontRecord {
  std::uint64_t handle = 0;
  std::array<float, 4> metrics{};
  float half_a = 0;
  float half_b = 0;
  std::uint32_t value = 0;
  bool flag = false;
};

// Holds only the pixel ratio and the size. Every answer comes from these, from an argument or from
// a constant, and nothing is cached. Several interface overrides forward to the plain members, so
// a change to zero32 or call_with reaches each slot that shares it.
class MeasuringContainer : public DocumentContainer {
 public:
  MeasuringContainer(double device_pixel_ratio, double width, std::int32_t height)
      : dpr_(device_pixel_ratio), width_(width), height_(height) {}

  // Replaces all three values together. The next media or viewport question reads them, but no
  // document is told of the change from here.
  void set_state(double device_pixel_ratio, double width, std::int32_t height) {
    dpr_ = device_pixel_ratio;
    width_ = width;
    height_ = height;
  }

  std::string resolve_color_name(std::string_view) const override { return container_empty_text(); }  // 0
  float pt_to_px(float points) const override { return container_points_to_pixels(points); }           // 1
  float get_default_font_size() const override { return container_default_font_size(); }               // 2
  // The string passed by reference is left unwritten; only the empty text comes back.
  std::string import_css(std::string_view, std::string&) override { return container_empty_text(); }  // 3
  MediaFeatures get_media_features() const override {  // 4
    return measuring_media_features(dpr_, width_, height_);
  }
  // This and the next two answers are true for all input, so the container itself filters out no
  // at-rule, declaration or element.
  bool at_rule_supported(std::string_view) const override { return true; }              // 5
  bool accept_declaration(std::string_view, const CssTokens&) const override { return true; }  // 6
  bool element_allowed(std::string_view, bool, const std::map<std::string, std::string>&) override {  // 7
    return true;
  }
  void report_limit(std::string_view, std::uint32_t, std::uint32_t, std::uint64_t) override {}  // 8
  // 9: the layout engine's default splitter, unchanged.
  void set_base_url(std::optional<std::string_view>) override {}  // 10
  void set_caption(std::string_view) override {}                  // 11
  void link_element(std::uint32_t) override {}                    // 12

  // The slots the interface does not declare yet.
  MeasuringFontRecord create_font(float size) const {  // 13
    // A size of 16 gives metrics {16, 16, 16, 0} and halves of 8. The handle is 1 for every size,
    // so it cannot tell two fonts apart.
    return MeasuringFontRecord{1, {size, size, size, 0}, size / 2, size / 2, 0, true};
  }
  float text_width(std::string_view) const { return 0; }                       // 14 and 26
  std::string default_font_family() const { return "-apple-system, system-ui, sans-serif"; }  // 15
  std::array<std::string, 2> language() const override { return {"en", ""}; }  // 18
  std::array<float, 3> viewport_size() const {                                 // 20
    // The width sits at index 1 here but at index 2 in get_viewport, which starts with two zeros;
    // the two arrays are not interchangeable.
    return {0, static_cast<float>(width_), static_cast<float>(height_)};
  }
  std::array<float, 2> zero_pair() const { return {0, 0}; }                    // 21
  std::string empty_text() const { return container_empty_text(); }            // 22
  std::string replaced_fit_hint(std::string_view) const override { return empty_text(); }
  std::uint64_t zero64() const { return 0; }                                   // 23
  std::uint32_t zero32() const { return 0; }                                   // 24, 48, 50 and 53
  template <class T>
  T pass_through(T third) const { return third; }                              // 25
  // Runs the callback at once and hands back its result. Both parameters are taken by value, so
  // the callback is copied for the call.
  template <class A, class F>
  auto call_with(A fourth, F fifth) const { return fifth(fourth); }            // 44 and 49
  std::uint64_t fixed_value() const { return 0xFF'FF7A'0000ull; }              // 51
  // The drawing slots the interface declares, answered by the members above.
  void paint_with_filter(void* target, const PaintFilter&, const PaintCallback& paint) override {
    // The filter is ignored, but the paint callback still runs on the target, so whatever it does
    // besides drawing still happens.
    call_with(target, paint);  // 44
  }
  // Unlike the two paint slots around it, this one never runs the callback; the caller gets only
  // the 0.
  std::uint32_t draw_cached_picture(void*, std::uint64_t, const RenderRect&,
                                    const PaintCallback&) override {
    return zero32();  // 48
  }
  void run_paint_callback(void* target, const PaintCallback& paint) override {
    call_with(target, paint);  // 49
  }
  bool form_controls_alternate_style() const override { return zero32() != 0; }  // 50
  WebColor accent_color() const override {                                // 51: the bytes of fixed_value
    const std::uint64_t v = fixed_value();
    // Byte 0 is the lowest: 0xFFFF7A0000 splits into 0x00, 0x00, 0x7A, 0xFF, 0xFF, passed in that
    // order.
    const auto byte = [v](int i) { return static_cast<std::uint8_t>(v >> (8 * i)); };
    return WebColor{byte(0), byte(1), byte(2), byte(3), byte(4)};
  }
  // The measuring answers of the slots the interface declares.
  FontRecord create_font(const FontDescription& d) override {  // 13
    const float s = d.size;
    return FontRecord{1, FontMetrics{s, s, s, 0, s / 2, s / 2, 0, 0, 1}};
  }
  // The call with one argument selects the non-virtual overload, so this does not recurse. The
  // second argument plays no part in the width.
  float text_width(std::string_view text, std::uint64_t) override { return this->text_width(text); }  // 14
  void transform_text(std::string&, int) override {}                                                  // 17
  std::array<float, 4> get_viewport() const override {                                                // 20
    return {0, 0, static_cast<float>(width_), static_cast<float>(height_)};
  }
  bool defers_text_width() override { return zero32() != 0; }  // 24
  // 16, 19, 27 to 41, 43, 45 to 47, 52, 54 and 55 have no effect.

 private:
  double dpr_;
  double width_;
  std::int32_t height_;
};

}  // namespace folia
