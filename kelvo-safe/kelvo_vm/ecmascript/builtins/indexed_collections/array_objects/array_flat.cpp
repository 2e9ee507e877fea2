// Array.prototype.flat and flatMap over FlattenIntoArray.
#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_method_support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"

namespace kelvo {

namespace behaviours {

// Undefined depth means one level; anything else goes through `array_integer_argument`, which may
// run user code or throw. The argument is rooted before `to_object`, and the receiver is reached
// through its root `o` once that conversion is done.
Completion<Value> Array_prototype_flat(Agent& agent, Value this_value, ArgumentsList arguments) {
  RootScope scope(agent);
  RootWord depth_root = scoped_root_value_word(agent, argument_at(arguments, 0));
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  double depth = 1;
  if (Value d = scoped_value_get(agent, depth_root); !d.is_undefined()) {
    QW_TRY(n, array_integer_argument(agent, d));
    // Maps the integer to a level count: `flat(2)` gives 2.0, `flat(-3)` gives 0 and so spreads
    // nothing, and INT64_MAX is taken as infinity, so nesting is followed without a bound.
    depth = n == INT64_MAX ? std::numeric_limits<double>::infinity() : n < 0 ? 0.0 : static_cast<double>(n);
  }
  QW_TRY(created, array_species_create(agent, scoped_object_get(agent, o), 0));
  ScopedIndex a = scoped_root_object(agent, Object::make(created.tag(), created.handle()));
  QW_TRY_VOID(flatten_into_array(agent, a, o, length, 0, depth));
  return scoped_object_get(agent, a).value();
}

Completion<Value> Array_prototype_flatMap(Agent& agent, Value this_value, ArgumentsList arguments) {
  RootScope scope(agent);
  RootWord mapper = scoped_root_value_word(agent, argument_at(arguments, 0));
  RootWord this_arg = scoped_root_value_word(agent, argument_at(arguments, 1));
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  // Tested after the length read, so an error thrown by a `length` getter wins over this
  // TypeError, and before the species create, so a bad mapper never causes a result object to be
  // made.
  if (!value_to_callable(agent, scoped_value_get(agent, mapper))) {
    return Thrown{array_type_error(agent, "Mapper function is not callable")};
  }
  QW_TRY(created, array_species_create(agent, scoped_object_get(agent, o), 0));
  ScopedIndex a = scoped_root_object(agent, Object::make(created.tag(), created.handle()));
  // Built from the roots only after the species create, which can run a user constructor. Depth 1
  // spreads just the array each mapper call returns: `[1, 2].flatMap(x => [x, [x]])` gives `[1,
  // [1], 2, [2]]`.
  FlattenMapper map{scoped_value_get(agent, mapper), scoped_value_get(agent, this_arg)};
  QW_TRY_VOID(flatten_into_array(agent, a, o, length, 0, 1, map));
  return scoped_object_get(agent, a).value();
}

}  // namespace behaviours

}  // namespace kelvo
