/*
 * Carries out the internal methods of a proxy through its handler's traps. Each operation builds a
 * frame with `proxy_trap_frame` and, when there is no trap, forwards to the target. Otherwise it
 * calls the trap with the target first among the arguments, then compares the answer with the
 * target's actual state and throws a TypeError where the two conflict. Traps, and targets that are
 * proxies themselves, can run user code, so the target, key and values are rooted first and read
 * back after such calls.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// These keys are built at compile time; the other trap names are turned into keys from text at
// each call.
constexpr PropertyKey kHasTrap = small_key("has");
constexpr PropertyKey kGetTrap = small_key("get");
constexpr PropertyKey kSetTrap = small_key("set");

// A message with the key's display text between `before` and `after`.
Thrown key_error(Agent& agent, std::string_view before, RootWord key, std::string_view after) {
  // The key comes from its root, because by the time an invariant fails the trap has already run.
  std::string text(before);
  text += property_key_display(agent.heap, scoped_key_read(agent, key));
  text += after;
  return Thrown{error_from_owned_message(agent, ErrorKind::TypeError, std::move(text))};
}

// Callers fetch the target and handler through these at each use and do not keep an Object across
// a trap call.
Object target_of(Agent& agent, const ProxyFrame& f) { return scoped_object_get(agent, f.target); }
Object handler_of(Agent& agent, const ProxyFrame& f) { return scoped_object_get(agent, f.handler); }

// Calls the trap with the handler as this value.
Completion<Value> call_trap(Agent& agent, const ProxyFrame& f, std::span<Value> args) {
  // Requires a trap to be present: the optional is dereferenced without a test, and each caller
  // has already returned if it is empty.
  return call_function_checked(agent, *f.trap, handler_of(agent, f).value(), args);
}

}  // namespace

Completion<ProxyTargetAndHandler> proxy_get_target_and_handler(Agent& agent, Object proxy) {
  const ProxyRecord& r = agent.heap.get(BaseIndex<ProxyRecord>::from_raw(proxy.handle()));
  if (r.target.is_none() || r.handler.is_none()) return Thrown{type_error(agent, "Proxy target is missing")};
  return ProxyTargetAndHandler{r.target, r.handler};
}

// Opens no root scope of its own: the returned frame refers to roots made here, so they must live
// in a scope opened further out.
Completion<ProxyFrame> proxy_trap_frame(Agent& agent, Object proxy, PropertyKey name) {
  // A proxy whose target is another proxy recurses natively when it forwards, so a long chain ends
  // here in a thrown error before the stack runs out.
  if (agent_native_stack_exhausted(agent)) return Thrown{throw_stack_overflow_error(agent)};
  QW_TRY(th, proxy_get_target_and_handler(agent, proxy));
  ProxyFrame f;
  f.target = scoped_root_object(agent, th.target);
  f.handler = scoped_root_object(agent, th.handler);
  Value trap = Value::undefined();
  // The first lookup runs no user code. A handler with a plain `get` property answers with a
  // Value, and one without it answers Unset, leaving `trap` undefined. A getter, or a handler the
  // lookup cannot answer for, takes the full read below.
  TryResult<TryGetResult> fast = object_try_get(agent, th.handler, name);
  if (fast.kind() == TryResult<TryGetResult>::Kind::Thrown) return Thrown{fast.error()};
  if (fast.kind() == TryResult<TryGetResult>::Kind::Answer && fast.value().kind == TryGetResult::Kind::Value) {
    // CannotAnswer is tested first, since the lookup's value is looked at only when there is an
    // answer.
    trap = fast.value().value;
  } else if (fast.kind() == TryResult<TryGetResult>::Kind::CannotAnswer ||
             fast.value().kind != TryGetResult::Kind::Unset) {
    Object handler = handler_of(agent, f);
    // The handler is passed as the receiver too, so a getter that supplies the trap sees the
    // handler as its this value.
    QW_TRY(slow, object_internal_get(agent, handler, name, handler.value()));
    trap = slow;
  }
  QW_TRY(method, method_from_value(agent, trap));
  f.trap = method;
  return f;
}

Completion<Object> proxy_get_prototype_of(Agent& agent, Object proxy) {
  RootScope scope(agent);
  QW_TRY(f, proxy_trap_frame(agent, proxy, property_key_from_text(agent.heap, "getPrototypeOf")));
  if (!f.trap) return object_internal_get_prototype_of(agent, target_of(agent, f));
  Value args[1] = {target_of(agent, f).value()};
  QW_TRY(result, call_trap(agent, f, args));
  if (!result.is_null() && !result.is_object()) {
    return Thrown{type_error(agent, "Handler prototype must be an object or null")};
  }
  // Asking the target whether it is extensible can run user code if the target is itself a proxy,
  // so the trap's result is rooted across the question and read back.
  RootWord result_root = scoped_root_value_word(agent, result);
  QW_TRY(extensible, object_internal_is_extensible(agent, target_of(agent, f)));
  result = scoped_value_get(agent, result_root);
  Object answer = result.is_null() ? Object::none() : Object::make(result.tag(), result.handle());
  // An extensible target puts no limit on the answer, so any object or null is accepted. Otherwise
  // the answer must be the target's actual prototype: with prototype P, a trap that returns Q or
  // null throws.
  if (extensible) return answer;
  QW_TRY(target_proto, object_internal_get_prototype_of(agent, target_of(agent, f)));
  result = scoped_value_get(agent, result_root);
  answer = result.is_null() ? Object::none() : Object::make(result.tag(), result.handle());
  if (!(answer == target_proto)) return Thrown{type_error(agent, "handlerProto and targetProto are not the same value")};
  return answer;
}

Completion<bool> proxy_set_prototype_of(Agent& agent, Object proxy, Object v) {
  RootScope scope(agent);
  // A missing prototype is stored as null, which can be rooted and handed to the trap like any
  // value; `read_v` turns it back into the empty Object.
  RootWord v_root = scoped_root_value_word(agent, v.is_none() ? Value::null() : v.value());
  auto read_v = [&] {
    Value x = scoped_value_get(agent, v_root);
    return x.is_null() ? Object::none() : Object::make(x.tag(), x.handle());
  };
  QW_TRY(f, proxy_trap_frame(agent, proxy, property_key_from_text(agent.heap, "setPrototypeOf")));
  if (!f.trap) return object_internal_set_prototype_of(agent, target_of(agent, f), read_v());
  Value args[2] = {target_of(agent, f).value(), scoped_value_get(agent, v_root)};
  QW_TRY(result, call_trap(agent, f, args));
  // Refusing is allowed in any state of the target, so a falsy result returns before the checks.
  if (!to_boolean(agent.heap, result)) return false;
  QW_TRY(extensible, object_internal_is_extensible(agent, target_of(agent, f)));
  if (extensible) return true;
  QW_TRY(target_proto, object_internal_get_prototype_of(agent, target_of(agent, f)));
  // Compares the requested prototype, not the trap's result. On a non-extensible target a truthy
  // answer stands only if the request names the prototype the target already has.
  if (!(read_v() == target_proto)) {
    return Thrown{type_error(agent, "'setPrototypeOf' on proxy: trap returned truish for setting a new prototype on "
                                    "the non-extensible proxy target")};
  }
  return true;
}

Completion<bool> proxy_is_extensible(Agent& agent, Object proxy) {
  RootScope scope(agent);
  QW_TRY(f, proxy_trap_frame(agent, proxy, property_key_from_text(agent.heap, "isExtensible")));
  if (!f.trap) return object_internal_is_extensible(agent, target_of(agent, f));
  Value args[1] = {target_of(agent, f).value()};
  QW_TRY(result, call_trap(agent, f, args));
  bool answer = to_boolean(agent.heap, result);
  QW_TRY(target_answer, object_internal_is_extensible(agent, target_of(agent, f)));
  // The trap has no freedom here: the answers must agree in both directions. Returning 0 for an
  // extensible target becomes false, differs from true and throws.
  if (answer != target_answer) return Thrown{type_error(agent, "proxy must report same extensiblitity as target")};
  return answer;
}

Completion<std::optional<PropertyDescriptor>> proxy_get_own_property(Agent& agent, Object proxy, PropertyKey key) {
  RootScope scope(agent);
  RootWord key_root = scoped_root_single_property_key(agent, key);
  QW_TRY(f, proxy_trap_frame(agent, proxy, property_key_from_text(agent.heap, "getOwnPropertyDescriptor")));
  auto read_key = [&] { return scoped_key_read(agent, key_root); };
  if (!f.trap) return object_internal_get_own_property(agent, target_of(agent, f), read_key());
  Value args[2] = {target_of(agent, f).value(), property_key_into_value(agent.heap, read_key())};
  QW_TRY(result, call_trap(agent, f, args));
  if (!result.is_undefined() && !result.is_object()) {
    return Thrown{type_error(agent, "proxy [[GetOwnProperty]] must return an object or undefined")};
  }
  RootWord result_root = scoped_root_value_word(agent, result);
  QW_TRY(target_desc, object_internal_get_own_property(agent, target_of(agent, f), read_key()));
  // The trap says the property is absent. That holds if the target lacks it too; an existing
  // property may be hidden only if it is configurable and the target is extensible.
  if (scoped_value_get(agent, result_root).is_undefined()) {
    if (!target_desc) return std::optional<PropertyDescriptor>();
    if (!target_desc->is_configurable()) {
      return key_error(agent, "proxy can't report a non-configurable own property '", key_root, "' as non-existent.");
    }
    QW_TRY(extensible, object_internal_is_extensible(agent, target_of(agent, f)));
    if (!extensible) {
      return key_error(agent, "proxy can't report a extensibleTarget own property '", key_root, "' as non-existent.");
    }
    return std::optional<PropertyDescriptor>();
  }
  // The target's descriptor is rooted because the extensibility query and the reading of the
  // trap's result object can both run user code.
  std::optional<ScopedPropertyDescriptor> rooted_target;
  if (target_desc) rooted_target = property_descriptor_to_scoped(agent, *target_desc);
  QW_TRY(extensible, object_internal_is_extensible(agent, target_of(agent, f)));
  QW_TRY(d, to_property_descriptor(agent, scoped_value_get(agent, result_root)));
  // Missing fields get their defaults before the checks. A trap returning {value: 1} therefore
  // reports a non-configurable property, and if the target's own property is configurable, the
  // test further down throws.
  complete_property_descriptor(d);
  if (rooted_target) target_desc = property_descriptor_unroot(agent, *rooted_target);
  QW_TRY(compatible, is_compatible_property_descriptor(agent, extensible, d, target_desc));
  if (!compatible) return Thrown{type_error(agent, "valid")};
  if (!d.is_configurable()) {
    if (!target_desc || target_desc->is_configurable()) {
      return key_error(agent, "proxy can't report a non-existent property '", key_root, "' as non-configurable");
    }
    // The compatibility test accepts a change from writable to read-only, so this case needs its
    // own test. The target's property is non-configurable here, and reporting it as read-only
    // while it can still be written would be a false promise.
    if (d.writable == kFlagFalse) {
      if (!target_desc->has_writable()) engine_fatal("assertion failed: target_desc.writable.is_some()");
      if (target_desc->writable == kFlagTrue) {
        return key_error(agent, "proxy can't report existing writable property '", key_root, "' as non-writable");
      }
    }
  }
  return std::optional<PropertyDescriptor>(d);
}

Completion<bool> proxy_define_own_property(Agent& agent, Object proxy, PropertyKey key, const PropertyDescriptor& desc) {
  RootWord key_root = scoped_root_single_property_key(agent, key);
  // The descriptor may hold object values, so it is rooted as well as the key before the trap
  // lookup, which can run a getter on the handler.
  ScopedPropertyDescriptor rooted = property_descriptor_to_scoped(agent, desc);
  QW_TRY(f, proxy_trap_frame(agent, proxy, property_key_from_text(agent.heap, "defineProperty")));
  auto read_key = [&] { return scoped_key_read(agent, key_root); };
  if (!f.trap) {
    PropertyDescriptor d = property_descriptor_unroot(agent, rooted);
    return object_internal_define_own_property(agent, target_of(agent, f), read_key(), d);
  }
  PropertyDescriptor d = property_descriptor_unroot(agent, rooted);
  // The trap gets a new script object made from the descriptor; the checks below use the rooted
  // descriptor, so edits to that object do not affect them.
  Object descriptor_object = from_property_descriptor(agent, d);
  Value args[3] = {target_of(agent, f).value(), property_key_into_value(agent.heap, read_key()), descriptor_object.value()};
  rooted = property_descriptor_to_scoped(agent, d);
  QW_TRY(result, call_trap(agent, f, args));
  if (!to_boolean(agent.heap, result)) return false;
  // Looked up after the trap, so the checks see whatever the trap did to the target.
  QW_TRY(target_desc, object_internal_get_own_property(agent, target_of(agent, f), read_key()));
  std::optional<ScopedPropertyDescriptor> rooted_target;
  if (target_desc) rooted_target = property_descriptor_to_scoped(agent, *target_desc);
  QW_TRY(extensible, object_internal_is_extensible(agent, target_of(agent, f)));
  if (rooted_target) target_desc = property_descriptor_unroot(agent, *rooted_target);
  d = property_descriptor_unroot(agent, rooted);
  // Only an explicit false counts. A request of {value: 1} leaves the flag unset and is not
  // treated as asking for a non-configurable property.
  bool setting_non_configurable = d.configurable == kFlagFalse;
  // With nothing on the target, a truthy answer claims a new property exists. A non-extensible
  // target rules that out, and so does a request for a non-configurable one, which the target
  // would have to hold for real.
  if (!target_desc) {
    if (!extensible) {
      return key_error(agent, "proxy can't define a new property '", key_root, "' on a non-extensible object");
    }
    if (setting_non_configurable) {
      return key_error(agent, "proxy can't define a non-existent '", key_root, "' property as non-configurable");
    }
    return true;
  }
  // If the target holds a read-only, non-configurable 1 and the request was {value: 2}, a truthy
  // answer throws here.
  QW_TRY(compatible, is_compatible_property_descriptor(agent, extensible, d, target_desc));
  if (!compatible) {
    return key_error(agent, "proxy can't define an incompatible property descriptor ('", key_root,
                     "', proxy can't report an existing non-configurable property as configurable)");
  }
  // The compatibility test lets a configurable property become non-configurable, so a trap that
  // claims success without making that change is caught here.
  if (setting_non_configurable && target_desc->is_configurable()) {
    return key_error(agent, "proxy can't define an incompatible property descriptor ('", key_root,
                     "', proxy can't define an existing configurable property as non-configurable)");
  }
  // The same gap exists for writable: true to false is a compatible change, yet the target still
  // shows a writable property after the trap claimed to have made it read-only.
  if (target_desc->is_data_descriptor() && !target_desc->is_configurable() && target_desc->writable == kFlagTrue &&
      d.writable == kFlagFalse) {
    return key_error(agent, "proxy can't define an incompatible property descriptor ('", key_root,
                     "', proxy can't define an existing non-configurable writable property as non-writable)");
  }
  return true;
}

Completion<bool> proxy_has_property(Agent& agent, Object proxy, PropertyKey key) {
  RootWord key_root = scoped_root_single_property_key(agent, key);
  QW_TRY(f, proxy_trap_frame(agent, proxy, kHasTrap));
  auto read_key = [&] { return scoped_key_read(agent, key_root); };
  if (!f.trap) return object_internal_has_property(agent, target_of(agent, f), read_key());
  Value args[2] = {target_of(agent, f).value(), property_key_into_value(agent.heap, read_key())};
  QW_TRY(result, call_trap(agent, f, args));
  // A claim that the key exists is accepted unchecked, even if the target lacks it; only a denial
  // is compared with the target.
  if (to_boolean(agent.heap, result)) return true;
  QW_TRY(target_desc, object_internal_get_own_property(agent, target_of(agent, f), read_key()));
  if (!target_desc) return false;
  if (!target_desc->is_configurable()) {
    return key_error(agent, "proxy can't report a non-configurable own property '", key_root, "' as non-existent");
  }
  // Even a configurable property can be denied only while the target is extensible.
  QW_TRY(extensible, object_internal_is_extensible(agent, target_of(agent, f)));
  if (!extensible) return Thrown{type_error(agent, "proxy can't report an extensible object as non-extensible")};
  return false;
}

Completion<Value> proxy_get(Agent& agent, Object proxy, PropertyKey key, Value receiver) {
  RootWord key_root = scoped_root_single_property_key(agent, key);
  // The receiver can differ from the proxy, for instance an object that inherits from it, so it is
  // rooted apart and passed on unchanged.
  RootWord receiver_root = scoped_root_value_word(agent, receiver);
  QW_TRY(f, proxy_trap_frame(agent, proxy, kGetTrap));
  auto read_key = [&] { return scoped_key_read(agent, key_root); };
  if (!f.trap) return object_internal_get(agent, target_of(agent, f), read_key(), scoped_value_get(agent, receiver_root));
  Value args[3] = {target_of(agent, f).value(), property_key_into_value(agent.heap, read_key()),
                   scoped_value_get(agent, receiver_root)};
  QW_TRY(result, call_trap(agent, f, args));
  RootWord result_root = scoped_root_value_word(agent, result);
  QW_TRY(target_desc, object_internal_get_own_property(agent, target_of(agent, f), read_key()));
  result = scoped_value_get(agent, result_root);
  // Only a non-configurable target property restricts the result; for a missing or configurable
  // one the trap may return anything.
  if (!target_desc || target_desc->configurable != kFlagFalse) return result;
  // A read-only value must be reported as it is: with 1 on the target, returning 2 throws. The
  // comparison is SameValue, so NaN matches NaN but 0 does not match -0.
  if (target_desc->writable == kFlagFalse) {
    Value expected = target_desc->has_value() ? target_desc->value : Value::undefined();
    if (!same_value(agent.heap, result, expected)) return Thrown{type_error(agent, "Invalid Proxy [[Get]] method")};
  }
  // An accessor without a getter can yield nothing but undefined, so any other result throws.
  if (target_desc->is_accessor_descriptor() && (!target_desc->has_get() || target_desc->get.is_undefined()) &&
      !result.is_undefined()) {
    return Thrown{type_error(agent, "Invalid Proxy [[Get]] method")};
  }
  return result;
}

Completion<bool> proxy_set(Agent& agent, Object proxy, PropertyKey key, Value value, Value receiver) {
  RootWord key_root = scoped_root_single_property_key(agent, key);
  RootWord value_root = scoped_root_value_word(agent, value);
  RootWord receiver_root = scoped_root_value_word(agent, receiver);
  QW_TRY(f, proxy_trap_frame(agent, proxy, kSetTrap));
  auto read_key = [&] { return scoped_key_read(agent, key_root); };
  if (!f.trap) {
    return object_internal_set(agent, target_of(agent, f), read_key(), scoped_value_get(agent, value_root),
                               scoped_value_get(agent, receiver_root));
  }
  Value args[4] = {target_of(agent, f).value(), property_key_into_value(agent.heap, read_key()),
                   scoped_value_get(agent, value_root), scoped_value_get(agent, receiver_root)};
  QW_TRY(result, call_trap(agent, f, args));
  // A falsy result is returned as false, not thrown; what follows from a refused set is left to
  // the caller.
  if (!to_boolean(agent.heap, result)) return false;
  QW_TRY(target_desc, object_internal_get_own_property(agent, target_of(agent, f), read_key()));
  if (!target_desc || target_desc->configurable != kFlagFalse) return true;
  // Claiming success on a read-only, non-configurable property is accepted only if the value to be
  // set equals the one already there.
  if (target_desc->is_data_descriptor() && target_desc->writable == kFlagFalse &&
      !same_value(agent.heap, scoped_value_get(agent, value_root), target_desc->value)) {
    return Thrown{type_error(agent, "Invalid Proxy [[Set]] method")};
  }
  // Without a setter the target cannot have accepted the value, so a truthy answer throws whatever
  // the value is.
  if (target_desc->is_accessor_descriptor() && (!target_desc->has_set() || target_desc->set.is_undefined())) {
    return Thrown{type_error(agent, "Invalid Proxy [[Set]] method")};
  }
  return true;
}

Completion<bool> proxy_delete(Agent& agent, Object proxy, PropertyKey key) {
  RootWord key_root = scoped_root_single_property_key(agent, key);
  QW_TRY(f, proxy_trap_frame(agent, proxy, property_key_from_text(agent.heap, "deleteProperty")));
  auto read_key = [&] { return scoped_key_read(agent, key_root); };
  if (!f.trap) return object_internal_delete(agent, target_of(agent, f), read_key());
  Value args[2] = {target_of(agent, f).value(), property_key_into_value(agent.heap, read_key())};
  QW_TRY(result, call_trap(agent, f, args));
  if (!to_boolean(agent.heap, result)) return false;
  // Since this runs after the trap, a trap that really removed the property finds nothing here and
  // the deletion is confirmed. The checks below apply only when the property is still on the
  // target.
  QW_TRY(target_desc, object_internal_get_own_property(agent, target_of(agent, f), read_key()));
  if (!target_desc) return true;
  if (!target_desc->is_configurable()) {
    return key_error(agent, "property '", key_root, "' is non-configurable and can't be deleted");
  }
  // A property still present and configurable may be reported as deleted, but not on a
  // non-extensible target, where a key that has gone could not be added again.
  QW_TRY(extensible, object_internal_is_extensible(agent, target_of(agent, f)));
  if (!extensible) return key_error(agent, "proxy can't delete property '", key_root, "' on a non-extensible object");
  return true;
}

}  // namespace kelvo
