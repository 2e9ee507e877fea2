// A laid-out widget document for the query tests: shadow operations through
// the document script, the page laid out through the document entry, and
// renderer services answered by a fake.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/document_entry.h"
#include "document/testing/fake_client.h"
#include "shadow/queries/layout_queries.h"
#include "shadow/testing/document_script.h"

namespace shadow::queries::testing {

// A reader over hand-made records.
class FakeAnimations final : public AnimationReader {
 public:
  struct Transition {
    std::string property, easing;
    TransitionTiming timing;
  };
  struct Animation {
    std::string name, direction = "normal", fill = "none", easing = "ease";
    AnimationTiming timing;
  };
  std::map<std::int64_t, std::vector<Transition>> transition_list;
  std::map<std::int64_t, std::vector<Animation>> animation_list;
  std::vector<std::string> keyframes;
  std::map<std::pair<std::int64_t, std::string>, AnimationControl> controls;
  std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>> values;

  void transitions(std::int64_t id,
                   const std::function<void(std::string_view, const TransitionTiming&)>& visit) const override;
  void animations(std::int64_t id, const std::function<void(const AnimationTiming&)>& visit) const override;
  bool keyframes_empty() const override { return keyframes.empty(); }
  bool has_keyframes(std::string_view name) const override;
  std::optional<AnimationControl> control(std::int64_t id, std::string_view key) const override;
  std::vector<std::pair<std::string, std::string>> current_values(std::int64_t id, double) const override;
  std::optional<std::string> value_text(std::int64_t id, std::string_view property) const override;
};

// Fonts follow the test font model: advance floor(0.6 s + 0.5), ascent
// floor(0.8 s + 0.5), descent floor(0.2 s + 0.5), em-height 0; the family
// "none" opens nothing.
class FakeServices final : public QueryServices {
 public:
  document::WidgetDocument* wd = nullptr;
  double clock_ms = 0;
  std::int32_t height = 77;
  std::int64_t point_answer = 0;
  std::vector<std::pair<double, double>> points;
  const AnimationReader* reader = &no_animations();
  std::optional<FontResolverFn> shared;
  std::vector<std::string> opened;  // "family size weight italic"
  std::vector<std::uint32_t> released;
  std::map<std::uint32_t, float> sizes;
  std::uint32_t next_font = 1;
  std::optional<std::string> pixel_answer;
  std::vector<std::string> pixel_requests;

  double now_ms() override { return clock_ms; }
  document::WidgetDocument* layout() override { return wd; }
  double layout_width() override { return 320; }
  std::int32_t widget_height() override { return height; }
  double device_pixel_ratio() override { return 1.5; }
  std::int64_t element_at_point(double x, double y) override {
    points.emplace_back(x, y);
    return point_answer;
  }
  const AnimationReader& animations() override { return *reader; }
  const FontResolverFn* shared_font_resolver() override { return shared ? &*shared : nullptr; }
  std::uint32_t open_font(const css::CanvasFont& font, css::FontMetrics& out) override;
  float text_width(std::uint32_t font, std::string_view text) override;
  void release_font(std::uint32_t font) override { released.push_back(font); }
  std::optional<std::string> canvas_pixels(std::uint32_t canvas, std::int32_t x, std::int32_t y, std::int32_t w,
                                           std::int32_t h) override;
};

// The page of one ops batch (an array text), laid out at 320 x 600.
struct LaidOutPage {
  // A batch that does not run stops the program.
  explicit LaidOutPage(const std::string& ops);
  // Runs another batch and lays the page out again; the script's error, if any.
  std::string ops(const std::string& ops);
  sandbox::JsonValue ask(const std::string& query);
  std::string answer(const std::string& query);

  shadow::testing::DocumentScript script;
  document::testing::FakeClient client;
  std::unique_ptr<document::WidgetDocument> wd;
  document::DocumentBuildState build;
  FakeServices services;
  QueryState state;
};

}  // namespace shadow::queries::testing
