// at, codePointAt, lastIndexOf, localeCompare, isWellFormed, toWellFormed,
// [Symbol.iterator], toString (also valueOf) and substr.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"
#include "kelvo-safe/wtf8/wtf8.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

namespace {

// This as a string and one integer argument, for at and codePointAt.
struct StringAndIndex {
  // Always a primitive string, either `this` itself or the result of converting it.
  Value s;
  // The argument as an integer, not yet checked against the length. The minimum int64 value can
  // occur, so callers must not add to it or negate it unguarded.
  std::int64_t index;
};

// With a string and an integer tag nothing needs converting, so no script can run and no root is
// taken. Otherwise `this` is converted before the index, an order that script can observe through
// its own conversion methods. The argument is rooted before the first conversion and the string
// before the second, because each conversion may run script and collect. The result is read back
// from its root for the same reason.
Completion<StringAndIndex> string_and_index(Agent& agent, Value this_value, ArgumentsList arguments) {
  Value index = argument_at(arguments, 0);
  if (this_value.is_string() && index.tag() == Tag::Integer) return StringAndIndex{this_value, index.int_payload()};
  RootScope scope(agent);
  RootWord index_root = scoped_root_value_word(agent, index);
  QW_TRY(s, this_to_string(agent, this_value));
  RootWord s_root = scoped_root_value_word(agent, s);
  QW_TRY(n, to_integer_or_infinity(agent, scoped_value_get(agent, index_root)));
  return StringAndIndex{scoped_value_get(agent, s_root), n};
}

}  // namespace

// In WTF-8 a surrogate half is stored as the byte ED followed by a byte of A0 or more, while ED
// with a smaller second byte is an ordinary character. The lone half U+D83D is ED A0 BD and fails;
// U+D55C is ED 95 9C and passes. Writing the bound as `i + 1 < size` keeps an empty text from
// wrapping below zero.
bool string_is_well_formed(std::string_view bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) == 0xED && static_cast<unsigned char>(bytes[i + 1]) >= 0xA0) return false;
  }
  return true;
}

namespace behaviours {

// Counts in UTF-16 code units, so one half of a surrogate pair can be the answer.
Completion<Value> String_prototype_at(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(r, string_and_index(agent, this_value, arguments));
  const std::uint64_t len = string_utf16_len(agent.heap, r.s);
  std::int64_t k = r.index;
  // A negative index counts from the end: with length 5, -1 becomes 4, and -7 becomes -2, which
  // the next line rejects. The minimum int64 goes straight to -1, since it lies before the start
  // of any string.
  if (k < 0) k = k == std::numeric_limits<std::int64_t>::min() ? -1 : k + static_cast<std::int64_t>(len);
  // The sign is tested first, because the cast would turn a negative `k` into a huge unsigned
  // number.
  if (k < 0 || static_cast<std::uint64_t>(k) >= len) return Value::undefined();
  return string_from_code_unit(string_code_unit_at(agent.heap, r.s, static_cast<std::uint64_t>(k)));
}

Completion<Value> String_prototype_codePointAt(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(r, string_and_index(agent, this_value, arguments));
  // Unlike at, a negative index is not counted from the end but gives undefined. The empty string
  // has no valid index, so it gives undefined too.
  if (r.index < 0 || static_cast<std::uint64_t>(r.index) >= string_utf16_len(agent.heap, r.s)) return Value::undefined();
  return Value::integer(string_code_point_at(agent.heap, r.s, static_cast<std::uint64_t>(r.index)));
}

Completion<Value> String_prototype_lastIndexOf(Agent& agent, Value this_value, ArgumentsList arguments) {
  Value search = argument_at(arguments, 0);
  Value position = argument_at(arguments, 1);
  // The largest value means no upper bound on where a match may begin. It stays in force for an
  // undefined or NaN position.
  std::uint64_t start = std::numeric_limits<std::uint64_t>::max();
  if (this_value.is_string() && search.is_string() && (position.is_undefined() || position.tag() == Tag::Integer)) {
    // A negative position is clamped to 0, so a match at the very start can still be found: "abc"
    // searched for "a" from -5 answers 0.
    if (position.tag() == Tag::Integer) start = position.int_payload() < 0 ? 0 : static_cast<std::uint64_t>(position.int_payload());
  } else {
    RootScope scope(agent);
    RootWord search_root = scoped_root_value_word(agent, search);
    RootWord position_root = scoped_root_value_word(agent, position);
    // Conversion runs in the order this, search text, position, and each may call script. That is
    // why all the inputs are rooted beforehand and each converted string is rooted before the next
    // step.
    QW_TRY(s, this_to_string(agent, this_value));
    RootWord s_root = scoped_root_value_word(agent, s);
    QW_TRY(search_string, to_string(agent, scoped_value_get(agent, search_root)));
    RootWord search_string_root = scoped_root_value_word(agent, search_string);
    Value p = scoped_value_get(agent, position_root);
    if (p.tag() == Tag::Integer) {
      start = p.int_payload() < 0 ? 0 : static_cast<std::uint64_t>(p.int_payload());
    } else if (!p.is_undefined()) {
      QW_TRY(n, to_number(agent, p));
      // NaN leaves `start` at its maximum, so the search covers the whole string instead of
      // beginning at 0. The tag is tested first, as an integer cannot be NaN and needs no reading
      // as a double.
      if (!(n.tag() != Tag::Integer && std::isnan(number_to_f64(agent.heap, n)))) {
        std::int64_t i = number_to_integer_or_infinity(agent.heap, n);
        start = i < 0 ? 0 : static_cast<std::uint64_t>(i);
      }
    }
    // Converting the position may have collected, so both strings are taken from their roots again
    // before the search.
    this_value = scoped_value_get(agent, s_root);
    search = scoped_value_get(agent, search_string_root);
  }
  auto found = string_last_index_of(agent.heap, this_value, search, start);
  return Value::integer(found ? static_cast<std::int64_t>(*found) : -1);
}

// A missing argument is undefined and is compared as the text "undefined". Two strings skip the
// rooting, as neither needs converting.
Completion<Value> String_prototype_localeCompare(Agent& agent, Value this_value, ArgumentsList arguments) {
  Value that = argument_at(arguments, 0);
  if (!this_value.is_string() || !that.is_string()) {
    RootScope scope(agent);
    RootWord that_root = scoped_root_value_word(agent, that);
    QW_TRY(s, this_to_string(agent, this_value));
    RootWord s_root = scoped_root_value_word(agent, s);
    QW_TRY(t, to_string(agent, scoped_value_get(agent, that_root)));
    that = t;
    // Read back only after the other side has been converted, since that conversion may run
    // script.
    this_value = scoped_value_get(agent, s_root);
  }
  // The order is -1, 0 or 1. Two ASCII texts are compared byte by byte; otherwise both are
  // compared in NFC, so a precomposed letter equals its base letter with a combining mark.
  QW_TRY(order, string_locale_compare(agent, this_value, that));
  return Value::integer(order);
}

Completion<Value> String_prototype_isWellFormed(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(s, this_to_string(agent, this_value));
  return Value::boolean(string_is_well_formed(string_bytes(agent.heap, s)));
}

Completion<Value> String_prototype_toWellFormed(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(s, this_to_string(agent, this_value));
  std::string_view bytes = string_bytes(agent.heap, s);
  // A well-formed string is returned as the same value, with no new allocation.
  if (string_is_well_formed(bytes)) return s;
  LossyUtf8 text = wtf8_to_string_lossy(bytes);
  return string_from_owned(agent.heap, std::string(text.text()));
}

Completion<Value> String_prototype_Symbol_iterator(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(s, this_to_string(agent, this_value));
  return object_made_in_running_realm(agent, heap_create_string_iterator(agent.heap, s)).value();
}

// Converts nothing: only a string or an object wrapping one is accepted. A wrapped number, or a
// plain object with its own toString, throws a TypeError.
Completion<Value> String_prototype_toString(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.is_string()) return this_value;
  if (this_value.tag() == Tag::PrimitiveObject) {
    Value wrapped = agent.heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(this_value.handle())).value;
    if (wrapped.is_string()) return wrapped;
  }
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Not a string value")};
}

Completion<Value> String_prototype_substr(Agent& agent, Value this_value, ArgumentsList arguments) {
  RootScope scope(agent);
  RootWord start_root = scoped_root_value_word(agent, argument_at(arguments, 0));
  RootWord length_root = scoped_root_value_word(agent, argument_at(arguments, 1));
  QW_TRY(s, this_to_string(agent, this_value));
  RootWord s_root = scoped_root_value_word(agent, s);
  // The size stays right through the conversions below, as a string value cannot change even when
  // they run script.
  const std::uint64_t size = string_utf16_len(agent.heap, s);
  QW_TRY(start_n, to_integer_or_infinity(agent, scoped_value_get(agent, start_root)));
  std::uint64_t start;
  if (start_n < 0) {
    // Negating the minimum int64 would overflow, so it is taken as the full size, which makes the
    // start 0. Otherwise, with size 5, a start of -3 gives back 3 and start 2, and a start of -9
    // gives 0.
    std::uint64_t back = start_n == std::numeric_limits<std::int64_t>::min() ? size : static_cast<std::uint64_t>(-start_n);
    start = back >= size ? 0 : size - back;
  } else {
    start = std::min(static_cast<std::uint64_t>(start_n), size);
  }
  // An undefined length means up to the end; the clamp on `end` cuts off what reaches past it.
  std::uint64_t length = size;
  Value length_value = scoped_value_get(agent, length_root);
  if (!length_value.is_undefined()) {
    QW_TRY(n, to_integer_or_infinity(agent, length_value));
    // Capping the length at `size` keeps `start + length` at no more than twice the size, so the
    // sum cannot wrap.
    length = n <= 0 ? 0 : std::min(static_cast<std::uint64_t>(n), size);
  }
  const std::uint64_t end = std::min(start + length, size);
  // Covers an empty string, a start at the end and a length of zero or less. For "hello" with -3
  // and 2, start is 2 and end is 4, which gives "ll".
  if (start >= end) return kEmptyString;
  return string_utf16_substring(agent.heap, scoped_value_get(agent, s_root), start, end);
}

}  // namespace behaviours

}  // namespace kelvo
