// The internal methods of module namespace objects (tag Module). None runs
// user code or collects; an integer key reads as its decimal text.
#pragma once

#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/property_descriptor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// [[Get]]: the export's binding value; a binding in its dead zone throws.
TryResult<Value> module_namespace_get(Agent& agent, Object ns, PropertyKey key);
bool module_namespace_has_property(Agent& agent, Object ns, PropertyKey key);
TryResult<std::optional<PropertyDescriptor>> module_namespace_get_own_property(Agent& agent, Object ns, PropertyKey key);
TryResult<bool> module_namespace_define_own_property(Agent& agent, Object ns, PropertyKey key,
                                                     const PropertyDescriptor& d);
bool module_namespace_delete(Agent& agent, Object ns, PropertyKey key);
// The export names in order, then Symbol.toStringTag.
KeyVector module_namespace_own_keys(Agent& agent, Object ns);

}  // namespace kelvo
