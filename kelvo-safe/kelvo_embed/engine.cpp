#include "kelvo-safe/kelvo_embed/engine.h"

#include <algorithm>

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
  if (length_ == 0) return std::nullopt;
  std::optional<PromiseJob> job(std::move(slots_[head_]));
  head_ = (head_ + 1) % slots_.size();
  --length_;
  return job;
}

void PromiseJobRing::clear() {
  while (pop_front()) {
  }
}

// --- Records -----------------------------------------------------------------------

EmbedRef EmbedRef::create(std::unique_ptr<Embedder> embedder) {
  EmbedRef r;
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

void embed_run_jobs(Agent& agent, EmbedRecord& record) {
  while (std::optional<PromiseJob> job = embed_take_job(record)) run_promise_job(agent, std::move(*job));
}

std::optional<std::uint32_t> embed_add_host_function(EmbedRecord& record, HostFunctionEntry entry) {
  ExclusiveBorrow borrow(record.host_functions_flag);
  if (record.host_functions.size() >= kMaxHostFunctions) return std::nullopt;
  record.host_functions.push_back(entry);
  return static_cast<std::uint32_t>(record.host_functions.size() - 1);
}

std::optional<HostFunctionEntry> embed_host_function(EmbedRecord& record, std::uint32_t index) {
  SharedBorrow borrow(record.host_functions_flag);
  if (index >= record.host_functions.size()) return std::nullopt;
  return record.host_functions[index];
}

// --- The embedder stack ---------------------------------------------------------------

namespace {

enum : std::uint8_t { kStackUnused = 0, kStackAlive = 1, kStackDestroyed = 2 };

// Constant-initialised, so it is readable while and after the stack below
// is destroyed at thread exit.
thread_local std::uint8_t t_stack_state = kStackUnused;

struct EmbedStack {
  BorrowFlag flag;
  std::vector<EmbedRef> records;
  ~EmbedStack() {
    t_stack_state = kStackDestroyed;
    std::vector<EmbedRef> left = std::move(records);
    left.clear();
  }
};
thread_local EmbedStack t_stack;

EmbedStack& live_stack() {
  if (t_stack_state == kStackDestroyed) [[unlikely]] fatal("the embedder stack is used during thread exit");
  if (t_stack_state == kStackUnused) {
    // The first use constructs the stack and registers its exit action.
    (void)t_stack.records.size();
    t_stack_state = kStackAlive;
  }
  return t_stack;
}

}  // namespace

void embed_stack_push(EmbedRef record) {
  if (t_stack_state == kStackDestroyed) [[unlikely]] {
    record = EmbedRef();
    fatal("the embedder stack is used during thread exit");
  }
  EmbedStack& s = live_stack();
  ExclusiveBorrow borrow(s.flag);
  if (s.records.size() == s.records.capacity()) {
    // The stack lives as long as its thread, so its storage is charged to
    // no context's meter slot (it would stay there after the context).
    MeterSlotScope unmetered(0);
    s.records.reserve(std::max<std::size_t>(8, s.records.capacity() * 2));
  }
  s.records.push_back(std::move(record));
}

void embed_stack_pop() {
  EmbedStack& s = live_stack();
  EmbedRef top;
  {
    ExclusiveBorrow borrow(s.flag);
    if (s.records.empty()) return;
    top = std::move(s.records.back());
    s.records.pop_back();
  }
  // Released outside the borrow: the last reference drops the embedder.
}

EmbedRef embed_stack_top() {
  EmbedStack& s = live_stack();
  SharedBorrow borrow(s.flag);
  if (s.records.empty()) return EmbedRef();
  return s.records.back();
}

std::size_t embed_stack_depth() {
  EmbedStack& s = live_stack();
  SharedBorrow borrow(s.flag);
  return s.records.size();
}

// --- Engine state ------------------------------------------------------------------------

EngineState::EngineState(std::unique_ptr<Agent> agent, EmbedRef record, std::uint64_t heap_limit,
                         std::uint64_t stack_limit)
    : engine_(std::move(agent)), record_(std::move(record)), heap_limit_(heap_limit), stack_limit_(stack_limit) {}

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
  if (record_) embed_clear_jobs(*record_);
  engine_ = MeterString{};
}

Agent* EngineState::agent() const {
  const auto* alive = std::get_if<std::unique_ptr<Agent>>(&engine_);
  return alive != nullptr ? alive->get() : nullptr;
}

std::optional<std::string_view> EngineState::failure() const {
  if (const auto* failed = std::get_if<MeterString>(&engine_)) return failed->view();
  return std::nullopt;
}

void engine_fail(EngineState& state, std::string_view text) {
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
  if (s.threshold < agent.next_collection_threshold) agent.next_collection_threshold = s.threshold;
}

BaseIndex<RealmRecord> engine_realm(const Agent& agent) {
  if (agent.heap.realms.size() == 0) fatal("the engine has no realm");
  return BaseIndex<RealmRecord>::from_raw(1);
}

EngineRealmScope::EngineRealmScope(Agent& agent) : agent_(agent), entered_(agent.execution_contexts.empty()) {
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
  if (defined.is_throw() || !defined.value()) fatal("the global " + std::string(name) + " could not be defined");
}

std::unique_ptr<Agent> build_agent(std::uint64_t heap_limit, std::uint64_t stack_limit) {
  auto agent = std::make_unique<Agent>(&embed_hooks());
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
  if (stack_limit != 0) agent->native_stack_allowance = stack_limit;
  return agent;
}

}  // namespace

std::variant<EngineState, MeterString> create_engine(std::uint64_t heap_limit, std::uint64_t stack_limit,
                                                     std::unique_ptr<Embedder> embedder) {
  EmbedRef record = EmbedRef::create(std::move(embedder));
  embed_stack_push(record);
  std::unique_ptr<Agent> agent;
  std::optional<std::string> failure;
  {
    FatalBoundary boundary;
    try {
      agent = build_agent(heap_limit, stack_limit);
    } catch (const FatalError& e) {
      failure = fatal_payload_text(&e.message);
    }
  }
  embed_stack_pop();
  if (failure) return MeterString::from(*failure);
  // The native stack is measured from the creating call.
  agent_record_native_stack_base(*agent);
  return EngineState(std::move(agent), std::move(record), heap_limit, stack_limit);
}

}  // namespace kelvo
