// repeat, padStart, padEnd, charCodeAt, charAt, slice, substring,
// startsWith, endsWith, indexOf and includes: each behaviour coerces this
// and its arguments in the standard's order, then runs the operation the
// interpreter's fast call also uses. Also the this coercion, IsRegExp and
// ToIntegerOrInfinity the other String methods share.
#include <algorithm>
#include <limits>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// Turns the raw arguments of these String methods into a primitive string and 64-bit integers,
// then passes them to operations that do no coercion. The shared bodies search_method, char_method
// and range_method take a shortcut when the inputs are already strings and Integer-tagged values.
// Otherwise they root the inputs, convert them one at a time and read them back from the roots,
// because a conversion may run user code. Infinities travel as the extremes of a signed 64-bit
// integer, so indices are clamped before use. Repeat and pad have their sizes checked and charged
// before the copying starts.
constexpr std::int64_t kPlusInfinity = std::numeric_limits<std::int64_t>::max();
// In UTF-16 code units. string_pad refuses a target equal to it, so the longest padded result is
// 2^30 - 1 = 1,073,741,823 units.
constexpr std::uint64_t kStringLimit = std::uint64_t{1} << 30;
constexpr PropertyKey kMatchKey =
    PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Match)));

// Saturates instead of wrapping, so an enormous product still fails a later limit check rather
// than passing as a small number: 2^40 times 2^30 gives 2^64 - 1. The test for zero keeps the
// division defined.
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// The subtraction cannot wrap, so the overflow is detected before the addition is made.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

Thrown range_error(Agent& agent, std::string_view message) {
  return Thrown{error_from_static_message(agent, ErrorKind::RangeError, message)};
}

// For substring, where a negative index means 0 rather than a count from the end. The sign test
// must come before the cast, which would turn -1 into a huge unsigned value and so into len.
std::uint64_t clamp_to_length(std::int64_t v, std::uint64_t len) {
  if (v <= 0) return 0;
  return std::min(static_cast<std::uint64_t>(v), len);
}

// A relative index: negative values count from the end.
std::uint64_t relative_index(std::int64_t v, std::uint64_t len) {
  if (v < 0) {
    // Negating the smallest int64 overflows, so that value, which also stands for minus infinity,
    // is taken as len and yields 0. With len 5, -2 gives 3 and -9 gives 0.
    std::uint64_t back = v == std::numeric_limits<std::int64_t>::min() ? len : static_cast<std::uint64_t>(-v);
    return back >= len ? 0 : len - back;
  }
  return std::min(static_cast<std::uint64_t>(v), len);
}

// The body of startsWith, endsWith and includes: this, the RegExp test,
// the search string and the position, in that order.
enum class SearchKind : std::uint8_t { StartsWith, EndsWith, Includes, IndexOf };

// Serves indexOf as well, which differs in skipping the RegExp test. After the conversions,
// this_value and search are strings and position is undefined or an Integer, the same state the
// fast form starts from, so the code below the branch need not know which way was taken.
Completion<Value> search_method(Agent& agent, Value this_value, ArgumentsList arguments, SearchKind kind) {
  Value search = argument_at(arguments, 0);
  Value position = argument_at(arguments, 1);
  Heap& heap = agent.heap;
  if (this_value.is_string() && search.is_string() && (position.is_undefined() || position.tag() == Tag::Integer)) {
    // Fast form: no conversion can run user code.
  } else {
    RootScope scope(agent);
    // Both arguments are rooted before this is converted, since that conversion can already run
    // user code.
    RootWord search_root = scoped_root_value_word(agent, search);
    RootWord position_root = scoped_root_value_word(agent, position);
    QW_TRY(s, this_to_string(agent, this_value));
    RootWord s_root = scoped_root_value_word(agent, s);
    // indexOf accepts a RegExp and searches for its string form; the other three methods throw
    // before the search value is converted.
    if (kind != SearchKind::IndexOf) {
      QW_TRY(regexp, is_regexp(agent, scoped_value_get(agent, search_root)));
      if (regexp) return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "searchString is RegExp")};
    }
    QW_TRY(search_string, to_string(agent, scoped_value_get(agent, search_root)));
    RootWord search_string_root = scoped_root_value_word(agent, search_string);
    Value p = scoped_value_get(agent, position_root);
    // An undefined position is left undefined rather than made 0, because endsWith reads it as the
    // end of the string.
    if (!p.is_undefined() && p.tag() != Tag::Integer) {
      QW_TRY(n, to_integer_or_infinity(agent, p));
      // The clamp brings infinities and other extreme values into a small range without changing
      // the result: below zero becomes -1, which is later read as 0, and 2^53 lies past the end of
      // a string.
      p = Value::integer(std::clamp<std::int64_t>(n, -1, std::int64_t{1} << 53));
    }
    this_value = scoped_value_get(agent, s_root);
    search = scoped_value_get(agent, search_string_root);
    position = p;
  }
  const std::uint64_t len = string_utf16_len(heap, this_value);
  const std::uint64_t all_ones = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t pos = 0;
  if (!position.is_undefined()) {
    pos = position.int_payload() < 0 ? 0 : static_cast<std::uint64_t>(position.int_payload());
  } else if (kind == SearchKind::EndsWith) {
    // Stands for an absent end; string_ends_with cuts it down to the length of the string.
    pos = all_ones;
  }
  switch (kind) {
    case SearchKind::StartsWith:
      // The position is not clamped for startsWith, so the empty search string is answered here:
      // "abc".startsWith("", 10) is true although 10 lies past the end.
      if (string_byte_len(heap, search) == 0) return kTrue;
      return Value::boolean(string_matches_at(heap, this_value, search, pos));
    case SearchKind::EndsWith: return Value::boolean(string_ends_with(agent, this_value, search, pos));
    case SearchKind::Includes:
      return Value::boolean(string_index_of(heap, this_value, search, std::min(pos, len)).has_value());
    case SearchKind::IndexOf: return string_index_of_value(agent, this_value, search, pos);
  }
  return kFalse;
}

// charCodeAt and charAt: this, then the position.
Completion<Value> char_method(Agent& agent, Value this_value, ArgumentsList arguments, bool code) {
  Value pos = argument_at(arguments, 0);
  std::int64_t position;
  if (this_value.is_string() && pos.tag() == Tag::Integer) {
    position = pos.int_payload();
  } else {
    RootScope scope(agent);
    RootWord pos_root = scoped_root_value_word(agent, pos);
    QW_TRY(s, this_to_string(agent, this_value));
    RootWord s_root = scoped_root_value_word(agent, s);
    QW_TRY(n, to_integer_or_infinity(agent, scoped_value_get(agent, pos_root)));
    position = n;
    this_value = scoped_value_get(agent, s_root);
  }
  return code ? string_char_code_at(agent.heap, this_value, position) : string_char_at(agent.heap, this_value, position);
}

// slice and substring: this, then start, then end unless undefined.
Completion<Value> range_method(Agent& agent, Value this_value, ArgumentsList arguments, bool slice) {
  Value start = argument_at(arguments, 0);
  Value end = argument_at(arguments, 1);
  std::int64_t from, to = 0;
  // Kept apart from `to`, since an absent end means the length of the string while an end of 0 is
  // a real index. When this is false, the 0 in `to` is ignored by both operations.
  const bool end_given = !end.is_undefined();
  if (this_value.is_string() && start.tag() == Tag::Integer && (!end_given || end.tag() == Tag::Integer)) {
    from = start.int_payload();
    if (end_given) to = end.int_payload();
  } else {
    RootScope scope(agent);
    RootWord start_root = scoped_root_value_word(agent, start);
    RootWord end_root = scoped_root_value_word(agent, end);
    QW_TRY(s, this_to_string(agent, this_value));
    RootWord s_root = scoped_root_value_word(agent, s);
    QW_TRY(a, to_integer_or_infinity(agent, scoped_value_get(agent, start_root)));
    from = a;
    if (end_given) {
      QW_TRY(b, to_integer_or_infinity(agent, scoped_value_get(agent, end_root)));
      to = b;
    }
    this_value = scoped_value_get(agent, s_root);
  }
  return slice ? string_slice(agent, this_value, from, end_given, to)
               : string_substring(agent, this_value, from, end_given, to);
}

}  // namespace

// Hands back the error as a value instead of throwing it; callers wrap it in Thrown. An empty
// optional means that this may be converted.
std::optional<Value> require_object_coercible(Agent& agent, Value this_value) {
  if (this_value.is_undefined() || this_value.is_null()) {
    return error_from_static_message(agent, ErrorKind::TypeError, "Argument cannot be converted into an object");
  }
  return std::nullopt;
}

Completion<Value> this_to_string(Agent& agent, Value this_value) {
  if (this_value.is_string()) return this_value;
  if (auto e = require_object_coercible(agent, this_value)) return Thrown{*e};
  return to_string(agent, this_value);
}

// The lookup of Symbol.match can run a getter, so callers root what they still need. A RegExp
// whose Symbol.match is set to false answers false here, and startsWith then accepts it as a
// search value.
Completion<bool> is_regexp(Agent& agent, Value value) {
  if (!value.is_object()) return false;
  Object o = Object::make(value.tag(), value.handle());
  QW_TRY(matcher, get(agent, o, kMatchKey));
  if (!matcher.is_undefined()) return to_boolean(agent.heap, matcher);
  return value.tag() == Tag::RegExp;
}

Completion<std::int64_t> to_integer_or_infinity(Agent& agent, Value value) {
  if (value.tag() == Tag::Integer) return value.int_payload();
  // The first attempt either answers, throws, or gives up; in the last case to_number does the
  // full conversion, which may run user code.
  TryResult<std::int64_t> quick = try_to_integer_or_infinity(agent, value);
  if (quick.kind() == TryResult<std::int64_t>::Kind::Answer) return quick.value();
  if (quick.kind() == TryResult<std::int64_t>::Kind::Thrown) return Thrown{quick.error()};
  QW_TRY(n, to_number(agent, value));
  return number_to_integer_or_infinity(agent.heap, n);
}

// The byte length times count is multiplied without saturation, so the caller must have bounded it
// first, as String_prototype_repeat does with string_check_repeat_length.
Value string_repeat(Agent& agent, Value s, std::uint64_t count) {
  Heap& heap = agent.heap;
  if (count == 0) return kEmptyString;
  if (count == 1 || string_byte_len(heap, s) == 0) return s;
  std::string text(string_bytes(heap, s));
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size() * count));
  // Plain byte copies are right only if the end of the text does not combine with its start. When
  // a trailing high surrogate meets a leading low one, the two are joined at the seam, the result
  // is shorter than size times count, and the copies must be pushed one by one.
  if (!wtf8_seam_joins(text, text)) {
    out = text;
    // Doubling copies: log2(count) appends.
    while (out.size() * 2 <= text.size() * count) out.append(out);
    // Adds what doubling left over. For "ab" repeated 5 times the buffer grows 2, 4, 8 bytes,
    // stops because 16 exceeds 10, and gets its last 2 bytes here.
    out.append(out.data(), text.size() * count - out.size());
  } else {
    for (std::uint64_t i = 0; i < count; ++i) wtf8_push_wtf8(out, text);
  }
  return string_from_owned(heap, std::move(out));
}

// Returns s itself when it is long enough or the filler is empty; the latter test also keeps the
// division by the filler's length below from dividing by zero.
Completion<Value> string_pad(Agent& agent, Value s, std::int64_t max_length, Value filler, bool at_start) {
  Heap& heap = agent.heap;
  const std::uint64_t len = string_utf16_len(heap, s);
  if (max_length <= 0 || static_cast<std::uint64_t>(max_length) <= len) return s;
  if (string_byte_len(heap, filler) == 0) return s;
  const auto target = static_cast<std::uint64_t>(max_length);
  if (target >= kStringLimit) return range_error(agent, "Invalid string length");
  if (auto e = agent_check_allocation(agent, target)) return Thrown{*e};
  const std::uint64_t fill_len = target - len;
  const std::uint64_t g = string_utf16_len(heap, filler);
  // Padding "abc" to 10 with "xy" needs 7 units: whole is 3 and part is 1, so padStart gives
  // "xyxyxyxabc".
  const std::uint64_t whole = fill_len / g, part = fill_len % g;
  const std::string fill_bytes(string_bytes(heap, filler));
  // A UTF-16 unit takes at most 3 bytes in WTF-8, so this is an upper bound, kept when
  // string_utf8_index has no byte offset for the cut.
  std::uint64_t part_bytes = part * 3;
  if (auto b = string_utf8_index(heap, filler, part)) part_bytes = *b;
  std::uint64_t estimate = sat_add(sat_add(part_bytes, sat_mul(whole, fill_bytes.size())), string_byte_len(heap, s));
  if (auto e = agent_check_allocation(agent, estimate)) return Thrown{*e};
  if (auto e = agent_charge_bulk(agent, estimate / 16)) return Thrown{*e};
  std::string out;
  out.reserve(static_cast<std::size_t>(estimate));
  if (!at_start) wtf8_push_wtf8(out, string_bytes(heap, s));
  for (std::uint64_t i = 0; i < whole; ++i) wtf8_push_wtf8(out, fill_bytes);
  // The cut is made in code units, so a partial filler may end between the halves of a surrogate
  // pair.
  wtf8_push_utf16_slice(heap, filler, out, 0, part);
  if (at_start) wtf8_push_wtf8(out, string_bytes(heap, s));
  return string_from_owned(heap, std::move(out));
}

// A position outside the string gives NaN, where string_char_at gives the empty string. Negative
// positions are rejected before the unsigned cast, and a negative unit marks the end of the
// string.
Value string_char_code_at(Heap& heap, Value s, std::int64_t position) {
  if (position < 0) return kNaN;
  const std::int32_t unit = string_code_unit_or_end(heap, s, static_cast<std::uint64_t>(position));
  return unit < 0 ? kNaN : Value::integer(unit);
}

Value string_char_at(Heap& heap, Value s, std::int64_t position) {
  if (position < 0) return kEmptyString;
  const std::int32_t unit = string_code_unit_or_end(heap, s, static_cast<std::uint64_t>(position));
  return unit < 0 ? kEmptyString : string_from_code_unit(static_cast<std::uint16_t>(unit));
}

// Crossed bounds give the empty string and are not swapped: on "hello", start 4 and end 1 yield
// "", whereas string_substring yields "ell".
Value string_slice(Agent& agent, Value s, std::int64_t start, bool end_given, std::int64_t end) {
  Heap& heap = agent.heap;
  const std::uint64_t len = string_utf16_len(heap, s);
  const std::uint64_t from = relative_index(start, len);
  const std::uint64_t to = end_given ? relative_index(end, len) : len;
  if (from >= to) return kEmptyString;
  return string_utf16_substring(heap, s, from, to);
}

Value string_substring(Agent& agent, Value s, std::int64_t start, bool end_given, std::int64_t end) {
  Heap& heap = agent.heap;
  // A WTF-8 text has at least as many bytes as UTF-16 units, so an end at or past the byte length
  // is also past the last unit. That returns s whole without counting its units.
  if (start <= 0 && (!end_given || (end >= 0 && static_cast<std::uint64_t>(end) >= string_byte_len(heap, s)))) return s;
  const std::uint64_t len = string_utf16_len(heap, s);
  const std::uint64_t a = clamp_to_length(start, len);
  const std::uint64_t b = end_given ? clamp_to_length(end, len) : len;
  return string_utf16_substring(heap, s, std::min(a, b), std::max(a, b));
}

bool string_ends_with(Agent& agent, Value s, Value search, std::uint64_t end) {
  Heap& heap = agent.heap;
  end = std::min(end, string_utf16_len(heap, s));
  const std::uint64_t n = string_utf16_len(heap, search);
  // Guards the unsigned subtraction below. For "hello", search "ell" and end 4, the match is
  // tested at 4 - 3 = 1.
  if (end < n) return false;
  return string_matches_at(heap, s, search, end - n);
}

// A start past the end is pulled back to the length, and a failed search becomes -1.
Value string_index_of_value(Agent& agent, Value s, Value search, std::uint64_t start) {
  Heap& heap = agent.heap;
  start = std::min(start, string_utf16_len(heap, s));
  auto found = string_index_of(heap, s, search, start);
  return Value::integer(found ? static_cast<std::int64_t>(*found) : -1);
}

Completion<Value> string_pad_builtin(Agent& agent, Value this_value, Value max_length, Value fill_string,
                                     bool at_start) {
  RootScope scope(agent);
  RootWord max_root = scoped_root_value_word(agent, max_length);
  RootWord fill_root = scoped_root_value_word(agent, fill_string);
  QW_TRY(s, this_to_string(agent, this_value));
  RootWord s_root = scoped_root_value_word(agent, s);
  QW_TRY(n, to_integer_or_infinity(agent, scoped_value_get(agent, max_root)));
  // Caps the length at 2^53 - 1, the largest length the standard's ToLength gives, so an infinite
  // request reaches string_pad as a finite one and is refused there if padding is needed.
  const std::int64_t int_max_length = std::min<std::int64_t>(n, (std::int64_t{1} << 53) - 1);
  // Must come before the filler is converted: when no padding is needed, user code in the fill
  // argument's conversion must not run.
  if (int_max_length <= 0 ||
      static_cast<std::uint64_t>(int_max_length) <= string_utf16_len(agent.heap, scoped_value_get(agent, s_root))) {
    return scoped_value_get(agent, s_root);
  }
  Value filler = string_from_static(agent.heap, " ");
  Value fill = scoped_value_get(agent, fill_root);
  if (!fill.is_undefined()) {
    QW_TRY(f, to_string(agent, fill));
    filler = f;
  }
  return string_pad(agent, scoped_value_get(agent, s_root), int_max_length, filler, at_start);
}

namespace behaviours {

Completion<Value> String_prototype_repeat(Agent& agent, Value this_value, ArgumentsList arguments) {
  RootScope scope(agent);
  RootWord count_root = scoped_root_value_word(agent, argument_at(arguments, 0));
  QW_TRY(s, this_to_string(agent, this_value));
  RootWord s_root = scoped_root_value_word(agent, s);
  QW_TRY(n, to_integer_or_infinity(agent, scoped_value_get(agent, count_root)));
  // The saturated maximum is tested first to give infinity its own message; minus infinity falls
  // under the negative test. Both errors come before the shortcuts, so even an empty string
  // rejects a count of -1.
  if (n == kPlusInfinity) return range_error(agent, "count must be less than infinity");
  if (n < 0) return range_error(agent, "count must not be negative");
  Value text = scoped_value_get(agent, s_root);
  const auto count = static_cast<std::uint64_t>(n);
  if (count == 0) return kEmptyString;
  // An empty text returns before the length checks, so a huge finite count on it succeeds.
  if (count == 1 || string_byte_len(agent.heap, text) == 0) return text;
  if (auto e = string_check_repeat_length(agent, sat_mul(string_utf16_len(agent.heap, text), count),
                                          sat_mul(string_byte_len(agent.heap, text), count))) {
    return Thrown{*e};
  }
  // The copies, charged as a step per 16 bytes.
  if (auto e = agent_charge_bulk(agent, sat_mul(string_byte_len(agent.heap, text), count) / 16)) return Thrown{*e};
  return string_repeat(agent, text, count);
}

Completion<Value> String_prototype_padStart(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (auto e = require_object_coercible(agent, this_value)) return Thrown{*e};
  return string_pad_builtin(agent, this_value, argument_at(arguments, 0), argument_at(arguments, 1), true);
}

Completion<Value> String_prototype_padEnd(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (auto e = require_object_coercible(agent, this_value)) return Thrown{*e};
  return string_pad_builtin(agent, this_value, argument_at(arguments, 0), argument_at(arguments, 1), false);
}

Completion<Value> String_prototype_charCodeAt(Agent& agent, Value this_value, ArgumentsList arguments) {
  return char_method(agent, this_value, arguments, true);
}

Completion<Value> String_prototype_charAt(Agent& agent, Value this_value, ArgumentsList arguments) {
  return char_method(agent, this_value, arguments, false);
}

Completion<Value> String_prototype_slice(Agent& agent, Value this_value, ArgumentsList arguments) {
  return range_method(agent, this_value, arguments, true);
}

Completion<Value> String_prototype_substring(Agent& agent, Value this_value, ArgumentsList arguments) {
  return range_method(agent, this_value, arguments, false);
}

Completion<Value> String_prototype_startsWith(Agent& agent, Value this_value, ArgumentsList arguments) {
  return search_method(agent, this_value, arguments, SearchKind::StartsWith);
}

Completion<Value> String_prototype_endsWith(Agent& agent, Value this_value, ArgumentsList arguments) {
  return search_method(agent, this_value, arguments, SearchKind::EndsWith);
}

Completion<Value> String_prototype_indexOf(Agent& agent, Value this_value, ArgumentsList arguments) {
  return search_method(agent, this_value, arguments, SearchKind::IndexOf);
}

Completion<Value> String_prototype_includes(Agent& agent, Value this_value, ArgumentsList arguments) {
  return search_method(agent, this_value, arguments, SearchKind::Includes);
}

}  // namespace behaviours

}  // namespace kelvo
