// %TypedArray%.prototype.slice and subarray.
#include <algorithm>
#include <cstring>
#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/viewable_slice.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/typed_array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/fill_copy_within_prepare.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// start and end as positions in 0 .. length (end undefined: length). The
// typed array is rooted across conversions that may run user code and read
// back; `ran_user_code` tells whether any could have.
struct Range {
  std::uint64_t k;
  // Exclusive end. It may lie below k, so callers compare the two before subtracting.
  std::uint64_t final;
  // Errs on the side of true: a start or end that is not a plain integer or permitted undefined
  // sets it, even if its conversion ran nothing.
  bool ran_user_code;
};

bool is_plain_position(Value v, bool undefined_allowed) {
  return v.tag() == Tag::Integer || (undefined_allowed && v.is_undefined());
}

// Converts start before end, each against the length the caller measured beforehand. A conversion
// may shrink the array, so the result is bounded by that older length and not by the present one.
Completion<Range> range_arguments(Agent& agent, Object& o, Value start, Value end, std::uint64_t length,
                                  bool start_undefined_allowed) {
  bool plain = is_plain_position(start, start_undefined_allowed) && is_plain_position(end, true);
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, o);
  // The end value must outlive the conversion of start, which comes first and may run user code.
  RootWord end_root = scoped_root_value_word(agent, end);
  Range r{0, length, !plain};
  if (!start.is_undefined()) {
    QW_TRY(k, relative_index_argument(agent, start, length));
    r.k = k;
  }
  Value e = scoped_value_get(agent, end_root);
  if (!e.is_undefined()) {
    QW_TRY(final, relative_index_argument(agent, e, length));
    r.final = final;
  }
  o = scoped_typed_array_get(agent, root);
  return r;
}

Value out_of_bounds(Agent& agent) { return error_from_static_message(agent, ErrorKind::TypeError, "TypedArray out of bounds"); }

}  // namespace

namespace behaviours {

// Has two routes: a default species gets a raw block copied in one go and adopted as a new array,
// any other species gets an array from its constructor and an element copy.
Completion<Value> TypedArray_prototype_slice(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  Object o = witness.typed_array;
  QW_TRY(range, range_arguments(agent, o, typed_array_argument(arguments, 0), typed_array_argument(arguments, 1), len, true));
  // Crossed positions give an empty result: slice(5, 2) on ten elements yields 0 instead of a
  // wrapped difference.
  std::uint64_t count = range.final > range.k ? range.final - range.k : 0;
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, o);
  QW_TRY(direct, typed_array_species_is_default(agent, o));
  o = scoped_typed_array_get(agent, root);
  std::uint64_t size = typed_array_element_size(o.tag());
  if (direct) {
    // Saturates when the byte count would overflow, so an impossible size reaches the allocator as
    // the largest value and not as a small wrapped one.
    std::uint64_t bytes = count > std::numeric_limits<std::uint64_t>::max() / size ? std::numeric_limits<std::uint64_t>::max()
                                                                                   : count * size;
    QW_TRY(block, array_buffer_allocate(agent, bytes));
    o = scoped_typed_array_get(agent, root);
    std::uint64_t copied = count;
    std::optional<TypedArrayBytes> view = typed_array_current_bytes(agent.heap, o);
    if (range.ran_user_code && count > 0) {
      // The block is released by its owner before the throw.
      if (!view) return Thrown{out_of_bounds(agent)};
      // With ten elements, slice(2, 8) wants six; if a conversion shrank the view to five, stop is
      // 5 and three are copied. The result still has six elements, as the block was sized from
      // count.
      std::uint64_t stop = std::min(range.final, view->length);
      copied = stop > range.k ? stop - range.k : 0;
    }
    // An empty slice skips the copy and so does not need a view.
    if (copied > 0) std::memcpy(block.data(), view->data + range.k * size, copied * size);
    return typed_array_adopt_block(agent, o.tag(), std::move(block)).value();
  }
  QW_TRY(made, typed_array_species_create(agent, o, count));
  // Leaves before the view is looked up, so an empty slice does not throw for a detached source.
  if (count == 0) return made.value();
  o = scoped_typed_array_get(agent, root);
  // The species constructor may have run user code, so the source is looked up again and the copy
  // limited to what it still holds.
  std::optional<TypedArrayBytes> view = typed_array_current_bytes(agent.heap, o);
  if (!view) return Thrown{out_of_bounds(agent)};
  std::uint64_t stop = std::min(range.final, view->length);
  if (stop > range.k) copy_typed_array_elements(agent.heap, o, range.k, made, stop - range.k);
  return made.value();
}

Completion<Value> TypedArray_prototype_subarray(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(o, typed_array_this(agent, this_value));
  Heap& heap = agent.heap;
  std::optional<TypedArrayBytes> view = typed_array_current_bytes(heap, o);
  // A detached or out-of-bounds array counts as empty here and does not throw.
  std::uint64_t source_length = view ? view->length : 0;
  Value end = typed_array_argument(arguments, 1);
  QW_TRY(range, range_arguments(agent, o, typed_array_argument(arguments, 0), end, source_length, false));
  std::optional<std::uint64_t> new_length;
  // The length stays unset when the source has no fixed length and end was omitted, so the
  // constructor receives no length for the new view.
  if (typed_array_array_length(heap, o) || !end.is_undefined()) {
    new_length = range.final > range.k ? range.final - range.k : 0;
  }
  std::uint64_t size = typed_array_element_size(o.tag());
  std::uint64_t offset = typed_array_byte_offset(heap, o);
  // Saturates so that offset + step cannot wrap. Normally it is plain scaling: offset 8, k = 3 and
  // 4-byte elements give step 12, and the new view starts at byte 20 of the same buffer.
  std::uint64_t step = range.k > (std::numeric_limits<std::uint64_t>::max() - offset) / size
                           ? std::numeric_limits<std::uint64_t>::max() - offset
                           : range.k * size;
  QW_TRY(made, typed_array_species_create_from_buffer(agent, o, typed_array_buffer(heap, o), offset + step, new_length));
  return made.value();
}

}  // namespace behaviours

}  // namespace kelvo
