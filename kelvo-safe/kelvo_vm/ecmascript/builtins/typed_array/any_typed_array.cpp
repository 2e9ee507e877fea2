/*
 * Implements property reads, writes, definitions and key listing for typed arrays, plus in-place
 * reversal and the length getter. A property key first goes through typed_array_index_key: a
 * numeric key is handled as an element over the buffer, while another key goes to the backing
 * object or the ordinary walk. The untemplated entry points switch on the object's tag to reach
 * the instance for its kind. Stores convert the value before they look at the view, because
 * conversion can run user code that detaches or resizes the buffer. The try forms do without user
 * code and answer cannot-answer for an object value, which leaves the work to the full forms.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"

#include <algorithm>
#include <cstring>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// Decides between ToBigInt and ToNumber for a store; Number and BigInt values do not mix, so a
// wrong answer here would turn valid stores into TypeErrors.
bool holds_bigints(Tag kind) { return kind == Tag::BigInt64Array || kind == Tag::BigUint64Array; }

// The attributes every element has; anything else cannot be defined.
bool is_element_descriptor(const PropertyDescriptor& d) {
  // Only a flag equal to kFlagFalse rejects, so a descriptor that merely leaves attributes out,
  // such as one with just a value, still passes.
  if (d.configurable == kFlagFalse || d.enumerable == kFlagFalse || d.writable == kFlagFalse) return false;
  return !d.is_accessor_descriptor();
}

// Converted values that need no conversion step.
bool already_converted(Tag kind, Value v) { return holds_bigints(kind) ? v.is_bigint() : v.is_number(); }

}  // namespace

// A plain integer key skips canonicalisation, the common case. Private names leave before that
// step, since they are not strings that could spell a number.
std::optional<std::int64_t> typed_array_index_key(Heap& heap, PropertyKey key) {
  if (key.is_integer()) return key.integer_value();
  if (key.is_private_name()) return std::nullopt;
  PropertyKey canonical = canonical_numeric_property_key(heap, key);
  if (!canonical.is_integer()) return std::nullopt;
  return canonical.integer_value();
}

template <Tag K>
OwnLookup typed_array_kind_get_own_property(Agent& agent, Object o, PropertyKey key, CacheHandle cache) {
  // The element reader below is chosen by K, so an object of another kind would be read with the
  // wrong width or number format.
  if (o.tag() != K) [[unlikely]] fatal_unreachable();
  if (auto index = typed_array_index_key(agent.heap, key)) {
    // Uint8ClampedArray reads as Uint8Array does.
    constexpr Tag R = K == Tag::Uint8ClampedArray ? Tag::Uint8Array : K;
    // The cast turns the -1 of keys such as "1.5" into 2^64 - 1, beyond any view's length, so the
    // read finds nothing.
    std::optional<Value> v = typed_array_read_element<R>(BaseIndex<TypedArrayRecord>::from_raw(o.handle()), agent,
                                                         static_cast<std::uint64_t>(*index));
    // A numeric key stops here even when no element exists; falling through to the backing object
    // would let "-0" or an index past the end show up as a named property.
    if (!v) return OwnLookup{};
    return OwnLookup{PropertyDescriptor::data(*v, true, true, true), static_cast<std::uint32_t>(*index)};
  }
  // Without a backing object the array has no named properties, so the empty lookup is the full
  // answer.
  if (auto b = object_get_backing_object(agent, o)) return storage_own(agent, o, *b, key, cache);
  return OwnLookup{};
}
#define QW_OWN_PROPERTY_INSTANCE(kind, ...) \
  template OwnLookup typed_array_kind_get_own_property<Tag::kind>(Agent&, Object, PropertyKey, CacheHandle);
// The template bodies live here, so each kind is instantiated explicitly for the references in the
// header to link.
QW_TYPED_ARRAY_KINDS(QW_OWN_PROPERTY_INSTANCE)
#undef QW_OWN_PROPERTY_INSTANCE

OwnLookup typed_array_get_own_property(Agent& agent, Object o, PropertyKey key, CacheHandle cache) {
  // The switch passes a value whose type carries the tag, which makes the runtime tag usable as a
  // template argument.
  return typed_array_kind_switch(o.tag(), [&](auto k) {
    return typed_array_kind_get_own_property<decltype(k)::value>(agent, o, key, cache);
  });
}

Value typed_array_element_or_undefined(Agent& agent, Object o, std::int64_t index) {
  return typed_array_get_element(agent, o, index).value_or(Value::undefined());
}

template <Tag K>
TryResult<TryGetResult> typed_array_kind_try_get(Agent& agent, Object o, PropertyKey key, CacheHandle) {
  if (o.tag() != K) [[unlikely]] fatal_unreachable();
  auto index = typed_array_index_key(agent.heap, key);
  // The ordinary walk starts from the typed array itself, so inherited names such as methods are
  // found on the prototypes.
  if (!index) return ordinary_try_get(agent, o, key);
  // Uint8ClampedArray reads as Uint8Array does.
  constexpr Tag R = K == Tag::Uint8ClampedArray ? Tag::Uint8Array : K;
  // An invalid index leaves r as constructed, which reads as not found; that is still a final
  // answer, so the prototype chain is not searched.
  TryGetResult r;
  if (std::optional<Value> v =
          typed_array_read_element<R>(BaseIndex<TypedArrayRecord>::from_raw(o.handle()), agent, static_cast<std::uint64_t>(*index))) {
    r.kind = TryGetResult::Kind::Value;
    r.value = *v;
  }
  return TryResult<TryGetResult>::answer(r);
}

template <Tag K>
TryResult<SetOutcome> typed_array_kind_try_set(Agent& agent, Object o, PropertyKey key, Value value, Value receiver,
                                               CacheHandle) {
  if (o.tag() != K) [[unlikely]] fatal_unreachable();
  auto index = typed_array_index_key(agent.heap, key);
  if (!index) return ordinary_try_set(agent, o, key, value, receiver);
  // Conversion happens even when the index is invalid, so storing a Symbol past the end still
  // throws its TypeError.
  if (receiver == o.value()) return set_outcome_from_define(typed_array_try_set_element(agent, o, *index, value));
  // Another receiver: the valid-index test without the cache, so that it
  // leaves the cache as it was.
  if (!typed_array_valid_index_of_size<ElementTraits<K>::kSize>(agent, o, *index)) return TryResult<SetOutcome>::answer(SetOutcome{});
  // Reached for example when an object inheriting from the typed array is assigned index 0: the
  // element exists, so the property is set on that object, and the typed array's kind does not
  // convert the value.
  return ordinary_set_on_receiver(agent, receiver, key, value);
}

#define QW_TRY_MEMBER_INSTANCES(kind, ...)                                                                            \
  template TryResult<TryGetResult> typed_array_kind_try_get<Tag::kind>(Agent&, Object, PropertyKey, CacheHandle); \
  template TryResult<SetOutcome> typed_array_kind_try_set<Tag::kind>(Agent&, Object, PropertyKey, Value, Value,    \
                                                                      CacheHandle);
QW_TYPED_ARRAY_KINDS(QW_TRY_MEMBER_INSTANCES)
#undef QW_TRY_MEMBER_INSTANCES

TryResult<TryGetResult> any_typed_array_try_get(Agent& agent, Object o, PropertyKey key, CacheHandle cache) {
  return typed_array_kind_switch(o.tag(), [&](auto k) {
    return typed_array_kind_try_get<decltype(k)::value>(agent, o, key, cache);
  });
}

TryResult<SetOutcome> any_typed_array_try_set(Agent& agent, Object o, PropertyKey key, Value value, Value receiver,
                                              CacheHandle cache) {
  return typed_array_kind_switch(o.tag(), [&](auto k) {
    return typed_array_kind_try_set<decltype(k)::value>(agent, o, key, value, receiver, cache);
  });
}

TryGetResult typed_array_try_get(Agent& agent, Object o, PropertyKey key) {
  // An integer key is always an element index, and elements are plain data. That is why neither a
  // getter nor cannot-answer can come back below, and both count as broken state.
  if (!key.is_integer()) [[unlikely]] fatal_unreachable();
  TryResult<TryGetResult> r = any_typed_array_try_get(agent, o, key, CacheHandle());
  if (r.kind() != TryResult<TryGetResult>::Kind::Answer || r.value().kind == TryGetResult::Kind::Getter) [[unlikely]] {
    fatal_unreachable();
  }
  TryGetResult g = r.value();
  // The kind stays Unset while the value becomes undefined, so a caller can use the value directly
  // or still tell a hole from an element.
  if (g.kind == TryGetResult::Kind::Unset) g.value = Value::undefined();
  return g;
}

Completion<Value> typed_array_convert_value(Agent& agent, Object& o, Value value) {
  // Nothing runs or allocates on this path, so the array needs no rooting.
  if (already_converted(o.tag(), value)) return value;
  RootScope scope(agent);
  // The array is rooted before the conversion and read back after it, since user code may trigger
  // a collection. The read back comes before the return, so o is current even when the conversion
  // threw.
  ScopedIndex root = scoped_root_object(agent, o);
  Completion<Value> converted = holds_bigints(o.tag()) ? to_big_int(agent, value) : to_number(agent, value);
  o = scoped_object_get(agent, root);
  return converted;
}

TryResult<Value> typed_array_try_convert_value(Agent& agent, Tag kind, Value value) {
  using R = TryResult<Value>;
  if (already_converted(kind, value)) return R::answer(value);
  // Must come before the conversion: past this line the value is a primitive, so to_big_int has no
  // user code to call and to_number_primitive gets the input it expects.
  if (value.is_object()) return R::cannot_answer();
  Completion<Value> c = holds_bigints(kind) ? to_big_int(agent, value) : to_number_primitive(agent, value);
  if (c.is_throw()) return R::thrown(c.error().value);
  return R::answer(c.value());
}

TryResult<bool> typed_array_try_define_element(Agent& agent, Object o, std::int64_t index, const PropertyDescriptor& d) {
  using R = TryResult<bool>;
  // Both tests come before any conversion, so a rejected definition neither converts the value nor
  // throws on its behalf.
  if (!is_valid_integer_index(agent.heap, o, index) || !is_element_descriptor(d)) return R::answer(false);
  // A descriptor without a value, such as one with only writable set to true, changes nothing and
  // succeeds.
  if (!d.has_value()) return R::answer(true);
  return typed_array_try_set_element(agent, o, index, d.value);
}

Completion<bool> typed_array_define_element(Agent& agent, Object o, std::int64_t index, const PropertyDescriptor& d) {
  // The index is valid at this point, but converting the value may run user code, so the write
  // checks the view again and may store nothing while the result is still true.
  if (!is_valid_integer_index(agent.heap, o, index) || !is_element_descriptor(d)) return false;
  if (!d.has_value()) return true;
  return typed_array_set_element_full(agent, o, index, d.value);
}

TryResult<bool> typed_array_try_set_element(Agent& agent, Object o, std::int64_t index, Value value) {
  using R = TryResult<bool>;
  TryResult<Value> converted = typed_array_try_convert_value(agent, o.tag(), value);
  // Nothing has been written or run at this point, so a caller can repeat the whole store with
  // typed_array_set_element_full.
  if (converted.kind() == TryResult<Value>::Kind::CannotAnswer) return R::cannot_answer();
  if (converted.kind() == TryResult<Value>::Kind::Thrown) return R::thrown(converted.error());
  typed_array_set_element(agent, o, index, converted.value());
  return R::answer(true);
}

Completion<bool> typed_array_set_element_full(Agent& agent, Object o, std::int64_t index, Value value) {
  // A throw leaves here before the write. The conversion updates this function's own copy of o,
  // and the write below uses that copy.
  QW_TRY(converted, typed_array_convert_value(agent, o, value));
  // The conversion may have detached or shrunk the buffer: the writer looks
  // the view up again.
  typed_array_set_element(agent, o, index, converted);
  return true;
}

TryResult<KeyVector> typed_array_own_property_keys(Agent& agent, Object o) {
  using R = TryResult<KeyVector>;
  Heap& heap = agent.heap;
  // The byte length is read once and used for both the bounds test and the length, so they agree.
  // A detached or out-of-bounds array lists no indices but keeps its named keys.
  std::uint64_t l = array_buffer_byte_length(heap, typed_array_buffer(heap, o));
  std::uint64_t length = is_typed_array_out_of_bounds(heap, o, l) ? 0 : typed_array_length(heap, o, l);
  // One 8-byte key per element: the list is checked against the heap limit
  // before each 4096 keys are added, so that a large array's list fails
  // the script instead of the allocator.
  constexpr std::uint64_t kStep = 4096;
  KeyVector out;
  for (std::uint64_t i = 0; i < length;) {
    // end counts the whole list so far, not just this step. For 10000 elements it takes the values
    // 4096, 8192 and 10000, and the checks ask for 32768, 65536 and 80000 bytes.
    std::uint64_t end = std::min(length, i + kStep);
    if (auto e = agent_check_allocation(agent, end * sizeof(PropertyKey))) return R::thrown(*e);
    // push_back_reserved relies on room made beforehand, so the reservation must cover end before
    // the inner loop runs; that loop also advances i for the outer one.
    out.reserve_for(end);
    for (; i < end; ++i) out.push_back_reserved(PropertyKey::integer(static_cast<std::int64_t>(i)));
  }
  if (auto b = object_get_backing_object(agent, o)) {
    KeyVector named = ordinary_own_property_keys(agent, *b);
    out.reserve_exact(out.size() + named.size());
    for (PropertyKey k : named) out.push_back_reserved(k);
  }
  return R::answer(std::move(out));
}

namespace {

// Swaps `width`-byte blocks from both ends, each byte-reversed, while at
// least two blocks' worth of bytes remain in [front, back).
// A block is byte-reversed as byte-swapped words (16 bytes: two 8-byte
// words, swapped too).
void swap_reversed_blocks(std::uint8_t*& front, std::uint8_t*& back, std::size_t width, std::size_t until) {
  // Callers pass twice the width as until, so the front and back blocks never overlap.
  while (static_cast<std::size_t>(back - front) >= until) {
    // back is one past the last byte, so it moves before the block is read, whereas front moves
    // after its block is written.
    back -= width;
    if (width == 16) {
      std::uint64_t f[2], b[2];
      std::memcpy(f, front, 16);
      std::memcpy(b, back, 16);
      // Both blocks are already loaded, so the stores cannot lose data. If the back block holds
      // bytes 0 to 15, the swapped b[1] gives 15 to 8 and the swapped b[0] gives 7 to 0.
      std::uint64_t to_front[2] = {__builtin_bswap64(b[1]), __builtin_bswap64(b[0])};
      std::uint64_t to_back[2] = {__builtin_bswap64(f[1]), __builtin_bswap64(f[0])};
      std::memcpy(front, to_front, 16);
      std::memcpy(back, to_back, 16);
    } else {
      // This branch moves four bytes whatever the width, so 4 is the only width besides 16 that
      // may be passed.
      std::uint32_t f, b;
      std::memcpy(&f, front, 4);
      std::memcpy(&b, back, 4);
      b = __builtin_bswap32(b);
      f = __builtin_bswap32(f);
      std::memcpy(front, &b, 4);
      std::memcpy(back, &f, 4);
    }
    front += width;
  }
}

// Swaps 16-byte blocks from both ends, each with its `size`-byte elements
// in reverse order, while at least two blocks remain in [front, back). A
// block is four 32-bit lanes: reversed (or its halves swapped for 8-byte
// elements) with one shuffle, and each lane's 16-bit halves swapped too
// for 2-byte elements.
template <std::uint32_t size>
void swap_reversed_lanes(std::uint8_t*& front, std::uint8_t*& back) {
  typedef std::uint32_t Lanes __attribute__((vector_size(16)));
  auto reversed = [](Lanes w) {
    if constexpr (size == 8) {
      // An 8-byte element spans two lanes, so the pairs trade places and the order inside each
      // pair stays.
      w = __builtin_shufflevector(w, w, 2, 3, 0, 1);
    } else {
      w = __builtin_shufflevector(w, w, 3, 2, 1, 0);
    }
    // With elements e0 to e7, the shuffle gives e6 e7 e4 e5 e2 e3 e0 e1, and swapping the halves
    // of each lane gives e7 down to e0.
    if constexpr (size == 2) w = (w >> 16) | (w << 16);
    return w;
  };
  // At 32 bytes the two blocks just meet without overlapping; fewer than 32 bytes are left for the
  // caller to finish.
  while (back - front >= 32) {
    back -= 16;
    Lanes f, b;
    std::memcpy(&f, front, 16);
    std::memcpy(&b, back, 16);
    f = reversed(f);
    b = reversed(b);
    std::memcpy(front, &b, 16);
    std::memcpy(back, &f, 16);
    front += 16;
  }
}

template <class T>
void reverse_elements(std::uint8_t* data, std::uint64_t n) {
  // With n of 0 the start of j wraps, but n / 2 is 0 and the body never runs. With n of 5 the
  // pairs are 0 and 4, then 1 and 3, and element 2 stays. memcpy avoids any alignment demand on
  // data.
  for (std::uint64_t i = 0, j = n - 1; i < n / 2; ++i, --j) {
    T x, y;
    std::memcpy(&x, data + i * sizeof(T), sizeof(T));
    std::memcpy(&y, data + j * sizeof(T), sizeof(T));
    std::memcpy(data + i * sizeof(T), &y, sizeof(T));
    std::memcpy(data + j * sizeof(T), &x, sizeof(T));
  }
}

// Wider elements: 16-byte blocks with their lanes reversed, then the
// elements left in the middle one by one.
template <class T>
void reverse_wide(std::uint8_t* data, std::uint64_t n) {
  std::uint8_t* front = data;
  std::uint8_t* back = data + n * sizeof(T);
  // Both pointers are moved by reference and end up around the untouched middle. Eleven 4-byte
  // elements are 44 bytes: one round swaps 32 of them and leaves 12, so three elements go to the
  // loop below.
  swap_reversed_lanes<sizeof(T)>(front, back);
  reverse_elements<T>(front, static_cast<std::uint64_t>(back - front) / sizeof(T));
}

}  // namespace

void typed_array_reverse_in_place(Tag kind, Object o, Agent& agent, std::uint64_t n) {
  Heap& heap = agent.heap;
  if (o.tag() != kind) [[unlikely]] fatal_unreachable();
  Object buffer = typed_array_buffer(heap, o);
  ArrayBufferRecord& b = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(buffer.handle()));
  if (b.detached()) [[unlikely]] fatal_unreachable();
  std::uint64_t l = b.byte_length();
  // The view is measured again here rather than trusting the caller's n, because the raw writes
  // below have no bounds checks of their own.
  if (is_typed_array_out_of_bounds(heap, o, l) || n > typed_array_length(heap, o, l)) [[unlikely]] {
    engine_fatal("reverse range beyond the typed array's view");
  }
  // Placed after the checks so that a detached buffer or wrong kind is caught even when there is
  // nothing to move.
  if (n < 2) return;
  std::uint8_t* data = b.bytes() + typed_array_byte_offset(heap, o);
  std::uint32_t size = typed_array_element_size(kind);
  if (size == 1) {
    // 16-byte blocks while n div 32 steps remain, then 4-byte blocks while
    // at least 8 bytes are left, then single bytes.
    std::uint8_t* front = data;
    // For 45 bytes, one 16-byte round leaves 13, one 4-byte round leaves 5, and std::reverse
    // finishes those.
    std::uint8_t* back = data + n;
    swap_reversed_blocks(front, back, 16, 32);
    swap_reversed_blocks(front, back, 4, 8);
    std::reverse(front, back);
    return;
  }
  // Unsigned integers stand in for the element type by width alone, so float elements are moved
  // without ever being loaded as floats.
  if (size == 2) return reverse_wide<std::uint16_t>(data, n);
  if (size == 4) return reverse_wide<std::uint32_t>(data, n);
  reverse_wide<std::uint64_t>(data, n);
}

std::optional<Value> typed_array_length_through_getter(Agent& agent, Value receiver, Value getter) {
  // Both tags are tested before the handles are used, as a handle means nothing without its tag.
  if (!is_typed_array_tag(receiver.tag()) || getter.tag() != Tag::BuiltinFunction) return std::nullopt;
  const BuiltinFunctionRecord& r = agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(getter.handle()));
  // The getter is recognised by its stored routine, not by its identity, so a function object with
  // the same routine also qualifies. A user-defined getter fails the tag test or this one and has
  // to be called normally.
  if (r.behaviour_kind != static_cast<std::uint64_t>(BehaviourKind::Plain) ||
      r.behaviour != stored_plain(&behaviours::get_TypedArray_prototype_length).routine) {
    return std::nullopt;
  }
  // The same helper answers the real getter below, so skipping the call cannot change the result.
  return typed_array_length_value(agent.heap, Object::make(receiver.tag(), receiver.handle()));
}

namespace behaviours {

// Only a receiver that is not a typed array throws; a detached or out-of-bounds one reports 0.
Completion<Value> get_TypedArray_prototype_length(Agent& agent, Value this_value, ArgumentsList) {
  if (!is_typed_array_tag(this_value.tag())) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be TypedArray")};
  }
  return typed_array_length_value(agent.heap, Object::make(this_value.tag(), this_value.handle()));
}

}  // namespace behaviours

}  // namespace kelvo
