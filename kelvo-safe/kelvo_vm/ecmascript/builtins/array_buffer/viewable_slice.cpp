#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/viewable_slice.h"

#include <algorithm>
#include <cstring>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

std::uint8_t* view_data(Heap& heap, Object o, std::uint64_t first, std::uint64_t count) {
  Object buffer = typed_array_buffer(heap, o);
  ArrayBufferRecord& b = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(buffer.handle()));
  std::uint64_t size = typed_array_element_size(o.tag());
  std::uint64_t start = typed_array_byte_offset(heap, o) + first * size;
  if (b.detached() || start > b.byte_length || count > (b.byte_length - start) / size) [[unlikely]] {
    engine_fatal(b.detached() ? "dest is out of bounds" : "copy range out of bounds");
  }
  return b.data.get() + start;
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
  std::uint64_t target_size = typed_array_element_size(target.tag());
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
  for (std::uint64_t i = 0; i < count; ++i) {
    Value v = typed_array_element_from_bytes(heap, source.tag(), from + i * source_size);
    typed_array_element_to_bytes(heap, target.tag(), to + i * target_size, v);
  }
}

}  // namespace kelvo
