/*
 * Turns a behaviour, a name and a length into a finished function record, with a backing object
 * where the function has properties of its own. A BuiltinFunctionBuilder gathers the prototype and
 * the property entries first; its build step writes the backing object and then passes the rest to
 * builtin_function_write, which fills the record. That writer also derives the fast-path id by
 * comparing the behaviour's routine with a fixed table. A property capacity must be set before
 * entries are pushed, and a backing object must exist before the build.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builders/builtin_function_builder.h"

#include <array>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"

namespace kelvo {

namespace {

namespace b = behaviours;

// The 42 plain behaviours with a direct call path, at their ids.
constexpr std::array<PlainBehaviour, 44> kFastPathBehaviours = {
    &b::Math_abs, &b::Math_ceil, &b::Math_floor, &b::Math_max, &b::Math_min, &b::Math_round, &b::Math_sign,
    &b::Math_sqrt, &b::Math_trunc, &b::Math_sin, &b::Math_cos, &b::Math_pow, &b::Math_random, &b::Date_now,
    &b::isNaN, &b::isFinite, &b::Number_isFinite, &b::Number_isInteger, &b::Number_isNaN, &b::Number_isSafeInteger,
    &b::Function_prototype_call, &b::Object_prototype_hasOwnProperty,
    nullptr, nullptr,  // 22 and 23 are the String and Number constructors
    &b::Number_prototype_toFixed, &b::String_prototype_repeat, &b::String_prototype_padStart,
    &b::String_prototype_padEnd, &b::String_prototype_charCodeAt, &b::String_prototype_charAt,
    &b::String_prototype_slice, &b::String_prototype_substring, &b::String_prototype_startsWith,
    &b::String_prototype_endsWith, &b::String_prototype_indexOf, &b::String_prototype_includes,
    &b::Array_prototype_push, &b::Array_prototype_pop, &b::Array_isArray, &b::Map_prototype_get,
    &b::Map_prototype_has, &b::Map_prototype_set, &b::Set_prototype_has, &b::Set_prototype_add,
};

}  // namespace

// Constructors are tested by themselves, against the two that have ids; the others leave at once
// with kNoFastPathId. Every other kind is searched for in the table, where the position is the id:
// Array_prototype_push is found at 36, while Array_prototype_map matches nothing and gets 44.
std::uint8_t builtin_behaviour_id(StoredBehaviour behaviour) {
  if (behaviour.kind == BehaviourKind::Constructor) {
    if (behaviour.routine == stored_constructor(&b::String_constructor).routine) return 22;
    if (behaviour.routine == stored_constructor(&b::Number_constructor).routine) return 23;
    return kNoFastPathId;
  }
  for (std::size_t id = 0; id < kFastPathBehaviours.size(); ++id) {
    // The null test passes over slots 22 and 23. They keep the later ids in place, so removing
    // them would shift Number_prototype_toFixed from 24 to 22.
    if (kFastPathBehaviours[id] != nullptr && stored_plain(kFastPathBehaviours[id]).routine == behaviour.routine) {
      return static_cast<std::uint8_t>(id);
    }
  }
  return kNoFastPathId;
}

// Only the routine is set by hand; the remaining fields keep the defaults of the record type. The
// fresh record is moved into the heap, and from then on it is reached through the returned handle.
BaseIndex<BuiltinFunctionRecord> builtin_function_alloc(Agent& agent) {
  BuiltinFunctionRecord fresh;
  fresh.behaviour = stored_plain(&b::function_prototype_returns_undefined).routine;
  return agent.heap.push(std::move(fresh));
}

// Overwrites each of the fields that builtin_function_alloc leaves at a starting value, so it
// serves reserved and freshly appended records alike.
std::uint8_t builtin_function_write(Agent& agent, BaseIndex<BuiltinFunctionRecord> function, StoredBehaviour behaviour,
                                    Value name, BaseIndex<RealmRecord> realm, BackingSlot backing, std::uint8_t length) {
  std::uint8_t id = builtin_behaviour_id(behaviour);
  intrinsic_mark_filled(agent.heap, HeapKind::BuiltinFunctions, function.raw());
  // The record is looked up after the fill mark, which also works on the heap, and is then used
  // for plain assignments only.
  auto&& r = agent.heap.get(function);
  // The kind is stored beside the routine because the routine alone does not tell a constructor
  // from a plain function.
  r.behaviour_kind = static_cast<std::uint64_t>(behaviour.kind);
  r.behaviour = behaviour.routine;
  r.name = name;
  r.realm = realm;
  r.backing = backing;
  r.fast_path_id = id;
  r.length = length;
  return id;
}

BuiltinFunctionBuilder::BuiltinFunctionBuilder(Agent& agent, BaseIndex<RealmRecord> realm,
                                               BaseIndex<BuiltinFunctionRecord> function, StoredBehaviour behaviour,
                                               Value name, std::uint32_t length, BackingSlot backing)
    : agent_(agent), realm_(realm), function_(function), behaviour_(behaviour), name_(name), length_(length),
      backing_(backing) {}

// The record has no field for a prototype, so one that differs from %Function.prototype% needs a
// backing object to hold it. Passing %Function.prototype% itself creates none, and build() then
// stops unless one comes from the constructor argument or from with_property_capacity.
BuiltinFunctionBuilder& BuiltinFunctionBuilder::with_prototype(Object prototype) {
  const RealmIntrinsics& in = agent_.heap.get(realm_).intrinsics;
  if (prototype != intrinsic_function(in, IntrinsicFunction::FunctionPrototype) && backing_.is_none()) {
    backing_ = heap_push_object_record(agent_.heap);
  }
  prototype_ = prototype;
  return *this;
}

// Must come before the first push. A second call replaces the list, and entries pushed until then
// are lost.
BuiltinFunctionBuilder& BuiltinFunctionBuilder::with_property_capacity(std::uint32_t n) {
  if (backing_.is_none()) backing_ = heap_push_object_record(agent_.heap);
  // Two slots are added for "length" and "name": a request for 5 gives a list of 7, of which 5
  // remain for the caller.
  properties_.emplace(n + 2, "BuiltinFunctionBuilder::with_property_capacity value exceeded");
  properties_->push(data_entry(PropertyKey::from_value_unchecked(Value::small_string(*SmallString::from_text("length"))),
                               Value::integer(length_), PropertyAttributeCode::Fixed));
  // A function without a name still gets the property, holding kEmptyString; the record receives
  // name_ as it was given.
  properties_->push(data_entry(PropertyKey::from_value_unchecked(Value::small_string(*SmallString::from_text("name"))),
                               name_.is_empty() ? kEmptyString : name_, PropertyAttributeCode::Fixed));
  return *this;
}

// Entries keep the order of the calls and follow "length" and "name".
BuiltinFunctionBuilder& BuiltinFunctionBuilder::push(const IntrinsicPropertyEntry& entry) {
  if (!properties_) engine_fatal("BuiltinFunctionBuilder::with_property_capacity value exceeded");
  properties_->push(entry);
  return *this;
}

std::uint8_t BuiltinFunctionBuilder::build() {
  const RealmIntrinsics in = agent_.heap.get(realm_).intrinsics;
  Object function_prototype = intrinsic_function(in, IntrinsicFunction::FunctionPrototype);
  // Building without a backing object is a programming error and is fatal, not something to
  // recover from.
  if (backing_.is_none()) engine_fatal("Cannot create a BuiltinFunction backing object if a slot has not been defined");
  // With a backing object but no capacity call, the list is empty and the object gets neither
  // "length" nor "name" from here.
  if (!properties_) properties_.emplace(0);
  // The backing object is written before the record that refers to it. A prototype that was never
  // set falls back to %Function.prototype%.
  build_intrinsic_object(agent_, backing_.get(), prototype_.is_none() ? function_prototype : prototype_, *properties_,
                         true);
  // Clamped before the cast, which would otherwise wrap: a length of 300 is stored as 255 and not
  // as 44.
  return builtin_function_write(agent_, function_, behaviour_, name_, realm_, backing_,
                                static_cast<std::uint8_t>(length_ > 255 ? 255 : length_));
}

std::uint8_t build_builtin_function(BuiltinFunctionBuilder& builder) { return builder.build(); }

}  // namespace kelvo
