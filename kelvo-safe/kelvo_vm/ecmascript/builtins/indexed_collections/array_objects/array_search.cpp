// Array.prototype.at, includes, indexOf and the find family.
#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_method_support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/find_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"

namespace kelvo {

namespace {

// The choice settles more than equality: search_generic also uses it to decide whether holes are
// skipped or read.
enum class Match : std::uint8_t { Strict, SameValueZero };

// The two differ on NaN: SameValueZero finds it, strict equality never does. Both treat +0 and -0
// as equal.
bool matches(Agent& agent, Match match, Value search, Value element) {
  return match == Match::Strict ? is_strictly_equal(agent.heap, search, element)
                                : same_value_zero_inline(agent, search, element);
}

// The scan of an Array's storage from an integer (or missing) fromIndex:
// the index found, -1, or none when a hole sends the search to the generic
// path from its first step.
std::optional<std::int64_t> index_in_storage(Agent& agent, Value this_value, ArgumentsList arguments, Match match,
                                             std::uint64_t& scanned) {
  // Nothing on this path runs user code, so declining at any point lets the generic search start
  // over with no visible effect.
  if (!direct_path_array(agent, this_value)) return std::nullopt;
  Value from = argument_at(arguments, 1);
  if (!from.is_undefined() && from.tag() != Tag::Integer) return std::nullopt;
  ArrayElements e = array_elements(agent.heap, Object::make(Tag::Array, this_value.handle()));
  std::uint64_t length = e.vector.length;
  std::int64_t n = from.is_undefined() ? 0 : from.int_payload();
  Value search = argument_at(arguments, 0);
  // With length 5, a fromIndex of -2 starts at 3, and 10 clamps to 5, which leaves nothing to
  // scan.
  std::uint64_t start = relative_index(n, length);
  // The storage can be shorter than the length, so the scan stops at whichever ends first.
  std::uint64_t end = std::min<std::uint64_t>(length, e.slots.size());
  const auto hit = [&](std::uint64_t k) {
    // Counts the elements passed before the hit, for the caller's charge. It is set only when a
    // result is returned, not when the scan declines.
    scanned = k - start;
    return static_cast<std::int64_t>(k);
  };
  if (search.tag() == Tag::Integer) {
    // An inline integer equals the same word, or a Number of another form
    // (a float) with its value; no other kind of value.
    for (std::uint64_t k = start; k < end; ++k) {
      Value element = e.slots[k];
      // The commonest outcomes come first: the same word is a hit and another inline integer a
      // miss, both without calling the full comparison.
      if (element == search) return hit(k);
      if (element.tag() == Tag::Integer) continue;
      if (element.is_empty()) return std::nullopt;
      if (element.is_number() && matches(agent, match, search, element)) return hit(k);
    }
  } else {
    for (std::uint64_t k = start; k < end; ++k) {
      if (e.slots[k].is_empty()) return std::nullopt;
      if (matches(agent, match, search, e.slots[k])) return hit(k);
    }
  }
  // The indexes from the end of storage up to the length are holes, so a miss in the slots alone
  // does not settle the search. A start at the length falls through to -1 with nothing scanned.
  if (end < length && start < length) return std::nullopt;
  scanned = end > start ? end - start : 0;
  return -1;
}

// includes (holes read as undefined) and indexOf (holes skipped).
Completion<std::int64_t> search_generic(Agent& agent, Value this_value, ArgumentsList arguments, Match match) {
  RootScope scope(agent);
  RootWord search = scoped_root_value_word(agent, argument_at(arguments, 0));
  RootWord from = scoped_root_value_word(agent, argument_at(arguments, 1));
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  // An empty object answers before fromIndex is converted, so user code in that conversion does
  // not run.
  if (length == 0) return -1;
  // The conversion may run user code that shrinks the array. The loop still runs to the length
  // read earlier, and indexes that have gone are handled like holes.
  QW_TRY(n, array_integer_argument(agent, scoped_value_get(agent, from)));
  for (std::uint64_t k = relative_index(n, length); k < length; ++k) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    // Holes read undefined for includes, so only a search for another value
    // may step over them.
    if (match == Match::Strict || !scoped_value_get(agent, search).is_undefined()) {
      // The index returned is only possibly present, so indexOf still asks for it below.
      k = array_next_maybe_present(agent, scoped_object_get(agent, o), k, length);
      if (k >= length) break;
    }
    // Only indexOf asks whether the index exists. For an Array holding a single hole,
    // includes(undefined) is therefore true while indexOf(undefined) is -1.
    if (match == Match::Strict) {
      QW_TRY(present, rooted_has_index(agent, o, k));
      if (!present) continue;
    }
    QW_TRY(element, rooted_get_index(agent, o, k));
    if (matches(agent, match, scoped_value_get(agent, search), element)) return static_cast<std::int64_t>(k);
  }
  return -1;
}

// Shared by the four find methods, which differ only in the direction and in taking the value or
// the index of the result. Both arguments are rooted first, because reading the length can run
// user code, and the length is fixed before the predicate is first called.
Completion<FindResult> find_generic(Agent& agent, Value this_value, ArgumentsList arguments, FindDirection direction) {
  RootScope scope(agent);
  RootWord predicate = scoped_root_value_word(agent, argument_at(arguments, 0));
  RootWord this_arg = scoped_root_value_word(agent, argument_at(arguments, 1));
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  return find_via_predicate(agent, o, length, direction, predicate, scoped_value_get(agent, this_arg));
}

}  // namespace

namespace behaviours {

Completion<Value> Array_prototype_at(Agent& agent, Value this_value, ArgumentsList arguments) {
  RootScope scope(agent);
  RootWord index = scoped_root_value_word(agent, argument_at(arguments, 0));
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  // The length is already read, so a conversion that resizes the array does not move the index;
  // the element itself is read afterwards, from the array as it then is.
  QW_TRY(relative, array_integer_argument(agent, scoped_value_get(agent, index)));
  std::uint64_t k;
  if (relative >= 0) {
    k = static_cast<std::uint64_t>(relative);
  } else {
    // INT64_MIN is tested first because negating it would overflow. With length 3, -3 gives index
    // 0 and -4 gives undefined.
    if (relative == INT64_MIN || static_cast<std::uint64_t>(-relative) > length) return Value::undefined();
    k = length - static_cast<std::uint64_t>(-relative);
  }
  // Only a non-negative argument can fail here; a negative one has already been brought below the
  // length.
  if (k >= length) return Value::undefined();
  return rooted_get_index(agent, o, k);
}

Completion<Value> Array_prototype_includes(Agent& agent, Value this_value, ArgumentsList arguments) {
  std::uint64_t scanned = 0;
  if (auto found = index_in_storage(agent, this_value, arguments, Match::SameValueZero, scanned)) {
    // The storage scan is charged after it ends, at one step for four elements: 10 scanned cost 2
    // steps, and fewer than 4 cost none. The generic search ticks for each index it visits
    // instead.
    if (auto e = agent_charge_bulk(agent, scanned / 4)) return Thrown{*e};
    return Value::boolean(*found >= 0);
  }
  QW_TRY(found, search_generic(agent, this_value, arguments, Match::SameValueZero));
  return Value::boolean(found >= 0);
}

Completion<Value> Array_prototype_indexOf(Agent& agent, Value this_value, ArgumentsList arguments) {
  std::uint64_t scanned = 0;
  if (auto found = index_in_storage(agent, this_value, arguments, Match::Strict, scanned)) {
    if (auto e = agent_charge_bulk(agent, scanned / 4)) return Thrown{*e};
    // A miss is already -1, so the result needs no translation.
    return Value::integer(*found);
  }
  QW_TRY(found, search_generic(agent, this_value, arguments, Match::Strict));
  return Value::integer(found);
}

Completion<Value> Array_prototype_find(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(found, find_generic(agent, this_value, arguments, FindDirection::Ascending));
  return found.value;
}

Completion<Value> Array_prototype_findIndex(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(found, find_generic(agent, this_value, arguments, FindDirection::Ascending));
  return Value::integer(found.index);
}

Completion<Value> Array_prototype_findLast(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(found, find_generic(agent, this_value, arguments, FindDirection::Descending));
  return found.value;
}

Completion<Value> Array_prototype_findLastIndex(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(found, find_generic(agent, this_value, arguments, FindDirection::Descending));
  return Value::integer(found.index);
}

}  // namespace behaviours

}  // namespace kelvo
