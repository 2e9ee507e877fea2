/*
 * Runs the layout query for a node's animations against a real AnimationStore through
 * StoreAnimationReader. The test fills the store from style declarations, wraps it in a reader,
 * hands that to stub query services and compares the JSON answer. The store keeps seconds, the
 * answer has milliseconds. Two clocks are involved: the listing takes the current time from the
 * services, while value_text uses the clock given to the reader.
 */
#include "animations/query_reader.h"

#include <gtest/gtest.h>

#include "animations/style_pass.h"
#include "shadow/queries/layout_queries.h"
#include "shadow/testing/document_script.h"

namespace animations {
namespace {

// Services with no layout: only the clock and the reader are asked.
class ClockOnly final : public shadow::queries::QueryServices {
 public:
  // Keeps a reference, so the reader must be created before this object and outlive it.
  explicit ClockOnly(const shadow::queries::AnimationReader& reader) : reader_(reader) {}
  double ms = 0;
  double now_ms() override { return ms; }
  document::WidgetDocument* layout() override { return nullptr; }
  double layout_width() override { return 0; }
  std::int32_t widget_height() override { return 0; }
  double device_pixel_ratio() override { return 1; }
  std::int64_t element_at_point(double, double) override { return 0; }
  const shadow::queries::AnimationReader& animations() override { return reader_; }
  const shadow::queries::FontResolverFn* shared_font_resolver() override { return nullptr; }
  std::uint32_t open_font(const css::CanvasFont&, css::FontMetrics&) override { return 0; }
  float text_width(std::uint32_t, std::string_view) override { return 0; }
  void release_font(std::uint32_t) override {}
  std::optional<std::string> canvas_pixels(std::uint32_t, std::int32_t, std::int32_t, std::int32_t,
                                           std::int32_t) override {
    return std::nullopt;
  }

 private:
  const shadow::queries::AnimationReader& reader_;
};

TEST(StoreAnimationReader, TheListingQueryReadsTheStore) {
  shadow::testing::DocumentScript script;
  std::string out;
  ASSERT_FALSE(script.run_script(
      R"({"type":"ops","ops":[{"op":"el","id":2,"adopt":"body"},{"op":"el","id":1,"tag":"div"},{"op":"ins","id":1,"parent":2}]})",
      false, out));
  AnimationStore store;
  std::string key;
  const ValueMap first{{"animation", "missing 1s, f 2s linear infinite"}, {"opacity", "1"},
                       {"transition", "opacity 1s ease-in 0.5s"}};
  ValueMap second = first;
  second["opacity"] = "0";
  refresh_keyframes(store, key, StyleTextSource({"@keyframes f{from{width:0px}to{width:10px}}"}));
  collect_style_animations(store, {{1, first}}, 0);
  // The changed opacity starts the transition at 3 s while f keeps running from 0, as the origins
  // 3000 and 0 below show.
  collect_style_animations(store, {{1, second}}, 3);
  double now_s = 3.5;
  // The lambda refers to now_s itself, so the variable must outlive the reader. If the listing
  // used this clock, the transition would be at 500 instead of 1000.
  StoreAnimationReader reader(store, [&] { return now_s; });
  ClockOnly services(reader);
  services.ms = 4000;
  shadow::queries::QueryState state;
  const std::optional<sandbox::JsonValue> query = sandbox::json_parse(R"({"q":"anims","id":1})");
  // The animation without keyframes is left out, yet f keeps index 1, its place in the declared
  // list. The transition's current time is 4000 - 3000 = 1000, delay included. JSON has no
  // infinity, so endless iterations become null. Comparing text also fixes the order of the keys.
  EXPECT_EQ(sandbox::json_to_string(shadow::queries::answer_layout_query(state, script.document, services, *query)),
            R"({"list":[{"kind":"transition","id":1,"name":"opacity","index":0,"origin":3000,"currentTime":1000,)"
            R"("playbackRate":1,"paused":false,"duration":1000,"delay":500,"iterations":1,"direction":"normal",)"
            R"("fill":"backwards","easing":"ease-in"},)"
            R"({"kind":"animation","id":1,"name":"f","index":1,"origin":0,"currentTime":4000,"playbackRate":1,)"
            R"("paused":false,"duration":2000,"delay":0,"direction":"normal","fill":"none","easing":"linear",)"
            R"("iterations":null}]})");
  store.overrides[1]["transition:opacity"].cancelled = true;
  store.overrides[1]["animation:f"].hold_time = 0.5;
  const sandbox::JsonValue held = shadow::queries::answer_layout_query(state, script.document, services, *query);
  // list points into held, so held has to stay alive as a named value. The cancelled transition
  // drops out of it, and the hold of 0.5 s is reported as 500 ms whatever the clock says.
  const sandbox::JsonValue& list = *sandbox::json_object_get(held, "list");
  ASSERT_EQ(list.as_array().size(), 1u);
  EXPECT_EQ(sandbox::json_object_get(list.as_array()[0], "currentTime")->as_number(), 500);
  // The value text follows the reader's clock.
  EXPECT_EQ(reader.value_text(1, "opacity"), std::nullopt);
  // f animates width alone, so with the transition cancelled width has a value text and opacity
  // has none.
  EXPECT_TRUE(reader.value_text(1, "width").has_value());
  EXPECT_EQ(reader.value_text(2, "width"), std::nullopt);
}

}  // namespace
}  // namespace animations
