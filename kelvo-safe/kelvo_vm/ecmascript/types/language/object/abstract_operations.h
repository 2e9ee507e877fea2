// Abstract operations over values and objects: ToBoolean, IsStrictlyEqual,
// SameValue, the function tests and the operations over objects that the
// builtins share (Get, GetV, Call, Set with a throw, GetMethod).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/heap/element_array.h"

namespace kelvo {

class Agent;
class Heap;

bool to_boolean(Heap& heap, Value v);
bool is_strictly_equal(Heap& heap, Value x, Value y);
// SameValue: NaN equals NaN, +0 and -0 differ.
bool same_value(Heap& heap, Value x, Value y);
// SameValueZero: as SameValue, with +0 equal to -0.
bool same_value_zero(Heap& heap, Value x, Value y);

// The function record a value names, for uses that need one (constructing,
// reading a function's own slots): the kinds 13-17 and 19. A
// promise-finally function and a proxy are not accepted here.
std::optional<FunctionValue> value_to_function(Value v);
// IsCallable with the value narrowed: the function kinds by tag, a proxy
// when its target chain ends in a function (or a revoked proxy on the way,
// whose call then reports the missing target); none otherwise.
// (The proxy's chain is walked out of line, by proxy_to_callable.)
std::optional<CallableValue> proxy_to_callable(Agent& agent, Value v);
inline std::optional<CallableValue> value_to_callable(Agent& agent, Value v) {
  if (v.is_callable()) [[likely]] return CallableValue::unchecked(v);
  if (v.tag() != Tag::Proxy) return std::nullopt;
  return proxy_to_callable(agent, v);
}
// GetMethod's test of a fetched value: none for undefined and null, the
// callable, or TypeError "not a function".
Completion<std::optional<CallableValue>> method_from_value(Agent& agent, Value v);
// The text of a value in an error message: a symbol's descriptive string,
// else its ToString, else the fallback description when that throws.
std::string value_message_text(Agent& agent, Value v);

// Get(O, P): the object's [[Get]] with itself as receiver.
Completion<Value> get(Agent& agent, Object object, PropertyKey key);
// GetV(V, P): [[Get]] on ToObject(V) with V as the receiver; a string's own
// keys are answered without its wrapper.
Completion<Value> get_v(Agent& agent, Value v, PropertyKey key);
// Set(O, P, V, true): [[Set]], a false answer thrown as TypeError.
Completion<void> set_or_throw(Agent& agent, Object object, PropertyKey key, Value value);
// Call(F, V, args): call_function; "not a function" for a value that is
// not callable.
Completion<Value> call(Agent& agent, Value function, Value this_value, std::span<Value> args);

// ToString of a primitive; an object cannot be answered without user code.
TryResult<Value> try_to_string(Agent& agent, Value v);
// ToIntegerOrInfinity of a primitive: NaN and zeros give 0, the infinities
// and values beyond the 64-bit range clamp to the 64-bit limits; an object
// cannot be answered without user code.
TryResult<std::int64_t> try_to_integer_or_infinity(Agent& agent, Value v);
// IsConstructor of any value: the function kinds (function_is_constructor)
// and a proxy by its target chain.
bool is_constructor(Agent& agent, Value v);
// SpeciesConstructor(O, default): the "constructor" property's @@species,
// or the default when either is undefined (the species also when null).
Completion<Value> species_constructor(Agent& agent, Object object, Value default_constructor);
// IteratorClose for a throw completion: runs the iterator's "return" and
// drops whatever it answers or throws; answers the error to rethrow.
Value iterator_close_with_error_scoped(Agent& agent, Object iterator, Value error);
// Equal element descriptors: the same kind, and the same functions for the
// accessor kinds that carry them.
bool element_descriptor_eq(const ElementDescriptor& a, const ElementDescriptor& b);

}  // namespace kelvo
