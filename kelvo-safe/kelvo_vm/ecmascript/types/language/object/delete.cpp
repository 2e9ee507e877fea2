// [[Delete]] of every kind.
#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/module.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/delete.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// Empties element i of an array, leaving a hole.
void array_make_hole(Agent& agent, Object o, std::uint32_t i) {
  Heap& heap = agent.heap;
  ElementsVector v = heap.get(BaseIndex<ArrayRecord>::from_raw(o.handle())).elements;
  // An element beyond the reserved storage is its descriptor entry alone;
  // the view stops at the storage (a long array's tail may be unreserved).
  v.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(i) + 1, array_reserved_slots(heap, v)));
  ElementsMutView view = elements_get_mut_with_descriptor_entry(heap.elements, v);
  if (i < view.slots.size()) view.slots[i] = Value();
  if (view.entry.is_occupied()) {
    view.entry.set()->remove(i);
    if (view.entry.set()->size() == 0) view.entry.remove();
  }
}

}  // namespace

TryResult<bool> object_try_delete(Agent& agent, Object o, PropertyKey key) {
  using R = TryResult<bool>;
  check_kind_implemented(o);
  if (o.tag() == Tag::Proxy) return R::cannot_answer();
  if (o.tag() == Tag::Module) return R::answer(module_namespace_delete(agent, o, key));
  NoGcGuard no_gc(agent.heap);
  if (is_typed_array_tag(o.tag())) {
    // Elements cannot be deleted; an invalid index names nothing.
    if (auto index = typed_array_index_key(agent.heap, key)) return R::answer(!is_valid_integer_index(agent.heap, o, *index));
  }
  // An ordinary object is its own storage, whose delete finds the key and
  // refuses a non-configurable one itself: no descriptor is built first.
  if (o.tag() == Tag::Object && !agent.set_shortcuts_disabled) {
    return R::answer(ordinary_delete_property(agent, o, BaseIndex<ObjectRecord>::from_raw(o.handle()), key));
  }
  OwnLookup own = kind_get_own_property(agent, o, key);
  if (!own.descriptor) return R::answer(true);
  if (!own.descriptor->is_configurable()) return R::answer(false);
  if (o.tag() == Tag::Array && own.slot != kArrayLengthSlot && key.is_integer()) {
    array_make_hole(agent, o, own.slot);
    return R::answer(true);
  }
  // A configurable key answered from a record (a function's "length", an
  // Error's "message") moves into the backing object first.
  BaseIndex<ObjectRecord> backing = object_get_or_create_backing_object(agent, o);
  return R::answer(ordinary_delete_property(agent, o, backing, key));
}

Completion<bool> object_internal_delete(Agent& agent, Object o, PropertyKey key) {
  if (o.tag() == Tag::Proxy) {
    RootScope scope(agent);
    return proxy_delete(agent, o, key);
  }
  TryResult<bool> r = object_try_delete(agent, o, key);
  if (r.kind() != TryResult<bool>::Kind::Answer) fatal_unreachable();
  return r.value();
}

}  // namespace kelvo
