/*
 * Makes Array objects by pairing a record (element vector and backing slot) with element storage
 * from the heap, and reads lengths and slots back. Storage is allocated first, then the record
 * that refers to it is pushed, then object_made_in_running_realm yields the result. Lists of up to
 * kArrayUncheckedGrowth values are filled in one pass, and longer ones go through array_create and
 * a copy. A vector's length can exceed its reserved slots, so the two must not be taken for each
 * other.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"

namespace kelvo {

namespace {

constexpr std::uint64_t kArrayRecordBytes = 16;

// Looked up through the running realm on each call, so the answer follows a change of realm.
Object current_array_prototype(Agent& agent) {
  return intrinsic_array_prototype(agent.heap.get(agent_current_realm(agent)).intrinsics);
}

// Held at all ones from 2^61 slots on, where the product would wrap: 2^61 * 8 is 2^64, which is 0
// in 64 bits and would look tiny to the heap-limit test.
std::uint64_t saturating_bytes(std::uint64_t slots) { return slots >= (1ull << 61) ? ~0ull : slots * 8; }

// An empty element array of the class for `capacity`; the two largest
// classes reserve min(capacity, their width) slots.
AllocResult<ElementsVector> allocate_elements(Heap& heap, std::uint64_t length, std::uint64_t capacity) {
  ElementsVector v;
  v.length = static_cast<std::uint32_t>(length);
  // The class follows the capacity, not the length, so an array can have room to grow or a length
  // that its storage does not cover.
  v.cls = class_for_length(capacity);
  auto r = elements_allocate_with_contents(heap.elements, v.cls, {}, std::nullopt);
  if (!r.ok()) return r.error();
  v.index = r.value();
  if (v.cls == ElementArrayClass::E24 || v.cls == ElementArrayClass::E32) {
    if (auto e = elements_storage_reserve(heap.elements, v.cls, v.index, std::min<std::uint64_t>(capacity, 0xFFFFFFFFull))) {
      return *e;
    }
  }
  return v;
}

// Sets the not-extensible bit of the array's backing object (made now on
// the running realm's %Array.prototype%) and clears length writable.
void freeze_array(Agent& agent, Object array) {
  BaseIndex<ObjectRecord> backing = object_get_or_create_backing_object(agent, array);
  ObjectRecord& r = agent.heap.get(backing);
  // Neither this nor the next step touches the elements; fill_frozen must have given them their
  // read-only descriptors already.
  r.shape = r.shape.with_flag(true);
  agent.heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle())).elements.length_writable = false;
}

// Fills a fresh array with not-writable, enumerable, not-configurable
// elements (kind 5).
void fill_frozen(Agent& agent, Object array, std::span<const Value> values) {
  Heap& heap = agent.heap;
  ElementsVector v = heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle())).elements;
  if (values.empty()) return;
  ElementsMutView view = elements_get_mut_with_descriptor_entry(heap.elements, v);
  // One descriptor set serves the whole element array and is made only if there is none yet. Three
  // values give it the entries 0, 1 and 2.
  ElementDescriptorSet& set = view.entry.is_occupied() ? *view.entry.set() : view.entry.insert(ElementDescriptorSet());
  for (std::uint32_t i = 0; i < values.size(); ++i) {
    view.slots[i] = values[i];
    set.insert(i, ElementDescriptor{5, Value(), Value()});
  }
  heap.charge(values.size() * 24);
}

// The class of a short list's array (1 to kArrayUncheckedGrowth slots),
// by the bit width of n - 1: a length above 2^(w-1) and at most 2^w has the
// class of 2^w, since the capacities up to E16 are powers of two.
constexpr std::array<ElementArrayClass, 13> kShortClassForWidth = [] {
  // Entry w is the class for 2^w slots. The last entry, w = 12, stands for 4096 slots, which is
  // kArrayUncheckedGrowth.
  std::array<ElementArrayClass, 13> t{};
  for (unsigned w = 0; w < t.size(); ++w) t[w] = class_for_length(std::uint64_t{1} << w);
  return t;
}();
constexpr ElementArrayClass short_class_for_length(std::size_t n) {
  // For n = 5, n - 1 = 4 has width 3, which picks the class for 8 slots. For n = 8, 7 has width 3
  // too, where 8 itself would give 4. n must not be 0: n - 1 would wrap and the width would run
  // past the table.
  return kShortClassForWidth[std::bit_width(n - 1)];
}
// Compares the table with class_for_length for every length it serves, so a change to the classes
// or to kArrayUncheckedGrowth that breaks the shortcut stops the build.
static_assert([] {
  for (std::size_t n = 1; n <= kArrayUncheckedGrowth; ++n) {
    if (short_class_for_length(n) != class_for_length(n)) return false;
  }
  return true;
}());

// A short list goes into its element array as that is made, in one pass
// (no heap-limit test applies to so few slots): `allocate` makes the filled
// slots of the class given. None for a long or empty list, or when the
// allocation fails.
template <class Allocate>
std::optional<Value> short_array_made_with(Agent& agent, std::size_t n, Allocate allocate) {
  if (n == 0 || n > kArrayUncheckedGrowth) return std::nullopt;
  Heap& heap = agent.heap;
  ElementsVector v;
  v.length = static_cast<std::uint32_t>(n);
  v.cls = short_class_for_length(n);
  auto r = allocate(v.cls);
  // No record has been pushed yet, so the caller can simply go on to its general path, which
  // allocates again and handles the error.
  if (!r.ok()) return std::nullopt;
  v.index = r.value();
  return object_made_in_running_realm(agent, heap_push_array(heap, ArrayRecord{v, BackingSlot()})).value();
}

}  // namespace

Object heap_push_array(Heap& heap, ArrayRecord record) {
  BaseIndex<ArrayRecord> h = heap.push(std::move(record));
  heap.charge(kArrayRecordBytes);
  return Object::make(Tag::Array, h.raw());
}

std::uint64_t array_reserved_slots(Heap& heap, const ElementsVector& v) {
  auto c = static_cast<std::uint8_t>(v.cls);
  // Class values outside 2 to 12 answer 0 here, before they can pick a store or index the capacity
  // table.
  if (c < 2 || c > 12) return 0;
  ValueClassStorage& s = heap.elements.values(v.cls);
  // Element indexes count from 1. An index of 0 wraps to a huge number, fails the size test and
  // answers 0 slots.
  if (s.separate_mode) return v.index - 1u < s.separate.size() ? s.separate[v.index - 1u].size() : 0;
  return kElementArrayCapacity[c];
}

ArrayElements array_elements(Heap& heap, Object array) {
  ArrayElements out;
  out.vector = heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle())).elements;
  // A length of 1000 over 100 reserved slots gives a view of 100.
  std::uint64_t n = std::min<std::uint64_t>(out.vector.length, array_reserved_slots(heap, out.vector));
  if (n == 0) {
    // Descriptors are looked up even when there is no slot to view; only the two empty classes
    // leave them null.
    if (out.vector.cls != ElementArrayClass::Empty && out.vector.cls != ElementArrayClass::EmptyIntrinsic) {
      out.descriptors = elements_get_with_descriptors(heap.elements, out.vector.index, out.vector.cls, 0).descriptors;
    }
    return out;
  }
  ElementsView view = elements_get_with_descriptors(heap.elements, out.vector.index, out.vector.cls,
                                                    static_cast<std::uint32_t>(n));
  out.slots = view.slots;
  out.descriptors = view.descriptors;
  return out;
}

// Goes from the cheapest source to the dearest: the array's own length field, a cached slot, a
// property read, then ToNumber. The last two can run user code, so the caller must not rely on
// heap references taken before the call.
Completion<std::uint64_t> length_of_array_like(Agent& agent, Object o) {
  constexpr std::uint64_t kLargestLength = (1ull << 53) - 1;
  if (o.tag() == Tag::Array) return std::uint64_t{agent.heap.get(BaseIndex<ArrayRecord>::from_raw(o.handle())).elements.length};
  // "length" through its lookup cache: an arguments object's or another
  // ordinary array-like's slot for a shape the cache knows answers at once,
  // and the first of a shape records it.
  const CacheHandle cache = property_lookup_cache_for_key(agent, kLengthKey);
  Value v;
  if (o.tag() == Tag::Object || o.tag() == Tag::Arguments) {
    v = ordinary_cached_get(agent, BaseIndex<ObjectRecord>::from_raw(o.handle()), cache);
  }
  // Still empty when the object has another tag or the cache had no answer.
  if (v.is_empty()) {
    QW_TRY(read, get_try_first(agent, o, kLengthKey, cache));
    v = read;
  }
  if (v.tag() == Tag::Integer) {
    std::int64_t i = v.int_payload();
    // -5 and 0 give 0, 7 gives 7, and a larger value stops at 2^53 - 1. Testing for less than 1
    // first keeps a negative number from turning huge in the unsigned cast.
    return i < 1 ? std::uint64_t{0} : std::min<std::uint64_t>(static_cast<std::uint64_t>(i), kLargestLength);
  }
  QW_TRY(n, to_number(agent, v));
  std::int64_t i = number_to_integer_or_infinity(agent.heap, n);
  return i < 1 ? std::uint64_t{0} : std::min<std::uint64_t>(static_cast<std::uint64_t>(i), kLargestLength);
}

Completion<Value> array_create(Agent& agent, std::uint64_t length, std::uint64_t capacity, Object prototype) {
  // Also keeps the length within the 32 bits that allocate_elements casts it to; 2^32 - 1 is the
  // largest accepted.
  if (length >= kArrayLengthLimit) {
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "invalid array length")};
  }
  BackingSlot backing;
  // For the default prototype the backing slot stays empty, and
  // object_get_or_create_backing_object makes the object when one is needed.
  if (!prototype.is_none() && prototype != current_array_prototype(agent)) {
    backing = ordinary_object_create_empty(agent, prototype);
  }
  // Tests the capacity, not the length, and does so before storage is taken: a length of 1000000
  // with capacity 0 skips the test.
  if (capacity > kArrayUncheckedGrowth) {
    if (auto e = heap_limit_check_for_array(agent, saturating_bytes(capacity))) return Thrown{*e};
  }
  AllocResult<ElementsVector> elements = allocate_elements(agent.heap, length, capacity);
  if (!elements.ok()) return Thrown{storage_failure_error(agent, elements.error())};
  Object array = heap_push_array(agent.heap, ArrayRecord{elements.value(), backing});
  return object_made_in_running_realm(agent, array).value();
}

Value create_array_from_list(Agent& agent, std::span<const Value> values) {
  Heap& heap = agent.heap;
  if (std::optional<Value> made = short_array_made_with(agent, values.size(), [&](ElementArrayClass cls) {
        return elements_allocate_with_contents(heap.elements, cls, values, std::nullopt);
      })) {
    return *made;
  }
  Completion<Value> made = array_create(agent, values.size(), values.size());
  if (made.is_throw()) {
    // Only a Running state is changed, so an earlier reason for ending the run is kept.
    if (agent.termination_state == TerminationState::Running) agent.termination_state = TerminationState::OutOfMemory;
    agent.step_countdown = 1;
    // Length and capacity 0 pass the length test and skip the heap-limit test, so what refused the
    // first call does not apply here.
    made = array_create(agent, 0, 0);
    if (made.is_throw()) engine_fatal("an empty array is always created");
  }
  Value array = made.value();
  ElementsVector v = heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle())).elements;
  // The vector is read back from the record because the array may be the empty fallback; n is then
  // 0 and nothing is copied.
  std::uint64_t n = std::min<std::uint64_t>({values.size(), v.length, array_reserved_slots(heap, v)});
  if (n != 0) {
    // Only this copy of the vector is cut to n, so the span stays within the reserved slots while
    // the record keeps its own length.
    ElementsVector filled = v;
    filled.length = static_cast<std::uint32_t>(n);
    std::span<Value> slots = elements_get_mut(heap.elements, filled);
    for (std::size_t i = 0; i < n; ++i) slots[i] = values[i];
  }
  return array;
}

Value create_array_from_names(Agent& agent, std::span<const PropertyKey> names) {
  Heap& heap = agent.heap;
  if (std::optional<Value> made = short_array_made_with(agent, names.size(), [&](ElementArrayClass cls) {
        return elements_allocate_from_keys(heap.elements, cls, names);
      })) {
    return *made;
  }
  MeterVec<Value> values;
  // push_back_in_room relies on the room reserved here.
  values.reserve_exact(names.size());
  for (PropertyKey k : names) values.push_back_in_room(k.as_value());
  return create_array_from_list(agent, std::span<const Value>(values.data(), values.size()));
}

Value create_template_object(Agent& agent, std::span<const Value> cooked, std::span<const Value> raw) {
  if (cooked.size() >= kArrayLengthLimit || raw.size() != cooked.size()) {
    engine_fatal("a template has fewer than 2^32 parts");
  }
  Heap& heap = agent.heap;
  // Goes around array_create, so there is no heap-limit test and no thrown error: a failed
  // allocation is a fatal stop.
  auto make = [&](std::span<const Value> parts) {
    AllocResult<ElementsVector> e = allocate_elements(heap, parts.size(), parts.size());
    if (!e.ok()) engine_fatal("Should perform GC here");
    Object a = object_made_in_running_realm(agent, heap_push_array(heap, ArrayRecord{e.value(), BackingSlot()}));
    fill_frozen(agent, a, parts);
    return a;
  };
  // The raw array is filled and frozen first, since it becomes a property value of the cooked one.
  Object raw_array = make(raw);
  freeze_array(agent, raw_array);
  Object strings = make(cooked);
  // The template's backing object: %Array.prototype% plus a hidden,
  // read-only, non-configurable "raw".
  BaseIndex<ObjectRecord> backing = object_get_or_create_backing_object(agent, strings);
  // A true answer from the define call means failure. "raw" is defined while the array is still
  // extensible, so the freeze has to come after it.
  if (property_storage_define(agent, backing, strings, property_key_from_text(heap, "raw"), raw_array.value(),
                              ElementDescriptor{7, Value(), Value()})) {
    engine_fatal("Should perform GC here");
  }
  freeze_array(agent, strings);
  return strings.value();
}

}  // namespace kelvo
