#include "kelvo-safe/kelvo_vm/ecmascript/builtins/data_view/abstract_operations.h"

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

Completion<DataViewRequest> data_view_request_index(Agent& agent, ScopedIndex view, Value request_index) {
  std::int64_t n = 0;
  if (request_index.tag() == Tag::Integer) {
    n = request_index.int_payload();
  } else {
    QW_TRY(number, to_number(agent, request_index));
    n = number_to_integer_or_infinity(agent.heap, number);
  }
  if (n < 0 || n > kMaxSafeInteger) return Thrown{throw_index_out_of_range_error(agent)};
  Object v = scoped_object_take(agent, view);
  if (v.tag() != Tag::DataView) fatal_mismatched_scoped();
  return DataViewRequest{v, static_cast<std::uint64_t>(n)};
}

}  // namespace kelvo
