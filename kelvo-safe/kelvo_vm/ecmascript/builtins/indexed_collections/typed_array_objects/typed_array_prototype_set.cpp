// %TypedArray%.prototype.set: from a typed array through the element-copy
// dispatch, from any other object element by element.
#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/typed_array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

Value range_error(Agent& agent, const char* message) {
  return error_from_static_message(agent, ErrorKind::RangeError, message);
}

// The current length of a typed array, or TypeError "TypedArray out of
// bounds" when it is detached or out of bounds.
Completion<std::uint64_t> in_bounds_length(Agent& agent, Object o) {
  // Validation runs anew at each call, so the length reflects what earlier conversions did to the
  // buffer.
  QW_TRY(witness, validate_typed_array(agent, o.value()));
  return typed_array_witness_length(agent.heap, witness);
}

}  // namespace

namespace behaviours {

// The order of steps is visible to user code: the offset is converted and tested for a negative
// value first, then the target is validated, then the source length is read. Only after the range
// test are elements written.
Completion<Value> TypedArray_prototype_set(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(target, typed_array_this(agent, this_value));
  Value source = typed_array_argument(arguments, 0);
  Value offset = typed_array_argument(arguments, 1);
  RootScope scope(agent);
  ScopedIndex target_root = scoped_root_object(agent, target);
  // The source is handed over by address so that it stays current if converting the offset runs
  // user code.
  QW_TRY(target_offset, typed_array_integer_argument(agent, target, offset, &source));
  if (target_offset < 0) return Thrown{range_error(agent, "invalid array length")};
  QW_TRY(target_length, in_bounds_length(agent, target));
  std::uint64_t source_length = 0;
  std::optional<Object> typed_source;
  // Set only for a source that is not a typed array. The loop at the end can dereference it
  // because the typed array branch returns before reaching it.
  std::optional<ScopedIndex> src_root;
  if (is_typed_array_tag(source.tag())) {
    typed_source = Object::make(source.tag(), source.handle());
    QW_TRY(n, in_bounds_length(agent, *typed_source));
    source_length = n;
  } else {
    QW_TRY(src, to_object(agent, source));
    src_root = scoped_root_object(agent, src);
    // The quick attempt has three outcomes: an error, an answer, or neither, in which case the
    // full length lookup is done.
    TryResult<std::uint64_t> quick_length = try_length_of_array_like(agent, src);
    if (quick_length.kind() == TryResult<std::uint64_t>::Kind::Thrown) return Thrown{quick_length.error()};
    if (quick_length.kind() == TryResult<std::uint64_t>::Kind::Answer) {
      source_length = quick_length.value();
    } else {
      QW_TRY(n, length_of_array_like(agent, src));
      source_length = n;
    }
  }
  // The 64-bit maximum stands for an infinite offset. It is tested after the source length was
  // read, so an error from that read comes first.
  if (target_offset == std::numeric_limits<std::int64_t>::max()) {
    return Thrown{range_error(agent, "targetOffset must be less than infinity")};
  }
  auto offset_u = static_cast<std::uint64_t>(target_offset);
  // Written as a subtraction because offset plus length could wrap. With a target of 10 and a
  // source of 4, offset 6 fits exactly and 7 throws; the first test keeps the subtraction from
  // going below zero.
  if (source_length > target_length || offset_u > target_length - source_length) {
    return Thrown{range_error(agent, "source length out of target bounds")};
  }
  if (typed_source) {
    target = scoped_typed_array_get(agent, target_root);
    // BigInt and Number kinds do not mix, and this holds even for an empty source, since the test
    // precedes the copy.
    if (typed_array_holds_bigints(target.tag()) != typed_array_holds_bigints(typed_source->tag())) {
      return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "source elements are incompatible with target")};
    }
    QW_TRY_VOID(set_typed_array_from_typed_array_dispatch(agent, target, offset_u, *typed_source, source_length));
    return Value::undefined();
  }
  // Elements are read and written one at a time in ascending order, so an error at index k leaves
  // the earlier ones already stored. The number of steps stays fixed even if a getter changes the
  // source's length.
  for (std::uint64_t k = 0; k < source_length; ++k) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    QW_TRY(value, get_try_first(agent, scoped_object_get(agent, *src_root), PropertyKey::integer(static_cast<std::int64_t>(k))));
    // Fetched after the read, which may have run a getter. The sum offset_u + k stays below the
    // target length tested earlier, so it cannot overflow.
    Object t = scoped_typed_array_get(agent, target_root);
    // A write to an index user code made invalid is dropped.
    QW_TRY_VOID(typed_array_set_element_full(agent, t, static_cast<std::int64_t>(offset_u + k), value));
  }
  return Value::undefined();
}

}  // namespace behaviours

}  // namespace kelvo
