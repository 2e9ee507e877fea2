/*
 * Answers the Number predicates and builds Number values and wrapper objects. The predicates test
 * the tag first and look at the double only for other encodings, so they convert nothing and run
 * no script. The constructor takes the opposite path: it converts its argument, which may run
 * script, then reads the prototype, which may run script again, and only then allocates the
 * wrapper. Values needed after either step are kept in roots.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/numbers_and_dates/number_objects/number_constructor.h"

#include <cmath>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// The finite test is needed because truncating an infinity gives the same infinity: 3.0 passes,
// 3.5 fails, and an infinity fails here rather than passing as integral.
bool is_integral(double d) { return std::isfinite(d) && std::trunc(d) == d; }

// A missing argument reads as undefined, which is not a Number, so each predicate called without
// arguments answers false.
Value argument(ArgumentsList arguments, std::size_t i) {
  return i < arguments.size() ? arguments[i] : Value::undefined();
}

}  // namespace

// An integral value inside the safe range is always an Integer, so of the
// other encodings only the doubles need a look.
bool number_is_finite(const Heap& heap, Value v) {
  if (!v.is_number()) return false;
  return v.tag() == Tag::Integer || std::isfinite(number_to_f64(heap, v));
}

bool number_is_integer(const Heap& heap, Value v) {
  if (!v.is_number()) return false;
  return v.tag() == Tag::Integer || is_integral(number_to_f64(heap, v));
}

bool number_is_nan(const Heap& heap, Value v) {
  return v.is_number() && v.tag() != Tag::Integer && std::isnan(number_to_f64(heap, v));
}

bool number_is_safe_integer(const Heap& heap, Value v) {
  if (!v.is_number()) return false;
  if (v.tag() == Tag::Integer) return true;
  double d = number_to_f64(heap, v);
  return is_integral(d) && std::fabs(d) <= static_cast<double>(kMaxSafeInteger);
}

namespace behaviours {

// With no argument the result is 0, while an explicit undefined goes through the conversion and
// gives NaN. Without a new target the bare Number is returned and no object is made.
Completion<Value> Number_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  // The conversion may run script and collect: the new target is read back.
  RootScope scope(agent);
  std::optional<ScopedIndex> target_root;
  if (!new_target.is_none()) target_root = scoped_root_object(agent, new_target);
  Value n = Value::integer(0);
  if (!arguments.empty()) {
    QW_TRY(primitive, value_to_primitive(agent, arguments[0], PreferredType::Number));
    // Tested after the conversion to a primitive, since an object may yield a BigInt; the general
    // ToNumber throws a TypeError for one, whereas Number(10n) must give 10.
    if (primitive.is_bigint()) {
      n = bigint_to_number(agent.heap, primitive);
    } else {
      QW_TRY(number, to_number_primitive(agent, primitive));
      n = number;
    }
  }
  if (!target_root) return n;
  // The number may live on the heap, and reading "prototype" may run a getter and collect, so it
  // is rooted first.
  RootWord n_root = scoped_root_value_word(agent, n);
  new_target = scoped_object_take(agent, *target_root);
  QW_TRY(prototype, get_prototype_from_constructor(agent, new_target, PrototypeIntrinsicId::NumberPrototype));
  Object wrapper = ordinary_create_from_constructor(agent, PrototypeIntrinsicId::NumberPrototype, prototype);
  // The number is read back from its root only after the wrapper exists, so neither the getter nor
  // the allocation can leave a stale handle in the new record.
  agent.heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(wrapper.handle())).value = scoped_value_get(agent, n_root);
  return wrapper.value();
}

Completion<Value> Number_isFinite(Agent& agent, Value, ArgumentsList arguments) {
  return Value::boolean(number_is_finite(agent.heap, argument(arguments, 0)));
}

Completion<Value> Number_isInteger(Agent& agent, Value, ArgumentsList arguments) {
  return Value::boolean(number_is_integer(agent.heap, argument(arguments, 0)));
}

Completion<Value> Number_isNaN(Agent& agent, Value, ArgumentsList arguments) {
  return Value::boolean(number_is_nan(agent.heap, argument(arguments, 0)));
}

Completion<Value> Number_isSafeInteger(Agent& agent, Value, ArgumentsList arguments) {
  return Value::boolean(number_is_safe_integer(agent.heap, argument(arguments, 0)));
}

}  // namespace behaviours

}  // namespace kelvo
