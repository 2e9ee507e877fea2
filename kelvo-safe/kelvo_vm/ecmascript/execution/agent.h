// The engine instance: the heap, the rooted collections, the host hooks and
// the limits the value layer consults, and the engine's throw routines.
//
// Script-visible failures are error values (tag 27) made by
// `error_from_static_message`; callers return them unchanged as their failure.
// Broken invariants are fatal stops (engine/fatal.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/arguments_list.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/source_positions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/environment_handle.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress_options.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"
#include "kelvo-safe/kelvo_vm/heap/heap_size.h"

namespace kelvo {

// A computed typed-array view: valid while the agent's collection count and
// the buffer's byte length are the ones recorded. A typed-array field of 0
// is an empty slot.
struct TypedArrayViewSlot {
  std::uint64_t collection_count = 0;
  std::uint64_t buffer_byte_length = 0;
  std::uint64_t byte_offset = 0;
  std::uint64_t length = 0;
  std::uint32_t typed_array = 0;
  std::uint32_t buffer = 0;
};

class Agent;
struct PromiseJob;
// What a module load continues: a graph load or an import() call.
struct ModuleLoadPayload;

// What HostPromiseRejectionTracker hears: a promise rejected without a
// handler, or a handler added to a promise rejected without one.
enum class PromiseRejectionOperation : std::uint8_t { Reject = 0, Handle = 1 };

// The embedding's answers to the engine.
class HostHooks {
 public:
  virtual ~HostHooks() = default;
  // The hooks' name in diagnostics.
  virtual void debug_format(std::string& out) const { out += "HostHooks"; }
  virtual bool should_interrupt() { return false; }
  virtual std::optional<std::uint64_t> heap_usage() { return std::nullopt; }
  // The local time zone's offset from UTC, in seconds east of it, for the
  // instant `utc_seconds` (seconds since the epoch); none known is 0.
  virtual std::int32_t local_time_zone_offset(std::int64_t /*utc_seconds*/) { return 0; }
  // The host's clock: milliseconds since the epoch, truncated (negative
  // before 1970); a host without a clock answers 0.
  virtual std::int64_t current_time_ms() { return 0; }
  // HostEnqueuePromiseJob: the host runs the job later with
  // run_promise_job, or drops it (which releases its roots); this default
  // drops it.
  virtual void enqueue_promise_job(Agent& agent, PromiseJob job);
  // A finalization registry needs its cleanup callbacks run later; the job
  // holds two globals the host takes back when it runs. A host that runs no
  // jobs (this default) gives both back at once, so they keep nothing alive;
  // the registry's flag stays set, so no second job follows.
  virtual void enqueue_finalization_cleanup_job(Agent& agent, const FinalizationCleanupJob& job);
  // HostPromiseRejectionTracker; ignored by default.
  virtual void promise_rejection_tracker(Agent&, Object, PromiseRejectionOperation) {}
  // Developer trace output (compile banners, the interpreter's trace); the
  // engine itself writes nowhere.
  virtual void write_trace(std::string_view) {}
  // HostEnsureCanCompileStrings: a thrown value refuses eval and the
  // Function constructors in that realm; none allows them.
  virtual std::optional<Value> ensure_can_compile_strings(Agent&, BaseIndex<RealmRecord>) { return std::nullopt; }
  // HostLoadImportedModule: the host answers, now or later, through
  // finish_loading_imported_module. The referrer is a module, a script or
  // (kind 0) the running realm. This default refuses every load.
  virtual void load_imported_module(Agent& agent, ScriptOrModule referrer, std::uint32_t request,
                                    std::shared_ptr<ModuleHostDefined> host_defined,
                                    std::shared_ptr<ModuleLoadPayload> payload);
  // The import attribute keys the host supports; none by default.
  virtual std::vector<std::string> get_supported_import_attributes() { return {}; }
  // The properties import.meta of a module starts with, and the host's
  // last say on the object (module 0-based).
  virtual std::vector<std::pair<std::string, Value>> get_import_meta_properties(Agent&, std::uint32_t) { return {}; }
  virtual void finalize_import_meta(Agent&, Object, std::uint32_t) {}
  // The host's own data behind the hooks, opaque to the engine; none by default.
  virtual const void* host_data() const { return nullptr; }
};

enum class TerminationState : std::uint8_t { Interrupted = 0, OutOfMemory = 1, Running = 2 };

inline constexpr std::uint32_t kLimitsRenewal = 2048;

// One entry of the global symbol registry: a key string and its symbol.
struct GlobalSymbolEntry {
  Value key;
  Value symbol;
};

// A function compiled at its first call whose compile passed the memory
// limit: its name ("anonymous" for none), the embedder's number of its
// script and the bytes of its text. The embedder takes it once the run ends.
struct CompileStop {
  std::string function;
  std::uint32_t script = 0;
  std::uint32_t bytes = 0;
};

class Agent {
 public:
  // Records the creating frame as the stack guard's base; every outermost run
  // entry records it again (agent_begin_outermost_run).
  explicit Agent(HostHooks* hooks = nullptr)
      : host_hooks(hooks), native_stack_base(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0))) {
    heap.owner_step_countdown = &step_countdown;
    heap.owner_charged_steps = &charged_steps;
  }
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  Heap heap;
  HostHooks* host_hooks;

  // The execution-context stack; the running context is the last one.
  MeterVec<ExecutionContext> execution_contexts;
  // 0 before the first realm, 1 while exactly one exists, 2 once a second
  // was made (never back): caches keyed by realm skip the realm test at 1.
  std::uint8_t realm_count_state = 0;

  // Rooting.
  ScopedRoots scoped_roots;
  ScopedCollections scoped_collections;
  // Spare vectors for argument lists rooted across script code.
  ValueVectorPool value_vector_pool;

  // Limits. A heap limit of 0 means none.
  std::uint64_t heap_limit = 0;
  // The heap size measured at the end of the last collection.
  std::uint64_t retained_bytes = 0;
  // Whether the last collection got a measure from the host, and the host
  // bytes per estimated byte (times 256, 256-4096) it gave.
  bool host_measure = false;
  std::uint64_t ratio = 256;
  // The heap's own estimate at the end of the last collection and the growth
  // boost it gave (heap_growth_boost).
  std::uint64_t retained_estimate = 0;
  std::uint64_t growth_boost = 1;
  // The interpreter collects at its next safepoint once the heap's allocation
  // counter reaches it; 0 forces a collection there. While a stress mode
  // collects at every safepoint it stays 0 (so the safepoint test is one
  // compare) and the scheduled threshold waits in the second field.
  std::uint64_t next_collection_threshold =
      heap_collection_schedule(0, 0, kMinimumGrowthAllowance, false, 256).threshold;
  std::uint64_t unstressed_collection_threshold = 0;
  bool started_over_limit = false;
  bool terminate_on_out_of_memory = false;
  bool collect_before_refusing = false;
  std::uint32_t step_countdown = kLimitsRenewal;
  // The steps charged to the countdown up to its last renewal (a renewal
  // counts the rest of the countdown as spent), for the tools that compare
  // how much work the limits saw; `agent_charged_steps` adds the steps since.
  std::uint64_t charged_steps = 0;
  std::uint32_t byte_budget = kLimitsRenewal;
  TerminationState termination_state = TerminationState::Running;
  // The native stack guard: the address recorded at the outermost run entry
  // (0: not recorded yet) and the bytes the engine may use below it.
  std::uintptr_t native_stack_base;
  std::uint64_t native_stack_allowance = kDefaultNativeStackAllowance;

  // The first limit message of the running compilation (static text); the
  // compile entries clear it before compiling and report it afterwards.
  std::optional<std::string_view> pending_compile_error;
  std::optional<CompileStop> compile_stop;
  // At the compile limit check that saw the most in all, what the compile
  // held outside the heap and the heap's measure (a developer's measure:
  // `kelvo_shell --heap-census`).
  std::uint64_t compile_peak_held = 0;
  std::uint64_t compile_peak_heap = 0;
  // The same two at the check where the compile held the most outside the
  // heap: the heap's measure may be mostly garbage a collection would free,
  // while what a compile holds outside it is live until the compile ends, so
  // under a tight limit this is the check that stops a load.
  std::uint64_t compile_most_held = 0;
  std::uint64_t compile_most_held_heap = 0;
  // Non-zero: print compiled code and trace the interpreter.
  std::uint8_t internal_tracing = 0;

  // The next async evaluation order of a module; 0 marks one done.
  std::uint32_t module_async_evaluation_count = 1;
  // The next private name id; it only grows, so ids are never reused.
  std::uint32_t private_name_counter = 0;

  // Interpreter records parked while their instruction calls out, innermost
  // last (each stays where its owner keeps it; the agent holds its address),
  // and the spare buffers of suspended and inline frames.
  MeterVec<Vm*> vm_stack;
  VmPools pools;
  // Tools and tests: counters of the interpreter's events (none attached in
  // the product), and a collection at every safepoint (set through
  // agent_set_collect_every_safepoint).
  VmCounters* vm_counters = nullptr;
  bool collect_at_every_safepoint = false;
  // The collector's stress mode (agent_set_gc_stress).
  GcStressState gc_stress;
  // Tests: builtin calls and instanceof never take their fast paths.
  bool fast_paths_disabled = false;
  // Tests: the Array methods never take their direct storage paths.
  bool array_direct_paths_disabled = false;
  // Tests: [[Set]] and [[Delete]] take their general steps (with the own
  // look-ups they repeat) for a function's own data properties, new keys of
  // ordinary objects, which they otherwise store at once, and deletes.
  bool set_shortcuts_disabled = false;
  // Tests: string primitives take their general steps: a method read walks
  // the lookup cache without the heap's string method memo, and `+` of two
  // strings leaves the interpreter's hot path to the general operator.
  bool string_shortcuts_disabled = false;
  // Tests: method calls `o.m()` of script functions take the general frame
  // entry, Function.prototype.apply runs as the builtin, and arguments
  // objects are made through the general object creation.
  bool call_shortcuts_disabled = false;
  // Tests: function declarations and expressions get their "prototype"
  // when they are made, not on first need (vm_define_function_prototype).
  bool eager_function_prototypes = false;
  // Tests: bytes counted as already in every guarded string buffer, so that
  // its 2^30-byte limit is reached without a gigabyte.
  std::uint64_t string_buffer_length_offset = 0;
  // Math.random's xorshift128+ state (agent_seed_random); the host seeds it.
  std::array<std::uint64_t, 2> random_state{};
  bool random_seeded = false;
  // Collections started so far: every one makes the typed-array view cache
  // stale, since handles may have moved.
  std::uint64_t collection_count = 0;
  // The last views computed, one slot per typed-array handle modulo 4.
  std::array<TypedArrayViewSlot, 4> typed_array_view_cache{};
  // Symbol.for's registry, shared by every realm; entries are never removed
  // and are roots of the collector.
  MeterVec<GlobalSymbolEntry> global_symbol_registry;
  // Set whenever a WeakRef's kept-alive mark is set; clear_kept_objects
  // resets the marks only while it is set.
  bool kept_objects = false;
  // The interpreter state a plain script function called from native code
  // runs on while no other such call holds it (an inner one takes a state
  // from `pools`), made on the first such call: idle, it is empty like a
  // fresh state and keeps only its stacks' storage, each within
  // VmPools::kMaxBufferCapacity. Boxed, so that the agent's record keeps
  // its shape for the interpreter loop's code.
  std::unique_ptr<Vm> one_call_vm;
  bool one_call_vm_busy = false;
  // The newest throw the interpreter raised: the value (compared, never
  // read), its code's positions and the offset past the throwing
  // instruction; live until the value is reported (or, for a primitive,
  // caught). A throw of the live value again keeps the first site.
  struct ThrowSite {
    Value value;
    std::shared_ptr<const SourcePositions> positions;
    std::uint32_t end = 0;
    bool live = false;
  } throw_site;

#if defined(__SANITIZE_ADDRESS__)
  static constexpr std::uint64_t kDefaultNativeStackAllowance = 2u << 20;
#else
  static constexpr std::uint64_t kDefaultNativeStackAllowance = 6u << 20;
#endif
};

// The realm of the running execution context; none running is a broken
// invariant ("Agent is corrupted").
inline BaseIndex<RealmRecord> agent_current_realm(const Agent& agent) {
  if (agent.execution_contexts.empty()) [[unlikely]] panic_agent_corrupted();
  return agent.execution_contexts[agent.execution_contexts.size() - 1].realm;
}
// The code state of the running context; none, or a context without one, is
// "Agent is corrupted".
inline ExecutionContext::CodeState& agent_running_code_state(Agent& agent) {
  if (agent.execution_contexts.empty()) [[unlikely]] panic_agent_corrupted();
  ExecutionContext& c = agent.execution_contexts[agent.execution_contexts.size() - 1];
  if (!c.code) [[unlikely]] panic_agent_corrupted();
  return *c.code;
}
inline bool agent_has_running_context(const Agent& agent) { return !agent.execution_contexts.empty(); }

// Whether a stress mode makes every safepoint collect.
inline bool agent_safepoint_stress(const Agent& agent) {
  return agent.collect_at_every_safepoint || agent.gc_stress.options.period != 0;
}
// After a stress mode changed (`was` the state before): entering stress
// keeps the scheduled threshold aside and makes it 0; leaving restores it.
inline void agent_note_safepoint_stress(Agent& agent, bool was) {
  const bool now = agent_safepoint_stress(agent);
  if (now && !was) {
    agent.unstressed_collection_threshold = agent.next_collection_threshold;
    agent.next_collection_threshold = 0;
  } else if (was && !now) {
    agent.next_collection_threshold = agent.unstressed_collection_threshold;
  }
}
inline void agent_set_collect_every_safepoint(Agent& agent, bool on) {
  const bool was = agent_safepoint_stress(agent);
  agent.collect_at_every_safepoint = on;
  agent_note_safepoint_stress(agent, was);
}

// Creates an error object of the kind with the interned message; the text
// must live as long as the program (a static message). Defined with the
// error objects (ecmascript/builtins/error.cpp).
Value error_from_static_message(Agent& agent, ErrorKind kind, std::string_view message);
// The same with a built message text (copied into a string value).
Value error_from_owned_message(Agent& agent, ErrorKind kind, std::string message);
// A TypeError with a static message, as an error value and as a throw.
inline Value type_error(Agent& agent, std::string_view message) {
  return error_from_static_message(agent, ErrorKind::TypeError, message);
}
inline Thrown thrown_type_error(Agent& agent, std::string_view message) { return Thrown{type_error(agent, message)}; }

Value throw_stack_overflow_error(Agent& agent);
Value throw_not_a_function_error(Agent& agent);
Value throw_new_target_or_super_unavailable_error(Agent& agent);
Value throw_index_out_of_range_error(Agent& agent);
Value throw_constructor_not_object_error(Agent& agent);
Value throw_species_not_constructor_error(Agent& agent);
Value throw_too_many_arguments_error(Agent& agent);

// Length and memory checks before a concatenation; an error value to throw.
std::optional<Value> string_concat_check_length(Agent& agent, Value left, Value right);
std::optional<Value> string_concat_check_lengths(Agent& agent, std::span<const Value> parts);
std::optional<Value> string_check_length(Agent& agent, std::uint64_t length);
std::optional<Value> string_check_repeat_length(Agent& agent, std::uint64_t utf16_length, std::uint64_t byte_length);

// The ConcatStrings instruction: the result, an error, or not done (the
// caller runs it again with checks done, outside its fast loop).
struct ConcatOutcome {
  enum class Kind : std::uint8_t { Done, Thrown, NotDone } kind;
  Value value;
};
ConcatOutcome concat_strings(Agent& agent, std::span<const Value> parts, bool checks_done);

}  // namespace kelvo
