/*
 * Makes objects non-extensible, and reads property descriptors out of objects without running user
 * code. object_prevent_extensions answers for proxies, module namespaces and refused typed arrays
 * first, then dispatches on the object's kind to set a flag in the shape word of its own record or
 * its backing record. A proxy without a trap sends the call back to object_prevent_extensions for
 * its target, so nested proxies recurse. try_to_property_descriptor works in two passes: it reads
 * six fields in a fixed order, then converts and checks them.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/prevent_extensions.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/object_kinds.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// Only this record's shape word changes, not the ObjectShape it refers to, so other objects with
// the same shape stay extensible.
void mark_not_extensible(Agent& agent, BaseIndex<ObjectRecord> record) {
  ObjectRecord& r = agent.heap.get(record);
  r.shape = r.shape.with_flag(true);
}

// A typed array keeps a fixed length only when its length is not AUTO and
// its buffer cannot grow or shrink.
bool typed_array_has_fixed_length(const Heap& heap, Object typed_array) {
  if (!typed_array_array_length(heap, typed_array)) return false;
  Object buffer = typed_array_buffer(heap, typed_array);
  return !heap.get(BaseIndex<ArrayBufferRecord>::from_raw(buffer.handle())).resizable();
}

Completion<bool> proxy_prevent_extensions(Agent& agent, Object proxy) {
  RootScope scope(agent);
  QW_TRY(f, proxy_trap_frame(agent, proxy, property_key_from_text(agent.heap, "preventExtensions")));
  if (!f.trap) return object_prevent_extensions(agent, scoped_object_get(agent, f.target));
  // Target and handler are fetched from their scoped slots at each use, because the trap is user
  // code that runs between the uses.
  Value args[1] = {scoped_object_get(agent, f.target).value()};
  QW_TRY(result, call_function_checked(agent, *f.trap, scoped_object_get(agent, f.handler).value(), args));
  if (!to_boolean(agent.heap, result)) return false;
  QW_TRY(extensible, object_internal_is_extensible(agent, scoped_object_get(agent, f.target)));
  // Only a true answer needs this proof. A trap that returns true without making its target
  // non-extensible ends here, while a falsy result has already been returned as false.
  if (extensible) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError,
                                            "proxy can't report an extensible object as non-extensible")};
  }
  return true;
}

}  // namespace

Completion<bool> object_prevent_extensions(Agent& agent, Object o) {
  if (o.tag() == Tag::Proxy) return proxy_prevent_extensions(agent, o);
  if (o.tag() == Tag::Module) return true;
  if (is_typed_array_tag(o.tag()) && !typed_array_has_fixed_length(agent.heap, o)) return false;
  return dispatch_object_kind(o.tag(), [&](auto k) -> bool {
    using K = decltype(k);
    if constexpr (K::kMode == BackingMode::Self) {
      mark_not_extensible(agent, BaseIndex<ObjectRecord>::from_raw(o.handle()));
    } else if constexpr (K::kMode == BackingMode::Lazy || K::kMode == BackingMode::NeverCreated) {
      // An object without a backing record has no shape word to carry the flag, so the record is
      // created first.
      mark_not_extensible(agent, object_get_or_create_backing_object(agent, o));
    } else {
      fatal_not_implemented();
    }
    return true;
  });
}

TryResult<PropertyDescriptor> try_to_property_descriptor(Agent& agent, Value v) {
  using R = TryResult<PropertyDescriptor>;
  if (!v.is_object()) {
    return R::thrown(error_from_static_message(agent, ErrorKind::TypeError, "Property descriptor must be an object"));
  }
  Object o = Object::make(v.tag(), v.handle());
  static constexpr std::string_view kFields[6] = {"enumerable", "configurable", "value", "writable", "get", "set"};
  // An empty entry means the field is absent, undefined means it is present: {get: undefined}
  // still yields an accessor descriptor, {} does not.
  Value fields[6];
  // The loop index ties kFields to the steps below: 0, 1 and 3 are flags, 2 is the value, 4 and 5
  // are getter and setter. Reordering the names means changing those steps too.
  for (int i = 0; i < 6; ++i) {
    PropertyKey key = property_key_from_text(agent.heap, kFields[i]);
    TryResult<TryHasResult> has = object_try_has_property(agent, o, key);
    if (has.kind() == TryResult<TryHasResult>::Kind::Thrown) return R::thrown(has.error());
    if (has.kind() == TryResult<TryHasResult>::Kind::CannotAnswer ||
        has.value().kind == TryHasResult::Kind::ProxyMet) {
      return R::cannot_answer();
    }
    if (has.value().kind == TryHasResult::Kind::Absent) continue;
    TryResult<TryGetResult> got = object_try_get(agent, o, key);
    if (got.kind() == TryResult<TryGetResult>::Kind::Thrown) return R::thrown(got.error());
    if (got.kind() == TryResult<TryGetResult>::Kind::CannotAnswer) return R::cannot_answer();
    switch (got.value().kind) {
      case TryGetResult::Kind::Value:
        fields[i] = got.value().value;
        break;
      case TryGetResult::Kind::Unset:
        fields[i] = Value::undefined();
        break;
      default:
        return R::cannot_answer();
    }
  }
  PropertyDescriptor d;
  std::uint8_t* flags[6] = {&d.enumerable, &d.configurable, nullptr, &d.writable, nullptr, nullptr};
  for (int i : {0, 1, 3}) {
    if (!fields[i].is_empty()) *flags[i] = PropertyDescriptor::flag(to_boolean(agent.heap, fields[i]));
  }
  if (!fields[2].is_empty()) d.value = fields[2];
  for (int i : {4, 5}) {
    if (fields[i].is_empty()) continue;
    // Undefined is accepted as a getter or setter, but {get: 5} throws.
    if (!fields[i].is_undefined() && !value_to_callable(agent, fields[i])) {
      return R::thrown(error_from_static_message(agent, ErrorKind::TypeError,
                                                 i == 4 ? "getter is not callable" : "setter is not callable"));
    }
    (i == 4 ? d.get : d.set) = fields[i];
  }
  // {get: f, value: 1} fails here, while enumerable and configurable go with either form.
  if (d.is_accessor_descriptor() && (d.has_value() || d.has_writable())) {
    return R::thrown(error_from_static_message(agent, ErrorKind::TypeError, "Over-defined property descriptor"));
  }
  return R::answer(d);
}

}  // namespace kelvo
