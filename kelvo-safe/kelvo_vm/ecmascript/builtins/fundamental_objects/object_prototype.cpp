#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/object_prototype.h"

#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/property_cache.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"

namespace kelvo {

namespace {

Object as_object(Value v) { return Object::make(v.tag(), v.handle()); }

constexpr PropertyKey kToStringTagKey = PropertyKey::from_value_unchecked(
    Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::ToStringTag)));

// Steps 1 to 3 shared by hasOwnProperty and propertyIsEnumerable: the key
// first (the this value rooted across its conversion), then ToObject of the
// this value, then the full [[GetOwnProperty]].
Completion<std::optional<PropertyDescriptor>> own_property_of_this(Agent& agent, Value this_value,
                                                                   ArgumentsList arguments) {
  Value v = arguments.empty() ? Value::undefined() : arguments[0];
  RootScope scope(agent);
  RootWord this_root = scoped_root_value_word(agent, this_value);
  std::optional<PropertyKey> fast = primitive_try_to_property_key(agent, v);
  RootWord key_root;
  if (fast) {
    key_root = scoped_root_single_property_key(agent, *fast);
  } else {
    QW_TRY(key, to_property_key(agent, v));
    key_root = scoped_root_single_property_key(agent, key);
  }
  QW_TRY(o, to_object(agent, scoped_value_get(agent, this_root)));
  return object_internal_get_own_property(agent, o, scoped_key_read(agent, key_root));
}

// The tag a this value's kind gives before Symbol.toStringTag is read, as
// the handle of its predefined string: no text is looked up per call.
std::uint32_t primitive_tag(Value v) {
  if (v.tag() == Tag::Boolean) return kStrObjectBoolean;
  if (v.is_string()) return kStrObjectString;
  if (v.is_number()) return kStrObjectNumber;
  return kStrObjectObject;
}

// IsArray over the proxy chain; a revoked proxy throws.
Completion<std::uint32_t> proxy_tag(Agent& agent, Object proxy) {
  Object target = proxy;
  while (target.tag() == Tag::Proxy) {
    QW_TRY(parts, proxy_get_target_and_handler(agent, target));
    target = parts.target;
  }
  if (target.tag() == Tag::Array) return kStrObjectArray;
  if (target.value().is_callable()) return kStrObjectFunction;
  return kStrObjectObject;
}

Completion<std::uint32_t> builtin_tag(Agent& agent, Value v) {
  if (!v.is_object()) return primitive_tag(v);
  Tag t = v.tag();
  // The function kinds; the proxy revoker kind takes the default tag.
  if (is_function_tag(t) && t != Tag::BuiltinProxyRevokerFunction) return kStrObjectFunction;
  switch (t) {
    case Tag::Arguments:
      return kStrObjectArguments;
    case Tag::Array:
      return kStrObjectArray;
    case Tag::Date:
      return kStrObjectDate;
    case Tag::Error:
      return kStrObjectError;
    case Tag::RegExp:
      return kStrObjectRegExp;
    case Tag::PrimitiveObject:
      return primitive_tag(agent.heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(v.handle())).value);
    case Tag::Proxy:
      return proxy_tag(agent, as_object(v));
    case Tag::EmbedderObject:
      fatal_not_implemented();
    default:
      return kStrObjectObject;
  }
}

}  // namespace

Completion<void> delete_property_or_throw(Agent& agent, Object object, PropertyKey key) {
  QW_TRY(deleted, object_internal_delete(agent, object, key));
  if (!deleted) return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Failed to delete property")};
  return {};
}

namespace behaviours {

Completion<Value> Object_prototype_hasOwnProperty(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(descriptor, own_property_of_this(agent, this_value, arguments));
  return Value::boolean(descriptor.has_value());
}

Completion<Value> Object_prototype_propertyIsEnumerable(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(descriptor, own_property_of_this(agent, this_value, arguments));
  return Value::boolean(descriptor && descriptor->is_enumerable());
}

Completion<Value> Object_prototype_isPrototypeOf(Agent& agent, Value this_value, ArgumentsList arguments) {
  Value v = arguments.empty() ? Value::undefined() : arguments[0];
  if (!v.is_object()) return Value::boolean(false);
  QW_TRY(o, to_object(agent, this_value));
  RootScope scope(agent);
  std::optional<ScopedIndex> o_root;
  Object current = as_object(v);
  for (;;) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    Object prototype;
    TryResult<Object> fast = o_root ? TryResult<Object>::cannot_answer() : object_try_get_prototype_of(agent, current);
    if (fast.kind() == TryResult<Object>::Kind::Answer) {
      prototype = fast.value();
    } else if (fast.kind() == TryResult<Object>::Kind::Thrown) {
      return Thrown{fast.error()};
    } else {
      // From the first proxy on, user code may run: the this object is kept.
      if (!o_root) o_root = scoped_root_object(agent, o);
      QW_TRY(full, object_internal_get_prototype_of(agent, current));
      prototype = full;
      o = scoped_object_get(agent, *o_root);
    }
    if (prototype.is_none()) return Value::boolean(false);
    if (object_eq(prototype, o)) return Value::boolean(true);
    current = prototype;
  }
}

Completion<Value> Object_prototype_toLocaleString(Agent& agent, Value this_value, ArgumentsList) {
  return invoke_method(agent, this_value, property_key_from_text(agent.heap, "toString"), ArgumentsList());
}

Completion<Value> Object_prototype_valueOf(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(o, to_object(agent, this_value));
  return o.value();
}

Completion<Value> Object_prototype_toString(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.is_undefined()) return Value::heap(Tag::String, kStrObjectUndefined);
  if (this_value.is_null()) return Value::heap(Tag::String, kStrObjectNull);
  QW_TRY(tag_string, builtin_tag(agent, this_value));
  // Symbol.toStringTag through its lookup cache, which the agent keeps: for
  // the kinds whose cached reads answer it, a base of a shape the cache
  // knows answers without walking its chain (the empty word for a getter or
  // an unknown shape), and a number, string, array or function of a shape it
  // does not know yet gets the recording lookup; the walk of any other
  // primitive's prototype is answered by the cache. Objects of the other
  // kinds (a Map, whose prototype holds its tag, a Date) take the walk alone.
  const Tag t = this_value.tag();
  const bool cached_read = t == Tag::Object || t == Tag::Arguments || t == Tag::Array || is_function_tag(t) ||
                           this_value.is_number() || this_value.is_string();
  CacheHandle cache;
  Value tag;
  if (cached_read || !this_value.is_object()) cache = property_lookup_cache_for_key(agent, kToStringTagKey);
  if (cached_read) {
    tag = cached_property_read(agent, this_value, kToStringTagKey, cache);
    if (tag.is_empty()) tag = vm_cached_read_fill(agent, this_value, kToStringTagKey, cache);
  }
  if (tag.is_empty()) {
    Object holder = this_value.is_object() ? as_object(this_value) : primitive_prototype(agent, this_value);
    TryResult<TryGetResult> fast = object_try_get(agent, holder, kToStringTagKey, cache);
    if (fast.kind() == TryResult<TryGetResult>::Kind::Thrown) return Thrown{fast.error()};
    if (fast.kind() == TryResult<TryGetResult>::Kind::Answer && fast.value().kind != TryGetResult::Kind::Getter &&
        fast.value().kind != TryGetResult::Kind::Proxy) {
      if (fast.value().kind == TryGetResult::Kind::Value) tag = fast.value().value;
    } else {
      // A getter or a proxy runs with the object (a primitive's new wrapper)
      // as its receiver.
      QW_TRY(receiver, to_object(agent, this_value));
      QW_TRY(read, object_internal_get(agent, receiver, kToStringTagKey, receiver.value()));
      tag = read;
    }
  }
  if (!tag.is_string()) return Value::heap(Tag::String, tag_string);
  RootScope scope(agent);
  RootWord tag_root = scoped_root_value_word(agent, tag);
  Value open = string_from_static(agent.heap, "[object ");
  RootWord open_root = scoped_root_value_word(agent, open);
  Value close = string_from_static(agent.heap, "]");
  Value parts[3] = {scoped_value_get(agent, open_root), scoped_value_get(agent, tag_root), close};
  if (auto e = string_concat_check_lengths(agent, parts)) return Thrown{*e};
  return string_concat(agent.heap, string_concat(agent.heap, parts[0], parts[1]), parts[2]);
}

}  // namespace behaviours

}  // namespace kelvo
