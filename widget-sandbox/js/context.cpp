/*
 * Runs widget scripts in metered Kelvo engines and turns whatever happens into a ScriptOutcome. A
 * run enters the context's meter slot and engine, prepares the agent, does its work and checks
 * what is left behind; a fatal error inside it ends the context for good. The context and its
 * embedder share one ContextControl: host calls record an interrupt reason there, and the outcome
 * code takes it out and lets it override the engine's own result. Host work and the process-wide
 * compiled-script cache are charged to slot 0. Hash keys must be seeded before the first engine or
 * cache lookup.
 */
#include "widget-sandbox/js/context.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "kelvo-safe/azu/azu_semantic/scoping.h"
#include "kelvo-safe/kelvo_embed/failure.h"
#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/cyclic_module_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/source_text_module_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/property_descriptor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/executable_context.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#include "kelvo-safe/kelvo_vm/heap/globals.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/wtf8/wtf8.h"
#include "widget-sandbox/json/json.h"

namespace sandbox {

using kelvo::Agent;
using kelvo::Completion;
using kelvo::FailureRecord;
using kelvo::HostValue;
using kelvo::Value;

namespace {

constexpr std::size_t kMaxHostFunctionNameBytes = 64;
// Call arguments totalling more than this are put to the agent's allocation check before they are
// copied; exactly 4096 bytes still go without it.
constexpr std::uint64_t kLargeCopyBytes = 4096;

// Runs with the thread's meter slot set to 0: host work is never charged
// to the widget.
class UnmeteredScope : public kelvo::MeterSlotScope {
 public:
  UnmeteredScope() : kelvo::MeterSlotScope(0) {}
};

std::uint64_t random_word(HostPlatform& platform) {
  std::uint8_t bytes[8] = {};
  platform.random(bytes, sizeof bytes);
  std::uint64_t w = 0;
  std::memcpy(&w, bytes, sizeof w);
  return w;
}

// The keys of the compiled-script cache's name hash; drawn with the
// analysis' keys, before any context exists.
std::uint64_t cache_hash_keys[2] = {0, 0};

// Hash keys of the thread on its first context; the analysis' name hash
// and the compiled-script cache's once per process.
void seed_hash_keys(HostPlatform& platform) {
  static std::once_flag name_hash_once;
  // Four words are drawn in a fixed order, two for the analysis and two for the cache. Other
  // threads wait here until all are set, so none goes on with half-written keys.
  std::call_once(name_hash_once, [&] {
    std::uint64_t k0 = random_word(platform);
    std::uint64_t k1 = random_word(platform);
    kelvo::azu::semantic::semantic_seed_name_hash(k0, k1);
    // These must not change once the cache holds a name: stored names would hash differently and
    // lookups would miss them.
    cache_hash_keys[0] = random_word(platform);
    cache_hash_keys[1] = random_word(platform);
  });
  // One flag per thread: a second context on the same thread keeps the thread's keys, while a
  // context on a new thread draws fresh ones.
  thread_local bool seeded = false;
  if (!seeded) {
    std::uint64_t k0 = random_word(platform);
    std::uint64_t k1 = random_word(platform);
    kelvo::thread_hash_keys_seed(k0, k1);
    seeded = true;
  }
}

// A host-function argument as the closure receives it.
std::string number_argument_text(double x) {
  if (std::isnan(x)) return std::signbit(x) ? "-nan" : "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // Whole numbers below 1e15 in size are written without fraction or exponent: 3.0 gives "3", and
  // -0.0 gives "0" because the cast drops the sign. The bound also keeps the cast within 64 bits.
  // 1e15 itself goes to json_write_number.
  if (x == std::trunc(x) && std::fabs(x) < 1e15) {
    auto n = static_cast<std::int64_t>(x);
    return std::to_string(n);
  }
  return json_write_number(x);
}

// Reading a thread's CPU clock is a system call, and the engine asks about
// its deadlines every few thousand steps. One thread's CPU time grows no
// faster than the steady clock, so while the last reading plus the steady
// time since then stays within the deadline, the deadline cannot have been
// passed and the reading is skipped: the answer is the same as with a reading.
// A platform whose clocks break that rule (a test's stepped CPU clock) is
// caught at the next reading and read every time from then on; a reading is
// taken at least every kMaxSkips + 1 questions so that it is caught.
class CpuReadGate {
 public:
  // With a last reading of 1.0 s CPU at steady time 10.0 and a deadline of 1.5, a question at 10.4
  // is skipped (1.4 at most), while one at 10.6 needs a reading (1.6 is possible).
  bool cannot_pass(double now, double cpu_deadline) {
    if (!known_ || !trusted_ || skipped_ >= kMaxSkips) return false;
    const double since = now - steady_;
    // Both tests are written as negations so that a NaN, like a steady clock that went backwards,
    // leads to a reading and not to a skip.
    if (!(since >= 0) || !(cpu_ + since <= cpu_deadline)) return false;
    ++skipped_;
    return true;
  }
  // `now` is read before `cpu`, so the bound above holds from this reading on.
  void read(double now, double cpu) {
    // Trust is lost when the CPU clock gained more than the steady clock plus 0.1 ms, and nothing
    // gives it back. The slack matters only here; the bound in cannot_pass has none.
    if (known_ && !(cpu - cpu_ <= now - steady_ + kSlackSeconds)) trusted_ = false;
    cpu_ = cpu;
    steady_ = now;
    known_ = true;
    skipped_ = 0;
  }

 private:
  static constexpr unsigned kMaxSkips = 63;
  // The two clocks are read one after the other, not at one instant.
  static constexpr double kSlackSeconds = 100e-6;
  double cpu_ = 0, steady_ = 0;
  bool known_ = false, trusted_ = true;
  unsigned skipped_ = 0;
};

// The embedder of a context: its answers to the engine's questions.
class ContextEmbedder final : public kelvo::Embedder {
 public:
  ContextEmbedder(std::shared_ptr<ContextControl> control, kelvo::MeterSlotRef slot, std::shared_ptr<HostPlatform> platform,
                  std::uint64_t heap_limit)
      : control_(std::move(control)), slot_(std::move(slot)), platform_(std::move(platform)), heap_limit_(heap_limit) {}

  kelvo::HostResult call_host_function(std::uint32_t id, kelvo::MeterVec<HostValue> arguments) override;

  // Asks from cheap to dear: a recorded reason, the stop request, the wall clock, then the CPU
  // clock. A passed deadline sets deadline_hit but no interrupt reason, so the outcome is built
  // from the engine's own interrupted result.
  bool should_interrupt() override {
    UnmeteredScope unmetered;
    kelvo::ExclusiveBorrow borrow(control_->run_flag);
    ContextRunState& run = control_->run;
    if (run.interrupt_reason != 0) return true;
    if (control_->stop_request && control_->stop_request->is_raised()) return true;
    const double now = platform_->steady_seconds();
    // Strictly later: a reading equal to the deadline lets the run go on, and the CPU test below
    // does the same.
    if (now > run.wall_deadline) {
      run.deadline_hit = 1;
      return true;
    }
    // Only +infinity means no CPU deadline: -infinity interrupts at once.
    if (run.cpu_deadline == std::numeric_limits<double>::infinity()) return false;
    if (cpu_gate_.cannot_pass(now, run.cpu_deadline)) return false;
    const double cpu = platform_->thread_cpu_seconds();
    cpu_gate_.read(now, cpu);
    if (cpu > run.cpu_deadline) {
      run.deadline_hit = 1;
      return true;
    }
    return false;
  }

  std::int32_t local_time_zone_offset(std::int64_t utc_seconds) override {
    UnmeteredScope unmetered;
    return platform_->time_zone_offset(utc_seconds);
  }

  std::int64_t current_time_ms() override {
    UnmeteredScope unmetered;
    return platform_->system_time_ms();
  }

  // Reads this context's own slot, whichever slot the thread has current.
  std::optional<std::uint64_t> heap_usage() override { return kelvo::meter_slot_usage(*slot_.get()); }

  void run_host_callback(kelvo::FunctionRef<void()> callback) override {
    UnmeteredScope unmetered;
    callback();
  }

 private:
  // Sets the interrupt reason (a pending request is never lowered to none).
  // A host call that returns after the run's wall deadline (it waited on
  // another thread) ends the run there as a deadline stop; so does one that
  // charged time to the run (it lowered the CPU deadline, as the validator's
  // time does) past the CPU deadline. Otherwise the CPU deadline is left to
  // the engine's own checks. True when the run is to end at the call.
  bool interrupt_if_past_deadline(double cpu_deadline_before) {
    kelvo::ExclusiveBorrow borrow(control_->run_flag);
    ContextRunState& run = control_->run;
    if (run.interrupt_reason != 0) return false;
    // If the deadline was 5.0 before the call and is 4.2 after it, 0.8 s was charged, and a CPU
    // clock at 4.5 ends the run here. Had it stayed at 5.0, the CPU clock would not be read. A
    // drop to -infinity is not counted as a charge; should_interrupt stops on it.
    const bool charged = std::isfinite(run.cpu_deadline) && run.cpu_deadline < cpu_deadline_before;
    if (!(platform_->steady_seconds() > run.wall_deadline) &&
        !(charged && platform_->thread_cpu_seconds() > run.cpu_deadline))
      return false;
    run.deadline_hit = 1;
    run.interrupt_reason = 3;
    return true;
  }
  double cpu_deadline() {
    kelvo::SharedBorrow borrow(control_->run_flag);
    return control_->run.cpu_deadline;
  }
  // The reasons are the ones script_context_outcome reads: 1 is out of memory, 2 a failed host
  // function whose text is in control_->message, 3 a passed deadline. Unlike
  // interrupt_if_past_deadline, this overwrites a reason already there.
  void request_interrupt(std::uint8_t reason) {
    kelvo::ExclusiveBorrow borrow(control_->run_flag);
    control_->run.interrupt_reason = reason;
  }
  // A limit of 0 means none, and a size equal to the limit still passes.
  bool over_limit(std::size_t bytes) const { return heap_limit_ != 0 && bytes > heap_limit_; }

  std::shared_ptr<ContextControl> control_;
  kelvo::MeterSlotRef slot_;
  std::shared_ptr<HostPlatform> platform_;
  std::uint64_t heap_limit_;
  CpuReadGate cpu_gate_;
};

// Turns the arguments into text, calls the closure and translates its answer. A host failure or an
// oversized text is not thrown into the script: it records an interrupt reason and returns a
// default result, and the reason decides the outcome after the run.
kelvo::HostResult ContextEmbedder::call_host_function(std::uint32_t id, kelvo::MeterVec<HostValue> arguments) {
  UnmeteredScope unmetered;
  {
    kelvo::SharedBorrow borrow(control_->run_flag);
    // Once a reason is recorded the run is due to end, so further calls from the script do not
    // reach the host, even before the engine's next check.
    if (control_->run.interrupt_reason != 0) return kelvo::HostResult{};
  }
  std::shared_ptr<HostClosure> closure;
  {
    // The closure is copied out so that the borrow ends before the call. A closure may try to
    // register another function, which appends to this vector even during a run and can move its
    // elements; the copy keeps the running closure alive.
    kelvo::SharedBorrow borrow(control_->closures_flag);
    if (id >= control_->closures.size()) return kelvo::HostResult{};
    closure = control_->closures[id];
  }
  std::vector<std::string> texts;
  texts.reserve(arguments.size());
  for (HostValue& v : arguments) {
    switch (v.kind) {
      case HostValue::Kind::Text: {
        // The limit applies to the full text, before it is cut at a NUL.
        if (over_limit(v.bytes.size())) {
          request_interrupt(1);
          return kelvo::HostResult{};
        }
        // The closure sees the text up to its first NUL: five bytes "ab", NUL, "cd" arrive as
        // "ab".
        std::size_t nul = v.bytes.find('\0');
        if (nul != std::string::npos) v.bytes.resize(nul);
        texts.push_back(std::move(v.bytes));
        break;
      }
      case HostValue::Kind::Number: texts.push_back(number_argument_text(v.number)); break;
      // Values of other kinds become empty strings, so later arguments keep their positions.
      default: texts.emplace_back(); break;
    }
  }
  // Releases the engine's argument buffer before the closure runs, since the call may take long.
  arguments = kelvo::MeterVec<HostValue>();
  // Must be read before the call: a lower value afterwards is how a charge made during the call is
  // recognised.
  const double cpu_deadline_before = cpu_deadline();
  HostReturn r = closure->call(texts);
  texts.clear();
  closure.reset();
  // Comes before the answer is looked at, so a late answer is dropped whatever it was, a host
  // failure included.
  if (interrupt_if_past_deadline(cpu_deadline_before)) {
    kelvo::HostResult ended;
    ended.ask_interrupt = true;
    return ended;
  }

  // The closure's kinds and the engine's differ: 0 and 1 stay, 3 becomes 4 with its number, 4
  // becomes 5 and 5 becomes 6. Kind 2 splits into 2 for valid UTF-8 and 3 for other bytes. An
  // unknown kind gives the default result.
  switch (r.kind) {
    case 0: return kelvo::HostResult{0, {}, 0};
    case 1: return kelvo::HostResult{1, {}, 0};
    case 3: return kelvo::HostResult{4, {}, r.number};
    case 6:
      // A failure without a message is reported as out of memory.
      if (!r.message) {
        request_interrupt(1);
      } else {
        {
          // The text is stored before reason 2 is set, because the outcome code reads it when it
          // finds that reason.
          kelvo::ExclusiveBorrow borrow(control_->message_flag);
          control_->message = "host function failed: " + *r.message;
        }
        request_interrupt(2);
      }
      return kelvo::HostResult{};
    case 2:
    case 4:
    case 5:
      if (over_limit(r.payload.size())) {
        request_interrupt(1);
        return kelvo::HostResult{};
      }
      if (r.kind == 2) return kelvo::HostResult{static_cast<std::uint8_t>(kelvo::utf8_is_valid(r.payload) ? 2 : 3), std::move(r.payload), 0};
      if (r.kind == 4) return kelvo::HostResult{5, std::move(r.payload), 0};
      return kelvo::HostResult{6, repair_source_text(r.payload), 0};
    default: return kelvo::HostResult{};
  }
}

// ASCII only: "_f1" and "$" pass, while "", "1f" and "a-b" do not. Reserved words such as "if"
// pass, and the length is not looked at.
bool is_identifier_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    bool ok = c == '$' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!ok) return false;
  }
  return true;
}

// The termination state after a failed compile as an outcome kind, none
// while running; the agent runs again afterwards.
std::optional<std::uint8_t> take_compile_termination(Agent& agent) {
  // The state is read before it is reset, and both countdowns are renewed with it so that the
  // agent can go on from a fresh start. No kind means that the compiler ended by itself and its
  // diagnostics hold the reason.
  kelvo::TerminationState state = agent.termination_state;
  agent.termination_state = kelvo::TerminationState::Running;
  agent.step_countdown = kelvo::kLimitsRenewal;
  agent.byte_budget = kelvo::kLimitsRenewal;
  if (state == kelvo::TerminationState::Interrupted) return kelvo::kFailureInterrupted;
  if (state == kelvo::TerminationState::OutOfMemory) return kelvo::kFailureOutOfMemory;
  return std::nullopt;
}

RunOutcome compile_failure_outcome(Agent& agent, const kelvo::azu::DiagList& diagnostics, std::string_view source) {
  // The termination is asked for first, so that a compile cut short by a deadline or by memory is
  // not reported as a syntax error.
  if (std::optional<std::uint8_t> kind = take_compile_termination(agent)) return RunOutcome{*kind, {}, {}, {}};
  return RunOutcome::of_failure(kelvo::parse_failure_text(diagnostics, source));
}

// Pending and fulfilled promises both give none, so a caller for whom pending matters must test
// for it first, as run_module does.
std::optional<Value> rejection_of(Agent& agent, std::uint32_t promise) {
  const kelvo::PromiseRecord& r = kelvo::promise_record(agent.heap, promise);
  if (const auto* rejected = std::get_if<kelvo::PromiseRejected>(&r.state)) return rejected->reason;
  return std::nullopt;
}

// Loads (every import is refused), links and evaluates a compiled module.
Completion<Value> run_module(Agent& agent, kelvo::ModuleIndex compiled) {
  kelvo::RootScope scope(agent);
  // The root holds the module through loading and linking. Later steps read the index back from it
  // instead of reusing the plain one.
  kelvo::ScopedIndex module = kelvo::scoped_root_module(agent, compiled);
  std::uint32_t loading = kelvo::load_requested_modules(agent, compiled, nullptr);
  const kelvo::PromiseRecord& loaded = kelvo::promise_record(agent.heap, loading);
  // Nothing here waits for a load to finish, so one that is still pending counts as an error.
  if (std::holds_alternative<kelvo::PromisePending>(loaded.state)) {
    return kelvo::Thrown{kelvo::error_from_static_message(agent, kelvo::ErrorKind::Error, "module was not sync")};
  }
  if (std::optional<Value> reason = rejection_of(agent, loading)) return kelvo::Thrown{*reason};
  if (Completion<void> linked = kelvo::module_link(agent, kelvo::scoped_module_get(agent, module)); linked.is_throw()) {
    return kelvo::Thrown{linked.error().value};
  }
  std::uint32_t evaluated = kelvo::module_evaluate(agent, kelvo::scoped_module_get(agent, module));
  const kelvo::PromiseRecord& r = kelvo::promise_record(agent.heap, evaluated);
  if (const auto* rejected = std::get_if<kelvo::PromiseRejected>(&r.state)) return kelvo::Thrown{rejected->reason};
  if (const auto* fulfilled = std::get_if<kelvo::PromiseFulfilled>(&r.state)) return fulfilled->value;
  // Evaluation that is still pending, as after a top-level await, is no failure: the result is
  // undefined, and the rest is left to later promise jobs.
  return Value::undefined();
}

// The agent's preparation before a run's work.
void prepare_agent(Agent& agent) {
  if (agent.heap.realms.size() == 0) kelvo::fatal("Couldn't find Realm by RealmRoot");
  if (!agent.execution_contexts.empty()) kelvo::fatal("execution-context stack must be empty");
  kelvo::agent_begin_outermost_run(agent);
  // The single entry that finish_agent expects to find and pops.
  agent.execution_contexts.push_back(kelvo::ExecutionContext{kelvo::engine_realm(agent)});
}

// The checks and the clean-up after a run's work.
void finish_agent(Agent& agent) {
  if (agent.execution_contexts.size() != 1) kelvo::fatal("exactly one execution context must be left after a run");
  agent.execution_contexts.pop_back();
  // Lets go of the objects that WeakRef use keeps alive until the end of a job.
  kelvo::clear_kept_objects(agent);
  if (!agent.vm_stack.empty()) kelvo::fatal("the VM stack must be empty after a run");
  if (!agent.scoped_roots.flag.is_free()) kelvo::fatal("the scoped-root stack must not be borrowed after a run");
  // Drops whatever scoped roots the run left, so a RootWord from a scoped root must not be kept
  // across runs.
  agent.scoped_roots.cut_to(0);
}

}  // namespace

// --- Outcomes --------------------------------------------------------------------------

RunOutcome RunOutcome::of(std::variant<HostValue, FailureRecord> v) {
  if (auto* f = std::get_if<FailureRecord>(&v)) return of_failure(std::move(*f));
  return of_value(std::move(std::get<HostValue>(v)));
}

// Kinds 0, 1, 4 and 5 carry their own text. Anything else but 2 reads as out of memory, so a value
// (kind 6) must be sorted out before this is called.
std::string engine_failure_text(const RunOutcome& outcome) {
  switch (outcome.kind) {
    case 0:
    case 1:
    case 4:
    case 5: return outcome.text;
    case 2: return "InternalError: interrupted";
    default: return "InternalError: out of memory";
  }
}

// Failures made with true are stops and engine failures; those made with false are the script's
// own errors. A recorded reason goes first, so even a run that returned a value fails if, say, a
// host call went over the limit.
ScriptOutcome script_context_outcome(ContextControl& control, std::uint64_t heap_limit, RunOutcome outcome) {
  static constexpr const char* kOutOfMemory = "InternalError: out of memory";
  std::uint8_t reason = 0;
  {
    kelvo::ExclusiveBorrow borrow(control.run_flag);
    // Taken and cleared in one step: a reason left behind would also fail the next run and silence
    // its host calls.
    reason = std::exchange(control.run.interrupt_reason, 0);
  }
  if (reason == 1) return ScriptOutcome::failure(kOutOfMemory, true);
  if (reason == 3) {
    ScriptOutcome interrupted = ScriptOutcome::failure("InternalError: interrupted", true);
    // The place is taken over only if the engine itself stopped as interrupted; any other
    // outcome's place belongs to a different event.
    if (outcome.kind == 2) interrupted.place = std::move(outcome.place);
    return interrupted;
  }
  if (reason == 2) {
    kelvo::SharedBorrow borrow(control.message_flag);
    return ScriptOutcome::failure("InternalError: " + control.message, true);
  }
  bool over = false;
  switch (outcome.kind) {
    case 0:
      // A failure text over the heap limit is refused as a string result is.
      if (heap_limit != 0 && outcome.text.size() > heap_limit) return ScriptOutcome::failure(kOutOfMemory, true);
      {
        // A thrown value can have an empty text, for example an empty string, and the caller still
        // needs something to show.
        ScriptOutcome failed =
            ScriptOutcome::failure(outcome.text.empty() ? std::string("unknown error") : std::move(outcome.text), false);
        failed.place = std::move(outcome.place);
        return failed;
      }
    // The text is the bare name here: "onTick" gives "onTick is not a function".
    case 1: return ScriptOutcome::failure(outcome.text + " is not a function", false);
    case 2: {
      ScriptOutcome interrupted = ScriptOutcome::failure("InternalError: interrupted", true);
      interrupted.place = std::move(outcome.place);
      return interrupted;
    }
    case 4:
    case 5: return ScriptOutcome::failure("InternalError: " + engine_failure_text(outcome), true);
    case 6:
      switch (outcome.value.kind) {
        case HostValue::Kind::Number: return ScriptOutcome::ok_number(outcome.value.number);
        case HostValue::Kind::Text:
        case HostValue::Kind::Bytes:
          // Applies to text and bytes alike. At a limit of 1000, 1000 bytes pass and 1001 are
          // refused; a number has no size to check.
          over = heap_limit != 0 && outcome.value.bytes.size() > heap_limit;
          if (over) return ScriptOutcome::failure(kOutOfMemory, true);
          return ScriptOutcome::ok(std::move(outcome.value.bytes));
        default: return ScriptOutcome::ok();
      }
    default: return ScriptOutcome::failure(kOutOfMemory, true);
  }
}

std::string repair_source_text(std::string_view bytes) { return kelvo::utf8_replace_invalid(bytes); }

// --- Creation ------------------------------------------------------------------------------

ScriptContext::ScriptContext(kelvo::EngineState engine, std::shared_ptr<ContextControl> control, kelvo::MeterSlotRef slot,
                             std::uint64_t heap_limit)
    : engine_(std::move(engine)), control_(std::move(control)), slot_(std::move(slot)), heap_limit_(heap_limit) {}

ScriptContext::~ScriptContext() {
  // The kept functions' roots are released with the context's own slot current, as in its runs,
  // not with whatever slot the destroying thread had.
  kelvo::MeterSlotScope metered(slot_.slot());
  release_kept_functions();
}

std::variant<std::unique_ptr<ScriptContext>, std::string> create_script_context(std::uint64_t heap_limit,
                                                                                std::shared_ptr<HostPlatform> platform) {
  // Has to come before the engine is created, since the engine hashes names from its start.
  seed_hash_keys(*platform);
  auto control = std::make_shared<ContextControl>();
  kelvo::MeterSlotRef slot = kelvo::meter_acquire_slot();
  // Drawn now because the next statement moves the platform into the embedder.
  std::uint64_t seeds[2] = {random_word(*platform), random_word(*platform)};
  auto embedder = std::make_unique<ContextEmbedder>(control, slot, std::move(platform), heap_limit);

  std::optional<kelvo::EngineState> engine;
  {
    // What the engine allocates while it is built is charged to this context's slot.
    kelvo::MeterSlotScope metered(slot.slot());
    auto created = kelvo::create_engine(heap_limit, kContextStackLimit, std::move(embedder));
    if (auto* failed = std::get_if<kelvo::MeterString>(&created)) {
      // Copied into a plain string because the metered one ends with `created`.
      std::string text(failed->view());
      if (text.empty()) text = "the Kelvo engine could not be created";
      return text;
    }
    engine.emplace(std::move(std::get<kelvo::EngineState>(created)));
    Agent* agent = engine->agent();
    if (agent != nullptr) {
      kelvo::EmbedScope embed(engine->record());
      kelvo::agent_seed_random(*agent, seeds[0], seeds[1]);
      agent->terminate_on_out_of_memory = true;
    }
  }
  // No context is built around an engine without an agent. The later null checks on the agent are
  // for engines that lose it after a fatal error.
  if (engine->agent() == nullptr) return std::string("the Kelvo engine did not take its out-of-memory mode");
  return std::make_unique<ScriptContext>(std::move(*engine), std::move(control), std::move(slot), heap_limit);
}

// --- The run frame -------------------------------------------------------------------------------

ScriptOutcome ScriptContext::outcome_of(RunOutcome outcome) {
  ScriptOutcome result = script_context_outcome(*control_, heap_limit_, std::move(outcome));
  if (result.is_failure()) result.compiling_function = std::move(compile_stop_);
  // A moved-from optional still holds a value, and a success does not take it at all. Without the
  // reset the next failure could name an old compile.
  compile_stop_.reset();
  return result;
}

RunOutcome ScriptContext::run_frame(kelvo::FunctionRef<RunOutcome(Agent&)> work) {
  kelvo::MeterSlotScope metered(slot_.slot());
  // After a fatal error the context stays refused: each later run returns the same text before it
  // touches the agent.
  if (std::optional<std::string_view> failed = engine_.failure()) {
    return RunOutcome{kOutcomeContextFailure, std::string(*failed), {}, {}};
  }
  // The entry points test this flag to refuse a run started from a host function of this same
  // context.
  running_ = true;
  RunOutcome outcome;
  std::optional<std::string> fatal_text;
  {
    kelvo::EmbedScope embed(engine_.record());
    kelvo::FatalBoundary boundary;
    try {
      Agent& agent = *engine_.agent();
      prepare_agent(agent);
      outcome = work(agent);
      compile_stop_.reset();
      if (agent.compile_stop) {
        // Copied out while the agent is known to be alive, since the outcome is put together after
        // the frame has closed.
        compile_stop_ = ScriptOutcome::CompilingFunction{std::move(agent.compile_stop->function), agent.compile_stop->script,
                                                         agent.compile_stop->bytes};
        agent.compile_stop.reset();
      }
      // This can raise a fatal error too; the outcome of the work is then discarded and the
      // context fails.
      finish_agent(agent);
    } catch (const kelvo::FatalError& e) {
      fatal_text = kelvo::fatal_payload_text(&e.message);
    }
  }
  running_ = false;
  if (fatal_text) {
    // The kept globals die with the agent.
    kept_functions_.clear();
    // Records the failure that the check at the top finds on later runs. It needs the text, so the
    // move comes after it.
    kelvo::engine_fail(engine_, *fatal_text);
    return RunOutcome{kOutcomeContextFailure, std::move(*fatal_text), {}, {}};
  }
  return outcome;
}

namespace {

// A run attempted from inside one of the context's own runs (a host
// function calling back into its context) is refused before the engine is
// touched; the outer run goes on.
ScriptOutcome reentrant_outcome() {
  return ScriptOutcome::failure("InternalError: the script context is already running", true);
}

}  // namespace

ScriptOutcome ScriptContext::evaluate_source(std::string_view source, bool as_module, std::uint32_t script) {
  if (running_) return reentrant_outcome();
  // Valid UTF-8 is compiled as it stands; only other bytes are copied to be repaired.
  std::string repaired;
  std::string_view text = source;
  // `text` may point into `repaired`, which is therefore declared outside the run and lives until
  // the size is read at the end.
  if (!kelvo::utf8_is_valid(source)) text = repaired = repair_source_text(source);
  // Set while the source compiles: a stop then names the compile.
  bool compiling = true;
  RunOutcome outcome = run([&](Agent& agent) -> RunOutcome {
    // Made inside the run, so the string belongs to the agent's heap and is charged to the widget.
    Value string = kelvo::string_from_text(agent.heap, text);
    kelvo::BaseIndex<kelvo::RealmRecord> realm = kelvo::engine_realm(agent);
    if (as_module) {
      auto module_options = kelvo::module_compile_options(realm);
      module_options.compile.script = script;
      auto compiled = kelvo::compile_module_executable(agent, string, module_options);
      if (auto* failed = std::get_if<kelvo::azu::DiagList>(&compiled)) return compile_failure_outcome(agent, *failed, text);
      // Cleared only after a successful compile. Syntax errors and stops during the compile return
      // earlier and leave the flag set.
      compiling = false;
      Completion<Value> completion = run_module(agent, std::get<kelvo::ModuleIndex>(compiled));
      return RunOutcome::of(kelvo::completion_to_host_value(agent, completion));
    }
    kelvo::CompileOptions options;
    options.script = script;
    auto compiled = kelvo::compile_script_executable(agent, string, realm, options);
    if (auto* failed = std::get_if<kelvo::azu::DiagList>(&compiled)) return compile_failure_outcome(agent, *failed, text);
    compiling = false;
    Completion<Value> completion = kelvo::script_evaluation(agent, std::get<kelvo::ScriptHandle>(compiled));
    return RunOutcome::of(kelvo::completion_to_host_value(agent, completion));
  });
  ScriptOutcome result = outcome_of(std::move(outcome));
  // The size is that of the text handed to the compiler, which after a repair may differ from the
  // source's.
  if (compiling && result.is_failure()) result.compiling_bytes = text.size();
  return result;
}

// --- The compiled-script cache ----------------------------------------------------------------

namespace {

struct CacheEntry {
  // The full text is kept and compared, so a changed script under an old name cannot be answered
  // with the old compiled form.
  std::string source;
  // None when the source did not compile or could not be exported.
  CompiledScript compiled;
};

struct CacheNameHash {
  std::size_t operator()(const std::string& name) const {
    return static_cast<std::size_t>(kelvo::siphash13(cache_hash_keys[0], cache_hash_keys[1], name));
  }
};

// Process-wide and never emptied; it is never destroyed either, since
// script threads may still use it while the process exits.
struct CompiledScriptCache {
  // Guards both the map and the counter.
  std::mutex mutex;
  std::unordered_map<std::string, std::vector<CacheEntry>, CacheNameHash> names;
  // Counts attempts, failed ones included.
  std::uint64_t compiles = 0;
};

CompiledScriptCache& compiled_script_cache() {
  static CompiledScriptCache* cache = new CompiledScriptCache();
  return *cache;
}

// Compiles the source in a throw-away engine and exports it; none on any
// failure (the direct evaluation that follows reports it).
CompiledScript compile_for_cache(std::string_view source) {
  // Bytes that need repair are left to evaluate_source, which repairs them before it compiles.
  if (!kelvo::utf8_is_valid(source)) return nullptr;
  CompiledScript compiled;
  kelvo::FatalBoundary boundary;
  try {
    auto created = kelvo::create_engine(0, 0, std::make_unique<kelvo::NoopEmbedder>());
    auto* engine = std::get_if<kelvo::EngineState>(&created);
    if (engine == nullptr || engine->agent() == nullptr) return nullptr;
    kelvo::EmbedScope embed(engine->record());
    Agent& agent = *engine->agent();
    prepare_agent(agent);
    kelvo::CompileOptions options;
    options.script = kNamedScript;
    auto script = kelvo::compile_script_executable(agent, kelvo::string_from_text(agent.heap, source),
                                                   kelvo::engine_realm(agent), options);
    if (auto* handle = std::get_if<kelvo::ScriptHandle>(&script)) {
      auto copied = kelvo::copy_compiled_script(agent, *handle);
      if (auto* exported = std::get_if<kelvo::ExportedScript>(&copied)) {
        // The export is shared as const and outlives this engine, which is destroyed when the
        // block ends.
        compiled = std::make_shared<const kelvo::ExportedScript>(std::move(*exported));
      }
    }
    // Only the pushed context is removed; the checks of finish_agent are left out because the
    // engine is not used again.
    agent.execution_contexts.pop_back();
  } catch (const kelvo::FatalError&) {
    return nullptr;
  }
  return compiled;
}

// The compiled form of (name, source), compiling it on first sight. The
// lock is held for the whole step; the cache's bytes are charged to no
// widget (slot 0), since they outlive every context.
CompiledScript cached_compiled_script(std::string_view name, std::string_view source) {
  UnmeteredScope unmetered;
  CompiledScriptCache& cache = compiled_script_cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  // Creates an empty list for a name seen for the first time.
  std::vector<CacheEntry>& entries = cache.names[std::string(name)];
  for (const CacheEntry& entry : entries) {
    if (entry.source == source) return entry.compiled;
  }
  // Nothing is evicted: once a name has its full number of sources, a further one gets none and is
  // evaluated directly each time.
  if (entries.size() >= kMaxCachedSourcesPerName) return nullptr;
  ++cache.compiles;
  CompiledScript compiled = compile_for_cache(source);
  // A null result is stored as well, so a source that does not compile is tried once and not on
  // each call. A thread waiting on the lock with the same source finds this entry.
  entries.push_back(CacheEntry{std::string(source), compiled});
  return compiled;
}

}  // namespace

void warm_compiled_script(HostPlatform& platform, std::string_view name, std::string_view source) {
  // Warming may happen before any context exists, and the name must not be hashed before the keys
  // are drawn.
  seed_hash_keys(platform);
  (void)cached_compiled_script(name, source);
}

std::uint64_t compiled_script_cache_compiles() {
  CompiledScriptCache& cache = compiled_script_cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return cache.compiles;
}

ScriptRunResult ScriptContext::evaluate_script(std::string_view source, std::string_view name) {
  if (running_) return ScriptRunResult{reentrant_outcome(), false};
  CompiledScript compiled = cached_compiled_script(name, source);
  // The direct path compiles the source again in this context, where a syntax error is reported
  // with its text.
  if (!compiled) {
    ScriptOutcome direct = evaluate_source(source, false);
    // Drops the script's value, as the cached path does, so that callers cannot tell the paths
    // apart by the result.
    if (!direct.is_failure()) direct = ScriptOutcome::ok();
    return ScriptRunResult{std::move(direct), false};
  }
  RunOutcome outcome = run([&](Agent& agent) -> RunOutcome {
    // Each run imports the shared export into its own realm; the cached object itself stays
    // unchanged.
    kelvo::ScriptHandle script = kelvo::import_compiled_script(agent, kelvo::engine_realm(agent), *compiled);
    Completion<Value> completion = kelvo::script_evaluation(agent, script);
    return RunOutcome::of(kelvo::completion_to_host_value(agent, completion));
  });
  ScriptOutcome result = outcome_of(std::move(outcome));
  if (!result.is_failure()) result = ScriptOutcome::ok();
  // True says how the script was run, not that it succeeded: a script that throws from the cache
  // also returns true.
  return ScriptRunResult{std::move(result), true};
}

std::uint64_t ScriptContext::memory_usage() {
  kelvo::MeterSlotScope metered(slot_.slot());
  Agent* agent = engine_.agent();
  // An engine without an agent, as after a fatal error, counts as using nothing.
  if (agent == nullptr) return 0;
  // The slot's own count is preferred, then the host hooks' answer, and last the agent's estimate.
  if (std::optional<std::uint64_t> usage = kelvo::meter_slot_usage(*slot_.get())) return *usage;
  if (agent->host_hooks != nullptr) {
    // The hooks answer for the record on top of the embedder stack: this
    // context's, even when asked from inside another context's run.
    kelvo::EmbedScope embed(engine_.record());
    if (std::optional<std::uint64_t> usage = agent->host_hooks->heap_usage()) return *usage;
  }
  return kelvo::agent_memory_in_use(*agent);
}

// --- Host functions and calls into script -------------------------------------------------

void ScriptContext::release_kept_functions() {
  Agent* agent = engine_.agent();
  // The map is emptied before the globals are released, so it does not name a released position.
  // The clear is needed because a moved-from map need not be empty.
  std::map<std::string, std::uint32_t, std::less<>> kept = std::move(kept_functions_);
  kept_functions_.clear();
  if (agent == nullptr) return;
  for (const auto& [name, position] : kept) kelvo::global_take_value(*agent, kelvo::RootWord::slot(position));
}

std::optional<std::string> ScriptContext::register_host_function(std::string_view name,
                                                                 std::shared_ptr<HostClosure> closure) {
  if (!is_identifier_name(name)) return std::string("a host function's name must be an identifier of at most 64 characters");
  std::uint32_t id = 0;
  {
    kelvo::ExclusiveBorrow borrow(control_->closures_flag);
    // The id is the closure's place in the list, and call_host_function looks it up there. It need
    // not equal the trampoline index below, since a refused registration keeps its closure's
    // place; the entry added at the end connects the two.
    id = static_cast<std::uint32_t>(control_->closures.size());
    control_->closures.push_back(std::move(closure));
  }
  RunOutcome outcome;
  if (running_) {
    outcome = RunOutcome{kOutcomeContextFailure, "the script context is already running", {}, {}};
  } else {
    outcome = run([&](Agent& agent) -> RunOutcome {
      kelvo::EmbedRecord& record = *engine_.record();
      std::size_t index = 0;
      {
        kelvo::SharedBorrow borrow(record.host_functions_flag);
        // The next free position, which picks the trampoline. The entry is added after the global
        // has been defined, so a refused definition leaves this count unchanged.
        index = record.host_functions.size();
      }
      if (index >= kelvo::kMaxHostFunctions) {
        return RunOutcome{kOutcomeRefusal, "more than " + std::to_string(kelvo::kMaxHostFunctions) + " host functions", {}, {}};
      }
      bool name_ok = false;
      // The length test that is_identifier_name does not make; 64 bytes pass and 65 are refused.
      record.embedder->run_host_callback([&] { name_ok = !name.empty() && name.size() <= kMaxHostFunctionNameBytes; });
      if (!name_ok) return RunOutcome{kOutcomeRefusal, "a host function name must be 1 to 64 bytes", {}, {}};

      kelvo::RootScope scope(agent);
      kelvo::BuiltinFunctionDescription description;
      description.name = name;
      kelvo::BaseIndex<kelvo::BuiltinFunctionRecord> f =
          kelvo::create_builtin_function(agent, kelvo::kHostTrampolines[index], description);
      Value function = kelvo::Object::make(kelvo::Tag::BuiltinFunction, f.raw()).value();
      // Rooted before the key is made, because making the key can allocate. The key is rooted in
      // turn before the property is defined.
      kelvo::RootWord rooted = kelvo::scoped_root_value_word(agent, function);
      kelvo::PropertyKey key = kelvo::property_key_from_source_text(agent, name);
      kelvo::RootWord rooted_key = kelvo::scoped_root_single_property_key(agent, key);
      kelvo::Object global = kelvo::realm_global_object(agent, kelvo::engine_realm(agent));
      // The three flags make the property writable, enumerable and configurable, so a script may
      // replace or delete the function.
      Completion<bool> defined = kelvo::object_internal_define_own_property(
          agent, global, kelvo::scoped_key_read(agent, rooted_key),
          kelvo::PropertyDescriptor::data(kelvo::scoped_value_get(agent, rooted), true, true, true));
      if (defined.is_throw() || !defined.value()) {
        return RunOutcome{kOutcomeRefusal, "the global " + std::string(name) + " cannot be defined", {}, {}};
      }
      if (!kelvo::embed_add_host_function(record, kelvo::HostFunctionEntry{id, 0})) {
        return RunOutcome{kOutcomeRefusal, "more than " + std::to_string(kelvo::kMaxHostFunctions) + " host functions", {}, {}};
      }
      return RunOutcome::of_value(HostValue{});
    });
  }
  if (outcome.kind == kOutcomeValue) return std::nullopt;
  return "host function " + std::string(name) + ": " + engine_failure_text(outcome);
}

namespace {

// The global `name` read with [[Get]]: a function, the outcome of a throw,
// or none for any other value.
std::variant<Value, RunOutcome> read_global_function(Agent& agent, std::string_view name) {
  // Only properties of the global object are found: a function in a top-level let or const is not.
  // The get can run a script's getter, which is why it may throw.
  kelvo::PropertyKey key = kelvo::property_key_from_source_text(agent, name);
  kelvo::Object global = kelvo::realm_global_object(agent, kelvo::engine_realm(agent));
  Completion<Value> got = kelvo::object_internal_get(agent, global, key, global.value());
  if (got.is_throw()) return RunOutcome::of_failure(kelvo::thrown_value_text(agent, got.error().value));
  Value v = got.value();
  // Carries just the name; script_context_outcome adds the rest of the sentence. A missing global
  // ends here as well, since undefined is not a function.
  if (!kelvo::is_function_tag(v.tag())) return RunOutcome{kOutcomeNotAFunction, std::string(name), {}, {}};
  return v;
}

Value kept_value(Agent& agent, std::uint32_t position) {
  kelvo::RootEntry entry;
  {
    kelvo::SharedBorrow borrow(agent.heap.globals.slots_flag);
    // The entry is copied under the borrow, so the conversion below works without holding it.
    entry = agent.heap.globals.slots[position];
  }
  std::optional<Value> v = kelvo::value_from_kind_and_index(static_cast<std::uint8_t>(entry.kind), entry.handle);
  if (!v || !kelvo::is_function_tag(v->tag())) kelvo::fatal("a kept global is not a function");
  return *v;
}

}  // namespace

ScriptOutcome ScriptContext::call_script_function(std::string_view name, const std::vector<std::string>& arguments) {
  if (arguments.size() > kMaxScriptArguments) {
    return ScriptOutcome::failure(
        "more than " + std::to_string(kMaxScriptArguments) + " arguments to " + std::string(name), false);
  }
  if (running_) return reentrant_outcome();
  RunOutcome outcome = run([&](Agent& agent) -> RunOutcome {
    kelvo::RootScope scope(agent);
    Value function;
    // A kept function wins over the current global, so a script that later reassigns the name does
    // not change what is called here.
    if (auto kept = kept_functions_.find(name); kept != kept_functions_.end()) {
      function = kept_value(agent, kept->second);
    } else {
      std::variant<Value, RunOutcome> read = read_global_function(agent, name);
      if (auto* failed = std::get_if<RunOutcome>(&read)) return std::move(*failed);
      function = std::get<Value>(read);
    }
    kelvo::RootWord rooted_function = kelvo::scoped_root_value_word(agent, function);

    std::uint64_t total = 0;
    for (const std::string& a : arguments) total += a.size();
    // One check covers the whole copy: three arguments of 2000 bytes make 6000 and are checked,
    // two make 4000 and are not. A refusal comes back as a thrown value before any argument string
    // is made.
    if (total > kLargeCopyBytes) {
      if (std::optional<Value> refused = kelvo::agent_check_allocation(agent, total)) {
        return RunOutcome::of_failure(kelvo::thrown_value_text(agent, *refused));
      }
    }
    std::vector<kelvo::RootWord> rooted;
    rooted.reserve(arguments.size());
    for (const std::string& a : arguments) {
      // Each string is rooted at once, because making the next one can start a collection.
      rooted.push_back(kelvo::scoped_root_value_word(agent, kelvo::string_from_host_text(agent, a)));
    }
    std::vector<Value> values;
    values.reserve(rooted.size());
    // The plain values are read back only after the last string has been made, and the function
    // likewise, so none is held across those allocations.
    for (kelvo::RootWord w : rooted) values.push_back(kelvo::scoped_value_get(agent, w));
    Value f = kelvo::scoped_value_get(agent, rooted_function);
    Completion<Value> completion = kelvo::call_function_checked(
        agent, kelvo::FunctionValue::unchecked(f), Value::undefined(), kelvo::ArgumentsList(values.data(), values.size()));
    return RunOutcome::of(kelvo::completion_to_host_value(agent, completion));
  });
  return outcome_of(std::move(outcome));
}

std::pair<KeepResult, ScriptOutcome> ScriptContext::keep_global_function(std::string_view name) {
  if (running_) return {KeepResult::Failed, reentrant_outcome()};
  bool kept = false;
  RunOutcome outcome = run([&](Agent& agent) -> RunOutcome {
    std::variant<Value, RunOutcome> read = read_global_function(agent, name);
    if (auto* failed = std::get_if<RunOutcome>(&read)) {
      // Not a failure: `kept` stays false and the caller gets NotKept. A getter that throws does
      // fail.
      if (failed->kind == kOutcomeNotAFunction) return RunOutcome::of_value(HostValue{});
      return std::move(*failed);
    }
    // The new function is rooted before the old one is released, so keeping the same function
    // twice does not leave it unrooted in between.
    kelvo::RootWord g = kelvo::global_root_value(agent, std::get<Value>(read));
    if (auto it = kept_functions_.find(name); it != kept_functions_.end()) {
      kelvo::global_take_value(agent, kelvo::RootWord::slot(it->second));
      it->second = g.position();
    } else {
      kept_functions_.emplace(std::string(name), g.position());
    }
    kept = true;
    return RunOutcome::of_value(HostValue{});
  });
  ScriptOutcome result = outcome_of(std::move(outcome));
  if (result.is_failure()) return {KeepResult::Failed, std::move(result)};
  return {kept ? KeepResult::Kept : KeepResult::NotKept, std::move(result)};
}

std::size_t ScriptContext::pending_promise_jobs() const {
  if (engine_.agent() == nullptr) return 0;
  return kelvo::embed_job_count(*engine_.record());
}

// Runs at most one job. An empty queue gives the same success as a finished job, so
// pending_promise_jobs is how a caller knows when to stop.
ScriptOutcome ScriptContext::run_next_promise_job() {
  if (running_) return reentrant_outcome();
  RunOutcome outcome = run([&](Agent& agent) -> RunOutcome {
    std::optional<kelvo::PromiseJob> job = kelvo::embed_take_job(*engine_.record());
    if (!job) return RunOutcome::of_value(HostValue{});
    kelvo::run_promise_job(agent, std::move(*job));
    // The job returns no result here, so a stop has to be read from the agent's state.
    if (agent.termination_state == kelvo::TerminationState::Interrupted) return RunOutcome{kelvo::kFailureInterrupted, {}, {}, {}};
    if (agent.termination_state == kelvo::TerminationState::OutOfMemory) return RunOutcome{kelvo::kFailureOutOfMemory, {}, {}, {}};
    return RunOutcome::of_value(HostValue{});
  });
  return outcome_of(std::move(outcome));
}

}  // namespace sandbox
