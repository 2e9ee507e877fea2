// [[PreventExtensions]] over every object kind, and ToPropertyDescriptor
// without user code.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/property_descriptor.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// Marks the object not extensible: the shape word of the object itself, or
// of its backing object (made now when missing). Typed arrays that track
// their buffer or view a resizable buffer refuse (false); proxies run their
// "preventExtensions" trap with its invariant check; a module namespace is
// never extensible and answers true.
Completion<bool> object_prevent_extensions(Agent& agent, Object object);

// ToPropertyDescriptor from plain data properties: cannot-answer as soon as
// a field needs user code (a proxy, a getter on the way), so that the
// caller runs the full form; the field checks and their TypeErrors are the
// full form's.
TryResult<PropertyDescriptor> try_to_property_descriptor(Agent& agent, Value value);

}  // namespace kelvo
