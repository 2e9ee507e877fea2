/*
 * Runs a callback over an iterable's values and gathers them into groups by the key it answers.
 * While script can run, the groups sit in a slot of the agent's scoped collections and are known
 * only by position; group_by puts them there, group_values fills them through keyed_group_add, and
 * group_by takes them out again. Keys and member lists are parallel vectors, with a hash table
 * over the positions to find a key.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/keyed_group.h"

#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/collection_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value_hash.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/table/keyed_table.h"

namespace kelvo {

namespace {

constexpr std::uint64_t kMaxGroupedValues = 0xFFFFFFFFull;

// Looked up afresh for each value and not held across a call: a callback that itself groups pushes
// onto the same collections. A slot of another kind, or one already emptied, is fatal.
KeyedGroups& groups_at(Agent& agent, std::uint32_t position) {
  auto* g = std::get_if<std::unique_ptr<KeyedGroups>>(&agent.scoped_collections.at_mut(position));
  if (g == nullptr || !*g) fatal_unreachable();
  return **g;
}

// The loop of GroupBy over the groups at `position`.
Completion<void> group_values(Agent& agent, std::uint32_t position, Value items, CallableValue callback,
                              GroupKeyCoercion coercion) {
  RootScope scope(agent);
  RootWord callback_root = scoped_root_value_word(agent, callback.value());
  return keyed_for_each_value(agent, items, [&](Value value, std::uint64_t k) -> Completion<void> {
    RootWord value_root = scoped_root_value_word(agent, value);
    Value args[2] = {value, Value::integer(static_cast<std::int64_t>(k))};
    // Unchecked holds because group_by has already tested the callback and the root keeps that
    // value.
    CallableValue f = CallableValue::unchecked(scoped_value_get(agent, callback_root));
    QW_TRY(key, call_function_checked(agent, f, Value::undefined(), ArgumentsList(args, 2)));
    Value group_key = keyed_key_normalise(key);
    if (coercion == GroupKeyCoercion::Property) {
      // This can run script too (an object key's toString), so the value is read back from its
      // root only afterwards.
      QW_TRY(pk, to_property_key(agent, group_key));
      group_key = pk.as_value();
    }
    keyed_group_add(agent.heap, groups_at(agent, position), group_key, scoped_value_get(agent, value_root));
    // Tested after the add: index 4294967294 is still grouped, then the throw ends the loop.
    if (k + 1 >= kMaxGroupedValues) return Thrown{type_error(agent, "Maximum array size of 2**53-1 exceeded")};
    return {};
  });
}

}  // namespace

void keyed_group_add(Heap& heap, KeyedGroups& groups, Value key, Value value) {
  if (std::optional<std::uint32_t> at = keyed_group_find(heap, groups, key)) {
    groups.groups[*at].push_back(value);
    return;
  }
  if (groups.keys.size() >= 0xFFFFFFFFull) engine_fatal("Keyed group overflowed");
  auto position = static_cast<std::uint32_t>(groups.keys.size());
  // The key and its members must land at the same index, and both before the table insert, which
  // is given only the position.
  groups.keys.push_back(key);
  MeterVec<Value> members;
  members.push_back(value);
  groups.groups.push_back(std::move(members));
  keyed_group_table_insert(heap, groups, position);
}

Completion<std::unique_ptr<KeyedGroups>> group_by(Agent& agent, Value items, Value callback, GroupKeyCoercion coercion) {
  if (items.is_undefined() || items.is_null()) return Thrown{type_error(agent, "Argument cannot be converted into an object")};
  std::optional<CallableValue> f = value_to_callable(agent, callback);
  if (!f) return Thrown{type_error(agent, "Callback is not callable")};
  auto fresh = std::make_unique<KeyedGroups>();
  // Set before the first add, since lookups and inserts must hash alike.
  fresh->hash_kind = coercion == GroupKeyCoercion::Zero ? KeyedGroups::kValueHash : KeyedGroups::kPropertyKeyHash;
  std::uint32_t position = scoped_collection_push_keyed_groups(agent, std::move(fresh));
  Completion<void> r = group_values(agent, position, items, *f, coercion);
  // Taken before the result is tested, so a throw also empties the slot and the partial groups are
  // freed here.
  std::unique_ptr<KeyedGroups> groups = scoped_collection_take_keyed_groups(agent, position);
  if (r.is_throw()) return r.error();
  return Completion<std::unique_ptr<KeyedGroups>>(std::move(groups));
}

}  // namespace kelvo
