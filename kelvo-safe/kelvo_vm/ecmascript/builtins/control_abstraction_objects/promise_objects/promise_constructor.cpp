// The Promise constructor and its statics. Promises have no subclasses:
// every entry point requires the running realm's %Promise% as its new
// target or this value and builds its promise records directly.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_capability.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_group_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_reaction_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_resolving_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_protocol.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

constexpr std::uint8_t kPromiseTag = static_cast<std::uint8_t>(Tag::Promise);
constexpr std::uint8_t kGroupRoot = static_cast<std::uint8_t>(RootKind::PromiseGroup);

Value argument(ArgumentsList arguments, std::size_t i) { return i < arguments.size() ? arguments[i] : Value::undefined(); }

// The comparison is with the running realm's intrinsic, so the %Promise% of another realm does not
// match.
bool is_intrinsic_promise(Agent& agent, Value v) {
  return v == intrinsic_function(realm_intrinsics(agent, agent_current_realm(agent)), IntrinsicFunction::Promise).value();
}

// The one refusal of every entry point: a constructor other than %Promise%.
std::optional<Thrown> refuse_subclass(Agent& agent, Value constructor) {
  if (is_intrinsic_promise(agent, constructor)) return std::nullopt;
  return Thrown{error_from_static_message(agent, ErrorKind::Error, "Promise subclassing is not supported")};
}

// Promise.try and Promise.withResolvers test IsConstructor first.
std::optional<Thrown> require_promise_constructor(Agent& agent, Value this_value) {
  // The order decides the error: a this value that is no constructor gets a TypeError, while a
  // constructor other than %Promise% gets the plain Error of refuse_subclass.
  if (!this_value.is_callable() || !function_is_constructor(agent, FunctionValue::unchecked(this_value))) {
    return thrown_type_error(agent, "Expected the this value to be a constructor.");
  }
  return refuse_subclass(agent, this_value);
}

// A promise record already settled with `value`.
Value settled_promise(Agent& agent, bool fulfilled, Value value) {
  PromiseRecord r;
  if (fulfilled) {
    r.state = PromiseFulfilled{value};
  } else {
    // It starts unhandled; the first perform_promise_then on it sets the mark.
    r.state = PromiseRejected{value, false};
  }
  return push_promise(agent, std::move(r)).value();
}

// Rejects a combinator's result promise unless it is settled or already
// marked resolved.
void reject_result(Agent& agent, ScopedIndex promise_root, Value reason) {
  // The handle is read from the root at the moment of use, since script run earlier in the
  // combinator may have collected. The true makes the rejection respect the already-resolved mark,
  // so a late error cannot override an earlier outcome.
  promise_capability_reject(agent, PromiseCapability{scoped_get_single(agent, promise_root, kPromiseTag), true}, reason);
}

// The first three values are cast straight to PromiseGroupKind, so the numbering of the two enums
// must stay in step. Race makes no group and is never cast.
enum class Combinator : std::uint8_t { All = 0, AllSettled = 1, Any = 2, Race = 3 };

// What ended a combinator's loop: the input's end, or an error with
// whether the iterator counts as finished (not to be closed).
struct LoopEnd {
  // Empty when the input simply ended. The caller looks at iterator_finished only when an error is
  // set.
  std::optional<Value> error;
  bool iterator_finished = true;
  static LoopEnd failed(Value e, bool finished) { return LoopEnd{e, finished}; }
};

// The roots a combinator holds for its whole call.
struct CombinatorRoots {
  RootWord constructor;
  RootWord resolve;
  ScopedIndex iterator;
  RootWord next;
  ScopedIndex promise;
  ScopedIndex values;
  ScopedIndex group;
};

// The loop over the input, shared by the groups and race: each value goes
// through promiseResolve (one step charged), a non-promise answer is taken
// as fulfilled with itself, and the element's reactions are registered
// without reading anything named "then".
LoopEnd combinator_loop(Agent& agent, Combinator kind, const CombinatorRoots& roots) {
  bool group = kind != Combinator::Race;
  for (std::uint32_t index = 0;; ++index) {
    // The iterator record is rebuilt from the roots on each pass, because the calls of the
    // previous pass may have collected.
    IteratorRecord record{scoped_object_get(agent, roots.iterator),
                          OptionalFunction(CallableValue::unchecked(scoped_value_get(agent, roots.next)))};
    Completion<IteratorStep> step = iterator_next_result(agent, record);
    // An iterator whose own step throws counts as finished and is not closed. Failures further
    // down pass false, so the caller closes it.
    if (step.is_throw()) return LoopEnd::failed(step.error().value, true);
    if (step.value().done) return LoopEnd{};
    // A scope for each element keeps the number of roots from growing with the length of the
    // input.
    RootScope step_scope(agent);
    RootWord value_root = scoped_root_value_word(agent, step.value().value);
    if (group) {
      Object values = Object::make(Tag::Array, scoped_array_get(agent, roots.values));
      // The element's slot is appended before its promise is asked for, which keeps the array's
      // length at index + 1 and gives the reaction a place at its own index whatever order the
      // elements settle in.
      if (AllocStatus failed = array_push_value(agent, values, Value::undefined())) {
        return LoopEnd::failed(storage_failure_error(agent, *failed), false);
      }
    }
    Value call_arguments[1] = {scoped_value_get(agent, value_root)};
    // This is the "resolve" read once by combinator, called with the constructor as its this
    // value. It may be script code and may collect, so the group and the result promise are
    // fetched from their roots only after it.
    Completion<Value> next_promise =
        call_function_checked(agent, CallableValue::unchecked(scoped_value_get(agent, roots.resolve)),
                              scoped_value_get(agent, roots.constructor), call_arguments);
    if (next_promise.is_throw()) return LoopEnd::failed(next_promise.error().value, false);
    Value p = next_promise.value();
    // A replaced "resolve" may answer anything. An object with a "then" is not unwrapped here: the
    // element is fulfilled with that object itself.
    if (p.tag() != Tag::Promise) p = settled_promise(agent, true, p);
    if (group) {
      std::uint32_t g = scoped_get_single(agent, roots.group, kGroupRoot);
      // Raised before the reactions are registered, so the count already includes this element
      // when its job runs.
      agent.heap.get(BaseIndex<PromiseGroupRecord>::from_raw(g)).remaining += 1;
      // The same handler goes to both sides; it carries the group and the element's index. On a
      // pending promise perform_promise_then still makes two records of it, as only await and
      // async generator handlers share one.
      ReactionHandler element{ReactionHandlerKind::PromiseGroupElement, Value::undefined(), g, index};
      perform_promise_then(agent, p.handle(), element, element, std::nullopt);
    } else {
      // Without handlers, each input promise passes its outcome directly to the result promise.
      // The true makes them respect the already-resolved mark, so the first to settle decides and
      // the rest have no effect.
      perform_promise_then(agent, p.handle(), ReactionHandler::none(), ReactionHandler::none(),
                           PromiseCapability{scoped_get_single(agent, roots.promise, kPromiseTag), true});
    }
  }
}

// Promise.all, allSettled, any and race over the first argument.
Completion<Value> combinator(Agent& agent, Value this_value, ArgumentsList arguments, Combinator kind) {
  RootScope scope(agent);
  // Rooted early, because reading "resolve" below can run a getter before the iterable is used.
  RootWord iterable_root = scoped_root_value_word(agent, argument(arguments, 0));
  if (auto refused = refuse_subclass(agent, this_value)) return *refused;
  CombinatorRoots roots;
  roots.constructor = scoped_root_value_word(agent, this_value);
  roots.promise = scoped_root_promise(agent, push_pending_promise(agent).handle());
  // Reads the root each time it is called, so it gives the promise's current handle after any
  // script that ran in between.
  auto answer = [&] { return Value::heap(Tag::Promise, scoped_get_single(agent, roots.promise, kPromiseTag)); };

  // Read a single time, before the iterator is obtained; changing the property during iteration
  // has no effect on this call.
  Completion<Value> resolve = get_try_first(agent, Object::make(this_value.tag(), this_value.handle()),
                                            property_key_from_text(agent.heap, "resolve"));
  if (resolve.is_throw()) {
    reject_result(agent, roots.promise, resolve.error().value);
    return answer();
  }
  if (!value_to_callable(agent, resolve.value())) {
    reject_result(agent, roots.promise,
                  error_from_static_message(agent, ErrorKind::TypeError, "Resolve function is not callable"));
    return answer();
  }
  roots.resolve = scoped_root_value_word(agent, resolve.value());
  Completion<IteratorRecord> iterator = get_iterator_from_method(agent, scoped_value_get(agent, iterable_root));
  if (iterator.is_throw()) {
    reject_result(agent, roots.promise, iterator.error().value);
    return answer();
  }
  std::optional<CallableValue> next = iterator.value().next_method.get();
  if (!next) return thrown_type_error(agent, "Iterator is not iterable");
  roots.iterator = scoped_root_object(agent, iterator.value().iterator);
  roots.next = scoped_root_value_word(agent, next->value());

  if (kind != Combinator::Race) {
    QW_TRY(values, array_create(agent, 0, 0));
    roots.values = scoped_root_array(agent, values.handle());
    // The group ties the values array to the result promise, so an element's job needs only the
    // group's handle and its index.
    BaseIndex<PromiseGroupRecord> group =
        heap_push_promise_group(agent.heap, Object::make(Tag::Array, values.handle()),
                                scoped_get_single(agent, roots.promise, kPromiseTag), static_cast<PromiseGroupKind>(kind));
    roots.group = scoped_root_single(agent, kGroupRoot, group.raw());
  }
  LoopEnd end = combinator_loop(agent, kind, roots);
  // For Race nothing is left to do when the input ends: with an empty input no reaction was
  // registered, and the promise returned stays pending.
  if (!end.error) {
    if (kind != Combinator::Race) {
      // The root is taken out first: the last count-down drops the finished
      // record, and resolving may run script (a "then" getter) that collects.
      promise_group_count_down(agent, BaseIndex<PromiseGroupRecord>::from_raw(scoped_take_single(agent, roots.group, kGroupRoot)));
    }
    return answer();
  }
  Value error = *end.error;
  // Closing may run the iterator's "return" method, so the error to reject with is the one the
  // close hands back. The promise is rejected only after that.
  if (!end.iterator_finished) error = iterator_close_with_error_scoped(agent, scoped_object_get(agent, roots.iterator), error);
  reject_result(agent, roots.promise, error);
  return answer();
}

}  // namespace

namespace behaviours {

// The checks run in a fixed order, new, then the new target, then the executor, and no promise is
// made until all three have passed.
Completion<Value> Promise_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  if (new_target.is_none()) return thrown_type_error(agent, "Promise Constructor requires 'new'");
  if (auto refused = refuse_subclass(agent, new_target.value())) return *refused;
  Value executor = argument(arguments, 0);
  if (!value_to_callable(agent, executor)) return thrown_type_error(agent, "Not a callable value");
  RootScope scope(agent);
  RootWord executor_root = scoped_root_value_word(agent, executor);
  ScopedIndex constructor_root = scoped_root_object(agent, new_target);
  // The promise is rooted before the executor runs, since that call is free to collect.
  ScopedIndex promise_root = scoped_root_promise(agent, push_pending_promise(agent).handle());
  QW_TRY_VOID(set_prototype_from_new_target(
      agent, Object::make(Tag::Promise, scoped_get_single(agent, promise_root, kPromiseTag)),
      scoped_object_get(agent, constructor_root), PrototypeIntrinsicId::PromisePrototype));
  auto [resolve, reject] = create_resolving_functions(agent, scoped_get_single(agent, promise_root, kPromiseTag));
  Value executor_arguments[2] = {resolve.value(), reject.value()};
  Completion<Value> called = call_function_checked(agent, CallableValue::unchecked(scoped_value_get(agent, executor_root)),
                                                   Value::undefined(), executor_arguments);
  std::uint32_t promise = scoped_get_single(agent, promise_root, kPromiseTag);
  // A throw is ignored once the executor has resolved the promise. With (resolve) => { resolve(q);
  // throw e; } and q still pending, the promise is already marked resolved, so it follows q and e
  // is dropped. The executor's normal return value is not used.
  if (called.is_throw()) promise_capability_reject(agent, PromiseCapability{promise, true}, called.error().value);
  return Value::heap(Tag::Promise, promise);
}

Completion<Value> Promise_all(Agent& agent, Value this_value, ArgumentsList arguments) {
  return combinator(agent, this_value, arguments, Combinator::All);
}

Completion<Value> Promise_allSettled(Agent& agent, Value this_value, ArgumentsList arguments) {
  return combinator(agent, this_value, arguments, Combinator::AllSettled);
}

Completion<Value> Promise_any(Agent& agent, Value this_value, ArgumentsList arguments) {
  return combinator(agent, this_value, arguments, Combinator::Any);
}

Completion<Value> Promise_race(Agent& agent, Value this_value, ArgumentsList arguments) {
  return combinator(agent, this_value, arguments, Combinator::Race);
}

// The argument is not examined: even a promise becomes the reason as it is, in a new rejected
// promise each time, whereas Promise_resolve can hand back its argument.
Completion<Value> Promise_reject(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (auto refused = refuse_subclass(agent, this_value)) return *refused;
  return settled_promise(agent, false, argument(arguments, 0));
}

Completion<Value> Promise_resolve(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (auto refused = refuse_subclass(agent, this_value)) return *refused;
  return promise_resolve(agent, argument(arguments, 0));
}

Completion<Value> Promise_try(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (auto refused = require_promise_constructor(agent, this_value)) return *refused;
  // Promise.try(f, 1, 2) calls f(1, 2). With no arguments there is nothing to cut off, and
  // subspan(1) of an empty span would be out of range.
  ArgumentsList rest = arguments.empty() ? arguments : arguments.subspan(1);
  Completion<Value> result = call_function(agent, argument(arguments, 0), Value::undefined(), rest);
  // A throw from the callback becomes a rejected promise, not a throw of this call. A returned
  // value goes through promise_resolve, so a promise whose "constructor" is %Promise% comes back
  // as that same object.
  if (result.is_throw()) return settled_promise(agent, false, result.error().value);
  return promise_resolve(agent, result.value());
}

Completion<Value> Promise_withResolvers(Agent& agent, Value this_value, ArgumentsList) {
  if (auto refused = require_promise_constructor(agent, this_value)) return *refused;
  RootScope scope(agent);
  Object promise = push_pending_promise(agent);
  auto [resolve, reject] = create_resolving_functions(agent, promise.handle());
  PropertyEntry entries[3];
  const char* names[3] = {"promise", "resolve", "reject"};
  Value values[3] = {promise.value(), resolve.value(), reject.value()};
  // The entries are given in the order promise, resolve, reject, with names and values matched by
  // index.
  for (int i = 0; i < 3; ++i) {
    entries[i].key = property_key_from_text(agent.heap, names[i]);
    entries[i].value = values[i];
  }
  Object prototype = realm_intrinsic_default_prototype(realm_intrinsics(agent, agent_current_realm(agent)),
                                                       PrototypeIntrinsicId::ObjectPrototype);
  AllocResult<BaseIndex<ObjectRecord>> object = object_create_with_property_list(agent, prototype, entries);
  // Running out of storage for the result object is thrown to the caller; the new promise is not
  // rejected for it.
  if (!object.ok()) return Thrown{storage_failure_error(agent, object.error())};
  return Object::make(Tag::Object, object.value().raw()).value();
}

}  // namespace behaviours

}  // namespace kelvo
