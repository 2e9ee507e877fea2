// The interpreter's state records: the `Vm` (one running or resumable
// activation), its exception handlers, references and iterator records, the
// outcome of a run and the status of one general-path instruction.
//
// The value stack is one vector per `Vm`; slots count from `frame_base`, the
// bottom of the running inline frame, so a callee finds its arguments where
// the caller pushed them. Empty registers are tag 0 (`result`) and kind 30
// (`reference`).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/reference.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/environment_handle.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"
#include "kelvo-safe/kelvo_vm/table/property_key_table.h"

namespace kelvo {

// One installed exception handler.
struct ExceptionHandlerEntry {
  enum Kind : std::uint8_t { IgnoreErrorAndNextInstruction = 0, CatchBlock = 1 };
  std::uint8_t kind = IgnoreErrorAndNextInstruction;
  std::uint32_t ip = 0;
  EnvironmentHandle lexical, variable;
  // The running context's private environment when the handler was
  // installed (1-based, 0 none): a caught throw out of a class body must not
  // leave the class's private names in scope.
  std::uint32_t private_environment = 0;
  // The value-stack depth (above the frame base) at the install, up to
  // 0xFFFF: a catch block starts with at least this many values, which the
  // load check counts on for its slot reads.
  std::uint16_t depth_floor = 0;
};

// An open iterator of a loop, spread or destructuring: a 24-byte tagged
// union. Arrays with untouched iteration, the running call's argument list
// and exhausted iterators need no iterator object; only a for-in walk owns
// memory (one allocation, freed when the record is dropped, replaced or
// marked done), and only once its walk leaves the listed form that the
// record holds in place.
struct ObjectPropertiesIteratorRecord {
  Value object;  // the object whose own keys are walked
  // Names met on an object already walked (or the current one): never
  // produced again. Keys are rewritten in place by the collector.
  PropertyKeySet visited_keys;
  // Names found present since the set was last brought up to date.
  MeterVec<PropertyKey> pending_keys;
  bool inherited = false;       // `object` is a prototype of the one enumerated
  bool has_remaining = false;   // the keys of `object` were fetched
  MeterVec<PropertyKey> remaining_keys;  // reversed: the next key is the last
  // The shape of a plain `object` when its keys were fetched (a shared
  // shape, whose keys never change), or none: while the object keeps it,
  // every fetched key is still present.
  ShapeWord keys_shape;
  // The listed form, which copies no key: while `listed_shape` is not none,
  // the names of that shared shape's key list (held alive here) before
  // `listed_next` are pending keys, and while `inherited` is false the ones
  // from `listed_next` on are the remaining keys of `object`. Expanded into
  // the vectors above before anything else reads them.
  ShapeWord listed_shape;
  std::uint32_t listed_next = 0;
};
struct VmIteratorRecord {
  enum Kind : std::uint8_t {
    InvalidIterator = 0, ObjectProperties = 1, ArrayValues = 2, AsyncFromSyncGenericIterator = 3,
    GenericIterator = 4, SliceIterator = 5, EmptySliceIterator = 6,
  };
  Kind kind = EmptySliceIterator;
  // ArrayValues: the next index; SliceIterator: the position of the
  // argument list on the agent's scoped collections.
  std::uint32_t index = 0;
  // InvalidIterator, AsyncFromSyncGenericIterator, GenericIterator: the
  // iterator object; ArrayValues: the array.
  Value iterator;
  union {
    Value next_method{};  // AsyncFromSyncGenericIterator, GenericIterator
    // ObjectProperties: the owned walk state, or, with bit 0 set, the
    // in-place listed form (see `in_place_properties`).
    ObjectPropertiesIteratorRecord* properties;
    std::uint64_t listed_word;
  };

  // The in-place form of a for-in walk, which allocates nothing: `iterator`
  // is the object walked, `index` the listed position, and `listed_word`
  // holds bit 0 set, bit 1 `inherited` and the listed shape's bits above
  // bit 31. It stands for the full record with the same `object`,
  // `listed_shape`, `listed_next` and `inherited`, `has_remaining` set when
  // a shape is listed, `keys_shape` the listed shape while the object's own
  // keys are walked, and every vector empty. No shape listed and not
  // inherited is the walk not yet begun.
  bool in_place_properties() const { return kind == ObjectProperties && (listed_word & 1) != 0; }
  ShapeWord in_place_shape() const { return ShapeWord::from_bits(static_cast<std::uint32_t>(listed_word >> 32)); }
  bool in_place_inherited() const { return (listed_word & 2) != 0; }
  void set_in_place(ShapeWord shape, bool inherited) {
    listed_word = (std::uint64_t(shape.bits()) << 32) | (inherited ? 3u : 1u);
  }

  VmIteratorRecord() = default;
  static VmIteratorRecord generic(Value iterator, Value next) {
    VmIteratorRecord r;
    r.kind = GenericIterator;
    r.iterator = iterator;
    r.next_method = next;
    return r;
  }
  static VmIteratorRecord with_kind(Kind kind, Value iterator, std::uint32_t index = 0) {
    VmIteratorRecord r;
    r.kind = kind;
    r.iterator = iterator;
    r.index = index;
    return r;
  }
  static VmIteratorRecord slice(std::uint32_t position) { return with_kind(SliceIterator, Value(), position); }
  // A for-in walk not yet begun, in place.
  static VmIteratorRecord object_properties(Value object) {
    VmIteratorRecord r;
    r.kind = ObjectProperties;
    r.iterator = object;
    r.set_in_place(ShapeWord(), false);
    return r;
  }
  // Gives an in-place for-in walk its full record, with the same state.
  void own_properties_record() {
    if (!in_place_properties()) return;
    auto* p = new ObjectPropertiesIteratorRecord{};
    p->object = iterator;
    p->listed_shape = in_place_shape();
    p->listed_next = index;
    p->inherited = in_place_inherited();
    p->has_remaining = !p->listed_shape.is_none() || p->inherited;
    if (!p->inherited) p->keys_shape = p->listed_shape;
    properties = p;
    iterator = Value();
    index = 0;
  }
  VmIteratorRecord(VmIteratorRecord&& o) noexcept : kind(o.kind), index(o.index), iterator(o.iterator) {
    std::memcpy(static_cast<void*>(&next_method), static_cast<const void*>(&o.next_method), sizeof(Value));
    o.release();
  }
  VmIteratorRecord& operator=(VmIteratorRecord&& o) noexcept {
    if (this != &o) {
      drop();
      kind = o.kind;
      index = o.index;
      iterator = o.iterator;
      std::memcpy(static_cast<void*>(&next_method), static_cast<const void*>(&o.next_method), sizeof(Value));
      o.release();
    }
    return *this;
  }
  VmIteratorRecord(const VmIteratorRecord&) = delete;
  VmIteratorRecord& operator=(const VmIteratorRecord&) = delete;
  ~VmIteratorRecord() { drop(); }

  // Frees an owned for-in state and leaves an exhausted record.
  void drop() {
    if (kind == ObjectProperties && !in_place_properties()) delete properties;
    release();
  }

 private:
  void release() {
    kind = EmptySliceIterator;
    index = 0;
    iterator = Value();
    next_method = Value();
  }
};
static_assert(sizeof(VmIteratorRecord) == 24);

// A field added here is also reset by `vm_reset_moved_from`.
struct Vm {
  std::uint64_t ip = 0;
  MeterVec<Value> stack;
  MeterVec<Reference> reference_stack;
  MeterVec<VmIteratorRecord> iterator_stack;
  MeterVec<ExceptionHandlerEntry> exception_handler_stack;
  Value result;  // tag 0: empty
  Reference reference;
  std::uint64_t depth = 0;
  std::uint64_t handler_base = 0;
  std::uint64_t limit = 0;
  std::uint64_t counted_from = 0;
  // First slot of the running inline frame (not part of the debug form).
  std::uint64_t frame_base = 0;
};

// Resets `vm` after its four stacks were moved out: moved-from stacks hold
// no buffer, so only the other fields are reset (assigning a fresh Vm
// would clear all of its words and release the stacks once more).
inline void vm_reset_moved_from(Vm& vm) {
  vm.ip = 0;
  vm.result = Value();
  vm.reference = Reference();
  vm.depth = 0;
  vm.handler_base = 0;
  vm.limit = 0;
  vm.counted_from = 0;
  vm.frame_base = 0;
}

// Every handle the records hold.
template <class V>
void visit_handles(Reference& r, V& v) {
  visit_reference(r, v);
}
template <class V>
void visit_handles(ExceptionHandlerEntry& e, V& v) {
  if (e.kind != ExceptionHandlerEntry::CatchBlock) return;
  if (!e.lexical.is_none()) v.environment(e.lexical);
  if (!e.variable.is_none()) v.environment(e.variable);
  v.private_environment(e.private_environment);
}
template <class V>
void visit_handles(VmIteratorRecord& r, V& v) {
  switch (r.kind) {
    case VmIteratorRecord::InvalidIterator:
    case VmIteratorRecord::AsyncFromSyncGenericIterator:
    case VmIteratorRecord::GenericIterator:
      v.value(r.iterator);
      v.value(r.next_method);
      break;
    case VmIteratorRecord::ArrayValues:
      v.value(r.iterator);
      break;
    case VmIteratorRecord::ObjectProperties: {
      if (r.in_place_properties()) {
        v.value(r.iterator);
        ShapeWord listed = r.in_place_shape();
        if (!listed.is_none()) {
          v.shape(listed);
          r.set_in_place(listed, r.in_place_inherited());
        }
        break;
      }
      ObjectPropertiesIteratorRecord& p = *r.properties;
      v.value(p.object);
      p.visited_keys.for_each_key_mut([&](PropertyKey& k) { v.key(k); });
      for (PropertyKey& k : p.pending_keys) v.key(k);
      for (PropertyKey& k : p.remaining_keys) v.key(k);
      v.weak_shape(p.keys_shape);
      if (!p.listed_shape.is_none()) v.shape(p.listed_shape);
      break;
    }
    default:
      break;
  }
}
template <class V>
void visit_handles(Vm& vm, V& v) {
  for (Value& x : vm.stack) v.value(x);
  for (Reference& r : vm.reference_stack) visit_handles(r, v);
  for (VmIteratorRecord& r : vm.iterator_stack) visit_handles(r, v);
  for (ExceptionHandlerEntry& e : vm.exception_handler_stack) visit_handles(e, v);
  if (!vm.result.is_empty()) v.value(vm.result);
  visit_handles(vm.reference, v);
}

// The out-of-record bytes of the four stacks of a suspended `Vm` or a saved
// state, by capacity: 8 per value, 28 per reference, 24 per iterator record,
// 20 per handler.
template <class S>
std::uint64_t estimate_stack_bytes(const S& s) {
  std::uint64_t bytes = 8 * s.stack.capacity() + 28 * s.reference_stack.capacity() +
                        24 * s.iterator_stack.capacity() + 20 * s.exception_handler_stack.capacity();
  for (const VmIteratorRecord& r : s.iterator_stack) {
    if (r.kind != VmIteratorRecord::ObjectProperties || r.in_place_properties()) continue;
    const ObjectPropertiesIteratorRecord& p = *r.properties;
    bytes += sizeof(ObjectPropertiesIteratorRecord) + 8 * (p.pending_keys.capacity() + p.remaining_keys.capacity()) +
             p.visited_keys.table().group_capacity() * sizeof(EngineTable<KeySetTraits>::Group);
  }
  return bytes;
}

// The saved interpreter state of a suspended async function or generator:
// the `Vm`'s four stacks and the address after the suspending instruction.
// Everything else of a `Vm` is empty or zero at a suspension (registers,
// depth, handler base) or recomputed at the next entry (the budget limit).
// The state is a `Vm` itself, so that a resumption runs in the box that
// holds it and a suspension leaves the stacks where they are.
struct SuspendedVmState : Vm {
  SuspendedVmState() = default;
  SuspendedVmState(SuspendedVmState&&) noexcept = default;
  SuspendedVmState& operator=(SuspendedVmState&&) noexcept = default;
  SuspendedVmState(const SuspendedVmState&) = delete;
  SuspendedVmState& operator=(const SuspendedVmState&) = delete;
};

template <class V>
void visit_handles(SuspendedVmState& s, V& v) {
  for (Value& x : s.stack) v.value(x);
  for (Reference& r : s.reference_stack) visit_handles(r, v);
  for (VmIteratorRecord& r : s.iterator_stack) visit_handles(r, v);
  for (ExceptionHandlerEntry& e : s.exception_handler_stack) visit_handles(e, v);
}
inline std::uint64_t estimate_extra(const Vm& vm) { return estimate_stack_bytes(vm); }

// What a run answers its caller. `Await` and `Yield` carry the suspended
// state, which the caller owns from then on.
struct ExecutionOutcome {
  enum class Kind : std::uint8_t { Return, Throw, Await, Yield };
  Kind kind = Kind::Return;
  Value value;    // Return, Throw, Yield: the value; Await: the promise,
                  // or a value that is no object (see perform_await_then)
  bool delegated = false;  // Yield from YieldValue
  std::unique_ptr<SuspendedVmState> state;  // Await and Yield
  static ExecutionOutcome returned(Value v) { return {Kind::Return, v, false, nullptr}; }
  static ExecutionOutcome thrown(Value v) { return {Kind::Throw, v, false, nullptr}; }
};

// The saved caller of one inline call. Records live in the agent's frame
// pool; an idle record has no caller code and keeps nothing alive. The
// value stack is one vector for every frame, so a frame saves the caller's
// region of it (its frame base and the height it had before the consumed
// call operands) rather than a buffer of its own.
// A stack's length in bytes (the distance from its first element to its
// end, with no division by the element size).
template <class T>
std::uint64_t stack_bytes(const MeterVec<T>& stack) {
  return stack.size() * sizeof(T);
}
// The element count of a length in bytes.
template <class T>
std::uint64_t stack_length_of(const MeterVec<T>&, std::uint64_t bytes) {
  return bytes / sizeof(T);
}

struct InlineCallFrame {
  enum ReturnKind : std::uint8_t {
    Plain = 0, Setter = 1, Construct = 2, DerivedConstruct = 3, SuperBase = 4, SuperDerived = 5, Generator = 6,
    // An idle record the stress mode marked after a collection (no entry
    // writes it): reading a record that was not pushed again stops at once.
    Poisoned = 0xEE,
  };
  std::uint64_t return_ip = 0;
  // The caller's reference and iterator stack lengths in bytes
  // (`stack_bytes`): a save is a subtraction, the return's test a compare.
  std::uint64_t saved_reference_bytes = 0;
  std::uint64_t saved_iterator_bytes = 0;
  std::uint64_t saved_handler_base = 0;
  std::uint64_t caller_frame_base = 0;
  std::uint64_t caller_stack_top = 0;
  // The caller's table view, borrowed while the frame is active (the
  // caller's executable is rooted, so it stays alive; a collection does not
  // move it); null while idle.
  const struct ExecutableView* caller_view = nullptr;
  std::uint32_t caller_executable = 0;
  std::uint64_t saved_root_length = 0;
  // The collections stack's height in bytes (`ScopedCollections::bytes`).
  std::uint64_t saved_collections_bytes = 0;
  // The callee's executable root and the root-stack lengths its frame
  // starts from (every instruction of the callee cuts back to them). A
  // plain call roots nothing at entry (`kUnrooted`): its executable is
  // `callee_executable`, which the collector keeps current, and the root is
  // pushed when the general path first needs one (`vm_root_plain_frame`).
  static constexpr std::uint32_t kUnrooted = 0xFFFFFFFFu;
  std::uint32_t callee_executable_root = 0;
  std::uint32_t callee_executable = 0;
  std::uint64_t frame_root_length = 0;
  std::uint64_t frame_collections_bytes = 0;
  // Generator: the resumed generator's boxed run, which stays where it is
  // while the generator lives (read only while the frame is active); its
  // emptied saved state takes the generator's stacks back at a yield.
  struct GeneratorSuspension* generator_run = nullptr;
  // DerivedConstruct and SuperDerived: the callee's function environment;
  // Generator: the generator object resumed (0 none).
  std::uint32_t function_environment = 0;  // gc: not a handle kept by the record: the callee's running context holds it
  std::uint32_t generator = 0;  // gc: not a handle the record keeps: the resumer's iterator record holds the generator
  // Generator resumed by an iterator step: the step's target, where the
  // resumer continues when the generator completes (0: at `return_ip`);
  // a jump target, so 32 bits.
  std::uint32_t step_done_ip = 0;
  // Generator resumed by an iterator step: the step's reference waits on
  // the reference stack. Set only while the return kind is Generator (the
  // loop's plain return does not test it).
  bool reference_flag = false;
  // A plain frame whose callee needs no execution context until something
  // outside its few slot instructions runs: the context is pushed then
  // (`vm_push_pending_context`), or never when the callee just returns.
  bool context_pending = false;
  // Generator resumed by a call of its intrinsic next (not 0): its yields
  // and its end give the call a result object. With kNextCallValueRead the
  // call is followed at once by a plain read of the result's "value": a
  // plain yield answers that read with the yielded value and the resumer
  // continues past it, the result object, which nothing else could reach,
  // being never made.
  static constexpr std::uint8_t kNextCall = 1, kNextCallValueRead = 2;
  std::uint8_t next_call = 0;
  std::uint8_t return_kind = Plain;
};
// A power of two: the loop finds the innermost record with one shift.
static_assert(sizeof(InlineCallFrame) == 128, "an inline frame record is 128 bytes");

// The status of one general-path instruction: a completion code, or the
// thrown value (code 0xFF).
struct Status {
  enum Code : std::uint8_t { Continue = 0, Return = 1, Yield = 2, YieldDelegated = 3, Await = 4, SuperCall = 5,
                             Thrown = 0xFF };
  std::uint8_t code = Continue;
  Value thrown;  // gc: not a handle kept across a collection: a status is read as soon as it is returned
  static constexpr Status ok() { return {Continue, Value()}; }
  static constexpr Status raise(Value v) { return {Thrown, v}; }
  bool is_thrown() const { return code == Thrown; }
};

// Spare buffers recycled between calls: value and iterator stacks in pairs,
// reference and handler stacks (at most 32 of each, capacities 1..1024),
// a few saved-state boxes, and the inline frame records (the first `frames_in_use` are active, the
// innermost last; cut to 64 when the last frame returns). Argument vectors
// are the agent's value-vector pool.
struct VmPools {
  static constexpr std::size_t kMaxStackBuffers = 32;
  static constexpr std::size_t kMaxBufferCapacity = 1024;
  static constexpr std::size_t kKeptFrames = 64;
  struct ValueBuffers {
    MeterVec<Value> values;
    MeterVec<VmIteratorRecord> iterators;
  };
  MeterVec<ValueBuffers> value_buffers;
  MeterVec<MeterVec<Reference>> reference_buffers;
  MeterVec<MeterVec<ExceptionHandlerEntry>> handler_buffers;
  MeterVec<InlineCallFrame> frames;
  std::size_t frames_in_use = 0;
  // Whether `frames` holds more than kKeptFrames records (set where it
  // grows), so that the last frame's return tests one byte for the cut.
  bool frames_past_kept = false;
  // The records the buffer holds written, past the cut too: a recursion as
  // deep as an earlier one takes the records back as they are, as it takes
  // an idle one below the cut, instead of writing each afresh.
  std::size_t frames_written = 0;
  // Emptied saved-state boxes resumptions gave back, for the next
  // suspensions (they hold no handles). More than one: an async generator
  // and the loop awaiting it keep two or three runs in flight at once.
  static constexpr std::size_t kSpareStates = 4;
  std::unique_ptr<SuspendedVmState> spare_states[kSpareStates];
  std::size_t spare_state_count = 0;
  // The box the innermost resumption runs in (none outside one): its
  // suspension keeps the stacks in it.
  const Vm* boxed_run = nullptr;
};

// Marks every idle frame record as stale, those the cut left in the buffer
// too: the poisoned return kind and handles past every vector. An entry overwrites the whole record.
inline void vm_poison_idle_frames(VmPools& pools) {
  const std::size_t held =
      std::max(pools.frames.size(), std::min(pools.frames_written, pools.frames.capacity()));
  for (std::size_t i = pools.frames_in_use; i < held; ++i) {
    InlineCallFrame& f = pools.frames.data()[i];
    f = InlineCallFrame{};
    f.return_kind = InlineCallFrame::Poisoned;
    f.caller_executable = 0xFFFFFFFFu;
    f.function_environment = 0xFFFFFFFFu;
    f.generator = 0xFFFFFFFFu;
  }
}

// Counters of the development tools' counting loop; the product loop counts
// only the events of the out-of-line paths, and only when they are attached.
struct SiteCount {
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
};
struct VmCounters {
  std::uint64_t instructions = 0;
  std::uint64_t general = 0;
  std::uint64_t limit_checks = 0;
  std::uint64_t collections = 0;
  std::uint64_t parks = 0;
  std::uint64_t max_parked = 0;
  std::uint64_t vm_entries = 0;
  // Environment records the binding and environment instructions created,
  // and binding tables that built their keyed index.
  std::uint64_t environments = 0;
  std::uint64_t binding_indexes = 0;
  // Site instructions: direct hits, general-path misses, descriptor
  // rewrites, and the counts of each site by its executable's code record.
  std::uint64_t site_hits = 0;
  std::uint64_t site_misses = 0;
  std::uint64_t site_rewrites = 0;
  std::map<std::pair<const void*, std::uint32_t>, SiteCount> sites;
  // Calls: frames entered inline, the deepest inline depth, and builtin
  // calls answered by their direct entry.
  std::uint64_t inline_calls = 0;
  std::uint64_t max_depth = 0;
  std::uint64_t fast_calls = 0;
  // Property reads: cached reads asked of a cache (array and string
  // "length" are answered without one), their hits and misses, and
  // getters and setters entered as inline frames.
  std::uint64_t cache_probes = 0;
  std::uint64_t cache_hits = 0;
  std::uint64_t cache_misses = 0;
  std::uint64_t inline_accessor_calls = 0;
  // Iteration: steps of iterator records, generators resumed as inline
  // frames by a step, and for-in steps (one per step and per prototype).
  std::uint64_t iterator_steps = 0;
  std::uint64_t inline_generator_resumes = 0;
  std::uint64_t for_in_steps = 0;
  // Every hot instruction takes its general path, calls included.
  bool decline_hot_paths = false;
};

}  // namespace kelvo
