#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_internal_methods.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

constexpr std::uint64_t kSlotBytes = 8;
constexpr std::uint64_t kEntryBytes = 24;

HeapRow<ArrayRecord> row(Heap& heap, Object a) { return heap.get(BaseIndex<ArrayRecord>::from_raw(a.handle())); }

// The element's current state: its slot and its descriptor entry.
struct Element {
  Value slot;
  std::optional<ElementDescriptor> entry;
  bool present() const { return !slot.is_empty() || entry.has_value(); }
};
Element element_at(Heap& heap, Object a, std::uint32_t i) {
  ArrayElements e = array_elements(heap, a);
  Element out;
  if (i < e.slots.size()) out.slot = e.slots[i];
  if (i < e.vector.length && e.descriptors) out.entry = e.descriptors->find(i);
  // A data element beyond the reserved storage keeps its value in its entry.
  if (i >= e.slots.size() && out.entry && out.entry->kind < 8) {
    out.slot = out.entry->first;
    out.entry->first = Value();
  }
  return out;
}

// The slots to reserve for writing element i at or beyond the reserved
// storage, or 0 when the element stays beyond it as its descriptor entry
// alone. Only the two largest classes reserve on demand; a write there more
// than 4096 slots past the storage would leave the elements mostly holes
// when it lies beyond double the storage or the storage is mostly holes
// itself, unless the entries already beyond the storage fill more than a
// sixteenth of the span up to the highest of them: the storage then takes
// all of them at once. The storage the array keeps when it moves
// to the class for i + 1 elements decides.
std::uint64_t element_storage_target(Heap& heap, const ElementsVector& v, std::uint32_t i) {
  std::uint64_t wanted = std::uint64_t(i) + 1;
  ElementArrayClass target = class_for_length(wanted);
  if (static_cast<std::uint8_t>(target) < static_cast<std::uint8_t>(v.cls)) target = v.cls;
  if (target != ElementArrayClass::E24 && target != ElementArrayClass::E32) return wanted;
  if (!heap.elements.values(target).separate_mode) return wanted;
  std::uint64_t reserved = array_reserved_slots(heap, v);
  if (target != v.cls) reserved = std::min<std::uint64_t>(reserved, v.length);
  if (i < reserved + kArrayUncheckedGrowth) return wanted;
  bool has_storage = v.cls != ElementArrayClass::Empty && v.cls != ElementArrayClass::EmptyIntrinsic;
  if (i < 2 * reserved + kArrayUncheckedGrowth && has_storage) {
    // Doubling a storage that is itself mostly holes (writes at 2^k - 2,
    // say) would reserve memory for holes: 64 slots spread over it decide.
    std::span<const Value> slots =
        elements_get_with_descriptors(heap.elements, v.index, v.cls, static_cast<std::uint32_t>(reserved)).slots;
    constexpr std::uint64_t kSamples = 64;
    std::uint64_t present = 0;
    for (std::uint64_t n = 0; n < kSamples; ++n) present += slots[n * slots.size() / kSamples].is_empty() ? 0 : 1;
    if (present * 8 >= kSamples) return wanted;
  }
  const ElementDescriptorSet* set = nullptr;
  if (has_storage) set = elements_get_with_descriptors(heap.elements, v.index, v.cls, 0).descriptors;
  if (set == nullptr) return 0;
  std::uint64_t beyond = 1;
  std::uint64_t top = wanted;
  set->for_each([&](std::uint32_t element, const ElementDescriptor&) {
    if (element < reserved) return;
    ++beyond;
    top = std::max<std::uint64_t>(top, std::uint64_t(element) + 1);
  });
  return beyond * 16 > top - reserved ? top : 0;
}

PropertyDescriptor descriptor_of(const Element& e) {
  PropertyStorageRef ref{std::span<const PropertyKey>(), std::span<const Value>(&e.slot, 1), nullptr};
  if (!e.entry) return storage_descriptor_at(ref, 0);
  ElementDescriptorSet one;
  one.insert(0, *e.entry);
  ref.descriptors = &one;
  return storage_descriptor_at(ref, 0);
}

// The descriptor a validated define leaves: the new fields over the current
// ones (a switch between data and accessor keeps enumerable and
// configurable), defaults where neither has one.
PropertyDescriptor merged_descriptor(const PropertyDescriptor& d, const std::optional<PropertyDescriptor>& current) {
  PropertyDescriptor base;
  if (current) {
    bool switch_kind = !d.is_generic_descriptor() && d.is_accessor_descriptor() != current->is_accessor_descriptor();
    if (switch_kind) {
      base.enumerable = current->enumerable;
      base.configurable = current->configurable;
    } else {
      base = *current;
    }
  }
  if (d.has_value()) base.value = d.value;
  if (d.has_writable()) base.writable = d.writable;
  if (d.has_get()) base.get = d.get;
  if (d.has_set()) base.set = d.set;
  if (d.has_enumerable()) base.enumerable = d.enumerable;
  if (d.has_configurable()) base.configurable = d.configurable;
  if (d.is_accessor_descriptor() && !base.has_get()) base.get = Value::undefined();
  if (d.is_accessor_descriptor() && !base.has_set()) base.set = Value::undefined();
  complete_property_descriptor(base);
  return base;
}

bool array_extensible(Agent& agent, Object a) { return object_internal_extensible(agent, a); }

// Moves the element array to the class for `slots` slots when it is
// smaller, and reserves `reserve` slots (the two largest classes reserve
// only what is asked; the rest read as holes).
AllocStatus grow_elements(Heap& heap, Object a, ElementsVector& v, std::uint64_t slots, std::uint64_t reserve) {
  ElementArrayClass target = class_for_length(slots);
  if (static_cast<std::uint8_t>(target) > static_cast<std::uint8_t>(v.cls)) {
    ArrayElements old = array_elements(heap, a);
    std::optional<ElementDescriptorSet> copy;
    if (old.descriptors) copy = old.descriptors->clone();
    auto r = elements_class_push(heap.elements.values(target), target, old.slots, std::move(copy));
    if (!r.ok()) return r.error();
    v.cls = target;
    v.index = r.value();
    row(heap, a).elements = v;
  }
  if (array_reserved_slots(heap, v) < reserve) {
    if (auto e = elements_storage_reserve(heap.elements, v.cls, v.index, reserve)) return e;
  }
  return std::nullopt;
}

// Stores element i far beyond the reserved storage: the array moves to the
// class for i + 1 elements without reserving more, and the element is its
// descriptor entry alone, a data element's value held in the entry.
AllocStatus store_element_beyond_storage(Heap& heap, Object a, std::uint32_t i, Value value, ElementDescriptor ed) {
  ElementsVector v = row(heap, a).elements;
  if (auto e = grow_elements(heap, a, v, std::uint64_t(i) + 1, 0)) return e;
  v = row(heap, a).elements;
  if (i >= v.length) v.length = i + 1;
  row(heap, a).elements = v;
  ElementsVector upto = v;
  upto.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(array_reserved_slots(heap, v), v.length));
  ElementsMutView view = elements_get_mut_with_descriptor_entry(heap.elements, upto);
  if (ed.kind == kNoElementDescriptor) ed.kind = 0;
  if (ed.kind < 8) ed.first = value;
  ElementDescriptorSet* set = view.entry.is_occupied() ? view.entry.set() : &view.entry.insert(ElementDescriptorSet());
  if (!set->insert(i, ed)) heap.charge(kEntryBytes);
  return std::nullopt;
}

// Stores element i (below the length afterwards) with its descriptor kind;
// kind 24 leaves no entry. Charges a newly filled slot and a new entry.
AllocStatus store_element(Heap& heap, Object a, std::uint32_t i, Value value, ElementDescriptor ed) {
  ElementsVector v = row(heap, a).elements;
  if (array_reserved_slots(heap, v) <= i) {
    std::uint64_t target = element_storage_target(heap, v, i);
    if (target == 0) return store_element_beyond_storage(heap, a, i, value, ed);
    if (auto e = grow_elements(heap, a, v, target, target)) return e;
  }
  if (i >= v.length) v.length = i + 1;
  row(heap, a).elements = v;
  ElementsVector upto = v;
  upto.length = i + 1;
  ElementsMutView view = elements_get_mut_with_descriptor_entry(heap.elements, upto);
  view.slots[i] = value;
  if (ed.kind == kNoElementDescriptor) {
    if (view.entry.is_occupied()) {
      view.entry.set()->remove(i);
      if (view.entry.set()->size() == 0) view.entry.remove();
    }
  } else {
    ElementDescriptorSet* set = view.entry.is_occupied() ? view.entry.set() : &view.entry.insert(ElementDescriptorSet());
    if (!set->insert(i, ed)) heap.charge(kEntryBytes);
  }
  return std::nullopt;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return std::min<std::uint64_t>(a + b, 0xFFFFFFFFull); }

// Clears the slots and entries from `from` up to the old length.
void clear_from(Heap& heap, Object a, std::uint32_t from) {
  ArrayElements e = array_elements(heap, a);
  if (from >= e.slots.size() && !e.descriptors) return;
  ElementsVector upto = e.vector;
  upto.length = static_cast<std::uint32_t>(e.slots.size());
  if (upto.length == 0) return;
  ElementsMutView view = elements_get_mut_with_descriptor_entry(heap.elements, upto);
  for (std::size_t i = from; i < view.slots.size(); ++i) view.slots[i] = Value();
}

// "length" without a value: only writable may change, to false.
bool define_length_attributes(Heap& heap, Object a, const PropertyDescriptor& d) {
  if (!d.has_fields()) return true;
  if (d.is_accessor_descriptor() || d.configurable == kFlagTrue || d.enumerable == kFlagTrue) return false;
  ElementsVector v = row(heap, a).elements;
  if (v.length_writable) {
    if (d.writable == kFlagFalse) row(heap, a).elements.length_writable = false;
    return true;
  }
  return d.writable != kFlagTrue;
}

// An element define (steps for an index key). Cannot-answer: the storage
// could not grow.
TryResult<bool> define_element(Agent& agent, Object a, std::uint32_t i, const PropertyDescriptor& d) {
  Heap& heap = agent.heap;
  ElementsVector v = row(heap, a).elements;
  Element current = element_at(heap, a, i);
  if (i >= v.length) {
    if (!v.length_writable || !array_extensible(agent, a)) return TryResult<bool>::answer(false);
  } else if (!current.present()) {
    if (!array_extensible(agent, a)) return TryResult<bool>::answer(false);
  }
  // The storage grows up to the element: the heap-limit test counts from
  // the reserved storage, which a long sparse length may far exceed.
  if (std::uint64_t reserved = array_reserved_slots(heap, v); i >= saturating_add(reserved, kArrayUncheckedGrowth)) {
    std::uint64_t target = element_storage_target(heap, v, i);
    if (target != 0 && target > reserved) {
      if (auto e = heap_limit_check_for_array(agent, (target - reserved) * kSlotBytes)) {
        return TryResult<bool>::thrown(*e);
      }
    }
  }
  std::optional<PropertyDescriptor> now;
  if (current.present()) now = descriptor_of(current);
  AllocResult<bool> check =
      validate_and_apply_property_descriptor(agent, std::nullopt, PropertyKey::integer(i), true, d, now);
  if (!check.ok()) return TryResult<bool>::thrown(storage_failure_error(agent, check.error()));
  if (!check.value()) return TryResult<bool>::answer(false);
  if (now && !d.has_fields()) return TryResult<bool>::answer(true);
  PropertyDescriptor full = merged_descriptor(d, now);
  ElementDescriptor ed = element_descriptor_of(full);
  Value value = full.is_accessor_descriptor() ? Value() : full.value;
  if (store_element(heap, a, i, value, ed)) return TryResult<bool>::cannot_answer();
  array_invalidate_index_caches(agent, a, i);
  return TryResult<bool>::answer(true);
}

// ToUint32-style conversion of a Number for a length, and whether the
// number is that integer (SameValueZero).
struct LengthValue {
  std::uint32_t length;
  bool exact;
};
LengthValue length_of_number(Heap& heap, Value n) {
  if (n.tag() == Tag::Integer) {
    std::int64_t i = n.int_payload();
    return LengthValue{static_cast<std::uint32_t>(i), i >= 0 && i < static_cast<std::int64_t>(kArrayLengthLimit)};
  }
  double d = number_to_f64(heap, n);
  double t = std::isnan(d) ? 0 : std::trunc(d);
  double clamped = std::clamp(t, 0.0, 4294967295.0);
  auto len = static_cast<std::uint32_t>(clamped);
  return LengthValue{len, static_cast<double>(len) == d};
}

Value invalid_length(Agent& agent) {
  return error_from_static_message(agent, ErrorKind::RangeError, "invalid array length");
}

// The heap-limit test of a length that grows by more than 4096 slots into a
// class of fixed capacity (reserved whole). A class reserved on demand
// takes no slots for a longer length: the length beyond them stays holes.
std::optional<Value> length_growth_check(Agent& agent, Object a, std::uint32_t new_length) {
  std::uint32_t old = row(agent.heap, a).elements.length;
  if (new_length > saturating_add(old, kArrayUncheckedGrowth) &&
      !agent.heap.elements.values(class_for_length(new_length)).separate_mode) {
    return heap_limit_check_for_array(agent, (std::uint64_t(new_length) - old) * kSlotBytes);
  }
  return std::nullopt;
}

}  // namespace

OwnLookup array_get_own_property(Agent& agent, Object a, PropertyKey key, CacheHandle cache) {
  Heap& heap = agent.heap;
  if (key == kLengthKey) {
    ElementsVector v = row(heap, a).elements;
    return OwnLookup{PropertyDescriptor::data(Value::integer(v.length), v.length_writable, false, false), kArrayLengthSlot};
  }
  if (auto i = array_index_of(key)) {
    Element e = element_at(heap, a, *i);
    if (!e.present()) return OwnLookup{};
    return OwnLookup{descriptor_of(e), *i};
  }
  BackingSlot b = row(heap, a).backing;
  if (b.is_none()) return OwnLookup{};
  return storage_own(agent, a, b.get(), key, cache);
}

KeyVector array_own_property_keys(Agent& agent, Object a) {
  Heap& heap = agent.heap;
  ArrayElements e = array_elements(heap, a);
  BackingSlot b = row(heap, a).backing;
  KeyVector backing_keys;
  if (!b.is_none()) backing_keys = ordinary_own_property_keys(agent, b.get());
  std::size_t stored = 0;
  for (Value s : e.slots) stored += s.is_empty() ? 0 : 1;
  if (e.descriptors) stored += e.descriptors->size();
  KeyVector out;
  out.reserve_exact(stored + backing_keys.size() + 1);
  for (std::uint32_t i = 0; i < e.slots.size(); ++i) {
    if (!e.slots[i].is_empty() || (e.descriptors && e.descriptors->find(i))) out.push_back(PropertyKey::integer(i));
  }
  // Elements beyond the reserved storage are entries alone, in ascending order.
  if (e.descriptors) {
    std::vector<std::uint32_t> beyond;
    e.descriptors->for_each([&](std::uint32_t i, const ElementDescriptor&) {
      if (i >= e.slots.size() && i < e.vector.length) beyond.push_back(i);
    });
    std::sort(beyond.begin(), beyond.end());
    for (std::uint32_t i : beyond) out.push_back(PropertyKey::integer(i));
  }
  out.push_back(kLengthKey);
  for (PropertyKey k : backing_keys) out.push_back(k);
  return out;
}

AllocResult<bool> array_set_length(Agent& agent, Object a, std::uint32_t new_length, const PropertyDescriptor& d) {
  Heap& heap = agent.heap;
  ElementsVector v = row(heap, a).elements;
  std::uint32_t old = v.length;
  if (d.configurable == kFlagTrue || d.enumerable == kFlagTrue) return false;
  if (new_length >= old) {
    if (!v.length_writable) return new_length == old && d.writable != kFlagTrue;
    if (auto e = grow_elements(heap, a, v, new_length, 0)) {
      return *e;
    }
    v = row(heap, a).elements;
    v.length = new_length;
    if (d.has_writable()) v.length_writable = d.writable == kFlagTrue;
    row(heap, a).elements = v;
    return true;
  }
  if (!v.length_writable) return false;
  bool new_writable = d.writable != kFlagFalse;
  // The highest non-configurable element at or above the new length stops
  // the shrink just above it; configurable entries above it go.
  std::uint32_t stop = new_length;
  bool stopped = false;
  ArrayElements e = array_elements(heap, a);
  if (e.descriptors) {
    e.descriptors->for_each([&](std::uint32_t i, const ElementDescriptor& ed) {
      if (i >= new_length && i < old && !descriptor_is_configurable(ed.kind) && (!stopped || i + 1 > stop)) {
        stop = i + 1;
        stopped = true;
      }
    });
    ElementsVector upto = e.vector;
    upto.length = static_cast<std::uint32_t>(e.slots.size());
    if (upto.length != 0) {
      ElementsMutView view = elements_get_mut_with_descriptor_entry(heap.elements, upto);
      if (view.entry.is_occupied()) {
        std::vector<std::uint32_t> drop;
        view.entry.set()->for_each([&](std::uint32_t i, const ElementDescriptor&) {
          if (i >= stop && i < old) drop.push_back(i);
        });
        for (std::uint32_t i : drop) view.entry.set()->remove(i);
        if (view.entry.set()->size() == 0) view.entry.remove();
      }
    }
  }
  clear_from(heap, a, stop);
  v = row(heap, a).elements;
  v.length = stop;
  if (!new_writable) v.length_writable = false;
  row(heap, a).elements = v;
  return !stopped;
}

TryResult<bool> array_try_define_own_property(Agent& agent, Object a, PropertyKey key, const PropertyDescriptor& d) {
  Heap& heap = agent.heap;
  if (key == kLengthKey) {
    if (!d.has_value()) return TryResult<bool>::answer(define_length_attributes(heap, a, d));
    if (!d.value.is_number()) return TryResult<bool>::cannot_answer();
    LengthValue n = length_of_number(heap, d.value);
    if (!n.exact) return TryResult<bool>::cannot_answer();
    if (auto e = length_growth_check(agent, a, n.length)) return TryResult<bool>::thrown(*e);
    AllocResult<bool> r = array_set_length(agent, a, n.length, d);
    if (!r.ok()) return TryResult<bool>::thrown(storage_failure_error(agent, r.error()));
    return TryResult<bool>::answer(r.value());
  }
  if (auto i = array_index_of(key)) return define_element(agent, a, *i, d);
  NoGcGuard no_gc(heap);
  AllocResult<bool> r = ordinary_define_own_property(agent, a, key, d);
  if (!r.ok()) return TryResult<bool>::thrown(storage_failure_error(agent, r.error()));
  return TryResult<bool>::answer(r.value());
}

Completion<bool> array_define_own_property(Agent& agent, Object a, PropertyKey key, const PropertyDescriptor& d) {
  Heap& heap = agent.heap;
  if (key == kLengthKey && d.has_value()) {
    RootScope scope(agent);
    ScopedIndex array_root = scoped_root_object(agent, a);
    RootWord value_root = scoped_root_value_word(agent, d.value);
    std::uint32_t new_length;
    if (d.value.tag() == Tag::Integer) {
      new_length = static_cast<std::uint32_t>(d.value.int_payload());
    } else {
      QW_TRY(n, to_number(agent, d.value));
      new_length = length_of_number(agent.heap, n).length;
    }
    QW_TRY(number, to_number(agent, scoped_value_get(agent, value_root)));
    Value as_number = Value::integer(new_length);
    if (!same_value_zero(heap, number, as_number)) return Thrown{invalid_length(agent)};
    a = scoped_object_get(agent, array_root);
    if (auto e = length_growth_check(agent, a, new_length)) return Thrown{*e};
    AllocResult<bool> r = array_set_length(agent, a, new_length, d);
    if (!r.ok()) return Thrown{storage_failure_error(agent, r.error())};
    return r.value();
  }
  TryResult<bool> r = array_try_define_own_property(agent, a, key, d);
  switch (r.kind()) {
    case TryResult<bool>::Kind::Thrown:
      return Thrown{r.error()};
    case TryResult<bool>::Kind::Answer:
      return r.value();
    case TryResult<bool>::Kind::CannotAnswer:
      break;
  }
  return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Out of memory: array storage could not grow")};
}

void array_invalidate_index_caches(Agent& agent, Object a, std::uint32_t index) {
  Heap& heap = agent.heap;
  BackingSlot backing = row(heap, a).backing;
  if (backing.is_none()) return;
  ShapeWord shape = heap.get(backing.get()).shape;
  if (!shape_is_private(heap, shape)) return;
  property_lookup_caches_forget_key(agent, a, shape, PropertyKey::integer(index));
}

TryResult<bool> create_own_data_property_or_throw(Agent& agent, Object a, PropertyKey key, Value value) {
  TryResult<bool> r = array_try_define_own_property(agent, a, key, PropertyDescriptor::data(value, true, true, true));
  if (r.kind() == TryResult<bool>::Kind::Answer && !r.value()) {
    return TryResult<bool>::thrown(throw_cannot_create_property(agent, key));
  }
  return r;
}

}  // namespace kelvo
