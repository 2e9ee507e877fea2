// Object spread, object rest and the own entries of Object.entries.
//
// Each walks the source's own keys on the try forms and switches to a rooted
// slow path at the first key that needs user code (a getter, a proxy),
// continuing from that key so that no key is read twice.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"

namespace kelvo {

// CopyDataProperties of `source` into the object on top of the value stack
// (an object literal under construction); undefined and null copy nothing.
// The top of the stack is rewritten with the target's current handle.
Completion<void> copy_data_properties(Agent& agent, MeterVec<Value>& stack, Value source);
// A new plain object with the enumerable own properties of `source` whose
// keys are not in the rooted key set at `excluded`; the set is taken back
// on every exit.
Completion<Object> copy_data_properties_excluding(Agent& agent, Object source, std::uint32_t excluded);
// EnumerableOwnProperties(O, key+value): one [key, value] Array per
// enumerable own string-keyed property.
Completion<MeterVec<Value>> enumerable_own_entries(Agent& agent, Object object);

}  // namespace kelvo
