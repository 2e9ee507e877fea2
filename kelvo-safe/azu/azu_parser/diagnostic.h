// The diagnostic record of the parser and of semantic analysis, and the
// constructors of the diagnostics the expression and statement parsers raise.
// Each constructor is out of line and cold: the good path never builds text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_parser/token.h"
#include "kelvo-safe/azu/azu_span/span.h"

namespace kelvo::azu {

// A constant text referred to, or a formatted text owned. Never relies on a
// terminating NUL: messages may carry any byte.
class DiagText {
 public:
  DiagText() = default;
  static DiagText constant(std::string_view text) {
    DiagText t;
    t.borrowed_ = text;
    return t;
  }
  static DiagText owned(std::string text) {
    DiagText t;
    t.owned_ = std::move(text);
    t.is_owned_ = true;
    return t;
  }
  std::string_view view() const { return is_owned_ ? std::string_view(owned_) : borrowed_; }
  bool is_owned() const { return is_owned_; }

 private:
  std::string_view borrowed_;
  std::string owned_;
  bool is_owned_ = false;
};

struct ParseDiagnostic {
  DiagText message;
  std::unique_ptr<std::vector<DiagnosticLabel>> labels;
  std::optional<DiagText> help;
  std::optional<std::string_view> code_scope;   // "TS" whenever a code is set
  std::optional<std::string_view> code_number;  // e.g. "2528"
  uint8_t severity = 2;

  std::string_view text() const { return message.view(); }
  std::unique_ptr<ParseDiagnostic> clone() const;
};

using DiagPtr = std::unique_ptr<ParseDiagnostic>;
using DiagList = std::vector<DiagPtr>;

// Label operations.
ParseDiagnostic& diagnostic_with_label(ParseDiagnostic& d, Span span);
ParseDiagnostic& diagnostic_with_text_label(ParseDiagnostic& d, DiagnosticLabel label);
ParseDiagnostic& diagnostic_with_two_labels(ParseDiagnostic& d, DiagnosticLabel first, DiagnosticLabel second);
ParseDiagnostic& diagnostic_add_label(ParseDiagnostic& d, DiagnosticLabel label);

// Builds a diagnostic from a constant message (and optional help and code).
DiagPtr make_diagnostic(std::string_view message, std::optional<std::string_view> help = std::nullopt,
                        std::optional<std::string_view> code = std::nullopt);
// Fills "{name}" placeholders of a template text.
std::string fill_placeholders(std::string_view text,
                              std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// ---- lexer ----
DiagPtr diagnostic_invalid_character(std::string_view ch, Span span);
DiagPtr diagnostic_unterminated_multiline_comment(Span span);
DiagPtr diagnostic_html_comment_in_module(Span span);
DiagPtr diagnostic_binary_file();
DiagPtr diagnostic_invalid_unicode_escape(Span span);
DiagPtr diagnostic_unexpected_end(Span span);
DiagPtr diagnostic_invalid_number_end(Span span);
DiagPtr diagnostic_unterminated_string(Span span);
DiagPtr diagnostic_invalid_escape_sequence(Span span);
DiagPtr diagnostic_unterminated_regexp(Span span);
DiagPtr diagnostic_regexp_unexpected_flag(std::string_view flag, Span span);
DiagPtr diagnostic_regexp_duplicate_flag(std::string_view flag, Span span);

// ---- error handler, parser entry and cursor ----
DiagPtr diagnostic_merge_conflict_marker(Span start, std::optional<Span> separator, std::optional<Span> end);
DiagPtr diagnostic_expected_token_found(std::string_view expected, std::string_view found, Span span);
DiagPtr diagnostic_expected_token(std::string_view expected, std::string_view found, Span span, Span opening);
DiagPtr diagnostic_expected_closing(std::string_view first, std::string_view second, std::string_view found,
                                    Span span, Span opening);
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
DiagPtr diagnostic_setter_parameter_count(Span span, bool has_extra);
DiagPtr diagnostic_setter_rest_parameter(Span span);

}  // namespace kelvo::azu
