/*
 * Turns the raw arguments of fill and copyWithin into clamped element positions for the code that
 * does the writing; no element is touched here. Both entry points root what they still need,
 * convert the arguments in order against the length the method began with, then read the receiver
 * back from its root and measure it again. That last step must follow every conversion, since user
 * code run by one can shrink or detach the buffer. A throw at any step ends the preparation at
 * once.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/fill_copy_within_prepare.h"

#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

Completion<std::int64_t> integer_argument(Agent& agent, Value argument) {
  if (argument.tag() == Tag::Integer) return argument.int_payload();
  QW_TRY(number, to_number(agent, argument));
  return number_to_integer_or_infinity(agent.heap, number);
}

// Needs a length that fits in int64; len + n then cannot overflow, as the two have opposite signs.
// With length 10, -3 gives 7, -12 gives 0 and 15 gives 10.
std::uint64_t clamp_relative(std::int64_t n, std::uint64_t length) {
  auto len = static_cast<std::int64_t>(length);
  if (n < 0) return static_cast<std::uint64_t>(std::max<std::int64_t>(len + n, 0));
  return static_cast<std::uint64_t>(std::min(n, len));
}

// The receiver's length once the conversions are done, or the TypeError
// when its buffer was detached or its view is out of bounds.
Completion<std::uint64_t> length_after_conversions(Agent& agent, Object typed_array) {
  Heap& heap = agent.heap;
  const ArrayBufferRecord& b = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(typed_array_buffer(heap, typed_array).handle()));
  // The detached marker doubles as a length value, so an attached buffer of exactly that length
  // would be taken for a detached one below; the engine stops instead.
  if (!b.detached() && b.byte_length() == kDetachedByteLength) [[unlikely]] {
    engine_fatal("an ArrayBuffer with data holds the detached byte length");
  }
  std::uint64_t l = array_buffer_byte_length(heap, typed_array_buffer(heap, typed_array));
  if (is_typed_array_out_of_bounds(heap, typed_array, l)) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "TypedArray is out of bounds")};
  }
  return typed_array_length(heap, typed_array, l);
}

}  // namespace

Completion<std::uint64_t> relative_index_argument(Agent& agent, Value argument, std::uint64_t length) {
  QW_TRY(n, integer_argument(agent, argument));
  return clamp_relative(n, length);
}

namespace {

// An end position: the length when the argument is undefined.
Completion<std::uint64_t> end_argument(Agent& agent, Value end, std::uint64_t length) {
  if (end.is_undefined()) return length;
  return relative_index_argument(agent, end, length);
}

}  // namespace

Completion<FillPreparation> typed_array_fill_prepare(Agent& agent, Object typed_array, std::uint64_t length, Value value,
                                                     Value start, Value end) {
  RootScope scope(agent);
  ScopedIndex receiver = scoped_root_object(agent, typed_array);
  RootWord start_root = scoped_root_value_word(agent, start);
  RootWord end_root = scoped_root_value_word(agent, end);
  QW_TRY(converted, typed_array_convert_value(agent, typed_array, value));
  // The converted value may be a heap BigInt, so it needs its own root while start and end are
  // converted.
  RootWord value_root = scoped_root_value_word(agent, converted);
  QW_TRY(k, relative_index_argument(agent, scoped_value_get(agent, start_root), length));
  QW_TRY(final, end_argument(agent, scoped_value_get(agent, end_root), length));
  FillPreparation out;
  out.typed_array = scoped_object_get(agent, receiver);
  QW_TRY(new_length, length_after_conversions(agent, out.typed_array));
  out.value = scoped_value_get(agent, value_root);
  out.k = k;
  // Both k and final were clamped to the old length, so the end is cut to the new one. With k 2
  // and final 10, a view shrunk to 6 gives count 4; shrunk to 1 it gives 0, where the unsigned
  // subtraction would wrap.
  std::uint64_t stop = std::min(new_length, final);
  out.count = stop > k ? stop - k : 0;
  return out;
}

Completion<CopyWithinPreparation> typed_array_copy_within_prepare(Agent& agent, Object typed_array, std::uint64_t length,
                                                                  Value target, Value start, Value end) {
  RootScope scope(agent);
  ScopedIndex receiver = scoped_root_object(agent, typed_array);
  RootWord start_root = scoped_root_value_word(agent, start);
  RootWord end_root = scoped_root_value_word(agent, end);
  CopyWithinPreparation out;
  // The target is converted first, before other user code can run, so it has no root here.
  QW_TRY(to, relative_index_argument(agent, target, length));
  QW_TRY(from, relative_index_argument(agent, scoped_value_get(agent, start_root), length));
  QW_TRY(final, end_argument(agent, scoped_value_get(agent, end_root), length));
  // These positions stay relative to the old length and may exceed new_length; the caller has to
  // clip the copy with both.
  out.to = to;
  out.from = from;
  out.final = final;
  out.typed_array = scoped_object_get(agent, receiver);
  QW_TRY(new_length, length_after_conversions(agent, out.typed_array));
  out.new_length = new_length;
  return out;
}

}  // namespace kelvo
