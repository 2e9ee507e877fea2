// GetValue and PutValue over the six reference variants.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/reference_ops.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

using Fast = FastReferenceOutcome;

// Shared by private_read and private_write. A base that is not an object, a name the object
// doesn't carry and a field still waiting for its initializer all report this same text.
constexpr std::string_view kNotTheRightClass = "can't access private field or method: object is not the right class";

// Only builds the error value. The fast forms wrap it in Fast::thrown and the full forms in
// Thrown, so nothing is raised here.
Value not_defined_error(Agent& agent, Value name) {
  return error_from_owned_message(agent, ErrorKind::ReferenceError, string_as_wtf8(agent, name) + " is not defined");
}
Value undeclared_assignment_error(Agent& agent, Value name) {
  return error_from_owned_message(agent, ErrorKind::ReferenceError,
                                  "Cannot assign to undeclared variable '" + string_as_wtf8(agent, name) + "'.");
}

// reference_put_value asks this when it rebuilds an expression reference, because the super forms
// carry a separate this value that the rebuilt reference must keep.
bool is_super(const Reference& r) {
  ReferenceVariant v = reference_variant(r);
  return v == ReferenceVariant::Super || v == ReferenceVariant::SuperExpression;
}

// Reuses the tag and handle without checking them, so the caller must have tested is_object()
// first.
Object object_of(Value v) { return Object::make(v.tag(), v.handle()); }

// Maps a non-calling attempt onto the fast outcome. CannotAnswer is not an error: it leaves the
// switch and becomes needs_full, which sends the operation to the full form.
Fast fast_of(const TryResult<Value>& r) {
  switch (r.kind()) {
    case TryResult<Value>::Kind::Answer: return Fast::answer(r.value());
    case TryResult<Value>::Kind::Thrown: return Fast::thrown(r.error());
    case TryResult<Value>::Kind::CannotAnswer: break;
  }
  return Fast::needs_full();
}
// A finished write has no result of its own, so undefined stands in as the answer.
Fast fast_of(const TryResult<Done>& r) {
  switch (r.kind()) {
    case TryResult<Done>::Kind::Answer: return Fast::answer(Value::undefined());
    case TryResult<Done>::Kind::Thrown: return Fast::thrown(r.error());
    case TryResult<Done>::Kind::CannotAnswer: break;
  }
  return Fast::needs_full();
}

// What a private read finds without calling anything: the value, an
// error, or the getter to call (in `value`, kind NeedsFull).
struct PrivateRead {
  Fast outcome;
  // Meaningful only when the outcome is NeedsFull. On the other paths it is a default Value and
  // must not be called.
  Value getter;
};
// Looks the name up on the object itself and sorts the result into a plain field, a method, or an
// accessor. Both the fast and the full read go through here, so their errors match. The fast read
// drops the getter, and the full read repeats the lookup to obtain it and call it.
PrivateRead private_read(Agent& agent, Value base, PropertyKey key) {
  if (!base.is_object()) return {Fast::thrown(type_error(agent, kNotTheRightClass)), Value()};
  Object o = object_of(base);
  // Tested before the lookup because private_element_find returns nothing for a proxy, which would
  // otherwise be reported as an object of the wrong class.
  if (o.tag() == Tag::Proxy) return {Fast::thrown(proxy_private_access_error(agent)), Value()};
  std::optional<PrivateElementSlot> e = private_element_find(agent, o, key);
  // A field whose initializer has not run yet has no value: it is not
  // there for the reads of earlier initializers.
  if (!e || (!e->descriptor && e->value.is_empty())) return {Fast::thrown(type_error(agent, kNotTheRightClass)), Value()};
  // An element without a descriptor is a plain field, and its stored value is the answer.
  if (!e->descriptor) return {Fast::answer(e->value), Value()};
  std::uint8_t k = e->descriptor->kind;
  if (!descriptor_is_accessor(k)) {
    // A data element that has a descriptor is handled as a private method, which must be neither
    // writable nor enumerable. Anything else means the element table is corrupt, so execution
    // stops.
    if (descriptor_is_writable_data(k) || descriptor_is_enumerable(k)) fatal_unreachable();
    return {Fast::answer(e->value), Value()};
  }
  // An accessor with only a setter makes the read a TypeError, unlike an ordinary property, where
  // a missing getter reads as undefined.
  if (!descriptor_has_getter(k)) {
    return {Fast::thrown(type_error(agent, "can't access private field or method: field was defined without a getter")),
            Value()};
  }
  return {Fast::needs_full(), e->descriptor->first};
}

// What a private write does without calling anything: done, an error, or
// the setter to call.
struct PrivateWrite {
  Fast outcome;
  // Filled only when the outcome is NeedsFull, just as the getter is in PrivateRead.
  Value setter;
};
// Takes an Object, so callers deal with primitive bases beforehand. A private write never adds an
// element: it overwrites an existing field, hands back a setter, or fails.
PrivateWrite private_write(Agent& agent, Object o, PropertyKey key, Value value) {
  if (o.tag() == Tag::Proxy) return {Fast::thrown(proxy_private_access_error(agent)), Value()};
  std::optional<PrivateElementSlot> e = private_element_find(agent, o, key);
  // A field without a value yet counts as absent, so assigning to it before its initializer has
  // run throws instead of filling it early.
  if (!e || (!e->descriptor && e->value.is_empty())) return {Fast::thrown(type_error(agent, kNotTheRightClass)), Value()};
  if (!e->descriptor) {
    // Writes straight into the slot the lookup just found. Nothing runs between the two steps that
    // could move the slot, so a refusal here is treated as a broken invariant.
    if (!ordinary_try_set_slot(agent.heap, e->storage, e->slot, value)) fatal_unreachable();
    return {Fast::answer(Value::undefined()), Value()};
  }
  std::uint8_t k = e->descriptor->kind;
  if (!descriptor_is_accessor(k)) {
    if (descriptor_is_writable_data(k) || descriptor_is_enumerable(k)) fatal_unreachable();
    // Methods are fixed once installed. Assigning to one throws whether or not the code is strict,
    // as strictness is not consulted here.
    return {Fast::thrown(type_error(agent, "cannot assign to private method")), Value()};
  }
  if (!descriptor_has_setter(k)) return {Fast::thrown(type_error(agent, "setting getter-only private field")), Value()};
  // Which half of the descriptor holds the setter depends on the kind, whereas private_read takes
  // the getter from `first` in every case.
  return {Fast::needs_full(), k >= 20 ? e->descriptor->second : e->descriptor->first};
}

// The key of an expression reference without running code: none when the
// key value needs ToPrimitive or an allocation.
std::optional<PropertyKey> quick_key(Agent& agent, Value key) {
  // Converting an object key may call its toString or valueOf, so it is turned away before the
  // conversion is tried.
  if (key.is_object()) return std::nullopt;
  return primitive_try_to_property_key(agent, key);
}

// Shared by all four property variants once the key is known. `base` is where the lookup starts
// and `receiver` is the this value; they differ for super references.
Fast fast_property_get(Agent& agent, Value base, PropertyKey key, Value receiver, CacheHandle cache) {
  if (key.is_private_name()) {
    // The getter found here is discarded. NeedsFull leads to property_get_full, which repeats the
    // private lookup and makes the call.
    PrivateRead r = private_read(agent, base, key);
    return r.outcome;
  }
  // Comes after the private branch, so a private name read from undefined or null gives the
  // wrong-class message and not this one.
  if (base.is_undefined() || base.is_null()) return Fast::thrown(throw_cannot_read_property(agent, key.as_value(), base));
  // Primitive bases read from their prototype with themselves as receiver;
  // strings answer their own keys in the full form.
  if (!base.is_object()) return Fast::needs_full();
  TryResult<TryGetResult> got = object_try_get(agent, object_of(base), key, cache);
  if (got.kind() == TryResult<TryGetResult>::Kind::Thrown) return Fast::thrown(got.error());
  if (got.kind() == TryResult<TryGetResult>::Kind::CannotAnswer) return Fast::needs_full();
  switch (got.value().kind) {
    case TryGetResult::Kind::Unset: return Fast::answer(Value::undefined());
    case TryGetResult::Kind::Value: return Fast::answer(got.value().value);
    // Calling a getter can run script, so it is normally left to the full form. The typed array
    // shortcut needs receiver and base to be the same: in a super read the getter is found on one
    // object but must run against another, and the base's length would be the wrong answer.
    case TryGetResult::Kind::Getter:
      // A typed array's length answers from its record, without the call.
      if (receiver == base) {
        if (std::optional<Value> length = typed_array_length_through_getter(agent, base, got.value().value)) {
          return Fast::answer(*length);
        }
      }
      return Fast::needs_full();
    case TryGetResult::Kind::Proxy: return Fast::needs_full();
  }
  fatal_unreachable();
}

}  // namespace

// One text used with two error kinds: proxy_private_error makes a plain Error, while
// proxy_private_access_error makes the TypeError that private reads and writes use.
constexpr std::string_view kProxyPrivate =
    "can't access private field or method: proxy private fields are not supported yet";

Value proxy_private_error(Agent& agent) { return error_from_static_message(agent, ErrorKind::Error, kProxyPrivate); }

Value proxy_private_access_error(Agent& agent) {
  return error_from_static_message(agent, ErrorKind::TypeError, kProxyPrivate);
}

// Returns the error for the caller to throw. A key "x" on undefined gives "Cannot read property
// 'x' of undefined." A base that isn't null is printed as undefined, so callers must pass only
// those two.
Value throw_cannot_read_property(Agent& agent, Value key, Value base) {
  std::string text;
  // Symbols need their own branch because ToString throws on a symbol; the descriptive form gives
  // printable text instead.
  if (key.tag() == Tag::Symbol) {
    text = string_as_wtf8(agent, symbol_descriptive_string(agent, key));
  } else if (key.is_object()) {
    // An object key is described without converting it, since conversion could run its toString
    // while the error is still being built.
    text = value_fallback_description(agent.heap, key);
  } else {
    TryResult<Value> s = try_to_string(agent, key);
    text = s.kind() == TryResult<Value>::Kind::Answer ? string_as_wtf8(agent, s.value())
                                                       : value_fallback_description(agent.heap, key);
  }
  return error_from_owned_message(agent, ErrorKind::TypeError,
                                  "Cannot read property '" + text + "' of " +
                                      (base.is_null() ? "null" : "undefined") + ".");
}

// Searches the object's own storage only and never walks the prototype chain, since private names
// are not inherited. The result is empty for a proxy, for an object with no backing storage, and
// when no key matches.
std::optional<PrivateElementSlot> private_element_find(Agent& agent, Object object, PropertyKey name) {
  if (object.tag() == Tag::Proxy) return std::nullopt;
  std::optional<BaseIndex<ObjectRecord>> storage = object_get_backing_object(agent, object);
  if (!storage) return std::nullopt;
  PropertyStorageRef ref = shape_keys(agent.heap, *storage);
  // One index serves keys, values and descriptors alike. If the name is the third key, then i is
  // 2, the value comes from values[2] and the descriptor lookup uses 2 as well. private_write
  // later stores through that same slot number.
  for (std::uint32_t i = 0; i < ref.keys.size(); ++i) {
    if (ref.keys[i] != name) continue;
    PrivateElementSlot e{*storage, i, ref.values[i], std::nullopt};
    if (ref.descriptors) e.descriptor = ref.descriptors->find(i);
    return e;
  }
  return std::nullopt;
}

// Gives the receiver that goes with a reference. For a property it is the base, even a primitive
// one; for super it is the saved this value and not the object the lookup starts from.
Value get_this_value(Agent& agent, const Reference& r) {
  switch (reference_variant(r)) {
    case ReferenceVariant::Property:
    case ReferenceVariant::PropertyExpression: return reference_base(r);
    case ReferenceVariant::Super:
    case ReferenceVariant::SuperExpression: return reference_super_this(r);
    case ReferenceVariant::Variable: {
      EnvironmentHandle env = reference_environment(r);
      // A global environment (kind 3 in the table of reference_debug_text) is swapped for its
      // object part before the object environment test. In the other order it would miss that test
      // and end in the fatal call.
      if (env.kind == 3) env = global_env_object_part(agent.heap, env);
      if (env.kind == 5) return object_env_record(agent.heap, env).binding_object.value();
      // Separates a corrupt handle from a valid kind that has no this object. Declarative,
      // function and module environments pass this check but still end as fatal, so callers must
      // not ask for their this value.
      if (env.kind < 1 || env.kind > 5) engine_fatal("Invalid environment handle");
      break;
    }
    case ReferenceVariant::Unresolvable: break;
  }
  fatal_unreachable();
}

// --- Fast forms ------------------------------------------------------------------------

FastReferenceOutcome reference_get_value(Agent& agent, const Reference& r, CacheHandle cache) {
  // The fast read. It returns a value or an error when that needs no script, and NeedsFull
  // otherwise, in which case get_value does the whole read from the same reference, which is left
  // unchanged.
  switch (reference_variant(r)) {
    case ReferenceVariant::Unresolvable: return Fast::thrown(not_defined_error(agent, reference_name(r)));
    case ReferenceVariant::Variable:
      // Variable lookups use the cache kept in the reference itself; the `cache` argument serves
      // the property variants.
      return fast_of(environment_get_binding_value_try(agent, reference_environment(r), reference_name(r),
                                                       reference_is_strict(r), reference_cache(r)));
    case ReferenceVariant::Property:
    case ReferenceVariant::Super:
      return fast_property_get(agent, reference_base(r), reference_key(r), get_this_value(agent, r), cache);
    case ReferenceVariant::PropertyExpression:
    case ReferenceVariant::SuperExpression: {
      Value base = reference_base(r);
      // The base is checked before the key is converted, so reading from null with an object key
      // throws without running the key's toString. The message therefore uses the raw key value.
      if (base.is_undefined() || base.is_null()) {
        return Fast::thrown(throw_cannot_read_property(agent, reference_key_value(r), base));
      }
      std::optional<PropertyKey> key = quick_key(agent, reference_key_value(r));
      if (!key) return Fast::needs_full();
      return fast_property_get(agent, base, *key, get_this_value(agent, r), cache);
    }
  }
  fatal_unreachable();
}

// The fast write. The reference is not const because an expression key, once converted, is stored
// back into it. After NeedsFull the work belongs to put_value.
FastReferenceOutcome reference_put_value(Agent& agent, Reference& r, Value value, CacheHandle cache) {
  switch (reference_variant(r)) {
    case ReferenceVariant::Unresolvable: {
      // Strict code may not create a global by assignment. Sloppy code goes on and sets the name
      // on the global object, which creates the property if it doesn't exist.
      if (reference_is_strict(r)) return Fast::thrown(undeclared_assignment_error(agent, reference_name(r)));
      Object global = realm_global_object(agent, agent_current_realm(agent));
      TryResult<SetOutcome> set =
          object_try_set(agent, global, binding_name_key(reference_name(r)), value, global.value(), cache);
      if (set.kind() == TryResult<SetOutcome>::Kind::Thrown) return Fast::thrown(set.error());
      if (set.kind() == TryResult<SetOutcome>::Kind::CannotAnswer) return Fast::needs_full();
      SetOutcome::Kind k = set.value().kind;
      // A setter or a proxy trap would have to be called. Any other outcome, including a refused
      // write, counts as finished because this branch is only reached by sloppy code.
      if (k == SetOutcome::Kind::CallSetter || k == SetOutcome::Kind::ProxyReached) return Fast::needs_full();
      return Fast::answer(Value::undefined());
    }
    case ReferenceVariant::Variable:
      return fast_of(environment_set_mutable_binding_try(agent, reference_environment(r), reference_name(r), value,
                                                         reference_is_strict(r), reference_cache(r)));
    case ReferenceVariant::PropertyExpression:
    case ReferenceVariant::SuperExpression: {
      Value base = reference_base(r);
      // No error is built here. The full form runs to_object on the base before touching the key,
      // and the failure comes from there.
      if (base.is_undefined() || base.is_null()) return Fast::needs_full();
      std::optional<PropertyKey> key = quick_key(agent, reference_key_value(r));
      if (!key) return Fast::needs_full();
      bool strict = reference_is_strict(r);
      // Replaces the expression reference with its keyed counterpart, keeping the base, strictness
      // and, for super, the this value. If a later step returns NeedsFull, put_value given this
      // reference finds the key already converted.
      r = is_super(r) ? make_super_reference(base, *key, reference_super_this(r), strict)
                      : make_property_reference(base, *key, strict);
      // The reference is now a Property or Super one, which is what the next case needs in order
      // to call reference_key on it.
      [[fallthrough]];
    }
    case ReferenceVariant::Property:
    case ReferenceVariant::Super: {
      Value base = reference_base(r);
      // Writing to a primitive requires wrapping it with to_object, which is left to the full
      // form.
      if (!base.is_object()) return Fast::needs_full();
      Object o = object_of(base);
      PropertyKey key = reference_key(r);
      // As with reads, a setter found here is dropped, and property_put_full looks it up again to
      // call it.
      if (key.is_private_name()) return private_write(agent, o, key, value).outcome;
      TryResult<SetOutcome> set = object_try_set(agent, o, key, value, get_this_value(agent, r));
      if (set.kind() == TryResult<SetOutcome>::Kind::Thrown) return Fast::thrown(set.error());
      if (set.kind() == TryResult<SetOutcome>::Kind::CannotAnswer) return Fast::needs_full();
      SetOutcome::Kind k = set.value().kind;
      if (k == SetOutcome::Kind::CallSetter || k == SetOutcome::Kind::ProxyReached) return Fast::needs_full();
      // A refused write stored nothing, so the full form can repeat it, get the same refusal and
      // build the error. In sloppy code the refusal is silent and falls through to the undefined
      // answer.
      if (k != SetOutcome::Kind::Done && reference_is_strict(r)) {
        // The refusal's message renders the object, which may run script.
        return Fast::needs_full();
      }
      return Fast::answer(Value::undefined());
    }
  }
  fatal_unreachable();
}

// --- Full forms ---------------------------------------------------------------------------

namespace {

// [[Get]] of a property or super reference whose key is known; the base,
// this value and key are rooted by the caller.
Completion<Value> property_get_full(Agent& agent, Value base, PropertyKey key, Value receiver) {
  // Private names skip the ordinary [[Get]], so neither the prototype chain nor proxy traps take
  // part.
  if (key.is_private_name()) {
    PrivateRead r = private_read(agent, base, key);
    if (r.outcome.kind == Fast::Kind::Value) return r.outcome.value;
    if (r.outcome.kind == Fast::Kind::Thrown) return Thrown{r.outcome.value};
    // Only NeedsFull is left at this point, so the getter is set. It runs with the base as its
    // this value.
    return call(agent, r.getter, base, {});
  }
  if (base.is_undefined() || base.is_null()) return Thrown{throw_cannot_read_property(agent, key.as_value(), base)};
  // GetV looks a primitive's property up through its wrapper's prototype while keeping the
  // primitive itself as this, so `receiver` is not passed.
  if (!base.is_object()) return get_v(agent, base, key);
  return object_internal_get(agent, object_of(base), key, receiver);
}

// The last step of both property branches in put_value. It needs a base already turned into an
// object and a converted key.
Completion<void> property_put_full(Agent& agent, Object o, PropertyKey key, Value value, Value receiver, bool strict) {
  if (key.is_private_name()) {
    PrivateWrite w = private_write(agent, o, key, value);
    if (w.outcome.kind == Fast::Kind::Value) return {};
    if (w.outcome.kind == Fast::Kind::Thrown) return Thrown{w.outcome.value};
    Value args[1] = {value};
    // A setter's return value has no effect on an assignment, so it is thrown away; an exception
    // from the call still counts.
    QW_TRY(ignored, call(agent, w.setter, o.value(), args));
    (void)ignored;
    return {};
  }
  RootScope scope(agent);
  // The object and key are rooted because the set may run a setter or proxy trap, which can
  // trigger a collection, and both are needed afterwards for the error message. The value is not
  // used again, so it gets no root.
  ScopedIndex object_root = scoped_root_object(agent, o);
  RootWord key_root = scoped_root_single_property_key(agent, key);
  QW_TRY(ok, object_internal_set(agent, o, key, value, receiver));
  // A false result means the object refused the write, for example a read-only property. Strict
  // code turns that into an error, while sloppy code carries on as if it had worked.
  if (!ok && strict) {
    return Thrown{throw_cannot_set_property(agent, scoped_object_get(agent, object_root).value(),
                                            scoped_key_read(agent, key_root))};
  }
  return {};
}

}  // namespace

// The complete read, free to run getters, proxy traps and key conversions. It works from the
// reference alone and needs no earlier fast attempt.
Completion<Value> get_value(Agent& agent, const Reference& r) {
  switch (reference_variant(r)) {
    case ReferenceVariant::Unresolvable: return Thrown{not_defined_error(agent, reference_name(r))};
    case ReferenceVariant::Variable:
      return environment_get_binding_value(agent, reference_environment(r), reference_name(r), reference_is_strict(r));
    case ReferenceVariant::Property:
    case ReferenceVariant::Super:
      return property_get_full(agent, reference_base(r), reference_key(r), get_this_value(agent, r));
    case ReferenceVariant::PropertyExpression:
    case ReferenceVariant::SuperExpression: {
      Value base = reference_base(r);
      if (base.is_undefined() || base.is_null()) {
        return Thrown{throw_cannot_read_property(agent, reference_key_value(r), base)};
      }
      RootScope scope(agent);
      // Converting the key can run script and move or free heap data. The base and this value are
      // rooted first and read back through their roots afterwards; the copies taken before the
      // conversion must not be used past it.
      RootWord base_root = scoped_root_value_word(agent, base);
      RootWord this_root = scoped_root_value_word(agent, get_this_value(agent, r));
      QW_TRY(key, to_property_key(agent, reference_key_value(r)));
      // property_get_full relies on its caller for rooting, so the converted key gets a root too.
      RootWord key_root = scoped_root_single_property_key(agent, key);
      return property_get_full(agent, scoped_value_get(agent, base_root), scoped_key_read(agent, key_root),
                               scoped_value_get(agent, this_root));
    }
  }
  fatal_unreachable();
}

// The complete write. It takes the reference as const, so a converted key lives only in local
// roots and is not stored back.
Completion<void> put_value(Agent& agent, const Reference& r, Value value) {
  const bool strict = reference_is_strict(r);
  switch (reference_variant(r)) {
    case ReferenceVariant::Unresolvable: {
      if (strict) return Thrown{undeclared_assignment_error(agent, reference_name(r))};
      Object global = realm_global_object(agent, agent_current_realm(agent));
      // Only sloppy code reaches this, so a refused write to the global object is dropped along
      // with the result.
      QW_TRY(ignored, object_internal_set(agent, global, binding_name_key(reference_name(r)), value, global.value()));
      (void)ignored;
      return {};
    }
    case ReferenceVariant::Variable:
      return environment_set_mutable_binding(agent, reference_environment(r), reference_name(r), value, strict);
    case ReferenceVariant::Property:
    case ReferenceVariant::Super: {
      RootScope scope(agent);
      // The receiver is taken before the base is wrapped. For `"abc".x = 1` the set runs on a
      // String object, but the receiver stays the primitive "abc"; an ordinary set refuses a
      // primitive receiver, so strict code gets an error.
      RootWord receiver = scoped_root_value_word(agent, get_this_value(agent, r));
      RootWord v = scoped_root_value_word(agent, value);
      RootWord key = scoped_root_single_property_key(agent, reference_key(r));
      QW_TRY(o, to_object(agent, reference_base(r)));
      return property_put_full(agent, o, scoped_key_read(agent, key), scoped_value_get(agent, v),
                               scoped_value_get(agent, receiver), strict);
    }
    case ReferenceVariant::PropertyExpression:
    case ReferenceVariant::SuperExpression: {
      RootScope scope(agent);
      RootWord receiver = scoped_root_value_word(agent, get_this_value(agent, r));
      RootWord v = scoped_root_value_word(agent, value);
      RootWord key_value = scoped_root_value_word(agent, reference_key_value(r));
      // The base is converted before the key, so assigning to a member of null throws without
      // running the key's toString. Swapping these two steps would make that side effect visible.
      QW_TRY(o, to_object(agent, reference_base(r)));
      // The object needs its own root because the key conversion on the next step can run script
      // and trigger a collection.
      ScopedIndex object_root = scoped_root_object(agent, o);
      QW_TRY(key, to_property_key(agent, scoped_value_get(agent, key_value)));
      return property_put_full(agent, scoped_object_get(agent, object_root), key, scoped_value_get(agent, v),
                               scoped_value_get(agent, receiver), strict);
    }
  }
  fatal_unreachable();
}

std::string reference_debug_text(const Reference& r) {
  // Handled first because an empty reference has no variant to switch on.
  if (r.is_none()) return "None";
  const bool strict = reference_is_strict(r);
  // Strictness shows up as a suffix on the variant name, so a strict property reference starts
  // with "PropertyStrict(" and a sloppy one with "Property(".
  auto variant = [&](const char* name) { return std::string(name) + (strict ? "Strict" : ""); };
  auto value = [](Value v) { return value_debug_format(v); };
  auto key = [](PropertyKey k) {
    // A private name is printed by its handle, for example PrivateName(7), and is not passed
    // through as_value like the other keys.
    return k.is_private_name() ? "PrivateName(" + std::to_string(k.handle()) + ")" : value_debug_format(k.as_value());
  };
  switch (reference_variant(r)) {
    case ReferenceVariant::Unresolvable: return variant("Unresolvable") + "(" + value(reference_name(r)) + ")";
    case ReferenceVariant::Variable: {
      EnvironmentHandle env = reference_environment(r);
      static const char* kKinds[] = {"None", "DeclarativeEnvironment", "FunctionEnvironment", "GlobalEnvironment",
                                     "ModuleEnvironment", "ObjectEnvironment"};
      // The table is indexed by the environment's kind, so its order must follow the kind numbers.
      // The bound check keeps a corrupt handle printable, where get_this_value would stop the
      // engine.
      std::string kind = env.kind <= 5 ? kKinds[env.kind] : "Invalid";
      return variant("Variable") + "(VariableReference { base: " + kind + "(" + std::to_string(env.handle) +
             "), referenced_name: " + value(reference_name(r)) + ", cache: " + std::to_string(r.c) + " })";
    }
    case ReferenceVariant::Property:
      return variant("Property") + "(PropertyReference { base: " + value(reference_base(r)) +
             ", referenced_name: " + key(reference_key(r)) + " })";
    case ReferenceVariant::PropertyExpression:
      return variant("PropertyExpression") + "(PropertyExpressionReference { base: " + value(reference_base(r)) +
             ", referenced_name: " + value(reference_key_value(r)) + " })";
    case ReferenceVariant::Super:
      return variant("Super") + "(SuperReference { base: " + value(reference_base(r)) +
             ", referenced_name: " + key(reference_key(r)) + ", this_value: " + value(reference_super_this(r)) + " })";
    case ReferenceVariant::SuperExpression:
      return variant("SuperExpression") + "(SuperExpressionReference { base: " + value(reference_base(r)) +
             ", referenced_name: " + value(reference_key_value(r)) +
             ", this_value: " + value(reference_super_this(r)) + " })";
  }
  fatal_unreachable();
}

}  // namespace kelvo
