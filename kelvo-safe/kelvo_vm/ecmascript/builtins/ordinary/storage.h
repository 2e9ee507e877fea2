// Storage operations between the object model and the lookup caches: the
// ordinary [[Set]] at a slot a lookup already found, class private elements
// (kept in front of every other key), and a read along a chain of plain
// objects. Ordinary [[SetPrototypeOf]] (`ordinary_set_prototype_of`, declared
// with the internal methods) lives here too. None of them runs user code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"

namespace kelvo {

// A set whose lookup ran on `object` and found `key` at a cached offset.
struct SetAtOffsetRequest {
  Value object;
  Value value;
  PropertyKey key;
  CacheHandle cache;
};

// The set at a cached offset (own slot, or 0x8000 / 0x2000 for a key found
// up the chain or absent) for `receiver`, whose backing object is
// `receiver_backing` (none: not made yet). Done, Unwritable (read-only or
// not extensible), Accessor (no setter), CallSetter, or the receiver steps'
// answer when the receiver is another object.
TryResult<SetOutcome> ordinary_set_at_offset(Agent& agent, const SetAtOffsetRequest& request, Object receiver,
                                             std::optional<BaseIndex<ObjectRecord>> receiver_backing,
                                             std::uint16_t offset);

// One private element to add: its name (a private-name key), the value
// (empty for an accessor) and its attributes (kind 24: a writable field).
struct PrivateElementInit {
  PropertyKey name;
  Value value;
  ElementDescriptor descriptor;
};
// Adds private elements to the object's ordinary storage (its backing
// object for other kinds; never a proxy or a module namespace), in front of
// its public keys and after the private names it already has; an allocation
// failure is returned.
AllocStatus object_add_private_elements(Agent& agent, Object object, std::span<const PrivateElementInit> elements);

// `key` along a chain of plain objects from `object`: the value, undefined
// for a setter-only accessor, nullopt when the chain ends without it, or
// cannot-answer at a getter or at an object of another kind.
TryResult<std::optional<Value>> ordinary_chain_try_get(Agent& agent, BaseIndex<ObjectRecord> object, PropertyKey key);

}  // namespace kelvo
