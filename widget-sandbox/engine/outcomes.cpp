// What an error of a script call means: a stop asked for from outside, the
// continuous-execution limit, a broken query limit, the heap limit, an
// engine failure, or a thrown error that is only logged.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "cstd/cstd.h"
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
// message, then " (line 14, column 9 of the page, script 2)" at the end of the
// first line (a thrown error's stack lines follow it). A page script's place is
// counted in the page file; another source's (the bundle) in itself.
std::string placed_error_text(std::string text, std::string_view script, const std::optional<kelvo::SourcePlace>& place,
                              const std::map<std::uint32_t, WidgetEngine::PageStart>& starts) {
  // A throw names the source of the code that threw: a page script by its
  // number, the bundle by its file (the caller's name is the source it ran,
  // which for a task is none).
  std::string thrower;
  std::uint32_t number = 0;
  if (place && place->thrown) {
    if (place->script == kNamedScript) thrower = kSandboxBundleName;
    else if (place->script != 0) thrower = "script " + std::to_string(place->script);
    if (!thrower.empty()) script = thrower;
  }
  if (script.starts_with("script ")) number = static_cast<std::uint32_t>(std::strtoul(std::string(script.substr(7)).c_str(), nullptr, 10));
  if (script.empty() && !place) return text;
  const std::size_t line_end = std::min(text.find('\n'), text.size());
  std::string head = text.substr(0, line_end);
  if (place && !place->thrown) head += quoted_token(head, place->token);
  std::string where(script);
  const auto start = starts.find(number);
  if (place && start != starts.end()) {
    const std::uint32_t line = start->second.line + place->line - 1;
    const std::uint32_t column = place->line == 1 ? start->second.column + place->column - 1 : place->column;
    where = "line " + std::to_string(line) + ", column " + std::to_string(column) + " of the page, " + where;
  } else if (place) {
    if (!where.empty()) where += ", ";
    where += "line " + std::to_string(place->line) + ", column " + std::to_string(place->column);
  }
  return head + " (" + where + ")" + text.substr(line_end);
}

// The largest `data:` address among the attribute values of the page's
// markup, with the line it starts on: the script heap holds the page's text
// several times over while the bundle reads it, so one large image source is
// the usual cause of a heap stop at the start.
struct DataSource {
  std::size_t bytes = 0;
  std::size_t line = 1;
};

std::optional<DataSource> largest_data_source(std::string_view html) {
  std::optional<DataSource> largest;
  std::size_t line = 1, counted = 0;
  for (std::size_t at = html.find('='); at != std::string_view::npos; at = html.find('=', at + 1)) {
    std::size_t start = at + 1;
    while (start < html.size() && (html[start] == ' ' || html[start] == '\t' || html[start] == '\n')) ++start;
    const char quote = start < html.size() && (html[start] == '"' || html[start] == '\'') ? html[start] : 0;
    if (quote != 0) ++start;
    if (html.size() - start < 5) break;
    bool data = true;
    for (std::size_t i = 0; i < 5 && data; ++i) {
      char c = html[start + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      data = c == "data:"[i];
    }
    if (!data) continue;
    std::size_t end = quote != 0 ? html.find(quote, start) : html.find_first_of(" \t\n>", start);
    if (end == std::string_view::npos) end = html.size();
    if (!largest || end - start > largest->bytes) {
      line += static_cast<std::size_t>(std::count(html.begin() + static_cast<std::ptrdiff_t>(counted),
                                                  html.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
      counted = start;
      largest = DataSource{end - start, line};
    }
    at = end;
  }
  return largest;
}

std::string megabytes_tenths(std::size_t bytes) {
  const std::size_t tenths = (bytes * 10 + 524288) / 1048576;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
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
    // Where the task was when the limit came: the loop to look at.
    if (outcome.place && outcome.place->thrown && outcome.place->script != 0) {
      const std::string placed = placed_error_text("", "", outcome.place, script_starts);
      report_diagnostic("cpu-limit", "the task was running " + placed.substr(2, placed.size() - 3));
    }
    stop_widget("CPU limit exceeded: more than " + truncated_integer(task_limit_ms) +
                " ms of continuous execution (" + std::string(where) + ")");
    return;
  }
  if (mentions_out_of_memory(text)) {
    const std::int64_t limit = std::max<std::int64_t>(config().memory_limit_bytes, 0);
    std::string reason = "Memory limit exceeded (" + std::to_string(limit / 1048576) + " MB)";
    // A stop while a script compiled names the script and its size.
    auto kilobytes = [](std::uint64_t bytes) { return std::to_string((bytes + 512) / 1024) + " KB"; };
    if (outcome.compiling_bytes && !script.empty()) {
      reason += " while compiling " + std::string(script) + " (" + kilobytes(*outcome.compiling_bytes) + ")";
    } else if (const auto& f = outcome.compiling_function) {
      // A function compiled at its first call: its name, and its script's.
      reason += " while compiling function " + std::string(cut_bytes(f->name, 100));
      if (f->script != 0) reason += " in script " + std::to_string(f->script);
      reason += " (" + kilobytes(f->bytes) + ")";
    }
    // A source of an eighth of the heap or more is named: the heap holds it
    // about seven times while the page is read.
    if (std::optional<DataSource> source = largest_data_source(html); source && source->bytes * 8 >= static_cast<std::uint64_t>(limit) && limit > 0)
      reason += ": an image source of " + megabytes_tenths(source->bytes) + " MB (line " + std::to_string(source->line) +
                " of the page) passed the " + std::to_string(limit / 1048576) + " MB script heap";
    stop_widget(reason);
    return;
  }
  if (outcome.fatal && dispatcher) {
    stop_widget("Engine error: " + std::string(cut_bytes(text, 200)) + " (" + std::string(where) + ")");
    return;
  }
  if (auto h = host()) {
    const std::string message = "Uncaught " + placed_error_text(text, script, outcome.place, script_starts);
    h->log(owner, "error", cut_bytes(message, 4000));
  }
}

void WidgetEngine::note_script_start(std::uint32_t id, std::string_view code) {
  if (code.empty() || script_starts.contains(id)) return;
  const std::size_t at = html.find(code, std::min(script_search_from, html.size()));
  if (at == std::string::npos) return;
  script_search_from = at + code.size();
  const cstd::TextPlace place = cstd::cstd_text_place(html, at);
  script_starts[id] = PageStart{static_cast<std::uint32_t>(place.line), static_cast<std::uint32_t>(place.column)};
}

}  // namespace sandbox

