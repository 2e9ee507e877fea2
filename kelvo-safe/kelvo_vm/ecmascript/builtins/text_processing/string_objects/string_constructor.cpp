/*
 * Implements the String constructor and its static functions fromCharCode, fromCodePoint and raw.
 * Arguments that already have the right type take short paths; converting the others can run
 * script and collect, so values needed later are rooted first and read back afterwards. Longer
 * results are gathered as WTF-8 in an owned buffer, which can hold unpaired surrogates, and given
 * to the heap at the end. Surrogate units are appended one by one through wtf8_append_code_unit,
 * so that a high half followed by a low half becomes one character.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_constructor.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/global_object/uri_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/primitive_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

constexpr std::uint64_t kStringByteLimit = std::uint64_t{1} << 30;

// ToUint16 of a Number: the low bits of its modular 32-bit integer.
std::uint16_t number_to_uint16(const Heap& heap, Value n) {
  // Higher bits are dropped, not refused: 65601 is 0x10041 and gives 0x0041, and -1 gives 0xFFFF.
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(number_to_int32_bits(heap, n)));
}

// Roots the arguments, then converts each in order with ToNumber; the first
// error stops the loop.
Completion<std::vector<Value>> arguments_to_numbers(Agent& agent, ArgumentsList arguments) {
  std::vector<Value> numbers;
  numbers.reserve(arguments.size());
  bool all_numbers = true;
  for (Value v : arguments) all_numbers = all_numbers && v.is_number();
  // With nothing to convert no script can run, so the values are copied without roots. An empty
  // list also leaves here.
  if (all_numbers) {
    numbers.assign(arguments.begin(), arguments.end());
    return numbers;
  }
  RootScope scope(agent);
  std::vector<RootWord> roots;
  roots.reserve(arguments.size());
  // All arguments are rooted before the first conversion, as a valueOf called for one may collect
  // while the later ones still wait.
  for (Value v : arguments) roots.push_back(scoped_root_value_word(agent, v));
  std::vector<RootWord> converted;
  for (RootWord r : roots) {
    QW_TRY(n, to_number(agent, scoped_value_get(agent, r)));
    converted.push_back(scoped_root_value_word(agent, n));
  }
  // Heap numbers were rooted while later arguments converted.
  for (RootWord r : converted) numbers.push_back(scoped_value_get(agent, r));
  return numbers;
}

Thrown code_point_error(Agent& agent, std::string text) {
  text += " is not a valid code point";
  return Thrown{error_from_owned_message(agent, ErrorKind::RangeError, std::move(text))};
}

// "0x" and the 64-bit two's-complement form in uppercase hexadecimal,
// at least six digits.
std::string padded_hex(std::int64_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto bits = static_cast<std::uint64_t>(v);
  std::string digits;
  // The shift is on unsigned bits, so the loop also ends for negative input: -1 gives sixteen F
  // digits, while 1114112 gives 0x110000. Testing at the end yields one digit even for zero.
  do {
    digits.insert(digits.begin(), kHex[bits & 15]);
    bits >>= 4;
  } while (bits != 0);
  while (digits.size() < 6) digits.insert(digits.begin(), '0');
  return "0x" + digits;
}

// The shortest decimal that reads back as `d`, without exponent.
std::string plain_decimal(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  // Fixed notation of a double needs at most 327 characters (sign, "0." and 324 decimals), so the
  // conversion cannot run out of room and its error code is not consulted.
  char buffer[400];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
  return std::string(buffer, r.ptr);
}

Value one_code_point_string(std::uint32_t cp) {
  std::string bytes;
  wtf8_push_code_point(bytes, cp);
  // The result is dereferenced unchecked, which relies on the at most four bytes of one code point
  // fitting a small string. The caller keeps surrogates out.
  return Value::small_string(*SmallString::from_text(bytes));
}

}  // namespace

namespace {

// The string of `n` code units, `unit_at(i)` the i-th: units outside the
// surrogate range are whole characters, encoded in place, and a surrogate
// hands the rest to the pairing append.
template <class UnitAt>
Value string_from_unit_source(Heap& heap, std::size_t n, UnitAt unit_at) {
  std::string out;
  std::size_t i = 0;
  // A unit outside the surrogate range takes at most three bytes, so this is the upper bound for
  // the loop, and w needs no range check: 0x41 takes one byte, 0xE9 two and 0x20AC three.
  out.resize(n * 3);
  char* w = out.data();
  for (; i < n; ++i) {
    const std::uint32_t u = unit_at(i);
    if (u < 0x80) {
      *w++ = static_cast<char>(u);
    } else if (u < 0x800) {
      *w++ = static_cast<char>(0xC0 | (u >> 6));
      *w++ = static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0xD800 || u > 0xDFFF) {
      *w++ = static_cast<char>(0xE0 | (u >> 12));
      *w++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      *w++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // A surrogate may be half of a pair, and a pair is one four-byte sequence: 0xD83D and 0xDE00
      // together encode U+1F600. It cannot be written alone here.
      break;
    }
  }
  // The unused tail must go before the appends, which add at the end of the text. The loop below
  // resumes at the surrogate that stopped the first one, so unit_at is asked for that index twice
  // and must answer the same; without a surrogate it does nothing.
  out.resize(static_cast<std::size_t>(w - out.data()));
  for (; i < n; ++i) wtf8_append_code_unit(out, unit_at(i));
  return string_from_owned(heap, std::move(out));
}

}  // namespace

Value string_from_utf16_units(Heap& heap, std::span<const std::uint16_t> units) {
  return string_from_unit_source(heap, units.size(), [&](std::size_t i) { return units[i]; });
}

namespace behaviours {

Completion<Value> String_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  // The conversion may run script and collect: the new target is read back.
  RootScope scope(agent);
  std::optional<ScopedIndex> target_root;
  if (!new_target.is_none()) target_root = scoped_root_object(agent, new_target);
  Value s = kEmptyString;
  // The count is tested, not the value: String() is the empty string, but String(undefined) is
  // "undefined".
  if (!arguments.empty()) {
    Value v = arguments[0];
    // Only a plain call describes a symbol; under new it goes on to to_string, which throws a
    // TypeError.
    if (new_target.is_none() && v.tag() == Tag::Symbol) return symbol_descriptive_string(agent, v);
    if (v.is_string()) {
      s = v;
    } else {
      QW_TRY(converted, to_string(agent, v));
      s = converted;
    }
  }
  if (!target_root) return s;
  // Looking up the prototype can run a getter and collect, so the text is rooted before it.
  RootWord text = scoped_root_value_word(agent, s);
  new_target = scoped_object_take(agent, *target_root);
  QW_TRY(prototype, get_prototype_from_constructor(agent, new_target, PrototypeIntrinsicId::StringPrototype));
  Object wrapper = ordinary_create_from_constructor(agent, PrototypeIntrinsicId::StringPrototype, prototype);
  // The wrapper is created without its string, which is stored in its record here.
  agent.heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(wrapper.handle())).value = scoped_value_get(agent, text);
  return wrapper.value();
}

Completion<Value> String_fromCharCode(Agent& agent, Value, ArgumentsList arguments) {
  if (arguments.empty()) return kEmptyString;
  if (arguments.size() == 1) {
    Value v = arguments[0];
    if (!v.is_number()) {
      QW_TRY(n, to_number(agent, v));
      v = n;
    }
    return string_from_code_unit(number_to_uint16(agent.heap, v));
  }
  // Integer arguments (as many as apply passes) need no conversion: their
  // units go straight into the one text buffer.
  bool integers = true;
  for (Value v : arguments) integers = integers && v.tag() == Tag::Integer;
  if (integers) {
    return string_from_unit_source(agent.heap, arguments.size(),
                                   [&](std::size_t i) { return number_to_uint16(agent.heap, arguments[i]); });
  }
  // Every argument is converted before the first unit is taken, so an error in a late one ends the
  // call with no string built.
  QW_TRY(numbers, arguments_to_numbers(agent, arguments));
  std::vector<std::uint16_t> units;
  units.reserve(numbers.size());
  for (Value n : numbers) units.push_back(number_to_uint16(agent.heap, n));
  return string_from_utf16_units(agent.heap, units);
}

Completion<Value> String_fromCodePoint(Agent& agent, Value, ArgumentsList arguments) {
  if (arguments.empty()) return kEmptyString;
  if (arguments.size() == 1 && arguments[0].tag() == Tag::Integer) {
    std::int64_t v = arguments[0].int_payload();
    if (v < 0 || v > 0x10FFFF) return code_point_error(agent, std::to_string(v));
    // A lone surrogate is not a whole character and falls through to the general loop, which
    // appends it as a code unit.
    if (v < 0xD800 || v > 0xDFFF) return one_code_point_string(static_cast<std::uint32_t>(v));
  }
  QW_TRY(numbers, arguments_to_numbers(agent, arguments));
  std::string out;
  out.reserve(numbers.size() * 3);
  for (Value n : numbers) {
    std::uint32_t cp;
    if (n.tag() == Tag::Integer) {
      std::int64_t v = n.int_payload();
      if (v < 0 || v > 0x10FFFF) return code_point_error(agent, padded_hex(v));
      cp = static_cast<std::uint32_t>(v);
    } else {
      double d = number_to_f64(agent.heap, n);
      // One test refuses fractions, infinities and NaN, as NaN compares unequal to 0. It relies on
      // whole numbers in range carrying the Integer tag; a 65 held as a double would be refused.
      if (d != 0) return code_point_error(agent, plain_decimal(d));
      cp = 0;  // negative zero
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      // Two halves given as separate arguments join up: 0xD83D, 0xDE00 gives the same string as
      // 0x1F600.
      wtf8_append_code_unit(out, static_cast<std::uint16_t>(cp));
    } else {
      wtf8_push_code_point(out, cp);
    }
  }
  return string_from_owned(agent.heap, std::move(out));
}

Completion<Value> String_raw(Agent& agent, Value, ArgumentsList arguments) {
  RootScope scope(agent);
  std::vector<RootWord> substitutions;
  // Argument 0 is the template object, so substitutions[0] is argument 1 and follows literal 0.
  // They are rooted now because each step below can run script.
  for (std::size_t i = 1; i < arguments.size(); ++i) substitutions.push_back(scoped_root_value_word(agent, arguments[i]));
  QW_TRY(cooked, to_object(agent, argument_at(arguments, 0)));
  QW_TRY(raw, get(agent, cooked, property_key_from_text(agent.heap, "raw")));
  QW_TRY(literals_object, to_object(agent, raw));
  ScopedIndex literals = scoped_root_object(agent, literals_object);
  QW_TRY(count, length_of_array_like(agent, scoped_object_get(agent, literals)));
  if (count == 0) return kEmptyString;
  std::string out;
  // The count comes from a length that script controls and may be enormous, so the reservation is
  // capped at 1024 bytes and the buffer grows as needed.
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1024)));
  // No end condition is needed: count is at least 1 here, and the loop returns after the last
  // literal.
  for (std::uint64_t next = 0;; ++next) {
    // Each literal costs a step, so a huge length with little text behind it can still be stopped.
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    if (out.size() >= kStringByteLimit) {
      return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Invalid string length")};
    }
    if (auto e = agent_check_allocation(agent, out.size())) return Thrown{*e};
    QW_TRY(piece, get(agent, scoped_object_get(agent, literals), PropertyKey::integer(static_cast<std::int64_t>(next))));
    QW_TRY(text, to_string(agent, piece));
    string_value_to_wtf8(agent.heap, text, out);
    // Returning before the substitution leaves surplus ones unread: literals "a", "b" with 1, 2
    // give "a1b".
    if (next + 1 == count) return string_from_owned(agent.heap, std::move(out));
    // When substitutions run out, the remaining literals are joined directly: "a", "b", "c" with 1
    // give "a1bc".
    if (next < substitutions.size()) {
      QW_TRY(sub, to_string(agent, scoped_value_get(agent, substitutions[next])));
      string_value_to_wtf8(agent.heap, sub, out);
    }
  }
}

}  // namespace behaviours

}  // namespace kelvo
