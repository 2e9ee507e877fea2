// Abstract operations the builtins share, in the forms this engine uses:
// CreateDataPropertyOrThrow for any object and for plain objects,
// GetPrototypeFromConstructor with its no-user-code form,
// OrdinaryCreateFromConstructor (create_from_constructor.cpp), and
// ToIntegerOrInfinity of a Number. Set with a throw flag is `set_or_throw`
// (object/abstract_operations.h); a Number's f64 is `number_to_f64` and a
// string's WTF-8 bytes `string_bytes`.
#pragma once

#include <cstdint>
#include <optional>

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

// GetPrototypeFromConstructor(constructor, id). Object::none() stands for
// the running realm's default prototype `id`: the answer when the
// constructor is its realm's intrinsic constructor for `id` (no property is
// read), when its "prototype" is no object, or when it is that realm's
// default itself, as long as the constructor's realm is the running one. A
// constructor of another realm answers that realm's default explicitly, so
// that the object made with it gets the prototype of the constructor's realm.
//
// The try form reads "prototype" without user code and cannot answer when a
// getter or a proxy would have to run.
TryResult<Object> get_prototype_from_constructor_try(Agent& agent, Object constructor, PrototypeIntrinsicId id);
// The full form may run user code (and so collect); a thrown value is
// passed on.
Completion<Object> get_prototype_from_constructor(Agent& agent, Object constructor, PrototypeIntrinsicId id);

// Gives an object just created with its kind's default prototype the
// prototype that `new_target` asks for (the object is rooted across user
// code). A prototype that is not a proxy or a module gets a private shape.
Completion<void> set_prototype_from_new_target(Agent& agent, Object object, Object new_target, PrototypeIntrinsicId id);

// OrdinaryCreateFromConstructor's object: a fresh object of the kind `id`
// names, in its initial state without a backing object, with the prototype
// `prototype` (none: the kind's default). Never runs user code. Kinds whose
// records cannot be made yet, and the function prototypes, stop with
// "not yet implemented"; Array and AggregateError are made by their own
// operations and are never asked for.
Object ordinary_create_from_constructor(Agent& agent, PrototypeIntrinsicId id, Object prototype);

// A base constructor's new object when the constructor's "prototype"
// reads without user code as an object: an ordinary object on that
// prototype's root shape. None otherwise (the caller takes the general
// path). A script constructor's read is memoised by where its backing
// object keeps the property.
std::optional<Object> ordinary_create_for_constructor_without_user_code(Agent& agent, Object constructor);
// The value of a script function's own "prototype" read where its
// construction memo says it is, while that memo holds; with `realm` given,
// only when instanceof noted the function answered by that realm's
// Symbol.hasInstance builtin (see `construct_memo_note_has_instance`).
const Value* construct_memo_prototype_of(Heap& heap, Object function, std::uint32_t realm = 0);
// Notes that instanceof of the script function `function` in `realm` is
// OrdinaryHasInstance, when its backing object has no own Symbol.hasInstance
// and that realm's %Function.prototype% (`function_prototype`) as its
// prototype. Without a construction memo that holds, one is made for its own
// "prototype" data property when that holds `prototype` (no root shape: the
// construct path does not take it).
void construct_memo_note_has_instance(Heap& heap, Object function, std::uint32_t realm, Object function_prototype,
                                      Value prototype);

// ToIntegerOrInfinity of a Number: NaN and zeros give 0, +Infinity 2^63-1,
// -Infinity -2^63; finite values truncate and saturate to -(2^63-1) ..
// 2^63-2, so that no finite value meets an infinity's answer.
std::int64_t number_to_integer_or_infinity(const Heap& heap, Value number);

// A big integer times a machine integer: |b| x |k| with b's sign (none for a
// zero product); k's own sign does not enter it.
numerus::SignedBigInt bigint_mul_small(const numerus::SignedBigInt& b, std::int64_t k);

}  // namespace kelvo
