// Script contexts: one engine of the embedding layer with its own meter
// slot, host functions and control record, through which the widget runtime
// sets deadlines and host functions ask for termination. Every operation
// that runs engine code goes through one frame that catches fatal stops:
// a stop kills only its context, which answers its text from then on.
//
// A context and its control record belong to the thread that made them.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kelvo-safe/kelvo_embed/engine.h"
#include "kelvo-safe/kelvo_meter/meter.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script/compiled_script.h"
#include "widget-sandbox/js/stop_request.h"
#include "widget-sandbox/stream/host_records.h"

namespace sandbox {

// What a host closure answers; kinds by number: 0 undefined, 1 null,
// 2 text (payload), 3 a number, 4 bytes for a new ArrayBuffer (payload),
// 5 a RangeError with the payload as message, 6 terminate the run (with
// the message when there is one; the script sees undefined).
struct HostReturn {
  std::uint8_t kind = 0;
  std::string payload;
  double number = 0;
  std::optional<std::string> message;
};

// A registered host function: its state object and the operations on it.
struct HostClosureOps {
  HostReturn (*call)(void* state, std::vector<std::string>& arguments);
  void (*drop)(void* state);
};
class HostClosure {
 public:
  HostClosure(void* state, const HostClosureOps* ops) : state_(state), ops_(ops) {}
  ~HostClosure() {
    if (ops_ != nullptr && ops_->drop != nullptr) ops_->drop(state_);
  }
  HostClosure(const HostClosure&) = delete;
  HostClosure& operator=(const HostClosure&) = delete;
  HostReturn call(std::vector<std::string>& arguments) const { return ops_->call(state_, arguments); }

 private:
  void* state_;
  const HostClosureOps* ops_;
};

// A closure from any callable taking the argument texts.
template <class F>
std::shared_ptr<HostClosure> make_host_closure(F f) {
  using Fn = std::decay_t<F>;
  static const HostClosureOps ops{
      [](void* s, std::vector<std::string>& a) -> HostReturn { return (*static_cast<Fn*>(s))(a); },
      [](void* s) { delete static_cast<Fn*>(s); }};
  return std::make_shared<HostClosure>(new Fn(std::move(f)), &ops);
}

// The deadlines and the interrupt reason of a context's runs.
struct ContextRunState {
  // 0 none, 1 out of memory, 2 the control record's message, 3 a deadline
  // that passed while a host call ran.
  std::uint8_t interrupt_reason = 0;
  // Seconds of the platform's steady clock and of the thread's CPU time.
  double wall_deadline = std::numeric_limits<double>::infinity();
  double cpu_deadline = std::numeric_limits<double>::infinity();
  // Set when a run was stopped for a deadline.
  std::uint8_t deadline_hit = 0;
};

// Shared by the context, its embedder and the widget runtime.
struct ContextControl {
  kelvo::BorrowFlag message_flag;
  std::string message;
  kelvo::BorrowFlag closures_flag;
  // A host function's id is its position.
  std::vector<std::shared_ptr<HostClosure>> closures;
  kelvo::BorrowFlag run_flag;
  ContextRunState run;
  // A stop asked for from another thread; none for the validator's contexts.
  // Set on the context's thread before its first run.
  std::shared_ptr<StopRequest> stop_request;
};

// The result of every run; kinds by number: 0 Ok with an optional text
// (a string's WTF-8 bytes; none for every other value but numbers), 1 Ok
// with a number, 2 Failure with a text and the fatal flag (the run itself
// failed, rather than the script).
struct ScriptOutcome {
  std::uint8_t kind = 0;
  std::optional<std::string> text;
  double number = 0;
  bool fatal = false;
  // Where in the evaluated source a syntax error stopped the parse.
  std::optional<kelvo::SourcePlace> place;
  // The size in bytes of the source whose compile the limits stopped, when
  // the stop came while compiling.
  std::optional<std::uint64_t> compiling_bytes;
  // The function compiled at its first call whose compile the memory limit
  // stopped: its name, its script's number and its size in bytes.
  struct CompilingFunction {
    std::string name;
    std::uint32_t script = 0;
    std::uint64_t bytes = 0;
  };
  std::optional<CompilingFunction> compiling_function;

  static ScriptOutcome ok(std::optional<std::string> t = std::nullopt) { return ScriptOutcome{0, std::move(t), 0, false, {}, {}, {}}; }
  static ScriptOutcome ok_number(double n) { return ScriptOutcome{1, std::nullopt, n, false, {}, {}, {}}; }
  static ScriptOutcome failure(std::string t, bool is_fatal) { return ScriptOutcome{2, std::move(t), 0, is_fatal, {}, {}, {}}; }
  bool is_failure() const { return kind == 2; }
};

// What a run produced before it becomes a ScriptOutcome; kinds by number:
// 0 a throw or parse failure (text), 1 a called name that is no function
// (the name), 2 interrupted, 3 out of memory, 4 a dead context or a caught
// fatal stop (text), 5 a refused registration (text), 6 a value.
struct RunOutcome {
  std::uint8_t kind = 6;
  std::string text;
  kelvo::HostValue value;
  std::optional<kelvo::SourcePlace> place;

  static RunOutcome of_failure(kelvo::FailureRecord f) {
    return RunOutcome{f.kind, std::move(f.text), {}, std::move(f.place)};
  }
  static RunOutcome of_value(kelvo::HostValue v) { return RunOutcome{6, {}, std::move(v), {}}; }
  static RunOutcome of(std::variant<kelvo::HostValue, kelvo::FailureRecord> v);
};

inline constexpr std::uint8_t kOutcomeNotAFunction = 1;
inline constexpr std::uint8_t kOutcomeContextFailure = 4;
inline constexpr std::uint8_t kOutcomeRefusal = 5;
inline constexpr std::uint8_t kOutcomeValue = 6;

// The run's outcome as the runtime sees it; a pending termination request
// wins and is consumed here.
ScriptOutcome script_context_outcome(ContextControl& control, std::uint64_t heap_limit, RunOutcome outcome);
// The text of a failure outcome (kinds 0, 1, 4, 5 their text, 2 and 3 the
// fixed InternalError texts).
std::string engine_failure_text(const RunOutcome& outcome);

inline constexpr std::size_t kMaxScriptArguments = 64;
inline constexpr std::uint64_t kContextStackLimit = kelvo::kScriptThreadStackLimit;

enum class KeepResult : std::uint8_t { Kept, NotKept, Failed };

// A compiled script outside any engine, shared by every thread.
using CompiledScript = std::shared_ptr<const kelvo::ExportedScript>;

// The number the places of a throw give code evaluated by name.
inline constexpr std::uint32_t kNamedScript = 0xFFFFFFFFu;

// What evaluate_script answers: Ok without text or the failure, and whether
// the cached compiled form ran.
struct ScriptRunResult {
  ScriptOutcome outcome;
  bool used_cache = false;
};

// The process-wide cache of compiled scripts keeps at most this many
// sources under one name; more are evaluated directly every time.
inline constexpr std::size_t kMaxCachedSourcesPerName = 4;
// How many sources the cache has compiled (or tried to) in this process.
std::uint64_t compiled_script_cache_compiles();
// Compiles a script into that cache as its first evaluate_script would (a
// source already there is left as it is), so that a later evaluation finds it
// ready. Seeds the calling thread's hash keys as its first context would.
// Runs no script.
void warm_compiled_script(HostPlatform& platform, std::string_view name, std::string_view source);

class ScriptContext {
 public:
  ScriptContext(kelvo::EngineState engine, std::shared_ptr<ContextControl> control, kelvo::MeterSlotRef slot,
                std::uint64_t heap_limit);
  ~ScriptContext();
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;

  ContextControl& control() const { return *control_; }
  const std::shared_ptr<ContextControl>& control_ref() const { return control_; }
  std::uint64_t heap_limit() const { return heap_limit_; }
  kelvo::MeterSlot slot() const { return slot_.slot(); }
  // The engine's agent while it is alive (tests and tools).
  kelvo::Agent* agent() const { return engine_.agent(); }
  bool is_alive() const { return engine_.agent() != nullptr; }

  // Evaluates source text directly, as a script or as a module.
  // `script` numbers the source for the places of its throws (0: none).
  ScriptOutcome evaluate_source(std::string_view source, bool as_module, std::uint32_t script = 0);
  // Evaluates a script through the process-wide cache: each (name, source)
  // is compiled once per process and imported into every context that runs
  // it; a source the cache cannot hold is evaluated directly. The
  // completion value is dropped.
  ScriptRunResult evaluate_script(std::string_view source, std::string_view name);
  // Defines a host function on the global object; the failure text names it.
  std::optional<std::string> register_host_function(std::string_view name, std::shared_ptr<HostClosure> closure);
  // Calls a kept or global function with this = undefined and text arguments.
  ScriptOutcome call_script_function(std::string_view name, const std::vector<std::string>& arguments);
  // Keeps the global `name` by name when it is a function, so that it stays
  // callable after the global is deleted.
  std::pair<KeepResult, ScriptOutcome> keep_global_function(std::string_view name);
  // The engine's queued promise jobs.
  std::size_t pending_promise_jobs() const;
  // Runs the first queued job; Ok without text when none is queued.
  ScriptOutcome run_next_promise_job();
  // Bytes in use: the slot's meter count, else the engine's estimate.
  std::uint64_t memory_usage();

 private:
  // The frame every operation that runs engine code goes through.
  template <class Work>
  RunOutcome run(Work&& work);
  RunOutcome run_frame(kelvo::FunctionRef<RunOutcome(kelvo::Agent&)> work);
  ScriptOutcome outcome_of(RunOutcome outcome);
  // Drops every kept function (their globals go back to the heap).
  void release_kept_functions();

  kelvo::EngineState engine_;
  std::shared_ptr<ContextControl> control_;
  kelvo::MeterSlotRef slot_;
  std::uint64_t heap_limit_;
  // Functions kept by name: positions of heap globals.
  std::map<std::string, std::uint32_t, std::less<>> kept_functions_;
  bool running_ = false;
  // What the last run's first-call compile was when the limit stopped it.
  std::optional<ScriptOutcome::CompilingFunction> compile_stop_;
};

template <class Work>
RunOutcome ScriptContext::run(Work&& work) {
  return run_frame(kelvo::FunctionRef<RunOutcome(kelvo::Agent&)>(work));
}

// A new context with its own meter slot (slot 0 when none is free), or the
// failure text.
std::variant<std::unique_ptr<ScriptContext>, std::string> create_script_context(
    std::uint64_t heap_limit, std::shared_ptr<HostPlatform> platform);

// The free forms of the context's operations.
inline ScriptOutcome evaluate_source(ScriptContext& context, std::string_view source, bool as_module) {
  return context.evaluate_source(source, as_module);
}
inline ScriptRunResult evaluate_script(ScriptContext& context, std::string_view source, std::string_view name) {
  return context.evaluate_script(source, name);
}
inline std::uint64_t script_context_memory_usage(ScriptContext& context) { return context.memory_usage(); }
inline std::optional<std::string> register_host_function(ScriptContext& context, std::string_view name,
                                                         std::shared_ptr<HostClosure> closure) {
  return context.register_host_function(name, std::move(closure));
}
inline ScriptOutcome call_script_function(ScriptContext& context, std::string_view name,
                                          const std::vector<std::string>& arguments) {
  return context.call_script_function(name, arguments);
}

// Source bytes made valid UTF-8: one U+FFFD per maximal subpart of each
// ill-formed sequence.
std::string repair_source_text(std::string_view bytes);

}  // namespace sandbox
