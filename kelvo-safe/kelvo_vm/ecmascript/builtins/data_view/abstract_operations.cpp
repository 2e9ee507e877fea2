/*
 * Converts a DataView method's index argument and gives it back together with the view. The
 * conversion can run user code, so the view waits in a root slot and is taken out only afterwards.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/data_view/abstract_operations.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

Completion<DataViewRequest> data_view_request_index(Agent& agent, ScopedIndex view, Value request_index) {
  QW_TRY(index, to_index(agent, request_index));
  Object v = scoped_object_take(agent, view);
  if (v.tag() != Tag::DataView) fatal_mismatched_scoped();
  return DataViewRequest{v, index};
}

}  // namespace kelvo
