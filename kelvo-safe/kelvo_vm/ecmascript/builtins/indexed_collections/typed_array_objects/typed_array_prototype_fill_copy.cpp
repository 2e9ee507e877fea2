// %TypedArray%.prototype.fill and copyWithin: the arguments through their
// preparation steps, then one byte fill, store loop or memmove over the
// current view.
#include <algorithm>
#include <cstring>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/typed_array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/fill_copy_within_prepare.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

// The view after a preparation step accepted it; it cannot be gone.
TypedArrayBytes prepared_view(Heap& heap, Object o) {
  std::optional<TypedArrayBytes> view = typed_array_current_bytes(heap, o);
  // A preparation step that answers with a count above zero has found the view in bounds. Losing
  // it before this point breaks an engine invariant, so it is fatal and not a script error.
  if (!view) [[unlikely]] engine_fatal("typed array out of bounds after its arguments were checked");
  return *view;
}

// Stores the raw element count times: whole 64-byte blocks of it first
// (fixed-size copies compile to vector stores), then the rest one by one.
template <class T>
void store_repeated(std::uint8_t* out, const std::uint8_t* raw, std::uint64_t count) {
  T v;
  // raw is a plain byte array, so the element is copied out with memcpy and not read through a
  // cast pointer, which could break alignment and aliasing rules.
  std::memcpy(&v, raw, sizeof(T));
  // For 2-byte elements a block holds 64 / 2 = 32. A count of 70 then takes two blocks, 64
  // elements, and the last loop stores the other 6.
  constexpr std::uint64_t kPerBlock = 64 / sizeof(T);
  T block[kPerBlock];
  for (T& b : block) b = v;
  std::uint64_t i = 0;
  // i grows only while a whole block remains, so it cannot pass count and the unsigned difference
  // cannot wrap.
  for (; count - i >= kPerBlock; i += kPerBlock) std::memcpy(out + i * sizeof(T), block, sizeof block);
  for (; i < count; ++i) std::memcpy(out + i * sizeof(T), &v, sizeof(T));
}

// Guards unsigned subtraction: 3 less 5 gives 0 here instead of wrapping to a huge count.
std::uint64_t difference_or_zero(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

namespace behaviours {

Completion<Value> TypedArray_prototype_fill(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  // Preparing the arguments can run user code, so from here on the typed array is taken from p and
  // not from the witness.
  QW_TRY(p, typed_array_fill_prepare(agent, witness.typed_array, len, typed_array_argument(arguments, 0),
                                     typed_array_argument(arguments, 1), typed_array_argument(arguments, 2)));
  // Leaves before prepared_view, which would be fatal for a view that is gone.
  if (p.count == 0) return p.typed_array.value();
  Heap& heap = agent.heap;
  std::uint32_t size = typed_array_element_size(p.typed_array.tag());
  std::uint8_t raw[8] = {};
  // The value is encoded once and its bytes repeated. The stores pick an integer type by width
  // alone, so float elements keep their exact bit pattern.
  typed_array_element_to_bytes(heap, p.typed_array.tag(), raw, p.value);
  // p.k counts elements and is scaled to bytes: k = 3 with 4-byte elements starts 12 bytes into
  // the view.
  std::uint8_t* out = prepared_view(heap, p.typed_array).data + p.k * size;
  if (size == 1) {
    std::memset(out, raw[0], p.count);
  } else if (size == 2) {
    store_repeated<std::uint16_t>(out, raw, p.count);
  } else if (size == 4) {
    store_repeated<std::uint32_t>(out, raw, p.count);
  } else {
    store_repeated<std::uint64_t>(out, raw, p.count);
  }
  return p.typed_array.value();
}

Completion<Value> TypedArray_prototype_copyWithin(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  QW_TRY(p, typed_array_copy_within_prepare(agent, witness.typed_array, len, typed_array_argument(arguments, 0),
                                            typed_array_argument(arguments, 1), typed_array_argument(arguments, 2)));
  // Limits the count by the source range and by the room after the target. With 10 elements,
  // copyWithin(7, 2, 9) gives min(9 - 2, 10 - 7) = 3.
  std::uint64_t count = std::min(difference_or_zero(p.final, p.from), difference_or_zero(len, p.to));
  // Applies the length after argument conversion as well, since user code may have shrunk the
  // buffer. If those 10 elements became 8, min(3, 8 - 2, 8 - 7) leaves 1.
  count = std::min({count, difference_or_zero(p.new_length, p.from), difference_or_zero(p.new_length, p.to)});
  if (count == 0) return p.typed_array.value();
  std::uint32_t size = typed_array_element_size(p.typed_array.tag());
  std::uint8_t* data = prepared_view(agent.heap, p.typed_array).data;
  // The two ranges may overlap, as when elements move up by one, so this has to be memmove and not
  // memcpy.
  std::memmove(data + p.to * size, data + p.from * size, count * size);
  return p.typed_array.value();
}

}  // namespace behaviours

}  // namespace kelvo
