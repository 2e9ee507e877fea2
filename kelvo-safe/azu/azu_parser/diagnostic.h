// The constructors of the diagnostics the lexer, the expression and the
// statement parsers raise (the record itself is in azu_span/diagnostic.h).
// Each constructor is out of line and cold: the good path never builds text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_parser/token.h"
#include "kelvo-safe/azu/azu_span/diagnostic.h"
#include "kelvo-safe/azu/azu_span/span.h"

namespace kelvo::azu {

// Builds a diagnostic from a constant message (and optional help and code).
DiagPtr make_diagnostic(std::string_view message, std::optional<std::string_view> help = std::nullopt,
                        std::optional<std::string_view> code = std::nullopt);
// Fills "{name}" placeholders of a template text.
std::string fill_placeholders(std::string_view text,
                              std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// ---- lexer ----
DiagPtr diagnostic_invalid_character(std::string_view ch, Span span);
DiagPtr diagnostic_unterminated_multiline_comment(Span span);
// HTML-like comments (`<!--` and `-->`) are legal in script code only, so the caller has to know
// whether it is reading a module before raising this one.
DiagPtr diagnostic_html_comment_in_module(Span span);
// Takes no span, so the caller has no position to hand over. The constructors for interrupted
// parsing, overlong source and deep nesting have the same shape.
DiagPtr diagnostic_binary_file();
DiagPtr diagnostic_invalid_unicode_escape(Span span);
DiagPtr diagnostic_unexpected_end(Span span);
DiagPtr diagnostic_invalid_number_end(Span span);
DiagPtr diagnostic_unterminated_string(Span span);
DiagPtr diagnostic_invalid_escape_sequence(Span span);
DiagPtr diagnostic_unterminated_regexp(Span span);
// The flag is passed as text beside the span: `/a/k` holds an unknown flag, while `/a/gg` repeats
// a known one and belongs to the next constructor.
DiagPtr diagnostic_regexp_unexpected_flag(std::string_view flag, Span span);
DiagPtr diagnostic_regexp_duplicate_flag(std::string_view flag, Span span);
// A bare `>` or `}` is not legal in JSX text and has to be written another way, such as `&gt;` for
// `>`, so both spellings are passed: the character first, the entity second.
DiagPtr diagnostic_jsx_unexpected_token(std::string_view ch, std::string_view entity, Span span);

// ---- error handler, parser entry and cursor ----
DiagPtr diagnostic_merge_conflict_marker(Span start, std::optional<Span> separator, std::optional<Span> end);
DiagPtr diagnostic_expected_token_found(std::string_view expected, std::string_view found, Span span);
// Both spans have the same type, so the compiler won't catch a swap: the place of the error comes
// first, the opening token last.
DiagPtr diagnostic_expected_token(std::string_view expected, std::string_view found, Span span, Span opening);
// For places where two tokens would be accepted, as after an array element, where either `,` or
// `]` may follow. The three views share one type, so their order matters: the two candidates, then
// what was found.
DiagPtr diagnostic_expected_closing(std::string_view first, std::string_view second, std::string_view found,
                                    Span span, Span opening);
// A missing semicolon is an error only where automatic insertion can't apply: `a b` on one line
// fails, but a line break between them, a closing `}` or the end of the input ends the statement.
DiagPtr diagnostic_expected_semicolon(Span span);
DiagPtr diagnostic_flow_not_supported(Span span);
DiagPtr diagnostic_escaped_keyword(Span span);
DiagPtr diagnostic_parsing_interrupted();
DiagPtr diagnostic_source_too_long();
DiagPtr diagnostic_unexpected_token(Span span);
DiagPtr diagnostic_nesting_too_deep();

// ---- statements ----
DiagPtr diagnostic_class_declaration_position(Span span);
DiagPtr diagnostic_await_outside_async(Span span);

DiagPtr diagnostic_export_name_lone_surrogate(Span span);

// ---- control flow and declarations ----
DiagPtr diagnostic_return_outside_function(Span span);
// Needs both sides of the line break. After `throw`, for example, a newline would end the
// statement before its operand, so the grammar forbids it there.
DiagPtr diagnostic_illegal_newline(Span keyword, Span next);
DiagPtr diagnostic_missing_catch_or_finally(Span span);
DiagPtr diagnostic_expected_switch_clause(Span span);
DiagPtr diagnostic_using_in_case(Span span);
DiagPtr diagnostic_for_await_without_of(Span span);
// `for (async of xs)` is forbidden because `async of` could also begin an arrow function, as in
// `for (async of => {}; ;)`. With `for await` the same head is allowed.
DiagPtr diagnostic_for_of_async(Span span);
DiagPtr diagnostic_for_of_let(Span span);
DiagPtr diagnostic_for_in_using(Span span);
DiagPtr diagnostic_for_in_await_using(Span span);
// A pattern needs a value to take apart, so `let {a};` fails. The head of a for-in or for-of loop
// is exempt, since the loop supplies the value: `for (const {a} of xs)`.
DiagPtr diagnostic_destructuring_without_initializer(Span span);
DiagPtr diagnostic_const_without_initializer(Span span);
DiagPtr diagnostic_using_without_initializer(Span span);
DiagPtr diagnostic_using_binding_pattern(Span span);
DiagPtr diagnostic_ambient_using(Span span);
DiagPtr diagnostic_ambient_await_using(Span span);
// `if (x) let y = 1;` fails because a lexical declaration needs a block or other statement list to
// scope it; `if (x) { let y = 1; }` is fine.
DiagPtr diagnostic_lexical_single_statement(Span span);
// The span comes before the name here, unlike the constructors that take the name first.
DiagPtr diagnostic_export_using_declaration(Span span, std::string_view name);

// ---- functions ----
DiagPtr diagnostic_expected_function_name(Span span);
DiagPtr diagnostic_async_function_position(Span span);
DiagPtr diagnostic_generator_position(Span span);

// ---- classes and modifiers ----
DiagPtr diagnostic_multiple_extends(Span span);
DiagPtr diagnostic_extends_already_seen(Span span);
DiagPtr diagnostic_extends_after_implements(Span extends, Span implements);
// The repeated clause comes first and the earlier one second, the reverse of the redeclaration
// constructors, which take the earlier span first.
DiagPtr diagnostic_implements_already_seen(Span span, Span earlier);
DiagPtr diagnostic_ts_implements_clause(Span span);
DiagPtr diagnostic_decorators_not_valid(Span span);
DiagPtr diagnostic_modifiers_not_here(std::string_view modifier, Span span);  // TS1184
DiagPtr diagnostic_modifier_on_class_element(std::string_view modifier, Span span);    // TS1031
DiagPtr diagnostic_declare_constructor(Span span);
DiagPtr diagnostic_modifier_not_here(std::string_view modifier, Span span);
DiagPtr diagnostic_const_class_member(std::string_view modifier, Span span);
DiagPtr diagnostic_modifier_type_parameter_only(std::string_view modifier, Span span);
DiagPtr diagnostic_modifier_property_only(std::string_view modifier, Span span);
DiagPtr diagnostic_accessor_modifier(std::string_view modifier, Span span);
DiagPtr diagnostic_index_signature_modifier(std::string_view modifier, Span span);
DiagPtr diagnostic_ts_parameter_modifiers(std::string_view modifier, Span span);
DiagPtr diagnostic_accessibility_already_seen(Span span);
DiagPtr diagnostic_modifier_already_seen(std::string_view modifier, Span span);
// Modifier order is fixed in TypeScript: `static readonly x` is accepted, `readonly static x` is
// not. Both words are plain views, so swapping them compiles but turns the statement round.
DiagPtr diagnostic_modifier_order(std::string_view modifier, std::string_view other, Span span);
// Sets the help text that names the allowed modifiers.
void diagnostic_allowed_modifiers_help(ParseDiagnostic& d, const std::vector<std::string_view>& allowed);
DiagPtr diagnostic_private_property_name(std::string_view name, Span span);
DiagPtr diagnostic_private_constructor_name(Span span);
DiagPtr diagnostic_constructor_field_cant(Span span);
DiagPtr diagnostic_constructor_field_may_not(Span span);
// A class already has its own `prototype` property, which can't be redefined, so a static member
// of that name is rejected.
DiagPtr diagnostic_static_prototype(Span span);
DiagPtr diagnostic_accessor_constructor(Span span);
DiagPtr diagnostic_async_constructor(Span span);
DiagPtr diagnostic_generator_constructor(Span span);
// `x?!: T` claims both that the property may be missing and that it is surely assigned.
DiagPtr diagnostic_optional_and_definite(Span span);
DiagPtr diagnostic_optional_accessor_property(Span span);
DiagPtr diagnostic_abstract_method_implementation(std::string_view name, Span span);
DiagPtr diagnostic_abstract_accessor_implementation(std::string_view name, Span span);
DiagPtr diagnostic_abstract_property_initializer(std::string_view name, Span span);
DiagPtr diagnostic_ambient_implementation(Span span);
DiagPtr diagnostic_ambient_initializer(Span span);
DiagPtr diagnostic_index_signature_trailing_comma(Span span);
DiagPtr diagnostic_index_signature_optional(Span span);

// ---- import, export and the module record ----
DiagPtr diagnostic_source_phase_import(Span span);
DiagPtr diagnostic_deferred_default_import(Span span);
DiagPtr diagnostic_deferred_named_imports(Span span);
DiagPtr diagnostic_redeclaration(std::string_view name, Span earlier, Span later);
DiagPtr diagnostic_ts_import_equals(Span span);
DiagPtr diagnostic_module_attribute_value(Span span);
DiagPtr diagnostic_unexpected_export(Span span);
DiagPtr diagnostic_decorators_before_and_after_export(Span span);
// Without a `from` clause the left-hand name must refer to a local binding, which a string can't
// do: `export { "a b" as c }` fails, but it is valid with `from "m"`.
DiagPtr diagnostic_export_string_without_from(Span span, std::string_view local, std::string_view exported);
// Same reasoning for reserved words: `export { if }` has no binding to refer to, whereas `export {
// if } from "m"` only names another module's export.
DiagPtr diagnostic_export_reserved_without_from(Span span, std::string_view local, std::string_view exported);
DiagPtr diagnostic_duplicated_export(std::string_view name, Span earlier, Span later);
// Takes a list instead of an earlier and later pair, so any number of default exports can go into
// a single diagnostic.
DiagPtr diagnostic_duplicate_default_export(const std::vector<Span>& spans);

// ---- type syntax ----
DiagPtr diagnostic_readonly_type_modifier(Span span);
DiagPtr diagnostic_empty_type_arguments(Span span);
DiagPtr diagnostic_tuple_rest_position(Span span);
DiagPtr diagnostic_tuple_optional_position(Span span);
DiagPtr diagnostic_tuple_optional_rest(Span span);
// The offending element comes first and the one that makes it wrong second: in `[a?, b]`, `b` is
// the element and `a?` was seen. The next two constructors take their spans in the same order.
DiagPtr diagnostic_required_after_optional(Span element, Span seen);
DiagPtr diagnostic_optional_after_rest(Span element, Span seen);
DiagPtr diagnostic_rest_after_rest(Span element, Span seen);
DiagPtr diagnostic_string_literal_expected(Span span);
DiagPtr diagnostic_import_type_expected_with(Span span);
DiagPtr diagnostic_import_type_spread(Span span);
DiagPtr diagnostic_import_attribute_key(Span span);
DiagPtr diagnostic_type_member_modifier(std::string_view modifier, Span span);

// ---- markup ----
DiagPtr diagnostic_jsx_empty_attribute_expression(Span span);
DiagPtr diagnostic_jsx_identifier_hyphen(Span span);
// The closing tag's span precedes the opening tag's, against source order; the fragment version
// below does the same.
DiagPtr diagnostic_jsx_closing_tag(std::string_view name, Span closing, Span opening);
DiagPtr diagnostic_jsx_fragment_closing_tag(Span closing, Span opening);

// ---- built for type syntax and semantic analysis (same family) ----
DiagPtr diagnostic_ts_interface_extends(Span span);
DiagPtr diagnostic_ts_interface_implements(Span span);
DiagPtr diagnostic_accessor_this_parameter(Span span);
DiagPtr diagnostic_setter_return_type(Span span);
DiagPtr diagnostic_constructor_this_parameter(Span span);
DiagPtr diagnostic_parameter_property_pattern(Span span);
DiagPtr diagnostic_index_signature_type(Span span);
DiagPtr diagnostic_super_without_derived_class(Span super_span, Span class_span);
DiagPtr diagnostic_duplicate_default_clause(Span first, Span again);
// `continue` may only target a label on a loop: `a: { while (x) continue a; }` fails because `a`
// labels a block, though `break a` would be fine there.
DiagPtr diagnostic_continue_non_iteration_label(Span statement, Span label);
// A getter and setter may share one private name, but not when one is static and the other is an
// instance member.
DiagPtr diagnostic_private_static_instance_clash(std::string_view name, Span earlier, Span again);
DiagPtr diagnostic_label_redeclaration(std::string_view name, Span earlier, Span again);
DiagPtr diagnostic_multiple_constructors(Span first, Span again);
DiagPtr diagnostic_formal_parameter_expression(std::string_view keyword, Span span);

// ---- expressions ----
DiagPtr diagnostic_new_super(Span span);
DiagPtr diagnostic_unexpected_super(Span span);
DiagPtr diagnostic_yield_outside_generator(Span span);
DiagPtr diagnostic_arrow_this_parameter(Span span);
DiagPtr diagnostic_template_bad_escape(Span span);
DiagPtr diagnostic_cannot_assign(Span span);
DiagPtr diagnostic_await_identifier_in_async(Span span);
DiagPtr diagnostic_yield_identifier_in_generator(Span span, bool with_help);
DiagPtr diagnostic_new_dynamic_import(Span span);
DiagPtr diagnostic_dynamic_import_arguments(Span span);
DiagPtr diagnostic_empty_parenthesized(Span span);
DiagPtr diagnostic_expected_conditional_colon(std::string_view found, Span span, Span question);
DiagPtr diagnostic_decorator_parentheses(Span span);
DiagPtr diagnostic_identifier_after_optional_chain(Span span);
DiagPtr diagnostic_import_requires_specifier(Span span);
DiagPtr diagnostic_object_literal_assignment(Span span);
DiagPtr diagnostic_invalid_number(std::string_view reason, Span span);
DiagPtr diagnostic_new_optional_chain(Span span);
DiagPtr diagnostic_invalid_rest_argument(Span span);
// `=>` must stand on the same line as the end of the parameters, so `(a)` followed by a newline
// and `=> a` is rejected.
DiagPtr diagnostic_newline_before_arrow(Span span);
DiagPtr diagnostic_mixed_coalesce(Span span);
DiagPtr diagnostic_default_value_operator(Span span);
DiagPtr diagnostic_spread_last(Span span);
DiagPtr diagnostic_tagged_template_in_chain(Span span);
DiagPtr diagnostic_regexp_u_and_v_flags(Span span);
DiagPtr diagnostic_import_meta_property(Span span);
DiagPtr diagnostic_new_meta_property(Span span);
DiagPtr diagnostic_ts_type_assertion(Span span);
DiagPtr diagnostic_ts_satisfies_expression(Span span);
// `-a ** b` is ambiguous to readers and forbidden by the grammar; `(-a) ** b` and `-(a ** b)` are
// both accepted.
DiagPtr diagnostic_unparenthesized_exponent(std::string_view operand, Span span);
DiagPtr diagnostic_jsx_expression_disabled(Span span);
DiagPtr diagnostic_unexpected_private_identifier(Span span);
DiagPtr diagnostic_trailing_comma(std::string_view what, Span span);

// ---- parameters and patterns (the subset the arrow and binding readers use) ----
DiagPtr diagnostic_rest_element_last(Span span);
DiagPtr diagnostic_rest_parameter_last(Span span);
DiagPtr diagnostic_rest_element_initializer(Span span);
DiagPtr diagnostic_invalid_rest_element(Span span);
DiagPtr diagnostic_identifier_expected(Span span);
DiagPtr diagnostic_reserved_word(std::string_view word, Span span);
DiagPtr diagnostic_expected_function_body(Span span);
DiagPtr diagnostic_getter_parameters(Span span);
// A setter takes exactly one parameter, so `set x()` and `set x(a, b)` both break the rule; the
// flag lets the caller tell the two cases apart.
DiagPtr diagnostic_setter_parameter_count(Span span, bool has_extra);
DiagPtr diagnostic_setter_rest_parameter(Span span);

}  // namespace kelvo::azu
