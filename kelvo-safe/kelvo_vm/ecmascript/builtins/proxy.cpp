// The Proxy constructor and Proxy.revocable. No revocable proxies exist, so
// revocable refuses; the proxy's internal methods live in proxy/.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

namespace behaviours {

// Checks run in the order new, target, handler, so `new Proxy(1, 2)` reports the target. A missing
// argument counts as undefined and fails the same object test.
Completion<Value> Proxy_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  auto type_error = [&](std::string_view text) { return Thrown{error_from_static_message(agent, ErrorKind::TypeError, text)}; };
  if (new_target.is_none()) return type_error("calling a builtin Proxy constructor without new is forbidden");
  Value target = arguments.size() > 0 ? arguments[0] : Value::undefined();
  Value handler = arguments.size() > 1 ? arguments[1] : Value::undefined();
  if (!target.is_object()) return type_error("Proxy target must be an object");
  if (!handler.is_object()) return type_error("Proxy handler must be an object");
  // Tested before the push, so a store that has reached the limit takes no further record and the
  // new index stays below 0xFFFFFFFF.
  if (agent.heap.proxies.size() >= 0xFFFFFFFFull) fatal_arithmetic_overflow();
  // The record refers to the target and handler by tag and handle; neither object is copied, so
  // later changes to them show through the proxy.
  BaseIndex<ProxyRecord> h = agent.heap.push(ProxyRecord{Object::make(target.tag(), target.handle()),
                                                         Object::make(handler.tag(), handler.handle())});
  agent.heap.charge(sizeof(ProxyRecord));
  return Value::heap(Tag::Proxy, h.raw());
}

Completion<Value> Proxy_revocable(Agent& agent, Value, ArgumentsList) {
  return Thrown{error_from_static_message(agent, ErrorKind::Error, "Proxy.revocable not implemented")};
}

}  // namespace behaviours

}  // namespace kelvo
