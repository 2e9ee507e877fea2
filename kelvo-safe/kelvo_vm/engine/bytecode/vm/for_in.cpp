// The for-in walk of an `ObjectProperties` record: the own keys of each
// object, fetched lazily when the walk reaches it and checked again just
// before each name is produced, objects from the one enumerated along its
// prototype chain. A name present on a nearer object hides the farther one;
// the set of names seen is only brought up to date when a prototype's
// enumerable key must be checked, or when the general step takes over.
//
// Both steps keep all their progress in the record, so the general step
// (full internal methods, proxy traps, the `Vm` parked) can continue where
// the no-script step could not answer.
#include <algorithm>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/iterators.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

using TryStep = TryResult<std::optional<Value>>;

Object walked(const ObjectPropertiesIteratorRecord& p) { return Object::make(p.object.tag(), p.object.handle()); }

// One unit per step and per move to a prototype.
std::optional<Value> charge_for_in(Agent& agent) {
  if (VmCounters* c = agent.vm_counters) ++c->for_in_steps;
  if (agent.step_countdown == 0) fatal_unreachable("the step countdown is never 0 when a step begins");
  if (agent.step_countdown > 1) {
    --agent.step_countdown;
    return std::nullopt;
  }
  return agent_charge(agent, 1);
}

// The non-symbol keys, reversed, as the object's remaining keys.
void store_remaining(ObjectPropertiesIteratorRecord& p, const KeyVector& keys) {
  p.remaining_keys.clear();
  p.remaining_keys.reserve_for(keys.size());
  // Every produced key of this object joins the pending ones.
  p.pending_keys.reserve_for(p.pending_keys.size() + keys.size());
  for (std::size_t i = keys.size(); i-- > 0;) {
    if (keys[i].tag_byte() != static_cast<std::uint8_t>(Tag::Symbol)) p.remaining_keys.push_back(keys[i]);
  }
  p.has_remaining = true;
}

// The keys of a plain object straight from its storage, reversed, as the
// object's remaining keys: its own key list is the names in storage order
// (private names and symbols are never produced). False, with nothing
// stored, when a key is an integer (the list sorts those first).
bool store_remaining_plain(Heap& heap, ObjectPropertiesIteratorRecord& p, Object o) {
  if (o.tag() != Tag::Object) return false;
  const ObjectShape& s = heap_shape(heap, heap.get(BaseIndex<ObjectRecord>::from_raw(o.handle())).shape);
  std::span<const PropertyKey> keys;
  if (s.key_count != 0) keys = property_key_array_get(heap.elements, s.keys.cls, s.keys.index, s.key_count);
  for (PropertyKey k : keys) {
    if (k.is_integer()) return false;
  }
  p.remaining_keys.clear();
  p.remaining_keys.reserve_for(keys.size());
  p.pending_keys.reserve_for(p.pending_keys.size() + keys.size());
  for (std::size_t i = keys.size(); i-- > 0;) {
    PropertyKey k = keys[i];
    if (!k.is_private_name() && k.tag_byte() != static_cast<std::uint8_t>(Tag::Symbol)) p.remaining_keys.push_back(k);
  }
  p.has_remaining = true;
  return true;
}

bool is_name(PropertyKey k) { return !k.is_private_name() && k.tag_byte() != static_cast<std::uint8_t>(Tag::Symbol); }

// The first `key_count` keys of a shape's key list (a tree shape shares its
// list with its descendants, which only append).
std::span<const PropertyKey> shape_key_list(Heap& heap, ShapeWord w) {
  const ObjectShape& s = heap_shape(heap, w);
  if (s.key_count == 0) return {};
  return property_key_array_get(heap.elements, s.keys.cls, s.keys.index, s.key_count);
}

// The shape whose key list the walk of a plain object reads in place: a
// shared shape (never changed) without integer keys (the key order sorts
// those first); none otherwise.
ShapeWord listable_shape(Heap& heap, Object o) {
  if (o.tag() != Tag::Object) return ShapeWord();
  const ShapeWord w = heap.get(BaseIndex<ObjectRecord>::from_raw(o.handle())).shape;
  if (shape_is_named_tree(heap, w)) return w;
  if (shape_sort(heap, w) != ShapeSort::Tree) return ShapeWord();
  for (PropertyKey k : shape_key_list(heap, w)) {
    if (k.is_integer()) return ShapeWord();
  }
  return w;
}

// Turns the listed form into the vectors the other steps read: the names
// before `listed_next` become pending keys and, while the object's own keys
// are walked, the names from there on its remaining keys, exactly as if
// they had been copied when the keys were fetched.
void expand_listed(Heap& heap, ObjectPropertiesIteratorRecord& p) {
  if (p.listed_shape.is_none()) return;
  std::span<const PropertyKey> keys = shape_key_list(heap, p.listed_shape);
  const std::size_t next = std::min<std::size_t>(p.listed_next, keys.size());
  if (!p.inherited) {
    p.remaining_keys.clear();
    p.remaining_keys.reserve_for(keys.size() - next);
    for (std::size_t i = keys.size(); i-- > next;) {
      if (is_name(keys[i])) p.remaining_keys.push_back(keys[i]);
    }
    p.has_remaining = true;
    p.keys_shape = p.listed_shape;
  }
  p.pending_keys.reserve_for(p.pending_keys.size() + keys.size());
  for (std::size_t i = 0; i < next; ++i) {
    if (is_name(keys[i])) p.pending_keys.push_back(keys[i]);
  }
  p.listed_shape = ShapeWord();
  p.listed_next = 0;
}

void move_to_prototype(ObjectPropertiesIteratorRecord& p, Object prototype) {
  p.object = prototype.value();
  p.keys_shape = ShapeWord();
  p.inherited = true;
  p.has_remaining = false;
  MeterVec<PropertyKey> none;
  std::swap(p.remaining_keys, none);
}

void flush_pending(Agent& agent, ObjectPropertiesIteratorRecord& p) {
  expand_listed(agent.heap, p);
  for (PropertyKey k : p.pending_keys) p.visited_keys.insert(agent.heap, k);
  p.pending_keys.clear();
}

Value produced(Agent& agent, PropertyKey k) { return property_key_into_value(agent.heap, k); }

// The shape a plain object's fetched keys can be trusted by, or none.
ShapeWord shared_shape_of(Heap& heap, Object o) {
  if (o.tag() != Tag::Object) return ShapeWord();
  ShapeWord w = heap.get(BaseIndex<ObjectRecord>::from_raw(o.handle())).shape;
  return shape_sort(heap, w) == ShapeSort::Tree ? w : ShapeWord();
}

// Whether the key `k`, fetched from the plain object walked, is still an
// enumerable own property, when its shape answers that without a full
// look-up; none otherwise.
std::optional<bool> enumerable_by_shape(Heap& heap, const ObjectPropertiesIteratorRecord& p, PropertyKey k) {
  if (p.keys_shape.is_none() || p.object.tag() != Tag::Object) return std::nullopt;
  BaseIndex<ObjectRecord> record = BaseIndex<ObjectRecord>::from_raw(p.object.handle());
  const ObjectRecord r = heap.get(record);
  if (r.shape != p.keys_shape) return std::nullopt;
  // Attributes live in the values' descriptor set: none means every key is
  // an enumerable data property.
  const ElementArrayClass cls = heap_shape(heap, r.shape).values_class;
  if (static_cast<std::uint8_t>(cls) < 2) return true;  // no values array
  const ElementDescriptorSet* descriptors = elements_descriptor_set(heap.elements.values(cls), r.values);
  if (descriptors == nullptr) return true;
  KeyPosition at = shape_find_key(heap, record, k);
  if (!at.found) return std::nullopt;
  std::optional<ElementDescriptor> d = descriptors->find(at.position);
  return !d || descriptor_is_enumerable(d->kind);
}

// Whether the plain object `o` has no enumerable string-keyed own property;
// false for every other kind and for large objects (the walk answers those).
bool plain_object_has_no_enumerable_name(Heap& heap, Object o) {
  if (o.tag() != Tag::Object) return false;
  PropertyStorageRef ref = shape_keys(heap, BaseIndex<ObjectRecord>::from_raw(o.handle()));
  if (ref.keys.size() > 64) return false;
  std::size_t names = 0;
  for (PropertyKey k : ref.keys) {
    if (!k.is_private_name() && k.tag_byte() != static_cast<std::uint8_t>(Tag::Symbol)) ++names;
  }
  if (names == 0) return true;
  if (ref.descriptors == nullptr || ref.descriptors->size() < names) return false;
  std::size_t hidden = 0;
  ref.descriptors->for_each([&](std::uint32_t element, const ElementDescriptor& d) {
    PropertyKey k = ref.keys[element];
    if (!descriptor_is_enumerable(d.kind) && !k.is_private_name() &&
        k.tag_byte() != static_cast<std::uint8_t>(Tag::Symbol)) {
      ++hidden;
    }
  });
  return hidden == names;
}

// The number of objects of the chain from `prototype` on when every one is
// a plain object without enumerable names (nothing left to produce); 0
// otherwise.
int nameless_chain_walk(Agent& agent, Object prototype) {
  Object o = prototype;
  for (int n = 1; n <= 8; ++n) {
    if (!plain_object_has_no_enumerable_name(agent.heap, o)) return 0;
    Object next = object_internal_prototype(agent, o);
    if (next.is_none()) return n;
    o = next;
  }
  return 0;
}

// The memo's chain length when it still describes the chain from
// `prototype` (a plain object's prototype lives in its shape, changed in
// place only with a layout change); 0 otherwise.
int nameless_chain_memo_length(Heap& heap, Object prototype) {
  const Heap::ChainMemo& m = heap.nameless_chain_memo;
  if (prototype.tag() != Tag::Object || m.objects[0] != prototype.handle() || !chain_memo_holds(heap, m)) return 0;
  return static_cast<int>(m.length);
}

int nameless_chain_length(Agent& agent, Object prototype) {
  Heap& heap = agent.heap;
  if (int n = nameless_chain_memo_length(heap, prototype); n != 0) return n;
  const int n = nameless_chain_walk(agent, prototype);
  if (n == 0 || n > 4) return n;
  Heap::ChainMemo m = chain_memo_begin(heap);
  Object o = prototype;
  for (int i = 0; i < n; ++i) {
    chain_memo_append(heap, m, o.handle());
    o = object_internal_prototype(agent, o);
  }
  heap.nameless_chain_memo = m;
  return n;
}

// A step of the listed form: the next name of the shared key list while
// the object keeps that shape and the name is enumerable, or the end of the
// walk when no prototype has an enumerable name. None, with the form
// expanded, when the general loop must take over (it then repeats the same
// reads).
std::optional<TryStep> listed_step(Agent& agent, ObjectPropertiesIteratorRecord& p) {
  Heap& heap = agent.heap;
  const ObjectShape& s = heap_shape(heap, p.listed_shape);
  std::span<const PropertyKey> keys;
  if (s.key_count != 0) keys = property_key_array_get(heap.elements, s.keys.cls, s.keys.index, s.key_count);
  std::uint32_t i = p.listed_next;
  while (i < keys.size() && !is_name(keys[i])) ++i;
  if (i < keys.size()) {
    // While the object keeps the shape, every listed key is present, and
    // without a descriptor set every one is an enumerable data property.
    const ObjectRecord r = heap.get(BaseIndex<ObjectRecord>::from_raw(p.object.handle()));
    const auto cls = static_cast<std::uint8_t>(s.values_class);
    if (r.shape == p.listed_shape &&
        (cls < 2 || elements_descriptor_set(heap.elements.values(s.values_class), r.values) == nullptr)) {
      p.listed_next = i + 1;
      return TryStep::answer(produced(agent, keys[i]));
    }
    std::optional<bool> enumerable = enumerable_by_shape(heap, p, keys[i]);
    if (!enumerable || !*enumerable) {
      expand_listed(heap, p);
      return std::nullopt;
    }
    p.listed_next = i + 1;
    return TryStep::answer(produced(agent, keys[i]));
  }
  p.listed_next = i;
  TryResult<Object> prototype = object_try_get_prototype_of(agent, walked(p));
  if (prototype.kind() != TryResult<Object>::Kind::Answer) {
    expand_listed(heap, p);
    return std::nullopt;
  }
  if (prototype.value().is_none()) return TryStep::answer(std::nullopt);
  const int n = nameless_chain_length(agent, prototype.value());
  if (n == 0) {
    expand_listed(heap, p);
    return std::nullopt;
  }
  for (int j = 0; j < n; ++j) {
    if (std::optional<Value> error = charge_for_in(agent)) return TryStep::thrown(*error);
  }
  // The names produced stay pending in the listed form.
  move_to_prototype(p, prototype.value());
  p.has_remaining = true;
  return TryStep::answer(std::nullopt);
}

// The names of a listed shape's key list from `next` on, and the position
// of the first of them (the list's end when none is left).
struct ListedRest {
  std::span<const PropertyKey> keys;
  std::uint32_t at;
};
ListedRest listed_rest(Heap& heap, const ObjectShape& s, std::uint32_t next) {
  std::span<const PropertyKey> keys;
  if (s.key_count != 0) keys = property_key_array_get(heap.elements, s.keys.cls, s.keys.index, s.key_count);
  while (next < keys.size() && !is_name(keys[next])) ++next;
  return {keys, next};
}

// Whether the object of an in-place walk still has the listed shape and no
// descriptor set, so that every listed key is an enumerable data property.
bool keeps_listed_shape(Heap& heap, const ObjectShape& s, ShapeWord listed, Value object) {
  const ObjectRecord r = heap.get(BaseIndex<ObjectRecord>::from_raw(object.handle()));
  const auto cls = static_cast<std::uint8_t>(s.values_class);
  return r.shape == listed &&
         (cls < 2 || elements_descriptor_set(heap.elements.values(s.values_class), r.values) == nullptr);
}

// The step of an in-place walk, after its charge: the listed step over the
// record held in place, giving the record its full form (with the same
// state) and answering none wherever the listed step would expand or the
// general loop must go on.
std::optional<TryStep> in_place_step(Agent& agent, VmIteratorRecord& record) {
  Heap& heap = agent.heap;
  ShapeWord listed = record.in_place_shape();
  if (record.in_place_inherited()) {
    record.own_properties_record();
    return std::nullopt;
  }
  if (listed.is_none()) {
    listed = listable_shape(heap, Object::make(record.iterator.tag(), record.iterator.handle()));
    if (listed.is_none()) {
      record.own_properties_record();
      return std::nullopt;
    }
    record.set_in_place(listed, false);
    record.index = 0;
  }
  const ObjectShape& s = heap_shape(heap, listed);
  const ListedRest rest = listed_rest(heap, s, record.index);
  if (rest.at < rest.keys.size()) {
    if (keeps_listed_shape(heap, s, listed, record.iterator)) {
      record.index = rest.at + 1;
      return TryStep::answer(produced(agent, rest.keys[rest.at]));
    }
    record.own_properties_record();
    ObjectPropertiesIteratorRecord& p = *record.properties;
    if (std::optional<TryStep> step = listed_step(agent, p)) return step;
    return std::nullopt;
  }
  record.index = rest.at;
  const Object object = Object::make(record.iterator.tag(), record.iterator.handle());
  TryResult<Object> prototype = object_try_get_prototype_of(agent, object);
  if (prototype.kind() != TryResult<Object>::Kind::Answer) {
    record.own_properties_record();
    expand_listed(heap, *record.properties);
    return std::nullopt;
  }
  if (prototype.value().is_none()) return TryStep::answer(std::nullopt);
  const int n = nameless_chain_length(agent, prototype.value());
  if (n == 0) {
    record.own_properties_record();
    expand_listed(heap, *record.properties);
    return std::nullopt;
  }
  for (int j = 0; j < n; ++j) {
    if (std::optional<Value> error = charge_for_in(agent)) return TryStep::thrown(*error);
  }
  // The names produced stay pending in the listed form.
  record.iterator = prototype.value().value();
  record.set_in_place(listed, true);
  return TryStep::answer(std::nullopt);
}

}  // namespace

ListedStep object_properties_listed_next(Agent& agent, VmIteratorRecord& record) {
  if ((record.listed_word & 3) != 1) return ListedStep::none();
  Heap& heap = agent.heap;
  ShapeWord listed = record.in_place_shape();
  if (listed.is_none()) {
    // The walk begins: the full step would list the same shape.
    listed = listable_shape(heap, Object::make(record.iterator.tag(), record.iterator.handle()));
    if (listed.is_none()) return ListedStep::none();
    record.set_in_place(listed, false);
    record.index = 0;
  }
  const ObjectRecord r = heap.get(BaseIndex<ObjectRecord>::from_raw(record.iterator.handle()));
  if (r.shape != listed) return ListedStep::none();
  const ObjectShape& s = heap_shape(heap, listed);
  const std::uint32_t i = record.index;
  if (i >= s.key_count) {
    // The own keys are done: the walk ends here when the prototype chain
    // is the remembered one without enumerable names (a plain object's
    // prototype is its shape's). The step and each move up are charged as
    // the full step charges them, which needs that many units left.
    const Object prototype = s.prototype;
    std::uint64_t units = 1;
    if (!prototype.is_none()) {
      const int n = nameless_chain_memo_length(heap, prototype);
      if (n == 0) return ListedStep::none();
      units += static_cast<std::uint64_t>(n);
    }
    if (agent.step_countdown <= units) return ListedStep::none();
    agent.step_countdown -= units;
    if (!prototype.is_none()) {
      record.iterator = prototype.value();
      record.set_in_place(listed, true);
    }
    return ListedStep::finished();
  }
  // A symbol or private name is skipped by the full step; a key the in-line
  // read cannot reach is read there too.
  const PropertyKey* k = property_key_try_read(heap.elements, s.keys.cls, s.keys.index, i);
  if (k == nullptr || !is_name(*k)) return ListedStep::none();
  const auto cls = static_cast<std::uint8_t>(s.values_class);
  if (cls >= 2 && descriptor_has_bit(heap.elements.values(s.values_class), r.values)) return ListedStep::none();
  --agent.step_countdown;
  record.index = i + 1;
  // A short name is its own value.
  if (k->tag_byte() == static_cast<std::uint8_t>(Tag::SmallString)) return ListedStep::key_of(k->as_value());
  return ListedStep::key_of(produced(agent, *k));
}

std::uint64_t object_properties_remaining_count(Heap& heap, const VmIteratorRecord& record) {
  if (record.in_place_properties()) {
    const ShapeWord listed = record.in_place_shape();
    if (listed.is_none() || record.in_place_inherited()) return 0;
    std::span<const PropertyKey> keys = shape_key_list(heap, listed);
    std::uint64_t n = 0;
    for (std::size_t i = record.index; i < keys.size(); ++i) n += is_name(keys[i]) ? 1 : 0;
    return n;
  }
  if (record.properties == nullptr) return 0;
  const ObjectPropertiesIteratorRecord& p = *record.properties;
  if (!p.has_remaining) return 0;
  if (p.listed_shape.is_none() || p.inherited) return p.remaining_keys.size();
  std::span<const PropertyKey> keys = shape_key_list(heap, p.listed_shape);
  std::uint64_t n = 0;
  for (std::size_t i = p.listed_next; i < keys.size(); ++i) n += is_name(keys[i]) ? 1 : 0;
  return n;
}

TryStep object_properties_try_step(Agent& agent, VmIteratorRecord& record) {
  if (record.kind != VmIteratorRecord::ObjectProperties) fatal_unreachable();
  if (std::optional<Value> error = charge_for_in(agent)) return TryStep::thrown(*error);
  if (record.in_place_properties()) {
    if (std::optional<TryStep> step = in_place_step(agent, record)) return std::move(*step);
  }
  ObjectPropertiesIteratorRecord& p = *record.properties;
  if (!p.has_remaining && !p.inherited) {
    if (ShapeWord w = listable_shape(agent.heap, walked(p)); !w.is_none()) {
      p.listed_shape = w;
      p.listed_next = 0;
      p.keys_shape = w;
      p.has_remaining = true;
    }
  }
  if (!p.listed_shape.is_none() && !p.inherited) {
    if (std::optional<TryStep> step = listed_step(agent, p)) return std::move(*step);
  }
  for (;;) {
    if (!p.has_remaining) {
      if (!store_remaining_plain(agent.heap, p, walked(p))) {
        TryResult<KeyVector> keys = object_try_own_property_keys(agent, walked(p));
        if (keys.kind() == TryResult<KeyVector>::Kind::Thrown) return TryStep::thrown(keys.error());
        if (keys.kind() != TryResult<KeyVector>::Kind::Answer) return TryStep::cannot_answer();
        store_remaining(p, keys.value());
      }
      p.keys_shape = shared_shape_of(agent.heap, walked(p));
    }
    if (p.remaining_keys.empty()) {
      TryResult<Object> prototype = object_try_get_prototype_of(agent, walked(p));
      if (prototype.kind() != TryResult<Object>::Kind::Answer) return TryStep::cannot_answer();
      if (prototype.value().is_none()) return TryStep::answer(std::nullopt);
      // Nothing enumerable further up: finish here, charging each move the
      // walk would have made.
      if (int n = nameless_chain_length(agent, prototype.value()); n != 0) {
        for (int i = 0; i < n; ++i) {
          if (std::optional<Value> error = charge_for_in(agent)) return TryStep::thrown(*error);
        }
        move_to_prototype(p, prototype.value());
        p.has_remaining = true;
        return TryStep::answer(std::nullopt);
      }
      move_to_prototype(p, prototype.value());
      if (std::optional<Value> error = charge_for_in(agent)) return TryStep::thrown(*error);
      continue;
    }
    PropertyKey k = p.remaining_keys.back();
    std::optional<bool> enumerable = enumerable_by_shape(agent.heap, p, k);
    if (!enumerable) {
      TryResult<std::optional<PropertyDescriptor>> desc = object_try_get_own_property(agent, walked(p), k);
      if (desc.kind() != TryResult<std::optional<PropertyDescriptor>>::Kind::Answer) return TryStep::cannot_answer();
      p.remaining_keys.pop_back();
      if (!desc.value()) continue;
      enumerable = desc.value()->is_enumerable();
    } else {
      p.remaining_keys.pop_back();
    }
    if (!*enumerable) {
      p.pending_keys.push_back(k);
      continue;
    }
    if (p.inherited) {
      flush_pending(agent, p);
      if (p.visited_keys.contains(agent.heap, k)) continue;
    }
    p.pending_keys.push_back(k);
    return TryStep::answer(produced(agent, k));
  }
}

IteratorStepOutcome object_properties_step(Agent& agent) {
  if (VmIteratorRecord& r = vm_parked_top_iterator(agent); r.kind == VmIteratorRecord::ObjectProperties) {
    r.own_properties_record();
  }
  auto state = [&]() -> ObjectPropertiesIteratorRecord& {
    VmIteratorRecord& r = vm_parked_top_iterator(agent);
    if (r.kind != VmIteratorRecord::ObjectProperties) fatal_unreachable();
    return *r.properties;
  };
  flush_pending(agent, state());
  if (std::optional<Value> error = charge_for_in(agent)) return Thrown{*error};
  for (;;) {
    if (!state().has_remaining) {
      QW_TRY(keys, object_internal_own_property_keys(agent, walked(state())));
      store_remaining(state(), keys);
    }
    if (state().remaining_keys.empty()) {
      QW_TRY(prototype, object_internal_get_prototype_of(agent, walked(state())));
      if (prototype.is_none()) return std::optional<Value>();
      move_to_prototype(state(), prototype);
      if (std::optional<Value> error = charge_for_in(agent)) return Thrown{*error};
      continue;
    }
    PropertyKey k = state().remaining_keys.back();
    state().remaining_keys.pop_back();
    if (state().visited_keys.contains(agent.heap, k)) continue;
    // A trap may collect and move the key: it is rooted across the read.
    RootScope scope(agent);
    RootWord key_root = scoped_root_single_property_key(agent, k);
    QW_TRY(desc, object_internal_get_own_property(agent, walked(state()), k));
    k = scoped_key_read(agent, key_root);
    if (!desc) continue;
    state().visited_keys.insert(agent.heap, k);
    if (desc->is_enumerable()) return std::optional<Value>(produced(agent, k));
  }
}

}  // namespace kelvo
