// Input services over hand-made shadow trees: no laid-out document, hit
// testing from a list of rectangles (the last one added on top), a settable
// clock, cursor text and image answers, and fixed-width text.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "events/input_services.h"
#include "events/input_state.h"
#include "shadow/shadow_tree.h"
#include "shadow/testing/plain_context.h"

namespace events::testing {

struct HitBox {
  std::int64_t node = 0;
  double x = 0, y = 0, width = 0, height = 0;
};

class FakeServices final : public InputServices {
 public:
  explicit FakeServices(InputState& input, shadow::ShadowDocument& doc) : input_(input), doc_(doc) {}

  double clock = 1000;
  std::vector<HitBox> boxes;
  std::string cursor;
  std::map<std::string, shadow::ImageSourceState> images;
  std::map<std::uint64_t, std::optional<folia::Matrix2D>> layers;
  std::uint32_t policy = 0;
  float advance = 10;  // per byte
  int redraws = 0;

  double now_ms() override { return clock; }
  void open_input_frame() override {}
  void close_input_frame() override {}
  document::WidgetDocument* layout() override { return nullptr; }
  std::int64_t element_at_point(double x, double y, EventOrigin* origin) override;
  void dispatch_pointer_event(std::string_view type, std::int64_t target, const PointerRecord&, int phase,
                              std::vector<JsonValue>& out, EventOrigin origin) override;
  void update_pass() override { doc_.render_pending = false; }
  void close_update_frame() override {}
  void restyle_after_input() override {}
  void set_redraw() override { ++redraws; }
  void set_edited_node(std::int64_t) override {}
  std::optional<folia::Matrix2D> layer_transform_at(std::uint64_t layer, double) override;
  void flush_observations(std::vector<JsonValue>&) override {}
  void emit_size_events(std::vector<JsonValue>&) override {}
  void note_press(std::int64_t, double, double) override {}
  std::string cursor_text() override { return cursor; }
  std::vector<std::string> take_container_diagnostics() override { return {}; }
  float font_size(std::uint64_t) override { return 0; }
  float text_width(std::string_view text, std::uint64_t) override { return advance * static_cast<float>(text.size()); }
  shadow::ImageSourceState image_state(std::string_view source) override;
  std::uint32_t gesture_touch_policy(std::int64_t) override { return policy; }

 private:
  InputState& input_;
  shadow::ShadowDocument& doc_;
};

// A shadow document built from node operations (a JSON array).
shadow::ShadowDocument tree_from_ops(std::string_view ops);
JsonValue json(std::string_view text);
// The records' event types (or the record type for non-events), space-separated.
std::string types_of(const std::vector<JsonValue>& out);

}  // namespace events::testing
