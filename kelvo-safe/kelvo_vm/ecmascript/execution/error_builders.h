// The engine's error builders and the descriptor routines every later
// operation shares: each builder answers the error value for the caller to
// throw.
#pragma once

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/property_descriptor.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"

namespace kelvo {

// The string's text as UTF-8, every lone surrogate replaced by U+FFFD.
std::string string_as_wtf8(Agent& agent, Value string);
// ReferenceError "attempted to access uninitialized binding NAME".
Value throw_uninitialized_binding_error(Agent& agent, Value name);
// ReferenceError "Property 'KEY' does not exist in PLACE.".
Value throw_property_missing_error(Agent& agent, Value place, PropertyKey key);
// TypeError "Could not set property 'KEY' of DESCRIPTION." for an assignment
// to `base` that was refused, and "Could not set property 'KEY'.".
Value throw_cannot_set_property(Agent& agent, Value base, PropertyKey key);
Value throw_cannot_set_property_key(Agent& agent, PropertyKey key);
// RangeError "memory allocation failed because ..." for a storage failure.
Value storage_failure_error(Agent& agent, AllocError failure);

// Absent fields get their defaults: value undefined and writable false for
// a generic or data descriptor, get and set undefined for an accessor, and
// enumerable and configurable false.
void complete_property_descriptor(PropertyDescriptor& descriptor);
// Whether a define of `descriptor` over `current` would be accepted, on an
// object of the given extensibility (nothing is written).
Completion<bool> is_compatible_property_descriptor(Agent& agent, bool extensible, const PropertyDescriptor& descriptor,
                                                   const std::optional<PropertyDescriptor>& current);
// Takes the descriptor's handles back out of their roots.
PropertyDescriptor property_descriptor_unroot(Agent& agent, const ScopedPropertyDescriptor& rooted);

}  // namespace kelvo
