/*
 * Builds keyed collections for constructors that differ only in the data of a KeyedConstructor:
 * prototype, adder name, messages and whether items are key and value pairs. It creates the empty
 * object, fetches the adder once, then lets an optional shortcut fill the collection or calls the
 * adder for every item. Values needed after a step that may run user code are rooted and read
 * back. The two predicates before it recognise plain arrays and unmodified builtins.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/collection_constructor.h"

#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/intrinsic_guards.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"

namespace kelvo {

namespace {

Object object_of(Value v) { return Object::make(v.tag(), v.handle()); }

}  // namespace

bool keyed_plain_dense_array(Agent& agent, Value iterable) {
  if (iterable.tag() != Tag::Array) return false;
  Object array = Object::make(Tag::Array, iterable.handle());
  // The tag test above must come first, as the handle is used here as an array record index.
  return array_property_is_intrinsic(agent, BaseIndex<ArrayRecord>::from_raw(array.handle())) &&
         array_has_no_element_descriptors(agent, array) && array_is_dense(agent, array);
}

bool is_builtin_behaviour(Agent& agent, Value f, PlainBehaviour b) {
  if (f.tag() != Tag::BuiltinFunction) return false;
  const BuiltinFunctionRecord& r = agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(f.handle()));
  // The kind is compared as well as the routine, so a builtin of another kind never matches
  // through its routine alone.
  return r.behaviour_kind == static_cast<std::uint64_t>(BehaviourKind::Plain) && r.behaviour == stored_plain(b).routine;
}

Completion<Value> keyed_collection_construct(Agent& agent, ArgumentsList arguments, OptionalObject new_target,
                                            const KeyedConstructor& c) {
  RootScope scope(agent);
  // Rooted first, because finding the prototype can run user code before the iterable is used.
  RootWord iterable_root = scoped_root_value_word(agent, argument_at(arguments, 0));
  if (new_target.is_none()) return Thrown{type_error(agent, c.without_new)};
  if (!value_to_function(new_target.value())) return Thrown{type_error(agent, "Function Proxies not yet supported")};
  QW_TRY(prototype, get_prototype_from_constructor(agent, new_target, c.prototype));
  Object made = ordinary_create_from_constructor(agent, c.prototype, prototype);
  Value iterable = scoped_value_get(agent, iterable_root);
  // Without an iterable the collection stays empty and the adder is not even looked up, so a
  // broken adder goes unnoticed here.
  if (iterable.is_undefined() || iterable.is_null()) return made.value();
  ScopedIndex collection = scoped_root_object(agent, made);
  // Read once before any item, so replacing the method during the iteration does not change which
  // function is called.
  QW_TRY(fetched, get_try_first(agent, made, property_key_from_text(agent.heap, c.adder_name)));
  std::optional<CallableValue> adder = value_to_callable(agent, fetched);
  if (!adder) return Thrown{type_error(agent, c.adder_not_callable)};
  iterable = scoped_value_get(agent, iterable_root);
  if (c.shortcut != nullptr) {
    QW_TRY(took, c.shortcut(agent, scoped_object_get(agent, collection), iterable, adder->value()));
    // A false answer means the shortcut did not apply, and the general loop below does the work.
    if (took) {
      // The shortcut hashed every element of the Array without a step:
      // charged here, one step per element.
      if (iterable.tag() == Tag::Array) {
        // Read back from the root because the shortcut has run since the local copy was taken.
        const Value source = scoped_value_get(agent, iterable_root);
        if (auto e = agent_charge_bulk(agent, array_elements(agent.heap, Object::make(Tag::Array, source.handle())).vector.length)) {
          return Thrown{*e};
        }
      }
      return scoped_object_get(agent, collection).value();
    }
  }
  RootWord adder_root = scoped_root_value_word(agent, adder->value());
  QW_TRY_VOID(keyed_for_each_value(agent, iterable, [&](Value item, std::uint64_t) -> Completion<void> {
    // A scope for each item releases its roots before the next one, so they do not pile up over a
    // long iterable.
    RootScope entry(agent);
    Value args[2] = {item, Value::undefined()};
    std::size_t count = 1;
    if (c.entries) {
      if (!item.is_object()) return Thrown{type_error(agent, "Invalid iterator next return value")};
      ScopedIndex item_root = scoped_root_object(agent, object_of(item));
      QW_TRY(k, get_try_first(agent, object_of(item), PropertyKey::integer(0)));
      // Reading index 1 may run a getter, so the key is rooted meanwhile. The key is read before
      // the value, an order user code can observe.
      RootWord k_root = scoped_root_value_word(agent, k);
      QW_TRY(v, get_try_first(agent, scoped_object_get(agent, item_root), PropertyKey::integer(1)));
      args[0] = scoped_value_get(agent, k_root);
      args[1] = v;
      count = 2;
    }
    CallableValue f = CallableValue::unchecked(scoped_value_get(agent, adder_root));
    // With entries, the item ["a", 1] calls the adder with "a" and 1; without, the item 5 calls it
    // with 5 alone. The adder's result is ignored, but a throw ends the construction.
    QW_TRY_VOID(call_function_checked(agent, f, scoped_object_get(agent, collection).value(), ArgumentsList(args, count)));
    return {};
  }));
  return scoped_object_get(agent, collection).value();
}

}  // namespace kelvo
