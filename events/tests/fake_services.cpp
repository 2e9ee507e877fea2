/*
 * Answers input queries from containers the tests fill by hand, and turns JSON text into trees and
 * records into short strings for comparison. Hit tests, layers and images are lookups that fall
 * back to an empty answer, while pointer events go on to dispatch_pointer_record with the input
 * state and document the fake refers to. Both must therefore outlive the fake.
 */
#include "events/tests/fake_services.h"

#include <gtest/gtest.h>

#include "events/pointer_input.h"
#include "shadow/node_ops.h"

namespace events::testing {

std::int64_t FakeServices::element_at_point(double x, double y, EventOrigin* origin) {
  // Searches backwards so that later boxes win. Right and bottom edges are outside: a box at 0
  // with width 100 holds 99.9 but not 100.
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
    if (x >= it->x && x < it->x + it->width && y >= it->y && y < it->y + it->height) {
      if (origin != nullptr) *origin = {static_cast<float>(it->x), static_cast<float>(it->y)};
      return it->node;
    }
  }
  return 0;
}

void FakeServices::dispatch_pointer_event(std::string_view type, std::int64_t target, const PointerRecord& r,
                                          int phase, std::vector<JsonValue>& out, EventOrigin origin) {
  dispatch_pointer_record(input_, doc_, type, target, r, phase, out, origin);
}

std::optional<folia::Matrix2D> FakeServices::layer_transform_at(std::uint64_t layer, double) {
  const auto it = layers.find(layer);
  return it == layers.end() ? std::nullopt : it->second;
}

shadow::ImageSourceState FakeServices::image_state(std::string_view source) {
  const auto it = images.find(std::string(source));
  return it == images.end() ? shadow::ImageSourceState{} : it->second;
}

JsonValue json(std::string_view text) {
  std::optional<JsonValue> v = sandbox::json_parse(text);
  // Records a failure without ending the test, so bad text goes on as a default JsonValue.
  EXPECT_TRUE(v) << text;
  return v.value_or(JsonValue());
}

shadow::ShadowDocument tree_from_ops(std::string_view ops) {
  shadow::ShadowDocument doc = shadow::new_shadow_document();
  shadow::testing::PlainOperationContext context;
  std::vector<JsonValue> violations;
  shadow::apply_node_ops(doc, json(ops), context, violations);
  EXPECT_TRUE(violations.empty());
  return doc;
}

std::string types_of(const std::vector<JsonValue>& out) {
  std::string s;
  for (const JsonValue& r : out) {
    const JsonValue* ev = sandbox::json_object_get(r, "ev");
    const JsonValue& named = ev != nullptr ? *ev : r;
    if (!s.empty()) s += ' ';
    const JsonValue* type = sandbox::json_object_get(named, "type");
    // A record without a string type still adds a question mark, so places in the result match the
    // input.
    s += type != nullptr && type->is_string() ? type->as_string() : std::string("?");
  }
  return s;
}

}  // namespace events::testing
