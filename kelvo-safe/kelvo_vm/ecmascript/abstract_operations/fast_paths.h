// The interpreter's shortcuts that run no user code: each answers or
// declines, and a decline has no observable effect (the instruction then
// runs the full operator).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"

namespace kelvo {

// --- Comparison and number operations ---------------------------------------------
// A relational opcode (GreaterThan, GreaterThanEquals, LessThan,
// LessThanEquals) on two Numbers or two Strings: 1 true, 0 false, 2 when it
// cannot be decided without conversions.
std::uint8_t is_less_than(Heap& heap, std::uint8_t opcode, Value left, Value right);
// base ** exponent with the base on top of the value stack and the exponent
// in the result register; on success the base is popped and the register
// holds the power.
bool exponentiate(Heap& heap, MeterVec<Value>& stack, Value& result);
// ~x of the Number in the result register.
bool bitwise_not(Heap& heap, Value& result);
// Shrinks a work vector: an empty one is freed; one whose capacity exceeds
// max(2 x length, 8) by more than 8 is cut to that.
template <class T>
void vm_vector_trim(MeterVec<T>& v) {
  if (v.empty()) {
    v.shrink_to(0);
    return;
  }
  std::size_t target = std::max<std::size_t>(2 * v.size(), 8);
  if (v.capacity() > target + 8) v.shrink_to(target);
}
// The value stack and the interpreter's two record vectors.
template <class A, class B>
void vm_vectors_trim(MeterVec<Value>& stack, MeterVec<A>& records_a, MeterVec<B>& records_b) {
  vm_vector_trim(stack);
  vm_vector_trim(records_a);
  vm_vector_trim(records_b);
}

// --- Binary operators behind the number fast path ------------------------------------
// %, <<, >>, >>>, |, ^, & on two Numbers; the empty word declines.
Value numeric_binary_op_fast(Heap& heap, Value left, Value right, std::uint8_t opcode);
// Relational opcodes through is_less_than, addition through
// string_concat_fast; the empty word declines.
Value primitive_binary_op_fast(Agent& agent, std::uint8_t opcode, Value left, Value right);
// String + String, or a String with a primitive that is no Symbol, within
// the length and memory limits; the empty word declines.
Value string_concat_fast(Agent& agent, Value left, Value right);

// --- Ordinary objects -------------------------------------------------------------------
// A store through the key's cache entry for the object's shape: 0 stored,
// 1 an own add of the key is the store (the key is absent along the chain,
// or the prototype holding it keeps it as a writable data property), 2 no
// cached answer.
std::uint8_t cached_property_set(Agent& agent, BaseIndex<ObjectRecord> object, CacheHandle cache, Value value);
// Object.prototype.hasOwnProperty without running the builtin: the answer,
// or none when the builtin has to run.
std::optional<Value> has_own_property_fast(Agent& agent, Value this_value, std::span<const Value> args);

}  // namespace kelvo
