#include "kelvo-safe/kelvo_vm/ecmascript/builtins/structured_data/json_object/json_object.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/structured_data/json_object/json_parser.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

Value argument(ArgumentsList arguments, std::size_t i) {
  return i < arguments.size() ? arguments[i] : Value::undefined();
}

Object as_object(Value v) { return Object::make(v.tag(), v.handle()); }

constexpr PropertyKey kEmptyKey = PropertyKey::from_value_unchecked(kEmptyString);

Object running_object_prototype(Agent& agent) {
  return realm_intrinsic_default_prototype(agent.heap.get(agent_current_realm(agent)).intrinsics,
                                           PrototypeIntrinsicId::ObjectPrototype);
}

Thrown stack_overflow(Agent& agent) { return Thrown{throw_stack_overflow_error(agent)}; }

// IsArray: an Array, or a proxy whose target chain ends in one; a revoked
// proxy on the way is TypeError "Proxy target is missing".
Completion<bool> is_array_standin(Agent& agent, Value v) {
  while (v.tag() == Tag::Proxy) {
    QW_TRY(parts, proxy_get_target_and_handler(agent, as_object(v)));
    v = parts.target.value();
  }
  return v.tag() == Tag::Array;
}

// --- The reviver walk ------------------------------------------------------

// InternalizeJSONProperty(holder, name, reviver): the holder, the name and
// the reviver are rooted by the caller.
Completion<Value> internalize(Agent& agent, ScopedIndex holder, RootWord name, RootWord reviver) {
  if (agent_native_stack_exhausted(agent)) return stack_overflow(agent);
  RootScope scope(agent);
  QW_TRY(val, get_try_first(agent, scoped_object_get(agent, holder), scoped_key_read(agent, name)));
  RootWord val_root = scoped_root_value_word(agent, val);
  if (val.is_object()) {
    ScopedIndex object = scoped_root_object(agent, as_object(val));
    // One element or member: the reviver's answer replaces it, undefined
    // deletes it; a refusal of either is ignored.
    auto revive = [&](PropertyKey key) -> Completion<void> {
      RootScope element_scope(agent);
      RootWord key_root = scoped_root_single_property_key(agent, key);
      QW_TRY(element, internalize(agent, object, key_root, reviver));
      Object target = scoped_object_get(agent, object);
      if (element.is_undefined()) {
        QW_TRY(deleted, object_internal_delete(agent, target, scoped_key_read(agent, key_root)));
        (void)deleted;
      } else {
        QW_TRY(defined, object_internal_define_own_property(agent, target, scoped_key_read(agent, key_root),
                                                            PropertyDescriptor::data(element, true, true, true)));
        (void)defined;
      }
      return {};
    };
    QW_TRY(array, is_array_standin(agent, val));
    if (array) {
      QW_TRY(length, length_of_array_like(agent, scoped_object_get(agent, object)));
      for (std::uint64_t i = 0; i < length; ++i) {
        QW_TRY_VOID(revive(PropertyKey::integer(static_cast<std::int64_t>(i))));
      }
    } else {
      QW_TRY(keys, enumerable_own_string_keys(agent, object));
      std::uint32_t list = scoped_root_property_key(agent, std::move(keys));
      std::uint32_t count = scoped_key_vec_len(agent, list);
      for (std::uint32_t i = 0; i < count; ++i) QW_TRY_VOID(revive(scoped_key_vec_get(agent, list, i)));
    }
  }
  Value args[2] = {property_key_into_value(agent.heap, scoped_key_read(agent, name)), scoped_value_get(agent, val_root)};
  FunctionValue f = FunctionValue::unchecked(scoped_value_get(agent, reviver));
  return call_function_checked(agent, f, scoped_object_get(agent, holder).value(), ArgumentsList(args, 2));
}

}  // namespace

namespace behaviours {

Completion<Value> JSON_parse(Agent& agent, Value, ArgumentsList arguments) {
  RootScope scope(agent);
  RootWord reviver = scoped_root_value_word(agent, argument(arguments, 1));
  QW_TRY(text, to_string(agent, argument(arguments, 0)));
  // A private copy: making the result's strings may move the text's record.
  std::string bytes(string_bytes(agent.heap, text));
  QW_TRY(value, json_parse_text(agent, bytes));
  std::string().swap(bytes);
  if (!value_to_function(scoped_value_get(agent, reviver))) return value;
  Object root = Object::make(Tag::Object, ordinary_object_create_empty(agent, running_object_prototype(agent)).raw());
  QW_TRY_VOID(define_property_or_throw(agent, root, kEmptyKey, value));
  ScopedIndex holder = scoped_root_object(agent, root);
  RootWord name = scoped_root_single_property_key(agent, kEmptyKey);
  return internalize(agent, holder, name, reviver);
}

}  // namespace behaviours

}  // namespace kelvo
