/*
 * Turns a value or object into an iterator record and steps such records for the builtins. Making
 * a record reads next once and stores it, or none if it cannot be called. Each step first asks
 * whether the stored method is a builtin it can bypass, and otherwise calls it and reads done and
 * value from the object it returns. Objects are rooted around property reads, since these may run
 * user code, and fetched again before further use.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_protocol.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

Value iterator_result_not_an_object(Agent& agent) {
  return error_from_static_message(agent, ErrorKind::TypeError, "The iterator result was not an object");
}

// The behaviour of the record's next when it is a plain builtin of the
// running realm, else null: a generator whose next is %GeneratorPrototype%.next
// is resumed directly, an Array Iterator whose next is
// %ArrayIteratorPrototype%.next is stepped directly.
void (*intrinsic_next_of(Agent& agent, IteratorRecord record))() {
  std::optional<CallableValue> next = record.next_method.get();
  // Null also covers a missing method, so callers can compare the answer with a known routine
  // without testing for null first.
  if (!next || next->tag() != Tag::BuiltinFunction) return nullptr;
  const BuiltinFunctionRecord& f = agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(next->handle()));
  // A builtin of another realm or of another behaviour kind gets null and goes through the
  // ordinary call.
  if (f.behaviour_kind != static_cast<std::uint64_t>(BehaviourKind::Plain) || f.realm != agent_current_realm(agent)) {
    return nullptr;
  }
  return f.behaviour;
}

// IteratorComplete then IteratorValue of a result object.
Completion<IteratorStep> step_of_result(Agent& agent, Object result) {
  // Reading done may run a getter, so the result object is rooted and fetched again for value. The
  // order can be observed by user code: done comes first, and value is not touched once done is
  // true.
  RootScope scope(agent);
  ScopedIndex result_root = scoped_root_object(agent, result);
  QW_TRY(done, iterator_complete(agent, result));
  if (done) return IteratorStep{true, Value::undefined()};
  QW_TRY(value, get_through_key_cache(agent, scoped_object_get(agent, result_root), kIterResultValueKey));
  return IteratorStep{false, value};
}

}  // namespace

OptionalFunction iterator_next_method_of(Agent& agent, Value next) {
  if (std::optional<CallableValue> f = value_to_callable(agent, next)) return OptionalFunction(*f);
  return OptionalFunction();
}

Completion<IteratorRecord> get_iterator_from_method(Agent& agent, Value value) {
  RootScope scope(agent);
  // Looking up the method may run a getter, and the value is needed afterwards as the receiver of
  // the call.
  RootWord value_root = scoped_root_value_word(agent, value);
  PropertyKey key = PropertyKey::from_value_unchecked(
      Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Iterator)));
  QW_TRY(method, get_v(agent, value, key));
  if (method.is_undefined() || method.is_null()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Iterator method cannot be undefined")};
  }
  // Tested before the call so that a method that cannot be called gets this error;
  // iterator_record_from_method then always takes its checked call from here.
  if (!value_to_callable(agent, method)) return Thrown{throw_not_a_function_error(agent)};
  return iterator_record_from_method(agent, scoped_value_get(agent, value_root), method);
}

Completion<IteratorRecord> get_iterator_direct(Agent& agent, Object object) {
  RootScope scope(agent);
  // The getter behind next may cause a collection, so the record is built from the rooted object
  // and not from the parameter.
  ScopedIndex object_root = scoped_root_object(agent, object);
  QW_TRY(next, get_try_first(agent, object, small_key("next")));
  return IteratorRecord{scoped_object_get(agent, object_root), iterator_next_method_of(agent, next)};
}

Completion<IteratorStep> iterator_next_result(Agent& agent, IteratorRecord record) {
  void (*intrinsic)() = intrinsic_next_of(agent, record);
  // Both tests are needed. The method alone does not tell what it will be applied to, since a
  // record can pair this next with any object, and array_iterator_next reads the handle as an
  // Array iterator record without checking.
  if (intrinsic == stored_plain(&behaviours::ArrayIteratorPrototype_next).routine &&
      record.iterator.tag() == Tag::ArrayIterator) {
    QW_TRY(next, array_iterator_next(agent, record.iterator));
    if (!next) return IteratorStep{true, Value::undefined()};
    return IteratorStep{false, *next};
  }
  // The tag is tested for the same reason: a generator's next stored with another kind of object
  // must go through the real call, which sees that object as its receiver.
  if (intrinsic == stored_plain(&behaviours::GeneratorPrototype_next).routine &&
      record.iterator.tag() == Tag::Generator) {
    GeneratorOutcome out = generator_resume(agent, record.iterator, Value::undefined(), false);
    switch (out.kind) {
      case GeneratorOutcome::Kind::Yielded:
        // The yielded value is used as it is, even when it is an object with a done property of
        // its own.
        return IteratorStep{false, out.value};
      case GeneratorOutcome::Kind::Done:
        // The generator's return value is dropped, as iteration takes no value from the final
        // step.
        return IteratorStep{true, Value::undefined()};
      case GeneratorOutcome::Kind::Thrown:
        return Thrown{out.value};
      case GeneratorOutcome::Kind::Value:
        // The inner result a delegating yield hands on.
        if (!out.value.is_object()) return Thrown{iterator_result_not_an_object(agent)};
        // Here the value is a whole result object, so done and value still have to be read from
        // it, as after a called next.
        return step_of_result(agent, Object::make(out.value.tag(), out.value.handle()));
    }
  }
  std::optional<CallableValue> next = record.next_method.get();
  // A record without a method is refused only now, at its first step, and not when it is made.
  if (!next) return Thrown{throw_not_a_function_error(agent)};
  QW_TRY(result, call_function_checked(agent, *next, record.iterator.value(), {}));
  if (!result.is_object()) return Thrown{iterator_result_not_an_object(agent)};
  return step_of_result(agent, Object::make(result.tag(), result.handle()));
}

}  // namespace kelvo
