/*
 * Implements the functions of the Math object on tagged values. Most one-argument functions go
 * through unary, which applies ToNumber and then an operation; transcendental adds a step that
 * answers special values before calling the C++ library. Functions with several arguments first
 * try a path for plain numbers and otherwise root what is still needed, because converting an
 * object may run script and collect. The numeric cores such as math_hypot_of and math_imul_of take
 * converted input, so they run no user code.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/numbers_and_dates/math_object.h"

#include <bit>
#include <cmath>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_protocol.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/numbers_and_dates/math_sum_precise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// A missing argument reads as undefined, which ToNumber turns into NaN, so a call such as
// Math.abs() answers NaN.
Value argument(ArgumentsList arguments, std::size_t i) {
  return i < arguments.size() ? arguments[i] : Value::undefined();
}

Value infinity(Heap& heap, bool negative) { return number_from_f64(heap, negative ? -INFINITY : INFINITY); }

// A one-argument function: the argument through ToNumber, then `op` on the
// converted Number (answered unchanged where the operation says so).
template <class Op>
Completion<Value> unary(Agent& agent, ArgumentsList arguments, Op op) {
  Value x = argument(arguments, 0);
  // Values that already are numbers skip the conversion. Nothing needs a root, as the one argument
  // is not used again after being converted.
  if (!x.is_number()) {
    QW_TRY(n, to_number(agent, x));
    x = n;
  }
  return op(agent.heap, x, number_to_f64(agent.heap, x));
}

// The double library functions whose special values are answered first.
template <class Special, class Library>
Completion<Value> transcendental(Agent& agent, ArgumentsList arguments, Special special, Library library) {
  // The special step receives both the Value and its double, so it can return the argument itself.
  // That keeps the sign of -0 and avoids building a new number; an empty optional means the
  // library decides.
  return unary(agent, arguments, [&](Heap& heap, Value v, double x) -> Value {
    if (std::optional<Value> answer = special(heap, v, x)) return *answer;
    return number_from_f64(heap, library(x));
  });
}

// NaN, +-0 and +-Infinity as given.
bool is_nan_zero_or_infinite(double x) { return std::isnan(x) || x == 0 || std::isinf(x); }

// Math.log, log10 and log2: the special values they share.
std::optional<Value> logarithm_special(Heap& heap, Value v, double x) {
  // The order matters: zero is tested before the sign bit, because -0 has that bit set but must
  // give -Infinity, not NaN. Negative numbers, -Infinity included, then fall to the sign test.
  if (std::isnan(x) || x == INFINITY) return v;
  if (x == 1) return Value::integer(0);
  if (x == 0) return infinity(heap, true);
  if (std::signbit(x)) return kNaN;
  return std::nullopt;
}

// ToUint32's bits of a converted Number.
std::uint32_t uint32_bits(const Heap& heap, Value v) {
  // The cast keeps the low 32 bits, so -1 becomes 0xFFFFFFFF. Other numbers take the route through
  // double and modular reduction.
  if (v.tag() == Tag::Integer) return static_cast<std::uint32_t>(v.int_payload());
  return static_cast<std::uint32_t>(to_integer_modular(number_to_f64(heap, v)));
}

// The running state of Math.max / Math.min: the extreme double seen so far
// (negative zero below +0) and whether a NaN was seen.
struct Extreme {
  bool max;
  // Starts at the infinity that loses against everything, so the first ordinary number replaces
  // it.
  double best;
  // Once set it stays set and decides the result, whatever values follow.
  bool nan = false;

  explicit Extreme(bool is_max) : max(is_max), best(is_max ? -INFINITY : INFINITY) {}
  // Plain comparison treats the two zeros as equal, so ties at zero are settled by the sign bit.
  // For max, -0 followed by +0 fails x > best but passes the zero test, leaving +0; min prefers -0
  // in the same way.
  void take(double x) {
    if (std::isnan(x)) {
      nan = true;
    } else if (max ? (x > best || (x == 0 && best == 0 && !std::signbit(x)))
                   : (x < best || (x == 0 && best == 0 && std::signbit(x)))) {
      best = x;
    }
  }
  Value result(Heap& heap) const { return nan ? kNaN : number_from_f64(heap, best); }
};

// The arguments from the first object on, rooted and converted with ToNumber
// in order (user code may run); the first error ends the call.
Completion<Value> extreme_continue(Agent& agent, ArgumentsList rest, Extreme state) {
  RootScope scope(agent);
  std::vector<RootWord> roots;
  roots.reserve(rest.size());
  // All remaining arguments are rooted before the first conversion, since a valueOf called for one
  // of them may collect while the others are still waiting.
  for (Value v : rest) roots.push_back(scoped_root_value_word(agent, v));
  for (RootWord r : roots) {
    QW_TRY(n, to_number(agent, scoped_value_get(agent, r)));
    // A NaN does not end the loop: later arguments must still be converted, because their side
    // effects and errors are visible to the script.
    state.take(number_to_f64(agent.heap, n));
  }
  return state.result(agent.heap);
}

// Three stages of rising cost: all numbers, primitives that need converting, and objects that may
// run script. Arguments are converted from left to right throughout.
Completion<Value> math_extreme(Agent& agent, ArgumentsList arguments, bool max) {
  // With no arguments the answer is the starting value of the search, so max doubles as the
  // negative flag: Math.max() is -Infinity and Math.min() is Infinity.
  if (arguments.empty()) return infinity(agent.heap, max);
  bool all_numbers = true;
  for (Value v : arguments) all_numbers = all_numbers && v.is_number();
  // The results are dereferenced without a test, which relies on the list being non-empty and
  // holding nothing but numbers, as checked above.
  if (all_numbers) return max ? *number_max(agent.heap, arguments) : *number_min(agent.heap, arguments);
  Extreme state(max);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    Value v = arguments[i];
    // Hands over the unconverted tail together with the state so far. For max(1, "5", obj, 2), the
    // state holds 5 and the tail is obj and 2, so nothing is converted twice.
    if (v.is_object()) return extreme_continue(agent, arguments.subspan(i), state);
    QW_TRY(n, to_number_primitive(agent, v));
    state.take(number_to_f64(agent.heap, n));
  }
  return state.result(agent.heap);
}

}  // namespace

// Infinity wins over NaN wherever it stands, so it returns at once while a NaN is merely noted
// until the scan is complete. The same scan finds the largest magnitude, which is needed if the
// squares leave the range of a double.
Value math_hypot_of(Heap& heap, const double* values, std::size_t count) {
  bool nan = false;
  double largest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    double x = values[i];
    if (std::isinf(x)) return infinity(heap, false);
    if (std::isnan(x)) nan = true;
    // fmax ignores a NaN operand, so largest remains a usable number.
    largest = std::fmax(largest, std::fabs(x));
  }
  if (nan) return kNaN;
  // Covers an empty list and a list of zeros, gives +0 even for -0, and keeps the division by
  // largest below from dividing by zero.
  if (largest == 0) return Value::integer(0);
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    double square = values[i] * values[i];
    sum += square;
  }
  // For 3e200 and 4e200 the squares overflow. Divided by 4e200 they become 0.75 and 1, the squares
  // add up to 1.5625, the root is 1.25, and scaling back gives 5e200. Very small sums take the
  // same route because their squares have lost digits or vanished.
  if (std::isinf(sum) || sum < 0x1.0p-1000) {
    // Overflowed or underflowed squares: scale by the largest magnitude.
    double scaled = 0;
    for (std::size_t i = 0; i < count; ++i) {
      double q = values[i] / largest;
      double square = q * q;
      scaled += square;
    }
    return number_from_f64(heap, largest * std::sqrt(scaled));
  }
  return number_from_f64(heap, std::sqrt(sum));
}

// countl_zero is defined for zero and gives 32, so no special case is needed.
Value math_clz32_of(const Heap& heap, Value x) { return Value::integer(std::countl_zero(uint32_bits(heap, x))); }

// Multiplying as unsigned makes overflow wrap modulo 2^32 instead of being undefined. For
// 0xFFFFFFFF and 5 the product is 0xFFFFFFFB, which reads as -5 once cast to signed.
Value math_imul_of(const Heap& heap, Value x, Value y) {
  std::uint32_t product = uint32_bits(heap, x) * uint32_bits(heap, y);
  return Value::integer(static_cast<std::int32_t>(product));
}

Value math_atan2_of(Heap& heap, double y, double x) { return number_from_f64(heap, std::atan2(y, x)); }

namespace behaviours {

// --- The basic functions ------------------------------------------------------

#define QW_MATH_NUMBER_OP(name, op)                                                       \
  Completion<Value> name(Agent& agent, Value, ArgumentsList arguments) {                  \
    return unary(agent, arguments, [](Heap& heap, Value v, double) { return op(heap, v); }); \
  }
// These operations take the Value and ignore the double from unary, so special values are left to
// the number functions named here.
QW_MATH_NUMBER_OP(Math_abs, number_abs)
QW_MATH_NUMBER_OP(Math_ceil, number_ceil)
QW_MATH_NUMBER_OP(Math_floor, number_floor)
QW_MATH_NUMBER_OP(Math_round, number_round)
QW_MATH_NUMBER_OP(Math_sign, number_sign)
QW_MATH_NUMBER_OP(Math_sqrt, number_sqrt)
QW_MATH_NUMBER_OP(Math_sin, number_sin)
QW_MATH_NUMBER_OP(Math_cos, number_cos)
QW_MATH_NUMBER_OP(Math_trunc, number_trunc)
#undef QW_MATH_NUMBER_OP

Completion<Value> Math_max(Agent& agent, Value, ArgumentsList arguments) { return math_extreme(agent, arguments, true); }
Completion<Value> Math_min(Agent& agent, Value, ArgumentsList arguments) { return math_extreme(agent, arguments, false); }

Completion<Value> Math_pow(Agent& agent, Value, ArgumentsList arguments) {
  Value base = argument(arguments, 0);
  Value exponent = argument(arguments, 1);
  if (base.is_number() && exponent.is_number()) return number_exponentiate(agent.heap, base, exponent);
  // Converting primitives calls no user code, so this path works without a root scope. The base is
  // converted first, so its error is the one reported if both fail.
  if (!base.is_object() && !exponent.is_object()) {
    QW_TRY(b, to_number_primitive(agent, base));
    QW_TRY(e, to_number_primitive(agent, exponent));
    return number_exponentiate(agent.heap, b, e);
  }
  RootScope scope(agent);
  // The exponent has to outlive the conversion of the base, which may run script, and is read back
  // from its root afterwards.
  RootWord exponent_root = scoped_root_value_word(agent, exponent);
  QW_TRY(b, to_number(agent, base));
  // The converted base is kept as a Value, which may refer to the heap, so it needs a root of its
  // own during the second conversion.
  RootWord base_root = scoped_root_value_word(agent, b);
  QW_TRY(e, to_number(agent, scoped_value_get(agent, exponent_root)));
  return number_exponentiate(agent.heap, scoped_value_get(agent, base_root), e);
}

Completion<Value> Math_random(Agent& agent, Value, ArgumentsList) {
  return number_from_f64(agent.heap, math_random_next(agent));
}

// --- The library functions ----------------------------------------------------

Completion<Value> Math_acos(Agent& agent, Value, ArgumentsList arguments) {
  // No value is singled out: std::acos itself yields NaN for NaN and outside -1 to 1, and +0 for
  // 1.
  return transcendental(
      agent, arguments, [](Heap&, Value, double) -> std::optional<Value> { return std::nullopt; },
      [](double x) { return std::acos(x); });
}

Completion<Value> Math_acosh(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(
      agent, arguments,
      [](Heap&, Value v, double x) -> std::optional<Value> {
        // Arguments below 1 are not listed, since std::acosh answers NaN for them.
        if (std::isnan(x) || x == INFINITY) return v;
        if (x == 1) return Value::integer(0);
        return std::nullopt;
      },
      [](double x) { return std::acosh(x); });
}

Completion<Value> Math_asin(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(
      agent, arguments,
      [](Heap&, Value v, double x) -> std::optional<Value> {
        // Returning the argument for zero preserves -0. The range test that follows answers NaN
        // without calling the library.
        if (std::isnan(x) || x == 0) return v;
        if (std::fabs(x) > 1) return kNaN;
        return std::nullopt;
      },
      [](double x) { return std::asin(x); });
}

Completion<Value> Math_asinh(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(
      agent, arguments,
      [](Heap&, Value v, double x) -> std::optional<Value> {
        if (is_nan_zero_or_infinite(x)) return v;
        return std::nullopt;
      },
      [](double x) { return std::asinh(x); });
}

Completion<Value> Math_atan(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(
      agent, arguments,
      [](Heap& heap, Value v, double x) -> std::optional<Value> {
        if (std::isnan(x) || x == 0) return v;
        // The limits at the infinities are plus and minus pi/2, written out as doubles.
        if (std::isinf(x)) return number_from_f64(heap, x > 0 ? 1.5707963267948966 : -1.5707963267948966);
        return std::nullopt;
      },
      [](double x) { return std::atan(x); });
}

Completion<Value> Math_atanh(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(
      agent, arguments,
      [](Heap& heap, Value v, double x) -> std::optional<Value> {
        if (std::isnan(x) || x == 0) return v;
        // Both ends must be answered before the formula below, which would divide by zero at 1 and
        // take the logarithm of zero at -1. For 0.5 the formula gives 0.5 * log1p(2), about
        // 0.5493.
        if (x == 1 || x == -1) return infinity(heap, x < 0);
        if (std::fabs(x) > 1) return kNaN;
        return std::nullopt;
      },
      [](double x) { return 0.5 * std::log1p(2 * x / (1 - x)); });
}

Completion<Value> Math_atan2(Agent& agent, Value, ArgumentsList arguments) {
  Value y = argument(arguments, 0);
  Value x = argument(arguments, 1);
  if (y.is_number() && x.is_number()) {
    return math_atan2_of(agent.heap, number_to_f64(agent.heap, y), number_to_f64(agent.heap, x));
  }
  RootScope scope(agent);
  RootWord x_root = scoped_root_value_word(agent, x);
  QW_TRY(ny, to_number(agent, y));
  // Reading y into a double at once means its Value need not survive the conversion of x; only x
  // has to be rooted.
  double yd = number_to_f64(agent.heap, ny);
  QW_TRY(nx, to_number(agent, scoped_value_get(agent, x_root)));
  return math_atan2_of(agent.heap, yd, number_to_f64(agent.heap, nx));
}

Completion<Value> Math_cbrt(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(
      agent, arguments,
      [](Heap&, Value v, double x) -> std::optional<Value> {
        if (is_nan_zero_or_infinite(x)) return v;
        return std::nullopt;
      },
      [](double x) { return std::cbrt(x); });
}

Completion<Value> Math_clz32(Agent& agent, Value, ArgumentsList arguments) {
  return unary(agent, arguments, [](Heap& heap, Value v, double) { return math_clz32_of(heap, v); });
}

Completion<Value> Math_cosh(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(
      agent, arguments,
      [](Heap& heap, Value, double x) -> std::optional<Value> {
        if (std::isnan(x)) return kNaN;
        // The function is even, so both infinities give +Infinity and both zeros give 1.
        if (std::isinf(x)) return infinity(heap, false);
        if (x == 0) return Value::integer(1);
        return std::nullopt;
      },
      [](double x) { return std::cosh(x); });
}

Completion<Value> Math_exp(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(
      agent, arguments,
      [](Heap&, Value v, double x) -> std::optional<Value> {
        if (std::isnan(x) || x == INFINITY) return v;
        if (x == 0) return Value::integer(1);
        if (x == -INFINITY) return Value::integer(0);
        return std::nullopt;
      },
      [](double x) { return std::exp(x); });
}

Completion<Value> Math_expm1(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(
      agent, arguments,
      [](Heap&, Value v, double x) -> std::optional<Value> {
        if (std::isnan(x) || x == 0 || x == INFINITY) return v;
        // As x falls, exp(x) - 1 approaches -1. Zero was returned unchanged above, which keeps -0.
        if (x == -INFINITY) return Value::integer(-1);
        return std::nullopt;
      },
      [](double x) { return std::expm1(x); });
}

Completion<Value> Math_fround(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(
      agent, arguments,
      [](Heap&, Value v, double x) -> std::optional<Value> {
        if (std::isnan(x)) return kNaN;
        if (x == 0 || std::isinf(x)) return v;
        // Other values are rounded to single precision and widened again: 5.05 becomes
        // 5.050000190734863.
        return std::nullopt;
      },
      [](double x) { return static_cast<double>(static_cast<float>(x)); });
}

// All arguments are converted before any arithmetic, so an error from a later argument is thrown
// even when an earlier one is Infinity and would already settle the result.
Completion<Value> Math_hypot(Agent& agent, Value, ArgumentsList arguments) {
  std::vector<double> values;
  values.reserve(arguments.size());
  bool all_numbers = true;
  for (Value v : arguments) all_numbers = all_numbers && v.is_number();
  if (all_numbers) {
    for (Value v : arguments) values.push_back(number_to_f64(agent.heap, v));
  } else {
    RootScope scope(agent);
    std::vector<RootWord> roots;
    roots.reserve(arguments.size());
    // Rooting the whole list first keeps the waiting arguments alive while an earlier one runs
    // script.
    for (Value v : arguments) roots.push_back(scoped_root_value_word(agent, v));
    for (RootWord r : roots) {
      QW_TRY(n, to_number(agent, scoped_value_get(agent, r)));
      values.push_back(number_to_f64(agent.heap, n));
    }
  }
  return math_hypot_of(agent.heap, values.data(), values.size());
}

Completion<Value> Math_imul(Agent& agent, Value, ArgumentsList arguments) {
  Value a = argument(arguments, 0);
  Value b = argument(arguments, 1);
  if (a.is_number() && b.is_number()) return math_imul_of(agent.heap, a, b);
  RootScope scope(agent);
  RootWord b_root = scoped_root_value_word(agent, b);
  QW_TRY(na, to_number(agent, a));
  // Reducing the first operand to its 32 bits right away leaves an inline integer, which needs no
  // root during the second conversion. uint32_bits returns the same bits when math_imul_of asks
  // again.
  Value low_a = Value::integer(uint32_bits(agent.heap, na));
  QW_TRY(nb, to_number(agent, scoped_value_get(agent, b_root)));
  return math_imul_of(agent.heap, low_a, nb);
}

Completion<Value> Math_log(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(agent, arguments, logarithm_special, [](double x) { return std::log(x); });
}

Completion<Value> Math_log10(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(agent, arguments, logarithm_special, [](double x) { return std::log10(x); });
}

Completion<Value> Math_log2(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(agent, arguments, logarithm_special, [](double x) { return std::log2(x); });
}

Completion<Value> Math_log1p(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(
      agent, arguments,
      [](Heap& heap, Value v, double x) -> std::optional<Value> {
        // Zero is passed through so that -0 keeps its sign. The tests below then separate the pole
        // at -1 from the undefined range under it.
        if (std::isnan(x) || x == 0 || x == INFINITY) return v;
        if (x == -1) return infinity(heap, true);
        if (x < -1) return kNaN;
        return std::nullopt;
      },
      [](double x) { return std::log1p(x); });
}

Completion<Value> Math_sinh(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(
      agent, arguments,
      [](Heap&, Value v, double x) -> std::optional<Value> {
        if (is_nan_zero_or_infinite(x)) return v;
        return std::nullopt;
      },
      [](double x) { return std::sinh(x); });
}

Completion<Value> Math_tan(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(
      agent, arguments,
      [](Heap&, Value v, double x) -> std::optional<Value> {
        if (std::isnan(x) || x == 0) return v;
        // The tangent has no limit at infinity, hence NaN, whereas tanh settles at 1 or -1.
        if (std::isinf(x)) return kNaN;
        return std::nullopt;
      },
      [](double x) { return std::tan(x); });
}

Completion<Value> Math_tanh(Agent& agent, Value, ArgumentsList arguments) {
  return transcendental(
      agent, arguments,
      [](Heap&, Value v, double x) -> std::optional<Value> {
        if (std::isnan(x) || x == 0) return v;
        if (std::isinf(x)) return Value::integer(x > 0 ? 1 : -1);
        return std::nullopt;
      },
      [](double x) { return std::tanh(x); });
}

// --- Math.sumPrecise ----------------------------------------------------------

Completion<Value> Math_sumPrecise(Agent& agent, Value, ArgumentsList arguments) {
  Value items = argument(arguments, 0);
  // Rejected before the iterator lookup, so undefined and null get this message rather than one
  // about a missing method.
  if (items.is_undefined() || items.is_null()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Argument cannot be converted into an object")};
  }
  QW_TRY(record, get_iterator_from_method(agent, items));
  if (record.next_method.is_none()) return Thrown{throw_not_a_function_error(agent)};
  RootScope scope(agent);
  ScopedIndex iterator_root = scoped_root_object(agent, record.iterator);
  // The next method is looked up once and rooted beside the iterator, because each step may run
  // script. The test above guarantees that it exists before it is dereferenced.
  ScopedIndex next_root = scoped_root_object(agent, Object::make(record.next_method.get()->tag(),
                                                                 record.next_method.get()->handle()));
  // Builds the error first and then closes the iterator with it, so the iterator can clean up when
  // the summation gives up early.
  auto close_with = [&](ErrorKind kind, std::string_view message) {
    Value error = error_from_static_message(agent, kind, message);
    return Thrown{iterator_close_with_error_scoped(agent, scoped_object_get(agent, iterator_root), error)};
  };
  ExactSum sum;
  for (std::uint64_t count = 0;; ++count) {
    // The record is rebuilt from the roots on each pass, since script run by the previous step may
    // have collected. The unchecked wrapper relies on next_method having been callable when it was
    // rooted.
    IteratorRecord current{scoped_object_get(agent, iterator_root),
                           OptionalFunction(CallableValue::unchecked(scoped_object_get(agent, next_root).value()))};
    // An error thrown by the iterator itself leaves directly, without close_with, because an
    // iterator that failed is not closed again.
    QW_TRY(step, iterator_next_result(agent, current));
    if (step.done) break;
    // count is the number of values already added, so kMaxSafeInteger values are accepted and the
    // next one is refused, before its type is looked at.
    if (count >= static_cast<std::uint64_t>(kMaxSafeInteger)) {
      return close_with(ErrorKind::RangeError, "Math.sumPrecise: too many values");
    }
    // Values are not converted: a numeric string such as "1" is an error here, unlike in Math.max.
    if (!step.value.is_number()) return close_with(ErrorKind::TypeError, "Iterator may only contain numbers");
    sum.add(number_to_f64(agent.heap, step.value));
  }
  return number_from_f64(agent.heap, sum.result());
}

}  // namespace behaviours

}  // namespace kelvo
