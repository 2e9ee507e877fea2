#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <memory>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/data_block.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"

namespace kelvo {

namespace {

// The data of the element at `place`, null when its bytes lie outside the
// buffer's block.
std::uint8_t* element_bytes(Heap& heap, const ElementPlace& place, std::uint32_t size) {
  ArrayBufferRecord& b = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(place.buffer.handle()));
  if (b.detached() || place.byte_position > b.byte_length() || b.byte_length() - place.byte_position < size) return nullptr;
  return b.bytes() + place.byte_position;
}

template <class T>
T load_le(const std::uint8_t* p) {
  // The hosts this engine runs on are little-endian.
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <class T>
void store_le(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof(T));
}

// Uint8Clamped of a float: NaN 0, else clamped and rounded ties to even.
// Inside (0, 255) adding and taking away 2^52 rounds to an integer in the
// default rounding mode, ties to even, without a library call.
std::uint8_t clamp_u8(double d) {
  if (!(d > 0)) return 0;
  if (d >= 255) return 255;
  return static_cast<std::uint8_t>((d + 0x1.0p52) - 0x1.0p52);
}

// The low 64 bits of a BigInt in two's complement (ToBigInt64 and
// ToBigUint64 agree on them).
std::uint64_t bigint_low_bits(Heap& heap, Value v) {
  if (v.tag() == Tag::SmallBigInt) return static_cast<std::uint64_t>(v.int_payload());
  if (v.tag() != Tag::BigInt) fatal_unreachable("a BigInt element from a value of another kind");
  numerus::SignedBigInt b = bigint_value(heap, v);
  numerus::DigitSlice d = b.magnitude.digits();
  std::uint64_t low = d.size() == 0 ? 0 : d[0];
  return b.sign == numerus::Sign::Minus ? ~low + 1 : low;
}

// A Number as a double; Integers, the common case, without the call.
double integer_or_f64(const Heap& heap, Value v) {
  return v.tag() == Tag::Integer ? static_cast<double>(v.int_payload()) : number_to_f64(heap, v);
}

// The element conversions between two Number element types go through the
// exact double of the source element (every Number type widens to binary64
// exactly), then the target's conversion.
template <Tag S>
double load_number(const std::uint8_t* p) {
  return static_cast<double>(load_le<typename ElementTraits<S>::Raw>(p));
}

template <Tag T>
void store_number(std::uint8_t* p, double d) {
  using Raw = typename ElementTraits<T>::Raw;
  if constexpr (T == Tag::Float32Array) {
    store_le(p, static_cast<float>(d));
  } else if constexpr (T == Tag::Float64Array) {
    store_le(p, d);
  } else if constexpr (T == Tag::Uint8ClampedArray) {
    store_le(p, clamp_u8(d));
  } else {
    // Below 2^63 in magnitude the truncating conversion is the modular
    // integer itself; NaN, the infinities and larger values take the
    // general routine.
    std::int64_t i = std::fabs(d) < 0x1.0p63 ? static_cast<std::int64_t>(d) : to_integer_modular(d);
    store_le(p, static_cast<Raw>(static_cast<std::uint64_t>(i)));
  }
}

// One loop per ordered pair of element types of one content type, reading
// and writing the buffers directly, which the compiler turns into vector
// code. Integers narrow by their low bits and clamp by selection. Floats go
// to Uint8Clamped through its rounding clamp, and to the other integer
// kinds in chunks: a chunk whose every element is below 2^31 in magnitude
// takes the 32-bit truncation, any other chunk the general conversion
// element by element. The ranges must not overlap.
template <Tag S, Tag T>
void convert_elements(const std::uint8_t* from, std::uint8_t* to, std::uint64_t count) {
  using SR = typename ElementTraits<S>::Raw;
  using TR = typename ElementTraits<T>::Raw;
  constexpr std::uint64_t ss = sizeof(SR);
  constexpr std::uint64_t ts = sizeof(TR);
  constexpr bool kClamped = T == Tag::Uint8ClampedArray;
  if constexpr (ElementTraits<S>::kBigInt) {
    // BigInt64 and BigUint64 store the same 64 bits.
    std::memcpy(to, from, count * 8);
  } else if constexpr (std::is_integral_v<SR> && kClamped) {
    for (std::uint64_t i = 0; i < count; ++i) {
      std::int64_t v = load_le<SR>(from + i * ss);
      store_le(to + i, static_cast<TR>(v < 0 ? 0 : v > 255 ? 255 : v));
    }
  } else if constexpr (std::is_integral_v<SR> && std::is_integral_v<TR>) {
    for (std::uint64_t i = 0; i < count; ++i) {
      store_le(to + i * ts, static_cast<TR>(static_cast<std::int64_t>(load_le<SR>(from + i * ss))));
    }
  } else if constexpr (!std::is_integral_v<TR>) {
    for (std::uint64_t i = 0; i < count; ++i) store_le(to + i * ts, static_cast<TR>(load_le<SR>(from + i * ss)));
  } else if constexpr (kClamped) {
    for (std::uint64_t i = 0; i < count; ++i) store_le(to + i, clamp_u8(load_number<S>(from + i * ss)));
  } else {
    // |x| < 2^31 compares the magnitude bits with those of 2^31 (NaN's are
    // larger); the sign of limit - 1 - magnitude marks a miss, so the test
    // needs only subtractions and ORs.
    using U = std::conditional_t<ss == 8, std::uint64_t, std::uint32_t>;
    constexpr U kMagnitude = ~U{0} >> 1;
    constexpr U kLimit = static_cast<U>(ss == 8 ? 0x41E0000000000000ull : 0x4F000000ull);
    constexpr std::uint64_t kChunk = 256;
    for (std::uint64_t start = 0; start < count; start += kChunk) {
      std::uint64_t n = std::min(kChunk, count - start);
      const std::uint8_t* f = from + start * ss;
      std::uint8_t* t = to + start * ts;
      U misses = 0;
      for (std::uint64_t i = 0; i < n; ++i) misses |= (kLimit - 1) - (load_le<U>(f + i * ss) & kMagnitude);
      if ((misses >> (8 * sizeof(U) - 1)) == 0) {
        for (std::uint64_t i = 0; i < n; ++i) {
          store_le(t + i * ts, static_cast<TR>(static_cast<std::int32_t>(load_le<SR>(f + i * ss))));
        }
      } else {
        for (std::uint64_t i = 0; i < n; ++i) store_number<T>(t + i * ts, load_number<S>(f + i * ss));
      }
    }
  }
}

}  // namespace

void typed_array_convert_elements(Tag source, Tag target, const std::uint8_t* from, std::uint8_t* to,
                                  std::uint64_t count) {
  typed_array_kind_switch(source, [&](auto s) {
    typed_array_kind_switch(target, [&](auto t) {
      constexpr Tag S = decltype(s)::value;
      constexpr Tag T = decltype(t)::value;
      if constexpr (ElementTraits<S>::kBigInt == ElementTraits<T>::kBigInt) {
        convert_elements<S, T>(from, to, count);
      } else {
        fatal_unreachable();
      }
    });
  });
}

Value typed_array_element_from_bytes(Heap& heap, Tag tag, const std::uint8_t* p) {
  switch (tag) {
    case Tag::Int8Array:
      return Value::integer(load_le<std::int8_t>(p));
    case Tag::Uint8Array:
    case Tag::Uint8ClampedArray:
      return Value::integer(load_le<std::uint8_t>(p));
    case Tag::Int16Array:
      return Value::integer(load_le<std::int16_t>(p));
    case Tag::Uint16Array:
      return Value::integer(load_le<std::uint16_t>(p));
    case Tag::Int32Array:
      return Value::integer(load_le<std::int32_t>(p));
    case Tag::Uint32Array:
      return Value::integer(load_le<std::uint32_t>(p));
    case Tag::Float32Array:
      return number_from_f64(heap, static_cast<double>(load_le<float>(p)));
    case Tag::Float64Array:
      return number_from_f64(heap, load_le<double>(p));
    case Tag::BigInt64Array:
      return bigint_from_i64(heap, load_le<std::int64_t>(p));
    case Tag::BigUint64Array: {
      numerus::Digit d = load_le<std::uint64_t>(p);
      return bigint_into_value(heap, numerus::bigint_from_slice(numerus::DigitSlice(&d, 1)));
    }
    default:
      fatal_absent_tag(static_cast<std::uint8_t>(tag));
  }
}

void typed_array_element_to_bytes(Heap& heap, Tag tag, std::uint8_t* p, Value v) {
  switch (tag) {
    case Tag::Int8Array:
    case Tag::Uint8Array:
      store_le(p, static_cast<std::uint8_t>(number_to_element_bits32(heap, v)));
      return;
    case Tag::Uint8ClampedArray:
      if (v.tag() == Tag::Integer) {
        std::int64_t i = v.int_payload();
        store_le(p, static_cast<std::uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i));
      } else {
        store_le(p, clamp_u8(number_to_f64(heap, v)));
      }
      return;
    case Tag::Int16Array:
    case Tag::Uint16Array:
      store_le(p, static_cast<std::uint16_t>(number_to_element_bits32(heap, v)));
      return;
    case Tag::Int32Array:
    case Tag::Uint32Array:
      // The 32-bit pattern of ToInt32 and ToUint32 (the two agree on it).
      store_le(p, number_to_element_bits32(heap, v));
      return;
    case Tag::Float32Array:
      store_le(p, static_cast<float>(integer_or_f64(heap, v)));
      return;
    case Tag::Float64Array:
      store_le(p, integer_or_f64(heap, v));
      return;
    case Tag::BigInt64Array:
    case Tag::BigUint64Array:
      store_le(p, bigint_low_bits(heap, v));
      return;
    default:
      fatal_absent_tag(static_cast<std::uint8_t>(tag));
  }
}


std::optional<Value> typed_array_get_element(Agent& agent, Object typed_array, std::int64_t index) {
  if (index < 0) return std::nullopt;
  auto view = typed_array_compute_view(agent, typed_array);
  std::uint32_t size = typed_array_element_size(typed_array.tag());
  if (!view || static_cast<std::uint64_t>(index) >= view->length) return std::nullopt;
  ElementPlace place{view->buffer, view->byte_offset + static_cast<std::uint64_t>(index) * size};
  const std::uint8_t* p = element_bytes(agent.heap, place, size);
  if (p == nullptr) return std::nullopt;
  return typed_array_element_from_bytes(agent.heap, typed_array.tag(), p);
}

std::optional<Value> typed_array_cached_element_load(Agent& agent, Object object, std::uint64_t index) {
  Tag tag = object.tag();
  if (tag == Tag::Arguments) {
    // An own index property of plain data; anything else (an accessor, a
    // missing index that the prototype may answer) takes the general path.
    if (index > static_cast<std::uint64_t>(kMaxSafeInteger)) return std::nullopt;
    auto d = ordinary_find_own_property(agent, object, BaseIndex<ObjectRecord>::from_raw(object.handle()),
                                        PropertyKey::integer(static_cast<std::int64_t>(index)), CacheHandle());
    if (!d || !d->is_data_descriptor()) return std::nullopt;
    return d->value;
  }
  if (tag == Tag::BigInt64Array || tag == Tag::BigUint64Array) {
    if (index > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return typed_array_get_element(agent, object, static_cast<std::int64_t>(index));
  }
  if (!is_typed_array_tag(tag)) return std::nullopt;
  if (index > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  bool may_box = tag == Tag::Float32Array || tag == Tag::Float64Array;
  // A float load may need a heap number; it makes one only into spare room.
  if (may_box && agent.heap.numbers.size() == agent.heap.numbers.capacity()) {
    return typed_array_get_element(agent, object, static_cast<std::int64_t>(index));
  }
  std::uint32_t size = typed_array_element_size(tag);
  auto place = typed_array_view_cached(agent, object, index);
  if (!place) return std::nullopt;
  const std::uint8_t* p = element_bytes(agent.heap, *place, size);
  if (p == nullptr) return std::nullopt;
  return typed_array_element_from_bytes(agent.heap, tag, p);
}

bool typed_array_cached_element_store(Agent& agent, Object object, std::uint64_t index, Value value) {
  Tag tag = object.tag();
  if (!is_typed_array_tag(tag) || tag == Tag::BigInt64Array || tag == Tag::BigUint64Array) return false;
  bool integer = value.tag() == Tag::Integer;
  bool float_kind = tag == Tag::Float32Array || tag == Tag::Float64Array || tag == Tag::Uint8ClampedArray;
  if (!integer && !(value.is_number() && float_kind)) return false;
  if (value.tag() == Tag::Number &&
      agent.heap.slot_of(HeapKind::HeapNumbers, value.handle()) >= agent.heap.numbers.size()) {
    return false;
  }
  auto place = typed_array_view_cached(agent, object, index);
  if (!place) return false;
  std::uint8_t* p = element_bytes(agent.heap, *place, typed_array_element_size(tag));
  if (p == nullptr) return false;
  typed_array_element_to_bytes(agent.heap, tag, p, value);
  return true;
}

void typed_array_set_element(Agent& agent, Object typed_array, std::int64_t index, Value numeric) {
  if (index < 0) return;
  auto place = typed_array_view_cached(agent, typed_array, static_cast<std::uint64_t>(index));
  if (!place) return;
  if (std::uint8_t* p = element_bytes(agent.heap, *place, typed_array_element_size(typed_array.tag()))) {
    typed_array_element_to_bytes(agent.heap, typed_array.tag(), p, numeric);
  }
}

Completion<void> set_typed_array_from_typed_array(Agent& agent, Object target, std::uint64_t target_offset,
                                                  Object source, std::uint64_t count) {
  if (count == 0) return {};
  Heap& heap = agent.heap;
  std::uint64_t source_size = typed_array_element_size(source.tag());
  std::uint64_t target_size = typed_array_element_size(target.tag());
  Object source_buffer = typed_array_buffer(heap, source);
  Object target_buffer = typed_array_buffer(heap, target);
  ArrayBufferRecord& from = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(source_buffer.handle()));
  ArrayBufferRecord& to = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(target_buffer.handle()));
  std::uint64_t source_start = typed_array_byte_offset(heap, source);
  std::uint64_t target_start = typed_array_byte_offset(heap, target) + target_offset * target_size;
  if (from.detached() || to.detached() || source_start + count * source_size > from.byte_length() ||
      target_start + count * target_size > to.byte_length()) [[unlikely]] {
    engine_fatal("typed-array copy outside its views");
  }
  const std::uint8_t* bytes = from.bytes() + source_start;
  DataBlock snapshot;
  if (source_buffer.handle() == target_buffer.handle()) {
    QW_TRY(copy, array_buffer_allocate(agent, count * source_size));
    snapshot = std::move(copy);
    ArrayBufferRecord& again = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(source_buffer.handle()));
    std::memcpy(snapshot.data(), again.bytes() + source_start, count * source_size);
    bytes = snapshot.data();
  }
  std::uint8_t* out = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(target_buffer.handle())).bytes() + target_start;
  if (source.tag() == target.tag() || typed_array_holds_bigints(source.tag())) {
    std::memcpy(out, bytes, count * source_size);
  } else {
    typed_array_convert_elements(source.tag(), target.tag(), bytes, out, count);
  }
  return {};
}

}  // namespace kelvo
