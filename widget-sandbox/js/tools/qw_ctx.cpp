// qw_ctx: runs commands on one script context and prints one line per
// outcome (a test tool; never part of the helper).
//
//   qw_ctx [--heap-limit BYTES] [--wall-ms N] [--contexts K] COMMAND [; COMMAND]...
//
// Commands: eval TEXT, evalmod TEXT, evalscript NAME TEXT, call NAME
// [ARG...], keep NAME, jobs, job, mem, reg NAME KIND with KIND one of echo,
// ret:K:PAYLOAD, term, term:MSG, panic:MSG, reenter:TEXT. With --contexts K
// the commands run K times, each time in a new context on a new thread,
// lines prefixed "[k] ". When an evalscript ran, the last line is
// "compiles N": how many sources the compiled-script cache compiled.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "widget-sandbox/js/context.h"
#include "widget-sandbox/json/json.h"

namespace {

using sandbox::HostReturn;
using sandbox::ScriptContext;
using sandbox::ScriptOutcome;

class ToolPlatform final : public sandbox::HostPlatform {
 public:
  double thread_cpu_seconds() override { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }
  // A fixed offset of zero keeps the output independent of the machine's time zone.
  std::int32_t time_zone_offset(std::int64_t) override { return 0; }
  void random(std::uint8_t* buffer, std::uint64_t length) override {
    // Each draw from the device yields one byte; the cast keeps its low eight bits.
    for (std::uint64_t i = 0; i < length; ++i) buffer[i] = static_cast<std::uint8_t>(device_());
  }
  // run_commands adds the wall limit to this reading, so deadlines lie on a clock that is never
  // set back, unlike the system time.
  double steady_seconds() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  std::int64_t system_time_ms() override {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  }

 private:
  std::random_device device_;
};

struct Options {
  std::uint64_t heap_limit = 0;
  // Unset differs from 0: without a value no deadline is written, while 0 puts the deadline at the
  // moment the command starts.
  std::optional<std::uint64_t> wall_ms;
  // 0 means the option was not given, and the commands run once on the main thread without a
  // prefix. An explicit 0 is rejected in main.
  std::uint64_t contexts = 0;
  std::vector<std::vector<std::string>> commands;
};

std::optional<std::uint64_t> parse_count(const char* text) {
  char* end = nullptr;
  // strtoull alone would skip leading blanks and accept a sign, turning "-1" into a huge number.
  // Asking for a digit first rules that out, along with the empty text.
  if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
  unsigned long long v = std::strtoull(text, &end, 10);
  // The whole text must be digits, so "12x" is rejected rather than read as 12.
  if (*end != 0) return std::nullopt;
  return v;
}

// Kind 0 is a success with or without text, kind 1 a success with a number, and any other kind
// prints as a failure. Successful text is written as a JSON string, so a line break inside it is
// escaped and the outcome stays on one line.
std::string outcome_line(const ScriptOutcome& o) {
  if (o.kind == 0) {
    if (!o.text) return "ok";
    std::string line = "ok text:";
    sandbox::json_write_string(*o.text, line);
    return line;
  }
  if (o.kind == 1) return "ok number:" + sandbox::json_write_number(o.number);
  return std::string("fail fatal=") + (o.fatal ? "1" : "0") + ": " + o.text.value_or("");
}

// A closure of the given kind; none for an unknown kind.
std::shared_ptr<sandbox::HostClosure> make_closure(const std::string& name, const std::string& kind, ScriptContext& context,
                                                   const std::function<void(const std::string&)>& print) {
  if (kind == "echo") {
    // The name and the printer are captured by value, because the closure is called after this
    // function has returned. Registered as f and called with a and b, it prints "f <- a|b".
    return sandbox::make_host_closure([name, print](std::vector<std::string>& a) {
      std::string line = name + " <- ";
      for (std::size_t i = 0; i < a.size(); ++i) line += (i ? "|" : "") + a[i];
      print(line);
      return HostReturn{};
    });
  }
  // Tested before the search for a colon, since a kind without one is otherwise unknown. This form
  // carries no message, unlike "term:", which carries an empty one.
  if (kind == "term") return sandbox::make_host_closure([](std::vector<std::string>&) { return HostReturn{6, {}, 0, {}}; });
  auto colon = kind.find(':');
  if (colon == std::string::npos) return nullptr;
  std::string word = kind.substr(0, colon);
  std::string rest = kind.substr(colon + 1);
  if (word == "term") {
    return sandbox::make_host_closure([rest](std::vector<std::string>&) { return HostReturn{6, {}, 0, rest}; });
  }
  if (word == "panic") {
    // The return type is spelled out because the body has no return statement to deduce it from.
    return sandbox::make_host_closure([rest](std::vector<std::string>&) -> HostReturn { kelvo::fatal(rest); });
  }
  if (word == "reenter") {
    ScriptContext* self = &context;
    return sandbox::make_host_closure([rest, self, print](std::vector<std::string>&) {
      // Evaluates in the same context while a host call is under way, so the nested outcome is
      // printed before that of the command that led to it.
      print(outcome_line(self->evaluate_source(rest, false)));
      return HostReturn{};
    });
  }
  if (word == "ret") {
    // Only the first colon after the kind number splits, so the payload may hold more of them:
    // "ret:0:a:b" gives kind 0 and payload "a:b".
    auto second = rest.find(':');
    std::optional<std::uint64_t> k = parse_count(rest.substr(0, second).c_str());
    if (!k || *k > 6) return nullptr;
    HostReturn r;
    r.kind = static_cast<std::uint8_t>(*k);
    std::string payload = second == std::string::npos ? std::string() : rest.substr(second + 1);
    if (r.kind == 3) {
      // Text that does not start with a number gives 0.
      r.number = std::strtod(payload.c_str(), nullptr);
    } else if (r.kind == 6) {
      // "ret:6" leaves the message untouched, while "ret:6:" sets it to an empty text.
      if (second != std::string::npos) r.message = payload;
    } else {
      r.payload = payload;
    }
    return sandbox::make_host_closure([r](std::vector<std::string>&) { return r; });
  }
  return nullptr;
}

// Follows the parsing in make_closure without building anything, so main can refuse an unknown
// kind before any command has run. Both must accept the same kinds: one accepted only here would
// make run_commands give up halfway, with output already printed.
bool known_closure_kind(const std::string& kind) {
  if (kind == "echo" || kind == "term") return true;
  for (const char* prefix : {"term:", "panic:", "reenter:"}) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (kind.rfind(prefix, 0) == 0) return true;
  }
  if (kind.rfind("ret:", 0) != 0) return false;
  // Takes the part between "ret:" and the next colon, or up to the end: "ret:3:1.5" gives "3".
  std::string k = kind.substr(4, kind.find(':', 4) == std::string::npos ? std::string::npos : kind.find(':', 4) - 4);
  std::optional<std::uint64_t> n = parse_count(k.c_str());
  return n && *n <= 6;
}

// Checks the command words; false for a malformed command.
bool well_formed(const std::vector<std::string>& c) {
  // An empty list comes from a command line without commands, a trailing ";" or two in a row.
  if (c.empty()) return false;
  const std::string& w = c[0];
  if (w == "eval" || w == "evalmod" || w == "keep") return c.size() == 2;
  if (w == "evalscript") return c.size() == 3;
  if (w == "jobs" || w == "job" || w == "mem") return c.size() == 1;
  if (w == "call") return c.size() >= 2;
  if (w == "reg") return c.size() == 3 && known_closure_kind(c[2]);
  return false;
}

// Runs every command in one new context; false when a closure kind is unknown.
bool run_commands(const Options& options, const std::string& prefix) {
  // Flushes after each line, so what was printed is not lost if a later command ends the process.
  auto print = [prefix](const std::string& line) {
    std::string out = prefix + line + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  };
  auto platform = std::make_shared<ToolPlatform>();
  auto created = sandbox::create_script_context(options.heap_limit, platform);
  if (auto* failed = std::get_if<std::string>(&created)) {
    print("fail fatal=1: " + *failed);
    // A context that cannot be created is an outcome like any other; false would make main print
    // the usage text.
    return true;
  }
  ScriptContext& context = *std::get<std::unique_ptr<ScriptContext>>(created);
  for (const auto& c : options.commands) {
    if (options.wall_ms) {
      // Set anew before each command, so the limit covers one command and not the whole run. The
      // hit flag is cleared with it, so that an earlier command's timeout is not still set.
      context.control().run.wall_deadline = platform->steady_seconds() + static_cast<double>(*options.wall_ms) / 1000.0;
      context.control().run.deadline_hit = 0;
    }
    const std::string& w = c[0];
    if (w == "eval" || w == "evalmod") {
      print(outcome_line(context.evaluate_source(c[1], w == "evalmod")));
    } else if (w == "evalscript") {
      // The command line gives NAME before TEXT, while evaluate_script takes the text first.
      sandbox::ScriptRunResult r = context.evaluate_script(c[2], c[1]);
      print(r.outcome.is_failure() ? outcome_line(r.outcome)
                                   : std::string("ok cached=") + (r.used_cache ? "true" : "false"));
    } else if (w == "call") {
      // The arguments start after the command word and the function name. well_formed has checked
      // that both are there, so the range never starts past the end.
      print(outcome_line(context.call_script_function(c[1], std::vector<std::string>(c.begin() + 2, c.end()))));
    } else if (w == "keep") {
      auto [result, outcome] = context.keep_global_function(c[1]);
      print(result == sandbox::KeepResult::Kept      ? std::string("kept")
            : result == sandbox::KeepResult::NotKept ? std::string("not-kept")
                                                     : outcome_line(outcome));
    } else if (w == "jobs") {
      print("jobs " + std::to_string(context.pending_promise_jobs()));
    } else if (w == "job") {
      print(outcome_line(context.run_next_promise_job()));
    } else if (w == "mem") {
      print("mem " + std::to_string(sandbox::script_context_memory_usage(context)));
    } else if (w == "reg") {
      std::shared_ptr<sandbox::HostClosure> closure = make_closure(c[1], c[2], context, print);
      if (!closure) return false;
      std::optional<std::string> failed = context.register_host_function(c[1], std::move(closure));
      print(failed ? "fail fatal=0: " + *failed : std::string("ok"));
    }
  }
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: qw_ctx [--heap-limit BYTES] [--wall-ms N] [--contexts K] COMMAND [; COMMAND]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    // The first word that is not an option starts the commands, so options must come before them.
    // When an option is repeated, the last value counts.
    if (a != "--heap-limit" && a != "--wall-ms" && a != "--contexts") break;
    if (i + 1 >= argc) return usage();
    std::optional<std::uint64_t> v = parse_count(argv[++i]);
    if (!v) return usage();
    if (a == "--heap-limit") options.heap_limit = *v;
    if (a == "--wall-ms") options.wall_ms = *v;
    if (a == "--contexts") {
      if (*v == 0) return usage();
      options.contexts = *v;
    }
  }
  std::vector<std::string> current;
  // Goes one step past the last argument, so that the end closes the last command just as ";"
  // does. For eval 1 ; jobs it stores {eval, 1} at the ";" and {jobs} at the end.
  for (; i <= argc; ++i) {
    if (i == argc || std::string(argv[i]) == ";") {
      if (!well_formed(current)) return usage();
      options.commands.push_back(std::move(current));
      // A moved-from vector has unspecified contents, so it is emptied before the next command is
      // collected.
      current.clear();
      continue;
    }
    current.emplace_back(argv[i]);
  }
  if (options.contexts == 0) {
    if (!run_commands(options, "")) return usage();
  }
  // Each thread is joined before the next one starts, so the contexts run one after another and ok
  // is read only once its writer has ended.
  for (std::uint64_t k = 1; k <= options.contexts; ++k) {
    bool ok = true;
    std::thread thread([&] { ok = run_commands(options, "[" + std::to_string(k) + "] "); });
    thread.join();
    if (!ok) return usage();
  }
  // Prints the count once after all contexts are done, however many evalscript commands there
  // were.
  for (const auto& c : options.commands) {
    if (c[0] != "evalscript") continue;
    std::printf("compiles %llu\n", static_cast<unsigned long long>(sandbox::compiled_script_cache_compiles()));
    break;
  }
  return 0;
}
