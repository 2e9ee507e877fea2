// Arguments objects. Every arguments object is unmapped: its elements are
// copies of the arguments and never alias the parameters.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// The arguments object of the running call in the interpreter's result
// register: "length", "callee" (the realm's %ThrowTypeError% as getter and
// setter), Symbol.iterator (%Array.prototype.values%), then the arguments
// not yet taken from the argument list the run's top argument-slice record
// names, on %Object.prototype% of the running realm. The list is left as it
// was. A shape that cannot grow throws the storage RangeError.
Completion<void> create_unmapped_arguments_object(Agent& agent, Vm& vm);
// The same object of the given arguments (a body that keeps its call's
// arguments hands them in place).
Completion<void> create_unmapped_arguments_object_of(Agent& agent, Vm& vm, std::span<const Value> arguments);

// The argument count of an arguments object still on the shape it was made
// with ("length", "callee", Symbol.iterator, then argument i at position
// 3 + i); none once a key was added or removed, or once the shape memo no
// longer names its shape.
std::optional<std::uint32_t> arguments_made_count(Heap& heap, BaseIndex<ObjectRecord> object);

// Element i of an arguments object on its made shape, read from its slot;
// the empty word when the object left that shape, i is past its arguments
// or the element is an accessor (the caller takes the general path).
Value arguments_made_element(Heap& heap, BaseIndex<ObjectRecord> object, std::uint64_t i);

// The length of an arguments object whose elements a caller may take
// straight from its slots (`plain_slot_read` at 3 + i), with the answers
// CreateListFromArrayLike would give: on its made shape, "length" still its
// argument count, every element a data property. None otherwise (and for
// any other value).
std::optional<std::uint32_t> arguments_plain_length(Heap& heap, Value arguments);

}  // namespace kelvo
