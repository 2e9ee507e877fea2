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
  bool derived = r.is_derived();
  // Instance fields run through the class instructions, which arrive with
  // the interpreter's class support.
  if (r.field_initializer != 0) fatal_not_implemented("class field initialisers");
  BuiltinContextScope context(agent, f.value(), r.realm);
  RootScope scope(agent);
  if (!derived) {
    QW_TRY(proto, get_prototype_from_constructor(agent, new_target, PrototypeIntrinsicId::ObjectPrototype));
    return ordinary_create_from_constructor(agent, PrototypeIntrinsicId::ObjectPrototype, proto).value();
  }
  Object parent = object_internal_prototype(agent, Object::make(f.tag(), f.handle()));
  if (!parent.value().is_callable() || !function_is_constructor(agent, FunctionValue::unchecked(parent.value()))) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected callable function")};
  }
  return construct_value(agent, FunctionValue::unchecked(parent.value()), arguments, new_target);
}

}  // namespace kelvo
