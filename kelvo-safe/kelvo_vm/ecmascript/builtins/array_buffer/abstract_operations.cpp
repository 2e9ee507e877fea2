/*
 * Converts index arguments and works on the records and bytes of ArrayBuffers. Copying and
 * detaching find their records through array_buffer_record, while resizing takes a record the
 * caller already has. Only to_index reports errors as throws; in the buffer functions a broken
 * precondition is a fatal stop, so callers must check for detached buffers and bad ranges first.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/abstract_operations.h"

#include <cstring>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"

namespace kelvo {

Completion<std::uint64_t> to_index(Agent& agent, Value value) {
  std::int64_t n = 0;
  if (value.tag() == Tag::Integer) {
    n = value.int_payload();
  } else {
    TryResult<std::int64_t> t = try_to_integer_or_infinity(agent, value);
    switch (t.kind()) {
      case TryResult<std::int64_t>::Kind::Thrown:
        return Thrown{t.error()};
      case TryResult<std::int64_t>::Kind::Answer:
        n = t.value();
        break;
      // Only this case goes on to the full conversion, so an error already thrown is passed on as
      // it is.
      case TryResult<std::int64_t>::Kind::CannotAnswer: {
        QW_TRY(number, to_number(agent, value));
        n = number_to_integer_or_infinity(agent.heap, number);
        break;
      }
    }
  }
  // Tested while still signed: the cast alone would turn -1 into 2^64 - 1.
  if (n < 0 || n > kMaxSafeInteger) return Thrown{throw_index_out_of_range_error(agent)};
  return static_cast<std::uint64_t>(n);
}

ArrayBufferRecord& array_buffer_record(Heap& heap, Object buffer) {
  if (buffer.tag() != Tag::ArrayBuffer) [[unlikely]] fatal_absent_tag(static_cast<std::uint8_t>(buffer.tag()));
  return heap.get(BaseIndex<ArrayBufferRecord>::from_raw(buffer.handle()));
}

void array_buffer_set_byte_length(ArrayBufferRecord& b, std::uint64_t new_length) {
  // A length equal to the maximum is accepted.
  if (b.detached() || !b.resizable() || new_length > b.max_byte_length) [[unlikely]] {
    engine_fatal("resize of a buffer that is not attached and resizable to within its maximum");
  }
  data_block_resize(b.block, new_length);
}

void copy_data_block_bytes(Heap& heap, Object target, Object source, std::uint64_t from, std::uint64_t count) {
  // memcpy needs ranges that do not overlap, so one buffer cannot be both source and target.
  if (target.handle() == source.handle()) [[unlikely]] engine_fatal("source and target must be different ArrayBuffers");
  ArrayBufferRecord& to = array_buffer_record(heap, target);
  ArrayBufferRecord& of = array_buffer_record(heap, source);
  if (to.detached() || of.detached()) [[unlikely]] engine_fatal("copy between detached ArrayBuffers");
  // `from` is tested first so that the subtraction cannot wrap. With 10 bytes and `from` 4, at
  // most 6 can be copied; with `from` 12, 10 - 12 would be huge.
  if (from > of.byte_length() || count > of.byte_length() - from) [[unlikely]] {
    engine_fatal("assertion failed: from_index + count <= from_size");
  }
  if (count > to.byte_length()) [[unlikely]] engine_fatal("assertion failed: to_index + count <= to_size");
  if (count != 0) std::memcpy(to.bytes(), of.bytes() + from, count);
}

void array_buffer_detach(Heap& heap, Object buffer) {
  ArrayBufferRecord& b = array_buffer_record(heap, buffer);
  // The record stays in the heap, so later code can still reach it and has to ask detached()
  // before touching bytes.
  b.block.release();
}

}  // namespace kelvo
