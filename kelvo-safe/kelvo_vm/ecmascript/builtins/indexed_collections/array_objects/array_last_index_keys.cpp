// Array.prototype.lastIndexOf, keys, values and entries.
#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

namespace {

PropertyKey index_key(std::uint64_t k) { return PropertyKey::integer(static_cast<std::int64_t>(k)); }

// The scan over an Array's storage: the index found, -1, or none when a
// hole (or a fromIndex that needs conversion) sends the search to the
// generic path.
std::optional<std::int64_t> last_index_in_storage(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (this_value.tag() != Tag::Array) return std::nullopt;
  Value from = argument_at(arguments, 1);
  // Counts arguments instead of testing for undefined, because the two cases differ:
  // `lastIndexOf(x)` starts at the last element, while `lastIndexOf(x, undefined)` starts at index
  // 0.
  bool has_from = arguments.size() > 1;
  if (has_from && !from.is_undefined() && from.tag() != Tag::Integer) return std::nullopt;
  Heap& heap = agent.heap;
  ArrayElements e = array_elements(heap, Object::make(Tag::Array, this_value.handle()));
  std::int64_t length = e.vector.length;
  if (length == 0) return -1;
  std::int64_t start = length - 1;
  if (has_from) {
    std::int64_t n = from.is_undefined() ? 0 : from.int_payload();
    // With length 5, a fromIndex of 9 is cut to 4 and -2 becomes 3; -7 becomes -2, which lies
    // before the first element, so the answer is -1 without a scan.
    start = n >= 0 ? std::min(n, length - 1) : length + n;
    if (start < 0) return -1;
  }
  Value search = argument_at(arguments, 0);
  for (std::int64_t k = start; k >= 0; --k) {
    // The storage can be shorter than the length, and a hole may still be answered by the
    // prototype chain, so neither can be judged from the slots alone. The generic path then
    // searches again from the start position; nothing was changed here, so repeating the
    // comparisons does no harm.
    if (static_cast<std::uint64_t>(k) >= e.slots.size() || e.slots[k].is_empty()) return std::nullopt;
    if (is_strictly_equal(heap, search, e.slots[k])) return k;
  }
  return -1;
}

// Primitives are refused with a TypeError rather than wrapped by `to_object`, so callers must pass
// an object. keys, values and entries differ only in the kind handed in here.
Completion<Value> create_iterator(Agent& agent, Value this_value, IterationKind kind) {
  if (!this_value.is_object()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be an object")};
  }
  Object iterated = Object::make(this_value.tag(), this_value.handle());
  return object_made_in_running_realm(agent, heap_create_array_iterator(agent.heap, iterated, kind)).value();
}

}  // namespace

namespace behaviours {

// An answer from storage, -1 included, is final; only none leads to the generic path. There the
// search value and fromIndex are rooted before the first conversion, since that and every later
// property access may run user code.
Completion<Value> Array_prototype_lastIndexOf(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (std::optional<std::int64_t> found = last_index_in_storage(agent, this_value, arguments)) {
    return Value::integer(*found);
  }
  RootScope scope(agent);
  RootWord search = scoped_root_value_word(agent, argument_at(arguments, 0));
  RootWord from = scoped_root_value_word(agent, argument_at(arguments, 1));
  QW_TRY(o, to_object(agent, this_value));
  ScopedIndex o_root = scoped_root_object(agent, o);
  QW_TRY(length, length_of_array_like(agent, o));
  // An empty receiver answers before fromIndex is converted, so a `valueOf` on that argument is
  // not called.
  if (length == 0) return Value::integer(-1);
  std::int64_t k = static_cast<std::int64_t>(length) - 1;
  if (arguments.size() > 1) {
    QW_TRY(n, array_integer_argument(agent, scoped_value_get(agent, from)));
    // INT64_MIN is taken as minus infinity, which leaves no index to search. Any other negative
    // value counts back from the length, and a start below zero simply skips the loop.
    if (n == INT64_MIN) return Value::integer(-1);
    k = n >= 0 ? std::min<std::int64_t>(n, k) : static_cast<std::int64_t>(length) + n;
  }
  for (; k >= 0; --k) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    // May lower k past indexes that hold nothing, and gives a negative value when no candidate is
    // left. The object is read from its root at each use because a getter run in an earlier round
    // may have caused allocation.
    k = array_previous_maybe_present(agent, scoped_object_get(agent, o_root), k);
    if (k < 0) break;
    // Presence is asked before the Get so that a missing index does not match a search for
    // undefined: `[,].lastIndexOf(undefined)` is -1.
    QW_TRY(present, object_internal_has_property(agent, scoped_object_get(agent, o_root), index_key(k)));
    if (!present) continue;
    QW_TRY(element, get_try_first(agent, scoped_object_get(agent, o_root), index_key(k)));
    if (is_strictly_equal(agent.heap, scoped_value_get(agent, search), element)) return Value::integer(k);
  }
  return Value::integer(-1);
}

Completion<Value> Array_prototype_keys(Agent& agent, Value this_value, ArgumentsList) {
  return create_iterator(agent, this_value, IterationKind::Keys);
}

Completion<Value> Array_prototype_values(Agent& agent, Value this_value, ArgumentsList) {
  return create_iterator(agent, this_value, IterationKind::Values);
}

Completion<Value> Array_prototype_entries(Agent& agent, Value this_value, ArgumentsList) {
  return create_iterator(agent, this_value, IterationKind::Entries);
}

}  // namespace behaviours

}  // namespace kelvo
