/*
 * Builds engines and keeps the state a host needs around them. create_engine makes a counted
 * record, keeps it on the thread's embedder stack while the agent and its realm are built, and
 * returns either an EngineState owning both or the text of a fatal stop. Promise jobs wait in the
 * record's ring until embed_run_jobs drains them. Their roots point into the agent, so teardown
 * and failure drop the jobs first and the agent after. Borrow flags guard the queue, the function
 * table and the stack, and are let go before jobs run or the embedder can be destroyed.
 */
#include "kelvo-safe/kelvo_embed/engine.h"

#include <algorithm>
#include <type_traits>

#include "kelvo-safe/kelvo_embed/failure.h"
#include "kelvo-safe/kelvo_embed/hooks.h"
#include "kelvo-safe/kelvo_embed/web.h"
#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_meter/meter.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/property_descriptor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/heap/heap_size.h"

namespace kelvo {

// --- Job ring ----------------------------------------------------------------------

void PromiseJobRing::push(PromiseJob job) {
  // Also true for a ring that has never been used (0 == 0), which gets 4 slots here, so the modulo
  // below never divides by zero. Growing unrolls the ring: with 4 full slots and head_ 3, slots 3,
  // 0, 1, 2 move to 0, 1, 2, 3, head_ becomes 0 and the new job lands in slot 4.
  if (length_ == slots_.size()) {
    std::vector<PromiseJob> grown(slots_.empty() ? 4 : slots_.size() * 2);
    for (std::size_t i = 0; i < length_; ++i) grown[i] = std::move(slots_[(head_ + i) % slots_.size()]);
    slots_ = std::move(grown);
    head_ = 0;
  }
  slots_[(head_ + length_) % slots_.size()] = std::move(job);
  ++length_;
}

std::optional<PromiseJob> PromiseJobRing::pop_front() {
  // Besides reporting an empty queue, this keeps the modulo below from running on a ring without
  // slots.
  if (length_ == 0) return std::nullopt;
  std::optional<PromiseJob> job(std::move(slots_[head_]));
  head_ = (head_ + 1) % slots_.size();
  --length_;
  return job;
}

void PromiseJobRing::clear() {
  // Each job is destroyed only after pop_front has updated the head and length, so the ring is
  // consistent whenever a job's destructor runs.
  while (pop_front()) {
  }
}

// --- Records -----------------------------------------------------------------------

EmbedRef EmbedRef::create(std::unique_ptr<Embedder> embedder) {
  EmbedRef r;
  // The record starts with `strong` at 1, and that count is this reference; retaining it here
  // would keep the record alive forever.
  r.record_ = new EmbedRecord(std::move(embedder));
  return r;
}

void EmbedRef::release() {
  if (record_ != nullptr && --record_->strong == 0) delete record_;
  record_ = nullptr;
}

void embed_enqueue_job(EmbedRecord& record, PromiseJob job) {
  ExclusiveBorrow borrow(record.jobs_flag);
  record.jobs.push(std::move(job));
}

std::optional<PromiseJob> embed_take_job(EmbedRecord& record) {
  ExclusiveBorrow borrow(record.jobs_flag);
  return record.jobs.pop_front();
}

void embed_clear_jobs(EmbedRecord& record) {
  // Moved out first: a job's release must not run under the borrow.
  PromiseJobRing jobs;
  {
    ExclusiveBorrow borrow(record.jobs_flag);
    std::swap(jobs, record.jobs);
  }
  jobs.clear();
}

std::size_t embed_job_count(EmbedRecord& record) {
  SharedBorrow borrow(record.jobs_flag);
  return record.jobs.size();
}

// The borrow inside embed_take_job ends before the job runs, so a job can enqueue more without a
// clash. The loop reads the queue afresh each time and therefore returns only once no job has left
// another behind.
void embed_run_jobs(Agent& agent, EmbedRecord& record) {
  while (std::optional<PromiseJob> job = embed_take_job(record)) run_promise_job(agent, std::move(*job));
}

std::optional<std::uint32_t> embed_add_host_function(EmbedRecord& record, HostFunctionEntry entry) {
  ExclusiveBorrow borrow(record.host_functions_flag);
  // The entry that fills the table gets index 31; the next call changes nothing and returns none.
  if (record.host_functions.size() >= kMaxHostFunctions) return std::nullopt;
  record.host_functions.push_back(entry);
  return static_cast<std::uint32_t>(record.host_functions.size() - 1);
}

std::optional<HostFunctionEntry> embed_host_function(EmbedRecord& record, std::uint32_t index) {
  SharedBorrow borrow(record.host_functions_flag);
  if (index >= record.host_functions.size()) return std::nullopt;
  // Returned by value, so the caller's entry does not depend on the table, which may grow once the
  // borrow ends.
  return record.host_functions[index];
}

// --- The embedder stack ---------------------------------------------------------------

namespace {

constexpr std::size_t kInlineStackSlots = 8;

// Plain data, constant-initialised and trivially destructible: nothing of it
// runs at thread exit, where under emulated TLS (mingw-w64) a thread_local's
// storage is freed before the destructors of thread_local objects run. Each
// slot holds one reference. A stack deeper than the inline slots moves to the
// heap until it is empty again.
struct EmbedStack {
  BorrowFlag flag;
  std::size_t depth = 0;
  // Counts the slots of whichever storage slots() returns: 8 inline, then 16, 32 and so on once
  // spilled.
  std::size_t capacity = kInlineStackSlots;
  EmbedRecord** spilled = nullptr;
  EmbedRecord* inline_slots[kInlineStackSlots] = {};

  EmbedRecord** slots() { return spilled != nullptr ? spilled : inline_slots; }
};
static_assert(std::is_trivially_destructible_v<EmbedStack>);
constinit thread_local EmbedStack t_stack;

}  // namespace

void embed_stack_push(EmbedRef record) {
  EmbedStack& s = t_stack;
  ExclusiveBorrow borrow(s.flag);
  if (s.depth == s.capacity) {
    // Charged to no context's meter slot: the storage outlives the call
    // that grew it.
    MeterSlotScope unmetered(0);
    auto* grown = new EmbedRecord*[s.capacity * 2];
    // The old slots are copied before `spilled` changes, because slots() picks the storage by it.
    // On the first spill the source is the inline array and the delete below acts on null.
    std::copy(s.slots(), s.slots() + s.depth, grown);
    delete[] s.spilled;
    s.spilled = grown;
    s.capacity *= 2;
  }
  // detach hands the count to the slot without changing it; embed_stack_pop takes the same count
  // back with adopt.
  s.slots()[s.depth++] = record.detach();
}

void embed_stack_pop() {
  EmbedStack& s = t_stack;
  EmbedRef top;
  {
    ExclusiveBorrow borrow(s.flag);
    if (s.depth == 0) return;
    top = EmbedRef::adopt(s.slots()[--s.depth]);
    // The heap block goes only at depth 0. Falling from 9 entries to 8 keeps it, so the entries
    // never have to move back inline.
    if (s.depth == 0 && s.spilled != nullptr) {
      delete[] s.spilled;
      s.spilled = nullptr;
      s.capacity = kInlineStackSlots;
    }
  }
  // Released outside the borrow: the last reference drops the embedder.
}

EmbedRef embed_stack_top() {
  EmbedStack& s = t_stack;
  SharedBorrow borrow(s.flag);
  if (s.depth == 0) return EmbedRef();
  // The extra reference keeps the record alive for the caller even if the stack is popped in the
  // meantime.
  return EmbedRef::share(s.slots()[s.depth - 1]);
}

std::size_t embed_stack_depth() {
  EmbedStack& s = t_stack;
  SharedBorrow borrow(s.flag);
  return s.depth;
}

// --- Engine state ------------------------------------------------------------------------

EngineState::EngineState(std::unique_ptr<Agent> agent, EmbedRef record, std::uint64_t heap_limit,
                         std::uint64_t stack_limit)
    : engine_(std::move(agent)), record_(std::move(record)), heap_limit_(heap_limit), stack_limit_(stack_limit) {}

// Written out because a memberwise move would replace engine_ first, destroying the old agent
// while the old record still held jobs rooted in it.
EngineState& EngineState::operator=(EngineState&& other) noexcept {
  if (this != &other) {
    drop_engine();
    engine_ = std::move(other.engine_);
    record_ = std::move(other.record_);
    heap_limit_ = other.heap_limit_;
    stack_limit_ = other.stack_limit_;
  }
  return *this;
}

EngineState::~EngineState() { drop_engine(); }

void EngineState::drop_engine() {
  // A moved-from state has a null record and a null agent, so for it there is nothing to clear.
  if (record_) embed_clear_jobs(*record_);
  engine_ = MeterString{};
}

Agent* EngineState::agent() const {
  const auto* alive = std::get_if<std::unique_ptr<Agent>>(&engine_);
  // Also null for a moved-from state, which holds a null agent and yet reports no failure.
  return alive != nullptr ? alive->get() : nullptr;
}

std::optional<std::string_view> EngineState::failure() const {
  if (const auto* failed = std::get_if<MeterString>(&engine_)) return failed->view();
  return std::nullopt;
}

void engine_fail(EngineState& state, std::string_view text) {
  // The old agent is parked in `before` so that it outlives the jobs. By the time the jobs are
  // dropped and the agent is destroyed by the last assignment, the state already reports the
  // failure.
  std::variant<std::unique_ptr<Agent>, MeterString> before = std::move(state.engine_);
  state.engine_ = MeterString::from(text);
  if (state.record_) embed_clear_jobs(*state.record_);
  before = MeterString{};
}

// --- Creation ------------------------------------------------------------------------------

void engine_apply_heap_limit(Agent& agent, std::uint64_t heap_limit) {
  agent.heap_limit = heap_limit;
  if (heap_limit == 0) return;
  // The room left under the limit as the limits check measures the heap
  // (the host's answer first), floored as after a collection.
  CollectionSchedule s = heap_collection_schedule(heap_limit, agent_memory_in_use(agent), agent.heap.growth_allowance,
                                                  agent.host_measure, agent.ratio);
  // The threshold is only ever lowered here. A computed 1000000 replaces the starting 2097152, a
  // computed 3000000 does not, and a later call with a higher limit or 0 does not raise it again.
  if (s.threshold < agent.next_collection_threshold) agent.next_collection_threshold = s.threshold;
}

BaseIndex<RealmRecord> engine_realm(const Agent& agent) {
  if (agent.heap.realms.size() == 0) fatal("the engine has no realm");
  return BaseIndex<RealmRecord>::from_raw(1);
}

EngineRealmScope::EngineRealmScope(Agent& agent) : agent_(agent), entered_(agent.execution_contexts.empty()) {
  // Pushed only onto an empty stack, and the destructor pops only what was pushed, so a nested
  // scope or one inside a running script changes nothing.
  if (entered_) agent.execution_contexts.push_back(ExecutionContext{engine_realm(agent)});
}

EngineRealmScope::~EngineRealmScope() {
  if (entered_) agent_.execution_contexts.pop_back();
}

namespace {

void define_web_global(Agent& agent, Object global, std::string_view name, PlainBehaviour behaviour) {
  PropertyKey key = property_key_from_text(agent.heap, name);
  BuiltinFunctionDescription description;
  description.name = name;
  description.length = 1;
  BaseIndex<BuiltinFunctionRecord> f = create_builtin_function(agent, behaviour, description);
  Value function = Object::make(Tag::BuiltinFunction, f.raw()).value();
  Completion<bool> defined =
      object_internal_define_own_property(agent, global, key, PropertyDescriptor::data(function, true, false, true));
  // A throw and a plain refusal both end in a fatal stop, which create_engine turns into its
  // failure text.
  if (defined.is_throw() || !defined.value()) fatal("the global " + std::string(name) + " could not be defined");
}

std::unique_ptr<Agent> build_agent(std::uint64_t heap_limit, std::uint64_t stack_limit) {
  auto agent = std::make_unique<Agent>(&embed_hooks());
  // No limit applies while the realm and its globals are made; the requested one is set at the
  // end, when the memory they use can be measured.
  agent->heap_limit = 0;
  agent->next_collection_threshold = kEngineCollectionThreshold;
  agent->native_stack_allowance = kEngineStackAllowance;
  agent->termination_state = TerminationState::Running;
  agent->step_countdown = kLimitsRenewal;
  agent->byte_budget = kLimitsRenewal;
  agent->terminate_on_out_of_memory = false;

  auto realm = create_realm(*agent);
  if (realm.is_throw()) fatal("a default global binding threw");
  Object global = realm_global_object(*agent, realm.value().get());
  define_web_global(*agent, global, "atob", web_atob);
  define_web_global(*agent, global, "btoa", web_btoa);
  // Between runs the execution-context stack is empty.
  agent->execution_contexts.clear();

  engine_apply_heap_limit(*agent, heap_limit);
  // Zero leaves the default allowance of 1048576 in place.
  if (stack_limit != 0) agent->native_stack_allowance = stack_limit;
  return agent;
}

}  // namespace

std::variant<EngineState, MeterString> create_engine(std::uint64_t heap_limit, std::uint64_t stack_limit,
                                                     std::unique_ptr<Embedder> embedder) {
  EmbedRef record = EmbedRef::create(std::move(embedder));
  std::unique_ptr<Agent> agent;
  std::optional<std::string> failure;
  {
    // Popped on every way out, an exception other than a fatal stop too.
    EmbedScope scope(record);
    FatalBoundary boundary;
    try {
      agent = build_agent(heap_limit, stack_limit);
    } catch (const FatalError& e) {
      failure = fatal_payload_text(&e.message);
    }
  }
  // Must come before the agent is used: after a fatal stop the assignment from build_agent never
  // happened and `agent` is null. Returning here also drops the last reference this function holds
  // to the record.
  if (failure) return MeterString::from(*failure);
  // The native stack is measured from the creating call.
  agent_record_native_stack_base(*agent);
  return EngineState(std::move(agent), std::move(record), heap_limit, stack_limit);
}

}  // namespace kelvo
