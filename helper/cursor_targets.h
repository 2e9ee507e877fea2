// The cursor target index (widget node ids to the cursor document's
// elements, from their data-qwid attributes) and the measuring container the
// cursor document is laid out through: it answers the layout engine's
// embedder questions without measuring text or loading images.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "folia/css/document_container.h"
#include "folia/css/selector.h"
#include "folia/names/string_id.h"

namespace helper {

inline constexpr std::string_view kNodeIdAttribute = "data-qwid";
inline constexpr std::string_view kNodeIdSelector = "[data-qwid]";
inline constexpr std::uint32_t kFirstNonElementKind = 23;

// A data-qwid value as a node id: blanks, one sign, decimal digits up to the
// first other byte (or NUL), saturated at the signed 64-bit limits.
std::int64_t parse_node_id(std::string_view value);

// One element the selector matched, as the index rebuild reads it.
struct MatchedElement {
  std::uint32_t index = 0;
  std::uint32_t kind = 0;                // kFirstNonElementKind and above are not elements
  bool has_attributes = false;
  std::optional<std::string> node_id;    // the data-qwid value, when present
};

using CursorTargetIndex = std::unordered_map<std::int64_t, std::uint32_t>;
using ElementMatcher = std::function<std::vector<MatchedElement>(const folia::CssSelector&)>;

// Empties the index and, when the document has a layout and the selector
// parses, refills it; a repeated id keeps the later element.
void rebuild_cursor_targets(CursorTargetIndex& index, bool has_layout, folia::StringIdTable& names, int quirks,
                            const ElementMatcher& match);

struct FontRecord {
  std::uint64_t handle = 0;
  std::array<float, 4> metrics{};
  float half_a = 0;
  float half_b = 0;
  std::uint32_t value = 0;
  bool flag = false;
};

class MeasuringContainer : public folia::DocumentContainer {
 public:
  MeasuringContainer(double device_pixel_ratio, double width, std::int32_t height)
      : dpr_(device_pixel_ratio), width_(width), height_(height) {}

  std::string resolve_color_name(std::string_view) const override { return {}; }       // 0
  float pt_to_px(float points) const override { return points * 96.0f / 72.0f; }       // 1
  float get_default_font_size() const override { return 16; }                          // 2
  std::string import_css(std::string_view, std::string&) override { return {}; }       // 3
  folia::MediaFeatures get_media_features() const override;                             // 4
  bool at_rule_supported(std::string_view) const override { return true; }              // 5
  bool accept_declaration(std::string_view, const folia::CssTokens&) const override { return true; }  // 6
  bool element_allowed(std::string_view, bool, const std::map<std::string, std::string>&) override {  // 7
    return true;
  }
  void report_limit(std::string_view, std::uint32_t, std::uint32_t, std::uint64_t) override {}  // 8
  // 9: the layout engine's default splitter, unchanged.
  void set_base_url(std::optional<std::string_view>) override {}  // 10
  void set_caption(std::string_view) override {}                  // 11
  void link_element(std::uint32_t) override {}                    // 12

  // The slots the interface does not declare yet.
  FontRecord create_font(float size) const;                                    // 13
  float text_width(std::string_view) const { return 0; }                       // 14 and 26
  std::string default_font_family() const { return "-apple-system, system-ui, sans-serif"; }  // 15
  struct Language {
    std::string text = "en";
    std::array<std::uint32_t, 3> words = {0, 1, 0};
  };
  Language language() const { return {}; }                                     // 18
  std::array<float, 3> viewport_size() const {                                 // 20
    return {0, static_cast<float>(width_), static_cast<float>(height_)};
  }
  std::array<float, 2> zero_pair() const { return {0, 0}; }                    // 21
  std::string empty_text() const { return {}; }                                // 22
  std::uint64_t zero64() const { return 0; }                                   // 23
  std::uint32_t zero32() const { return 0; }                                   // 24, 48, 50 and 53
  template <class T>
  T pass_through(T third) const { return third; }                              // 25
  template <class A, class F>
  auto call_with(A fourth, F fifth) const { return fifth(fourth); }            // 44 and 49
  std::uint64_t fixed_value() const { return 0xFF'FF7A'0000ull; }              // 51
  // 16, 17, 19, 27 to 41, 43, 45 to 47, 52, 54 and 55 have no effect.

 private:
  double dpr_;
  double width_;
  std::int32_t height_;
};

}  // namespace helper
