// The diagnostics of the regular-expression check. Every message starts with
// "Invalid regular expression: "; each carries one label without text (two
// for duplicated group names) and a help text. The builders are out of line
// and cold: an accepted pattern builds no text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_span/diagnostic.h"
#include "kelvo-safe/azu/azu_span/span.h"

namespace kelvo::azu::regexp {

// Entry, flags and groups.
DiagPtr diagnostic_regexp_duplicated_flag(std::string_view flag, Span span);
DiagPtr diagnostic_regexp_unknown_flag(std::string_view flag, Span span);
DiagPtr diagnostic_regexp_u_and_v_flags(Span span);
DiagPtr diagnostic_regexp_duplicated_group_names(Span earlier, Span again);
DiagPtr diagnostic_regexp_too_many_groups(Span span);
DiagPtr diagnostic_regexp_unparsed_rest(Span span);
DiagPtr diagnostic_regexp_nested_too_deeply(Span span);

// Pattern grammar.
DiagPtr diagnostic_regexp_lone_quantifier(std::string_view expected, Span span);
DiagPtr diagnostic_regexp_invalid_braced_quantifier(Span span);
DiagPtr diagnostic_regexp_invalid_extended_atom_escape(Span span);
DiagPtr diagnostic_regexp_quantifier_too_large(Span span);
DiagPtr diagnostic_regexp_quantifier_out_of_order(Span span);
// kind: "decimal" or "hex".
DiagPtr diagnostic_regexp_number_too_large(std::string_view kind, Span span);
DiagPtr diagnostic_regexp_unterminated(std::string_view kind, Span span);
DiagPtr diagnostic_regexp_unknown_modifiers(Span span);
DiagPtr diagnostic_regexp_duplicated_modifier(Span span);
DiagPtr diagnostic_regexp_empty_modifiers(Span span);
DiagPtr diagnostic_regexp_invalid_modifiers(Span span);
DiagPtr diagnostic_regexp_invalid_indexed_reference(std::uint32_t capture_count, Span span);
// names: the group names as written, in order of first appearance.
DiagPtr diagnostic_regexp_invalid_named_reference(const std::vector<std::string_view>& names, Span span);
DiagPtr diagnostic_regexp_empty_group_specifier(Span span);

// Escapes and properties.
// what: "name" or "name and/or value".
DiagPtr diagnostic_regexp_invalid_unicode_property(std::string_view what, Span span);
DiagPtr diagnostic_regexp_property_needs_unicode_sets(std::string_view word, Span span);
DiagPtr diagnostic_regexp_property_not_allowed(std::string_view name, Span span);
DiagPtr diagnostic_regexp_invalid_surrogate_pair(Span span);
DiagPtr diagnostic_regexp_invalid_unicode_escape(Span span);

// Character classes.
DiagPtr diagnostic_regexp_negated_class_with_strings(Span span);
DiagPtr diagnostic_regexp_negated_nested_class_with_strings(Span span);
DiagPtr diagnostic_regexp_range_out_of_order_dash(Span span);
// kind: "class atom" or "class set".
DiagPtr diagnostic_regexp_range_out_of_order(std::string_view kind, Span span);
DiagPtr diagnostic_regexp_range_invalid_atom(Span span);
DiagPtr diagnostic_regexp_empty_class_set(Span span);
// kind: "class intersection" or "class subtraction".
DiagPtr diagnostic_regexp_unexpected_class_set_character(std::string_view kind, Span span);
DiagPtr diagnostic_regexp_third_ampersand(Span span);
DiagPtr diagnostic_regexp_invalid_class_atom(Span span);

}  // namespace kelvo::azu::regexp
