// The proxy side of every internal method: the trap frame (stack guard,
// target and handler, trap lookup) and each trap's invariant checks. Each
// entry runs inside the root scope its dispatcher opened.
#pragma once

#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/property_descriptor.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

struct ProxyTargetAndHandler {
  Object target;
  Object handler;
};
// TypeError "Proxy target is missing" for a revoked proxy.
Completion<ProxyTargetAndHandler> proxy_get_target_and_handler(Agent& agent, Object proxy);

// The frame every trap call runs in: the rooted target and handler and the
// trap (none: forward to the target).
struct ProxyFrame {
  ScopedIndex target;
  ScopedIndex handler;
  std::optional<CallableValue> trap;
};
// The trap is looked up under `trap_name`.
Completion<ProxyFrame> proxy_trap_frame(Agent& agent, Object proxy, PropertyKey trap_name);

Completion<Object> proxy_get_prototype_of(Agent& agent, Object proxy);
Completion<bool> proxy_set_prototype_of(Agent& agent, Object proxy, Object prototype);
Completion<bool> proxy_is_extensible(Agent& agent, Object proxy);
Completion<std::optional<PropertyDescriptor>> proxy_get_own_property(Agent& agent, Object proxy, PropertyKey key);
Completion<bool> proxy_define_own_property(Agent& agent, Object proxy, PropertyKey key, const PropertyDescriptor& d);
Completion<bool> proxy_has_property(Agent& agent, Object proxy, PropertyKey key);
Completion<Value> proxy_get(Agent& agent, Object proxy, PropertyKey key, Value receiver);
Completion<bool> proxy_set(Agent& agent, Object proxy, PropertyKey key, Value value, Value receiver);
Completion<bool> proxy_delete(Agent& agent, Object proxy, PropertyKey key);

}  // namespace kelvo
