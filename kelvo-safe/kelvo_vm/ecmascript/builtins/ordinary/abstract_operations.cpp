/*
 * Defines properties, finds the prototype a constructor asks for, and converts numbers to
 * saturated integers. The property and prototype operations share one pattern: a try form that
 * runs no user code goes first, and the full form runs only when the try form cannot answer.
 * Whatever is needed after the full form must be rooted or survive a collection. Throughout the
 * prototype lookup, none means the running realm's default, so callers can tell the common case
 * without comparing objects.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"

#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

Value throw_cannot_create_property(Agent& agent, PropertyKey key) {
  return error_from_owned_message(agent, ErrorKind::TypeError,
                                  "Could not create property '" + property_key_display(agent.heap, key) + "'.");
}

Completion<void> create_data_property_or_throw(Agent& agent, Object o, PropertyKey key, Value value) {
  // The three flags make the property writable, enumerable and configurable.
  PropertyDescriptor d = PropertyDescriptor::data(value, true, true, true);
  TryResult<bool> r = object_try_define_own_property(agent, o, key, d);
  switch (r.kind()) {
    case TryResult<bool>::Kind::Thrown:
      return Thrown{r.error()};
    case TryResult<bool>::Kind::Answer:
      if (r.value()) return {};
      // The define was answered with a refusal, not an exception, so the TypeError is made here.
      return Thrown{throw_cannot_create_property(agent, key)};
    case TryResult<bool>::Kind::CannotAnswer:
      break;
  }
  RootScope scope(agent);
  // The full define may run a proxy trap and collect, yet the key is still needed for the error
  // message. The object and value are not used after the call, so only the key is rooted.
  RootWord key_root = scoped_root_single_property_key(agent, key);
  QW_TRY(ok, object_internal_define_own_property(agent, o, key, d));
  if (!ok) return Thrown{throw_cannot_create_property(agent, scoped_key_read(agent, key_root))};
  return {};
}

Completion<void> define_property_or_throw(Agent& agent, Object o, PropertyKey key, Value value) {
  // Other kinds could need user code, which this path has no fallback for, so a wrong caller is
  // stopped at once.
  if (o.tag() != Tag::Object) fatal_unreachable("a plain-object define on another kind");
  AllocResult<bool> r = ordinary_define_own_property(agent, o, key, PropertyDescriptor::data(value, true, true, true));
  // Running out of storage is reported separately from a refused define, which gives the TypeError
  // below.
  if (!r.ok()) return Thrown{storage_failure_error(agent, r.error())};
  if (!r.value()) return Thrown{throw_cannot_create_property(agent, key)};
  return {};
}

namespace {

// The realm GetFunctionRealm answers for a constructor: a proxy's target
// chain is followed; a revoked proxy answers the running realm.
BaseIndex<RealmRecord> constructor_realm(Agent& agent, Object c) {
  // A proxy may wrap another proxy, so the loop runs until it reaches a non-proxy target or a
  // revoked proxy, whose target is none.
  while (c.tag() == Tag::Proxy) {
    Object target = agent.heap.get(BaseIndex<ProxyRecord>::from_raw(c.handle())).target;
    if (target.is_none()) return agent_current_realm(agent);
    c = target;
  }
  if (!c.value().is_callable()) return agent_current_realm(agent);
  return get_function_realm(agent, FunctionValue::unchecked(c.value()));
}

// The default prototype `id` of `realm`: none when that is the running realm.
Object realm_default(Agent& agent, BaseIndex<RealmRecord> realm, PrototypeIntrinsicId id) {
  // For another realm the default must be spelled out, since none would be taken as the running
  // realm's.
  if (realm == agent_current_realm(agent)) return Object::none();
  return realm_intrinsic_default_prototype(agent.heap.get(realm).intrinsics, id);
}

// The last steps, once "prototype" has been read.
Object prototype_from_value(Agent& agent, BaseIndex<RealmRecord> realm, PrototypeIntrinsicId id, Value v) {
  if (!v.is_object()) return realm_default(agent, realm, id);
  Object proto = Object::make(v.tag(), v.handle());
  // A "prototype" that is already the realm's default is folded into the same answer as a missing
  // one, so the ordinary case yields none whichever way it was reached.
  if (proto == realm_intrinsic_default_prototype(agent.heap.get(realm).intrinsics, id)) {
    return realm_default(agent, realm, id);
  }
  return proto;
}

PropertyKey prototype_key(Heap& heap) { return property_key_from_text(heap, "prototype"); }

// The steps before a getter or a proxy would have to run; cannot answer
// there.
TryResult<Object> prototype_from_constructor_try(Agent& agent, Object c, PrototypeIntrinsicId id,
                                                 BaseIndex<RealmRecord> realm) {
  // The standard makes a built-in constructor's "prototype" property read-only, so the lookup can
  // be skipped for the realm's own constructor.
  if (c == realm_intrinsic_constructor(agent.heap, realm, id)) {
    return TryResult<Object>::answer(realm_default(agent, realm, id));
  }
  PropertyKey key = prototype_key(agent.heap);
  TryResult<TryGetResult> r = object_try_get(agent, c, key, property_lookup_cache_for_key(agent, key));
  switch (r.kind()) {
    case TryResult<TryGetResult>::Kind::Thrown:
      return TryResult<Object>::thrown(r.error());
    case TryResult<TryGetResult>::Kind::CannotAnswer:
      return TryResult<Object>::cannot_answer();
    case TryResult<TryGetResult>::Kind::Answer:
      break;
  }
  const TryGetResult& g = r.value();
  // Finding a getter or a proxy is a successful lookup, but finishing the read would run user
  // code, so it is handed to the full form.
  if (g.kind == TryGetResult::Kind::Getter || g.kind == TryGetResult::Kind::Proxy) return TryResult<Object>::cannot_answer();
  // An absent property counts as undefined, which is no object and therefore selects the default.
  Value v = g.kind == TryGetResult::Kind::Value ? g.value : Value::undefined();
  return TryResult<Object>::answer(prototype_from_value(agent, realm, id, v));
}

}  // namespace

TryResult<Object> get_prototype_from_constructor_try(Agent& agent, Object constructor, PrototypeIntrinsicId id) {
  return prototype_from_constructor_try(agent, constructor, id, constructor_realm(agent, constructor));
}

// The realm is worked out once, before user code can run, and serves both the try form and the
// final step.
Completion<Object> get_prototype_from_constructor(Agent& agent, Object constructor, PrototypeIntrinsicId id) {
  BaseIndex<RealmRecord> realm = constructor_realm(agent, constructor);
  TryResult<Object> t = prototype_from_constructor_try(agent, constructor, id, realm);
  if (t.kind() == TryResult<Object>::Kind::Thrown) return Thrown{t.error()};
  if (t.kind() == TryResult<Object>::Kind::Answer) return t.value();
  // Realms keep their handles across a collection; nothing else is needed
  // after the read.
  QW_TRY(proto, get(agent, constructor, prototype_key(agent.heap)));
  return prototype_from_value(agent, realm, id, proto);
}

// Examples: 2.9 gives 2, -2.9 gives -2, and 1e300 gives 2^63-2, one below the answer for
// +Infinity.
std::int64_t number_to_integer_or_infinity(const Heap& heap, Value n) {
  if (n.tag() == Tag::Integer) return n.int_payload();
  double d = number_to_f64(heap, n);
  if (std::isnan(d) || d == 0) return 0;
  if (std::isinf(d)) return d > 0 ? INT64_MAX : INT64_MIN;
  d = std::trunc(d);
  // 2^63 - 2 and -(2^63 - 1) are not doubles; compare against 2^63.
  if (d >= 9223372036854775808.0) return INT64_MAX - 1;
  // -2^63 itself would fit the result type, but it is the answer for -Infinity, so it is moved up
  // by one. After both bounds the cast below cannot overflow, which would be undefined behaviour.
  if (d <= -9223372036854775808.0) return INT64_MIN + 1;
  return static_cast<std::int64_t>(d);
}

// Works on a copy of the magnitude, so `b` is unchanged. Only b's sign is passed on: -3 times -2
// gives -6, and a caller with a negative factor must account for its sign itself.
numerus::SignedBigInt bigint_mul_small(const numerus::SignedBigInt& b, std::int64_t k) {
  numerus::BigUint magnitude = b.magnitude;
  // Negating in unsigned arithmetic keeps the smallest 64-bit value valid: -2^63 becomes 2^63,
  // where a signed negation would overflow.
  std::uint64_t factor = k < 0 ? 0 - static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k);
  numerus::biguint_mul_u64(magnitude, factor);
  return numerus::bigint_from_biguint(b.sign, std::move(magnitude));
}

}  // namespace kelvo
