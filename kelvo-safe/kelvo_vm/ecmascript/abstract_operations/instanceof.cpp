#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/instanceof.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"

namespace kelvo {

namespace {

Thrown invalid_target(Agent& agent, Value target, std::string_view tail) {
  std::string text = "Invalid instanceof target " + value_message_text(agent, target);
  text += tail;
  return Thrown{error_from_owned_message(agent, ErrorKind::TypeError, std::move(text))};
}

constexpr PropertyKey has_instance_key() {
  return PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::HasInstance)));
}
constexpr PropertyKey prototype_key() { return PropertyKey::from_value_unchecked(Value::heap(Tag::String, kStrPrototype)); }

// The ordinary record that holds the own properties and the prototype of
// `o`: its own for an ordinary object, the backing object of a function
// that has one; none otherwise.
std::optional<BaseIndex<ObjectRecord>> lookup_record(Agent& agent, Object o) {
  if (o.tag() == Tag::Object) return BaseIndex<ObjectRecord>::from_raw(o.handle());
  if (is_function_tag(o.tag())) return object_get_backing_object(agent, o);
  return std::nullopt;
}

// [[Get]] through the key's cache on the rooted object, the full form when
// the try form cannot answer (making the cache may collect, so the object
// is read back after it). A function with a backing object is looked up
// as that object, which fills the key's cache for its shape.
Completion<Value> get_cached(Agent& agent, ScopedIndex object, PropertyKey key) {
  CacheHandle cache = property_lookup_cache_for_key(agent, key);
  Object o = scoped_object_get(agent, object);
  if (o.tag() != Tag::Object) {
    if (std::optional<BaseIndex<ObjectRecord>> r = lookup_record(agent, o)) {
      TryResult<TryGetResult> fast = object_try_get(agent, Object::make(Tag::Object, r->raw()), key, cache);
      if (fast.kind() == TryResult<TryGetResult>::Kind::Thrown) return Thrown{fast.error()};
      if (fast.kind() == TryResult<TryGetResult>::Kind::Answer) {
        if (fast.value().kind == TryGetResult::Kind::Value) return fast.value().value;
        if (fast.value().kind == TryGetResult::Kind::Unset) return Value::undefined();
      }
    }
  }
  return get_try_first(agent, o, key, cache);
}

// The key of `cache` of the object whose lookup record is `r`, read from
// that cache alone: nothing is called or allocated, so nothing needs a root.
// Empty when the cache cannot answer. Callers look the cache up with a
// constant key, whose front-cache position is folded.
Value cached_read(Agent& agent, BaseIndex<ObjectRecord> r, CacheHandle cache) {
  if (cache.is_none()) return Value();
  Heap& heap = agent.heap;
  NoGcGuard no_gc(heap);
  CacheEntryRef e = property_lookup_cache_probe(heap, cache, heap.get(r).shape);
  if (!e.found()) return Value();
  // A hit on a function further up the chain (%Function.prototype% is one)
  // is a slot of that function's backing object; the rest reads as usual.
  using CacheRecord = PropertyLookupCacheRecord;
  const CacheRecord& record = heap.get(e.record());
  std::uint16_t flags = record.flags[e.entry];
  // An own hit reads the slot the probe found.
  if ((flags & (CacheRecord::kAbsent | CacheRecord::kPrototype)) == 0) {
    return plain_slot_read(heap, r, flags & CacheRecord::kSlotMask, record.classes[e.entry]);
  }
  bool holder_slot = (flags & CacheRecord::kPrototype) != 0 &&
                     (flags & (CacheRecord::kAbsent | CacheRecord::kKindReader)) == 0;
  Object holder = holder_slot ? cache_entry_holder(heap, e) : Object::none();
  if (holder.is_none() || !is_function_tag(holder.tag())) return ordinary_cached_get(agent, r, cache);
  std::optional<BaseIndex<ObjectRecord>> backing = object_get_backing_object(agent, holder);
  if (!backing) return Value();
  return plain_slot_read(heap, *backing, flags & CacheRecord::kSlotMask, 0);
}

bool is_running_realm_has_instance(Agent& agent, CallableValue method) {
  if (method.tag() != Tag::BuiltinFunction) return false;
  const BuiltinFunctionRecord& r = agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(method.handle()));
  return (r.behaviour == reinterpret_cast<void (*)()>(&function_prototype_has_instance) ||
          r.behaviour == reinterpret_cast<void (*)()>(&behaviours::Function_prototype_Symbol_hasInstance)) &&
         r.realm == agent_current_realm(agent);
}

// Whether instanceof of `t` is OrdinaryHasInstance through the running
// realm's Symbol.hasInstance builtin, decided by the lookup caches alone:
// `prototype` receives the target's "prototype" object (left empty for a
// primitive `v`, which needs none). False when a read misses.
bool cached_has_instance_target(Agent& agent, Value v, Object t, Value& prototype) {
  std::optional<FunctionValue> f = value_to_function(t.value());
  if (!f || f->tag() == Tag::BoundFunction) return false;
  std::optional<BaseIndex<ObjectRecord>> r = lookup_record(agent, t);
  if (!r) return false;
  Value method = cached_read(agent, *r, property_lookup_cache_existing(agent.heap, has_instance_key()));
  if (method.tag() != Tag::BuiltinFunction || !is_running_realm_has_instance(agent, FunctionValue::unchecked(method))) {
    return false;
  }
  if (!v.is_object()) return true;
  prototype = cached_read(agent, *r, property_lookup_cache_existing(agent.heap, prototype_key()));
  return prototype.is_object();
}

}  // namespace

Completion<bool> instanceof_operator(Agent& agent, Value v, Value target) {
  if (!target.is_object()) return invalid_target(agent, target, ".");
  if (!agent.fast_paths_disabled) {
    if (std::optional<bool> answer = instanceof_fast_path(agent, v, target)) return *answer;
  }
  Object t = Object::make(target.tag(), target.handle());
  RootScope scope(agent);
  RootWord v_root = scoped_root_value_word(agent, v);
  ScopedIndex t_root = scoped_root_object(agent, t);
  QW_TRY(method, get_cached(agent, t_root, has_instance_key()));
  v = scoped_value_get(agent, v_root);
  t = scoped_object_get(agent, t_root);
  if (method.is_undefined() || method.is_null()) {
    if (std::optional<CallableValue> f = value_to_callable(agent, t.value())) return ordinary_has_instance_of_function(agent, *f, v);
    return invalid_target(agent, t.value(), " is not a function.");
  }
  std::optional<CallableValue> callable = value_to_callable(agent, method);
  if (!callable) return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "not a function")};
  if (is_running_realm_has_instance(agent, *callable)) return ordinary_has_instance(agent, t.value(), v);
  Value args[1] = {v};
  QW_TRY(result, call_function_checked(agent, *callable, t.value(), args));
  return to_boolean(agent.heap, result);
}

std::optional<bool> instanceof_fast_path(Agent& agent, Value v, Value target) {
  if (!target.is_object()) return std::nullopt;
  Heap& heap = agent.heap;
  const Object t = Object::make(target.tag(), target.handle());
  // A constructor instanceof met before: its construction memo gives the
  // "prototype" slot, and the note that its Symbol.hasInstance is the
  // running realm's builtin stands while the memo does (realm + 1, so that
  // 0 means none).
  const std::uint32_t realm = agent_current_realm(agent).raw() + 1u;
  Value p;
  if (const Value* memo = construct_memo_prototype_of(heap, t, realm); memo != nullptr && memo->is_object()) {
    p = *memo;
  } else {
    if (!cached_has_instance_target(agent, v, t, p)) return std::nullopt;
    if (!p.is_empty()) {
      const RealmIntrinsics& in = realm_intrinsics(agent, agent_current_realm(agent));
      construct_memo_note_has_instance(heap, t, realm, intrinsic_function(in, IntrinsicFunction::FunctionPrototype), p);
    }
  }
  if (!v.is_object()) return false;
  // Each step is charged as the full walk charges it while the countdown
  // stays above 1; the last unit is left to the full walk's limits check.
  // An ordinary object's prototype is read from its shape; other kinds ask
  // their [[GetPrototypeOf]] try form.
  Object current = Object::make(v.tag(), v.handle());
  for (;;) {
    if (agent.step_countdown <= 1) return std::nullopt;
    Object next;
    if (current.tag() == Tag::Object) {
      next = heap_shape(heap, heap.get(BaseIndex<ObjectRecord>::from_raw(current.handle())).shape).prototype;
    } else {
      TryResult<Object> asked = object_try_get_prototype_of(agent, current);
      if (asked.kind() != TryResult<Object>::Kind::Answer) return std::nullopt;
      next = asked.value();
    }
    --agent.step_countdown;
    if (next.is_none()) return false;
    if (next.value() == p) return true;
    current = next;
  }
}

Completion<bool> ordinary_has_instance(Agent& agent, Value f, Value o) {
  std::optional<CallableValue> fn = value_to_callable(agent, f);
  if (!fn) return false;
  return ordinary_has_instance_of_function(agent, *fn, o);
}

Completion<bool> ordinary_has_instance_of_function(Agent& agent, CallableValue f, Value o) {
  if (f.tag() == Tag::BoundFunction) {
    FunctionValue target = agent.heap.get(BaseIndex<BoundFunctionRecord>::from_raw(f.handle())).target;
    return instanceof_operator(agent, o, target.value());
  }
  if (!o.is_object()) return false;
  RootScope scope(agent);
  RootWord o_root = scoped_root_value_word(agent, o);
  ScopedIndex f_root = scoped_root_object(agent, Object::make(f.tag(), f.handle()));
  QW_TRY(p, get_cached(agent, f_root, prototype_key()));
  if (!p.is_object()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Non-object prototype found")};
  }
  o = scoped_value_get(agent, o_root);
  return prototype_chain_contains(agent, Object::make(p.tag(), p.handle()), Object::make(o.tag(), o.handle()));
}

Completion<Value> function_prototype_has_instance(Agent& agent, Value this_value, ArgumentsList args) {
  Value v = args.empty() ? Value::undefined() : args[0];
  QW_TRY(answer, ordinary_has_instance(agent, this_value, v));
  return answer ? kTrue : kFalse;
}

}  // namespace kelvo
