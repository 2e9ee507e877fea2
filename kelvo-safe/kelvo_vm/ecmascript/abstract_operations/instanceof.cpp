#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/instanceof.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

Thrown invalid_target(Agent& agent, Value target, std::string_view tail) {
  std::string text = "Invalid instanceof target " + value_message_text(agent, target);
  text += tail;
  return Thrown{error_from_owned_message(agent, ErrorKind::TypeError, std::move(text))};
}

// [[Get]] through the key's cache on the rooted object, the full form when
// the try form cannot answer (making the cache may collect, so the object
// is read back after it).
Completion<Value> get_cached(Agent& agent, ScopedIndex object, PropertyKey key) {
  CacheHandle cache = property_lookup_cache_for_key(agent, key);
  return get_try_first(agent, scoped_object_get(agent, object), key, cache);
}

bool is_running_realm_has_instance(Agent& agent, FunctionValue method) {
  if (method.tag() != Tag::BuiltinFunction) return false;
  const BuiltinFunctionRecord& r = agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(method.handle()));
  return r.behaviour == reinterpret_cast<void (*)()>(&function_prototype_has_instance) &&
         r.realm == agent_current_realm(agent);
}

}  // namespace

Completion<bool> instanceof_operator(Agent& agent, Value v, Value target) {
  if (!target.is_object()) return invalid_target(agent, target, ".");
  Object t = Object::make(target.tag(), target.handle());
  Value has_instance = Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::HasInstance));
  RootScope scope(agent);
  RootWord v_root = scoped_root_value_word(agent, v);
  ScopedIndex t_root = scoped_root_object(agent, t);
  QW_TRY(method, get_cached(agent, t_root, PropertyKey::from_value_unchecked(has_instance)));
  v = scoped_value_get(agent, v_root);
  t = scoped_object_get(agent, t_root);
  if (method.is_undefined() || method.is_null()) {
    if (std::optional<FunctionValue> f = value_to_function(t.value())) return ordinary_has_instance_of_function(agent, *f, v);
    return invalid_target(agent, t.value(), " is not a function.");
  }
  std::optional<FunctionValue> callable = value_to_function(method);
  if (!callable) return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "not a function")};
  if (is_running_realm_has_instance(agent, *callable)) return ordinary_has_instance(agent, t.value(), v);
  Value args[1] = {v};
  QW_TRY(result, call_function_checked(agent, *callable, t.value(), args));
  return to_boolean(agent.heap, result);
}

Completion<bool> ordinary_has_instance(Agent& agent, Value f, Value o) {
  std::optional<FunctionValue> fn = value_to_function(f);
  if (!fn) return false;
  return ordinary_has_instance_of_function(agent, *fn, o);
}

Completion<bool> ordinary_has_instance_of_function(Agent& agent, FunctionValue f, Value o) {
  if (f.tag() == Tag::BoundFunction) {
    FunctionValue target = agent.heap.get(BaseIndex<BoundFunctionRecord>::from_raw(f.handle())).target;
    return instanceof_operator(agent, o, target.value());
  }
  if (!o.is_object()) return false;
  RootScope scope(agent);
  RootWord o_root = scoped_root_value_word(agent, o);
  ScopedIndex f_root = scoped_root_object(agent, Object::make(f.tag(), f.handle()));
  QW_TRY(p, get_cached(agent, f_root, property_key_from_text(agent.heap, "prototype")));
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
