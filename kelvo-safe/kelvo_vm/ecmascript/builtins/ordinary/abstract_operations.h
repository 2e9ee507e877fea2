// Abstract operations the builtins share, in the forms this engine uses:
// CreateDataPropertyOrThrow for any object and for plain objects,
// GetPrototypeFromConstructor with its no-user-code form, and
// ToIntegerOrInfinity of a Number. Set with a throw flag is `set_or_throw`
// (object/abstract_operations.h); a Number's f64 is `number_to_f64` and a
// string's WTF-8 bytes `string_bytes`.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/numerus/bigint.h"

namespace kelvo {

// TypeError "Could not create property 'KEY'.".
Value throw_cannot_create_property(Agent& agent, PropertyKey key);

// CreateDataPropertyOrThrow(O, P, V) for any object kind, proxies included:
// the no-user-code define first, the full one when that cannot answer.
Completion<void> create_data_property_or_throw(Agent& agent, Object object, PropertyKey key, Value value);
// The same for an object known to be a plain ordinary object (kind 12),
// whose define never runs user code.
Completion<void> define_property_or_throw(Agent& agent, Object object, PropertyKey key, Value value);

// GetPrototypeFromConstructor without user code. Answers Object::none() when
// the realm's default prototype for `id` is to be used (the new target is
// that realm's intrinsic constructor, or its "prototype" is no object or is
// that default), the prototype otherwise; cannot-answer when reading
// "prototype" needs user code (a getter, a proxy on the way or as target).
TryResult<Object> try_get_prototype_from_constructor(Agent& agent, Object new_target, PrototypeIntrinsicId id);
// The full form: the prototype to use, the default one resolved in the new
// target's realm. May run user code.
Completion<Object> get_prototype_from_constructor(Agent& agent, Object new_target, PrototypeIntrinsicId id);

// ToIntegerOrInfinity of a Number: NaN and zeros give 0, +Infinity 2^63-1,
// -Infinity -2^63; finite values truncate and saturate to -(2^63-1) ..
// 2^63-2, so that no finite value meets an infinity's answer.
std::int64_t number_to_integer_or_infinity(const Heap& heap, Value number);

// A big integer times a machine integer: |b| x |k| with b's sign (none for a
// zero product); k's own sign does not enter it.
numerus::SignedBigInt bigint_mul_small(const numerus::SignedBigInt& b, std::int64_t k);

}  // namespace kelvo
