#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/collection_constructor.h"

#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/intrinsic_guards.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"

namespace kelvo {

namespace {

Object object_of(Value v) { return Object::make(v.tag(), v.handle()); }

Value type_error(Agent& agent, std::string_view message) {
  return error_from_static_message(agent, ErrorKind::TypeError, message);
}

}  // namespace

Completion<Object> keyed_collection_create(Agent& agent, OptionalObject new_target, PrototypeIntrinsicId id,
                                           std::string_view without_new) {
  if (new_target.is_none()) return Thrown{type_error(agent, without_new)};
  if (!value_to_function(new_target.value())) return Thrown{type_error(agent, "Function Proxies not yet supported")};
  QW_TRY(prototype, get_prototype_from_constructor(agent, new_target, id));
  return ordinary_create_from_constructor(agent, id, prototype);
}

Completion<Value> keyed_collection_adder(Agent& agent, ScopedIndex collection, std::string_view name,
                                                 std::string_view not_callable) {
  QW_TRY(adder, get_try_first(agent, scoped_object_get(agent, collection), property_key_from_text(agent.heap, name)));
  std::optional<FunctionValue> f = value_to_function(adder);
  if (!f) return Thrown{type_error(agent, not_callable)};
  return f->value();
}

bool keyed_plain_dense_array(Agent& agent, Value iterable) {
  if (iterable.tag() != Tag::Array) return false;
  Object array = Object::make(Tag::Array, iterable.handle());
  return array_property_is_intrinsic(agent, BaseIndex<ArrayRecord>::from_raw(array.handle())) &&
         array_has_no_element_descriptors(agent, array) && array_is_dense(agent, array);
}

bool is_builtin_behaviour(Agent& agent, Value f, PlainBehaviour b) {
  if (f.tag() != Tag::BuiltinFunction) return false;
  const BuiltinFunctionRecord& r = agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(f.handle()));
  return r.behaviour_kind == static_cast<std::uint64_t>(BehaviourKind::Plain) && r.behaviour == stored_plain(b).routine;
}

Completion<void> add_entries_from_iterable(Agent& agent, ScopedIndex collection, Value iterable, Value adder) {
  RootScope scope(agent);
  RootWord adder_root = scoped_root_value_word(agent, adder);
  return keyed_for_each_value(agent, iterable, [&](Value item, std::uint64_t) -> Completion<void> {
    if (!item.is_object()) return Thrown{type_error(agent, "Invalid iterator next return value")};
    RootScope entry(agent);
    ScopedIndex item_root = scoped_root_object(agent, object_of(item));
    QW_TRY(k, get_try_first(agent, object_of(item), PropertyKey::integer(0)));
    RootWord k_root = scoped_root_value_word(agent, k);
    QW_TRY(v, get_try_first(agent, scoped_object_get(agent, item_root), PropertyKey::integer(1)));
    Value args[2] = {scoped_value_get(agent, k_root), v};
    FunctionValue f = FunctionValue::unchecked(scoped_value_get(agent, adder_root));
    QW_TRY_VOID(call_function_checked(agent, f, scoped_object_get(agent, collection).value(), ArgumentsList(args, 2)));
    return {};
  });
}

Completion<void> add_values_from_iterable(Agent& agent, ScopedIndex collection, Value iterable, Value adder) {
  RootScope scope(agent);
  RootWord adder_root = scoped_root_value_word(agent, adder);
  return keyed_for_each_value(agent, iterable, [&](Value value, std::uint64_t) -> Completion<void> {
    Value args[1] = {value};
    FunctionValue f = FunctionValue::unchecked(scoped_value_get(agent, adder_root));
    QW_TRY_VOID(call_function_checked(agent, f, scoped_object_get(agent, collection).value(), ArgumentsList(args, 1)));
    return {};
  });
}

}  // namespace kelvo
