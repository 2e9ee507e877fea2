// Type conversions: of primitives without user code, and of any value
// through ToPrimitive (which may run user code and collect).
#pragma once

#include <optional>

#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"

#include <string>

namespace kelvo {

class Agent;
class Heap;

// ToNumber of a primitive: a symbol or a BigInt throws its TypeError.
Completion<Value> to_number_primitive(Agent& agent, Value v);
// ToNumeric of a primitive: a BigInt stays, anything else goes through
// ToNumber.
Completion<Value> to_numeric_primitive(Agent& agent, Value v);
// ToString of a primitive: a symbol throws "Cannot turn Symbol into string".
Completion<Value> to_string_primitive(Agent& agent, Value v);

enum class PreferredType : std::uint8_t { None, String, Number };

// ToPrimitive of any value: primitives unchanged, objects through
// @@toPrimitive or OrdinaryToPrimitive.
Completion<Value> value_to_primitive(Agent& agent, Value v, PreferredType hint);
Completion<Value> to_primitive(Agent& agent, Object object, PreferredType hint);
// OrdinaryToPrimitive: "toString" and "valueOf" in the hint's order.
Completion<Value> ordinary_to_primitive_rooted(Agent& agent, Object object, PreferredType hint);
Completion<Value> to_string(Agent& agent, Value v);
Completion<Value> to_number(Agent& agent, Value v);
Completion<Value> to_numeric(Agent& agent, Value v);
// Undefined and null throw; other primitives get a new wrapper object.
Completion<Object> to_object(Agent& agent, Value v);
// ToPropertyKey of any value.
Completion<PropertyKey> to_property_key(Agent& agent, Value v);
// The key of a primitive without allocating or running code; none when the
// string conversion is needed.
std::optional<PropertyKey> primitive_try_to_property_key(Agent& agent, Value v);
// CanonicalNumericIndexString for typed arrays: a canonical numeric string
// key becomes an Integer key, -1 when its number is no integer ("-0",
// "1.5", "NaN", "Infinity"); other keys are left alone.
PropertyKey canonical_numeric_property_key(Heap& heap, PropertyKey key);
// "Symbol(description)", or "Symbol()".
Value symbol_descriptive_string(Agent& agent, Value symbol);
// The text of a value whose string conversion threw.
std::string value_fallback_description(Heap& heap, Value v);
// The running realm's prototype for a primitive (String, Number, ...).
Object primitive_prototype(Agent& agent, Value v);

}  // namespace kelvo
