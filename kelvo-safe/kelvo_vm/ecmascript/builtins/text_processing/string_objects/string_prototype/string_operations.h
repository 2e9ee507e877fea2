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
int string_locale_compare(Heap& heap, Value x, Value y);

// Whether the WTF-8 text holds no lone surrogate: then it is valid UTF-8.
bool string_is_well_formed(std::string_view bytes);

}  // namespace kelvo
