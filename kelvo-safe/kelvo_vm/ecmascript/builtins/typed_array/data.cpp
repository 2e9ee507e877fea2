/*
 * Works out where a typed array's view lies in its buffer and how many elements it has at the
 * moment. The record holds offset and lengths as 32-bit fields, with larger values kept in side
 * tables on the heap, and view_length combines them with the buffer's current byte length.
 * Validity tests, length reads and validation rest on that one calculation. Element access goes
 * through typed_array_view_lookup, which keeps recent results in a small cache on the agent and
 * recomputes when a slot no longer matches. An array must be created and then initialized before
 * its view is read.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"

namespace kelvo {

namespace {

const TypedArrayRecord& record_of(const Heap& heap, Object typed_array) {
  // The handle indexes the typed-array records only under a typed-array tag; with another tag it
  // would pick an unrelated record.
  if (!is_typed_array_tag(typed_array.tag())) [[unlikely]] fatal_absent_tag(static_cast<std::uint8_t>(typed_array.tag()));
  return heap.get(BaseIndex<TypedArrayRecord>::from_raw(typed_array.handle()));
}

// start + n x size, stopping on overflow.
std::uint64_t view_end(std::uint64_t start, std::uint64_t n, std::uint64_t size) {
  std::uint64_t bytes = 0;
  std::uint64_t end = 0;
  // A wrapped sum could come out small and pass the bounds test in view_length, so overflow stops
  // the engine instead.
  if (__builtin_mul_overflow(n, size, &bytes) || __builtin_add_overflow(start, bytes, &end)) [[unlikely]] {
    fatal_arithmetic_overflow();
  }
  return end;
}

// The view's length in elements over `l`, none when out of bounds.
std::optional<std::uint64_t> view_length(const Heap& heap, Object typed_array, std::uint64_t l) {
  // The detached value is a marker, not a length, so it must be ruled out before any arithmetic on
  // l.
  if (l == kDetachedByteLength) return std::nullopt;
  std::uint64_t size = typed_array_element_size(typed_array.tag());
  std::uint64_t start = typed_array_byte_offset(heap, typed_array);
  if (auto n = typed_array_array_length(heap, typed_array)) {
    // A fixed-length view fits completely or not at all. With offset 8 and four 4-byte elements it
    // ends at 24, so a buffer shrunk to 20 bytes makes it out of bounds rather than shorter.
    if (view_end(start, *n, size) > l) return std::nullopt;
    return *n;
  }
  // A view that starts exactly at the end is in bounds with length 0. The test also keeps the
  // subtraction below from wrapping.
  if (start > l) return std::nullopt;
  // Trailing bytes that do not fill an element are dropped: 23 bytes with offset 8 and size 4 give
  // 15 / 4 = 3 elements.
  return (l - start) / size;
}

// A view field: the value inline below its marker, else the marker with the
// value in the side table under the handle (16 bytes counted per entry).
std::uint32_t view_field(Heap& heap, HandleSideTable& table, std::uint32_t handle, std::uint64_t v, std::uint32_t marker) {
  // A value equal to the marker also goes to the table, since inline it would be taken for the
  // marker.
  if (v < marker) return static_cast<std::uint32_t>(v);
  table.set(handle, v);
  heap.charge(16);
  return marker;
}

std::uint64_t side_table_value(const HandleSideTable& table, std::uint32_t handle) {
  auto v = table.get(handle);
  // view_field stores the entry before it hands out the marker, so a marker without an entry means
  // damaged state.
  if (!v) [[unlikely]] engine_fatal("VoidArray view field missing from its side table");
  return *v;
}

}  // namespace

std::uint32_t typed_array_element_size(Tag tag) {
  return typed_array_kind_switch(tag, [](auto k) { return ElementTraits<decltype(k)::value>::kSize; });
}

Object heap_create_typed_array(Heap& heap, Tag tag) {
  if (!is_typed_array_tag(tag)) [[unlikely]] fatal_absent_tag(static_cast<std::uint8_t>(tag));
  // The record has no buffer or view yet; typed_array_initialize has to fill it before the
  // functions below can measure it.
  return Object::make(tag, heap_push_counted(heap, TypedArrayRecord{}, 20, "TypedArrayRecord").raw());
}

void typed_array_initialize(Agent& agent, Object typed_array, Object buffer, std::uint64_t byte_offset,
                            std::optional<std::uint64_t> array_length) {
  std::uint32_t h = typed_array.handle();
  TypedArrayViewSlot& slot = agent.typed_array_view_cache[(h - 1) % 4];
  // A slot cached for this handle would describe the previous view, so it is cleared. Handles four
  // apart, such as 1 and 5, share a slot, hence the comparison first.
  if (slot.typed_array == h) slot.typed_array = 0;
  Heap& heap = agent.heap;
  std::uint64_t size = typed_array_element_size(typed_array.tag());
  TypedArrayRecord& r = heap.get(BaseIndex<TypedArrayRecord>::from_raw(h));
  r.buffer = buffer;
  if (array_length) {
    // Going through view_end makes an array whose byte size overflows stop here, before its
    // lengths are stored.
    r.byte_length = view_field(heap, heap.typed_array_byte_lengths, h, view_end(0, *array_length, size), kTypedArrayLengthInTable);
    r.array_length = view_field(heap, heap.typed_array_lengths, h, *array_length, kTypedArrayLengthInTable);
  } else {
    // Without a given length the view follows its buffer: typed_array_array_length then answers
    // none, and view_length derives the count on each call.
    r.byte_length = kTypedArrayAuto;
    r.array_length = kTypedArrayAuto;
  }
  r.byte_offset = view_field(heap, heap.typed_array_byte_offsets, h, byte_offset, kTypedArrayOffsetInTable);
}

Object typed_array_buffer(const Heap& heap, Object typed_array) { return record_of(heap, typed_array).buffer; }

std::uint64_t typed_array_byte_offset(const Heap& heap, Object typed_array) {
  std::uint32_t v = record_of(heap, typed_array).byte_offset;
  if (v == kTypedArrayOffsetInTable) [[unlikely]] return side_table_value(heap.typed_array_byte_offsets, typed_array.handle());
  return v;
}

std::optional<std::uint64_t> typed_array_array_length(const Heap& heap, Object typed_array) {
  std::uint32_t v = record_of(heap, typed_array).array_length;
  // None here means that the length follows the buffer, not that the view is invalid.
  if (v == kTypedArrayAuto) return std::nullopt;
  if (v == kTypedArrayLengthInTable) [[unlikely]] return side_table_value(heap.typed_array_lengths, typed_array.handle());
  return v;
}

std::uint64_t array_buffer_byte_length(const Heap& heap, Object buffer) {
  const ArrayBufferRecord& b = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(buffer.handle()));
  if (b.detached()) return kDetachedByteLength;
  // An attached buffer reporting the marker would pass for detached everywhere else.
  if (b.byte_length() == kDetachedByteLength) [[unlikely]] engine_fatal("attached ArrayBuffer with the detached byte length");
  return b.byte_length();
}

bool is_typed_array_out_of_bounds(const Heap& heap, Object typed_array, std::uint64_t l) {
  bool detached = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(typed_array_buffer(heap, typed_array).handle())).detached();
  // l must have been read from this buffer in its current state. A caller that keeps l across a
  // detach is stopped here instead of measuring a view over memory that is gone.
  if (detached != (l == kDetachedByteLength)) [[unlikely]] engine_fatal("ArrayBuffer detached state disagrees with its byte length");
  return !view_length(heap, typed_array, l).has_value();
}

std::uint64_t typed_array_length(const Heap& heap, Object typed_array, std::uint64_t l) {
  auto n = view_length(heap, typed_array, l);
  // Callers must first rule out out-of-bounds with the same l, as typed_array_own_property_keys
  // does.
  if (!n) [[unlikely]] engine_fatal("VoidArray length of a view out of bounds");
  return *n;
}

bool is_valid_integer_index(const Heap& heap, Object typed_array, std::int64_t index) {
  // Also covers the -1 that typed_array_index_key gives for numeric strings naming no integer.
  if (index < 0) return false;
  // Measures the view from the record and buffer each time, and neither reads nor fills the view
  // cache.
  auto n = view_length(heap, typed_array, array_buffer_byte_length(heap, typed_array_buffer(heap, typed_array)));
  return n && static_cast<std::uint64_t>(index) < *n;
}

template <std::uint32_t S>
bool typed_array_valid_index_of_size(Agent& agent, Object typed_array, std::int64_t index) {
  // S is what the caller assumes about the kind; a mismatch shows that the wrong instance was
  // called.
  if (typed_array_element_size(typed_array.tag()) != S) [[unlikely]] engine_fatal("internal error: entered unreachable code");
  return is_valid_integer_index(agent.heap, typed_array, index);
}
template bool typed_array_valid_index_of_size<1>(Agent&, Object, std::int64_t);
template bool typed_array_valid_index_of_size<2>(Agent&, Object, std::int64_t);
template bool typed_array_valid_index_of_size<4>(Agent&, Object, std::int64_t);
template bool typed_array_valid_index_of_size<8>(Agent&, Object, std::int64_t);

Value typed_array_length_value(const Heap& heap, Object typed_array) {
  auto n = view_length(heap, typed_array, array_buffer_byte_length(heap, typed_array_buffer(heap, typed_array)));
  // Detached and out-of-bounds views both come out as 0, never as an error.
  return Value::integer(n ? static_cast<std::int64_t>(*n) : 0);
}

Completion<TypedArrayWitness> validate_typed_array(Agent& agent, Value value) {
  if (!is_typed_array_tag(value.tag())) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be TypedArray")};
  }
  Object o = Object::make(value.tag(), value.handle());
  std::uint64_t l = array_buffer_byte_length(agent.heap, typed_array_buffer(agent.heap, o));
  if (is_typed_array_out_of_bounds(agent.heap, o, l)) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "TypedArray out of bounds")};
  }
  // The witness carries the byte length that was checked, so later steps can measure with the same
  // number. It goes stale once user code may have detached or resized the buffer.
  return TypedArrayWitness{o, l};
}

Completion<Object> typed_array_create_check(Agent& agent, Value created, bool length_requested, std::int64_t requested) {
  QW_TRY(w, validate_typed_array(agent, created));
  if (!length_requested) return w.typed_array;
  // Testing for a positive request first keeps a negative number from turning into a huge one in
  // the cast. A request of 10 with an array of 8 throws, while a longer array than requested is
  // accepted.
  if (requested > 0 && typed_array_length(agent.heap, w.typed_array, w.buffer_byte_length) < static_cast<std::uint64_t>(requested)) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "TypedArray out of bounds")};
  }
  return w.typed_array;
}

std::optional<TypedArrayView> typed_array_compute_view(Agent& agent, Object typed_array) {
  const Heap& heap = agent.heap;
  Object buffer = typed_array_buffer(heap, typed_array);
  std::uint64_t l = array_buffer_byte_length(heap, buffer);
  auto n = view_length(heap, typed_array, l);
  // A failed computation leaves the slot as it was; only a view that is in bounds gets cached.
  if (!n) return std::nullopt;
  std::uint64_t start = typed_array_byte_offset(heap, typed_array);
  // The collection count and the buffer's byte length are stored as the conditions under which the
  // slot may be reused.
  agent.typed_array_view_cache[(typed_array.handle() - 1) % 4] =
      TypedArrayViewSlot{agent.collection_count, l, start, *n, typed_array.handle(), buffer.handle()};
  return TypedArrayView{start, buffer, *n};
}

template <std::uint32_t S>
std::optional<ElementPlace> typed_array_view_lookup(Agent& agent, Object typed_array, std::uint64_t index) {
  // Rejects negative indices that were cast to unsigned, such as -1, before the cache is
  // consulted.
  if ((index >> 63) != 0) return std::nullopt;
  const TypedArrayViewSlot& slot = agent.typed_array_view_cache[(typed_array.handle() - 1) % 4];
  // Handles are compared only within the same collection count, so a slot filled before a
  // collection is not matched to whatever has the handle now.
  if (slot.buffer != 0 && slot.typed_array == typed_array.handle() && slot.collection_count == agent.collection_count) {
    const ArrayBufferRecord& b = agent.heap.get(BaseIndex<ArrayBufferRecord>::from_raw(slot.buffer));
    // A buffer whose length changed since the slot was filled falls through to a fresh
    // computation, which also refreshes the length of views that follow their buffer.
    if (slot.buffer_byte_length == b.byte_length()) {
      if (index >= slot.length) return std::nullopt;
      return ElementPlace{Object::make(Tag::ArrayBuffer, slot.buffer), slot.byte_offset + index * S};
    }
  }
  auto view = typed_array_compute_view(agent, typed_array);
  if (!view || index >= view->length) return std::nullopt;
  // The index is below the length and the view fits its buffer, so the sum cannot overflow. Offset
  // 8, index 3 and size 4 give byte 20.
  return ElementPlace{view->buffer, view->byte_offset + index * S};
}
template std::optional<ElementPlace> typed_array_view_lookup<1>(Agent&, Object, std::uint64_t);
template std::optional<ElementPlace> typed_array_view_lookup<2>(Agent&, Object, std::uint64_t);
template std::optional<ElementPlace> typed_array_view_lookup<4>(Agent&, Object, std::uint64_t);
template std::optional<ElementPlace> typed_array_view_lookup<8>(Agent&, Object, std::uint64_t);

std::optional<ElementPlace> typed_array_view_cached_any(Agent& agent, Object typed_array, std::uint64_t index) {
  // For callers that do not know the element size at compile time; sizes are 1, 2, 4 or 8, so the
  // default stands for 8.
  switch (typed_array_element_size(typed_array.tag())) {
    case 1:
      return typed_array_view_lookup<1>(agent, typed_array, index);
    case 2:
      return typed_array_view_lookup<2>(agent, typed_array, index);
    case 4:
      return typed_array_view_lookup<4>(agent, typed_array, index);
    default:
      return typed_array_view_lookup<8>(agent, typed_array, index);
  }
}

}  // namespace kelvo
