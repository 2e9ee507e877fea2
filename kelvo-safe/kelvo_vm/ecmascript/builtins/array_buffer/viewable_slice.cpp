#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/viewable_slice.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

std::uint8_t* view_data(Heap& heap, Object o, std::uint64_t first, std::uint64_t count) {
  Object buffer = typed_array_buffer(heap, o);
  ArrayBufferRecord& b = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(buffer.handle()));
  std::uint64_t size = typed_array_element_size(o.tag());
  std::uint64_t start = typed_array_byte_offset(heap, o) + first * size;
  if (b.detached() || start > b.byte_length() || count > (b.byte_length() - start) / size) [[unlikely]] {
    engine_fatal(b.detached() ? "dest is out of bounds" : "copy range out of bounds");
  }
  return b.bytes() + start;
}

// `count` elements of kind `from` at `source` written as kind `to` at
// `target`, each read just before it is written (the ranges may overlap).
void convert_elements_ascending(Heap& heap, Tag from, const std::uint8_t* source, Tag to, std::uint8_t* target,
                                std::uint64_t count) {
  std::uint64_t source_size = typed_array_element_size(from);
  std::uint64_t target_size = typed_array_element_size(to);
  for (std::uint64_t i = 0; i < count; ++i) {
    Value v = typed_array_element_from_bytes(heap, from, source + i * source_size);
    typed_array_element_to_bytes(heap, to, target + i * target_size, v);
  }
}

// What filter keeps for an element the view no longer holds: the element
// type's zero, the quiet NaN for the float kinds.
void lost_element_bytes(Tag kind, std::uint8_t* raw) {
  if (kind == Tag::Float32Array) {
    std::uint32_t nan = 0x7FC00000u;
    std::memcpy(raw, &nan, 4);
  } else if (kind == Tag::Float64Array) {
    std::uint64_t nan = 0x7FF8000000000000ull;
    std::memcpy(raw, &nan, 8);
  } else {
    std::memset(raw, 0, 8);
  }
}

}  // namespace

void copy_typed_array_elements(Heap& heap, Object source, std::uint64_t source_index, Object target, std::uint64_t count) {
  if (count == 0) return;
  if (typed_array_holds_bigints(source.tag()) != typed_array_holds_bigints(target.tag())) [[unlikely]] {
    engine_fatal("typed-array element copy between content types");
  }
  const std::uint8_t* from = view_data(heap, source, source_index, count);
  std::uint8_t* to = view_data(heap, target, 0, count);
  std::uint64_t source_size = typed_array_element_size(source.tag());
  if (source.tag() == target.tag()) {
    // A target starting inside the source range after its start sees the
    // elements it has already written, as ascending element copies do.
    if (to > from && to < from + count * source_size) {
      std::uint64_t d = static_cast<std::uint64_t>(to - from);
      std::uint64_t total = count * source_size;
      for (std::uint64_t done = 0; done < total; done += d) std::memmove(to + done, from + done, std::min(d, total - done));
      return;
    }
    std::memmove(to, from, count * source_size);
    return;
  }
  if (typed_array_buffer(heap, source).handle() != typed_array_buffer(heap, target).handle()) {
    typed_array_convert_elements(source.tag(), target.tag(), from, to, count);
    return;
  }
  convert_elements_ascending(heap, source.tag(), from, target.tag(), to, count);
}

Completion<Object> filter_typed_array_elements(Agent& agent, Object o, CallableValue callback, Value this_arg,
                                               std::uint64_t len) {
  Heap& heap = agent.heap;
  RootScope scope(agent);
  TypedArrayCallbackRoots roots = typed_array_root_for_callbacks(agent, o, callback, this_arg);
  Tag kind = roots.kind;
  std::uint32_t size = roots.size;
  // A product past 64 bits asks for all ones, which the allocation refuses.
  std::uint64_t block_bytes = 0;
  if (__builtin_mul_overflow(len, std::uint64_t{size}, &block_bytes)) block_bytes = std::numeric_limits<std::uint64_t>::max();
  // The block is released by its owner on every path that does not hand
  // it over.
  QW_TRY(kept, array_buffer_allocate(agent, block_bytes));
  std::uint64_t count = 0;
  for (std::uint64_t k = 0; k < len; ++k) {
    std::uint8_t raw[8];
    Value value = Value::undefined();
    if (const std::uint8_t* p = roots.element_address(agent, k)) {
      std::memcpy(raw, p, size);
      value = typed_array_element_from_bytes(heap, kind, raw);
    } else {
      lost_element_bytes(kind, raw);
    }
    QW_TRY(selected, roots.call(agent, value, k));
    if (to_boolean(heap, selected)) {
      if (count >= len) [[unlikely]] engine_fatal("filter kept more elements than it visited");
      std::memcpy(kept.data() + count * size, raw, size);
      ++count;
    }
  }
  QW_TRY(a, typed_array_species_create(agent, scoped_typed_array_get(agent, roots.typed_array), count));
  std::uint64_t kept_bytes = count * size;
  data_block_resize(kept, kept_bytes);
  ArrayBufferRecord& b = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(typed_array_buffer(heap, a).handle()));
  std::uint64_t a_offset = typed_array_byte_offset(heap, a);
  if (a.tag() == kind && a_offset == 0 && !b.resizable() && !b.detached() && b.byte_length() == kept_bytes) {
    // The old block goes with the assignment; the byte length stays, so
    // every view over the buffer stays valid.
    b.block = std::move(kept);
    return a;
  }
  if (b.detached()) [[unlikely]] fatal_unreachable();
  std::uint64_t a_size = typed_array_element_size(a.tag());
  std::uint64_t available = b.byte_length() > a_offset ? (b.byte_length() - a_offset) / a_size : 0;
  if (count > available) [[unlikely]] engine_fatal("filter result shorter than its kept elements");
  std::uint8_t* target = b.bytes() + a_offset;
  if (a.tag() == kind) {
    if (kept_bytes > 0) std::memcpy(target, kept.data(), kept_bytes);
  } else {
    typed_array_convert_elements(kind, a.tag(), kept.data(), target, count);
  }
  return a;
}

}  // namespace kelvo
