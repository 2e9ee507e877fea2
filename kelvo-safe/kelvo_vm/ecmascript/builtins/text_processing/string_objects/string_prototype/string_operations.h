// The String.prototype operations on primitive strings (no coercion, no
// user code: the interpreter's fast calls use them directly), the coercing
// bodies several behaviours share, and the services other string and
// regular-expression code calls.
//
// Positions and lengths are UTF-16 code units; results are built in one
// WTF-8 buffer with surrogate joining at every seam.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

// --- This coercion -------------------------------------------------------------
// RequireObjectCoercible: TypeError "Argument cannot be converted into an
// object" for undefined and null.
std::optional<Value> require_object_coercible(Agent& agent, Value this_value);
// RequireObjectCoercible then ToString (may run user code).
Completion<Value> this_to_string(Agent& agent, Value this_value);
// The argument at `i`, undefined when absent.
inline Value argument_at(ArgumentsList arguments, std::size_t i) {
  return i < arguments.size() ? arguments[i] : Value::undefined();
}

// --- Services --------------------------------------------------------------------
// IsRegExp: Symbol.match when it is not undefined, else whether the object
// is a RegExp; false for every primitive.
Completion<bool> is_regexp(Agent& agent, Value value);
// ToIntegerOrInfinity as a saturating 64-bit integer (may run user code).
Completion<std::int64_t> to_integer_or_infinity(Agent& agent, Value value);

// --- Operations of the fast-path methods ----------------------------------------
Value string_repeat(Agent& agent, Value s, std::uint64_t count);
// RangeError "Invalid string length" or the heap-limit error, else the text.
Completion<Value> string_pad(Agent& agent, Value s, std::int64_t max_length, Value filler, bool at_start);
Value string_char_code_at(Heap& heap, Value s, std::int64_t position);
Value string_char_at(Heap& heap, Value s, std::int64_t position);
Value string_slice(Agent& agent, Value s, std::int64_t start, bool end_given, std::int64_t end);
Value string_substring(Agent& agent, Value s, std::int64_t start, bool end_given, std::int64_t end);
// `end` is all ones when absent.
bool string_ends_with(Agent& agent, Value s, Value search, std::uint64_t end);
Value string_index_of_value(Agent& agent, Value s, Value search, std::uint64_t start);
// StringPaddingBuiltinsImpl: the body of padStart and padEnd.
Completion<Value> string_pad_builtin(Agent& agent, Value this_value, Value max_length, Value fill_string,
                                     bool at_start);

// --- Replacement -----------------------------------------------------------------
// The plain-string form of replace (all false) and replaceAll (all true).
Completion<Value> string_replace_by_string(Agent& agent, Value string, Value search, Value replace_value, bool all);
// The first (or every) occurrence of the bytes `needle` (not empty, not one
// that needs a code-unit search) in the stored bytes of `string` replaced by
// the bytes `replacement`, taken as they are (no "$" patterns); `string`
// itself when it holds none. Every 4,096th match tests the heap limit for
// `bytes_per_match` per match so far. Nothing collects before the answer is
// made, so views of values the caller holds stay valid.
Completion<Value> string_replace_bytes(Agent& agent, Value string, std::string_view needle, std::string_view replacement,
                                       bool all, std::uint32_t bytes_per_match);
// The step charge and the length and allocation checks of a result being
// built, `length` bytes long so far.
std::optional<Value> string_builder_checks(Agent& agent, std::uint64_t length);
// The steps of GetSubstitution over the template `t` for a match with `m`
// groups, appended to `out`. `pieces` gives the texts: `matched(out)`,
// `before(out)` (the string before the match), `after(out)` (the string
// after it), `capture(i, out)` (group i from 1; nothing for a group that did
// not take part), `has_names()` and `named(name, out)` (the "$<name>" step,
// which may run user code) and `check(out)`, the step charge and length test
// taken before each "$" (an error ends the steps).
template <class Pieces>
Completion<void> substitution_append(std::string_view t, std::uint64_t m, std::string& out, Pieces& pieces) {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t literal = 0;  // start of the pending literal stretch
  for (std::size_t i = t.find('$'); i != std::string_view::npos; i = t.find('$', i)) {
    if (std::optional<Value> e = pieces.check(out)) return Thrown{*e};
    if (i + 1 >= t.size()) break;
    const char next = t[i + 1];
    auto flush = [&] { wtf8_push_wtf8(out, t.substr(literal, i - literal)); };
    if (next == '$') {
      flush();
      out.push_back('$');
      literal = i = i + 2;
    } else if (next == '&' || next == '`' || next == '\'') {
      flush();
      if (next == '&') pieces.matched(out);
      else if (next == '`') pieces.before(out);
      else pieces.after(out);
      literal = i = i + 2;
    } else if (is_digit(next)) {
      std::uint64_t index = static_cast<std::uint64_t>(next - '0');
      std::size_t used = 2;
      if (i + 2 < t.size() && is_digit(t[i + 2])) {
        std::uint64_t two = index * 10 + static_cast<std::uint64_t>(t[i + 2] - '0');
        if (two <= m) {
          index = two;
          used = 3;
        }
      }
      if (index >= 1 && index <= m) {
        flush();
        pieces.capture(index, out);
        literal = i + used;
      }
      i += used;
    } else if (next == '<') {
      std::size_t close = t.find('>', i + 2);
      if (!pieces.has_names() || close == std::string_view::npos) {
        i += 2;
        continue;
      }
      flush();
      QW_TRY_VOID(pieces.named(t.substr(i + 2, close - i - 2), out));
      literal = i = close + 1;
    } else {
      i += 1;
    }
  }
  wtf8_push_wtf8(out, t.substr(literal));
  return {};
}
// GetSubstitution. `captures` holds one entry per group (undefined for an
// absent one); `named_captures` is undefined or an object. The values must
// stay reachable from roots of the caller while user code runs.
Completion<Value> get_substitution(Agent& agent, Value matched, Value str, std::uint64_t position,
                                   std::span<const Value> captures, Value named_captures, Value replacement);

// --- Building --------------------------------------------------------------------
// The concatenation of the strings in order; the caller checks the limits.
Value string_concat_many(Agent& agent, std::span<const Value> strings);
// Mode 0 trims the start, 1 the end, 2 both.
Completion<Value> string_trim(Agent& agent, Value this_value, int mode);
// "<tag attribute=\"value\">S</tag>", or without the attribute when
// `attribute` is empty.
Completion<Value> create_html(Agent& agent, Value this_value, std::string_view tag, std::string_view attribute,
                              Value value);

// localeCompare's order: -1, 0 or 1 by code point, canonically equivalent
// texts equal.
Completion<int> string_locale_compare(Agent& agent, Value x, Value y);

// Whether the WTF-8 text holds no lone surrogate: then it is valid UTF-8.
bool string_is_well_formed(std::string_view bytes);

}  // namespace kelvo
