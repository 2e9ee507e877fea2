// The methods of %IteratorPrototype% (every, find, forEach, some, reduce,
// toArray) over the iterator protocol services, and its Symbol.toStringTag
// accessor.
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_protocol.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/iterators.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"

namespace kelvo {

namespace {

Value type_error_text(Agent& agent, const char* text) {
  return error_from_static_message(agent, ErrorKind::TypeError, text);
}

// Selects the behaviour of the shared loop in run_frame. toArray has no entry because it takes no
// callback and keeps its own loop.
enum class Method : std::uint8_t { Every, Find, ForEach, Some, Reduce };

// Every, Find and Some share the default wording, so a method added to the enum also reports a
// 'predicate' unless it gets its own case.
const char* callback_message(Method m) {
  switch (m) {
    case Method::ForEach:
      return "'procedure' is not callable";
    case Method::Reduce:
      return "'reducer' is not callable";
    default:
      return "'predicate' is not callable";
  }
}

// The iterator record of a this value, after the callback test (a
// callback that is no function closes the iterator first).
struct Frame {
  // The fields are root slots, not objects. They hold only while the RootScope opened by the
  // caller is alive, and the objects are read from them again at each step because user code runs
  // in between.
  ScopedIndex iterator;
  ScopedIndex next;
  // toArray leaves this slot at its default, so only run_frame may read it.
  ScopedIndex callback;
};

// Checks in an order scripts can observe: the receiver, then the callback, and only then the read
// of `next`. It opens no scope of its own, because the slots it answers must outlive it in the
// caller's scope.
Completion<Frame> open_frame(Agent& agent, Value this_value, Value callback, const char* message) {
  if (!this_value.is_object()) return Thrown{type_error_text(agent, "'this' is not an object")};
  Object o = Object::make(this_value.tag(), this_value.handle());
  std::optional<CallableValue> f = value_to_callable(agent, callback);
  if (!f) return Thrown{iterator_close_with_error_scoped(agent, o, type_error_text(agent, message))};
  // Rooted before get_iterator_direct, since reading `next` can run a getter.
  ScopedIndex callback_root = scoped_root_object(agent, Object::make(f->tag(), f->handle()));
  QW_TRY(record, get_iterator_direct(agent, o));
  std::optional<CallableValue> next = record.next_method.get();
  // A `next` that is not callable fails here, before the first step, and the iterator is not
  // closed.
  if (!next) return Thrown{throw_not_a_function_error(agent)};
  return Frame{scoped_root_object(agent, record.iterator), scoped_root_object(agent, Object::make(next->tag(), next->handle())),
               callback_root};
}

// Rebuilds the record from the roots for each step, so no object is held across user code. The
// unchecked cast relies on both makers of a Frame having rooted `next` only after it proved
// callable.
IteratorRecord record_of(Agent& agent, const Frame& frame) {
  return IteratorRecord{scoped_object_get(agent, frame.iterator),
                        OptionalFunction(CallableValue::unchecked(scoped_object_get(agent, frame.next).value()))};
}

// One loop serves five methods, which differ in the arguments of the callback, the use of its
// result and the answer at the end. With an "is even" predicate over 2, 4, 5, Every passes 2 and
// 4, then closes the iterator at 5 and answers false.
Completion<Value> run_frame(Agent& agent, Value this_value, ArgumentsList arguments, Method method) {
  RootScope scope(agent);
  Value callback = arguments.empty() ? Value::undefined() : arguments[0];
  // The accumulator of reduce (its initial value rooted before any user
  // code) and the current value of find: one slot each, overwritten by every
  // step (no scope may sit between them and the loop).
  RootWord accumulator = scoped_root_value_word(agent, arguments.size() > 1 ? arguments[1] : Value::undefined());
  QW_TRY(frame, open_frame(agent, this_value, callback, callback_message(method)));
  RootWord value = scoped_root_value_word(agent, Value::undefined());
  // The step counter is 64-bit and handed on as a Number, so it never wraps.
  std::uint64_t counter = 0;
  if (method == Method::Reduce) {
    // The argument count decides, not the value: `reduce(f, undefined)` starts from undefined at
    // index 0, while `reduce(f)` takes the first item as accumulator. Summing 5, 6, 7 without an
    // initial value calls f(5, 6, 1), then f(11, 7, 2), and answers 18.
    if (arguments.size() < 2) {
      QW_TRY(first, iterator_next_result(agent, record_of(agent, frame)));
      // Without an initial value an empty iterator has nothing to answer. It is already done, so
      // it is not closed.
      if (first.done) return Thrown{type_error_text(agent, "'this' was done")};
      scoped_value_replace(agent, accumulator, first.value);
      counter = 1;
    }
  }
  for (;; ++counter) {
    // A throw from the iterator's own step passes straight out without closing it; the close below
    // is for a callback that throws or an early answer.
    QW_TRY(step, iterator_next_result(agent, record_of(agent, frame)));
    if (step.done) {
      // An exhausted iterator needs no close. For an empty one this gives true for Every, false
      // for Some, the initial value for Reduce, and undefined for Find and ForEach.
      switch (method) {
        case Method::Every:
          return kTrue;
        case Method::Some:
          return kFalse;
        case Method::Reduce:
          return scoped_value_get(agent, accumulator);
        default:
          return Value::undefined();
      }
    }
    // Find is the one method that needs the item after the callback has run, so it keeps it in a
    // rooted slot instead of trusting the local across user code.
    if (method == Method::Find) scoped_value_replace(agent, value, step.value);
    Value index = number_from_u64(agent.heap, counter);
    // Reduce passes three arguments, accumulator first; the others pass the item and its index.
    Value reduce_arguments[3] = {scoped_value_get(agent, accumulator), step.value, index};
    Value step_arguments[2] = {step.value, index};
    ArgumentsList call_arguments = method == Method::Reduce ? ArgumentsList(reduce_arguments, 3) : ArgumentsList(step_arguments, 2);
    Completion<Value> result =
        call_function(agent, scoped_object_get(agent, frame.callback).value(), Value::undefined(), call_arguments);
    // The iterator is still open when the callback throws, so it is closed before the error
    // leaves.
    if (result.is_throw()) {
      return Thrown{iterator_close_with_error_scoped(agent, scoped_object_get(agent, frame.iterator), result.error().value)};
    }
    // Computed for every method although ForEach and Reduce ignore it; the conversion runs no user
    // code, so scripts cannot notice.
    bool truthy = to_boolean(agent.heap, result.value());
    switch (method) {
      case Method::Every:
        // An early answer leaves through the close, because the iterator has not finished; a throw
        // from the iterator's `return` method replaces the answer.
        if (!truthy) return iterator_close_scoped(agent, scoped_object_get(agent, frame.iterator), kFalse);
        break;
      case Method::Find:
        if (truthy) {
          return iterator_close_scoped(agent, scoped_object_get(agent, frame.iterator), scoped_value_get(agent, value));
        }
        break;
      case Method::Some:
        if (truthy) return iterator_close_scoped(agent, scoped_object_get(agent, frame.iterator), kTrue);
        break;
      case Method::Reduce:
        // The callback's result becomes the accumulator of the next step, in the same slot, so a
        // long iteration does not grow the root stack.
        scoped_value_replace(agent, accumulator, result.value());
        break;
      case Method::ForEach:
        break;
    }
  }
}

}  // namespace

namespace behaviours {

Completion<Value> Iterator_prototype_every(Agent& agent, Value this_value, ArgumentsList arguments) {
  return run_frame(agent, this_value, arguments, Method::Every);
}

Completion<Value> Iterator_prototype_find(Agent& agent, Value this_value, ArgumentsList arguments) {
  return run_frame(agent, this_value, arguments, Method::Find);
}

Completion<Value> Iterator_prototype_forEach(Agent& agent, Value this_value, ArgumentsList arguments) {
  return run_frame(agent, this_value, arguments, Method::ForEach);
}

Completion<Value> Iterator_prototype_some(Agent& agent, Value this_value, ArgumentsList arguments) {
  return run_frame(agent, this_value, arguments, Method::Some);
}

Completion<Value> Iterator_prototype_reduce(Agent& agent, Value this_value, ArgumentsList arguments) {
  return run_frame(agent, this_value, arguments, Method::Reduce);
}

// Collects every item into a rooted list and makes the array only after the iterator is done, so a
// throw on the way leaves no partial array. An empty iterator gives an empty array.
Completion<Value> Iterator_prototype_toArray(Agent& agent, Value this_value, ArgumentsList) {
  if (!this_value.is_object()) return Thrown{type_error_text(agent, "'this' is not an object")};
  RootScope scope(agent);
  QW_TRY(record, get_iterator_direct(agent, Object::make(this_value.tag(), this_value.handle())));
  std::optional<CallableValue> next = record.next_method.get();
  if (!next) return Thrown{throw_not_a_function_error(agent)};
  Frame frame{scoped_root_object(agent, record.iterator), scoped_root_object(agent, Object::make(next->tag(), next->handle())),
              ScopedIndex{}};
  // `list` is an index into the scoped collections, which keep the items gathered so far rooted
  // while `next` runs user code.
  std::uint32_t list = scoped_collection_push(agent, MeterVec<Value>());
  for (;;) {
    // A step an item: a native next() charges nothing of its own.
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    QW_TRY(step, iterator_next_result(agent, record_of(agent, frame)));
    if (step.done) break;
    value_vec_push(agent, list, step.value);
  }
  MeterVec<Value> values = scoped_collection_take(agent, list);
  return create_array_from_list(agent, values);
}

Completion<Value> get_Iterator_prototype_Symbol_toStringTag(Agent& agent, Value, ArgumentsList) {
  return string_from_static(agent.heap, "Iterator");
}

// Assigning the tag on an object that inherits this accessor gives that object its own property
// and leaves the shared prototype as it was.
Completion<Value> set_Iterator_prototype_Symbol_toStringTag(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (!this_value.is_object()) return Thrown{type_error_text(agent, "this value is not an object")};
  Object o = Object::make(this_value.tag(), this_value.handle());
  Object home = realm_intrinsic_default_prototype(agent.heap.get(agent_current_realm(agent)).intrinsics,
                                                  PrototypeIntrinsicId::IteratorPrototype);
  // The prototype itself is refused, so a plain assignment cannot change the tag that all
  // iterators inherit.
  if (o == home) return Thrown{type_error_text(agent, "Could not create property")};
  Value v = arguments.empty() ? Value::undefined() : arguments[0];
  RootScope scope(agent);
  // Receiver and value are rooted because the own-property query can run a proxy trap; both are
  // read back after it.
  ScopedIndex o_root = scoped_root_object(agent, o);
  RootWord v_root = scoped_root_value_word(agent, v);
  PropertyKey tag = PropertyKey::from_value_unchecked(
      Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::ToStringTag)));
  QW_TRY(own, object_internal_get_own_property(agent, o, tag));
  o = scoped_object_get(agent, o_root);
  v = scoped_value_get(agent, v_root);
  // Without an own property a set would find this same accessor up the chain and call it again
  // without end, so the property is created directly. An existing own property is set normally and
  // keeps its own setter or read-only rule.
  if (!own) {
    QW_TRY_VOID(create_data_property_or_throw(agent, o, tag, v));
  } else {
    QW_TRY_VOID(set_or_throw(agent, o, tag, v));
  }
  return Value::undefined();
}

}  // namespace behaviours

}  // namespace kelvo
