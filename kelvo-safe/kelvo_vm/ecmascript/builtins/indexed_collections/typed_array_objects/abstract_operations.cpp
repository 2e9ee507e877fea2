/*
 * Creates, fills, copies and maps typed arrays over array buffers. Construction has two steps: a
 * record of the wanted kind is made, then typed_array_initialize joins it to a buffer, either
 * fresh or handed in. Conversions, getters, species constructors and callbacks can run user code,
 * so functions that continue after such a call root the objects they need and look at the buffer's
 * state afterwards. Results of a constructor call pass a creation check before they are returned.
 * The species test and the length query either answer without user code or report that they
 * cannot, which leaves the general route to the caller.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/abstract_operations.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

namespace {

Value range_error(Agent& agent, std::string_view message) {
  return error_from_static_message(agent, ErrorKind::RangeError, message);
}

// Gives the rooted typed array a fresh buffer of `length` elements.
Completion<Object> attach_new_buffer(Agent& agent, ScopedIndex typed_array, std::uint64_t length) {
  std::uint64_t size = typed_array_element_size(scoped_object_get(agent, typed_array).tag());
  QW_TRY(buffer, allocate_fixed_array_buffer(agent, length * size));
  // The object is fetched from its root after the allocation, not before, so that no handle is
  // carried across it.
  Object o = scoped_object_get(agent, typed_array);
  typed_array_initialize(agent, o, buffer, 0, length);
  return o;
}

}  // namespace

// The cases are generated from the shared list of kinds, so a kind added to that list is covered
// here too; a tag outside it is fatal.
PrototypeIntrinsicId typed_array_prototype_id(Tag kind) {
  switch (kind) {
#define QW_PROTOTYPE_CASE(k, raw, size, shift, bigint, prototype, constructor) \
  case Tag::k:                                                                 \
    return PrototypeIntrinsicId::prototype;
    QW_TYPED_ARRAY_KINDS(QW_PROTOTYPE_CASE)
#undef QW_PROTOTYPE_CASE
    default:
      fatal_unreachable();
  }
}

Completion<Object> allocate_fixed_array_buffer(Agent& agent, std::uint64_t byte_length) {
  // The block is obtained before the heap object is made, so a failed allocation returns its error
  // with no half-built buffer left behind.
  QW_TRY(block, array_buffer_allocate(agent, byte_length));
  ArrayBufferRecord r;
  r.block = std::move(block);
  return object_made_in_running_realm(agent, heap_create_array_buffer(agent.heap, std::move(r)));
}

Object allocate_typed_array_record(Agent& agent, Tag kind, Object proto) {
  return ordinary_create_from_constructor(agent, typed_array_prototype_id(kind), proto);
}

Completion<Object> allocate_typed_array(Agent& agent, Tag kind, Object new_target, std::uint64_t length) {
  // The prototype lookup comes first because it can run user code and throw; at that point there
  // is no record or buffer yet.
  QW_TRY(proto, get_prototype_from_constructor(agent, new_target, typed_array_prototype_id(kind)));
  RootScope scope(agent);
  ScopedIndex o = scoped_root_object(agent, allocate_typed_array_record(agent, kind, proto));
  return attach_new_buffer(agent, o, length);
}

// The order of steps is observable: byte_offset is converted and tested for alignment, then length
// is converted, and the buffer is examined last. Both conversions can call user code that detaches
// or resizes the buffer, so checks made before them would prove nothing about the view finally
// created.
Completion<Object> initialize_typed_array_from_array_buffer(Agent& agent, Tag kind, Object proto, Object buffer,
                                                            Value byte_offset, Value length) {
  std::uint64_t size = typed_array_element_size(kind);
  RootScope scope(agent);
  // A root word holds a Value, so an absent prototype is stored as undefined and turned back into
  // none after the conversions.
  RootWord proto_root = scoped_root_value_word(agent, proto.is_none() ? Value::undefined() : proto.value());
  ScopedIndex buffer_root = scoped_root_object(agent, buffer);
  RootWord length_root = scoped_root_value_word(agent, length);
  QW_TRY(offset, to_index(agent, byte_offset));
  // For 4-byte elements an offset of 6 fails here, before a length conversion could have any side
  // effect.
  if (offset % size != 0) return Thrown{range_error(agent, "offset is not a multiple of the element size")};
  std::optional<std::uint64_t> new_length;
  // An undefined length leaves new_length empty, which is different from an explicit 0: the first
  // lets the buffer decide the length, the second asks for an empty view.
  if (Value l = scoped_value_get(agent, length_root); !l.is_undefined()) {
    QW_TRY(n, to_index(agent, l));
    new_length = n;
  }
  buffer = scoped_object_get(agent, buffer_root);
  Value p = scoped_value_get(agent, proto_root);
  proto = p.is_undefined() ? Object::none() : Object::make(p.tag(), p.handle());
  // This reference points at the buffer's record in the heap, so its last use has to come before
  // the typed-array record is allocated below.
  const ArrayBufferRecord& b = array_buffer_record(agent.heap, buffer);
  if (b.detached()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "attempting to access detached ArrayBuffer")};
  }
  std::uint64_t buffer_byte_length = b.byte_length();
  std::optional<std::uint64_t> view_length;
  // A resizable buffer without an explicit length gives a length-tracking view: view_length stays
  // empty. An offset equal to the buffer's byte length is accepted, which gives a view that is
  // empty for now.
  if (!new_length && b.resizable()) {
    if (offset > buffer_byte_length) return Thrown{range_error(agent, "offset is outside the bounds of the buffer")};
  } else if (!new_length) {
    if (buffer_byte_length % size != 0) {
      return Thrown{range_error(agent, "buffer length is not a multiple of the element size")};
    }
    if (offset > buffer_byte_length) return Thrown{range_error(agent, "new byte length is negative")};
    // Offset and byte length are both multiples of size by now, so the division is exact: 16
    // bytes, offset 4 and size 4 give 3 elements. The comparison just above keeps the subtraction
    // from wrapping.
    view_length = (buffer_byte_length - offset) / size;
  } else {
    // Both are below 2^53, and the product is compared before it is used.
    unsigned __int128 end = static_cast<unsigned __int128>(*new_length) * size + offset;
    // For example, length 3 with size 8 and offset 8 ends at byte 32, so a 32-byte buffer is
    // accepted and a 31-byte one is refused.
    if (end > buffer_byte_length) return Thrown{range_error(agent, "offset is outside the bounds of the buffer")};
    view_length = *new_length;
  }
  Object o = allocate_typed_array_record(agent, kind, proto);
  typed_array_initialize(agent, o, scoped_object_get(agent, buffer_root), offset, view_length);
  return o;
}

Completion<void> initialize_typed_array_from_array_like(Agent& agent, ScopedIndex typed_array, Object array_like) {
  RootScope scope(agent);
  ScopedIndex source = scoped_root_object(agent, array_like);
  // The length is read once and fixes both the buffer size and the loop count. If a getter
  // shortens the source later, the remaining indices are still read and normally give undefined.
  QW_TRY(len, length_of_array_like(agent, array_like));
  QW_TRY_VOID(attach_new_buffer(agent, typed_array, len));
  for (std::uint64_t k = 0; k < len; ++k) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    PropertyKey key = PropertyKey::integer(static_cast<std::int64_t>(k));
    QW_TRY(value, get_try_first(agent, scoped_object_get(agent, source), key));
    // Reading the element may have run user code, so the target is fetched from its root again.
    // Set also converts the value to the element type, which can itself throw and end the loop
    // with the earlier elements already stored.
    QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, typed_array), key, value));
  }
  return {};
}

Completion<void> initialize_typed_array_from_list(Agent& agent, ScopedIndex typed_array, std::uint32_t list) {
  std::uint32_t len = value_vec_len(agent, list);
  QW_TRY_VOID(attach_new_buffer(agent, typed_array, len));
  for (std::uint32_t k = 0; k < len; ++k) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    // An index the list has no value for is stored as undefined, which Set then converts like any
    // other value.
    Value value = value_vec_get(agent, list, k).value_or(Value::undefined());
    QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, typed_array), PropertyKey::integer(k), value));
  }
  return {};
}

Completion<Object> typed_array_create_with_length(Agent& agent, FunctionValue constructor, std::int64_t length) {
  Value argument[1] = {number_from_i64(agent.heap, length)};
  QW_TRY(created, construct_value(agent, constructor, argument));
  // The constructor may be user code and return any object, so the result is checked against the
  // requested length before it is handed on.
  return typed_array_create_check(agent, created, true, length);
}

FunctionValue typed_array_default_constructor(Agent& agent, Tag kind) {
  // Intrinsics come from the current realm, not from the realm an existing typed array was created
  // in; typed_array_species_is_default compares against this same choice.
  const RealmIntrinsics& in = realm_intrinsics(agent, agent_current_realm(agent));
  switch (kind) {
#define QW_CONSTRUCTOR_CASE(k, raw, size, shift, bigint, prototype, constructor) \
  case Tag::k:                                                                  \
    return FunctionValue::unchecked(intrinsic_function(in, IntrinsicFunction::constructor).value());
    QW_TYPED_ARRAY_KINDS(QW_CONSTRUCTOR_CASE)
#undef QW_CONSTRUCTOR_CASE
    default:
      fatal_unreachable();
  }
}

namespace {

// SpeciesConstructor(exemplar, default) and Construct with `arguments`,
// then the creation check; `length` is the requested length, if any.
Completion<Object> species_construct(Agent& agent, Object exemplar, std::span<Value> arguments,
                                     std::optional<std::uint64_t> length, std::string_view mismatch) {
  Tag kind = exemplar.tag();
  RootScope scope(agent);
  // In the buffer form the first argument is an object, and the species lookup can run user code.
  // It is therefore rooted here and written back into the span before the construct call.
  RootWord first = scoped_root_value_word(agent, arguments.empty() ? Value::undefined() : arguments[0]);
  QW_TRY(constructor, species_constructor(agent, exemplar, typed_array_default_constructor(agent, kind).value()));
  if (!arguments.empty()) arguments[0] = scoped_value_get(agent, first);
  QW_TRY(created, construct_value(agent, FunctionValue::unchecked(constructor), arguments));
  // Without a requested length the flag is false and the 0 merely fills the parameter.
  QW_TRY(checked, typed_array_create_check(agent, created, length.has_value(),
                                           length ? static_cast<std::int64_t>(*length) : 0));
  // Species may change the element kind but not the content type: an Int8Array exemplar may yield
  // a Float64Array, but not a BigInt64Array.
  if (typed_array_holds_bigints(checked.tag()) != typed_array_holds_bigints(kind)) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, mismatch)};
  }
  return checked;
}

// The value of an own or inherited property without user code; none when
// an accessor or a proxy would have to run.
Completion<std::optional<Value>> value_without_user_code(Agent& agent, Object o, PropertyKey key) {
  // There are three outcomes to keep apart: a thrown error, an empty optional meaning that the
  // answer is unknown without user code, and a value. A missing property is a known answer, so it
  // comes back as undefined and not as an empty optional.
  TryResult<TryGetResult> r = object_try_get(agent, o, key);
  if (r.kind() == TryResult<TryGetResult>::Kind::Thrown) return Thrown{r.error()};
  if (r.kind() == TryResult<TryGetResult>::Kind::CannotAnswer) return std::optional<Value>();
  if (r.value().kind == TryGetResult::Kind::Getter || r.value().kind == TryGetResult::Kind::Proxy) {
    return std::optional<Value>();
  }
  if (r.value().kind == TryGetResult::Kind::Unset) return std::optional<Value>(Value::undefined());
  return std::optional<Value>(r.value().value);
}

}  // namespace

Completion<Object> typed_array_species_create(Agent& agent, Object exemplar, std::uint64_t count) {
  // The count is used twice: as the constructor's argument and as the length the created array is
  // checked against.
  Value arguments[1] = {number_from_u64(agent.heap, count)};
  return species_construct(agent, exemplar, arguments, count, "TypedArray species did not match exemplar");
}

Completion<Object> typed_array_species_create_from_buffer(Agent& agent, Object exemplar, Object buffer,
                                                          std::uint64_t begin_byte_offset,
                                                          std::optional<std::uint64_t> new_length) {
  Value arguments[3] = {buffer.value(), number_from_u64(agent.heap, begin_byte_offset),
                        new_length ? number_from_u64(agent.heap, *new_length) : Value::undefined()};
  // Without new_length the span ends after two entries, so the constructor receives two arguments
  // and not a third one that is undefined.
  std::span<Value> used(arguments, new_length ? 3 : 2);
  return species_construct(agent, exemplar, used, new_length, "can't convert BigInt to number");
}

// A false answer does not prove that another constructor is in use; it also covers lookups that
// could not be finished. Callers have to treat it as a need for the full species route, while true
// allows the default to be assumed.
Completion<bool> typed_array_species_is_default(Agent& agent, Object exemplar) {
  QW_TRY(constructor, value_without_user_code(agent, exemplar, property_key_from_text(agent.heap, "constructor")));
  if (!constructor) return false;
  // An undefined constructor selects the default by the rules of SpeciesConstructor, so the
  // species property is not looked up at all.
  if (constructor->is_undefined()) return true;
  if (!constructor->is_object()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "constructor property value is not an object")};
  }
  PropertyKey species_key =
      PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Species)));
  QW_TRY(species, value_without_user_code(agent, Object::make(constructor->tag(), constructor->handle()), species_key));
  if (!species) return false;
  if (species->is_undefined() || species->is_null()) return true;
  if (!value_to_function(*species) || !is_constructor(agent, *species)) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "species constructor is not a constructor")};
  }
  // The comparison is by identity with the current realm's constructor, so the same kind's
  // constructor from another realm answers false.
  return *species == typed_array_default_constructor(agent, exemplar.tag()).value();
}

Completion<Object> typed_array_same_type_copy(Agent& agent, Object source, std::uint64_t count) {
  Heap& heap = agent.heap;
  std::uint64_t size = typed_array_element_size(source.tag());
  // The destination is allocated before the source record is looked up, so the reference and the
  // byte pointer below are not held across an allocation.
  QW_TRY(block, array_buffer_allocate(agent, count * size));
  const ArrayBufferRecord& b = array_buffer_record(heap, typed_array_buffer(heap, source));
  std::uint64_t buffer_length = b.byte_length();
  std::uint64_t start = typed_array_byte_offset(heap, source);
  // Zero stands for a source that is detached or out of bounds; nothing is then copied.
  std::uint64_t readable = 0;
  if (auto n = typed_array_array_length(heap, source)) {
    unsigned __int128 end = static_cast<unsigned __int128>(*n) * size + start;
    // A fixed-length view counts as a whole or not at all. Four 4-byte elements at offset 8 end at
    // byte 24; if the buffer has shrunk to 20 bytes, readable stays 0 even though three elements
    // would still fit.
    if (!b.detached() && end <= buffer_length) readable = *n * size;
  } else if (!b.detached() && start <= buffer_length) {
    // A length-tracking view reads up to the buffer's present end: 22 bytes with start 8 leave 14
    // readable bytes.
    readable = buffer_length - start;
  }
  // The division drops a partial last element: 14 readable bytes of size 4 give 3 elements, so a
  // count of 5 copies 12 bytes and leaves the last two elements as allocated.
  std::uint64_t copied = std::min(readable / size, count);
  // The test also keeps memcpy from being called with a null pointer, which it does not permit
  // even for zero bytes.
  if (copied != 0) std::memcpy(block.data(), b.bytes() + start, copied * size);
  return typed_array_adopt_block(agent, source.tag(), std::move(block));
}

Object typed_array_adopt_block(Agent& agent, Tag kind, DataBlock block) {
  ArrayBufferRecord r;
  // An absent block is an empty one: the new buffer is attached.
  r.block = block.absent() ? DataBlock::empty() : std::move(block);
  // The length is taken from the record because the block has been moved into it; 16 bytes of a
  // 4-byte kind make 4 elements.
  std::uint64_t length = r.byte_length() / typed_array_element_size(kind);
  Object buffer = object_made_in_running_realm(agent, heap_create_array_buffer(agent.heap, std::move(r)));
  Object o = object_made_in_running_realm(agent, heap_create_typed_array(agent.heap, kind));
  typed_array_initialize(agent, o, buffer, 0, length);
  return o;
}

std::optional<std::uint64_t> typed_array_stored_byte_length(const Heap& heap, Object typed_array) {
  // The stored field has two reserved values, one for length tracking and one for a length kept in
  // the side table. Both must be ruled out before it is used as a byte count.
  std::uint32_t field = heap.get(BaseIndex<TypedArrayRecord>::from_raw(typed_array.handle())).byte_length;
  if (field == kTypedArrayAuto) return std::nullopt;
  if (field == kTypedArrayLengthInTable) [[unlikely]] {
    std::optional<std::uint64_t> kept = heap.typed_array_byte_lengths.get(typed_array.handle());
    if (!kept) engine_fatal("VoidArray view field missing from its side table");
    return kept;
  }
  return field;
}

// No RootScope is opened here, since the roots have to outlive this function. The returned struct
// is usable only while the caller's scope is open.
TypedArrayCallbackRoots typed_array_root_for_callbacks(Agent& agent, Object o, CallableValue callback, Value this_arg) {
  Heap& heap = agent.heap;
  TypedArrayCallbackRoots r{};
  r.typed_array = scoped_root_object(agent, o);
  r.callback = scoped_root_value_word(agent, callback.value());
  r.this_arg = scoped_root_value_word(agent, this_arg);
  r.kind = o.tag();
  r.size = typed_array_element_size(o.tag());
  r.byte_offset = typed_array_byte_offset(heap, o);
  r.stored_byte_length = typed_array_stored_byte_length(heap, o);
  r.buffer = scoped_root_object(agent, typed_array_buffer(heap, o));
  return r;
}

const std::uint8_t* TypedArrayCallbackRoots::element_address(Agent& agent, std::uint64_t k) const {
  // The record is looked up on each call because a callback may have detached or resized the
  // buffer since the previous element.
  const ArrayBufferRecord& b =
      agent.heap.get(BaseIndex<ArrayBufferRecord>::from_raw(scoped_object_get(agent, buffer).handle()));
  if (b.detached()) return nullptr;
  std::uint64_t end = b.byte_length();
  if (stored_byte_length) {
    std::uint64_t stored_end = 0;
    // A sum that overflows becomes the largest value, so the comparison that follows can treat it
    // as a view end beyond the buffer.
    if (__builtin_add_overflow(byte_offset, *stored_byte_length, &stored_end)) stored_end = UINT64_MAX;
    if (stored_end > b.byte_length()) return nullptr;
    end = stored_end;
  } else if (byte_offset > b.byte_length()) {
    return nullptr;
  }
  // Byte offset 8, stored length 12 and size 4 give end 20 and a limit of 3, so k = 2 has an
  // address and k = 3 has none. The checks above guarantee that end is not below byte_offset.
  if (k >= (end - byte_offset) / size) return nullptr;
  return b.bytes() + byte_offset + k * size;
}

Completion<Value> TypedArrayCallbackRoots::call(Agent& agent, Value element, std::uint64_t k) const {
  Value arguments[3] = {element, Value::integer(static_cast<std::int64_t>(k)),
                        scoped_typed_array_get(agent, typed_array).value()};
  // Callback, thisArg and the typed array are taken from their roots for every call, as the
  // previous call may have run arbitrary code.
  return call_function_checked(agent, CallableValue::unchecked(scoped_value_get(agent, callback)),
                               scoped_value_get(agent, this_arg), arguments);
}

Completion<Object> typed_array_map_elements(Agent& agent, Object o, CallableValue callback, Value this_arg,
                                            std::uint64_t len) {
  RootScope scope(agent);
  // The roots are taken before species creation, which can run user code and change the source's
  // buffer before the first element is read.
  TypedArrayCallbackRoots roots = typed_array_root_for_callbacks(agent, o, callback, this_arg);
  QW_TRY(made, typed_array_species_create(agent, o, len));
  ScopedIndex a_root = scoped_root_object(agent, made);
  for (std::uint64_t k = 0; k < len; ++k) {
    const std::uint8_t* p = roots.element_address(agent, k);
    // If the source shrinks or is detached during the loop, the callback still runs for the
    // remaining indices and receives undefined; len is not recomputed.
    Value k_value = p ? typed_array_element_from_bytes(agent.heap, roots.kind, p) : Value::undefined();
    QW_TRY(mapped, roots.call(agent, k_value, k));
    PropertyKey index = PropertyKey::integer(static_cast<std::int64_t>(k));
    // The result array is fetched from its root after the callback. Set converts the mapped value,
    // so it may run user code as well.
    QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, a_root), index, mapped));
  }
  return scoped_object_get(agent, a_root);
}

TryResult<std::uint64_t> try_length_of_array_like(Agent& agent, Object object) {
  using R = TryResult<std::uint64_t>;
  // An Array's length needs no property lookup or conversion, so this path always has an answer.
  if (object.tag() == Tag::Array) return R::answer(array_length(agent, object));
  TryResult<TryGetResult> got = object_try_get(agent, object, property_key_from_text(agent.heap, "length"));
  if (got.kind() == TryResult<TryGetResult>::Kind::Thrown) return R::thrown(got.error());
  if (got.kind() == TryResult<TryGetResult>::Kind::CannotAnswer) return R::cannot_answer();
  const TryGetResult& g = got.value();
  // A getter or a proxy would have to run user code, so the caller is told to use the general
  // route; nothing has been changed by then.
  if (g.kind == TryGetResult::Kind::Getter || g.kind == TryGetResult::Kind::Proxy) return R::cannot_answer();
  Value length = g.kind == TryGetResult::Kind::Unset ? Value::undefined() : g.value;
  TryResult<std::int64_t> n = try_to_integer_or_infinity(agent, length);
  if (n.kind() == TryResult<std::int64_t>::Kind::Thrown) return R::thrown(n.error());
  if (n.kind() == TryResult<std::int64_t>::Kind::CannotAnswer) return R::cannot_answer();
  // Negative results and zero both become 0. A missing length arrives here as 0 too, because
  // undefined converts to NaN and then to 0, while 3.7 converts to 3.
  if (n.value() < 1) return R::answer(0);
  return R::answer(static_cast<std::uint64_t>(std::min<std::int64_t>(n.value(), kMaxSafeInteger)));
}

std::optional<Object> typed_array_try_from_object(Object object) {
  // The test looks at the tag alone, so a detached or out-of-bounds typed array is returned as
  // well.
  if (!is_typed_array_tag(object.tag())) return std::nullopt;
  return object;
}

Completion<void> set_typed_array_from_typed_array_dispatch(Agent& agent, Object target, std::uint64_t target_offset,
                                                           Object source, std::uint64_t source_length) {
  // The arguments are forwarded unchanged, so the caller's earlier checks of lengths and content
  // types must still hold at this call.
  return set_typed_array_from_typed_array(agent, target, target_offset, source, source_length);
}

}  // namespace kelvo
