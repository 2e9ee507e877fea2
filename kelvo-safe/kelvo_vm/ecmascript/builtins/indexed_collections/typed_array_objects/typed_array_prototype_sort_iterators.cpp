// %TypedArray%.prototype.sort and toSorted over the typed-array sorts, the
// keys and values iterators, and toLocaleString.
#include <bit>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/sorting.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/typed_array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

namespace {

// sort (in place) and toSorted (on a same-type copy): the comparator is
// tested before this and rooted while the sort may call it.
Completion<Value> sort_entry(Agent& agent, Value this_value, ArgumentsList arguments, bool copy) {
  Value comparefn = typed_array_argument(arguments, 0);
  if (!comparefn.is_undefined() && !value_to_callable(agent, comparefn)) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError,
                                            "The comparison function must be either a function or undefined")};
  }
  RootScope scope(agent);
  RootWord compare_root = scoped_root_value_word(agent, comparefn);
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  Object target = witness.typed_array;
  if (copy) {
    QW_TRY(a, typed_array_same_type_copy(agent, target, len));
    target = a;
  }
  if (comparefn.is_undefined()) {
    // The numeric sort's n log n comparisons, a step per four, charged
    // before it runs (the check does not collect).
    if (auto e = agent_charge_bulk(agent, len * static_cast<std::uint64_t>(std::bit_width(len)) / 4)) return Thrown{*e};
    sort_typed_array_elements_numeric(agent, target, len);
    return target.value();
  }
  ScopedIndex root = scoped_root_object(agent, target);
  QW_TRY_VOID(sort_typed_array_elements(agent, target, len, compare_root));
  return scoped_typed_array_get(agent, root).value();
}

Completion<Value> iterator_over(Agent& agent, Value this_value, IterationKind kind) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  return object_made_in_running_realm(agent, heap_create_array_iterator(agent.heap, witness.typed_array, kind)).value();
}

}  // namespace

namespace behaviours {

Completion<Value> TypedArray_prototype_sort(Agent& agent, Value this_value, ArgumentsList arguments) {
  return sort_entry(agent, this_value, arguments, false);
}

Completion<Value> TypedArray_prototype_toSorted(Agent& agent, Value this_value, ArgumentsList arguments) {
  return sort_entry(agent, this_value, arguments, true);
}

Completion<Value> TypedArray_prototype_keys(Agent& agent, Value this_value, ArgumentsList) {
  return iterator_over(agent, this_value, IterationKind::Keys);
}

Completion<Value> TypedArray_prototype_values(Agent& agent, Value this_value, ArgumentsList) {
  return iterator_over(agent, this_value, IterationKind::Values);
}

// Each element's toLocaleString text, ", " before every element but the
// first; an element the view lost (user code shrank or detached the
// buffer) adds nothing but its separator.
Completion<Value> TypedArray_prototype_toLocaleString(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  RootScope scope(agent);
  ScopedIndex o = scoped_root_object(agent, witness.typed_array);
  std::string buffer;
  for (std::uint64_t k = 0; k < len; ++k) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    if (k > 0) QW_TRY_VOID(typed_array_push_text_checked(agent, buffer, ", "));
    std::optional<Value> element =
        typed_array_get_element(agent, scoped_typed_array_get(agent, o), static_cast<std::int64_t>(k));
    if (!element) continue;
    QW_TRY(result, invoke_method(agent, *element, property_key_from_text(agent.heap, "toLocaleString"), {}));
    QW_TRY(text, to_string(agent, result));
    QW_TRY_VOID(typed_array_push_text_checked(agent, buffer, string_bytes(agent.heap, text)));
  }
  return string_from_owned(agent.heap, std::move(buffer));
}

}  // namespace behaviours

}  // namespace kelvo
