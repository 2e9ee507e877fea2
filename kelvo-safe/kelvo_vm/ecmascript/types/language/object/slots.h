// The [[Prototype]] and [[Extensible]] slots and the shape of every object
// kind, read and written without user code; the default prototypes of the
// kinds; and the object-kind cases of IsExtensible and GetOwnProperty.
//
// An object without a backing object is extensible, answers its kind's
// default prototype and stands for the root shape of that prototype in the
// caches. The prototype comes from the record's realm for script and builtin
// functions and errors, and from the home realm (the first one made) for
// every other kind; an object of those made while another realm runs gets
// its backing object at once, holding that realm's default prototype.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/property_descriptor.h"

namespace kelvo {

Object object_internal_prototype(Agent& agent, Object object);
void object_internal_set_prototype(Agent& agent, Object object, Object prototype);
bool object_internal_extensible(Agent& agent, Object object);
ShapeWord object_get_shape(Agent& agent, Object object);
// The prototype the kind answers while the object has no backing object.
Object object_default_prototype(Agent& agent, Object object);
BaseIndex<RealmRecord> get_function_realm(Agent& agent, FunctionValue function);
// The home realm: the first realm made (realms are never collected, so it
// keeps position 0).
BaseIndex<RealmRecord> home_realm(const Heap& heap);
// To be called on each object of a built-in kind just made with its kind's
// default prototype: while more than one realm exists and the running one is
// not the home realm, gives the object the running realm's default prototype
// (in a backing object made now). Answers the object.
void object_made_in_other_realm(Agent& agent, Object object);
inline Object object_made_in_running_realm(Agent& agent, Object object) {
  if (agent.realm_count_state == 2) [[unlikely]] object_made_in_other_realm(agent, object);
  return object;
}
// The default prototype of an error kind.
PrototypeIntrinsicId error_kind_prototype(ErrorKind kind);

// [[IsExtensible]] of the kinds that keep their state in their record: true
// without a backing object, else its shape word's flag.
bool kind_is_extensible(Agent& agent, Object object);
// "length" and "name" of a function without a backing object, answered from
// its record; with one, its ordinary own property.
std::optional<PropertyDescriptor> function_get_own_property(Agent& agent, Object function, PropertyKey key);
// The descriptor with its handles rooted on the scoped-roots stack.
ScopedPropertyDescriptor property_descriptor_to_scoped(Agent& agent, const PropertyDescriptor& descriptor);

}  // namespace kelvo
