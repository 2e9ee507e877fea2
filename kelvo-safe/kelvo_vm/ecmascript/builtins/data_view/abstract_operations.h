// DataView operations shared by its methods.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// The request index of the get methods: an Integer as it is, anything else
// through ToNumber (user code) and ToIntegerOrInfinity; below 0 or above
// 2^53 - 1 throws RangeError "Index is out of range". The view, rooted at
// `view` by the caller, is taken back from its slot.
struct DataViewRequest {
  Object view;
  std::uint64_t index = 0;
};
Completion<DataViewRequest> data_view_request_index(Agent& agent, ScopedIndex view, Value request_index);

}  // namespace kelvo
