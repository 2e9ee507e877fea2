// One widget's renderer: the widget's shadow document, its laid-out document
// and the control state around them. It takes the host's messages, runs the
// frame cycle and measured updates, and composes the drawing the glue sends.
// Single-threaded: every call comes from the glue's job thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "animations/frame_step.h"
#include "animations/store.h"
#include "cstd/keyed_hash.h"
#include "cstd/shared_text.h"
#include "document/document_entry.h"
#include "document/widget_document.h"
#include "events/input_services.h"
#include "folia/widget/cursor_document.h"
#include "helper/rendering_state.h"
#include "paint/paint_animations.h"
#include "renderer/events_port.h"
#include "renderer/layers/layer.h"
#include "shadow/operation_context.h"
#include "shadow/queries/query_services.h"
#include "shadow/queries/query_state.h"
#include "shadow/shadow_tree.h"

namespace renderer {

using sandbox::JsonValue;
using AnimatedValues = std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>>;

class QueryPort;

struct NameSnapshot {
  std::uint64_t names = 0;
  std::uint64_t bytes = 0;
};

struct OpenFrame {
  double start_s = 0;
  NameSnapshot names;
};

struct ChurnEntry {
  std::uint64_t sequence = 0;
  double time_s = 0;
  std::int32_t streak = 0;
};

struct LayoutStatistics {
  double build_ms = 0;
  double layout_ms = 0;
  std::int32_t rounds = 0;
  std::uint64_t builds = 0;
  std::uint64_t patches = 0;
  std::uint64_t text_length = 0;
};

// The renderer's working state besides the shadow document; the layer and
// composition fields are the base's.
struct RenderCore : LayerState {
  // Names interned over the widget's life, counted at the outermost entry.
  std::int32_t name_depth = 0;
  std::uint64_t names_total = 0;
  std::uint64_t name_bytes_total = 0;

  // Frame timing and the self-throttle (seconds on the renderer clock).
  std::int32_t timing_depth = 0;
  std::vector<OpenFrame> open_frames;
  double first_measured_s = -1;
  std::deque<std::pair<double, double>> timing_window;  // (end, duration)
  double next_allowed_frame_s = 0;
  std::int32_t throttle_count = 0;

  // Nodes promoted to layers of their own by frequent style changes.
  std::set<std::int64_t> promoted_nodes;
  std::unordered_map<std::int64_t, ChurnEntry, cstd::KeyedHash> churn;  // by widget node id
  std::uint64_t batch_sequence = 0;
  bool compositor_update = false;
  std::int32_t compositor_update_count = 0;

  // The paint map, the paint policy and the costly animations counted on it.
  paint::PaintState paint;

  std::set<std::string> listened_types;
  std::vector<JsonValue> queued;
  std::function<double()> clock_override;

  // The laid-out document.
  cstd::SharedText page_text;  // shared with the documents built from it
  AnimatedValues previous_values;
  std::set<std::int64_t> changed_nodes;
  std::int32_t widget_height = 50;
  bool auto_height = true;
  double layout_width = 0;
  float last_layout_width = 0;
  std::optional<float> content_height;  // recorded after each build: ceil with auto height, else 0
  LayoutStatistics stats;
  std::int32_t layout_serial = 0;
  std::string base_sheet;  // the composed base sheet the next build is laid out under
  bool page_stale = false;  // patches moved the document past page_text
  // The selection (anchor, focus) the last composition drew.
  std::array<events::TextPosition, 2> composed_selection{};
};

class RendererInputServices;

class Renderer final : public helper::RenderingState, public shadow::OperationContext, private folia::CursorSource {
 public:
  explicit Renderer(helper::RenderingInit init);
  ~Renderer() override;

  // The seam.
  std::vector<JsonValue> handle_message(const JsonValue& message) override;
  void measured_update(bool incremental) override;
  std::vector<JsonValue> frame_tick() override;
  wire::PaintOutput compose_layers() override;
  helper::GestureClaim gesture_probe(double x, double y) override;
  std::vector<JsonValue> pointer_input(const helper::PointerMessage& m) override;
  // The seam's id argument is the hover message's modifiers.
  std::vector<JsonValue> hover_input(std::int32_t state, std::int32_t modifiers, double x, double y) override;
  std::string cursor_at_pointer(bool frozen_page) override;
  bool set_color_scheme(bool dark) override;
  bool applied_dark() const override { return doc_.dark_scheme(); }
  void build_base_style_sheet() override;
  // Installs the host's shared font resolver, first releasing every canvas font this renderer obtained.
  void set_canvas_service(std::shared_ptr<helper::CanvasTextService> service) override;
  std::vector<std::uint32_t> take_pending_ids() override { return {}; }
  std::vector<std::uint32_t> collect_matching_elements(const folia::CssSelector& selector) override;
  helper::CursorAnswer evaluate_cursor(helper::CursorDocument& cursor, std::int64_t hovered, std::int64_t pressed,
                                       std::int64_t active) override;
  helper::RenderingFields& fields() override { return fields_; }
  // The flush state with the selection's anchor and focus copied in.
  remote::RendererFlushState& flush_state() override;
  helper::SizeInputs& size_inputs() override { return inputs_; }
  helper::SizeTracker& size_tracker() override { return tracker_; }
  void refresh_flush_inputs() override;

  // What node operations reach beyond the tree.
  shadow::CanvasSide& canvas_side() override;
  void send_canvas_frames(std::uint32_t canvas, std::int32_t width, std::int32_t height,
                          const shadow::CanvasFrames& frames) override;
  void forget_canvas(std::int64_t node) override;
  // New frames of a canvas show at the next composition.
  void canvas_changed(std::int64_t node) override;
  void trim_canvas_font_cache() override;
  std::uint32_t canvas_font(std::string_view font, css::FontMetrics& out) override;
  float canvas_text_width(std::uint32_t font, std::string_view text) override;
  std::vector<std::string> take_interpreter_diagnostics() override { return {}; }
  // An image source as the document's images know it (a canvas draws an <img> through it).
  shadow::ImageSourceState image_state(std::string_view source) override;
  void forget_resize_observation(std::int64_t id) override;
  void set_focused_value(std::int64_t id, std::string_view text) override;
  void call_element_method(shadow::ShadowDocument& doc, std::int64_t id, std::string_view method,
                           const JsonValue& args, std::vector<JsonValue>& violations) override;
  void clear_pointer_states() override;
  void report_limit_violation(shadow::ShadowDocument& doc, std::string_view detail, std::string_view summary) override;

  // State for tests and the dump.
  RenderCore& core() { return core_; }
  shadow::queries::QueryState& query_state() { return queries_; }
  shadow::queries::QueryServices& query_services();
  animations::AnimationStore& animation_store() { return store_; }
  const RenderCore& core() const { return core_; }
  shadow::ShadowDocument& document() { return doc_; }
  document::WidgetDocument& widget_document() { return *wd_; }
  std::set<std::string> listened_types() const;
  std::set<std::string> prevent_default_keys() const;
  std::array<bool, 3> arbitration() const { return {input_.hand_over, input_.mouse_as_touch, input_.right_to_left}; }
  // The widget's input state: pointers, gestures, queued events, focus, rows and selection.
  events::InputState& input() { return input_; }
  events::InputServices& input_services();
  std::map<std::int64_t, std::optional<std::array<float, 2>>>& resize_observations() {
    return input_.resize_observed;
  }
  double now_ms() const;
  // The time of the last pointer, mouse or touch input (seconds on the renderer clock).
  void set_last_input_s(double s) { last_input_s_ = s; }
  // The widget document's input handling behind the pointer services.
  EventsPort& events() { return *events_; }
  void set_events_port(std::unique_ptr<EventsPort> port) { events_ = std::move(port); }
  // Runs after every layout (the dump advances its clock there).
  std::function<void()> on_layout;

 private:
  friend struct RendererAccess;
  friend class PaintPort;
  friend std::uint32_t touch_policy_at(Renderer& r, double x, double y, const TouchStart& touch);
  friend class QueryPort;
  friend class RendererInputServices;
  friend class InputEventsPort;
  bool session_failed();
  NameSnapshot open_name_frame();
  void close_name_frame(NameSnapshot snapshot);
  void drop_newly_stopped(bool was_stopped, bool was_paint_limited);
  void flush_renderer_events(std::vector<JsonValue>& list);
  void flush_pending_update(std::vector<JsonValue>& list);
  void emit_size_events_into(std::vector<JsonValue>& list);
  void stop_document(std::string_view reason, bool fatal);
  void handle_ops_message(const JsonValue& message, std::vector<JsonValue>& list, NameSnapshot names, bool was_stopped,
                          bool was_paint_limited, bool& finished);
  void track_style_churn(const std::vector<JsonValue>& ops, double now_s);
  // Whether the next frame has work, by the same rule as the frame state sent
  // to the client (pending work, stops, the press deadline, events, animations).
  bool frame_wanted() const;
  remote::FrameInputs frame_inputs() const;
  bool throttled_without_input() const;
  JsonValue answer_query(const JsonValue& query);
  // The topmost element with a node id at a point in widget coordinates; 0 for none.
  std::int64_t element_at_point(double x, double y);
  // The bookkeeping after a batch: the container's canvas list and the SVG churn.
  void after_ops_applied(const JsonValue& ops);
  void sync_canvases();
  void open_measured_frame(bool incremental);
  double open_timing_frame();
  // The layout or patch changed the painted output: compose, repaint every layer.
  void mark_output_changed();
  // The layer builder at the renderer's time.
  void run_build_layers(double now_s);
  // Applies the batch to the shadow tree; true when it changed only the
  // state of promoted layers and needs no layout.
  bool apply_ops_batch(const JsonValue& ops, std::vector<JsonValue>& list, double now_s);
  // The animation work of a frame after the declarations were read: layers,
  // animated values, events, then the document patched to the values.
  void animation_frame(double now_s);
  // Whether the frame tick runs the animation frame at `now_s`: an animation
  // the compositor does not play needs one, or one still needed a frame after
  // the last (the frame after an animation's end applies its final values).
  bool animation_frame_wanted(double now_s) const;
  // The same without the owed frame.
  bool animation_needs_frame(double now_s) const;
  void apply_animated_values(animations::AnimatedValues values);
  void close_timing_frame(double start_s);
  void layout_with_limits(bool incremental);
  // The layout a pointer state's restyle left due, with the height and
  // output bookkeeping of any layout.
  void lay_out_restyled_document();
  void rehover_after_layout();
  // Holds the document to the paint limits (paint_limits.cpp).
  void run_paint_check();
  // After a compositor-only update: the paint classes of the changed nodes
  // again (their promoted layers' opacity standing for their own), then the check.
  void refresh_paint_classes(const std::vector<std::uint64_t>& nodes);
  // Until the animation step is wired in, the step that ends every measured
  // layout only runs the paint check.
  bool patch_layout_document();
  void build_layout_document(const cstd::SharedText& page);
  std::string_view composed_base_sheet() const;

  // The widget document behind the cursor document.
  std::int32_t content_generation() override { return core_.layout_serial; }
  void run_pending_update() override { flush_pending_update(core_.queued); }
  cstd::SharedText current_html() override;
  std::string_view base_sheet() override { return composed_base_sheet(); }
  double width() override { return core_.layout_width; }
  std::int32_t height() override { return core_.widget_height; }
  double device_pixel_ratio() override { return fields_.device_pixel_ratio; }
  folia::StringIdTable& names() override { return *wd_->names; }
  const folia::DocumentSettings& settings() override { return wd_->settings; }
  std::int32_t auto_height() const;
  bool height_needs_relayout() const;
  void after_layout_settle();
  void update_size_inputs();

  helper::RenderingFields fields_;
  remote::RendererFlushState flush_;
  helper::SizeInputs inputs_;
  helper::SizeTracker tracker_;
  std::shared_ptr<remote::RendererEnd> end_;
  std::function<double()> platform_clock_;
  std::shared_ptr<helper::CanvasTextService> canvas_service_;

  RenderCore core_;
  shadow::ShadowDocument doc_;
  shadow::queries::QueryState queries_;
  shadow::queries::SvgChurn svg_churn_;
  std::unique_ptr<document::WidgetDocument> wd_;
  document::DocumentBuildState build_state_;
  // The change lists taken from the shadow document by the current layout.
  std::map<std::int64_t, shadow::AttributeChange> taken_attribute_changes_;
  std::map<std::int64_t, shadow::Slot> taken_text_changes_;
  // More new resource-cache entries than this since the document was built
  // make every batch take the full build.
  static constexpr std::uint64_t kPatchCacheGrowth = 4096;
  std::unique_ptr<QueryPort> query_port_;
  std::unique_ptr<shadow::CanvasSide> canvas_side_;
  // The animations and the frame step that runs them over this renderer.
  class StepHost;
  animations::AnimationStore store_;
  bool animation_frame_owed_ = false;
  animations::StepState step_;
  std::unique_ptr<StepHost> step_host_;

  double last_input_s_ = -1'000'000'000.0;
  events::InputState input_;
  std::unique_ptr<RendererInputServices> input_services_;
  std::unique_ptr<EventsPort> events_;
  std::int64_t edited_node_ = 0;  // the focused field, written in place by the markup
  helper::PointerRecord last_press_;
};

}  // namespace renderer
