// Every text of the parser's diagnostics lives in this file.
#include "kelvo-safe/azu/azu_parser/diagnostic.h"

namespace kelvo::azu {

std::unique_ptr<ParseDiagnostic> ParseDiagnostic::clone() const {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = message;
  if (labels) d->labels = std::make_unique<std::vector<DiagnosticLabel>>(*labels);
  d->help = help;
  d->code_scope = code_scope;
  d->code_number = code_number;
  d->severity = severity;
  return d;
}

ParseDiagnostic& diagnostic_with_label(ParseDiagnostic& d, Span span) {
  return diagnostic_with_text_label(d, label_at(span));
}
ParseDiagnostic& diagnostic_with_text_label(ParseDiagnostic& d, DiagnosticLabel label) {
  d.labels = std::make_unique<std::vector<DiagnosticLabel>>();
  d.labels->push_back(std::move(label));
  return d;
}
ParseDiagnostic& diagnostic_with_two_labels(ParseDiagnostic& d, DiagnosticLabel first, DiagnosticLabel second) {
  d.labels = std::make_unique<std::vector<DiagnosticLabel>>();
  d.labels->push_back(std::move(first));
  d.labels->push_back(std::move(second));
  return d;
}
ParseDiagnostic& diagnostic_add_label(ParseDiagnostic& d, DiagnosticLabel label) {
  if (!d.labels) d.labels = std::make_unique<std::vector<DiagnosticLabel>>();
  d.labels->push_back(std::move(label));
  return d;
}

DiagPtr make_diagnostic(std::string_view message, std::optional<std::string_view> help,
                        std::optional<std::string_view> code) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = DiagText::constant(message);
  if (help) d->help = DiagText::constant(*help);
  if (code) {
    d->code_scope = "TS";
    d->code_number = *code;
  }
  return d;
}

std::string fill_placeholders(std::string_view text,
                              std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    if (text[i] == '{') {
      for (auto& [name, value] : values) {
        if (text.substr(i + 1, name.size()) == name && i + 1 + name.size() < text.size() &&
            text[i + 1 + name.size()] == '}') {
          out += value;
          i += name.size() + 2;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

namespace {
DiagPtr simple(std::string_view message, Span span, std::optional<std::string_view> help = std::nullopt,
               std::optional<std::string_view> code = std::nullopt) {
  auto d = make_diagnostic(message, help, code);
  diagnostic_with_label(*d, span);
  return d;
}
DiagPtr formatted(std::string message, Span span) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = DiagText::owned(std::move(message));
  diagnostic_with_label(*d, span);
  return d;
}
}  // namespace

// ---- lexer ----
DiagPtr diagnostic_invalid_character(std::string_view ch, Span span) {
  return formatted(fill_placeholders("Invalid Character `{ch}`", {{"ch", ch}}), span);
}
DiagPtr diagnostic_unterminated_multiline_comment(Span span) { return simple("Unterminated multiline comment", span); }
DiagPtr diagnostic_html_comment_in_module(Span span) { return simple("HTML comments are not allowed in modules", span); }
DiagPtr diagnostic_binary_file() { return make_diagnostic("File appears to be binary.", std::nullopt, "1490"); }
DiagPtr diagnostic_invalid_unicode_escape(Span span) { return simple("Invalid Unicode escape sequence", span); }
DiagPtr diagnostic_unexpected_end(Span span) { return simple("Unexpected end of file", span); }
DiagPtr diagnostic_invalid_number_end(Span span) { return simple("Invalid characters after number", span); }
DiagPtr diagnostic_unterminated_string(Span span) { return simple("Unterminated string", span); }
DiagPtr diagnostic_invalid_escape_sequence(Span span) { return simple("Invalid escape sequence", span); }
DiagPtr diagnostic_unterminated_regexp(Span span) { return simple("Unterminated regular expression", span); }
DiagPtr diagnostic_regexp_unexpected_flag(std::string_view flag, Span span) {
  auto d = formatted(fill_placeholders("Unexpected flag {flag} in regular expression literal", {{"flag", flag}}), span);
  d->help = DiagText::constant("The allowed flags are `gimsuydv`");
  return d;
}
DiagPtr diagnostic_regexp_duplicate_flag(std::string_view flag, Span span) {
  auto d = formatted(fill_placeholders("Flag {flag} is mentioned twice in regular expression literal", {{"flag", flag}}),
                     span);
  d->help = DiagText::constant("Remove the duplicated flag here");
  return d;
}

// ---- error handler, entry and cursor ----
DiagPtr diagnostic_merge_conflict_marker(Span start, std::optional<Span> separator, std::optional<Span> end) {
  auto d = make_diagnostic("Encountered diff marker");
  diagnostic_add_label(*d, label_at(start, "between this marker and `=======` is the code that we're merging into", true));
  if (separator) diagnostic_add_label(*d, label_at(*separator, "between this marker and `>>>>>>>` is the incoming code"));
  if (end) diagnostic_add_label(*d, label_at(*end, "this marker concludes the conflict region"));
  if (separator) {
    d->help = DiagText::constant(
        "Conflict markers indicate that a merge was started but could not be completed due to merge conflicts.\n"
        "To resolve a conflict, keep only the code you want and then delete the lines containing conflict markers.\n"
        "If you're having merge conflicts after pulling new code, the top section is the code you already had and "
        "the bottom section is the remote code.\n"
        "If you're in the middle of a rebase, the top section is the code being rebased onto and the bottom section "
        "is the code coming from the current commit being rebased.\n"
        "If you have nested conflicts, resolve the outermost conflict first.");
  } else {
    d->help = DiagText::constant(
        "This conflict marker appears to be incomplete (missing `=======` or `>>>>>>>`).\n"
        "Check if the conflict markers were accidentally modified or partially deleted.");
  }
  return d;
}
DiagPtr diagnostic_expected_token_found(std::string_view expected, std::string_view found, Span span) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = DiagText::owned(
      fill_placeholders("Expected `{expected}` but found `{found}`", {{"expected", expected}, {"found", found}}));
  diagnostic_with_text_label(*d, label_at(span, fill_placeholders("`{expected}` expected", {{"expected", expected}})));
  return d;
}
DiagPtr diagnostic_expected_token(std::string_view expected, std::string_view found, Span span, Span opening) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = DiagText::owned(
      fill_placeholders("Expected `{expected}` but found `{found}`", {{"expected", expected}, {"found", found}}));
  diagnostic_with_two_labels(
      *d, label_at(span, fill_placeholders("`{expected}` expected", {{"expected", expected}}), true),
      label_at(opening, "Opened here"));
  return d;
}
DiagPtr diagnostic_expected_closing(std::string_view first, std::string_view second, std::string_view found,
                                    Span span, Span opening) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = DiagText::owned(fill_placeholders("Expected `{first}` or `{second}` but found `{found}`",
                                                 {{"first", first}, {"second", second}, {"found", found}}));
  diagnostic_with_two_labels(
      *d,
      label_at(span, fill_placeholders("`{first}` or `{second}` expected", {{"first", first}, {"second", second}}),
               true),
      label_at(opening, "Opened here"));
  return d;
}
DiagPtr diagnostic_expected_semicolon(Span span) {
  return simple("Expected a semicolon or an implicit semicolon after a statement, but found none", span,
                "Try inserting a semicolon here");
}
DiagPtr diagnostic_flow_not_supported(Span span) { return simple("Flow is not supported", span); }
DiagPtr diagnostic_escaped_keyword(Span span) { return simple("Keywords cannot contain escape characters", span); }
DiagPtr diagnostic_parsing_interrupted() { return make_diagnostic("Parsing interrupted"); }
DiagPtr diagnostic_source_too_long() { return make_diagnostic("Source length exceeds 4 GiB limit"); }
DiagPtr diagnostic_unexpected_token(Span span) { return simple("Unexpected token", span); }
DiagPtr diagnostic_nesting_too_deep() { return make_diagnostic("Source text nests too deeply to be parsed"); }

// ---- statements ----
DiagPtr diagnostic_class_declaration_position(Span span) {
  return simple("Invalid class declaration", span, "Classes can only be declared at top level or inside a block");
}
DiagPtr diagnostic_await_outside_async(Span span) {
  return simple("`await` is only allowed within async functions and at the top levels of modules", span,
                "Either remove this `await` or add the `async` keyword to the enclosing function");
}

DiagPtr diagnostic_export_name_lone_surrogate(Span span) {
  return simple("An export name cannot include a unicode lone surrogate", span);
}

// ---- expressions ----
DiagPtr diagnostic_new_super(Span span) { return simple("'new super()' is not allowed", span); }
DiagPtr diagnostic_unexpected_super(Span span) {
  return simple("'super' can only be used with function calls or in property accesses", span,
                "Replace with `super()` or `super.prop` or `super[prop]`");
}
DiagPtr diagnostic_yield_outside_generator(Span span) {
  return simple("A 'yield' expression is only allowed in a generator body.", span,
                "Either remove this `yield` or change the enclosing function to a generator function (`function*`)");
}
DiagPtr diagnostic_arrow_this_parameter(Span span) {
  return simple("An arrow function cannot have a `this` parameter.", span,
                "Arrow function does not bind `this` and inherits `this` from the outer scope", "2730");
}
DiagPtr diagnostic_template_bad_escape(Span span) { return simple("Bad escape sequence in untagged template literal", span); }
DiagPtr diagnostic_cannot_assign(Span span) { return simple("Cannot assign to this expression", span); }
DiagPtr diagnostic_await_identifier_in_async(Span span) {
  return simple("Cannot use `await` as an identifier in an async context", span);
}
DiagPtr diagnostic_yield_identifier_in_generator(Span span, bool with_help) {
  if (with_help) {
    return simple("Cannot use `yield` as an identifier in a generator context", span,
                  "Wrap this in parentheses if you want to use a `yield` expression here");
  }
  return simple("Cannot use `yield` as an identifier in a generator context", span);
}
DiagPtr diagnostic_new_dynamic_import(Span span) {
  return simple("Cannot use new with dynamic import", span, "Wrap this with parenthesis");
}
DiagPtr diagnostic_dynamic_import_arguments(Span span) {
  return simple("Dynamic imports can only accept a module specifier and an optional set of attributes as arguments",
                span);
}
DiagPtr diagnostic_empty_parenthesized(Span span) { return simple("Empty parenthesized expression", span); }
DiagPtr diagnostic_expected_conditional_colon(std::string_view found, Span span, Span question) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = DiagText::owned(fill_placeholders("Expected `:` but found `{found}`", {{"found", found}}));
  diagnostic_with_two_labels(*d, label_at(span, "`:` expected", true), label_at(question, "Conditional starts here"));
  return d;
}
DiagPtr diagnostic_decorator_parentheses(Span span) {
  return simple("Expression must be enclosed in parentheses to be used as a decorator.", span);
}
DiagPtr diagnostic_identifier_after_optional_chain(Span span) {
  return simple("Identifier expected after '?.'", span, "Add an identifier after '?.'");
}
DiagPtr diagnostic_import_requires_specifier(Span span) { return simple("import() requires a specifier.", span); }
DiagPtr diagnostic_object_literal_assignment(Span span) {
  return simple("Invalid assignment in object literal", span,
                "Did you mean to use a ':'? An '=' can only follow a property name when the containing object "
                "literal is part of a destructuring pattern.");
}
DiagPtr diagnostic_invalid_number(std::string_view reason, Span span) {
  return formatted(fill_placeholders("Invalid Number {reason}", {{"reason", reason}}), span);
}
DiagPtr diagnostic_new_optional_chain(Span span) { return simple("Invalid optional chain from new expression.", span); }
DiagPtr diagnostic_invalid_rest_argument(Span span) { return simple("Invalid rest operator's argument.", span); }
DiagPtr diagnostic_newline_before_arrow(Span span) {
  return simple("Line terminator not permitted before arrow", span, "Remove the line break before here");
}
DiagPtr diagnostic_mixed_coalesce(Span span) {
  return simple("Logical expressions and coalesce expressions cannot be mixed", span,
                "Wrap either expression by parentheses");
}
DiagPtr diagnostic_default_value_operator(Span span) {
  return simple("Only '=' operator can be used for specifying default value.", span,
                "Replace this operator with `=`.");
}
DiagPtr diagnostic_spread_last(Span span) { return simple("Spread must be last element", span); }
DiagPtr diagnostic_tagged_template_in_chain(Span span) {
  return simple("Tagged template expressions are not permitted in an optional chain", span);
}
DiagPtr diagnostic_regexp_u_and_v_flags(Span span) {
  return simple("The 'u' and 'v' regular expression flags cannot be enabled at the same time", span,
                "v flag enables additional syntax over u flag", "1502");
}
DiagPtr diagnostic_import_meta_property(Span span) {
  return simple("The only valid meta property for import is import.meta", span);
}
DiagPtr diagnostic_new_meta_property(Span span) { return simple("The only valid meta property for new is new.target", span); }
DiagPtr diagnostic_ts_type_assertion(Span span) {
  return simple("Type assertion expressions can only be used in TypeScript files.", span, std::nullopt, "8016");
}
DiagPtr diagnostic_ts_satisfies_expression(Span span) {
  return simple("Type satisfaction expressions can only be used in TypeScript files.", span, std::nullopt, "8037");
}
DiagPtr diagnostic_unparenthesized_exponent(std::string_view operand, Span span) {
  auto d = simple("Unexpected exponentiation expression", span);
  d->help = DiagText::owned(
      fill_placeholders("Wrap {operand} expression in parentheses to enforce operator precedence", {{"operand", operand}}));
  return d;
}
DiagPtr diagnostic_jsx_expression_disabled(Span span) {
  return simple("Unexpected JSX expression", span, "JSX syntax is disabled and should be enabled via the parser options");
}
DiagPtr diagnostic_unexpected_private_identifier(Span span) { return simple("Unexpected private identifier", span); }
DiagPtr diagnostic_trailing_comma(std::string_view what, Span span) {
  auto d = formatted(fill_placeholders("{what} may not have a trailing comma.", {{"what", what}}), span);
  d->help = DiagText::constant("Remove the trailing comma here");
  return d;
}

// ---- parameters and patterns ----
DiagPtr diagnostic_rest_element_last(Span span) { return simple("A rest element must be last in a destructuring pattern", span); }
DiagPtr diagnostic_rest_parameter_last(Span span) { return simple("A rest parameter must be last in a parameter list", span); }
DiagPtr diagnostic_rest_element_initializer(Span span) { return simple("A rest element cannot have an initializer.", span); }
DiagPtr diagnostic_invalid_rest_element(Span span) {
  return simple("Invalid rest element", span, "Expected identifier in rest element");
}
DiagPtr diagnostic_identifier_expected(Span span) { return simple("Identifier expected.", span); }
DiagPtr diagnostic_reserved_word(std::string_view word, Span span) {
  return formatted(
      fill_placeholders("Identifier expected. '{word}' is a reserved word that cannot be used here.", {{"word", word}}),
      span);
}
DiagPtr diagnostic_expected_function_body(Span span) {
  return simple("Expected function body", span, "Add a function body (`{}`).");
}
DiagPtr diagnostic_getter_parameters(Span span) {
  return simple("A 'get' accessor must not have any formal parameters.", span, "Remove these parameters here");
}
DiagPtr diagnostic_setter_parameter_count(Span span, bool has_extra) {
  return simple("A 'set' accessor must have exactly one parameter.", span,
                has_extra ? "Remove parameters except the first one here" : "Add a parameter here", "1049");
}
DiagPtr diagnostic_setter_rest_parameter(Span span) { return simple("A 'set' accessor cannot have rest parameter.", span); }

}  // namespace kelvo::azu
