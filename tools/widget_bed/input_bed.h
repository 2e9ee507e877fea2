// The input bed: a renderer stand-in for tests and tools. It keeps one
// widget's shadow document, lays it out through a widget document over the
// fake client, hit-tests from the root, and answers the input side's
// services with an injected clock. It also answers the widget's layout
// queries and keeps the renderer's bookkeeping after node operations.
// Commands come one per line; each command's handler appends its output
// lines.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_entry.h"
#include "document/testing/fake_client.h"
#include "document/widget_document.h"
#include "events/input_services.h"
#include "events/input_state.h"
#include "helper/size_events.h"
#include "shadow/queries/query_services.h"
#include "shadow/queries/query_state.h"
#include "shadow/shadow_tree.h"
#include "shadow/testing/plain_context.h"

namespace widget_bed {

using sandbox::JsonValue;

class InputBed;
// A command's handler: the text after the command word; output lines go to `out`.
using BedCommand = std::function<void(InputBed&, std::string_view args, std::string& out)>;

// The layout queries' services over the bed: its clock, layout, sizes and
// hit test, no animations and no shared font resolver. Canvas fonts go to
// the fake client; pixel reads answer none.
class BedQueryServices final : public shadow::queries::QueryServices {
 public:
  explicit BedQueryServices(InputBed& bed) : bed_(bed) {}
  double now_ms() override;
  document::WidgetDocument* layout() override;
  double layout_width() override;
  std::int32_t widget_height() override;
  double device_pixel_ratio() override;
  std::int64_t element_at_point(double x, double y) override;
  const shadow::queries::AnimationReader& animations() override;
  const shadow::queries::FontResolverFn* shared_font_resolver() override { return nullptr; }
  std::uint32_t open_font(const css::CanvasFont& font, css::FontMetrics& out) override;
  float text_width(std::uint32_t font, std::string_view text) override;
  void release_font(std::uint32_t font) override;
  std::optional<std::string> canvas_pixels(std::uint32_t, std::int32_t, std::int32_t, std::int32_t,
                                           std::int32_t) override {
    return std::nullopt;
  }

 private:
  InputBed& bed_;
};

class InputBed final : public events::InputServices, public shadow::testing::PlainOperationContext {
 public:
  InputBed();
  ~InputBed() override;

  // Runs one command line; an unreadable line prints "error <text>".
  void run_line(std::string_view line, std::string& out);
  // Adds or replaces a command.
  static void add_command(std::string name, BedCommand command);

  // The turn's records as "out <json>" lines.
  static void print_records(const std::vector<JsonValue>& records, std::string& out);
  void lay_out();

  shadow::ShadowDocument doc;
  events::InputState input;
  document::testing::FakeClient client;
  std::unique_ptr<document::WidgetDocument> wd;
  document::DocumentBuildState build;
  helper::SizeInputs size_inputs;
  helper::SizeTracker size_tracker;
  helper::PointerRecord last_press;
  double width = 320, dpr = 1, clock_ms = 1000;
  std::int64_t edited_node = 0;
  bool laid_out = false;

  // The renderer's query state and its records after node operations.
  shadow::queries::QueryState queries;
  BedQueryServices query_services{*this};
  shadow::queries::SvgChurn svg_churn;
  std::set<std::int64_t> promoted;
  std::uint64_t layer_signature = 1;
  // The container's canvas list and the SVG churn, after a batch is applied.
  void after_ops_applied(const JsonValue& ops);

  // The input side's services.
  double now_ms() override { return clock_ms; }
  void open_input_frame() override {}
  void close_input_frame() override {}
  document::WidgetDocument* layout() override { return laid_out && wd->document ? wd.get() : nullptr; }
  std::int64_t element_at_point(double x, double y, events::EventOrigin* origin) override;
  void dispatch_pointer_event(std::string_view type, std::int64_t target, const events::PointerRecord&, int phase,
                              std::vector<JsonValue>& out, events::EventOrigin origin) override;
  void update_pass() override;
  void close_update_frame() override {}
  void restyle_after_input() override {}
  void set_redraw() override {}
  void set_edited_node(std::int64_t id) override { edited_node = id; }
  std::optional<folia::Matrix2D> layer_transform_at(std::uint64_t, double) override { return std::nullopt; }
  void flush_observations(std::vector<JsonValue>& out) override;
  void emit_size_events(std::vector<JsonValue>& out) override;
  void note_press(std::int64_t node, double y, double seconds) override;
  std::string cursor_text() override;
  std::vector<std::string> take_container_diagnostics() override;
  float font_size(std::uint64_t handle) override;
  float text_width(std::string_view text, std::uint64_t font) override;
  shadow::ImageSourceState image_state(std::string_view source) override;
  std::uint32_t gesture_touch_policy(std::int64_t node) override;

  // What node operations reach of the input side.
  void forget_resize_observation(std::int64_t id) override;
  void set_focused_value(std::int64_t id, std::string_view text) override;
  void call_element_method(shadow::ShadowDocument&, std::int64_t id, std::string_view method, const JsonValue& args,
                           std::vector<JsonValue>& violations) override;
  void clear_pointer_states() override;

 private:
  static std::map<std::string, BedCommand, std::less<>>& commands();
};

// The space-separated words of a command's text.
std::vector<std::string_view> words(std::string_view text);
// A whole decimal integer.
bool read_int(std::string_view s, std::int64_t& v);

// Adds the query, layer and bookkeeping commands to the table.
void register_query_commands(std::map<std::string, BedCommand, std::less<>>& table);

// Reads every line of `input` through a fresh bed.
std::string run_bed(std::string_view input);

}  // namespace widget_bed
