// The argument steps of %TypedArray%.prototype.fill and copyWithin: every
// conversion may run user code, so the receiver and the arguments stay
// rooted across them and the receiver's buffer is looked at again after.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// A relative index argument as a position in 0 .. length: a negative one
// counts from the end (minus infinity gives 0), others are capped at the
// length. An Integer is taken as it is; other values go through ToNumber
// (user code) and ToIntegerOrInfinity.
Completion<std::uint64_t> relative_index_argument(Agent& agent, Value argument, std::uint64_t length);

// fill(value, start, end) over a typed array whose length was `length`
// when the method began: the converted value (ToBigInt for the 64-bit
// integer kinds, else ToNumber), the receiver, the first index and how many
// elements to write, clipped to the length after the conversions. A buffer
// detached or a view gone out of bounds meanwhile throws TypeError
// "TypedArray is out of bounds".
struct FillPreparation {
  Value value;
  Object typed_array;
  std::uint64_t k = 0;
  std::uint64_t count = 0;
};
Completion<FillPreparation> typed_array_fill_prepare(Agent& agent, Object typed_array, std::uint64_t length, Value value,
                                                     Value start, Value end);

// copyWithin(target, start, end): the receiver, its length after the
// conversions and the three clamped positions, with the same check.
struct CopyWithinPreparation {
  Object typed_array;
  std::uint64_t new_length = 0;
  std::uint64_t to = 0;
  std::uint64_t from = 0;
  std::uint64_t final = 0;
};
Completion<CopyWithinPreparation> typed_array_copy_within_prepare(Agent& agent, Object typed_array, std::uint64_t length,
                                                                  Value target, Value start, Value end);

}  // namespace kelvo
