// The host's messages: each is applied, then the common tail flushes the
// resize entries, the queued records and the violations, in that order.
#include <cmath>

#include "css/root_variables.h"
#include "events/event_queue.h"
#include "helper/glue.h"
#include "animations/script_animations.h"
#include "renderer/animation_step.h"
#include "renderer/input.h"
#include "renderer/renderer.h"

namespace renderer {
namespace {

const JsonValue& member(const JsonValue& m, std::string_view key) { return sandbox::json_object_get_or_null(m, key); }

// Accepts nothing but a JSON boolean: the number 1 or the string "true" reads as false.
bool is_true(const JsonValue& m, std::string_view key) {
  const JsonValue& v = member(m, key);
  return v.is_bool() && v.as_bool();
}

}  // namespace

// The first stop wins: once the document is frozen, a later call leaves the stored reason and
// fatal flag as they were.
void Renderer::stop_document(std::string_view reason, bool fatal) {
  if (doc_.frozen) return;
  doc_.frozen = true;
  doc_.fatal_message = std::string(reason);
  doc_.frozen_fatal = fatal;
  // The early return above has ruled out an earlier freeze, so false is the right state before
  // this stop.
  drop_newly_stopped(false, doc_.paint_limited);
}

// Picks one branch by the message's type; a message that is no object or has an unlisted type
// applies nothing but still runs the tail. A failed session answers with an empty list, whether it
// failed before or during the work.
std::vector<JsonValue> Renderer::handle_message(const JsonValue& message) {
  if (session_failed()) return {};
  const NameSnapshot names = open_name_frame();
  std::vector<JsonValue> list;
  // Both flags are read before the message is applied, so the tail can tell a stop this message
  // caused from one already in force.
  const bool was_stopped = doc_.frozen;
  const bool was_paint_limited = doc_.paint_limited;
  const std::string* type = message.is_object() ? helper::record_type(message) : nullptr;
  bool finished = false;  // the batch left early, without the common tail
  if (type) {
    const std::string& t = *type;
    if (t == "safeArea") {
      std::vector<css::RootVariable> vars = css::content_safe_area_css_vars(member(message, "inset"));
      // An unchanged inset skips the style rebuild and the layout.
      if (vars != doc_.root_variables.safe_area) {
        doc_.root_variables.safe_area = std::move(vars);
        css::rebuild_root_variables(doc_.root_variables);
        build_base_style_sheet();
        measured_update(false);
        emit_size_events_into(list);
      }
    } else if (t == "theme") {
      doc_.root_variables.explicit_theme = true;
      if (css::theme_css_custom_properties(doc_.root_variables, member(message, "theme"))) {
        build_base_style_sheet();
        measured_update(false);
        emit_size_events_into(list);
      }
    } else if (t == "ops") {
      // Gets the name snapshot and the earlier flags because it can leave early: with finished
      // set, the tail here neither flushes nor closes the frame.
      handle_ops_message(message, list, names, was_stopped, was_paint_limited, finished);
    } else if (t == "query") {
      if (core_.compositor_update) doc_.render_pending = true;
      flush_pending_update(list);
      JsonValue record = JsonValue::object();
      sandbox::json_set_text(record, "type", "result");
      // Emptied before answering, so an image left by an earlier query is not attached to this
      // result.
      queries_.pending_image_base64.clear();
      sandbox::json_set_value(record, "qid", member(message, "qid"));
      const JsonValue* query = sandbox::json_object_get(message, "query");
      if (query) {
        sandbox::json_set_value(record, "result", answer_query(*query));
      } else {
        JsonValue error = JsonValue::object();
        sandbox::json_set_text(error, "error", "no query");
        sandbox::json_set_value(record, "result", std::move(error));
      }
      if (!queries_.pending_image_base64.empty())
        sandbox::json_set_text_owned(record, "binaryBase64", std::exchange(queries_.pending_image_base64, {}));
      list.push_back(std::move(record));
    } else if (t == "anim") {
      flush_pending_update(list);
      if (!doc_.frozen && !doc_.stopped && !doc_.paint_limited) {
        // Script times move onto the renderer clock.
        const JsonValue& sent = member(message, "now");
        // With the renderer at 5000 and the script's now at 1200 the offset is 3800; a missing or
        // non-finite now gives 0.
        const double offset = sent.is_number() && std::isfinite(sent.as_number()) ? now_ms() - sent.as_number() : 0;
        animations::apply_anim_message(store_, message, offset);
        core_.full_repaint = true;
        animations::run_animation_step(step_, store_, *step_host_);
        emit_size_events_into(list);
      }
    } else if (t == "listen") {
      events::apply_listen_message(input_, message);
      core_.listened_types = listened_types();
    } else if (t == "preventDefault" || t == "arbitrate") {
      events::apply_listen_message(input_, message);
    } else if (t == "policy") {
      const JsonValue& p = member(message, "policy");
      // Only the exact string "compat" turns tracking off; a missing policy turns it on.
      const bool tracking = !(p.is_string() && p.as_string() == "compat");
      paint::PaintPolicy& policy = core_.paint.policy;
      policy.reports = is_true(message, "paintReports");
      policy.last_reported = {-1, -1};
      // Compares with the old enforcement value, so it has to come before the assignment below; a
      // repeated policy message asks for no new recount.
      if (tracking && !policy.enforcement) policy.recount = policy.resync = true;
      policy.enforcement = tracking;
      run_paint_check();
    } else if (t == "frozen") {
      const JsonValue& reason = member(message, "reason");
      stop_document(reason.is_string() ? std::string_view(reason.as_string()) : std::string_view(),
                    is_true(message, "fatal"));
      measured_update(false);
    }
  }
  if (!finished) {
    flush_renderer_events(list);
    close_name_frame(names);
    drop_newly_stopped(was_stopped, was_paint_limited);
  }
  refresh_flush_inputs();
  remote::send_renderer_events(*end_, flush_, list, nullptr, nullptr, nullptr);
  // Checked again after sending: if the session has failed by now, the collected records are
  // dropped.
  if (session_failed()) return {};
  return list;
}

}  // namespace renderer
