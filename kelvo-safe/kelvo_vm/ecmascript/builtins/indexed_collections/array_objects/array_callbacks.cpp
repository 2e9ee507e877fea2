// Array.prototype.every, filter, forEach, map and some over one loop, and
// reduce and reduceRight over another; each method is a row of choices.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_method_support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"

namespace kelvo {

namespace {

// What the loop makes of each callback result.
enum class Collect : std::uint8_t {
  Nothing,      // forEach
  StopOnFalse,  // every
  StopOnTrue,   // some
  Mapped,       // map: the result at index k of the species array
  Kept,         // filter: the element when the result is truthy
};

struct CallbackMethod {
  const char* not_callable;
  Collect collect;
};

constexpr CallbackMethod kEvery{"Callback is not a function", Collect::StopOnFalse};
constexpr CallbackMethod kSome{"Callback function is not callable", Collect::StopOnTrue};
constexpr CallbackMethod kForEach{"Callback function is not a function", Collect::Nothing};
constexpr CallbackMethod kMap{"Callback function is not a function", Collect::Mapped};
constexpr CallbackMethod kFilter{"Callback function is not callable", Collect::Kept};

// Roots the callback as a function slot once it is known to be callable:
// none with the method's TypeError otherwise.
std::optional<ScopedIndex> callable_slot(Agent& agent, RootWord callback) {
  std::optional<CallableValue> f = value_to_callable(agent, scoped_value_get(agent, callback));
  if (!f) return std::nullopt;
  return scoped_value_set_object(agent, callback, Object::make(f->tag(), f->handle()));
}

// The element at k of the rooted receiver (`source` is its current
// handle, brought up to date when the lookup ran user code): none when
// absent.
Completion<std::optional<Value>> present_element(Agent& agent, ScopedIndex o, Object& source, std::uint64_t k) {
  if (std::optional<Value> slot = array_present_slot(agent.heap, source, k)) return slot;
  QW_TRY(present, object_get_if_present(agent, source, k));
  source = scoped_object_get(agent, o);
  return present;
}

// The slot of element k of an Array with no element entries, within its
// length and reserved storage: null otherwise.
Value* stored_slot(Heap& heap, Object array, std::uint64_t k) {
  const ElementsVector& v = heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle())).elements;
  if (k >= v.length) return nullptr;
  Value* slot = elements_try_slot(heap.elements, v.cls, v.index, static_cast<std::uint32_t>(k));
  if (slot == nullptr || descriptor_has_bit(heap.elements.values(v.cls), v.index)) return nullptr;
  return slot;
}

// A rooted object or value of a loop, read from its root again only after
// a collection (handles move only there).
template <class Root, class Held, Held (*Read)(Agent&, Root)>
class CollectionRead {
 public:
  CollectionRead(Agent& agent, Root root) : agent_(agent), root_(root) {}
  Held get() {
    if (agent_.collection_count != read_at_) [[unlikely]] {
      held_ = Read(agent_, root_);
      read_at_ = agent_.collection_count;
    }
    return held_;
  }

 private:
  Agent& agent_;
  Root root_;
  Held held_{};
  std::uint64_t read_at_ = ~std::uint64_t{0};
};
using ObjectRead = CollectionRead<ScopedIndex, Object, scoped_object_get>;
using ValueRead = CollectionRead<RootWord, Value, scoped_value_get>;

Completion<Value> callback_loop(Agent& agent, Value this_value, ArgumentsList arguments, const CallbackMethod& method) {
  RootScope scope(agent);
  RootWord callback = scoped_root_value_word(agent, argument_at(arguments, 0));
  RootWord this_arg = scoped_root_value_word(agent, argument_at(arguments, 1));
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  std::optional<ScopedIndex> callee = callable_slot(agent, callback);
  if (!callee) return Thrown{array_type_error(agent, method.not_callable)};
  ScopedIndex a;
  // map's result made by %Array% itself: no user code can see it before
  // the method returns, so a result within its reserved storage is stored
  // into its slot as it stands (the define would find a plain writable
  // element there).
  bool plain_target = false;
  if (method.collect == Collect::Mapped || method.collect == Collect::Kept) {
    QW_TRY(created, array_species_create(agent, scoped_object_get(agent, o),
                                         method.collect == Collect::Mapped ? length : 0, &plain_target));
    a = scoped_root_object(agent, Object::make(created.tag(), created.handle()));
    plain_target = plain_target && method.collect == Collect::Mapped && !agent.array_direct_paths_disabled;
  }
  PreparedCall call = prepare_callback_call(agent, *callee);
  RootWord element_root = scoped_root_value_word(agent, Value::undefined());
  std::uint64_t to = 0;
  ObjectRead receiver(agent, o);
  ObjectRead target(agent, a);
  ValueRead this_read(agent, this_arg);
  for (std::uint64_t k = 0; k < length; ++k) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    Object source = receiver.get();
    // A stored element is present at k itself: the skip over holes and the
    // general lookup are for the others.
    std::optional<Value> present = array_present_slot(agent.heap, source, k);
    if (!present) {
      k = array_next_maybe_present(agent, source, k, length);
      if (k >= length) break;
      QW_TRY(found, present_element(agent, o, source, k));
      if (!found) continue;
      present = found;
    }
    if (method.collect == Collect::Kept) scoped_value_replace(agent, element_root, *present);
    // After the general lookup, which may have run user code.
    const Value index = k <= static_cast<std::uint64_t>(kMaxSafeInteger) ? Value::integer(static_cast<std::int64_t>(k))
                                                                         : number_from_u64(agent.heap, k);
    Value call_arguments[3] = {*present, index, receiver.get().value()};
    QW_TRY(result, call_prepared_callback(agent, call, this_read.get(), call_arguments));
    switch (method.collect) {
      case Collect::Nothing:
        break;
      case Collect::StopOnFalse:
        if (!to_boolean(agent.heap, result)) return Value::boolean(false);
        break;
      case Collect::StopOnTrue:
        if (to_boolean(agent.heap, result)) return Value::boolean(true);
        break;
      case Collect::Mapped:
        if (plain_target) {
          if (Value* slot = stored_slot(agent.heap, target.get(), k)) {
            *slot = result;
            break;
          }
        }
        QW_TRY_VOID(rooted_write_result(agent, a, target.get(), k, result));
        break;
      case Collect::Kept:
        if (to_boolean(agent.heap, result)) {
          QW_TRY_VOID(rooted_write_result(agent, a, target.get(), to, scoped_value_get(agent, element_root)));
          ++to;
        }
        break;
    }
  }
  switch (method.collect) {
    case Collect::StopOnFalse:
      return Value::boolean(true);
    case Collect::StopOnTrue:
      return Value::boolean(false);
    case Collect::Mapped:
    case Collect::Kept:
      return scoped_object_get(agent, a).value();
    case Collect::Nothing:
      break;
  }
  return Value::undefined();
}

Completion<Value> reduce_loop(Agent& agent, Value this_value, ArgumentsList arguments, bool from_right) {
  RootScope scope(agent);
  RootWord callback = scoped_root_value_word(agent, argument_at(arguments, 0));
  RootWord accumulator = scoped_root_value_word(agent, argument_at(arguments, 1));
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  std::optional<ScopedIndex> callee = callable_slot(agent, callback);
  if (!callee) return Thrown{array_type_error(agent, "Callback function is not a function")};
  const char* no_initial = "Array length is 0 and no initial value provided";
  if (length == 0 && arguments.size() < 2) return Thrown{array_type_error(agent, no_initial)};
  std::uint64_t i = 0;
  auto index_of = [&](std::uint64_t step) { return from_right ? length - 1 - step : step; };
  // The step of the next index that may be present (length when none).
  auto skip_absent = [&](std::uint64_t step) -> std::uint64_t {
    Object source = scoped_object_get(agent, o);
    if (!from_right) return array_next_maybe_present(agent, source, step, length);
    std::int64_t k = array_previous_maybe_present(agent, source, static_cast<std::int64_t>(length - 1 - step));
    return length - 1 - static_cast<std::uint64_t>(k);
  };
  if (arguments.size() < 2) {
    bool found = false;
    for (; i < length && !found; ++i) {
      if (auto e = array_loop_tick(agent)) return Thrown{*e};
      i = skip_absent(i);
      if (i >= length) break;
      QW_TRY(present, object_get_if_present(agent, scoped_object_get(agent, o), index_of(i)));
      if (!present) continue;
      scoped_value_replace(agent, accumulator, *present);
      found = true;
    }
    if (!found) return Thrown{array_type_error(agent, no_initial)};
  }
  PreparedCall call = prepare_callback_call(agent, *callee);
  ObjectRead receiver(agent, o);
  for (; i < length; ++i) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    std::uint64_t k = index_of(i);
    Object source = receiver.get();
    std::optional<Value> present = array_present_slot(agent.heap, source, k);
    if (!present) {
      i = skip_absent(i);
      if (i >= length) break;
      k = index_of(i);
      QW_TRY(found, present_element(agent, o, source, k));
      if (!found) continue;
      present = found;
    }
    Value call_arguments[4] = {scoped_value_get(agent, accumulator), *present, number_from_u64(agent.heap, k),
                               source.value()};
    QW_TRY(result, call_prepared_callback(agent, call, Value::undefined(), call_arguments));
    scoped_value_replace(agent, accumulator, result);
  }
  return scoped_value_get(agent, accumulator);
}

}  // namespace

namespace behaviours {

Completion<Value> Array_prototype_every(Agent& agent, Value this_value, ArgumentsList arguments) {
  return callback_loop(agent, this_value, arguments, kEvery);
}

Completion<Value> Array_prototype_some(Agent& agent, Value this_value, ArgumentsList arguments) {
  return callback_loop(agent, this_value, arguments, kSome);
}

Completion<Value> Array_prototype_forEach(Agent& agent, Value this_value, ArgumentsList arguments) {
  return callback_loop(agent, this_value, arguments, kForEach);
}

Completion<Value> Array_prototype_map(Agent& agent, Value this_value, ArgumentsList arguments) {
  return callback_loop(agent, this_value, arguments, kMap);
}

Completion<Value> Array_prototype_filter(Agent& agent, Value this_value, ArgumentsList arguments) {
  return callback_loop(agent, this_value, arguments, kFilter);
}

Completion<Value> Array_prototype_reduce(Agent& agent, Value this_value, ArgumentsList arguments) {
  return reduce_loop(agent, this_value, arguments, false);
}

Completion<Value> Array_prototype_reduceRight(Agent& agent, Value this_value, ArgumentsList arguments) {
  return reduce_loop(agent, this_value, arguments, true);
}

}  // namespace behaviours

}  // namespace kelvo
