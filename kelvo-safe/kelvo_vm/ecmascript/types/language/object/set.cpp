// [[Set]] of every kind, and its try form. Both walk the prototype chain in
// a loop to the first object holding the key, then run the common steps
// (OrdinarySetWithOwnDescriptor) against the receiver.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_object.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// Where the walk for a set ended: the holder with its own descriptor, the
// end of the chain (no descriptor), a proxy, or a typed array whose invalid
// element index takes the set without a write.
struct SetWalk {
  Object holder;
  std::optional<PropertyDescriptor> descriptor;
  bool proxy = false;
  bool module = false;
  bool ignored = false;
};

// The element index of a set on a typed array, none for other kinds and keys.
std::optional<std::int64_t> typed_array_set_index(Agent& agent, Object o, PropertyKey key) {
  if (!is_typed_array_tag(o.tag())) return std::nullopt;
  return typed_array_index_key(agent.heap, key);
}

SetWalk walk_for_set(Agent& agent, Object o, PropertyKey key) {
  for (;;) {
    check_kind_implemented(o);
    if (o.tag() == Tag::Proxy) return SetWalk{o, std::nullopt, true, false};
    if (o.tag() == Tag::Module) return SetWalk{o, std::nullopt, false, true};
    if (auto index = typed_array_set_index(agent, o, key); index && !is_valid_integer_index(agent.heap, o, *index)) {
      return SetWalk{o, std::nullopt, false, false, true};
    }
    // An ordinary object without the key is passed by its key list alone.
    const bool absent = o.tag() == Tag::Object && !agent.set_shortcuts_disabled &&
                        !shape_find_key(agent.heap, BaseIndex<ObjectRecord>::from_raw(o.handle()), key).found;
    if (!absent) {
      OwnLookup own = kind_get_own_property(agent, o, key);
      if (own.descriptor) return SetWalk{o, own.descriptor, false, false};
    }
    Object p = object_internal_prototype(agent, o);
    if (p.is_none()) return SetWalk{o, std::nullopt, false, false};
    o = p;
  }
}

PropertyDescriptor value_only(Value v) {
  PropertyDescriptor d;
  d.value = v;
  return d;
}

using SetKind = SetOutcome::Kind;

TryResult<SetOutcome> outcome(SetKind k) {
  SetOutcome s;
  s.kind = k;
  return TryResult<SetOutcome>::answer(s);
}

}  // namespace

TryResult<SetOutcome> set_outcome_from_define(const TryResult<bool>& r) {
  switch (r.kind()) {
    case TryResult<bool>::Kind::Answer:
      return outcome(r.value() ? SetKind::Done : SetKind::Unwritable);
    case TryResult<bool>::Kind::Thrown:
      return TryResult<SetOutcome>::thrown(r.error());
    case TryResult<bool>::Kind::CannotAnswer:
      break;
  }
  return TryResult<SetOutcome>::cannot_answer();
}

TryResult<SetOutcome> try_create_data_property(Agent& agent, Object o, PropertyKey key, Value value) {
  return set_outcome_from_define(object_try_define_own_property(agent, o, key, PropertyDescriptor::data(value, true, true, true)));
}

TryResult<SetOutcome> object_try_set(Agent& agent, Object o, PropertyKey key, Value value, Value receiver,
                                     CacheHandle cache) {
  NoGcGuard no_gc(agent.heap);
  if (is_typed_array_tag(o.tag())) return any_typed_array_try_set(agent, o, key, value, receiver, cache);
  // An existing plain writable data property of the receiver itself: one
  // slot store, found through the cache's own entry when there is one.
  if ((o.tag() == Tag::Object || o.tag() == Tag::Arguments) && receiver == o.value()) {
    Heap& heap = agent.heap;
    auto record = BaseIndex<ObjectRecord>::from_raw(o.handle());
    std::optional<std::uint32_t> slot;
    if (!cache.is_none()) {
      CacheEntryRef e = property_lookup_cache_probe(heap, cache, heap.get(record).shape);
      if (e.found()) {
        std::uint16_t f = heap.get(e.record()).flags[e.entry];
        if ((f & (PropertyLookupCacheRecord::kAbsent | PropertyLookupCacheRecord::kPrototype)) == 0) {
          slot = f & PropertyLookupCacheRecord::kSlotMask;
        }
      }
    }
    if (!slot) {
      KeyPosition kp = shape_find_key(heap, record, key);
      if (kp.found) slot = kp.position;
    }
    if (slot && ordinary_try_set_slot(heap, record, *slot, value)) return outcome(SetKind::Done);
  } else if (is_function_tag(o.tag()) && o.tag() != Tag::BuiltinProxyRevokerFunction && receiver == o.value() &&
             !agent.set_shortcuts_disabled) {
    // A function's own properties are its backing object's, which have no
    // behaviour of their own: an existing plain writable data property is
    // one slot store there too (a static counter, a registry).
    if (std::optional<BaseIndex<ObjectRecord>> backing = object_get_backing_object(agent, o)) {
      KeyPosition kp = shape_find_key(agent.heap, *backing, key);
      if (kp.found && ordinary_try_set_slot(agent.heap, *backing, kp.position, value)) return outcome(SetKind::Done);
    }
  }
  if (o.tag() == Tag::Error) {
    switch (error_record_set(agent, o, key, value, receiver)) {
      case ErrorRecordStore::Stored:
        return outcome(SetKind::Done);
      case ErrorRecordStore::Unknown:
        return TryResult<SetOutcome>::cannot_answer();
      case ErrorRecordStore::NotTaken:
        break;
    }
  }
  if (o.tag() == Tag::RegExp && receiver == o.value() && is_last_index_key(key)) {
    return regexp_try_set_last_index(agent, o, value);
  }
  return ordinary_try_set(agent, o, key, value, receiver);
}

TryResult<SetOutcome> ordinary_try_set(Agent& agent, Object o, PropertyKey key, Value value, Value receiver) {
  SetWalk w = walk_for_set(agent, o, key);
  // A typed array met on the chain with an invalid element index answers
  // for its kind (the receiver itself still converts the value).
  if (w.ignored) {
    return any_typed_array_try_set(agent, w.holder, PropertyKey::integer(*typed_array_set_index(agent, w.holder, key)),
                                   value, receiver, CacheHandle());
  }
  if (w.proxy) {
    SetOutcome s;
    s.kind = SetKind::ProxyReached;
    s.target = w.holder.value();
    return TryResult<SetOutcome>::answer(s);
  }
  if (w.module) return outcome(SetKind::Unwritable);
  if (w.descriptor && w.descriptor->is_accessor_descriptor()) {
    if (!w.descriptor->has_set() || w.descriptor->set.is_undefined()) return outcome(SetKind::Accessor);
    SetOutcome s;
    s.kind = SetKind::CallSetter;
    s.target = w.descriptor->set;
    return TryResult<SetOutcome>::answer(s);
  }
  if (w.descriptor && w.descriptor->writable == kFlagFalse) return outcome(SetKind::Unwritable);
  // A new key of an ordinary receiver the walk started at, found on no
  // object of its chain: the walk has already looked the receiver up, so
  // the property is appended without the define's own look-ups.
  if (!w.descriptor && o.tag() == Tag::Object && receiver == o.value() && !agent.set_shortcuts_disabled) {
    const auto record = BaseIndex<ObjectRecord>::from_raw(o.handle());
    if (!object_internal_extensible(agent, o)) return outcome(SetKind::Unwritable);
    if (auto e = property_storage_define(agent, record, o, key, value, ElementDescriptor{})) {
      return TryResult<SetOutcome>::thrown(storage_failure_error(agent, *e));
    }
    return outcome(SetKind::Done);
  }
  if (receiver.is_object() && Object::make(receiver.tag(), receiver.handle()) == w.holder) {
    Object r = w.holder;
    if (w.descriptor) return set_outcome_from_define(object_try_define_own_property(agent, r, key, value_only(value)));
    return try_create_data_property(agent, r, key, value);
  }
  return ordinary_set_on_receiver(agent, receiver, key, value);
}

TryResult<SetOutcome> ordinary_set_on_receiver(Agent& agent, Value receiver, PropertyKey key, Value value) {
  if (!receiver.is_object()) return outcome(SetKind::Unwritable);
  Object r = Object::make(receiver.tag(), receiver.handle());
  TryResult<std::optional<PropertyDescriptor>> existing = object_try_get_own_property(agent, r, key);
  if (existing.kind() == TryResult<std::optional<PropertyDescriptor>>::Kind::Thrown) {
    return TryResult<SetOutcome>::thrown(existing.error());
  }
  if (existing.kind() == TryResult<std::optional<PropertyDescriptor>>::Kind::CannotAnswer) {
    return TryResult<SetOutcome>::cannot_answer();
  }
  const std::optional<PropertyDescriptor>& e = existing.value();
  if (!e) return try_create_data_property(agent, r, key, value);
  if (e->is_accessor_descriptor()) return outcome(SetKind::Accessor);
  if (e->writable == kFlagFalse) return outcome(SetKind::Unwritable);
  return set_outcome_from_define(object_try_define_own_property(agent, r, key, value_only(value)));
}

Completion<bool> ordinary_set(Agent& agent, Object o, PropertyKey key, Value value, Value receiver) {
  SetWalk w = walk_for_set(agent, o, key);
  if (w.ignored && receiver == w.holder.value()) {
    return typed_array_set_element_full(agent, w.holder, *typed_array_set_index(agent, w.holder, key), value);
  }
  if (w.ignored) return true;
  if (w.proxy) return object_internal_set(agent, w.holder, key, value, receiver);
  if (w.module) return false;
  if (w.descriptor && w.descriptor->is_accessor_descriptor()) {
    if (!w.descriptor->has_set() || w.descriptor->set.is_undefined()) return false;
    Value args[1] = {value};
    QW_TRY_VOID(call_function_checked(agent, CallableValue::unchecked(w.descriptor->set), receiver, args));
    return true;
  }
  if (w.descriptor && w.descriptor->writable == kFlagFalse) return false;
  if (!receiver.is_object()) return false;
  Object r = Object::make(receiver.tag(), receiver.handle());
  if (r == w.holder) {
    PropertyDescriptor d = w.descriptor ? value_only(value) : PropertyDescriptor::data(value, true, true, true);
    return object_internal_define_own_property(agent, r, key, d);
  }
  // The receiver may be a proxy: its traps may collect, so the key, the
  // value and the receiver are rooted across them.
  RootScope scope(agent);
  RootWord key_root = scoped_root_single_property_key(agent, key);
  RootWord value_root = scoped_root_value_word(agent, value);
  ScopedIndex receiver_root = scoped_root_object(agent, r);
  QW_TRY(existing, object_internal_get_own_property(agent, r, key));
  key = scoped_key_read(agent, key_root);
  value = scoped_value_get(agent, value_root);
  r = scoped_object_get(agent, receiver_root);
  if (!existing) return object_internal_define_own_property(agent, r, key, PropertyDescriptor::data(value, true, true, true));
  if (existing->is_accessor_descriptor() || existing->writable == kFlagFalse) return false;
  return object_internal_define_own_property(agent, r, key, value_only(value));
}

Completion<bool> object_internal_set(Agent& agent, Object o, PropertyKey key, Value value, Value receiver) {
  check_kind_implemented(o);
  if (o.tag() == Tag::Proxy) {
    RootScope scope(agent);
    return proxy_set(agent, o, key, value, receiver);
  }
  if (o.tag() == Tag::Module) return false;
  if (o.tag() == Tag::RegExp && receiver == o.value() && is_last_index_key(key)) {
    return regexp_set_last_index(agent, o, value);
  }
  if (auto index = typed_array_set_index(agent, o, key); index && receiver == o.value()) {
    return typed_array_set_element_full(agent, o, *index, value);
  }
  if (o.tag() == Tag::Error && error_record_set(agent, o, key, value, receiver) == ErrorRecordStore::Stored) return true;
  return ordinary_set(agent, o, key, value, receiver);
}

}  // namespace kelvo
