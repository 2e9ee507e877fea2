// Typed-array allocation and initialisation: from a length, over an
// ArrayBuffer, from an array-like or a list of values, and creation through
// a constructor with its check.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

// %T.prototype% of a typed-array kind.
PrototypeIntrinsicId typed_array_prototype_id(Tag kind);

// A fixed-length ArrayBuffer of `byte_length` zero bytes; the allocation's
// errors are thrown.
Completion<Object> allocate_fixed_array_buffer(Agent& agent, std::uint64_t byte_length);
// A typed-array record of `kind` without a view yet, with the prototype
// `proto` (none: the kind's default).
Object allocate_typed_array_record(Agent& agent, Tag kind, Object proto);
// AllocateTypedArray with a length: the prototype from `new_target` (user
// code may run), then a fresh buffer of length elements.
Completion<Object> allocate_typed_array(Agent& agent, Tag kind, Object new_target, std::uint64_t length);
// The ArrayBuffer road of the constructors: byteOffset and length (either
// may be undefined) converted by ToIndex and checked against the buffer.
Completion<Object> initialize_typed_array_from_array_buffer(Agent& agent, Tag kind, Object proto, Object buffer,
                                                            Value byte_offset, Value length);
// The array-like and list roads: the typed array rooted at `typed_array`
// gets a buffer of the source's length, then each element through Set,
// one budget step per element.
Completion<void> initialize_typed_array_from_array_like(Agent& agent, ScopedIndex typed_array, Object array_like);
Completion<void> initialize_typed_array_from_list(Agent& agent, ScopedIndex typed_array, std::uint32_t list);

// TypedArrayCreateFromConstructor(constructor, « length »).
Completion<Object> typed_array_create_with_length(Agent& agent, FunctionValue constructor, std::int64_t length);

}  // namespace kelvo
