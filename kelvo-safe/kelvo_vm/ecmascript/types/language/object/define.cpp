// [[DefineOwnProperty]] of every kind. Kinds without a proxy define without
// user code: the kind's own answer is the current descriptor, and a define
// that changes anything goes to the backing object (made on first need) or,
// for arrays, to the element storage.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// The descriptor a validated define leaves: the new fields over the current
// ones, defaults where neither has one.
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

std::optional<std::uint32_t> array_index_of(PropertyKey key) {
  if (!key.is_integer()) return std::nullopt;
  std::int64_t i = key.integer_value();
  if (i < 0 || i >= 0xFFFFFFFFll) return std::nullopt;
  return static_cast<std::uint32_t>(i);
}

// Writes element i (below the length, or the next one) of an array.
AllocResult<bool> array_define_element(Agent& agent, Object o, std::uint32_t i, const PropertyDescriptor& d,
                                       const std::optional<PropertyDescriptor>& current) {
  Heap& heap = agent.heap;
  AllocResult<bool> check =
      validate_and_apply_property_descriptor(agent, std::nullopt, PropertyKey::integer(i),
                                             object_internal_extensible(agent, o), d, current);
  if (!check.ok() || !check.value()) return check;
  PropertyDescriptor full = merged_descriptor(d, current);
  ElementDescriptor ed = element_descriptor_of(full);
  Value value = full.is_accessor_descriptor() ? Value() : full.value;
  auto row = heap.get(BaseIndex<ArrayRecord>::from_raw(o.handle()));
  ElementsVector v = row.elements;
  if (i == v.length) {
    if (!v.length_writable) return false;
    std::optional<ElementDescriptor> extra;
    if (ed.kind != kNoElementDescriptor) extra = ed;
    if (auto e = elements_push(v, heap.elements, value, extra)) return *e;
    heap.get(BaseIndex<ArrayRecord>::from_raw(o.handle())).elements = v;
    return true;
  }
  // Growing past the end leaves holes: that belongs with the arrays' own
  // length handling.
  if (i > v.length) fatal_not_implemented("array elements past the length");
  ElementsMutView view = elements_get_mut_with_descriptor_entry(heap.elements, v);
  view.slots[i] = value;
  if (ed.kind == kNoElementDescriptor) {
    if (view.entry.is_occupied()) {
      view.entry.set()->remove(i);
      if (view.entry.set()->size() == 0) view.entry.remove();
    }
  } else {
    ElementDescriptorSet* set = view.entry.is_occupied() ? view.entry.set() : &view.entry.insert(ElementDescriptorSet());
    set->insert(i, ed);
  }
  return true;
}

}  // namespace

AllocResult<bool> ordinary_define_own_property(Agent& agent, Object o, PropertyKey key, const PropertyDescriptor& d) {
  check_kind_implemented(o);
  if (o.tag() == Tag::Module || o.tag() == Tag::Proxy) fatal_unreachable();
  OwnLookup own = kind_get_own_property(agent, o, key);
  bool extensible = object_internal_extensible(agent, o);
  if (o.tag() == Tag::Array) {
    if (own.slot == kArrayLengthSlot && own.descriptor) {
      PropertyDescriptor current = *own.descriptor;
      AllocResult<bool> check = validate_and_apply_property_descriptor(agent, std::nullopt, key, extensible, d, current);
      if (!check.ok() || !check.value()) return check;
      bool changes = (d.has_value() && !same_value(agent.heap, d.value, current.value)) ||
                     (d.writable == kFlagFalse && current.writable == kFlagTrue);
      if (changes) fatal_not_implemented("array length redefinition");
      return true;
    }
    if (auto i = array_index_of(key)) return array_define_element(agent, o, *i, d, own.descriptor);
  }
  // Keys a kind answers from its record and that never move to storage: a
  // wrapped string's own keys.
  if (own.descriptor && o.tag() == Tag::PrimitiveObject) {
    Value wrapped = agent.heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(o.handle())).value;
    if (wrapped.is_string() && string_get_own_property(agent.heap, wrapped, key)) {
      return validate_and_apply_property_descriptor(agent, std::nullopt, key, extensible, d, own.descriptor);
    }
  }
  AllocResult<bool> check = validate_and_apply_property_descriptor(agent, std::nullopt, key, extensible, d, own.descriptor);
  if (!check.ok() || !check.value()) return check;
  auto backing = object_get_backing_object(agent, o);
  if (!backing) {
    backing = object_get_or_create_backing_object(agent, o);
    // The record's keys moved into the new backing object.
    own = kind_get_own_property(agent, o, key);
  }
  return validate_and_apply_property_descriptor(agent, StorageTarget{*backing, o}, key, extensible, d, own.descriptor);
}

TryResult<bool> object_try_define_own_property(Agent& agent, Object o, PropertyKey key, const PropertyDescriptor& d) {
  if (o.tag() == Tag::Proxy) return TryResult<bool>::cannot_answer();
  check_kind_implemented(o);
  if (o.tag() == Tag::Module) fatal_not_implemented();
  NoGcGuard no_gc(agent.heap);
  AllocResult<bool> r = ordinary_define_own_property(agent, o, key, d);
  if (!r.ok()) return TryResult<bool>::thrown(storage_failure_error(agent, r.error()));
  return TryResult<bool>::answer(r.value());
}

Completion<bool> object_internal_define_own_property(Agent& agent, Object o, PropertyKey key,
                                                     const PropertyDescriptor& d) {
  if (o.tag() == Tag::Proxy) {
    RootScope scope(agent);
    return proxy_define_own_property(agent, o, key, d);
  }
  TryResult<bool> r = object_try_define_own_property(agent, o, key, d);
  if (r.kind() == TryResult<bool>::Kind::Thrown) return Thrown{r.error()};
  return r.value();
}

}  // namespace kelvo
