// What an error of a script call means: a stop asked for from outside, the
// continuous-execution limit, a broken query limit, the heap limit, an
// engine failure, or a thrown error that is only logged.
#include <cmath>

#include "widget-sandbox/engine/widget_engine.h"

namespace sandbox {

namespace {

bool mentions_out_of_memory(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered.find("out of memory") != std::string::npos;
}

std::string truncated_integer(double x) { return json_write_number(std::trunc(x)); }

}  // namespace

void WidgetEngine::check_outcome(const ScriptOutcome& outcome, std::string_view where) {
  const std::string text = outcome.text.value_or("");
  if (shared->stop_request->is_raised()) {
    stop_widget(shared->stop_request->first_reason().value_or("terminated"));
    return;
  }
  bool fired = false;
  if (context) {
    kelvo::SharedBorrow borrow(context->control().run_flag);
    fired = context->control().run.deadline_hit != 0;
  }
  if (fired && !query_limit_broken.empty()) {
    stop_widget(limit_message(query_limit_broken, current_kind) + " (" + std::string(where) + ")");
    return;
  }
  if (fired) {
    stop_widget("CPU limit exceeded: more than " + truncated_integer(task_limit_ms) +
                " ms of continuous execution (" + std::string(where) + ")");
    return;
  }
  if (mentions_out_of_memory(text)) {
    const std::int64_t limit = std::max<std::int64_t>(config().memory_limit_bytes, 0);
    stop_widget("Memory limit exceeded (" + std::to_string(limit / 1048576) + " MB)");
    return;
  }
  if (outcome.fatal && dispatcher) {
    stop_widget("Engine error: " + std::string(cut_bytes(text, 200)) + " (" + std::string(where) + ")");
    return;
  }
  if (auto h = host()) {
    const std::string message = "Uncaught " + text;
    h->log(owner, "error", cut_bytes(message, 4000));
  }
}

}  // namespace sandbox

