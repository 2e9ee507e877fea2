/*
 * Runs the iterator protocol for the bytecode VM. A get call chooses how a value will be iterated
 * and pushes one record on the iterator stack of the parked Vm; step, return and throw calls then
 * act on the top record according to its kind. A step answers a value, none for done, or a throw.
 * Intact builtin iteration is advanced directly, without a script call or a result object, and
 * anything altered falls back to the observable protocol. Since script may run in between, values
 * are held in roots and the top record is fetched again rather than kept.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/iterators.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/arguments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/intrinsic_guards.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

namespace {

// The enum value doubles as the symbol's heap handle, so the key is built without any lookup. The
// two numberings must stay in step.
PropertyKey symbol_key(WellKnownSymbol s) {
  return PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(s)));
}

// Intrinsics belong to a realm, so an identity test against these fails for the same builtin taken
// from another realm, and the caller then uses its slower path.
const RealmIntrinsics& running_intrinsics(Agent& agent) { return agent.heap.get(agent_current_realm(agent)).intrinsics; }

// Nothing is tested here: callers must already know that the value is an object, from is_object or
// from its tag.
Object as_object(Value v) { return Object::make(v.tag(), v.handle()); }

// An own data property of an object, read without script code; none when
// absent, an accessor, or not answerable.
std::optional<Value> own_data_value(Agent& agent, Object object, PropertyKey key) {
  TryResult<std::optional<PropertyDescriptor>> d = object_try_get_own_property(agent, object, key);
  if (d.kind() != TryResult<std::optional<PropertyDescriptor>>::Kind::Answer || !d.value()) return std::nullopt;
  if (!d.value()->has_value()) return std::nullopt;
  return d.value()->value;
}

// %ArrayIteratorPrototype% still has its own intrinsic "next".
bool array_iterator_next_is_pristine(Agent& agent) {
  const RealmIntrinsics& in = running_intrinsics(agent);
  std::optional<Value> next = own_data_value(agent, intrinsic_object(in, IntrinsicObject::ArrayIteratorPrototype),
                                             property_key_from_text(agent.heap, "next"));
  // An accessor "next" gives no value above and so counts as changed, even if its getter would
  // return the intrinsic function.
  return next && *next == intrinsic_function(in, IntrinsicFunction::ArrayIteratorPrototype_next).value();
}

// %ArrayIteratorPrototype% has a "return" that is neither undefined nor null
// (a read that needs script code counts as present).
bool array_iterator_prototype_has_return(Agent& agent) {
  const RealmIntrinsics& in = running_intrinsics(agent);
  TryResult<TryGetResult> r = object_try_get(agent, intrinsic_object(in, IntrinsicObject::ArrayIteratorPrototype),
                                             property_key_from_text(agent.heap, "return"));
  if (r.kind() != TryResult<TryGetResult>::Kind::Answer) return true;
  if (r.value().kind != TryGetResult::Kind::Value) return true;
  Value v = r.value().value;
  // An empty value is treated as an absent property, like undefined.
  return !v.is_empty() && !v.is_undefined() && !v.is_null();
}

Value function_of(Agent& agent, IntrinsicFunction f) { return intrinsic_function(running_intrinsics(agent), f).value(); }


// The record of an iterator and its next method (step 6 of choosing).
Completion<VmIteratorRecord> record_from_method(Agent& agent, Value value, Value method,
                                                 VmIteratorRecord::Kind generic_kind) {
  QW_TRY(iterator, call_function(agent, method, value, {}));
  // A primitive answer is rejected before "next" is read from it, so no property lookup happens on
  // a non-object.
  if (!iterator.is_object()) return Thrown{type_error(agent, "Iterator is not an object")};
  RootScope scope(agent);
  // Reading "next" can run a getter, so the iterator is held in a root and taken from it again
  // afterwards.
  RootWord iterator_root = scoped_root_value_word(agent, iterator);
  QW_TRY(next, get_try_first(agent, as_object(iterator), property_key_from_text(agent.heap, "next")));
  iterator = scoped_value_get(agent, iterator_root);
  // A bad "next" is not an error yet. The record is pushed as InvalidIterator, the "not a
  // function" error comes at the first step, and a return request can still reach the iterator.
  if (!function_is_callable(agent, next)) return VmIteratorRecord::with_kind(VmIteratorRecord::InvalidIterator, iterator);
  VmIteratorRecord r = VmIteratorRecord::generic(iterator, next);
  // The caller's kind replaces the one set by generic(), which is how a synchronous iterator
  // becomes AsyncFromSyncGenericIterator while keeping the same iterator and next method.
  r.kind = generic_kind;
  return r;
}

// Reads the method under a well-known symbol. When it is not required, undefined and null both
// come back as undefined, so the caller has one value to test before trying another symbol; a
// present value that is not callable throws either way.
Completion<Value> method_or_error(Agent& agent, Value value, WellKnownSymbol symbol, bool required) {
  QW_TRY(method, get_v(agent, value, symbol_key(symbol)));
  if (method.is_undefined() || method.is_null()) {
    if (required) return Thrown{type_error(agent, "Iterator method cannot be undefined")};
    return Value::undefined();
  }
  if (!function_is_callable(agent, method)) return Thrown{throw_not_a_function_error(agent)};
  return method;
}

// Get(iterator, name) for a forwarded request: undefined and null give none,
// a value that is not callable "not a function".
Completion<std::optional<Value>> forwarded_method(Agent& agent, Object iterator, std::string_view name) {
  QW_TRY(method, get(agent, iterator, property_key_from_text(agent.heap, name)));
  // A missing method is an answer and not an error here; what it means is left to the caller.
  if (method.is_undefined() || method.is_null()) return std::optional<Value>();
  if (!function_is_callable(agent, method)) return Thrown{throw_not_a_function_error(agent)};
  return std::optional<Value>(method);
}

// A values step over an arguments object on the shape it was made with,
// its "length" a non-negative Integer: the length and the element read
// from their slots, which is what the step's [[Get]]s answer. None when a
// read could run script code or reach the prototype (an accessor element,
// an index past the arguments), and while hot paths are declined.
std::optional<IteratorStepOutcome> arguments_values_direct_step(Agent& agent, ArrayIteratorRecord& state) {
  if (agent.vm_counters != nullptr && agent.vm_counters->decline_hot_paths) return std::nullopt;
  Heap& heap = agent.heap;
  const BaseIndex<ObjectRecord> o = BaseIndex<ObjectRecord>::from_raw(state.iterated.handle());
  const std::optional<std::uint32_t> count = arguments_made_count(heap, o);
  if (!count) return std::nullopt;
  // Slot 0 holds "length" on this shape. Script can overwrite it, so its tag and sign are tested
  // before it is used as a bound.
  const Value length = plain_slot_read(heap, o, 0, 0);
  if (length.tag() != Tag::Integer || length.int_payload() < 0) return std::nullopt;
  const std::uint64_t index = state.next_index;
  if (index >= static_cast<std::uint64_t>(length.int_payload())) {
    // Letting go of the object makes the end permanent: a later step finds no iterated object and
    // stays done, even if "length" has been raised since.
    state.iterated = Object::none();
    return IteratorStepOutcome(std::optional<Value>());
  }
  // "length" may have been raised above the number of arguments made. With two arguments and a
  // length of 5, index 2 is below the length but has no slot here, so the step goes through the
  // call.
  if (index >= *count) return std::nullopt;
  // Elements follow three leading slots, so index 0 is in slot 3 and index 2 in slot 5.
  const Value v = plain_slot_read(heap, o, static_cast<std::uint32_t>(3 + index), 0);
  if (v.is_empty()) return std::nullopt;
  // The index moves only once the value is in hand. Every earlier return of none leaves the state
  // untouched, so the call that follows starts from the same index.
  state.next_index = index + 1;
  return IteratorStepOutcome(std::optional<Value>(v));
}

// An Array Iterator over an Array (or an arguments object, above) whose
// next is the running realm's intrinsic one, advanced without a call: the
// element at its index (a hole through [[Get]]), or done, after which it
// stays done. None when the step needs the call (another kind of iterated
// object or of iteration).
std::optional<IteratorStepOutcome> array_iterator_direct_step(Agent& agent, const VmIteratorRecord& record) {
  // Both tests are needed: the tag shows that the handle names an ArrayIteratorRecord, and the
  // method comparison shows that no script replaced "next" before the record was made.
  if (record.iterator.tag() != Tag::ArrayIterator ||
      record.next_method != function_of(agent, IntrinsicFunction::ArrayIteratorPrototype_next)) {
    return std::nullopt;
  }
  // The state is looked up from the stack at each use instead of being held as a reference. This
  // makes the top record the one that is stepped, so `record` must be that top record.
  auto state = [&]() -> ArrayIteratorRecord& {
    return agent.heap.get(BaseIndex<ArrayIteratorRecord>::from_raw(vm_parked_top_iterator(agent).iterator.handle()));
  };
  if (state().iterated.is_none()) return IteratorStepOutcome(std::optional<Value>());
  if (state().iterated.tag() == Tag::Arguments && state().kind == IterationKind::Values) {
    return arguments_values_direct_step(agent, state());
  }
  if (state().iterated.tag() != Tag::Array || state().kind != IterationKind::Values) return std::nullopt;
  Object array = state().iterated;
  std::uint64_t index = state().next_index;
  // The length is read afresh at each step, so elements appended during the loop are still visited
  // and a shortened array ends it early.
  if (index >= agent.heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle())).elements.length) {
    state().iterated = Object::none();
    return IteratorStepOutcome(std::optional<Value>());
  }
  // The index is stored before the read because [[Get]] on a hole or accessor may run script,
  // which must see the iterator already advanced. A throwing getter therefore leaves it past that
  // element.
  state().next_index = index + 1;
  Completion<Value> v = object_internal_get(agent, array, PropertyKey::integer(static_cast<std::int64_t>(index)), array.value());
  if (v.is_throw()) return IteratorStepOutcome(v.error());
  return IteratorStepOutcome(std::optional<Value>(v.value()));
}

// A Generator whose next is the running realm's intrinsic one, resumed
// without a call and without a result object for a plain yield. None when
// the step needs the call.
std::optional<IteratorStepOutcome> generator_direct_step(Agent& agent, const VmIteratorRecord& record) {
  if (!vm_iterator_is_direct_generator(agent, record)) return std::nullopt;
  // The generator receives undefined, as it would from next() called without an argument.
  GeneratorOutcome out = generator_resume(agent, as_object(record.iterator), Value::undefined(), false);
  switch (out.kind) {
    case GeneratorOutcome::Kind::Yielded:
      return IteratorStepOutcome(std::optional<Value>(out.value));
    case GeneratorOutcome::Kind::Done:
      return IteratorStepOutcome(std::optional<Value>());
    case GeneratorOutcome::Kind::Thrown:
      return IteratorStepOutcome(Thrown{out.value});
    case GeneratorOutcome::Kind::Value:
      // The inner result a delegating yield hands on.
      return iterator_result_done_and_value(agent, out.value);
  }
  fatal_unreachable();
}

// Whether `method` is a builtin function with the plain behaviour `next`.
bool has_builtin_next(Agent& agent, Value method, PlainBehaviour next) {
  if (method.tag() != Tag::BuiltinFunction) return false;
  const BuiltinFunctionRecord& f = agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(method.handle()));
  return f.behaviour_kind == static_cast<std::uint64_t>(BehaviourKind::Plain) &&
         f.behaviour == reinterpret_cast<void (*)()>(next);
}

}  // namespace

// Chooses by tag both the step function and the builtin "next" it stands for, and gives the step
// only if the record still holds that builtin. Null means that the caller has to make the call;
// nothing has advanced by then.
VmDirectStep vm_builtin_iterator_direct_step(Agent& agent, const VmIteratorRecord& record) {
  VmDirectStep step = nullptr;
  PlainBehaviour next = nullptr;
  switch (record.iterator.tag()) {
    case Tag::StringIterator:
      step = &string_iterator_step;
      next = &behaviours::StringIteratorPrototype_next;
      break;
    case Tag::MapIterator:
      step = &map_iterator_step;
      next = &behaviours::MapIteratorPrototype_next;
      break;
    case Tag::SetIterator:
      step = &set_iterator_step;
      next = &behaviours::SetIteratorPrototype_next;
      break;
    default:
      return nullptr;
  }
  return has_builtin_next(agent, record.next_method, next) ? step : nullptr;
}

namespace {

void count_step(Agent& agent) {
  // The counters are optional; without them the step is simply not counted.
  if (VmCounters* c = agent.vm_counters) ++c->iterator_steps;
}

}  // namespace

// An absent argument is not the same as undefined: the callee sees an arguments length of 0 in the
// first case and 1 in the second.
Completion<Value> vm_call_with_optional(Agent& agent, Value method, Value this_value, std::optional<Value> argument) {
  if (!argument) return call_function(agent, method, this_value, {});
  Value args[1] = {*argument};
  return call_function(agent, method, this_value, ArgumentsList(args, 1));
}

Vm& vm_parked(Agent& agent) {
  // Running without a Vm breaks an engine rule and is no script error, so it ends in a fatal error
  // instead of a throw.
  if (agent.vm_stack.empty()) engine_fatal("No VM found");
  return *agent.vm_stack.back();
}

// The reference points into the stack's own storage, so it must not be used after a push or pop;
// fetch it again instead.
VmIteratorRecord& vm_top_iterator(Vm& vm) {
  if (vm.iterator_stack.empty()) engine_fatal("Iterator stack is empty");
  return vm.iterator_stack.back();
}

bool vm_iterator_is_direct_generator(Agent& agent, const VmIteratorRecord& record) {
  if (record.kind != VmIteratorRecord::GenericIterator || record.iterator.tag() != Tag::Generator) return false;
  if (record.next_method != function_of(agent, IntrinsicFunction::GeneratorPrototype_next)) return false;
  // The phase is asked for last, once the tag has shown that the handle is a generator's. One that
  // is not initialized takes the ordinary call.
  return generator_state(agent.heap, as_object(record.iterator)) != GeneratorPhase::NotInitialized;
}

bool vm_iterator_is_direct_async_generator(Agent& agent, const VmIteratorRecord& record) {
  if (record.kind != VmIteratorRecord::GenericIterator || record.iterator.tag() != Tag::AsyncGenerator) return false;
  if (!has_builtin_next(agent, record.next_method, &behaviours::AsyncGeneratorPrototype_next)) return false;
  // The call's context would hold the method's realm, which a yield reads as
  // its caller's; and a call past the depth limit throws.
  return agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(record.next_method.handle())).realm ==
             agent_current_realm(agent) &&
         !call_depth_exceeded(agent);
}

// For use once the method has been read: its identity is then all that matters about the lookup,
// wherever it was found. "next" is tested as well because the direct walk skips that call too.
bool array_method_is_pristine(Agent& agent, Value value, Value method) {
  return value.tag() == Tag::Array && method == function_of(agent, IntrinsicFunction::ArrayPrototype_values) &&
         array_iterator_next_is_pristine(agent);
}

namespace {

// The object slot `i` of the memo names still holds its intrinsic function
// on the shape it was found on.
bool array_iteration_memo_slot_holds(Heap& heap, const Heap::ArrayIterationMemo& m, int i) {
  const auto holder = BaseIndex<ObjectRecord>::from_raw(m.holders[i]);
  const std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, holder.raw());
  // The shape is compared before the slot is read: an equal shape means that the remembered slot
  // number still belongs to the same key. The position is checked against the table first, so a
  // stale handle is only a miss.
  if (at >= heap.objects.size() || !(heap.objects[at].shape == m.shapes[i])) return false;
  return plain_slot_read(heap, holder, m.slots[i], 0) == m.expected[i];
}

// The realm and the counters must match the moment the memo was noted, and both slots must still
// hold their functions. Any difference is just a miss, which sends the caller to the full test.
bool array_iteration_memo_holds(Agent& agent, BaseIndex<RealmRecord> realm) {
  Heap& heap = agent.heap;
  const Heap::ArrayIterationMemo& m = heap.array_iteration_memo;
  return m.epoch == heap.lookup_cache_epoch && m.property_changes == heap.property_change_counter &&
         m.layout_changes == heap.layout_change_counter && m.realm == realm.raw() &&
         array_iteration_memo_slot_holds(heap, m, 0) && array_iteration_memo_slot_holds(heap, m, 1);
}

// Fills the memo after the full test found the realm's array iteration
// intact: the key's own data slot in each holder, or nothing when one is
// not where an ordinary own lookup finds it.
void array_iteration_memo_note(Agent& agent, BaseIndex<RealmRecord> realm) {
  Heap& heap = agent.heap;
  const RealmIntrinsics& in = heap.get(realm).intrinsics;
  const Object array_prototype = intrinsic_array_prototype(in);
  // The array prototype is itself an Array, so its named properties, Symbol.iterator among them,
  // live in its backing object. Without one there is no slot to remember.
  const BackingSlot backing = heap.get(BaseIndex<ArrayRecord>::from_raw(array_prototype.handle())).backing;
  if (backing.is_none()) return;
  const BaseIndex<ObjectRecord> holders[2] = {
      backing.get(), BaseIndex<ObjectRecord>::from_raw(intrinsic_object(in, IntrinsicObject::ArrayIteratorPrototype).handle())};
  const PropertyKey keys[2] = {symbol_key(WellKnownSymbol::Iterator), property_key_from_text(heap, "next")};
  const Value expected[2] = {intrinsic_function(in, IntrinsicFunction::ArrayPrototype_values).value(),
                             intrinsic_function(in, IntrinsicFunction::ArrayIteratorPrototype_next).value()};
  // Entry 0 is Symbol.iterator on the array prototype and entry 1 is "next" on the array iterator
  // prototype. The memo is built locally and stored after both pass, so a half-filled one never
  // replaces the old.
  Heap::ArrayIterationMemo m;
  for (int i = 0; i < 2; ++i) {
    const KeyPosition kp = shape_find_key(heap, holders[i], keys[i]);
    const std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, holders[i].raw());
    if (!kp.found || at >= heap.objects.size() || plain_slot_read(heap, holders[i], kp.position, 0) != expected[i]) {
      return;
    }
    m.holders[i] = holders[i].raw();
    m.shapes[i] = heap.objects[at].shape;
    m.slots[i] = kp.position;
    m.expected[i] = expected[i];
  }
  m.epoch = heap.lookup_cache_epoch;
  m.property_changes = heap.property_change_counter;
  m.layout_changes = heap.layout_change_counter;
  m.realm = realm.raw();
  heap.array_iteration_memo = m;
}

}  // namespace

// Tells whether iterating the value would use the intrinsic methods throughout, without running
// script. True lets the caller walk the elements directly.
bool array_has_pristine_iteration(Agent& agent, Value value) {
  if (value.tag() != Tag::Array) return false;
  // An array without a backing object has no own Symbol.iterator and stands
  // on the home realm's %Array.prototype%: in that realm the memo answers
  // for it. Other arrays read the key through its lookup cache.
  Heap& heap = agent.heap;
  const auto array = BaseIndex<ArrayRecord>::from_raw(value.handle());
  const BaseIndex<RealmRecord> realm = agent_current_realm(agent);
  const bool home = heap.get(array).backing.is_none() && realm == home_realm(heap);
  if (home && array_iteration_memo_holds(agent, realm)) return true;
  if (!array_property_is_intrinsic(agent, array)) return false;
  // Noted just for arrays the memo can speak for. Another array's answer depends on its own
  // properties or realm and would not hold for the rest.
  if (home) array_iteration_memo_note(agent, realm);
  return true;
}

namespace {

// Pushes the record of an iteration by `method` on the parked `Vm`: the
// direct walk of an array whose method is the intrinsic one (not for a
// synchronous iterator wrapped for asynchronous use), else the iterator the
// method answers with its next method.
Completion<void> push_record_from_method(Agent& agent, Value value, Value method, VmIteratorRecord::Kind kind) {
  if (kind == VmIteratorRecord::GenericIterator && array_method_is_pristine(agent, value, method)) {
    // The record holds the array itself and starts without an iterator object; one is made later
    // if a return or throw request needs it.
    vm_parked(agent).iterator_stack.push_back(VmIteratorRecord::with_kind(VmIteratorRecord::ArrayValues, value));
    return {};
  }
  QW_TRY(record, record_from_method(agent, value, method, kind));
  // The push comes last, and the Vm is looked up after the script calls. If any of them throws,
  // the stack is left as it was.
  vm_parked(agent).iterator_stack.push_back(std::move(record));
  return {};
}

}  // namespace

Completion<void> vm_get_iterator_sync(Agent& agent, Value value) {
  // In the common case nothing is read or called: for [1, 2] with intact builtins the array is
  // pushed straight away. Otherwise Symbol.iterator is read in full view of script.
  if (array_has_pristine_iteration(agent, value)) {
    vm_parked(agent).iterator_stack.push_back(VmIteratorRecord::with_kind(VmIteratorRecord::ArrayValues, value));
    return {};
  }
  RootScope scope(agent);
  RootWord value_root = scoped_root_value_word(agent, value);
  QW_TRY(method, method_or_error(agent, value, WellKnownSymbol::Iterator, true));
  return push_record_from_method(agent, scoped_value_get(agent, value_root), method, VmIteratorRecord::GenericIterator);
}

Completion<void> vm_get_iterator_async(Agent& agent, Value value) {
  RootScope scope(agent);
  RootWord value_root = scoped_root_value_word(agent, value);
  // Not required here, so undefined means that the value has no asynchronous iterator and the
  // synchronous one is tried below.
  QW_TRY(async_method, method_or_error(agent, value, WellKnownSymbol::AsyncIterator, false));
  if (!async_method.is_undefined()) {
    return push_record_from_method(agent, scoped_value_get(agent, value_root), async_method,
                                   VmIteratorRecord::GenericIterator);
  }
  // The first lookup may have run a getter, so the value comes from its root. Here the method is
  // required, and having neither method throws.
  QW_TRY(method, method_or_error(agent, scoped_value_get(agent, value_root), WellKnownSymbol::Iterator, true));
  return push_record_from_method(agent, scoped_value_get(agent, value_root), method,
                                 VmIteratorRecord::AsyncFromSyncGenericIterator);
}

// Counts one step and charges it to the agent's budget, returning the error to throw if the charge
// fails. With a countdown of 3, two steps lower it to 2 and then 1, and the third goes to
// agent_charge. The countdown is not lowered here on that last path.
std::optional<Value> vm_charge_iterator_step(Agent& agent) {
  count_step(agent);
  if (agent.step_countdown > 1) {
    --agent.step_countdown;
    return std::nullopt;
  }
  return agent_charge(agent, 1);
}

// For this kind, record.index is the place of the argument list in the scoped collections, not a
// position in the list. The position is the list's own cursor, so the record itself does not
// change. The list must still be in scope when it is stepped.
std::optional<Value> slice_iterator_next(Agent& agent, const VmIteratorRecord& record) {
  ScopedCollections& sc = agent.scoped_collections;
  ScopedArgumentsList* list = nullptr;
  if (record.index < sc.height()) list = std::get_if<ScopedArgumentsList>(&sc.at_mut(record.index));
  if (list == nullptr) engine_fatal("ScopedArgumentsList used outside of its with_scoped call");
  if (list->cursor >= list->values.size()) return std::nullopt;
  return list->values[list->cursor++];
}

// Advances without running script. The index moves only together with an answered element; at the
// end, or when no answer is possible, it stays put so that a full read can take over. With
// read_holes false, a hole is refused instead of being looked up on the prototype chain.
TryResult<std::optional<Value>> array_values_try_step(Agent& agent, VmIteratorRecord& record, bool read_holes) {
  using R = TryResult<std::optional<Value>>;
  if (record.iterator.tag() != Tag::Array) engine_fatal("Invalid Array reference");
  Object array = as_object(record.iterator);
  Heap& heap = agent.heap;
  const ElementsVector ev = heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle())).elements;
  // The length is taken from the array at each step, so growth and truncation during the loop both
  // take effect.
  if (record.index >= ev.length) return R::answer(std::nullopt);
  std::uint32_t i = record.index;
  // The element of storage whose array holds no element descriptors is
  // read in place, without the view of every slot.
  if (ev.index != 0 && ev.cls >= ElementArrayClass::E1 && !descriptor_has_bit(heap.elements.values(ev.cls), ev.index)) {
    const Value* slot = elements_try_read(heap.elements, ev.cls, ev.index, i);
    // An empty slot is not answered here; it falls through to the fuller view below.
    if (slot != nullptr && !slot->is_empty()) {
      ++record.index;
      return R::answer(*slot);
    }
  }
  ArrayElements e = array_elements(heap, array);
  if (i < e.slots.size() && !e.slots[i].is_empty()) {
    std::optional<ElementDescriptor> d = e.descriptors == nullptr ? std::nullopt : e.descriptors->find(i);
    // Without a descriptor, or with one of a kind below 8, the slot itself is the value. Other
    // kinds go on to the property lookup.
    if (!d || d->kind < 8) {
      ++record.index;
      return R::answer(e.slots[i]);
    }
  }
  if (!read_holes) return R::cannot_answer();
  TryResult<TryGetResult> g = object_try_get(agent, array, PropertyKey::integer(i));
  if (g.kind() != TryResult<TryGetResult>::Kind::Answer || g.value().kind != TryGetResult::Kind::Value) {
    return R::cannot_answer();
  }
  ++record.index;
  Value v = g.value().value;
  // Nothing found on the chain reads as undefined, so [1, , 3] gives 1, undefined, 3 when the
  // prototypes have no such index.
  return R::answer(v.is_empty() ? Value::undefined() : v);
}

IteratorStepOutcome array_values_step(Agent& agent) {
  VmIteratorRecord& record = vm_parked_top_iterator(agent);
  if (record.kind != VmIteratorRecord::ArrayValues) fatal_unreachable();
  TryResult<std::optional<Value>> quick = array_values_try_step(agent, record, true);
  if (quick.kind() == TryResult<std::optional<Value>>::Kind::Answer) return quick.value();
  // A getter or a proxy on the prototype chain: the full [[Get]] of the
  // index, which advances first.
  std::uint32_t i = record.index++;
  // The arguments are taken from the record before the call, and the record is not touched after
  // it, since script run by the read may change the stack.
  QW_TRY(v, object_internal_get(agent, as_object(record.iterator), PropertyKey::integer(i), record.iterator));
  return std::optional<Value>(v);
}

IteratorStepOutcome iterator_result_done_and_value(Agent& agent, Value result) {
  if (!result.is_object()) return Thrown{type_error(agent, "Iterator returned a non-object result")};
  RootScope scope(agent);
  RootWord result_root = scoped_root_value_word(agent, result);
  // "done" is read first and may be a getter, hence the root around the result. If it is truthy,
  // "value" is not read at all: {done: 1, value: 5} ends the iteration and the 5 is ignored.
  QW_TRY(done, get_through_key_cache(agent, as_object(result), kIterResultDoneKey));
  if (to_boolean(agent.heap, done)) return std::optional<Value>();
  QW_TRY(value, get_through_key_cache(agent, as_object(scoped_value_get(agent, result_root)), kIterResultValueKey));
  return std::optional<Value>(value);
}

IteratorStepOutcome vm_iterator_step_value(Agent& agent) {
  VmIteratorRecord& top = vm_parked_top_iterator(agent);
  // Property enumeration leaves before the charge below, so this function neither counts nor
  // charges its steps.
  if (top.kind == VmIteratorRecord::ObjectProperties) return object_properties_step(agent);
  if (std::optional<Value> error = vm_charge_iterator_step(agent)) return Thrown{*error};
  // Fetched again so that no reference is carried across the charge.
  VmIteratorRecord& record = vm_parked_top_iterator(agent);
  switch (record.kind) {
    case VmIteratorRecord::SliceIterator:
      return slice_iterator_next(agent, record);
    case VmIteratorRecord::EmptySliceIterator:
      return std::optional<Value>();
    case VmIteratorRecord::InvalidIterator:
      // This is where the error for an uncallable "next" surfaces, having been held back when the
      // record was made.
      return Thrown{throw_not_a_function_error(agent)};
    case VmIteratorRecord::ArrayValues:
      return array_values_step(agent);
    case VmIteratorRecord::GenericIterator: {
      // The direct steps are tried in turn, and one that declines has changed nothing, so the next
      // attempt or the final call sees the iterator in the same state.
      if (std::optional<IteratorStepOutcome> direct = array_iterator_direct_step(agent, record)) return *direct;
      if (std::optional<IteratorStepOutcome> direct = generator_direct_step(agent, record)) return *direct;
      if (VmDirectStep direct = vm_builtin_iterator_direct_step(agent, record)) return direct(agent, as_object(record.iterator));
      QW_TRY(result, call_function(agent, record.next_method, record.iterator, {}));
      return iterator_result_done_and_value(agent, result);
    }
    default:
      // An AsyncFromSyncGenericIterator record also lands here: it must not be stepped through
      // this function.
      fatal_unreachable();
  }
}

IteratorStepOutcome vm_iterator_step_value_or_mark_done(Agent& agent) {
  IteratorStepOutcome out = vm_iterator_step_value(agent);
  // An iterator that threw must not be closed afterwards, so its record is marked done. The stack
  // is looked up after the step. A normal end is not marked here.
  if (out.is_throw()) vm_iterator_mark_done(vm_parked(agent).iterator_stack);
  return out;
}

void vm_iterator_mark_done(MeterVec<VmIteratorRecord>& stack) {
  if (stack.empty()) engine_fatal("Iterator stack is empty");
  // The entry is dropped in place and not popped, so the stack keeps its height and the code that
  // pushed the record still has one to remove.
  stack.back().drop();
}

// Answers cautiously whether closing could do anything a script would notice. False allows the
// close to be skipped; true may turn out to be needless, since the real lookup happens later.
bool vm_iterator_may_have_return(Agent& agent, const VmIteratorRecord& record) {
  switch (record.kind) {
    case VmIteratorRecord::ObjectProperties:
    case VmIteratorRecord::SliceIterator:
    case VmIteratorRecord::EmptySliceIterator:
      // These kinds have no iterator object on which script could have put a "return".
      return false;
    case VmIteratorRecord::ArrayValues:
      // A directly walked array has no iterator object yet, so the prototype it would inherit from
      // is asked.
      return array_iterator_prototype_has_return(agent);
    default: {
      // A read that reports a thrown value also says "may have": the full
      // read of the close raises it as a script error.
      TryResult<TryGetResult> r = object_try_get(agent, as_object(record.iterator), property_key_from_text(agent.heap, "return"));
      if (r.kind() != TryResult<TryGetResult>::Kind::Answer || r.value().kind != TryGetResult::Kind::Value) return true;
      Value v = r.value().value;
      return !v.is_empty() && !v.is_undefined() && !v.is_null();
    }
  }
}

// None means that there is no "return" method. Otherwise its result is handed back as it is,
// without a test that it is an object, so that test is up to the caller.
IteratorStepOutcome iterator_call_return(Agent& agent, Object iterator, std::optional<Value> received) {
  RootScope scope(agent);
  RootWord iterator_root = scoped_root_value_word(agent, iterator.value());
  // An absent value stays absent through to the call, where "return" then gets no argument instead
  // of undefined.
  std::optional<RootWord> received_root;
  if (received) received_root = scoped_root_value_word(agent, *received);
  QW_TRY(method, forwarded_method(agent, iterator, "return"));
  if (!method) return std::optional<Value>();
  std::optional<Value> argument;
  if (received_root) argument = scoped_value_get(agent, *received_root);
  QW_TRY(result, vm_call_with_optional(agent, *method, scoped_value_get(agent, iterator_root), argument));
  return std::optional<Value>(result);
}

// Turns a direct array walk into a real Array Iterator at the same position, for when script needs
// an object as its receiver. After two elements of [a, b, c] the index is 2, so the new iterator
// goes on with c. The top record is replaced in place, keeping the stack's height.
void array_values_into_array_iterator(Agent& agent) {
  VmIteratorRecord& record = vm_parked_top_iterator(agent);
  if (record.kind != VmIteratorRecord::ArrayValues) fatal_unreachable();
  if (record.iterator.tag() != Tag::Array) engine_fatal("Invalid Array reference");
  Object iterator = object_made_in_running_realm(
      agent, heap_create_array_iterator(agent.heap, as_object(record.iterator), IterationKind::Values));
  agent.heap.get(BaseIndex<ArrayIteratorRecord>::from_raw(iterator.handle())).next_index = record.index;
  Value next = function_of(agent, IntrinsicFunction::ArrayIteratorPrototype_next);
  vm_parked_top_iterator(agent) = VmIteratorRecord::generic(iterator.value(), next);
}

IteratorStepOutcome vm_iterator_return(Agent& agent, std::optional<Value> received) {
  VmIteratorRecord& record = vm_parked_top_iterator(agent);
  switch (record.kind) {
    case VmIteratorRecord::GenericIterator:
    case VmIteratorRecord::InvalidIterator:
      return iterator_call_return(agent, as_object(record.iterator), received);
    case VmIteratorRecord::ArrayValues:
      // The usual case ends here without creating an iterator object, because there is no method
      // to call on it.
      if (!array_iterator_prototype_has_return(agent)) return std::optional<Value>();
      array_values_into_array_iterator(agent);
      return iterator_call_return(agent, as_object(vm_parked_top_iterator(agent).iterator), received);
    case VmIteratorRecord::AsyncFromSyncGenericIterator: {
      // What comes back for this kind is a promise, not a result object, and the caller has to
      // await it.
      QW_TRY(promise, async_from_sync_return(agent, received));
      return std::optional<Value>(promise);
    }
    default:
      // Enumeration and slice records have nothing to return to, so callers must not forward
      // requests to them.
      fatal_unreachable();
  }
}

IteratorStepOutcome vm_iterator_throw(Agent& agent, Value received) {
  VmIteratorRecord* record = &vm_parked_top_iterator(agent);
  if (record->kind == VmIteratorRecord::ArrayValues) {
    // Unlike for return, there is no quick test first: an array walk is always converted, and
    // "throw" is then looked up on the new iterator.
    array_values_into_array_iterator(agent);
    record = &vm_parked_top_iterator(agent);
  }
  switch (record->kind) {
    case VmIteratorRecord::GenericIterator: {
      RootScope scope(agent);
      RootWord received_root = scoped_root_value_word(agent, received);
      QW_TRY(method, forwarded_method(agent, as_object(record->iterator), "throw"));
      if (!method) return std::optional<Value>();
      Value args[1] = {scoped_value_get(agent, received_root)};
      // The receiver is read from the stack again because looking up "throw" may have run script.
      QW_TRY(result, call_function(agent, *method, vm_parked_top_iterator(agent).iterator, ArgumentsList(args, 1)));
      return std::optional<Value>(result);
    }
    case VmIteratorRecord::AsyncFromSyncGenericIterator: {
      QW_TRY(promise, async_from_sync_throw(agent, received));
      return std::optional<Value>(promise);
    }
    default:
      fatal_unreachable();
  }
}

// Closes an iterator given as an object, without touching the iterator stack, and hands the
// completion value back if all goes well. An error while reading or calling "return" is thrown
// instead and takes the completion's place.
Completion<Value> iterator_close_scoped(Agent& agent, Object iterator, Value completion) {
  RootScope scope(agent);
  RootWord iterator_root = scoped_root_value_word(agent, iterator.value());
  RootWord completion_root = scoped_root_value_word(agent, completion);
  QW_TRY(method, get_try_first(agent, iterator, property_key_from_text(agent.heap, "return")));
  if (method.is_undefined() || method.is_null()) return scoped_value_get(agent, completion_root);
  if (!function_is_callable(agent, method)) return Thrown{throw_not_a_function_error(agent)};
  QW_TRY(result, call_function(agent, method, scoped_value_get(agent, iterator_root), {}));
  // The result must be an object, though nothing in it is read: a "return" that answers 1 throws,
  // while one that answers {} passes.
  if (!result.is_object()) return Thrown{type_error(agent, "Invalid iterator 'return' method return value")};
  return scoped_value_get(agent, completion_root);
}

}  // namespace kelvo
