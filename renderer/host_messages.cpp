// The host's messages: each is applied, then the common tail flushes the
// resize entries, the queued records and the violations, in that order.
#include <cmath>

#include "css/root_variables.h"
#include "events/event_queue.h"
#include "helper/glue.h"
#include "renderer/input.h"
#include "renderer/renderer.h"

namespace renderer {
namespace {

const JsonValue& member(const JsonValue& m, std::string_view key) { return sandbox::json_object_get_or_null(m, key); }

bool is_true(const JsonValue& m, std::string_view key) {
  const JsonValue& v = member(m, key);
  return v.is_bool() && v.as_bool();
}

}  // namespace

void Renderer::stop_document(std::string_view reason, bool fatal) {
  if (doc_.frozen) return;
  doc_.frozen = true;
  doc_.fatal_message = std::string(reason);
  doc_.frozen_fatal = fatal;
  drop_newly_stopped(false, doc_.paint_limited);
}

JsonValue Renderer::answer_query(const JsonValue& query) {
  const JsonValue& q = member(query, "q");
  const std::string* name = q.if_string();
  if (name && *name == "viewport") {
    JsonValue r = JsonValue::object();
    sandbox::json_set_number(r, "width", core_.layout_width);
    sandbox::json_set_number(r, "height", core_.widget_height);
    return r;
  }
  if (name && *name == "elementFromPoint") {
    // The node under the point, through the layers; null for none.
    const JsonValue& x = member(query, "x");
    const JsonValue& y = member(query, "y");
    if (!x.is_number() || !y.is_number()) return JsonValue();
    const std::int64_t node = hit_test_point(*this, x.as_number(), y.as_number());
    return node > 0 ? JsonValue(static_cast<double>(node)) : JsonValue();
  }
  JsonValue r = JsonValue::object();
  sandbox::json_set_text(r, "error", "unknown query");
  return r;
}

std::vector<JsonValue> Renderer::handle_message(const JsonValue& message) {
  if (session_failed()) return {};
  const NameSnapshot names = open_name_frame();
  std::vector<JsonValue> list;
  const bool was_stopped = doc_.frozen;
  const bool was_paint_limited = doc_.paint_limited;
  const std::string* type = message.is_object() ? helper::record_type(message) : nullptr;
  bool finished = false;  // the batch left early, without the common tail
  if (type) {
    const std::string& t = *type;
    if (t == "safeArea") {
      std::vector<css::RootVariable> vars = css::content_safe_area_css_vars(member(message, "inset"));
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
      handle_ops_message(message, list, names, was_stopped, was_paint_limited, finished);
    } else if (t == "query") {
      if (core_.compositor_update) doc_.render_pending = true;
      flush_pending_update(list);
      JsonValue record = JsonValue::object();
      sandbox::json_set_text(record, "type", "result");
      core_.binary_result.clear();
      sandbox::json_set_value(record, "qid", member(message, "qid"));
      const JsonValue* query = sandbox::json_object_get(message, "query");
      if (query) {
        sandbox::json_set_value(record, "result", answer_query(*query));
      } else {
        JsonValue error = JsonValue::object();
        sandbox::json_set_text(error, "error", "no query");
        sandbox::json_set_value(record, "result", std::move(error));
      }
      if (!core_.binary_result.empty())
        sandbox::json_set_text_owned(record, "binaryBase64", std::exchange(core_.binary_result, {}));
      core_.binary_result.clear();
      list.push_back(std::move(record));
    } else if (t == "anim") {
      flush_pending_update(list);
      // Script animations are not run yet; the step still checks paint and reports sizes.
      if (!doc_.frozen && !doc_.stopped && !doc_.paint_limited) {
        run_animation_step_standin();
        emit_size_events_into(list);
      }
    } else if (t == "listen") {
      events::apply_listen_message(input_, message);
      core_.listened_types = listened_types();
    } else if (t == "preventDefault" || t == "arbitrate") {
      events::apply_listen_message(input_, message);
    } else if (t == "policy") {
      const JsonValue& p = member(message, "policy");
      const bool tracking = !(p.is_string() && p.as_string() == "compat");
      paint::PaintPolicy& policy = core_.paint.policy;
      policy.reports = is_true(message, "paintReports");
      policy.last_reported = {-1, -1};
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
  if (session_failed()) return {};
  return list;
}

}  // namespace renderer
