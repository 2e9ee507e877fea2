// What an error of a script call means: a stop asked for from outside, the
// continuous-execution limit, a broken query limit, the heap limit, an
// engine failure, or a thrown error that is only logged.
#include <algorithm>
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

// The token a parse stopped at, in single quotes with its line breaks, tabs
// and quotes escaped; the end of the input is named so.
std::string quoted_token(std::string_view message, std::string_view token) {
  if (token.empty()) return " at the end of the script";
  std::string quoted = message.ends_with("token") || message.ends_with("`") ? " '" : " at '";
  for (char c : token) {
    if (c == '\n') quoted += "\\n";
    else if (c == '\r') quoted += "\\r";
    else if (c == '\t') quoted += "\\t";
    else if (c == '\'' || c == '\\') quoted += std::string("\\") + c;
    else quoted += c;
  }
  return quoted + "'";
}

// The error text with its place: the token a parse stopped at after the
// message, then " (script 2, line 14, column 9)" at the end of the first line
// (a thrown error's stack lines follow it).
std::string placed_error_text(std::string text, std::string_view script, const std::optional<kelvo::SourcePlace>& place) {
  if (script.empty() && !place) return text;
  const std::size_t line_end = std::min(text.find('\n'), text.size());
  std::string head = text.substr(0, line_end);
  if (place) head += quoted_token(head, place->token);
  std::string where(script);
  if (place) {
    if (!where.empty()) where += ", ";
    where += "line " + std::to_string(place->line) + ", column " + std::to_string(place->column);
  }
  return head + " (" + where + ")" + text.substr(line_end);
}

}  // namespace

void WidgetEngine::check_outcome(const ScriptOutcome& outcome, std::string_view where, std::string_view script) {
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
    const std::string message = "Uncaught " + placed_error_text(text, script, outcome.place);
    h->log(owner, "error", cut_bytes(message, 4000));
  }
}

}  // namespace sandbox

