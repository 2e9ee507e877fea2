/*
 * Tracks how far one Promise.all, Promise.allSettled or Promise.any call has come and settles its
 * promise when the outcome is known. An element's job enters through
 * promise_group_element_reaction, which either settles the group's promise directly or stores a
 * result in the shared values array and counts down. The count reaching zero completes the group
 * and lets finished records at the end of the vector be popped. Both paths can race for the same
 * promise, so they settle it with its already-resolved mark honoured and the first one wins.
 * Handles needed after an allocation are held in scoped roots and read back.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_group_record.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_capability.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_resolving_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

constexpr std::uint64_t kGroupCounted = 16;
constexpr std::uint8_t kPromiseTag = static_cast<std::uint8_t>(Tag::Promise);

// An allSettled element's record: {status: "fulfilled", value} or
// {status: "rejected", reason}, over the running realm's %Object.prototype%.
Completion<Value> settlement_object(Agent& agent, ReactionType type, Value argument) {
  bool fulfilled = type == ReactionType::Fulfil;
  PropertyEntry entries[2];
  entries[0].key = property_key_from_text(agent.heap, "status");
  entries[0].value = string_from_static(agent.heap, fulfilled ? "fulfilled" : "rejected");
  entries[1].key = property_key_from_text(agent.heap, fulfilled ? "value" : "reason");
  entries[1].value = argument;
  Object prototype = realm_intrinsic_default_prototype(agent.heap.get(agent_current_realm(agent)).intrinsics,
                                                       PrototypeIntrinsicId::ObjectPrototype);
  AllocResult<BaseIndex<ObjectRecord>> object = object_create_with_property_list(agent, prototype, entries);
  // Running out of storage becomes a thrown error value, which the allSettled branch below turns
  // into a rejection of the group's promise.
  if (!object.ok()) return Thrown{storage_failure_error(agent, object.error())};
  return Object::make(Tag::Object, object.value().raw()).value();
}

}  // namespace

BaseIndex<PromiseGroupRecord> heap_push_promise_group(Heap& heap, Object values, std::uint32_t promise,
                                                      PromiseGroupKind kind) {
  PromiseGroupRecord r;
  r.values = values.handle();
  r.promise = promise;
  // The initial 1 stands for the end of the input, so a call whose input is empty still has one
  // step to count down and completes on it.
  r.remaining = 1;
  r.kind = static_cast<std::uint8_t>(kind);
  return heap_push_counted(heap, r, kGroupCounted, "PromiseGroup");
}

void promise_group_settle_element(Agent& agent, BaseIndex<PromiseGroupRecord> group, std::uint32_t index,
                                  Value value) {
  Heap& heap = agent.heap;
  std::uint32_t values = heap.get(group).values;
  if (values == 0 || heap.slot_of(HeapKind::Arrays, values) >= heap.arrays.size()) engine_fatal("Invalid Array reference");
  const ElementsVector& v = heap.get(BaseIndex<ArrayRecord>::from_raw(values)).elements;
  // The write below goes straight into element storage and cannot grow the array, so the index
  // must lie within both the length and the reserved slots.
  if (index >= v.length || index >= array_reserved_slots(heap, v)) engine_fatal("Invalid Array reference");
  elements_get_mut(heap.elements, v)[index] = value;
  // Counting comes after the store because this step may complete the group, hand the array to the
  // promise and pop the record.
  promise_group_count_down(agent, group);
}

void promise_group_count_down(Agent& agent, BaseIndex<PromiseGroupRecord> group) {
  Heap& heap = agent.heap;
  PromiseGroupRecord& r = heap.get(group);
  std::uint32_t before = r.remaining;
  if (before > 0) r.remaining = before - 1;
  // From 3 the count becomes 2 and the call ends here; from 1 it becomes 0 and the group completes
  // below.
  if (before >= 2) return;
  // Promise, values and kind are copied out of the record first: dropping the finished tail may
  // pop this very record and leave `r` dangling.
  std::uint32_t promise = r.promise;
  Object values = Object::make(Tag::Array, r.values);
  bool any = r.kind == static_cast<std::uint8_t>(PromiseGroupKind::Any);
  promise_group_drop_finished_tail(heap);
  if (!any) {
    promise_resolve_function_call(agent, promise, values.value(), true);
    return;
  }
  RootScope scope(agent);
  // Building the AggregateError allocates, so the promise is rooted across it and its handle read
  // back for the rejection.
  ScopedIndex promise_root = scoped_root_promise(agent, promise);
  Value error = aggregate_error_with_errors(agent, values);
  promise_capability_reject(agent, PromiseCapability{scoped_get_single(agent, promise_root, kPromiseTag), true}, error);
}

void promise_group_element_reaction(Agent& agent, std::uint32_t group, std::uint32_t index, ReactionType type,
                                    Value argument) {
  auto g = BaseIndex<PromiseGroupRecord>::from_raw(group);
  const PromiseGroupRecord& r = agent.heap.get(g);
  // The true flag makes a rejection respect the already-resolved mark, so a second rejected
  // element of Promise.all changes nothing.
  PromiseCapability capability{r.promise, true};
  switch (static_cast<PromiseGroupKind>(r.kind)) {
    case PromiseGroupKind::All:
      if (type == ReactionType::Fulfil) {
        promise_group_settle_element(agent, g, index, argument);
      } else {
        promise_capability_reject(agent, capability, argument);
      }
      return;
    case PromiseGroupKind::AllSettled: {
      RootScope scope(agent);
      ScopedIndex group_root = scoped_root_single(agent, static_cast<std::uint8_t>(RootKind::PromiseGroup), group);
      Completion<Value> settled = settlement_object(agent, type, argument);
      // The settlement object was allocated since `r` and `capability` were read, so from here on
      // the group and its promise are looked up again through the root.
      g = BaseIndex<PromiseGroupRecord>::from_raw(
          scoped_get_single(agent, group_root, static_cast<std::uint8_t>(RootKind::PromiseGroup)));
      if (settled.is_throw()) {
        promise_capability_reject(agent, PromiseCapability{agent.heap.get(g).promise, true}, settled.error().value);
        return;
      }
      promise_group_settle_element(agent, g, index, settled.value());
      return;
    }
    case PromiseGroupKind::Any:
      // The mirror image of All: a fulfilment decides the promise at once, while a rejection
      // reason is stored and counted towards the AggregateError.
      if (type == ReactionType::Fulfil) {
        promise_resolve_function_call(agent, capability.promise, argument, true);
      } else {
        promise_group_settle_element(agent, g, index, argument);
      }
      return;
  }
  fatal_unreachable();
}

// Only the end of the vector shrinks, because records are addressed by index and a gap would shift
// the later ones. Remaining counts of 2, 0, 0 lose the last two records; counts of 0, 1 lose none
// until the last group finishes.
void promise_group_drop_finished_tail(Heap& heap) {
  while (heap.promise_groups.size() > 0 && heap.promise_groups.back().remaining == 0) heap.promise_groups.pop_back();
}

Value aggregate_error_with_errors(Agent& agent, Object errors) {
  RootScope scope(agent);
  ScopedIndex errors_root = scoped_root_object(agent, errors);
  Value error = create_error_object(agent.heap, error_record_in_running_realm(agent, ErrorKind::AggregateError, Value()));
  ScopedIndex error_root = scoped_root_object(agent, Object::make(error.tag(), error.handle()));
  Object e = scoped_object_get(agent, error_root);
  error_define_hidden_property(agent, e, "errors", scoped_object_get(agent, errors_root).value());
  return scoped_object_get(agent, error_root).value();
}

}  // namespace kelvo
