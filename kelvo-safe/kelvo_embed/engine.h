// Engine instances owned by a host: the embedder a host implements, the
// per-engine embedding record (promise-job queue and host-function table),
// the thread's embedder stack through which the stateless hooks find the
// embedder of the engine that is running, and engine creation.
//
// Everything here belongs to one thread: records and engines never cross
// threads, so the reference counts are plain integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kelvo-safe/kelvo_embed/values.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_jobs.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/borrow_flag.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"

namespace kelvo {

// A borrowed callable: valid only while the callable it was made from lives.
template <class Signature>
class FunctionRef;
template <class R, class... A>
class FunctionRef<R(A...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, A...>)
  FunctionRef(F&& f)  // NOLINT: implicit by design, like a function pointer
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o, A... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...); }) {}
  R operator()(A... a) const { return call_(object_, std::forward<A>(a)...); }

 private:
  void* object_;
  R (*call_)(void*, A...);
};

// The host object an engine answers to.
class Embedder {
 public:
  virtual ~Embedder() = default;
  // A script called the host function `id`; the arguments move to the host.
  virtual HostResult call_host_function(std::uint32_t id, MeterVec<HostValue> arguments) = 0;
  virtual bool should_interrupt() = 0;
  // Seconds east of UTC at the instant `utc_seconds` (seconds since the epoch).
  virtual std::int32_t local_time_zone_offset(std::int64_t utc_seconds) = 0;
  // Bytes in use, or none (the engine then uses its own estimate).
  virtual std::optional<std::uint64_t> heap_usage() = 0;
  // Runs a callback on behalf of the embedding layer.
  virtual void run_host_callback(FunctionRef<void()> callback) = 0;
  // The wall clock in milliseconds since the epoch; an embedder without a
  // clock answers 0.
  virtual std::int64_t current_time_ms() { return 0; }
};

// The embedder of throw-away engines: undefined to every host call, never an
// interrupt, UTC, no measure, callbacks run directly.
class NoopEmbedder final : public Embedder {
 public:
  HostResult call_host_function(std::uint32_t, MeterVec<HostValue>) override { return HostResult{}; }
  bool should_interrupt() override { return false; }
  std::int32_t local_time_zone_offset(std::int64_t) override { return 0; }
  std::optional<std::uint64_t> heap_usage() override { return std::nullopt; }
  void run_host_callback(FunctionRef<void()> callback) override { callback(); }
};

// One host function of an engine; its position in the table is its
// trampoline index.
struct HostFunctionEntry {
  std::uint32_t id = 0;
  std::uint8_t flags = 0;
};
// Typed-array arguments reach the host as Bytes.
inline constexpr std::uint8_t kHostFunctionBinary = 1;
inline constexpr std::size_t kMaxHostFunctions = 32;

// Promise jobs first in, first out, in a ring that doubles when full.
class PromiseJobRing {
 public:
  void push(PromiseJob job);
  std::optional<PromiseJob> pop_front();
  std::size_t size() const { return length_; }
  std::size_t capacity() const { return slots_.size(); }
  // Drops every job unrun (their roots are given back).
  void clear();

 private:
  std::vector<PromiseJob> slots_;
  std::size_t head_ = 0;
  std::size_t length_ = 0;
};

// The embedding record of one engine. Created with one reference.
struct EmbedRecord {
  explicit EmbedRecord(std::unique_ptr<Embedder> e) : embedder(std::move(e)) {}
  std::uint32_t strong = 1;
  std::unique_ptr<Embedder> embedder;
  BorrowFlag jobs_flag;
  PromiseJobRing jobs;
  BorrowFlag host_functions_flag;
  MeterVec<HostFunctionEntry> host_functions;
};

// A counted reference to an EmbedRecord (null or one reference).
class EmbedRef {
 public:
  EmbedRef() = default;
  static EmbedRef create(std::unique_ptr<Embedder> embedder);
  EmbedRef(const EmbedRef& other) : record_(other.record_) { retain(); }
  EmbedRef(EmbedRef&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
  EmbedRef& operator=(EmbedRef other) noexcept {
    std::swap(record_, other.record_);
    return *this;
  }
  ~EmbedRef() { release(); }
  // Takes over a reference held as a bare pointer (by detach).
  static EmbedRef adopt(EmbedRecord* record) {
    EmbedRef r;
    r.record_ = record;
    return r;
  }
  // A new reference to a record that something else keeps alive.
  static EmbedRef share(EmbedRecord* record) {
    EmbedRef r = adopt(record);
    r.retain();
    return r;
  }
  // Gives the reference up as a bare pointer without releasing it.
  EmbedRecord* detach() { return std::exchange(record_, nullptr); }

  EmbedRecord* get() const { return record_; }
  EmbedRecord* operator->() const { return record_; }
  EmbedRecord& operator*() const { return *record_; }
  explicit operator bool() const { return record_ != nullptr; }

 private:
  void retain() {
    if (record_ != nullptr) ++record_->strong;
  }
  void release();
  EmbedRecord* record_ = nullptr;
};

// The record's job queue (a borrow clash is a fatal stop).
void embed_enqueue_job(EmbedRecord& record, PromiseJob job);
std::optional<PromiseJob> embed_take_job(EmbedRecord& record);
void embed_clear_jobs(EmbedRecord& record);
std::size_t embed_job_count(EmbedRecord& record);
// Runs the queued jobs in order (and those they queue) until none is left;
// the record must be on top of the embedder stack.
void embed_run_jobs(Agent& agent, EmbedRecord& record);

// Appends a host-function entry; its trampoline index, or none when the
// table holds 32 already.
std::optional<std::uint32_t> embed_add_host_function(EmbedRecord& record, HostFunctionEntry entry);
// Entry `index`, none when there is none (a shared borrow).
std::optional<HostFunctionEntry> embed_host_function(EmbedRecord& record, std::uint32_t index);

// The thread's embedder stack. A borrowed stack is a fatal stop. It runs
// nothing at thread exit: pushes and pops balance, so it is empty by then.
void embed_stack_push(EmbedRef record);
// Drops the top reference; an empty stack stays as it is.
void embed_stack_pop();
// The top record with a new reference, or null.
EmbedRef embed_stack_top();
std::size_t embed_stack_depth();

// Pushes a record for its lifetime, so that every path pops it.
class EmbedScope {
 public:
  explicit EmbedScope(const EmbedRef& record) { embed_stack_push(record); }
  ~EmbedScope() { embed_stack_pop(); }
  EmbedScope(const EmbedScope&) = delete;
  EmbedScope& operator=(const EmbedScope&) = delete;
};

// What a host keeps of an engine: the agent while it is alive, the failure
// text once it has failed for good, the record, and the limits it was made
// with (0: none / the default).
class EngineState {
 public:
  EngineState(std::unique_ptr<Agent> agent, EmbedRef record, std::uint64_t heap_limit, std::uint64_t stack_limit);
  EngineState(EngineState&& other) noexcept = default;
  EngineState& operator=(EngineState&& other) noexcept;
  ~EngineState();

  // Null once failed.
  Agent* agent() const;
  // The failure text, none while alive.
  std::optional<std::string_view> failure() const;
  const EmbedRef& record() const { return record_; }
  std::uint64_t heap_limit() const { return heap_limit_; }
  std::uint64_t stack_limit() const { return stack_limit_; }

 private:
  friend void engine_fail(EngineState& state, std::string_view text);
  // Drops queued jobs before the agent their roots point into.
  void drop_engine();

  std::variant<std::unique_ptr<Agent>, MeterString> engine_;
  EmbedRef record_;
  std::uint64_t heap_limit_ = 0;
  std::uint64_t stack_limit_ = 0;
};

// The starting settings of an engine's agent.
inline constexpr std::uint64_t kEngineCollectionThreshold = 2097152;
inline constexpr std::uint64_t kEngineStackAllowance = 1048576;
// What script contexts pass as the stack limit on an 8 MiB script thread.
inline constexpr std::uint64_t kScriptThreadStackLimit = 0x480000;

// A new engine: an agent with one realm, atob and btoa, EmbedHooks as its
// hooks and the embedder's record; or the failure text of a fatal stop
// caught while it was built. The embedder stack is as before either way.
std::variant<EngineState, MeterString> create_engine(std::uint64_t heap_limit, std::uint64_t stack_limit,
                                                     std::unique_ptr<Embedder> embedder);
// Sets the heap limit (0: none) and, with a limit, lowers the
// next-collection threshold to what the remaining room allows.
void engine_apply_heap_limit(Agent& agent, std::uint64_t heap_limit);
// The realm create_engine made.
BaseIndex<RealmRecord> engine_realm(const Agent& agent);
// Enters the engine's realm for host-side work between runs (reading a
// thrown value, converting a result) when no context is running.
class EngineRealmScope {
 public:
  explicit EngineRealmScope(Agent& agent);
  ~EngineRealmScope();
  EngineRealmScope(const EngineRealmScope&) = delete;
  EngineRealmScope& operator=(const EngineRealmScope&) = delete;

 private:
  Agent& agent_;
  bool entered_;
};
// Fails the engine for good: the text is kept, queued jobs are dropped and
// the agent is destroyed; a second call replaces the text.
void engine_fail(EngineState& state, std::string_view text);

}  // namespace kelvo
