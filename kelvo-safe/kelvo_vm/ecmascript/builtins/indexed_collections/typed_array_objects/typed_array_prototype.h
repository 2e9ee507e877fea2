// What the %TypedArray%.prototype methods share: the receiver test of the
// getters, the length a validated witness gives, and the relative index
// of an argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// The argument at `i`, undefined when it is missing.
inline Value typed_array_argument(ArgumentsList arguments, std::size_t i) {
  return i < arguments.size() ? arguments[i] : Value::undefined();
}

// The typed array a getter's this value is, or TypeError "Expected this to
// be TypedArray"; no bounds test.
Completion<Object> typed_array_this(Agent& agent, Value this_value);

// TypedArrayLength of a witness that validation has just accepted.
std::uint64_t typed_array_witness_length(const Heap& heap, const TypedArrayWitness& witness);

// ToIntegerOrInfinity of an argument (±Infinity as the 64-bit extremes):
// a primitive without user code, an object through ToNumber, which may run
// user code. The typed array (and `kept`, when given) is rooted across that
// conversion and read back.
Completion<std::int64_t> typed_array_integer_argument(Agent& agent, Object& typed_array, Value argument,
                                                      Value* kept = nullptr);

// The current view of a typed array: its length in elements and the
// address of its first element; none when the buffer is detached or the
// view out of bounds. The address holds until the next allocation or user
// code.
struct TypedArrayBytes {
  std::uint8_t* data;
  std::uint64_t length;
};
std::optional<TypedArrayBytes> typed_array_current_bytes(Heap& heap, Object typed_array);

// Element k read for a callback without user code: undefined when the view
// no longer holds it.
inline Value typed_array_element_at(Agent& agent, Object typed_array, std::uint64_t k) {
  return typed_array_try_get(agent, typed_array, PropertyKey::integer(static_cast<std::int64_t>(k))).value;
}

// TypeError "Callback is not callable" of every, forEach, filter, map and
// the reduces.
Value typed_array_callback_not_callable(Agent& agent);

// What the per-element callback loop of every, forEach and some makes of
// each result.
enum class CallbackResultUse : std::uint8_t { Ignore, StopOnFalse, StopOnTrue };
// Validation and len, the callback test (the error `not_callable` makes),
// then for each k < len one budget step and the callback with thisArg and
// (element k or undefined, k, O); len is not read again.
Completion<Value> typed_array_callback_loop(Agent& agent, Value this_value, ArgumentsList arguments,
                                            CallbackResultUse use, Value (*not_callable)(Agent&));

// The raw element of `kind` a search value stands for, false when no
// element can equal it (the wrong content type, a value the element type
// does not hold exactly, NaN).
bool search_raw_value(Heap& heap, Tag kind, Value search, std::uint8_t (&raw)[8]);

// Appends text to a method's result buffer after the buffer's growth test
// (RangeError "Invalid string length" at 2^30 bytes, the heap limit at every
// 4096-byte step); surrogate halves meeting at the junction become one
// character.
Completion<void> typed_array_push_text_checked(Agent& agent, std::string& buffer, std::string_view bytes);

}  // namespace kelvo
