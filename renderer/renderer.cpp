/*
 * Sets up a widget's renderer and keeps the records around its frames in step with the shadow
 * document and the laid-out one. Sizes, dirty flags and pending work are copied from the core
 * state into the structures that the size events and the flush read, so those copies must be
 * refreshed before use. Events leave through lists supplied by the caller; diagnostics gathered in
 * the shadow document join them as violations. Interned names are counted between paired open and
 * close calls, and the totals are checked when the outermost pair closes.
 */
#include "renderer/renderer.h"

#include <cmath>
#include <limits>
#include <string>

#include "canvas/canvas_side.h"
#include "compositor/paint_output.h"
#include "css/base_sheet.h"
#include "events/element_methods.h"
#include "events/event_queue.h"
#include "events/selection_paint.h"
#include "folia/element/match.h"
#include "folia/names/string_id.h"
#include "folia/render_item/render_item_access.h"
#include "kelvo-safe/kelvo_meter/fatal.h"
#include "renderer/animation_step.h"
#include "renderer/clock.h"
#include "renderer/default_sheet.h"
#include "renderer/layers/layers.h"
#include "renderer/input_services.h"
#include "renderer/limits.h"
#include "renderer/query_port.h"
#include "shadow/widget_profile.h"

namespace renderer {
// Members are built in the order the class declares them, so end_ is already filled when wd_ is
// made from it; init.end has been moved from by then. The helper objects receive *this while the
// renderer is still under construction.
Renderer::Renderer(helper::RenderingInit init)
    : end_(std::move(init.end)),
      platform_clock_(std::move(init.clock_ms)),
      doc_(shadow::new_shadow_document()),
      wd_(document::new_widget_document(end_)),
      query_port_(std::make_unique<QueryPort>(*this)),
      canvas_side_(std::make_unique<canvas::WidgetCanvasSide>()),
      step_host_(std::make_unique<StepHost>(*this)),
      input_services_(std::make_unique<RendererInputServices>(*this)),
      events_(std::make_unique<InputEventsPort>(*this)) {
  fields_.width = init.width;
  fields_.device_pixel_ratio = init.dpr;
  fields_.max_inner_height = init.max_inner_height;
  core_.layout_width = init.width;
  inputs_.width = init.width;
  inputs_.device_pixel_ratio = init.dpr;
  inputs_.height = 0;
  inputs_.inner_height = core_.widget_height;
  inputs_.has_document = false;
  // The callbacks capture this and read the clock when called, so a clock override set later still
  // takes effect.
  inputs_.clock_ms = [this] { return now_ms(); };
  inputs_.pointer = &last_press_;
  inputs_.item_rect = [this](std::uint32_t element) -> helper::ItemRect {
    // An element index is only meaningful for the current document; with no document, or an index
    // past its end, the default rectangle is returned.
    if (!wd_->document || element >= wd_->document->elements.size()) return {};
    const folia::RenderRect r = folia::element_box(*wd_->document, wd_->container, element);
    return {r.x, r.y, r.width, r.height};
  };
  flush_.now_ms = [this] { return now_ms(); };
  flush_.animations_need_frame = [this](double seconds) { return animation_frame_wanted(seconds); };
  flush_.width = init.width;
  flush_.height = core_.widget_height;
  wd_->container.viewport_width = init.width;
  wd_->container.device_pixel_ratio = init.dpr;
  // Must come after the core sizes are set and events_ exists: it copies those sizes into the
  // flush state and asks events_ for the current press.
  refresh_flush_inputs();
}

// Runs in the destructor body, before any member is destroyed, so the client link and the services
// still exist while the widget document is torn down.
Renderer::~Renderer() { document::widget_document_destroy(std::move(wd_)); }

// The override wins over the platform clock, which wins over the built-in one. All three are taken
// as milliseconds.
double Renderer::now_ms() const {
  if (core_.clock_override) return core_.clock_override();
  if (platform_clock_) return platform_clock_();
  return renderer_now_ms();
}

bool Renderer::session_failed() { return !end_ || !remote::first_failure(*end_).empty(); }

// Only the outermost frame takes a snapshot; nested ones get zeros. The depth is tested before it
// is raised, since signed overflow is undefined.
NameSnapshot Renderer::open_name_frame() {
  if (core_.name_depth == std::numeric_limits<std::int32_t>::max()) kelvo::fatal("name frame depth overflow");
  if (core_.name_depth++ != 0) return {};
  const folia::NameCounters c = folia::string_id_thread_counters();
  return {c.names, c.bytes};
}

// The thread's counters keep running, so the widget's share is the difference: 100 names at
// opening and 130 at closing add 30. Each frame must be closed with its own snapshot, because
// closing the outermost with a nested frame's zeros would add the thread's whole count.
void Renderer::close_name_frame(NameSnapshot s) {
  if (core_.name_depth == 0) kelvo::fatal("name frame depth underflow");
  if (--core_.name_depth != 0) return;
  const folia::NameCounters c = folia::string_id_thread_counters();
  core_.names_total += c.names - s.names;
  core_.name_bytes_total += c.bytes - s.bytes;
  check_name_totals(doc_, core_.names_total, core_.name_bytes_total);
}

void Renderer::report_limit_violation(shadow::ShadowDocument& doc, std::string_view detail,
                                      std::string_view summary) {
  // The qualified name is needed because the member of the same name hides the free function.
  renderer::report_limit_violation(doc, detail, summary, [this] { clear_pointer_states(); });
}

shadow::CanvasSide& Renderer::canvas_side() { return *canvas_side_; }

// One item batch per canvas: its id and size, then its frames.
void Renderer::canvas_changed(std::int64_t node) {
  // Set before the id test, so it happens for any id. The test accepts 1 to 4294967295, since the
  // cast would otherwise wrap: 4294967297 would become canvas 1.
  fields_.dirty[0] = true;
  // A canvas drawn again and again gets a layer of its own.
  if (node > 0 && node <= static_cast<std::int64_t>(UINT32_MAX)) note_canvas_drawn(core_, static_cast<std::uint32_t>(node));
}

void Renderer::forget_canvas(std::int64_t node) {
  if (node > 0 && node <= static_cast<std::int64_t>(UINT32_MAX))
    forget_canvas_drawing(core_, static_cast<std::uint32_t>(node));
}

shadow::ImageSourceState Renderer::image_state(std::string_view source) { return input_services_->image_state(source); }

void Renderer::send_canvas_frames(std::uint32_t canvas, std::int32_t width, std::int32_t height,
                                  const shadow::CanvasFrames& frames) {
  // One item is refilled for every record and returned by reference, so a record is valid only
  // until the next one is requested.
  wire::BatchItem item;
  const std::uint64_t left_out = remote::send_item_batch(
      *end_, {canvas, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}, frames.size(),
      [&](std::size_t i) -> const wire::BatchItem& {
        frames.item(i, item);
        return item;
      });
  if (left_out != 0)
    doc_.diagnostics.push_back("canvas " + std::to_string(canvas) + ": " + std::to_string(left_out) +
                               " draw record(s) left out, each past the renderer link's message caps");
}

events::InputServices& Renderer::input_services() { return *input_services_; }

std::set<std::string> Renderer::listened_types() const {
  return {input_.events.listened_types.begin(), input_.events.listened_types.end()};
}

std::set<std::string> Renderer::prevent_default_keys() const {
  return {input_.events.prevented_keys.begin(), input_.events.prevented_keys.end()};
}

void Renderer::forget_resize_observation(std::int64_t id) { events::forget_resize_observation(input_, id); }

void Renderer::set_focused_value(std::int64_t id, std::string_view text) { events::set_focused_value(input_, id, text); }

void Renderer::call_element_method(shadow::ShadowDocument& doc, std::int64_t id, std::string_view method,
                                   const JsonValue& args, std::vector<JsonValue>& violations) {
  events::call_element_method(input_, doc, *input_services_, id, method, args, violations);
}

void Renderer::clear_pointer_states() { events::reset_pointer_states(input_); }

bool Renderer::set_color_scheme(bool dark) { return shadow::set_dark_color_scheme(doc_, dark); }

void Renderer::build_base_style_sheet() {
  std::string text = css::compose_base_style_sheet(default_style_sheet_text(), shadow::widget_profile_ua_stylesheet(),
                                                   doc_.root_variables.combined);
  // A new base sheet takes effect with the next document built.
  if (css::install_base_style_sheet(core_.base_sheet, std::move(text))) {
    // The release and the cleared flag go together, so the build state does not go on claiming a
    // document laid out under the old sheet.
    document::container_release_document(*wd_);
    build_state_.built = false;
  }
}

std::vector<std::uint32_t> Renderer::collect_matching_elements(const folia::CssSelector& selector) {
  std::vector<std::uint32_t> out;
  if (!wd_->document) return out;
  const folia::Document& d = *wd_->document;
  const folia::MatchContext ctx{d, *wd_->names, nullptr, true, false};
  for (std::size_t i = 0; i < d.elements.size(); ++i) {
    const folia::Element& e = d.elements[i];
    // Only tags carrying this attribute are reported, even where the selector matches others. The
    // results are element indices in ascending order.
    if (!e.is_tag() || e.attributes.find("data-qwid") == e.attributes.end()) continue;
    if (folia::element_match_selector(ctx, static_cast<folia::ElementId>(i), selector, true) & folia::kMatched)
      out.push_back(static_cast<std::uint32_t>(i));
  }
  return out;
}

// Acts only on a change, so the two flags must hold the state from before the work. A new freeze
// also clears the pointer states; a new paint limit drops the coalesced events alone.
void Renderer::drop_newly_stopped(bool was_stopped, bool was_paint_limited) {
  if (!was_stopped && doc_.frozen) {
    events::drop_coalesced_events(input_.events);
    events::clear_pointer_states(input_.events);
  } else if (!was_paint_limited && doc_.paint_limited) {
    events::drop_coalesced_events(input_.events);
  }
}

void Renderer::update_size_inputs() {
  inputs_.width = fields_.width;
  inputs_.device_pixel_ratio = fields_.device_pixel_ratio;
  inputs_.height = core_.content_height.value_or(0);
  inputs_.inner_height = core_.widget_height;
  inputs_.layout_serial = static_cast<std::uint64_t>(core_.layout_serial);
  inputs_.has_document = wd_->document.has_value();
  // A height recorded for an earlier build is withheld while there is no document, whereas the
  // plain height above falls back to 0 only when none is recorded.
  inputs_.content_height = wd_->document ? core_.content_height : std::nullopt;
  inputs_.node_boxes.clear();
  // Ids of zero or below are skipped; cast to unsigned, -1 would pass for a huge node id.
  for (const auto& [node, element] : wd_->node_map)
    if (node > 0) inputs_.node_boxes.emplace_back(static_cast<std::uint64_t>(node), element);
}

void Renderer::emit_size_events_into(std::vector<JsonValue>& list) {
  update_size_inputs();
  helper::emit_size_events(inputs_, tracker_, &list);
}

remote::FrameInputs Renderer::frame_inputs() const {
  remote::FrameInputs in;
  in.pending = {doc_.render_pending ? 1u : 0u, fields_.frame_requested ? 1u : 0u};
  in.stops = {doc_.frozen, doc_.paint_limited, doc_.stopped};
  in.deadline_switch = false;
  in.deadlines = {remote::kNoDeadline, core_.next_wake_time};
  in.pending_events = input_.events.coalesced.size();
  // A negative pointer id means nothing is pressed, and the press record is then left unset.
  if (const PressRecord p = events_->pressed(); p.pointer_id >= 0)
    in.press = remote::PressRecord{p.press_time_ms, p.long_press_candidate};
  return in;
}

void Renderer::refresh_flush_inputs() {
  flush_.frame_inputs = frame_inputs();
  flush_.width = core_.layout_width;
  flush_.height = core_.widget_height;
  fields_.frozen_page = doc_.frozen;
  // The flag is copied from the core state, so a change that must survive this refresh has to set
  // compose_needed as well, as mark_output_changed does.
  fields_.dirty[0] = core_.compose_needed;
}

void Renderer::mark_output_changed() {
  fields_.dirty = {true, true};
  core_.compose_needed = true;
  core_.full_repaint = true;
}

// Resize observations come first, then queued events, then diagnostics. The list must not be
// core_.queued itself, because the loop would append to the vector it is walking.
void Renderer::flush_renderer_events(std::vector<JsonValue>& list) {
  events::flush_resize_observations(input_, doc_, *input_services_, list);
  for (JsonValue& q : core_.queued) list.push_back(std::move(q));
  core_.queued.clear();
  // Taking the diagnostics out empties the document's list, so each is reported once.
  std::vector<std::string> diagnostics = std::exchange(doc_.diagnostics, {});
  for (const std::string& d : diagnostics) {
    JsonValue r = JsonValue::object();
    sandbox::json_set_text(r, "type", "violation");
    sandbox::json_set_text(r, "detail", d);
    list.push_back(std::move(r));
  }
}

// Does nothing unless an update is due. The layout runs first, so that the size events describe
// its result. The cursor path passes core_.queued as the list, where the events wait for the next
// flush_renderer_events.
void Renderer::flush_pending_update(std::vector<JsonValue>& list) {
  if (!doc_.render_pending) return;
  measured_update(true);
  emit_size_events_into(list);
}

}  // namespace renderer
