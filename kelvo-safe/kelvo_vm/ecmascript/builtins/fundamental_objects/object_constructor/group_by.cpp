// Object.groupBy: the groups live in a keyed-group entry of the collection
// stack while the callback runs, and become one object without prototype
// made with its final shape.
#include <memory>
#include <unordered_map>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/object_constructor/object_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"

namespace kelvo {

namespace {

// Gets the keyed groups stored at this position of the collection stack and stops the engine if
// the entry holds another kind or has already been emptied. The reference points at the object the
// unique_ptr owns, not at the stack slot itself.
KeyedGroups& groups_at(Agent& agent, std::uint32_t position) {
  ScopedCollection& c = agent.scoped_collections.at_mut(position);
  auto* g = std::get_if<std::unique_ptr<KeyedGroups>>(&c);
  if (!g || !*g) fatal_unreachable();
  return **g;
}

// The index from key words to group numbers. Heap keys are compared by
// handle, so the index is rebuilt whenever a collection may have moved them.
struct GroupIndex {
  std::unordered_map<std::uint64_t, std::uint32_t> map;
  // All bits set stands for "not built yet", so the first find builds the map even when no
  // collection has run.
  std::uint64_t built_at = ~std::uint64_t(0);

  std::optional<std::uint32_t> find(Agent& agent, const KeyedGroups& g, PropertyKey key) {
    // A changed collection count means the stored bits may be old handles; the keys in g are the
    // source for the rebuild, and each key's position there is its group number.
    if (built_at != agent.collection_count) {
      map.clear();
      for (std::size_t i = 0; i < g.keys.size(); ++i) map.emplace(g.keys[i].bits(), static_cast<std::uint32_t>(i));
      built_at = agent.collection_count;
    }
    auto it = map.find(key.bits());
    if (it == map.end()) return std::nullopt;
    return it->second;
  }
};

// Keeps keys and groups parallel: keys[n] names the values in groups[n], in order of first
// appearance. Answers "odd", "even", "odd" for the items 1, 2, 3 give keys [odd, even] and groups
// [[1, 3], [2]].
void add_value_to_group(Agent& agent, std::uint32_t position, GroupIndex& index, PropertyKey key, Value value) {
  KeyedGroups& g = groups_at(agent, position);
  if (auto n = index.find(agent, g, key)) {
    g.groups[*n].push_back(value);
    return;
  }
  // The new group number is the current key count, so the count must still fit in 32 bits before
  // the cast below.
  if (g.keys.size() > 0xFFFFFFFFull) engine_fatal("Keyed group overflowed");
  auto n = static_cast<std::uint32_t>(g.keys.size());
  g.keys.push_back(key.as_value());
  MeterVec<Value> values;
  values.push_back(value);
  g.groups.push_back(std::move(values));
  // Adding to the map directly is right only because find has just brought it up to date with the
  // current collection count.
  index.map.emplace(key.bits(), n);
}

// ToPropertyKey of the callback's answer: primitives without user code.
Completion<PropertyKey> group_key(Agent& agent, Value v) {
  if (auto key = primitive_try_to_property_key(agent, v)) return *key;
  return to_property_key(agent, v);
}

}  // namespace

namespace behaviours {

Completion<Value> Object_groupBy(Agent& agent, Value, ArgumentsList arguments) {
  Value items = arguments.size() > 0 ? arguments[0] : Value::undefined();
  Value callback = arguments.size() > 1 ? arguments[1] : Value::undefined();
  if (items.is_undefined() || items.is_null()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Argument cannot be converted into an object")};
  }
  // Checked before the iterator is fetched, so a bad callback leaves the items untouched; it also
  // permits the unchecked callable in the loop.
  if (!value_to_callable(agent, callback)) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Callback is not callable")};
  }
  RootScope scope(agent);
  RootWord callback_root = scoped_root_value_word(agent, callback);
  // Pushed in the outer scope, so the groups outlast the step scope opened for each item.
  std::uint32_t groups = scoped_collection_push_keyed_groups(agent, std::make_unique<KeyedGroups>());
  GroupIndex index;
  QW_TRY(record, get_rooted_iterator(agent, items));
  // Used when the callback, the key conversion or the index limit fails. The iterator is read from
  // its root at that moment because the callback may have caused a collection.
  auto close = [&](Value error) {
    return Thrown{iterator_close_with_error_scoped(agent, scoped_object_get(agent, record.iterator), error)};
  };
  for (std::uint32_t k = 0;;) {
    // Releases the roots of one item before the next, so the root stack does not grow with the
    // number of items.
    RootScope step(agent);
    // A throw from the iterator itself leaves directly, without going through close.
    QW_TRY(value, rooted_iterator_step_value(agent, record));
    if (!value) break;
    RootWord value_root = scoped_root_value_word(agent, *value);
    Value call_arguments[2] = {*value, Value::integer(k)};
    Completion<Value> answer = call_function_checked(agent, CallableValue::unchecked(scoped_value_get(agent, callback_root)),
                                                     Value::undefined(), ArgumentsList(call_arguments, 2));
    if (answer.is_throw()) return close(answer.error().value);
    Completion<PropertyKey> key = group_key(agent, answer.value());
    if (key.is_throw()) return close(key.error().value);
    // The value is read back from its root because both the callback and the key conversion can
    // run user code.
    add_value_to_group(agent, groups, index, key.value(), scoped_value_get(agent, value_root));
    ++k;
    // Tested after the increment, so k stops here instead of wrapping to 0 and handing the
    // callback a repeated index.
    if (k == 0xFFFFFFFFu) {
      return close(error_from_static_message(agent, ErrorKind::TypeError, "Maximum array size of 2**53-1 exceeded"));
    }
  }
  // The callback is finished, so the groups leave the collection stack and are owned here.
  std::unique_ptr<KeyedGroups> taken = scoped_collection_take_keyed_groups(agent, groups);
  std::vector<PropertyEntry> entries(taken->keys.size());
  // Entry i pairs key i with an array of group i, so the properties are listed in the order their
  // keys first appeared.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].key = PropertyKey::from_value_unchecked(taken->keys[i]);
    entries[i].value = create_array_from_list(agent, taken->groups[i]);
  }
  AllocResult<BaseIndex<ObjectRecord>> made = object_create_with_property_list(agent, Object::none(), entries);
  if (!made.ok()) return Thrown{storage_failure_error(agent, made.error())};
  return Value::heap(Tag::Object, made.value().raw());
}

}  // namespace behaviours

}  // namespace kelvo
