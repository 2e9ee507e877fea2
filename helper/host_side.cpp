/*
 * Turns host messages, readiness and colour scheme changes into jobs on the glue's serial runner
 * and carries the resulting events back to the host. A message is parsed on the calling thread;
 * its job then hands it to the rendering state, checks the renderer for a failure, tells the
 * client about first content and loading, and forwards the events. Until ready has been sent, only
 * the latest size event is held for the host. The shared lock guards the flags and sinks and is
 * released before a sink is called.
 */
#include "helper/host_side.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "helper/dispatcher.h"
#include "helper/pointer.h"

namespace helper {

namespace {

constexpr std::uint32_t kHostMessageDepth = 128;

// Unlike glue_healthy this also counts a frozen widget as gone. It is asked both before posting
// and inside the job, since the flags can change while a job waits in the queue.
bool is_dropped_for_host(GlueShared& shared) {
  std::lock_guard lock(shared.lock);
  return shared.failed || shared.closed || shared.frozen;
}

bool has_failed_or_closed(GlueShared& shared) { return !glue_healthy(shared); }

// Needs a rendering state; the callers check for it first. The flush inputs are refreshed before
// the send because the send reads them.
void flush_events(GlueState& glue, const std::vector<JsonValue>& events) {
  glue.rendering->refresh_flush_inputs();
  remote::send_renderer_events(*glue.end, glue.rendering->flush_state(), events, nullptr, nullptr, nullptr);
}

void append(std::vector<JsonValue>& to, std::vector<JsonValue> from) {
  for (JsonValue& e : from) to.push_back(std::move(e));
}

bool is_type(const JsonValue& record, std::string_view type) {
  const std::string* t = record_type(record);
  return t && *t == type;
}

}  // namespace

void HostSideRenderer::set_host_sinks(sandbox::RendererReportFn message_sink,
                                      sandbox::RendererDiagnosticFn diagnostic) {
  // After the swaps these locals hold the old sinks. They are declared before the lock, so the old
  // callables are destroyed after it is released and cannot run their destructors under it.
  auto sink = std::make_shared<sandbox::RendererReportFn>(std::move(message_sink));
  auto diag = std::make_shared<sandbox::RendererDiagnosticFn>(std::move(diagnostic));
  GlueShared& shared = *glue_->context->shared;
  std::lock_guard lock(shared.lock);
  shared.message_sink.swap(sink);
  shared.diagnostic.swap(diag);
}

void HostSideRenderer::host_ready() {
  post_glue_job(*glue_, [](GlueContext& context, GlueState& glue) {
    if (has_failed_or_closed(*context.shared)) return;
    glue.host_ready = true;
    send_ready_once(context, glue);
  });
}

std::string ops_limit_detail(std::size_t count) {
  return "ops limit: " + std::to_string(count) + " operations in one batch";
}

// Both early tests are cheap bounds that spare small texts the skim. With a limit of 4, five
// one-character items need 4 commas and 9 characters, so a text of 8 characters or with 3 commas
// cannot be over. An empty result means "not known to be too large", also when the skim fails.
std::optional<SkimmedBatch> skim_large_batch(std::string_view text, std::string_view watched) {
  // The operations of a batch are separated by commas: a text with no more
  // than the limit's worth of them cannot hold too many.
  if (text.size() <= 2 * kOpsLimit || static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) < kOpsLimit)
    return std::nullopt;
  std::optional<sandbox::JsonShape> shape = sandbox::json_skim(text, watched, kHostMessageDepth, kCommandListMember);
  if (!shape) return std::nullopt;
  // A list inside an operation (a canvas's commands) costs as much to build
  // as that many operations: each list counts its items, the lists of one
  // batch and its other operations together, and a batch past the limit is
  // refused alike.
  return SkimmedBatch{std::move(shape->type), std::max(shape->item_weight, shape->longest_item_list)};
}

HostMessageRead read_host_message(std::string_view text) {
  HostMessageRead out;
  if (std::optional<SkimmedBatch> batch = skim_large_batch(text, "ops");
      batch && batch->type == "ops" && batch->weight > kOpsLimit) {
    // A refused batch becomes a bare record of type "ops" without its list, so it still takes the
    // path of a batch; refused_ops carries the weight that was too large.
    out.value = JsonValue::object();
    sandbox::json_set_text(*out.value, "type", "ops");
    out.refused_ops = batch->weight;
    return out;
  }
  // A batch's command lists are kept as their text, each command built
  // only when it runs.
  out.value = sandbox::json_parse(text, kHostMessageDepth, {"ops", kCommandListMember});
  return out;
}

void HostSideRenderer::host_message(std::string_view text) {
  GlueShared& shared = *glue_->context->shared;
  // Tested before parsing so that a dropped message costs no parse and raises no diagnostic.
  if (is_dropped_for_host(shared)) return;
  HostMessageRead read = read_host_message(text);
  if (!read.value) {
    send_diagnostic(shared, "renderer-message", "unparsed host message");
    return;
  }
  post_glue_job(*glue_, [message = std::move(*read.value), refused = read.refused_ops](GlueContext& context,
                                                                                         GlueState& glue) {
    run_host_message(context, glue, message, refused);
  });
}

void HostSideRenderer::colour_scheme(std::string_view scheme) {
  // The job may run after the caller's text is gone, so it captures the comparison's result and
  // not the view.
  post_glue_job(*glue_, [dark = scheme == "dark"](GlueContext& context, GlueState& glue) {
    if (is_dropped_for_host(*context.shared)) return;
    // Kept even before the rendering state exists, so the wish is not lost.
    glue.wanted_dark = dark;
    if (glue.rendering) apply_scheme_and_flush(context, glue);
  });
}

// Only the first close acts. When a thread is running jobs, the teardown is left to post_glue_job
// on that thread; taking the state lock here would deadlock if a sink called by a job closed the
// widget.
void HostSideRenderer::close() {
  GlueShared& shared = *glue_->context->shared;
  std::deque<GlueJob> dropped;
  std::shared_ptr<sandbox::RendererReportFn> sink;
  std::shared_ptr<sandbox::RendererDiagnosticFn> diag;
  bool running;
  {
    std::lock_guard lock(shared.lock);
    if (shared.closed) return;
    shared.closed = true;
    sink.swap(shared.message_sink);
    diag.swap(shared.diagnostic);
    running = shared.running;
    if (!running) dropped.swap(shared.queue);
  }
  if (running) return;
  std::lock_guard state_lock(glue_->lock);
  glue_->cursor_document.reset();
  glue_->rendering.reset();
}

void run_host_message(GlueContext& context, GlueState& glue, const JsonValue& message, std::size_t refused_ops) {
  GlueShared& shared = *context.shared;
  if (is_dropped_for_host(shared)) return;
  const std::string* type = record_type(message);
  if (type && *type == "frozen") {
    {
      // Set before the message is handled, so host messages arriving from now on are dropped.
      std::lock_guard lock(shared.lock);
      shared.frozen = true;
    }
    glue.cursor_document.reset();
    clear_press_records(glue);
    // The renderer lays out the stop page and flushes; the step's events stay
    // here, since nothing more goes to a frozen widget's host.
    if (glue.rendering) {
      glue.rendering->handle_message(message);
      propagate_renderer_failure(context, glue);
    }
    return;
  }
  if (!glue.rendering) return;
  if (type && *type == "requestFrame") {
    if (remote::first_failure(*glue.end).empty()) {
      glue.rendering->fields().frame_requested = true;
      flush_events(glue, {});
    }
    propagate_renderer_failure(context, glue);
    return;
  }
  // Set for this one message and cleared after it, so a later message is not taken for a refused
  // batch.
  glue.rendering->fields().refused_ops = refused_ops;
  std::vector<JsonValue> events = glue.rendering->handle_message(message);
  if (glue.rendering) glue.rendering->fields().refused_ops = 0;
  // Comes before anything is sent, so a step that broke the renderer does not report content or
  // forward its events.
  propagate_renderer_failure(context, glue);
  if (has_failed_or_closed(shared)) return;

  const bool ops = type && *type == "ops";
  if (ops && !glue.first_content_sent) {
    const JsonValue* list = sandbox::json_object_get(message, "ops");
    // A refused batch has no list in its record but still counts as content; an empty list does
    // not.
    if (refused_ops > 0 || (list && list->is_array() && !list->as_array().empty())) {
      glue.first_content_sent = true;
      send_to_client(shared, std::string{static_cast<char>(kControl), static_cast<char>(kFirstContent)});
    }
  }
  if (type && *type == "query") {
    const JsonValue* qid = sandbox::json_object_get(message, "qid");
    if (qid && qid->is_number()) {
      const double q = qid->as_number();
      // The number is truncated first, so -1.5 also counts as -1, while -0.5 becomes zero and does
      // not.
      if (std::isfinite(q) && q > -2147483648.0 && q < 2147483647.0 && std::trunc(q) == -1) glue.load_query_seen = true;
    }
  }
  // The two conditions can be met in either order. Only when a batch completes them is the
  // viewport queried, and the events of that query then follow the batch's own.
  if (!glue.loaded_sent && glue.first_content_sent && glue.load_query_seen) {
    glue.loaded_sent = true;
    send_to_client(shared, std::string{static_cast<char>(kControl), static_cast<char>(kLoaded)});
    if (ops) {
      append(events, viewport_query(glue));
      propagate_renderer_failure(context, glue);
      if (has_failed_or_closed(shared)) return;
    }
  }
  forward_events(context, glue, events);
  rehover_if_changed(context, glue);
}

void propagate_renderer_failure(GlueContext& context, GlueState& glue) {
  if (!glue.rendering) return;
  std::string failure = remote::first_failure(*glue.end);
  if (!failure.empty()) fail_glue(context, glue, failure);
}

void apply_scheme_and_flush(GlueContext& context, GlueState& glue) {
  propagate_renderer_failure(context, glue);
  if (has_failed_or_closed(*context.shared) || !glue.rendering) return;
  RenderingState& rs = *glue.rendering;
  std::vector<JsonValue> events;
  // The style sheet is built after the scheme is set and measured before size events are taken, so
  // the sizes reflect the new scheme. With the scheme unchanged the flush still happens, without
  // events.
  if (glue.wanted_dark != rs.applied_dark()) {
    rs.set_color_scheme(glue.wanted_dark);
    rs.build_base_style_sheet();
    rs.measured_update(true);
    emit_size_events(rs.size_inputs(), rs.size_tracker(), &events);
  }
  flush_events(glue, events);
  propagate_renderer_failure(context, glue);
  if (has_failed_or_closed(*context.shared)) return;
  forward_events(context, glue, events);
  rehover_if_changed(context, glue);
}

// Called whenever one of its conditions may have been met; it does nothing until the host is ready
// and the rendering state exists.
void send_ready_once(GlueContext& context, GlueState& glue) {
  if (glue.ready_sent || !glue.host_ready || !glue.rendering) return;
  if (has_failed_or_closed(*context.shared)) return;
  std::string pending;
  pending.swap(glue.pending_ready_text);
  // Set before the sends, so events forwarded from then on go straight to the host and a second
  // call returns early.
  glue.ready_sent = true;
  send_host_text(*context.shared, R"({"type":"ready"})");
  if (!pending.empty() && !has_failed_or_closed(*context.shared)) send_host_text(*context.shared, pending);
}

void forward_events(GlueContext& context, GlueState& glue, std::vector<JsonValue>& events) {
  for (const JsonValue& e : events) forward_event(context, glue, e);
  events.clear();
}

void forward_event(GlueContext& context, GlueState& glue, const JsonValue& event) {
  if (is_dropped_for_host(*context.shared)) return;
  if (glue.ready_sent) {
    send_host_text(*context.shared, sandbox::json_to_string(event));
  } else if (is_type(event, "size")) {
    // Each size event replaces the one before: with heights 100 and then 120 before ready, only
    // 120 is sent after it. Other events from that time are dropped.
    glue.pending_ready_text = sandbox::json_to_string(event);
  }
}

void send_host_text(GlueShared& shared, std::string_view text) {
  std::shared_ptr<sandbox::RendererReportFn> sink;
  {
    std::lock_guard lock(shared.lock);
    if (shared.closed) return;
    // The copied pointer keeps the sink alive through the call even if close or set_host_sinks
    // swaps it out meanwhile, and the sink may call back into the glue because the lock is free.
    sink = shared.message_sink;
  }
  if (sink && *sink) (*sink)(text);
}

void send_diagnostic(GlueShared& shared, std::string_view kind, std::string_view message) {
  std::shared_ptr<sandbox::RendererDiagnosticFn> diag;
  {
    std::lock_guard lock(shared.lock);
    if (shared.closed) return;
    diag = shared.diagnostic;
  }
  if (diag && *diag) (*diag)(kind, message);
}

std::vector<JsonValue> viewport_query(GlueState& glue) {
  std::vector<JsonValue> kept;
  if (!glue.rendering) return kept;
  JsonValue query = JsonValue::object();
  sandbox::json_set_text(query, "type", "query");
  sandbox::json_set_number(query, "qid", 0);
  JsonValue inner = JsonValue::object();
  sandbox::json_set_text(inner, "q", "viewport");
  sandbox::json_set_value(query, "query", std::move(inner));
  // The query is run for the events it causes; its own result answers no host request and is left
  // out.
  for (JsonValue& e : glue.rendering->handle_message(query))
    if (!is_type(e, "result")) kept.push_back(std::move(e));
  return kept;
}

std::optional<std::int64_t> node_id_from_number(double n) {
  if (!std::isfinite(n)) return std::nullopt;
  n = std::trunc(n);
  // As a double this constant rounds up to 2^63, so the test catches every value too large for the
  // cast, whose result would be undefined. Values past either end are clamped, fractions are cut
  // (7.9 gives 7), and NaN or infinity gives no id.
  if (n >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (n <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(n);
}

// Asks through the ordinary query message and splits the answer: the result is read here, and
// other events are appended to the caller's list, which must forward them. A result that is not a
// number means no element.
std::optional<std::int64_t> element_from_point(GlueState& glue, double x, double y, std::vector<JsonValue>& events) {
  if (!glue.rendering) return std::nullopt;
  JsonValue query = JsonValue::object();
  sandbox::json_set_text(query, "type", "query");
  sandbox::json_set_number(query, "qid", 0);
  JsonValue inner = JsonValue::object();
  sandbox::json_set_text(inner, "q", "elementFromPoint");
  sandbox::json_set_number(inner, "x", x);
  sandbox::json_set_number(inner, "y", y);
  sandbox::json_set_value(query, "query", std::move(inner));
  std::optional<JsonValue> last;
  for (JsonValue& e : glue.rendering->handle_message(query)) {
    if (is_type(e, "result"))
      last = sandbox::json_object_get_or_null(e, "result");
    else
      events.push_back(std::move(e));
  }
  if (!last || !last->is_number()) return std::nullopt;
  return node_id_from_number(last->as_number());
}

}  // namespace helper
