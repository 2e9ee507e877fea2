// The jobs other threads hand the widget's script thread: a stop that breaks
// off a running script, a safe-area change, the validator's time and a
// debugging evaluation.
#include "widget-sandbox/engine/widget_engine.h"
#include "widget-sandbox/sdk_policy/theme_params.h"

namespace sandbox {

void WidgetEngine::engine_stop_and_interrupt(std::string_view reason) {
  if (stopped) return;
  stop_widget(reason);
  if (context) {
    kelvo::ExclusiveBorrow borrow(context->control().run_flag);
    watchdog().cpu_deadline = -kInfinity;
  }
}

void WidgetEngine::update_safe_area(const SafeArea& area) {
  if (stopped) return;
  if (!context) {
    safe_area = area;
    return;
  }
  deliver_message("safeArea", json_to_string(safe_area_json(area)));
}

void WidgetEngine::charge_validator_time(double ms) {
  if (stopped || !(ms > 0)) return;
  const double now_ms = steady_s() * 1000.0;
  charge(cpu_budget, ms, now_ms);
  validator_cpu_total_ms += ms;
  advance_window(cpu_budget, now_ms);
  cpu_window_use_ms = window_use(cpu_budget, now_ms) + cpu_budget.carry_ms;
  publish_counters(false);
}

std::string WidgetEngine::debug_evaluate_job(std::string_view expression) {
  if (stopped || !context || script_depth > 0) return "ERROR no runtime";
  // The probe runs under fresh task deadlines: the last task's may be long past.
  arm_task_deadlines();
  const std::string source =
      "(function(){ try { return String(" + std::string(expression) + "); } catch (e) { return 'THREW ' + e; } })()";
  ++script_depth;
  ScriptOutcome outcome = context->evaluate_source(source, false);
  --script_depth;
  if (outcome.is_failure()) return "ERROR " + outcome.text.value_or("");
  if (outcome.kind == 1) return json_write_number(outcome.number);
  if (outcome.text) return *outcome.text;
  return "undefined";
}

}  // namespace sandbox
