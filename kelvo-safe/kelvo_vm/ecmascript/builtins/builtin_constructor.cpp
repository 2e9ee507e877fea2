/*
 * Pushes the record of a class's default constructor and runs its [[Construct]]. The run enters
 * the constructor's context, gets an instance from the new target's prototype or by constructing
 * the parent, then runs the class's field initializer on it. The function and the instance are
 * rooted on the way and read back from their roots.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_constructor.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

FunctionValue heap_push_builtin_constructor(Heap& heap, BuiltinConstructorRecord record) {
  BaseIndex<BuiltinConstructorRecord> h = heap.push(std::move(record));
  heap.charge(48);
  return FunctionValue::unchecked(Value::heap(Tag::BuiltinConstructorFunction, h.raw()));
}

Completion<Value> builtin_constructor_construct(Agent& agent, FunctionValue f, ArgumentsList arguments,
                                                Object new_target) {
  if (auto e = call_depth_guard(agent)) return Thrown{*e};
  const BuiltinConstructorRecord& r = agent.heap.get(BaseIndex<BuiltinConstructorRecord>::from_raw(f.handle()));
  // Copied out before the context is entered, so the record is not read again once other code can
  // run.
  bool derived = r.is_derived();
  BuiltinContextScope context(agent, f.value(), r.realm);
  RootScope scope(agent);
  RootWord f_root = scoped_root_value_word(agent, f.value());
  Value instance;
  if (!derived) {
    QW_TRY(proto, get_prototype_from_constructor(agent, new_target, PrototypeIntrinsicId::ObjectPrototype));
    // The prototype is already looked up, and a throw from that lookup has left above, so the
    // result is taken without a throw check.
    instance = ordinary_create_from_constructor(agent, PrototypeIntrinsicId::ObjectPrototype, proto).value();
  } else {
    Object parent = object_internal_prototype(agent, Object::make(f.tag(), f.handle()));
    // The parent is read at each construct, since the constructor's prototype can change after the
    // class was made: after Object.setPrototypeOf(D, {}) `new D()` throws here.
    if (!parent.value().is_callable() || !function_is_constructor(agent, FunctionValue::unchecked(parent.value()))) {
      return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected callable function")};
    }
    QW_TRY(made, construct_value(agent, FunctionValue::unchecked(parent.value()), arguments, new_target));
    instance = made;
  }
  // The class's instance fields and private elements, run once the new
  // instance exists.
  RootWord instance_root = scoped_root_value_word(agent, instance);
  Completion<void> fields =
      class_field_initializer_run(agent, instance, FunctionValue::unchecked(scoped_value_get(agent, f_root)));
  // A throwing initializer discards the instance, even one the parent has fully constructed.
  if (fields.is_throw()) return fields.error();
  return scoped_value_get(agent, instance_root);
}

}  // namespace kelvo
