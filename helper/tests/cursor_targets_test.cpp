#include "helper/cursor_targets.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "folia/paint/paint_records.h"

namespace helper {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(CursorTargets, NodeIdValues) {
  const std::pair<std::string, std::int64_t> cases[] = {
      {"  -42abc", -42},
      {"abc", 0},
      {"", 0},
      {"+7", 7},
      {"\t\n\v\f\r 12", 12},
      {std::string("5\0" "9", 3), 5},
      {std::string(30, '9'), kMax},
      {"-" + std::string(30, '9'), kMin},
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},
      {"-9223372036854775808", kMin},
      {"-9223372036854775809", kMin},
      {"- 4", 0},
  };
  for (const auto& [value, id] : cases) EXPECT_EQ(parse_node_id(value), id) << value;
}

TEST(CursorTargets, MeasuringContainerAnswers) {
  MeasuringContainer c(2, 320, 480);
  std::string base;
  EXPECT_EQ(c.resolve_color_name("red"), "");
  EXPECT_FLOAT_EQ(c.pt_to_px(72), 96);
  EXPECT_EQ(c.get_default_font_size(), 16);
  EXPECT_EQ(c.import_css("a.css", base), "");
  const folia::MediaFeatures m = c.get_media_features();
  EXPECT_EQ(m.media_type, 3);
  EXPECT_EQ(m.width, 320);
  EXPECT_EQ(m.height, 480);
  EXPECT_EQ(m.device_width, 320);
  EXPECT_EQ(m.device_height, 480);
  EXPECT_EQ(m.color, 8);
  EXPECT_EQ(m.color_index, 256);
  EXPECT_EQ(m.monochrome, 0);
  EXPECT_EQ(m.resolution, 192);
  EXPECT_TRUE(c.at_rule_supported("x"));
  EXPECT_TRUE(c.accept_declaration("x", {}));
  EXPECT_TRUE(c.element_allowed("div", false, {}));
  std::vector<std::string> pieces;
  c.split_text("a b", [&](std::string_view p, bool) { pieces.emplace_back(p); });
  EXPECT_EQ(pieces, (std::vector<std::string>{"a", " ", "b"}));
  const FontRecord f = c.create_font(12);
  EXPECT_EQ(f.handle, 1u);
  EXPECT_EQ(f.metrics, (std::array<float, 4>{12, 12, 12, 0}));
  EXPECT_EQ(f.half_a, 6);
  EXPECT_EQ(f.half_b, 6);
  EXPECT_EQ(f.value, 0u);
  EXPECT_TRUE(f.flag);
  EXPECT_EQ(c.text_width("abc"), 0);
  EXPECT_EQ(c.default_font_family(), "-apple-system, system-ui, sans-serif");
  EXPECT_EQ(c.language(), (std::array<std::string, 2>{"en", ""}));
  EXPECT_EQ(c.replaced_fit_hint("a.svg"), "");
  EXPECT_EQ(c.viewport_size(), (std::array<float, 3>{0, 320, 480}));
  EXPECT_EQ(c.zero_pair(), (std::array<float, 2>{0, 0}));
  EXPECT_EQ(c.pass_through(7), 7);
  EXPECT_EQ(c.call_with(3, [](int x) { return x * 2; }), 6);
  EXPECT_EQ(c.fixed_value(), 0xFFFF7A0000ull);
  int ran = 0;
  const folia::PaintCallback paint = [&ran](void*) { ++ran; };
  c.paint_with_filter(nullptr, folia::PaintFilter{}, paint);
  c.run_paint_callback(nullptr, paint);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(c.draw_cached_picture(nullptr, 1, folia::RenderRect{0, 0, 5, 5}, paint), 0u);
  EXPECT_EQ(ran, 2);
  EXPECT_FALSE(c.form_controls_alternate_style());
  EXPECT_EQ(c.accent_color(), folia::WebColor::rgba(0, 122, 255, 255));
  // Through the interface: a measuring font, no transform, widths 0.
  folia::DocumentContainer& dc = c;
  folia::FontDescription d;
  d.size = 10;
  const folia::FontRecord font = dc.create_font(d);
  EXPECT_EQ(font.handle, 1u);
  EXPECT_EQ(font.metrics, (folia::FontMetrics{10, 10, 10, 0, 5, 5, 0, 0, 1}));
  std::string text = "ab cd";
  dc.transform_text(text, 2);
  EXPECT_EQ(text, "ab cd");
  EXPECT_EQ(dc.text_width("ab", 1), 0);
  EXPECT_FALSE(dc.defers_text_width());
  EXPECT_EQ(dc.get_viewport(), (std::array<float, 4>{0, 0, 320, 480}));
}

}  // namespace
}  // namespace helper
