// Small steps the generic paths of the Array.prototype methods share: the
// index key, the rooted object's HasProperty, Get, Set and Delete at an
// index, the result write, and the TypeError of a static message.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/object_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

// An Array's element vector: its length, storage and length writability.
inline ElementsVector& array_element_vector(Heap& heap, Object array) {
  return heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle())).elements;
}

inline PropertyKey array_index_key(std::uint64_t k) { return PropertyKey::integer(static_cast<std::int64_t>(k)); }

inline Value array_type_error(Agent& agent, const char* message) {
  return error_from_static_message(agent, ErrorKind::TypeError, message);
}

inline Completion<bool> rooted_has_index(Agent& agent, ScopedIndex o, std::uint64_t k) {
  return object_internal_has_property(agent, scoped_object_get(agent, o), array_index_key(k));
}
inline Completion<Value> rooted_get_index(Agent& agent, ScopedIndex o, std::uint64_t k) {
  return get_try_first(agent, scoped_object_get(agent, o), array_index_key(k));
}
inline Completion<void> rooted_set_index(Agent& agent, ScopedIndex o, std::uint64_t k, Value v) {
  return set_or_throw(agent, scoped_object_get(agent, o), array_index_key(k), v);
}
inline Completion<void> rooted_delete_index(Agent& agent, ScopedIndex o, std::uint64_t k) {
  return delete_property_or_throw(agent, scoped_object_get(agent, o), array_index_key(k));
}
inline Completion<void> rooted_create_index(Agent& agent, ScopedIndex o, std::uint64_t k, Value v) {
  return create_data_property_or_throw(agent, scoped_object_get(agent, o), array_index_key(k), v);
}

// Defines v at index k of a rooted result array: straight into a fast
// Array's storage, else CreateDataPropertyOrThrow.
// `current` is the object rooted at `a` as a caller already holds it.
inline Completion<void> rooted_write_result(Agent& agent, ScopedIndex a, Object current, std::uint64_t k, Value v) {
  if (array_try_write_dense(agent, current, k, v)) return {};
  return rooted_create_index(agent, a, k, v);
}
inline Completion<void> rooted_write_result(Agent& agent, ScopedIndex a, std::uint64_t k, Value v) {
  return rooted_write_result(agent, a, scoped_object_get(agent, a), k, v);
}

// The this value as an Array whose element storage a direct path may work
// on: none for any other value, and none for every value while a test has
// forced the direct paths off (the generic paths then answer everything).
inline std::optional<Object> direct_path_array(Agent& agent, Value v) {
  if (agent.array_direct_paths_disabled || v.tag() != Tag::Array) return std::nullopt;
  return Object::make(Tag::Array, v.handle());
}

// A relative bound of a direct path: an absent or undefined argument is
// `absent`, an inline integer counts against length; none for any other
// value (its conversion could run user code).
inline std::optional<std::uint64_t> inline_relative_bound(Value v, std::uint64_t length, std::uint64_t absent) {
  if (v.is_undefined()) return absent;
  if (v.tag() != Tag::Integer) return std::nullopt;
  return relative_index(v.int_payload(), length);
}

// A relative bound (start, end, target) from a rooted argument: `absent`
// when it is undefined, else its integer value taken relative to length.
inline Completion<std::uint64_t> rooted_relative_bound(Agent& agent, RootWord argument, std::uint64_t length,
                                                       std::uint64_t absent) {
  Value v = scoped_value_get(agent, argument);
  if (v.is_undefined()) return absent;
  QW_TRY(relative, array_integer_argument(agent, v));
  return relative_index(relative, length);
}

// Moves index `from` to `to` (Get and Set when present, else Delete): the
// step shift, unshift, splice and copyWithin repeat.
inline Completion<void> rooted_move_index(Agent& agent, ScopedIndex o, std::uint64_t from, std::uint64_t to) {
  QW_TRY(present, rooted_has_index(agent, o, from));
  if (!present) return rooted_delete_index(agent, o, to);
  QW_TRY(value, rooted_get_index(agent, o, from));
  return rooted_set_index(agent, o, to, value);
}

}  // namespace kelvo
