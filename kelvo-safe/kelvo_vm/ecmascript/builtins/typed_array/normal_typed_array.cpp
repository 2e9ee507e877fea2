#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <memory>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/float64_narrowing.h"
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
void convert_elements_plain(const std::uint8_t* from, std::uint8_t* to, std::uint64_t count) {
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

// Float64 to the 8-, 16- and 32-bit integer kinds: the vector loop, and
// the plain loop for each block it leaves (out of range, or the tail).
template <Tag S, Tag T>
void convert_elements(const std::uint8_t* from, std::uint8_t* to, std::uint64_t count) {
  constexpr std::uint64_t ts = sizeof(typename ElementTraits<T>::Raw);
  if constexpr (S == Tag::Float64Array && std::is_integral_v<typename ElementTraits<T>::Raw> && ts <= 4) {
    constexpr Float64Narrow kind = T == Tag::Uint8ClampedArray ? Float64Narrow::ClampedBytes
                                   : ts == 1                   ? Float64Narrow::LowBytes
                                   : ts == 2                   ? Float64Narrow::LowHalves
                                                               : Float64Narrow::Words;
    while (count > 0) {
      std::uint64_t done = float64_narrow(kind, from, to, count);
      std::uint64_t rest = std::min(count - done, kFloat64NarrowBlock);
      convert_elements_plain<S, T>(from + done * 8, to + done * ts, rest);
      done += rest;
      from += done * 8;
      to += done * ts;
      count -= done;
    }
  } else {
    convert_elements_plain<S, T>(from, to, count);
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

namespace {

// The kind's script value of the element stored at `p`.
template <Tag K>
Value element_value(Heap& heap, const std::uint8_t* p) {
  using Raw = typename ElementTraits<K>::Raw;
  Raw raw = load_le<Raw>(p);
  if constexpr (K == Tag::Float32Array || K == Tag::Float64Array) {
    return number_from_f64(heap, static_cast<double>(raw));
  } else if constexpr (K == Tag::BigInt64Array) {
    return bigint_from_i64(heap, raw);
  } else if constexpr (K == Tag::BigUint64Array) {
    numerus::Digit d = raw;
    return bigint_into_value(heap, numerus::bigint_from_slice(numerus::DigitSlice(&d, 1)));
  } else {
    return Value::integer(raw);
  }
}

// Stores a converted value (a Number; a BigInt for the 64-bit integer
// kinds) at `p` with the kind's conversion.
template <Tag K>
void store_element(Heap& heap, std::uint8_t* p, Value v) {
  using Raw = typename ElementTraits<K>::Raw;
  if constexpr (ElementTraits<K>::kBigInt) {
    store_le(p, bigint_low_bits(heap, v));
  } else if constexpr (K == Tag::Uint8ClampedArray) {
    if (v.tag() == Tag::Integer) {
      std::int64_t i = v.int_payload();
      store_le(p, static_cast<std::uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i));
    } else {
      store_le(p, clamp_u8(number_to_f64(heap, v)));
    }
  } else if constexpr (K == Tag::Float32Array) {
    store_le(p, static_cast<float>(integer_or_f64(heap, v)));
  } else if constexpr (K == Tag::Float64Array) {
    store_le(p, integer_or_f64(heap, v));
  } else {
    // The low bits of ToInt32 (ToInt8, ToInt16 and the unsigned forms
    // agree on them).
    store_le(p, static_cast<Raw>(number_to_element_bits32(heap, v)));
  }
}

}  // namespace

Value typed_array_element_from_bytes(Heap& heap, Tag tag, const std::uint8_t* p) {
  return typed_array_kind_switch(tag, [&](auto k) { return element_value<decltype(k)::value>(heap, p); });
}

void typed_array_element_to_bytes(Heap& heap, Tag tag, std::uint8_t* p, Value v) {
  typed_array_kind_switch(tag, [&](auto k) { store_element<decltype(k)::value>(heap, p, v); });
}

template <Tag K>
std::optional<Value> typed_array_read_element(BaseIndex<TypedArrayRecord> typed_array, Agent& agent,
                                              std::uint64_t index) {
  auto place = typed_array_view_lookup<ElementTraits<K>::kSize>(agent, Object::make(K, typed_array.raw()), index);
  if (!place) return std::nullopt;
  const std::uint8_t* p = element_bytes(agent.heap, *place, ElementTraits<K>::kSize);
  if (p == nullptr) return std::nullopt;
  return element_value<K>(agent.heap, p);
}

template <Tag K>
void typed_array_write_element(BaseIndex<TypedArrayRecord> typed_array, Agent& agent, std::uint64_t index,
                               Value number) {
  static_assert(!ElementTraits<K>::kBigInt);
  auto place = typed_array_view_lookup<ElementTraits<K>::kSize>(agent, Object::make(K, typed_array.raw()), index);
  if (!place) return;
  if (std::uint8_t* p = element_bytes(agent.heap, *place, ElementTraits<K>::kSize)) store_element<K>(agent.heap, p, number);
}

template <Tag K>
void typed_array_write_bigint(Agent& agent, Object buffer, std::uint64_t byte_index, Value bigint,
                              std::optional<bool> little_endian) {
  static_assert(ElementTraits<K>::kBigInt);
  std::uint64_t bits = bigint_low_bits(agent.heap, bigint);
  if (little_endian == false) bits = __builtin_bswap64(bits);
  if (std::uint8_t* p = element_bytes(agent.heap, ElementPlace{buffer, byte_index}, 8)) store_le(p, bits);
}

#define QW_READER_INSTANCE(kind, ...)                                                                    \
  template std::optional<Value> typed_array_read_element<Tag::kind>(BaseIndex<TypedArrayRecord>, Agent&, \
                                                                    std::uint64_t);
QW_TYPED_ARRAY_KINDS(QW_READER_INSTANCE)
#undef QW_READER_INSTANCE
#define QW_WRITER_INSTANCE(kind) \
  template void typed_array_write_element<Tag::kind>(BaseIndex<TypedArrayRecord>, Agent&, std::uint64_t, Value);
QW_WRITER_INSTANCE(Int8Array)
QW_WRITER_INSTANCE(Uint8Array)
QW_WRITER_INSTANCE(Uint8ClampedArray)
QW_WRITER_INSTANCE(Int16Array)
QW_WRITER_INSTANCE(Uint16Array)
QW_WRITER_INSTANCE(Int32Array)
QW_WRITER_INSTANCE(Uint32Array)
QW_WRITER_INSTANCE(Float32Array)
QW_WRITER_INSTANCE(Float64Array)
#undef QW_WRITER_INSTANCE
template void typed_array_write_bigint<Tag::BigInt64Array>(Agent&, Object, std::uint64_t, Value, std::optional<bool>);
template void typed_array_write_bigint<Tag::BigUint64Array>(Agent&, Object, std::uint64_t, Value, std::optional<bool>);

std::optional<Value> typed_array_get_element(Agent& agent, Object typed_array, std::uint64_t index) {
  auto handle = BaseIndex<TypedArrayRecord>::from_raw(typed_array.handle());
  return typed_array_kind_switch(typed_array.tag(), [&](auto k) {
    constexpr Tag K = decltype(k)::value;
    // Uint8ClampedArray reads as Uint8Array does.
    constexpr Tag R = K == Tag::Uint8ClampedArray ? Tag::Uint8Array : K;
    return typed_array_read_element<R>(handle, agent, index);
  });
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
  if (!is_typed_array_tag(tag)) return std::nullopt;
  return typed_array_get_element(agent, object, index);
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
  auto place = typed_array_view_cached_any(agent, object, index);
  if (!place) return false;
  std::uint8_t* p = element_bytes(agent.heap, *place, typed_array_element_size(tag));
  if (p == nullptr) return false;
  typed_array_element_to_bytes(agent.heap, tag, p, value);
  return true;
}

void typed_array_set_element(Agent& agent, Object typed_array, std::uint64_t index, Value numeric) {
  auto handle = BaseIndex<TypedArrayRecord>::from_raw(typed_array.handle());
  typed_array_kind_switch(typed_array.tag(), [&](auto k) {
    constexpr Tag K = decltype(k)::value;
    if constexpr (ElementTraits<K>::kBigInt) {
      // The view is looked up here; the byte-level writer stores
      // little-endian.
      auto place = typed_array_view_cached(agent, typed_array, index);
      if (!place) return;
      typed_array_write_bigint<K>(agent, place->buffer, place->byte_position, numeric, std::nullopt);
    } else {
      typed_array_write_element<K>(handle, agent, index, numeric);
    }
  });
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
  bool one_buffer = source_buffer.handle() == target_buffer.handle();
  if (one_buffer && source.tag() == target.tag()) {
    // Every byte is read before it is overwritten, as from a snapshot, and
    // nothing is allocated.
    std::memmove(to.bytes() + target_start, bytes, count * source_size);
    return {};
  }
  DataBlock snapshot;
  if (one_buffer) {
    // The copy below writes every byte of the snapshot before it is read.
    QW_TRY(copy, array_buffer_allocate_scratch(agent, count * source_size));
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
