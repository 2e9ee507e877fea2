// Object environments: bindings that are the properties of a binding object
// (the global object's part of a global environment, a with statement's object).
#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

// The fault decides both the error type and the text, so callers need to pass just the fault and
// the name.
Value binding_fault_error(Agent& agent, BindingFault fault, Value name) {
  ErrorKind kind = binding_fault_is_type_error(fault) ? ErrorKind::TypeError : ErrorKind::ReferenceError;
  return error_from_owned_message(agent, kind, binding_fault_message(fault, string_as_wtf8(agent, name)));
}

Value throw_define_property_failed(Agent& agent) {
  return error_from_static_message(agent, ErrorKind::TypeError, "Failed to defined property on object");
}

// Turns a refused definition, which the internal method reports as false, into a TypeError. A
// throw from the object itself is passed on unchanged.
Completion<void> define_property_or_throw_rooted(Agent& agent, Object object, PropertyKey key,
                                                 const PropertyDescriptor& descriptor) {
  RootScope scope(agent);
  RootWord k = scoped_root_single_property_key(agent, key);
  QW_TRY(ok, object_internal_define_own_property(agent, object, scoped_key_read(agent, k), descriptor));
  if (!ok) return Thrown{throw_define_property_failed(agent)};
  return {};
}

// The form of define_property_or_throw_rooted that runs no script code. It keeps three outcomes
// apart: done, thrown, and cannot answer, where the last tells the caller to use the full form. A
// false result counts as thrown, not as cannot answer.
TryResult<Done> create_data_property_or_throw(Agent& agent, Object object, PropertyKey key,
                                              const PropertyDescriptor& descriptor) {
  TryResult<bool> r = object_try_define_own_property(agent, object, key, descriptor);
  if (r.kind() == TryResult<bool>::Kind::Thrown) return TryResult<Done>::thrown(r.error());
  if (r.kind() == TryResult<bool>::Kind::CannotAnswer) return TryResult<Done>::cannot_answer();
  if (!r.value()) return TryResult<Done>::thrown(throw_define_property_failed(agent));
  return TryResult<Done>::answer(Done{});
}

// The with flag decides whether has-binding checks consult @@unscopables. The global environment's
// object part is made without naming the flag, and every object environment gets kind 5.
EnvironmentHandle new_object_environment(Heap& heap, Object binding_object, EnvironmentHandle outer, bool with) {
  if (heap.object_environments.size() >= std::numeric_limits<std::uint32_t>::max()) fatal_arithmetic_overflow();
  BaseIndex<ObjectEnvironmentRecord> h = heap.push(ObjectEnvironmentRecord{outer, binding_object, with});
  return EnvironmentHandle{5, h.raw()};
}

// Requires kind 5 and a nonzero handle; other handles become ~0u and fail the bounds check.
// Callers copy the fields they need before running object operations, so they do not depend on the
// reference staying valid.
ObjectEnvironmentRecord& object_env_record(Heap& heap, EnvironmentHandle env) {
  const std::uint32_t slot =
      env.kind == 5 && env.handle != 0 ? heap.slot_of(HeapKind::ObjectEnvironments, env.handle) : ~0u;
  if (slot >= heap.object_environments.size()) engine_fatal("Invalid environment handle");
  return heap.object_environments[slot];
}

namespace {

// A plain object answers HasProperty and Get from its shape and storage.
bool plain_binding_object(Object o) { return o.tag() == Tag::Object; }

}  // namespace

namespace {

PropertyKey unscopables_key() {
  // A well-known symbol's enum value doubles as its heap handle, so the key can be built without a
  // lookup. The unchecked constructor suits this because a symbol is already a property key.
  return PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Unscopables)));
}

// A with record's name the object has: whether @@unscopables leaves it
// visible, without script code (a getter or a proxy on the way cannot
// answer).
TryResult<bool> with_name_visible_try(Agent& agent, Object binding, PropertyKey key) {
  using R = TryResult<bool>;
  // Reduces a property read to a value, a throw or cannot answer. An accessor without a getter
  // counts as undefined, and whatever is left, such as a getter or a proxy, needs the full form.
  auto read = [&](Object o, PropertyKey k) -> TryResult<Value> {
    TryResult<TryGetResult> got = object_try_get(agent, o, k);
    if (got.kind() == TryResult<TryGetResult>::Kind::Thrown) return TryResult<Value>::thrown(got.error());
    if (got.kind() == TryResult<TryGetResult>::Kind::CannotAnswer) return TryResult<Value>::cannot_answer();
    if (got.value().kind == TryGetResult::Kind::Value) return TryResult<Value>::answer(got.value().value);
    if (got.value().kind == TryGetResult::Kind::Unset) return TryResult<Value>::answer(Value::undefined());
    return TryResult<Value>::cannot_answer();
  };
  TryResult<Value> unscopables = read(binding, unscopables_key());
  if (unscopables.kind() == TryResult<Value>::Kind::Thrown) return R::thrown(unscopables.error());
  if (unscopables.kind() == TryResult<Value>::Kind::CannotAnswer) return R::cannot_answer();
  const Value u = unscopables.value();
  // Without an unscopables object nothing is hidden, so the name is visible.
  if (!u.is_object()) return R::answer(true);
  TryResult<Value> blocked = read(Object::make(u.tag(), u.handle()), key);
  if (blocked.kind() == TryResult<Value>::Kind::Thrown) return R::thrown(blocked.error());
  if (blocked.kind() == TryResult<Value>::Kind::CannotAnswer) return R::cannot_answer();
  // A truthy entry hides the name. Array.prototype's list marks values as true, so inside a with
  // statement on an array the name values is not bound here and the search moves outward.
  return R::answer(!to_boolean(agent.heap, blocked.value()));
}

}  // namespace

// Answers without script code, first whether the property exists and then, for a with record,
// whether it is hidden. A name that is absent gives false without reading @@unscopables.
TryResult<bool> object_env_has_binding_try(Agent& agent, EnvironmentHandle env, Value name) {
  const ObjectEnvironmentRecord& record = object_env_record(agent.heap, env);
  // The object and the flag are copied out before the property query, so nothing later reads
  // through the record reference.
  Object binding = record.binding_object;
  const bool with = record.is_with_environment;
  TryResult<TryHasResult> has = object_try_has_property(agent, binding, binding_name_key(name));
  switch (has.kind()) {
    case TryResult<TryHasResult>::Kind::Thrown: return TryResult<bool>::thrown(has.error());
    case TryResult<TryHasResult>::Kind::CannotAnswer: return TryResult<bool>::cannot_answer();
    case TryResult<TryHasResult>::Kind::Answer: break;
  }
  // A proxy on the prototype chain may have a has trap, which this form must not run.
  if (has.value().kind == TryHasResult::Kind::ProxyMet) return TryResult<bool>::cannot_answer();
  const bool found = has.value().kind == TryHasResult::Kind::Found;
  if (!found || !with) return TryResult<bool>::answer(found);
  return with_name_visible_try(agent, binding, binding_name_key(name));
}

// Tries the form without script code first and falls back when it cannot answer. The fallback
// starts again from HasProperty, which is sound because the first attempt ran no script code.
Completion<bool> object_env_has_binding(Agent& agent, EnvironmentHandle env, Value name) {
  TryResult<bool> quick = object_env_has_binding_try(agent, env, name);
  if (quick.kind() == TryResult<bool>::Kind::Answer) return quick.value();
  if (quick.kind() == TryResult<bool>::Kind::Thrown) return Thrown{quick.error()};
  const ObjectEnvironmentRecord& record = object_env_record(agent.heap, env);
  // Read before the internal methods run, since the record reference is not renewed after them.
  const bool with = record.is_with_environment;
  RootScope scope(agent);
  // HasProperty may run a proxy trap, so the object and the name are rooted and read back for
  // every later step.
  ScopedIndex b = scoped_root_object(agent, record.binding_object);
  RootWord n = scoped_root_value_word(agent, name);
  QW_TRY(found,
         object_internal_has_property(agent, scoped_object_get(agent, b), binding_name_key(scoped_value_get(agent, n))));
  if (!found || !with) return found;
  // HasBinding of a with record: a name its @@unscopables marks is not
  // bound here.
  Object o = scoped_object_get(agent, b);
  // The binding object is also the receiver, so a getter for @@unscopables sees the object named
  // in the with statement as its this value.
  QW_TRY(unscopables, object_internal_get(agent, o, unscopables_key(), o.value()));
  if (!unscopables.is_object()) return true;
  Object u = Object::make(unscopables.tag(), unscopables.handle());
  // The unscopables object is its own receiver here; the binding object plays no part in this
  // second read.
  QW_TRY(blocked, object_internal_get(agent, u, binding_name_key(scoped_value_get(agent, n)), unscopables));
  return !to_boolean(agent.heap, blocked);
}

namespace {

// New bindings start as undefined, and deletable is the one attribute the caller chooses. Both
// create functions use this, so the quick and the full form make the same property.
PropertyDescriptor binding_descriptor(bool deletable) {
  return PropertyDescriptor::data(Value::undefined(), true, true, deletable);
}

}  // namespace

// Defines the property without running script code. On cannot answer, the caller has to go on to
// object_env_create_mutable_binding.
TryResult<Done> object_env_create_mutable_binding_try(Agent& agent, EnvironmentHandle env, Value name, bool deletable) {
  Object binding = object_env_record(agent.heap, env).binding_object;
  return create_data_property_or_throw(agent, binding, binding_name_key(name), binding_descriptor(deletable));
}

// Defines the property even if one of that name exists; whether that is allowed is up to the
// object, and a refusal becomes a TypeError. No has-binding test is made first.
Completion<void> object_env_create_mutable_binding(Agent& agent, EnvironmentHandle env, Value name, bool deletable) {
  Object binding = object_env_record(agent.heap, env).binding_object;
  return define_property_or_throw_rooted(agent, binding, binding_name_key(name), binding_descriptor(deletable));
}

TryResult<Done> object_env_set_mutable_binding_try(Agent& agent, EnvironmentHandle env, Value name, Value value,
                                                   bool strict, CacheHandle cache) {
  // Called for its check alone: from_raw on the next step takes the bare handle and drops the
  // kind, so a handle of another kind has to be stopped here.
  object_env_record(agent.heap, env);
  TryResult<SetOutcome> r = object_environment_set_mutable_binding(
      agent, BaseIndex<ObjectEnvironmentRecord>::from_raw(env.handle), name, value, cache, strict);
  switch (r.kind()) {
    case TryResult<SetOutcome>::Kind::Thrown: return TryResult<Done>::thrown(r.error());
    case TryResult<SetOutcome>::Kind::CannotAnswer: return TryResult<Done>::cannot_answer();
    case TryResult<SetOutcome>::Kind::Answer: break;
  }
  // A setter or a proxy needs script code: the full form runs it (the try
  // form changed nothing).
  SetOutcome::Kind k = r.value().kind;
  if (k == SetOutcome::Kind::CallSetter || k == SetOutcome::Kind::ProxyReached) return TryResult<Done>::cannot_answer();
  return TryResult<Done>::answer(Done{});
}

// Checks that the property still exists and then sets it, with strict deciding whether a failure
// is reported. If x has been deleted by the time of an assignment, strict code gets an error,
// while sloppy code goes on to the set and may create x again.
Completion<void> object_env_set_mutable_binding(Agent& agent, EnvironmentHandle env, Value name, Value value,
                                                bool strict) {
  RootScope scope(agent);
  ScopedIndex b = scoped_root_object(agent, object_env_record(agent.heap, env).binding_object);
  RootWord n = scoped_root_value_word(agent, name);
  // The value is rooted along with the object and the name, since the existence check may run
  // script code before the value is stored.
  RootWord v = scoped_root_value_word(agent, value);
  QW_TRY(still_exists,
         object_internal_has_property(agent, scoped_object_get(agent, b), binding_name_key(scoped_value_get(agent, n))));
  // The existence test runs in sloppy code too, because a proxy can observe it; just the error
  // depends on strict.
  if (!still_exists && strict) {
    Value place = string_from_text(agent.heap, value_fallback_description(agent.heap, scoped_object_get(agent, b).value()));
    return Thrown{throw_property_missing_error(agent, place, binding_name_key(scoped_value_get(agent, n)))};
  }
  Object o = scoped_object_get(agent, b);
  // The binding object is passed as receiver, so a setter gets it as this and a new property lands
  // on it.
  QW_TRY(ok, object_internal_set(agent, o, binding_name_key(scoped_value_get(agent, n)), scoped_value_get(agent, v),
                                 o.value()));
  // A refused write, for example to a read-only property, is dropped silently in sloppy code.
  if (!ok && strict) return Thrown{throw_cannot_set_property_key(agent, binding_name_key(scoped_value_get(agent, n)))};
  return {};
}

namespace {

// Shared by the quick and the full read, so a missing name gives the same error whichever form
// handled it.
Value missing_binding_error(Agent& agent, Value name) {
  return throw_property_missing_error(agent, string_from_text(agent.heap, "object"), binding_name_key(name));
}

}  // namespace

// Reads a plain object's property in two steps, existence and then value, because an absent name
// must be told apart from a property that holds undefined. An absent name throws in strict code
// and reads as undefined otherwise.
TryResult<Value> object_env_get_binding_value_try(Agent& agent, EnvironmentHandle env, Value name, bool strict,
                                                  CacheHandle cache) {
  using R = TryResult<Value>;
  Object binding = object_env_record(agent.heap, env).binding_object;
  // Other kinds of object may have their own internal methods, so they go straight to
  // object_env_get_binding_value.
  if (!plain_binding_object(binding)) return R::cannot_answer();
  TryResult<TryHasResult> has = object_try_has_property(agent, binding, binding_name_key(name), cache);
  if (has.kind() == TryResult<TryHasResult>::Kind::Thrown) return R::thrown(has.error());
  // The order of the tests matters: has.value() may be read once a throw and cannot answer are
  // both ruled out.
  if (has.kind() == TryResult<TryHasResult>::Kind::CannotAnswer || has.value().kind == TryHasResult::Kind::ProxyMet) {
    return R::cannot_answer();
  }
  if (has.value().kind == TryHasResult::Kind::Absent) {
    if (strict) return R::thrown(missing_binding_error(agent, name));
    return R::answer(Value::undefined());
  }
  // The same cache handle serves the existence check and this read, as both concern one name on
  // one object.
  TryResult<TryGetResult> got = object_try_get(agent, binding, binding_name_key(name), cache);
  if (got.kind() == TryResult<TryGetResult>::Kind::Thrown) return R::thrown(got.error());
  if (got.kind() == TryResult<TryGetResult>::Kind::CannotAnswer) return R::cannot_answer();
  const TryGetResult& g = got.value();
  if (g.kind == TryGetResult::Kind::Value) return R::answer(g.value);
  // An accessor without a getter reads undefined; a getter or a proxy
  // needs script code.
  if (g.kind == TryGetResult::Kind::Unset) return R::answer(Value::undefined());
  return R::cannot_answer();
}

// The full form, in which proxies and getters may run. The existence check and the read are
// separate operations, so script code run by the first can remove the property, and the read then
// follows the object's ordinary result for a missing one.
Completion<Value> object_env_get_binding_value(Agent& agent, EnvironmentHandle env, Value name, bool strict) {
  RootScope scope(agent);
  ScopedIndex b = scoped_root_object(agent, object_env_record(agent.heap, env).binding_object);
  RootWord n = scoped_root_value_word(agent, name);
  QW_TRY(found,
         object_internal_has_property(agent, scoped_object_get(agent, b), binding_name_key(scoped_value_get(agent, n))));
  if (!found) {
    if (strict) return Thrown{missing_binding_error(agent, scoped_value_get(agent, n))};
    return Value::undefined();
  }
  Object o = scoped_object_get(agent, b);
  // The object is read from its root after the existence check and used as its own receiver, so a
  // getter sees the binding object as this.
  return object_internal_get(agent, o, binding_name_key(scoped_value_get(agent, n)), o.value());
}

}  // namespace kelvo
