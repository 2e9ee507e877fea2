/*
 * Builds Maps for `new Map(iterable)` and for Map.groupBy. The constructor hands kMap to the
 * shared construction steps, which can use map_fill_from_pairs in place of the iteration protocol.
 * Map.groupBy goes its own way: it runs the callback over the items first, then fills a presized
 * Map with one new array per group.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/keyed_group.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/collection_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/map/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/map/map_record.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/intrinsic_guards.h"
#include "kelvo-safe/kelvo_vm/table/keyed_table.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

namespace {

// The shortcut for an array of [key, value] pairs with the intrinsic
// iteration and adder: the pairs go straight into the table.
Completion<bool> map_fill_from_pairs(Agent& agent, Object map, Value iterable, Value adder) {
  // Each `return false` comes before the first write to the map, so the generic loop still finds
  // it untouched. The tag test has to precede the use of the handle as an array's.
  if (iterable.tag() != Tag::Array || !is_builtin_behaviour(agent, adder, &behaviours::Map_prototype_set)) return false;
  Object array = Object::make(Tag::Array, iterable.handle());
  if (!array_property_is_intrinsic(agent, BaseIndex<ArrayRecord>::from_raw(array.handle()))) return false;
  if (!array_has_no_element_descriptors(agent, array)) return false;
  ArrayElements outer = array_elements(agent.heap, array);
  const Value* cursor = outer.slots.data();
  // Fewer slots than the length means missing trailing elements: length 5 with 3 slots is left to
  // the generic loop.
  if (outer.slots.size() < outer.vector.length ||
      !map_entries_are_plain_pairs(agent.heap, cursor, cursor + outer.slots.size())) {
    return false;
  }
  // The slot count is an upper bound: [[1, a], [1, b]] reserves for two and leaves one entry, 1 =>
  // b.
  keyed_entries_reserve(agent.heap, map_entries(agent.heap, map), outer.slots.size());
  for (Value entry : outer.slots) {
    // The unchecked reads of pair[0] and pair[1] rely on the pair test above having accepted the
    // whole array.
    std::span<const Value> pair = array_elements(agent.heap, Object::make(Tag::Array, entry.handle())).slots;
    map_set_key(agent.heap, map, pair[0], pair[1]);
  }
  return true;
}

constexpr KeyedConstructor kMap{PrototypeIntrinsicId::MapPrototype, "Constructor Map requires 'new'", "set",
                                "Map.prototype.set is not callable", true, &map_fill_from_pairs};

}  // namespace

namespace behaviours {

Completion<Value> Map_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  return keyed_collection_construct(agent, arguments, new_target, kMap);
}

// Map.groupBy([1, 2, 3], x => x % 2) gives n = 2 and the Map {1 => [1, 3], 0 => [2]}.
Completion<Value> Map_groupBy(Agent& agent, Value, ArgumentsList arguments) {
  Value items = argument_at(arguments, 0);
  Value callback = argument_at(arguments, 1);
  QW_TRY(groups, group_by(agent, items, callback, GroupKeyCoercion::Zero));
  std::size_t n = groups->keys.size();
  MapRecord record;
  record.keys.reserve_exact(n);
  record.values.reserve_exact(n);
  record.index.with_capacity(keyed_table_groups_for(n));
  Object map = object_made_in_running_realm(agent, heap_create_map(agent.heap, std::move(record)));
  // The groups are off the agent's stack from here: nothing below collects.
  for (std::size_t g = 0; g < n; ++g) {
    Value array = create_array_from_list(agent, std::span<const Value>(groups->groups[g].data(), groups->groups[g].size()));
    map_set_key(agent.heap, map, groups->keys[g], array);
  }
  return map.value();
}

}  // namespace behaviours

}  // namespace kelvo
