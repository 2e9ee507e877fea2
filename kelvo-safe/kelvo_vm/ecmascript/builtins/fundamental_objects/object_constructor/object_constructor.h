// %Object% and its statics that read, define and describe single
// properties and prototypes.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"

namespace kelvo {

// ObjectDefineProperties(O, Properties): every enumerable own descriptor of
// Properties is read and validated before the first definition, so an
// invalid one anywhere leaves O unchanged. Answers O.
Completion<Value> object_define_properties(Agent& agent, Object object, Value properties);

// An Array of property keys given as values, integer keys turned into their
// decimal strings (the list is rooted while the strings are made).
Value key_values_to_array(Agent& agent, MeterVec<Value> keys);

// The keys from `from` on, rooted as one key collection of the caller's
// scope (the second pass of the statics that begin without user code);
// `keys` is emptied.
std::uint32_t root_remaining_keys(Agent& agent, KeyVector& keys, std::size_t from);

// An iterator and its next method, rooted in the caller's scope while the
// statics that iterate run user code.
struct RootedIterator {
  ScopedIndex iterator;
  RootWord next;
};
// GetIterator(value), the record rooted in the caller's scope.
Completion<RootedIterator> get_rooted_iterator(Agent& agent, Value value);
// IteratorStepValue of a rooted record: the next value, or none when done.
// Errors of the step are returned as they are (the iterator is not closed).
Completion<std::optional<Value>> rooted_iterator_step_value(Agent& agent, const RootedIterator& record);

}  // namespace kelvo
