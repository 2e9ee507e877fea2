// %TypedArray%: the abstract constructor, and from and of, which create
// their typed array through the this value.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"

namespace kelvo {

namespace {

Value argument(ArgumentsList arguments, std::size_t i) { return i < arguments.size() ? arguments[i] : Value::undefined(); }

// The this value of from and of as a constructor function.
std::optional<FunctionValue> constructor_of(Agent& agent, Value v) {
  // Two tests are needed, since being a function is not enough: an arrow function passes the first
  // and fails the second. The callers turn nullopt into their TypeError.
  auto f = value_to_function(v);
  if (!f || !is_constructor(agent, v)) return std::nullopt;
  return f;
}

Value not_a_constructor(Agent& agent) { return error_from_static_message(agent, ErrorKind::TypeError, "Not a constructor"); }

// Set(target, k, mapfn ? Call(mapfn, thisArg, «value, k») : value, true).
Completion<void> store_mapped(Agent& agent, ScopedIndex target, std::uint64_t k, Value value, RootWord mapfn,
                              RootWord this_arg) {
  // Undefined stands for no map function. Anything else was found callable by TypedArray_from
  // before it was rooted, so it is called without another test.
  Value f = scoped_value_get(agent, mapfn);
  if (!f.is_undefined()) {
    Value call_arguments[2] = {value, number_from_u64(agent.heap, k)};
    QW_TRY(mapped, call_function(agent, f, scoped_value_get(agent, this_arg), call_arguments));
    // The mapped result replaces the element. The target is read from its root only after the
    // call, because the map function may run user code.
    value = mapped;
  }
  return set_or_throw(agent, scoped_object_get(agent, target), PropertyKey::integer(static_cast<std::int64_t>(k)), value);
}

}  // namespace

namespace behaviours {

// Throws whether it is called or constructed, so the arguments and the new target are left
// unnamed.
Completion<Value> TypedArray_constructor(Agent& agent, Value, ArgumentsList, OptionalObject) {
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Abstract class TypedArray not directly constructable")};
}

Completion<Value> TypedArray_of(Agent& agent, Value this_value, ArgumentsList arguments) {
  auto ctor = constructor_of(agent, this_value);
  if (!ctor) return Thrown{not_a_constructor(agent)};
  // Noted before the push, so that the cut at the end removes the list whichever way the lambda
  // returns.
  std::size_t collections = agent.scoped_collections.noted_height();
  // The arguments are copied into a scoped collection because the constructor and the stores below
  // can run user code, and the values must stay reachable until they are stored. The exact
  // reservation has to come first, as push_back_reserved relies on the room being there.
  MeterVec<Value> items;
  items.reserve_exact(arguments.size());
  for (Value v : arguments) items.push_back_reserved(v);
  std::uint32_t list = scoped_collection_push(agent, std::move(items));
  // The lambda catches the early returns of QW_TRY and of the budget test, so the collection is
  // cut before the result leaves the function.
  Completion<Value> result = [&]() -> Completion<Value> {
    RootScope scope(agent);
    // The constructor is the this value, so this may run user code. For Int8Array.of(7, 8, 9) it
    // is asked for length 3, and the loop then sets keys 0, 1 and 2.
    QW_TRY(made, typed_array_create_with_length(agent, *ctor, static_cast<std::int64_t>(arguments.size())));
    ScopedIndex target = scoped_root_object(agent, made);
    std::uint32_t len = value_vec_len(agent, list);
    for (std::uint32_t k = 0; k < len; ++k) {
      // One budget step is taken per element, and a refusal ends the loop as a throw.
      if (auto e = agent_charge(agent, 1)) return Thrown{*e};
      // The value is fetched from the collection in each round and not held across a store, since
      // converting an object element can run its valueOf.
      Value v = value_vec_get(agent, list, k).value_or(Value::undefined());
      QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, target), PropertyKey::integer(k), v));
    }
    return scoped_object_get(agent, target).value();
  }();
  agent.scoped_collections.cut_to(collections);
  return result;
}

Completion<Value> TypedArray_from(Agent& agent, Value this_value, ArgumentsList arguments) {
  // The constructor and the map function are tested before the source is touched, so a bad one
  // throws without running the source's iterator getter.
  auto ctor = constructor_of(agent, this_value);
  if (!ctor) return Thrown{not_a_constructor(agent)};
  Value map_function = argument(arguments, 1);
  if (!map_function.is_undefined() && !value_to_callable(agent, map_function)) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "The map function of TypedArray.from is not callable")};
  }
  // All four values are used again after user code has run, so they are rooted here. The
  // constructor is kept as a plain Value; the later FunctionValue::unchecked is allowed because
  // constructor_of has accepted that same value.
  RootScope scope(agent);
  RootWord mapfn = scoped_root_value_word(agent, map_function);
  RootWord ctor_root = scoped_root_value_word(agent, this_value);
  RootWord source = scoped_root_value_word(agent, argument(arguments, 0));
  RootWord this_arg = scoped_root_value_word(agent, argument(arguments, 2));
  PropertyKey iterator_key =
      PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Iterator)));
  QW_TRY(method, get_v(agent, scoped_value_get(agent, source), iterator_key));
  if (value_to_callable(agent, method)) {
    // As in TypedArray_of, the height is noted and the work put in a lambda, so that the collected
    // list is cut after success and after a throw.
    std::size_t collections = agent.scoped_collections.noted_height();
    Completion<Value> result = [&]() -> Completion<Value> {
      QW_TRY(iterator, iterator_record_from_method(agent, scoped_value_get(agent, source), method));
      std::optional<CallableValue> next = iterator.next_method.get();
      if (!next) return Thrown{throw_not_a_function_error(agent)};
      // The values are all collected before the constructor runs, because it has to be given the
      // length. The map function is therefore first called when the iterator has already finished.
      QW_TRY(list, iterator_to_list(agent, iterator.iterator, next->value()));
      std::uint32_t len = value_vec_len(agent, list);
      QW_TRY(made, typed_array_create_with_length(agent, FunctionValue::unchecked(scoped_value_get(agent, ctor_root)), len));
      ScopedIndex target = scoped_root_object(agent, made);
      for (std::uint32_t k = 0; k < len; ++k) {
        Value v = value_vec_get(agent, list, k).value_or(Value::undefined());
        QW_TRY_VOID(store_mapped(agent, target, k, v, mapfn, this_arg));
      }
      return scoped_object_get(agent, target).value();
    }();
    agent.scoped_collections.cut_to(collections);
    return result;
  }
  // Only undefined and null go on to the array-like road; another value that is not callable is an
  // error.
  if (!method.is_undefined() && !method.is_null()) return Thrown{throw_not_a_function_error(agent)};
  // The conversion lets a primitive serve as an array-like: the number 5 normally has no iterator
  // method and no length, so it gives an empty typed array.
  QW_TRY(array_like, to_object(agent, scoped_value_get(agent, source)));
  ScopedIndex array_like_root = scoped_root_object(agent, array_like);
  // The length is read once and fixes both the size asked of the constructor and the number of
  // rounds. If the source shrinks meanwhile, the indices it has lost are still visited.
  QW_TRY(len, length_of_array_like(agent, array_like));
  QW_TRY(made, typed_array_create_with_length(agent, FunctionValue::unchecked(scoped_value_get(agent, ctor_root)),
                                              static_cast<std::int64_t>(len)));
  ScopedIndex target = scoped_root_object(agent, made);
  // Each element is read, mapped and stored before the next is read, so here, unlike on the
  // iterator road, a map function can change what later rounds find.
  for (std::uint64_t k = 0; k < len; ++k) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    QW_TRY(v, get_try_first(agent, scoped_object_get(agent, array_like_root), PropertyKey::integer(static_cast<std::int64_t>(k))));
    QW_TRY_VOID(store_mapped(agent, target, k, v, mapfn, this_arg));
  }
  return scoped_object_get(agent, target).value();
}

}  // namespace behaviours

}  // namespace kelvo
