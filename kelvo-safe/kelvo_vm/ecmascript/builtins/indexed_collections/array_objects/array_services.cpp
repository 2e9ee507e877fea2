/*
 * Supplies the steps that Array methods share: choosing the result Array by species, stepping over
 * runs of absent indexes, writing and copying straight in element storage, checking growth, and
 * flattening. The direct helpers read the Array's storage, length and descriptors afresh on each
 * call, because user code may have run since the last one. Where the Array's shape rules out the
 * short cut they decline, with false, none or the index unchanged, and the caller has to go on
 * with the ordinary property operations. Flattening holds its values in roots, since its lookups
 * and mapper calls can run user code.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_services.h"

#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_method_support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

PropertyKey index_key(std::uint64_t k) { return PropertyKey::integer(static_cast<std::int64_t>(k)); }

}  // namespace

// Looks through proxies to the innermost target, so a proxy of a proxy of an Array counts as one.
// A revoked proxy throws. The loop keeps long proxy chains off the native stack.
Completion<bool> is_array(Agent& agent, Value v) {
  if (!v.is_object()) return false;
  Object o = Object::make(v.tag(), v.handle());
  while (o.tag() == Tag::Proxy) {
    QW_TRY(parts, proxy_get_target_and_handler(agent, o));
    o = parts.target;
  }
  return o.tag() == Tag::Array;
}

// Reads the constructor, then its species, and falls back to a default Array when either leads to
// undefined. made_plain may be null; it is cleared first, so it stays false after a throw, and
// becomes true only when the Array was made without a user constructor.
Completion<Value> array_species_create(Agent& agent, Object object, std::uint64_t length, bool* made_plain) {
  if (made_plain != nullptr) *made_plain = false;
  QW_TRY(array, is_array(agent, object.value()));
  if (!array) {
    if (made_plain != nullptr) *made_plain = true;
    return array_create_default(agent, length);
  }
  QW_TRY(ctor, get_try_first(agent, object, property_key_from_text(agent.heap, "constructor")));
  if (std::optional<FunctionValue> f = value_to_function(ctor); f && function_is_constructor(agent, *f)) {
    BaseIndex<RealmRecord> realm = get_function_realm(agent, *f);
    // Another realm's own %Array% counts as no constructor at all, so the result belongs to the
    // running realm. Other constructors from that realm are kept.
    if (realm != agent_current_realm(agent) &&
        ctor == realm_intrinsic_constructor(agent.heap, realm, PrototypeIntrinsicId::ArrayPrototype).value()) {
      ctor = Value::undefined();
    }
  }
  // A null species means the default, like undefined. A primitive constructor such as 5 skips this
  // lookup and ends in the TypeError below.
  if (ctor.is_object()) {
    PropertyKey species = PropertyKey::from_value_unchecked(
        Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Species)));
    QW_TRY(s, get_try_first(agent, Object::make(ctor.tag(), ctor.handle()), species));
    ctor = s.is_null() ? Value::undefined() : s;
  }
  if (ctor.is_undefined()) {
    if (made_plain != nullptr) *made_plain = true;
    return array_create_default(agent, length);
  }
  std::optional<FunctionValue> f = value_to_function(ctor);
  if (!f || !function_is_constructor(agent, *f)) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Not a constructor")};
  }
  // The constructor receives the length as its only argument, as in new C(length).
  Value argument[1] = {number_from_u64(agent.heap, length)};
  // The running realm's own %Array% makes its array without running user
  // code (its "prototype" is a fixed data property).
  const bool intrinsic_array =
      ctor == realm_intrinsic_constructor(agent.heap, agent_current_realm(agent), PrototypeIntrinsicId::ArrayPrototype).value();
  QW_TRY(made, construct_value(agent, *f, argument));
  if (made_plain != nullptr) *made_plain = intrinsic_array && made.tag() == Tag::Array;
  return made;
}

namespace {

// How many slots of an Array's storage hold its elements: the reserved
// storage up to the length (a longer length is holes beyond it).
std::uint64_t stored_slot_count(Heap& heap, const ElementsVector& v) {
  // Spare reserved slots are not counted: length 3 with 8 reserved gives 3.
  return std::min<std::uint64_t>(v.length, array_reserved_slots(heap, v));
}

}  // namespace

namespace {

// The reserved storage and element entries of an Array whose holes beyond
// the storage read nothing from the prototypes; none otherwise.
std::optional<ArrayElements> elements_beyond_storage_unobservable(Agent& agent, Object object) {
  if (object.tag() != Tag::Array) return std::nullopt;
  // An index property on a prototype would show through a hole, so holes may then not be skipped.
  if (!array_prototypes_have_no_index_properties(agent, object)) return std::nullopt;
  return array_elements(agent.heap, object);
}

}  // namespace

// Returns the first index from k on that could exist, or end when none can. The answer is only a
// maybe: a stored slot is returned even if it holds a hole, and k comes back unchanged when
// nothing can be ruled out, so callers still check the index.
std::uint64_t array_next_maybe_present(Agent& agent, Object object, std::uint64_t k, std::uint64_t end) {
  if (k >= end || object.tag() != Tag::Array) return k;
  if (k < stored_slot_count(agent.heap, agent.heap.get(BaseIndex<ArrayRecord>::from_raw(object.handle())).elements)) {
    return k;
  }
  std::optional<ArrayElements> e = elements_beyond_storage_unobservable(agent, object);
  if (!e) return k;
  // Beyond storage only descriptor entries can exist, and the smallest one in range wins whatever
  // order they are visited in. With 10 stored slots, entries at 700 and 300 and an end of 1000, k
  // = 20 gives 300 and k = 701 gives 1000.
  std::uint64_t next = end;
  if (e->descriptors) {
    e->descriptors->for_each([&](std::uint32_t i, const ElementDescriptor&) {
      if (i >= k && i < next) next = i;
    });
  }
  return next;
}

// The downward counterpart, signed so that -1 can say that nothing is left.
std::int64_t array_previous_maybe_present(Agent& agent, Object object, std::int64_t k) {
  if (k < 0 || object.tag() != Tag::Array) return k;
  std::uint64_t stored = array_elements(agent.heap, object).slots.size();
  if (static_cast<std::uint64_t>(k) < stored) return k;
  std::optional<ArrayElements> e = elements_beyond_storage_unobservable(agent, object);
  if (!e) return k;
  // Starts from the last stored slot and rises to the largest descriptor entry not above k. With
  // 10 stored slots and entries at 300 and 700, k = 500 gives 300 and k = 299 gives 9; with
  // nothing stored and no entries it gives -1.
  std::int64_t previous = static_cast<std::int64_t>(stored) - 1;
  if (e->descriptors) {
    e->descriptors->for_each([&](std::uint32_t i, const ElementDescriptor&) {
      if (static_cast<std::int64_t>(i) <= k && static_cast<std::int64_t>(i) > previous) previous = i;
    });
  }
  return previous;
}

// An empty optional means absent, which keeps a hole apart from a present undefined. When the slot
// does not answer, has runs before get, and the object is fetched from its root again because a
// proxy trap may have run in between.
Completion<std::optional<Value>> object_get_if_present(Agent& agent, Object object, std::uint64_t k) {
  if (std::optional<Value> slot = array_present_slot(agent.heap, object, k)) return slot;
  RootScope scope(agent);
  ScopedIndex object_root = scoped_root_object(agent, object);
  QW_TRY(present, object_internal_has_property(agent, object, index_key(k)));
  if (!present) return std::optional<Value>();
  QW_TRY(value, get_try_first(agent, scoped_object_get(agent, object_root), index_key(k)));
  return std::optional<Value>(value);
}

// False means that the value was not written and the caller must store it another way. Indexes
// below the length go into a slot, the index equal to the length is appended, and anything further
// declines.
bool array_try_write_dense(Agent& agent, Object array, std::uint64_t k, Value value) {
  if (array.tag() != Tag::Array || agent.array_direct_paths_disabled || !array_is_fast_writable(agent, array)) {
    return false;
  }
  Heap& heap = agent.heap;
  ElementsVector v = array_element_vector(heap, array);
  if (k < v.length) {
    // Storage reserved on demand grows by doubling (at most to the length)
    // for a write just past it; a write far beyond it defines a property.
    std::uint64_t reserved = array_reserved_slots(heap, v);
    if (k >= reserved) {
      if (v.cls != ElementArrayClass::E24 && v.cls != ElementArrayClass::E32) return false;
      // A lone write far past the storage would otherwise reserve all the slots in between.
      if (k >= 2 * reserved + kArrayUncheckedGrowth) return false;
      // With length 1000 and 100 slots reserved, a write at 100 reserves 200; with 600 reserved,
      // doubling gives 1200 and is cut to 1000. As k is below the length, the cut never leaves k
      // outside.
      std::uint64_t wanted = std::min<std::uint64_t>(v.length, std::max(2 * reserved, k + 1));
      if (wanted - reserved > kArrayUncheckedGrowth &&
          heap_limit_check_for_array(agent, (wanted - reserved) * sizeof(Value))) {
        return false;
      }
      // The reservation is read again after growing, so the write below happens only if k really
      // lies inside it.
      if (elements_storage_reserve(heap.elements, v.cls, v.index, wanted) || k >= array_reserved_slots(heap, v)) {
        return false;
      }
    }
    // This local copy is only as long as the write needs, which keeps the span within reserved
    // storage; the Array's own length does not change.
    ElementsVector in_storage = v;
    in_storage.length = static_cast<std::uint32_t>(k + 1);
    elements_get_mut(heap.elements, in_storage)[k] = value;
    return true;
  }
  // An append stops at index 4294967293, so it never makes a length above 4294967294.
  if (k != v.length || k > 0xFFFFFFFDull) return false;
  return !array_push_value(agent, array, value);
}

// Gives the Array only when its slots can be written without property operations. Holes are
// accepted only if array_is_fast_settable holds.
std::optional<Object> array_storage_for_writes(Agent& agent, Value this_value) {
  std::optional<Object> array = direct_path_array(agent, this_value);
  if (!array || !array_has_no_element_descriptors(agent, *array)) return std::nullopt;
  if (!array_is_dense(agent, *array) && !array_is_fast_settable(agent, *array)) return std::nullopt;
  Heap& heap = agent.heap;
  const ElementsVector& v = array_element_vector(heap, *array);
  // Every index below the length needs a reserved slot: length 1000 with 100 reserved declines,
  // while an empty Array passes.
  if (v.length > 0 && array_reserved_slots(heap, v) < v.length) return std::nullopt;
  return array;
}

// Returns the error to throw, or none on success. The count is of extra slots, not the new total,
// and only a large one pays for the heap limit check before reserving.
std::optional<Value> array_reserve_checked(Agent& agent, Object array, std::uint32_t additional) {
  if (additional > kArrayUncheckedGrowth) {
    if (auto e = heap_limit_check_for_array(agent, std::uint64_t{additional} * sizeof(Value))) return e;
  }
  if (AllocStatus failed = array_reserve(agent, array, additional)) return array_storage_error(agent, *failed);
  return std::nullopt;
}

std::optional<Value> string_buffer_check_growth(Agent& agent, std::uint64_t old_length, std::uint64_t new_length) {
  std::uint64_t offset = agent.string_buffer_length_offset;
  // Both sums stop at the largest value instead of wrapping, so a huge length cannot pass as a
  // small one.
  old_length = old_length > ~0ull - offset ? ~0ull : old_length + offset;
  new_length = new_length > ~0ull - offset ? ~0ull : new_length + offset;
  // The XOR is below 4096 exactly when both lengths lie in the same 4096-byte block, so small
  // appends skip the checks: 4000 to 4090 returns here, while 4090 to 4100 crosses a boundary and
  // goes on.
  if ((old_length ^ new_length) < 4096) return std::nullopt;
  if (new_length >= kStringBufferLimit) {
    return error_from_static_message(agent, ErrorKind::RangeError, "Invalid string length");
  }
  return agent_check_allocation(agent, new_length);
}

Completion<void> string_buffer_push_checked(Agent& agent, std::string& buffer, Value string) {
  std::string_view bytes = string_bytes(agent.heap, string);
  std::uint64_t old_length = buffer.size();
  std::uint64_t new_length = old_length + bytes.size();
  if (new_length < old_length) new_length = ~0ull;
  // The check comes before the append, so an error leaves the buffer as it was.
  if (auto e = string_buffer_check_growth(agent, old_length, new_length)) return Thrown{*e};
  buffer.append(bytes);
  return {};
}

// Writes from start on and returns the next free target index, which is how nested calls continue
// one sequence. Flattening [1, [2, [3]]] with depth 1 writes 1 at 0; the inner call starts at 1
// with depth 0, writes 2 and [3], and returns 3.
Completion<std::uint64_t> flatten_into_array(Agent& agent, ScopedIndex target, ScopedIndex source,
                                             std::uint64_t source_length, std::uint64_t start, double depth,
                                             std::optional<FlattenMapper> mapper) {
  // Each nesting level is a native call, and an array that contains itself, flattened with
  // infinite depth, would never end by itself.
  if (agent_native_stack_exhausted(agent)) return Thrown{throw_stack_overflow_error(agent)};
  RootScope scope(agent);
  RootWord mapper_root, this_root;
  if (mapper) {
    mapper_root = scoped_root_value_word(agent, mapper->function);
    this_root = scoped_root_value_word(agent, mapper->this_arg);
  }
  std::uint64_t target_index = start;
  for (std::uint64_t i = 0; i < source_length; ++i) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    // A scope for each step releases that step's roots, so they do not pile up with the length of
    // the source.
    RootScope step(agent);
    QW_TRY(present, object_get_if_present(agent, scoped_object_get(agent, source), i));
    // A hole uses up no target index, so the result closes the gap.
    if (!present) continue;
    Value element = *present;
    if (mapper) {
      Value arguments[3] = {element, number_from_u64(agent.heap, i), scoped_object_get(agent, source).value()};
      std::optional<CallableValue> f = value_to_callable(agent, scoped_value_get(agent, mapper_root));
      if (!f) return Thrown{throw_not_a_function_error(agent)};
      QW_TRY(mapped, call_function_checked(agent, *f, scoped_value_get(agent, this_root), arguments));
      element = mapped;
    }
    RootWord element_root = scoped_root_value_word(agent, element);
    bool flatten = false;
    // At depth 0 the element is not even asked whether it is an array, so a revoked proxy is
    // stored there instead of throwing.
    if (depth > 0) {
      QW_TRY(a, is_array(agent, element));
      flatten = a;
    }
    if (flatten) {
      Object inner = Object::make(element.tag(), element.handle());
      ScopedIndex inner_root = scoped_root_object(agent, inner);
      QW_TRY(inner_length, length_of_array_like(agent, inner));
      // No mapper is passed on, so only the elements of the outermost source are mapped. An
      // infinite depth stays infinite after subtracting 1.
      QW_TRY(next, flatten_into_array(agent, target, inner_root, inner_length, target_index, depth - 1));
      target_index = next;
      continue;
    }
    if (target_index >= kMaxSafeLength) {
      return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Target index overflowed")};
    }
    QW_TRY_VOID(create_data_property_or_throw(agent, scoped_object_get(agent, target), index_key(target_index),
                                              scoped_value_get(agent, element_root)));
    ++target_index;
  }
  return target_index;
}

// Copies [from, to) to the start of the destination, whose storage must already have room for to -
// from slots. Only slots are copied, not element descriptors, and an empty range does nothing.
void array_copy_element_range(Agent& agent, Object source, Object destination, std::uint32_t from, std::uint32_t to) {
  if (to <= from) return;
  Heap& heap = agent.heap;
  ArrayElements s = array_elements(heap, source);
  ElementsVector d = heap.get(BaseIndex<ArrayRecord>::from_raw(destination.handle())).elements;
  // Changes the local copy alone, to size the span; the destination's recorded length is left as
  // it is.
  d.length = to - from;
  std::span<Value> slots = elements_get_mut(heap.elements, d);
  // The two spans may lie in one pool; the destination is a fresh array, so
  // the ranges never overlap.
  for (std::uint32_t i = from; i < to; ++i) {
    // Indexes past the source's storage have no slot to read and become Value(): copying 2 to 5
    // from 4 stored slots takes slots 2 and 3, then writes one Value().
    slots[i - from] = i < s.slots.size() ? s.slots[i] : Value();
  }
}

}  // namespace kelvo
