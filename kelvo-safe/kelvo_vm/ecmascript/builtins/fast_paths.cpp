#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"

#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/map_objects/map_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/set_objects/set_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/numbers_and_dates/number_objects/number_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

using Args = std::span<const Value>;

using UnaryNumberOp = Value (*)(Heap&, Value);

std::optional<Value> unary_number(Heap& heap, Args args, UnaryNumberOp op) {
  if (args.empty() || !args[0].is_number()) return std::nullopt;
  return op(heap, args[0]);
}

bool all_numbers(Args args) {
  for (Value v : args) {
    if (!v.is_number()) return false;
  }
  return true;
}

// The Number predicates: a missing argument gives false.
Value number_predicate(Heap& heap, Args args, bool (*test)(const Heap&, Value)) {
  return Value::boolean(!args.empty() && test(heap, args[0]));
}

// ToString or ToNumber of a primitive that no user code and no throw can
// come from.
std::optional<Value> convert_primitive(Agent& agent, Args args, bool to_text) {
  if (args.empty()) return to_text ? kEmptyString : Value::integer(0);
  Value v = args[0];
  // String(s) of a string is s.
  if (to_text && v.is_string()) return v;
  if (v.is_object() || v.tag() == Tag::Symbol || (!to_text && v.is_bigint())) return std::nullopt;
  Completion<Value> r = to_text ? to_string_primitive(agent, v) : to_number_primitive(agent, v);
  if (r.is_throw()) return std::nullopt;
  return r.value();
}

Value arg_or_undefined(Args args, std::size_t i) { return i < args.size() ? args[i] : Value::undefined(); }

// Undefined or an Integer: the position forms of the string fast paths.
bool absent_or_integer(Value v) { return v.is_undefined() || v.tag() == Tag::Integer; }

// The String.prototype methods with ids 25-35, for a string this and the
// argument forms no conversion is needed for.
std::optional<Value> string_fast_path(std::uint8_t id, Agent& agent, Value s, Args args) {
  Heap& heap = agent.heap;
  if (!s.is_string()) return std::nullopt;
  Value a0 = arg_or_undefined(args, 0), a1 = arg_or_undefined(args, 1);
  switch (id) {
    case 25: {
      if (a0.tag() != Tag::Integer || a0.int_payload() < 0) return std::nullopt;
      auto count = static_cast<std::uint64_t>(a0.int_payload());
      if (count == 0) return kEmptyString;
      std::uint64_t bytes = string_byte_len(heap, s);
      if (bytes == 0 || count == 1) return s;
      if (count > 4096 || bytes * count > 4096) return std::nullopt;
      return string_repeat(agent, s, count);
    }
    case 26:
    case 27: {
      if (a0.tag() != Tag::Integer || a0.int_payload() > 1024) return std::nullopt;
      Value filler;
      if (a1.is_undefined()) {
        filler = string_from_static(heap, " ");
      } else if (a1.is_string() && string_byte_len(heap, a1) <= 1024) {
        filler = a1;
      } else {
        return std::nullopt;
      }
      Completion<Value> r = string_pad(agent, s, a0.int_payload(), filler, id == 26);
      if (r.is_throw()) return std::nullopt;
      return r.value();
    }
    case 28:
    case 29:
      if (a0.tag() != Tag::Integer) return std::nullopt;
      return id == 28 ? string_char_code_at(heap, s, a0.int_payload()) : string_char_at(heap, s, a0.int_payload());
    case 30:
    case 31: {
      if (a0.tag() != Tag::Integer || !absent_or_integer(a1)) return std::nullopt;
      const bool end_given = !a1.is_undefined();
      const std::int64_t end = end_given ? a1.int_payload() : 0;
      return id == 30 ? string_slice(agent, s, a0.int_payload(), end_given, end)
                      : string_substring(agent, s, a0.int_payload(), end_given, end);
    }
    case 32:
    case 33:
    case 34:
    case 35: {
      if (!a0.is_string() || !absent_or_integer(a1)) return std::nullopt;
      std::uint64_t position = 0;
      if (a1.tag() == Tag::Integer && a1.int_payload() > 0) position = static_cast<std::uint64_t>(a1.int_payload());
      if (id == 32) {
        if (string_byte_len(heap, a0) == 0) return kTrue;
        return Value::boolean(string_matches_at(heap, s, a0, position));
      }
      if (id == 33) {
        if (a1.is_undefined()) position = ~std::uint64_t{0};
        return Value::boolean(string_ends_with(agent, s, a0, position));
      }
      if (id == 34) return string_index_of_value(agent, s, a0, position);
      position = std::min(position, string_utf16_len(heap, s));
      return Value::boolean(string_index_of(heap, s, a0, position).has_value());
    }
    default:
      return std::nullopt;
  }
}

// The double of an Integer or a SmallF64 in `d`: false for a heap Number
// (and every other value), which the general step reads.
bool inline_number(Value v, double& d) {
  if (v.tag() == Tag::Integer) {
    d = static_cast<double>(v.int_payload());
    return true;
  }
  if (v.tag() == Tag::SmallF64) {
    d = v.small_f64_value();
    return true;
  }
  return false;
}

// Math.abs, ceil and floor (ids 0 to 2) of an Integer or of an inline double
// with a fraction, and Math.max and min (ids 3 and 4) of two inline Numbers
// that differ, without the switch's call: the empty word leaves the case
// (NaN, zeros, integral doubles, equal operands, heap Numbers, other counts)
// to the switch.
Value math_fast_path(std::uint8_t id, Args args) {
  if (args.empty()) return Value();
  const Value a = args[0];
  if (id <= 2) {
    if (a.tag() == Tag::Integer) {
      if (id != 0) return a;
      return Value::integer(a.int_payload() < 0 ? -a.int_payload() : a.int_payload());
    }
    if (id == 0 || a.tag() != Tag::SmallF64) return Value();
    constexpr auto kMaxSafe = static_cast<double>(kMaxSafeInteger);
    const double x = a.small_f64_value();
    if (!(x > -kMaxSafe && x < kMaxSafe)) return Value();
    // Truncation is exact inside the safe range, so an integral x (-0 too)
    // shows as its own truncation.
    const auto t = static_cast<std::int64_t>(x);
    if (static_cast<double>(t) == x) return Value();
    // With a fraction, the ceiling is one above the truncation of a positive
    // x and the floor one below that of a negative x. The ceiling of one in
    // (-1, 0) is -0, left to the general step.
    const std::int64_t r = id == 1 ? t + (x > 0 ? 1 : 0) : t - (x < 0 ? 1 : 0);
    if (id == 1 && r == 0) return Value();
    return Value::integer(r);
  }
  if (args.size() != 2) return Value();
  double x = 0, y = 0;
  if (!inline_number(a, x) || !inline_number(args[1], y)) return Value();
  const bool max = id == 3;
  if (x > y) return max ? a : args[1];
  if (x < y) return max ? args[1] : a;
  return Value();
}

// Every id but charCodeAt's and charAt's, kept out of line so that those
// two, the commonest, do not pay for this switch's frame.
[[gnu::noinline]] std::optional<Value> other_fast_path_call(std::uint8_t id, Agent& agent, Value this_value, Args args) {
  Heap& heap = agent.heap;
  switch (id) {
    case 0: return unary_number(heap, args, &number_abs);
    case 1: return unary_number(heap, args, &number_ceil);
    case 2: return unary_number(heap, args, &number_floor);
    case 3:
      if (args.empty()) return number_from_f64(heap, -INFINITY);
      return all_numbers(args) ? number_max(heap, args) : std::nullopt;
    case 4:
      if (args.empty()) return number_from_f64(heap, INFINITY);
      return all_numbers(args) ? number_min(heap, args) : std::nullopt;
    case 5: return unary_number(heap, args, &number_round);
    case 6: return unary_number(heap, args, &number_sign);
    case 7: return unary_number(heap, args, &number_sqrt);
    case 8: return unary_number(heap, args, &number_trunc);
    case 9: return unary_number(heap, args, &number_sin);
    case 10: return unary_number(heap, args, &number_cos);
    case 11:
      if (args.size() < 2 || !args[0].is_number() || !args[1].is_number()) return std::nullopt;
      return number_exponentiate(heap, args[0], args[1]);
    case 12: return number_from_f64(heap, math_random_next(agent));
    case 13: return date_now_value(agent);
    case 14:
      if (args.empty() || !args[0].is_number()) return std::nullopt;
      return Value::boolean(args[0].tag() != Tag::Integer && std::isnan(number_to_f64(heap, args[0])));
    case 15:
      if (args.empty() || !args[0].is_number()) return std::nullopt;
      return Value::boolean(args[0].tag() == Tag::Integer || std::isfinite(number_to_f64(heap, args[0])));
    case 16: return number_predicate(heap, args, &number_is_finite);
    case 17: return number_predicate(heap, args, &number_is_integer);
    case 18: return number_predicate(heap, args, &number_is_nan);
    case 19: return number_predicate(heap, args, &number_is_safe_integer);
    case 21: return has_own_property_fast(agent, this_value, args);
    case 22: return convert_primitive(agent, args, true);
    case 23: return convert_primitive(agent, args, false);
    case 24: return number_to_fixed_fast(heap, this_value, args);
    case 25: case 26: case 27: case 30: case 31: case 32: case 33: case 34: case 35:
      return string_fast_path(id, agent, this_value, args);
    case 37: {
      // pop of an array with a writable length, through its direct path; a
      // throw declines so the builtin reports it. (push is answered before
      // this switch.)
      if (this_value.tag() != Tag::Array) return std::nullopt;
      if (!heap.get(BaseIndex<ArrayRecord>::from_raw(this_value.handle())).elements.length_writable) return std::nullopt;
      std::optional<Completion<Value>> r = array_pop_direct(agent, this_value);
      if (!r || r->is_throw()) return std::nullopt;
      return r->value();
    }
    case 38:
      if (args.empty()) return kFalse;
      if (args[0].tag() == Tag::Proxy) return std::nullopt;
      return Value::boolean(args[0].tag() == Tag::Array);
    case 39:
      if (this_value.tag() != Tag::Map) return std::nullopt;
      return map_get_fast(agent, Object::make(Tag::Map, this_value.handle()), argument_at(args, 0));
    case 40:
      if (this_value.tag() != Tag::Map) return std::nullopt;
      return Value::boolean(map_has_fast(agent, Object::make(Tag::Map, this_value.handle()), argument_at(args, 0)));
    case 41:
      if (this_value.tag() != Tag::Map) return std::nullopt;
      map_set_fast(agent, Object::make(Tag::Map, this_value.handle()), argument_at(args, 0), argument_at(args, 1));
      return this_value;
    case 42:
      if (this_value.tag() != Tag::Set) return std::nullopt;
      return Value::boolean(set_has_fast(agent, Object::make(Tag::Set, this_value.handle()), argument_at(args, 0)));
    case 43:
      if (this_value.tag() != Tag::Set) return std::nullopt;
      set_add_fast(agent, Object::make(Tag::Set, this_value.handle()), argument_at(args, 0));
      return this_value;
    default:
      // Other ids: the builtin runs.
      return std::nullopt;
  }
}

// The Math ids 0 to 4: their inline forms, else the switch. Out of line
// and entered by a tail call, so that the calls answered before it
// (charCodeAt, push) keep their small frame.
[[gnu::noinline]] Value math_or_other_fast_path(std::uint8_t id, Agent& agent, Value this_value, Args args) {
  if (const Value v = math_fast_path(id, args); !v.is_empty()) return v;
  return other_fast_path_call(id, agent, this_value, args).value_or(Value());
}

}  // namespace

Value builtin_fast_path_value(std::uint8_t id, Agent& agent, Value this_value, Args args) {
  if (id == 28 || id == 29) {
    // charCodeAt and charAt of an Integer position, without the other
    // string methods' argument forms.
    if (!this_value.is_string() || args.empty() || args[0].tag() != Tag::Integer) return Value();
    return id == 28 ? string_char_code_at(agent.heap, this_value, args[0].int_payload())
                    : string_char_at(agent.heap, this_value, args[0].int_payload());
  }
  if (id == 36) {
    // push of one value (length at most 2^32 - 4): array_push_direct's
    // one-value step, without its completion (a throw declines, so that the
    // builtin reports it).
    if (this_value.tag() != Tag::Array || args.size() != 1 ||
        agent.heap.get(BaseIndex<ArrayRecord>::from_raw(this_value.handle())).elements.length > 0xFFFFFFFCu) {
      return Value();
    }
    std::uint32_t new_length = 0;
    std::optional<AllocStatus> pushed =
        array_push_if_fast_settable(agent, Object::make(Tag::Array, this_value.handle()), args[0], new_length);
    if (!pushed || *pushed) return Value();
    return Value::integer(new_length);
  }
  if (id <= 4) return math_or_other_fast_path(id, agent, this_value, args);
  return other_fast_path_call(id, agent, this_value, args).value_or(Value());
}

double math_random_next(Agent& agent) {
  if (!agent.random_seeded) engine_fatal("the random state of this agent is not seeded");
  std::uint64_t t = agent.random_state[0];
  const std::uint64_t old_b = agent.random_state[1];
  t ^= t << 23;
  agent.random_state[0] = old_b;
  agent.random_state[1] = t ^ old_b ^ (t >> 17) ^ (old_b >> 26);
  return static_cast<double>((agent.random_state[1] + old_b) >> 11) * 0x1.0p-53;
}

void agent_seed_random(Agent& agent, std::uint64_t a, std::uint64_t b) {
  if (a == 0 && b == 0) a = 0x9E3779B97F4A7C15ull;
  agent.random_state = {a, b};
  agent.random_seeded = true;
}

}  // namespace kelvo
