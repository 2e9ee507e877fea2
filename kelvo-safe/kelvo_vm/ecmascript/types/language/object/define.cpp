// [[DefineOwnProperty]] of every kind. Kinds without a proxy define without
// user code: the kind's own answer is the current descriptor, and a define
// that changes anything goes to the backing object (made on first need) or,
// for arrays, to the element storage.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/module.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_object.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

AllocResult<bool> ordinary_define_own_property(Agent& agent, Object o, PropertyKey key, const PropertyDescriptor& d) {
  check_kind_implemented(o);
  if (o.tag() == Tag::Module || o.tag() == Tag::Proxy) fatal_unreachable();
  OwnLookup own = kind_get_own_property(agent, o, key);
  bool extensible = object_internal_extensible(agent, o);
  // An array's "length" and indices live in its record and element storage.
  if (o.tag() == Tag::Array && (key == kLengthKey || array_index_of(key))) {
    fatal_unreachable("array keys are defined through the array's own define");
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
  if (o.tag() == Tag::Array) {
    NoGcGuard no_gc(agent.heap);
    return array_try_define_own_property(agent, o, key, d);
  }
  check_kind_implemented(o);
  NoGcGuard no_gc(agent.heap);
  if (o.tag() == Tag::Module) return module_namespace_define_own_property(agent, o, key, d);
  if (is_typed_array_tag(o.tag())) {
    if (auto index = typed_array_index_key(agent.heap, key)) return typed_array_try_define_element(agent, o, *index, d);
  }
  AllocResult<bool> r = ordinary_define_own_property(agent, o, key, d);
  if (!r.ok()) return TryResult<bool>::thrown(storage_failure_error(agent, r.error()));
  // A RegExp's record follows a lastIndex defined with a value.
  if (o.tag() == Tag::RegExp && r.value() && d.has_value() && is_last_index_key(key)) {
    regexp_last_index_defined(agent.heap, o, d.value);
  }
  return TryResult<bool>::answer(r.value());
}

Completion<bool> object_internal_define_own_property(Agent& agent, Object o, PropertyKey key,
                                                     const PropertyDescriptor& d) {
  if (o.tag() == Tag::Proxy) {
    RootScope scope(agent);
    return proxy_define_own_property(agent, o, key, d);
  }
  if (o.tag() == Tag::Array) return array_define_own_property(agent, o, key, d);
  if (is_typed_array_tag(o.tag())) {
    if (auto index = typed_array_index_key(agent.heap, key)) return typed_array_define_element(agent, o, *index, d);
  }
  TryResult<bool> r = object_try_define_own_property(agent, o, key, d);
  if (r.kind() == TryResult<bool>::Kind::Thrown) return Thrown{r.error()};
  return r.value();
}

}  // namespace kelvo
