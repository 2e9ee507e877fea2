// Every text of the parser's diagnostics lives in this file.
#include "kelvo-safe/azu/azu_parser/diagnostic.h"

namespace kelvo::azu {

// Builds a diagnostic without labels; callers add them afterwards, or leave them out when the
// problem concerns the source as a whole. Help and code are both optional string views, so their
// order matters: a code passed without std::nullopt in the help position would compile and be
// shown as help.
DiagPtr make_diagnostic(std::string_view message, std::optional<std::string_view> help,
                        std::optional<std::string_view> code) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = DiagText::constant(message);
  if (help) d->help = DiagText::constant(*help);
  // Scope and number are set as a pair; without a code both stay untouched.
  if (code) {
    d->code_scope = "TS";
    d->code_number = *code;
  }
  return d;
}

// Replaces `{name}` where the name is in values and copies the rest unchanged, byte by byte, so an
// unknown or unclosed brace is literal text. With name set to `x`, `export { {name} }` becomes
// `export { x }`: the outer brace is followed by a space, which matches no name.
std::string fill_placeholders(std::string_view text,
                              std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    if (text[i] == '{') {
      for (auto& [name, value] : values) {
        // The closing brace must lie inside the text, so a template ending in `{name` is copied as
        // it stands and the index below stays in range.
        if (text.substr(i + 1, name.size()) == name && i + 1 + name.size() < text.size() &&
            text[i + 1 + name.size()] == '}') {
          out += value;
          // Skips the name and its two braces, 6 bytes for `{name}`. The value went straight to
          // out and is not scanned again, so a value taken from source text may itself contain a
          // placeholder.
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
// The short way for a fixed message with one label that has no text. A code without help needs
// std::nullopt in the third position, as in diagnostic_ts_type_assertion.
DiagPtr simple(std::string_view message, Span span, std::optional<std::string_view> help = std::nullopt,
               std::optional<std::string_view> code = std::nullopt) {
  auto d = make_diagnostic(message, help, code);
  diagnostic_with_label(*d, span);
  return d;
}
// For messages put together at run time: the string is moved in through DiagText::owned, while
// literals go through DiagText::constant. It takes neither help nor code, so functions that need
// them set the fields on the result.
DiagPtr formatted(std::string message, Span span) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = DiagText::owned(std::move(message));
  diagnostic_with_label(*d, span);
  return d;
}
}  // namespace

// ---- lexer ----
DiagPtr diagnostic_invalid_character(std::string_view ch, Span span) {
  // The character is inserted as given, with no escaping done here.
  return formatted(fill_placeholders("Invalid Character `{ch}`", {{"ch", ch}}), span);
}
DiagPtr diagnostic_unterminated_multiline_comment(Span span) { return simple("Unterminated multiline comment", span); }
DiagPtr diagnostic_html_comment_in_module(Span span) { return simple("HTML comments are not allowed in modules", span); }
// Carries no label, since the finding is about the whole file and not one place in it.
DiagPtr diagnostic_binary_file() { return make_diagnostic("File appears to be binary.", std::nullopt, "1490"); }
DiagPtr diagnostic_invalid_unicode_escape(Span span) { return simple("Invalid Unicode escape sequence", span); }
DiagPtr diagnostic_unexpected_end(Span span) { return simple("Unexpected end of file", span); }
DiagPtr diagnostic_invalid_number_end(Span span) { return simple("Invalid characters after number", span); }
DiagPtr diagnostic_unterminated_string(Span span) { return simple("Unterminated string", span); }
DiagPtr diagnostic_invalid_escape_sequence(Span span) { return simple("Invalid escape sequence", span); }
DiagPtr diagnostic_unterminated_regexp(Span span) { return simple("Unterminated regular expression", span); }
// For `/a/x` the message names the flag x and the help lists the accepted set.
DiagPtr diagnostic_regexp_unexpected_flag(std::string_view flag, Span span) {
  auto d = formatted(fill_placeholders("Unexpected flag {flag} in regular expression literal", {{"flag", flag}}), span);
  d->help = DiagText::constant("The allowed flags are `gimsuydv`");
  return d;
}
// For a known flag given twice, as in `/a/gg`; an unknown letter belongs to
// diagnostic_regexp_unexpected_flag.
DiagPtr diagnostic_regexp_duplicate_flag(std::string_view flag, Span span) {
  auto d = formatted(fill_placeholders("Flag {flag} is mentioned twice in regular expression literal", {{"flag", flag}}),
                     span);
  d->help = DiagText::constant("Remove the duplicated flag here");
  return d;
}

// ---- error handler, entry and cursor ----
DiagPtr diagnostic_merge_conflict_marker(Span start, std::optional<Span> separator, std::optional<Span> end) {
  // The start marker is required, while the other two add a label only when
  // Parser::unexpected_token_error found them. Its scan stops at the end marker, so labels are
  // added in source order.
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
// Used by Parser::expect_failed, which has no opening token to point at. The message names both
// tokens, the label only the expected one, since the reader sees the other at that place.
DiagPtr diagnostic_expected_token_found(std::string_view expected, std::string_view found, Span span) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = DiagText::owned(
      fill_placeholders("Expected `{expected}` but found `{found}`", {{"expected", expected}, {"found", found}}));
  diagnostic_with_text_label(*d, label_at(span, fill_placeholders("`{expected}` expected", {{"expected", expected}})));
  return d;
}
// Used by Parser::expect_closing. The opening bracket may be far above the place where the parser
// noticed the gap, so it gets a second label: for `(a;` the labels fall on `;` and on `(`.
DiagPtr diagnostic_expected_token(std::string_view expected, std::string_view found, Span span, Span opening) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = DiagText::owned(
      fill_placeholders("Expected `{expected}` but found `{found}`", {{"expected", expected}, {"found", found}}));
  diagnostic_with_two_labels(
      *d, label_at(span, fill_placeholders("`{expected}` expected", {{"expected", expected}}), true),
      label_at(opening, "Opened here"));
  return d;
}
// For places where two tokens would both be right. After `[a b` either `,` or `]` could follow, so
// the message offers both and the second label shows the opening bracket.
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
// Parser::auto_semicolon passes an empty span at the end of the previous token. For `a b` that is
// 1..1, right behind `a`, which is the place the help means by "here".
DiagPtr diagnostic_expected_semicolon(Span span) {
  return simple("Expected a semicolon or an implicit semicolon after a statement, but found none", span,
                "Try inserting a semicolon here");
}
DiagPtr diagnostic_flow_not_supported(Span span) { return simple("Flow is not supported", span); }
// Parser::advance records this as an ordinary error and moves on to the next token, so the parse
// continues as if the keyword had been spelled plainly.
DiagPtr diagnostic_escaped_keyword(Span span) { return simple("Keywords cannot contain escape characters", span); }
// Concerns the parse as a whole, so it has no span, like the length and nesting diagnostics below.
DiagPtr diagnostic_parsing_interrupted() { return make_diagnostic("Parsing interrupted"); }
DiagPtr diagnostic_source_too_long() { return make_diagnostic("Source length exceeds 4 GiB limit"); }
// The last resort of Parser::unexpected_token_error, after a lexer error and a conflict marker
// have been ruled out.
DiagPtr diagnostic_unexpected_token(Span span) { return simple("Unexpected token", span); }
DiagPtr diagnostic_nesting_too_deep() { return make_diagnostic("Source text nests too deeply to be parsed"); }

// ---- statements ----
DiagPtr diagnostic_class_declaration_position(Span span) {
  // A class declaration is not a plain statement in the grammar: `if (a) class B {}` is rejected,
  // while `if (a) { class B {} }` is fine.
  return simple("Invalid class declaration", span, "Classes can only be declared at top level or inside a block");
}
DiagPtr diagnostic_await_outside_async(Span span) {
  return simple("`await` is only allowed within async functions and at the top levels of modules", span,
                "Either remove this `await` or add the `async` keyword to the enclosing function");
}

// An export name written as a string has to be well-formed Unicode, so half of a surrogate pair on
// its own is refused even though an ordinary string may hold it.
DiagPtr diagnostic_export_name_lone_surrogate(Span span) {
  return simple("An export name cannot include a unicode lone surrogate", span);
}

// ---- expressions ----
DiagPtr diagnostic_new_super(Span span) { return simple("'new super()' is not allowed", span); }
// `super` alone has no value. It can only stand before a call, a dot or a bracket, the forms
// listed in the help.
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
// Only untagged templates are affected. A tag function receives undefined for the broken part and
// can still read the raw text, whereas an untagged template would have no value to produce.
DiagPtr diagnostic_template_bad_escape(Span span) { return simple("Bad escape sequence in untagged template literal", span); }
DiagPtr diagnostic_cannot_assign(Span span) { return simple("Cannot assign to this expression", span); }
DiagPtr diagnostic_await_identifier_in_async(Span span) {
  return simple("Cannot use `await` as an identifier in an async context", span);
}
// The help fits places where a yield expression becomes legal once it is in parentheses: in a
// generator `1 + yield` is an error, but `1 + (yield)` is not. Elsewhere the advice would mislead,
// so with_help must be false.
DiagPtr diagnostic_yield_identifier_in_generator(Span span, bool with_help) {
  if (with_help) {
    return simple("Cannot use `yield` as an identifier in a generator context", span,
                  "Wrap this in parentheses if you want to use a `yield` expression here");
  }
  return simple("Cannot use `yield` as an identifier in a generator context", span);
}
// The grammar does not let an import call follow `new` directly. In parentheses, as in `new
// (import('a'))`, it is an ordinary operand.
DiagPtr diagnostic_new_dynamic_import(Span span) {
  return simple("Cannot use new with dynamic import", span, "Wrap this with parenthesis");
}
DiagPtr diagnostic_dynamic_import_arguments(Span span) {
  return simple("Dynamic imports can only accept a module specifier and an optional set of attributes as arguments",
                span);
}
// `()` has a meaning only as the head of an arrow function; without an arrow after it there is no
// expression to evaluate.
DiagPtr diagnostic_empty_parenthesized(Span span) { return simple("Empty parenthesized expression", span); }
// The missing colon may be noticed far from its question mark, so both places get a label. For `a
// ? b;` the first falls on `;` and the second on `?`.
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
// Whether `{ a = 1 }` is legal depends on what follows the closing brace: `({ a = 1 } = b)` is a
// pattern and fine, `({ a = 1 })` is an object and is not.
DiagPtr diagnostic_object_literal_assignment(Span span) {
  return simple("Invalid assignment in object literal", span,
                "Did you mean to use a ':'? An '=' can only follow a property name when the containing object "
                "literal is part of a destructuring pattern.");
}
// reason continues the sentence after the fixed prefix, so it has to read on from there.
DiagPtr diagnostic_invalid_number(std::string_view reason, Span span) {
  return formatted(fill_placeholders("Invalid Number {reason}", {{"reason", reason}}), span);
}
DiagPtr diagnostic_new_optional_chain(Span span) { return simple("Invalid optional chain from new expression.", span); }
DiagPtr diagnostic_invalid_rest_argument(Span span) { return simple("Invalid rest operator's argument.", span); }
// The arrow must be on the line where its parameters end. With `a` on one line and `=> b` on the
// next, the tokens are right but the break makes it an error.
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
// Both flags change how the pattern itself is read, so `/a/uv` would leave no single grammar for
// it.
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
// operand fills "Wrap {operand} expression", so it has to be a word for the kind of expression and
// not source text. The rule exists because `-a ** b` could be read as `(-a) ** b` or `-(a ** b)`.
// Only the help is built at run time; the message is constant.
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
// what opens the sentence, so it should be a capitalised phrase. The span should cover the comma
// itself, because the help asks to remove it "here".
DiagPtr diagnostic_trailing_comma(std::string_view what, Span span) {
  auto d = formatted(fill_placeholders("{what} may not have a trailing comma.", {{"what", what}}), span);
  d->help = DiagText::constant("Remove the trailing comma here");
  return d;
}

// ---- parameters and patterns ----
DiagPtr diagnostic_rest_element_last(Span span) { return simple("A rest element must be last in a destructuring pattern", span); }
// A rest parameter takes all the arguments that are left, so in `(...a, b)` nothing could ever
// reach b. Patterns have a separate text in diagnostic_rest_element_last.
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
// One message and code cover two failures, and has_extra picks the advice: `set a(b, c)` is told
// to remove, `set a()` to add. Since both helps say "here", the span has to match the flag.
DiagPtr diagnostic_setter_parameter_count(Span span, bool has_extra) {
  return simple("A 'set' accessor must have exactly one parameter.", span,
                has_extra ? "Remove parameters except the first one here" : "Add a parameter here", "1049");
}
DiagPtr diagnostic_setter_rest_parameter(Span span) { return simple("A 'set' accessor cannot have rest parameter.", span); }


// ---- control flow and declarations ----
namespace {
// Shared by the destructuring, const and using diagnostics below, so an edit changes the advice of
// all three.
constexpr std::string_view kAddInitializer = "Add an initializer (e.g. ` = undefined`) here";
constexpr std::string_view kWrapInBlock = "Wrap this declaration in a block statement";
// Goes with the for-await and for-in diagnostics, whose loops have a valid `for...of` form.
constexpr std::string_view kUseForOf = "Did you mean to use a for...of statement?";
}  // namespace
DiagPtr diagnostic_return_outside_function(Span span) {
  return simple("A 'return' statement can only be used within a function body.", span, std::nullopt, "1108");
}
// A line break after `throw` ends the statement by automatic semicolon insertion, and a bare
// `throw;` is invalid. The break itself has no token, so the labels go on the keyword before it
// and on what comes next.
DiagPtr diagnostic_illegal_newline(Span keyword, Span next) {
  auto d = make_diagnostic("Illegal newline after throw");
  diagnostic_with_two_labels(*d, label_at(keyword, "throw starts here"), label_at(next, "A newline is not expected here"));
  return d;
}
DiagPtr diagnostic_missing_catch_or_finally(Span span) {
  return simple("Missing catch or finally clause", span, "Either unwrap this try block or add catch / finally clause");
}
// The help is meant for a forgotten keyword: in `switch (a) { 1: b }` the 1 was probably to be
// `case 1`.
DiagPtr diagnostic_expected_switch_clause(Span span) {
  auto d = make_diagnostic("Expected switch clause",
                           "If this is intended to be the condition for the switch statement, add `case` before it.");
  diagnostic_with_text_label(*d, label_at(span, "`case` or `default` clause expected here"));
  return d;
}
// The clauses of a switch share one scope, and a jump to a later clause could pass the declaration
// by. A block gives the resource a scope of its own.
DiagPtr diagnostic_using_in_case(Span span) {
  return simple("Using declaration cannot appear in the bare case statement.", span, kWrapInBlock);
}
DiagPtr diagnostic_for_await_without_of(Span span) {
  return simple("await can only be used in conjunction with `for...of` statements", span, kUseForOf);
}
// `for (async of` is also how a plain loop with the arrow function `async of => {}` begins, so the
// grammar excludes this form. `for await` has no such clash.
DiagPtr diagnostic_for_of_async(Span span) {
  return simple("The left-hand side of a `for...of` statement may not be `async`", span,
                "Did you mean to use a for await...of statement?");
}
// `let` at this place starts a declaration, so an expression such as `let.a` cannot be the target;
// `for (let a of b)` is unaffected.
DiagPtr diagnostic_for_of_let(Span span) {
  return simple("The left-hand side of a `for...of` statement may not start with `let`", span);
}
DiagPtr diagnostic_for_in_using(Span span) {
  return simple("The left-hand side of a for...in statement cannot be an using declaration.", span, kUseForOf);
}
DiagPtr diagnostic_for_in_await_using(Span span) {
  return simple("The left-hand side of a for...in statement cannot be an await using declaration.", span, kUseForOf);
}
// `let { a };` has nothing to take a from. In the head of a for-in or for-of loop the value comes
// from the loop, so the rule does not apply there.
DiagPtr diagnostic_destructuring_without_initializer(Span span) {
  return simple("Missing initializer in destructuring declaration", span, kAddInitializer);
}
DiagPtr diagnostic_const_without_initializer(Span span) {
  return simple("Missing initializer in const declaration", span, kAddInitializer);
}
DiagPtr diagnostic_using_without_initializer(Span span) {
  return simple("Using declarations must have an initializer.", span, kAddInitializer);
}
DiagPtr diagnostic_using_binding_pattern(Span span) {
  return simple("Using declarations may not have binding patterns.", span);
}
// Ambient code does not run, so there is no resource to dispose of. The `await using` form has its
// own function because its code differs, 1546 instead of 1545.
DiagPtr diagnostic_ambient_using(Span span) {
  return simple("'using' declarations are not allowed in ambient contexts.", span, std::nullopt, "1545");
}
DiagPtr diagnostic_ambient_await_using(Span span) {
  return simple("'await using' declarations are not allowed in ambient contexts.", span, std::nullopt, "1546");
}
// The body of an `if` or a loop has to be a statement, and `let b = 1` is a declaration. Braces
// give it a block scope to belong to.
DiagPtr diagnostic_lexical_single_statement(Span span) {
  return simple("Lexical declaration cannot appear in a single-statement context", span, kWrapInBlock);
}
// name is used twice over by the reader's fix: the declaration stays and a second statement
// exports it. For `a` the help proposes `export { a }`, the outer braces being literal.
DiagPtr diagnostic_export_using_declaration(Span span, std::string_view name) {
  auto d = simple("Using declarations cannot be exported directly.", span);
  d->help = DiagText::owned(fill_placeholders(
      "Remove the `export` here and add `export { {name} }` as a separate statement to export the declaration",
      {{"name", name}}));
  return d;
}

// ---- functions ----
DiagPtr diagnostic_expected_function_name(Span span) {
  // `function () {}` is fine as an expression or after `export default`, but a plain declaration
  // exists to bind a name and so needs one.
  return simple("Expected function name", span, "Function name is required in function declaration or named export");
}
DiagPtr diagnostic_async_function_position(Span span) {
  return simple("Async functions can only be declared at the top level or inside a block", span);
}
// Web scripts tolerate a plain function as the body of an `if`, but that exception does not reach
// generators or async functions: `if (a) function* b() {}` stays an error.
DiagPtr diagnostic_generator_position(Span span) {
  return simple("Generators can only be declared at the top level or inside a block", span);
}


// ---- classes and modifiers ----
namespace {
// text is a template with a `{modifier}` placeholder. This adds the optional code that formatted
// cannot take, stored in the same two fields as in make_diagnostic.
DiagPtr modifier_message(std::string_view text, std::string_view modifier, Span span,
                         std::optional<std::string_view> code = std::nullopt) {
  auto d = formatted(fill_placeholders(text, {{"modifier", modifier}}), span);
  if (code) {
    d->code_scope = "TS";
    d->code_number = *code;
  }
  return d;
}
constexpr std::string_view kRemoveDuplicate = "Remove the duplicate modifier.";
}  // namespace
DiagPtr diagnostic_multiple_extends(Span span) {
  return simple("Classes can only extend a single class.", span,
                "Remove the extra base class or use interfaces for multiple inheritance", "1174");
}
DiagPtr diagnostic_extends_already_seen(Span span) {
  return simple("'extends' clause already seen", span, std::nullopt, "1172");
}
// Both arguments are spans, so swapping them compiles and would put each label text on the wrong
// clause.
DiagPtr diagnostic_extends_after_implements(Span extends, Span implements) {
  auto d = make_diagnostic("'extends' clause must precede 'implements' clause",
                           "Move the 'extends' clause before the 'implements' clause", "1173");
  diagnostic_with_two_labels(*d, label_at(extends, "'extends' clause found here", true),
                             label_at(implements, "'implements' clause found here"));
  return d;
}
// The newer clause comes first here and the earlier one second, the reverse of
// diagnostic_redeclaration. Neither label has a text, as message and help already say what to do.
DiagPtr diagnostic_implements_already_seen(Span span, Span earlier) {
  auto d = make_diagnostic("'implements' clause already seen",
                           "Merge the two 'implements' clauses into one by a ','", "1175");
  diagnostic_with_two_labels(*d, label_at(span), label_at(earlier));
  return d;
}
DiagPtr diagnostic_ts_implements_clause(Span span) {
  return simple("'implements' clauses can only be used in TypeScript files.", span, std::nullopt, "8005");
}
DiagPtr diagnostic_decorators_not_valid(Span span) { return simple("Decorators are not valid here.", span); }
// The modifier name is accepted but not printed. It gives this function the same signature as
// diagnostic_modifier_not_here, so the two are interchangeable where a diagnostic function is
// passed.
DiagPtr diagnostic_modifiers_not_here(std::string_view, Span span) {
  return simple("Modifiers cannot appear here.", span, std::nullopt, "1184");
}
DiagPtr diagnostic_modifier_on_class_element(std::string_view modifier, Span span) {
  return modifier_message("'{modifier}' modifier cannot appear on class elements of this kind.", modifier, span, "1031");
}
// Shares code 1031 with diagnostic_modifier_on_class_element, so the code alone does not tell the
// two messages apart.
DiagPtr diagnostic_declare_constructor(Span span) {
  return simple("'declare' modifier cannot appear on a constructor declaration.", span, std::nullopt, "1031");
}
DiagPtr diagnostic_modifier_not_here(std::string_view modifier, Span span) {
  return modifier_message("'{modifier}' modifier cannot be used here.", modifier, span);
}
// The name is ignored because the text already spells out `const`.
DiagPtr diagnostic_const_class_member(std::string_view, Span span) {
  return simple("A class member cannot have the 'const' keyword.", span, "Did you mean `readonly`?", "1248");
}
// Fits the variance modifiers `in` and `out`, which are legal in `interface A<in T>` but not on
// the type parameter of a function.
DiagPtr diagnostic_modifier_type_parameter_only(std::string_view modifier, Span span) {
  return modifier_message(
      "'{modifier}' modifier can only appear on a type parameter of a class, interface or type alias.", modifier, span,
      "1274");
}
DiagPtr diagnostic_modifier_property_only(std::string_view modifier, Span span) {
  return modifier_message("'{modifier}' modifier can only appear on a property declaration or index signature.",
                          modifier, span, "1024");
}
// The placeholder is for the other modifier, not for `accessor`, which the text names itself.
DiagPtr diagnostic_accessor_modifier(std::string_view modifier, Span span) {
  return modifier_message("'accessor' modifier cannot be used with '{modifier}' modifier.", modifier, span, "1243");
}
DiagPtr diagnostic_index_signature_modifier(std::string_view modifier, Span span) {
  return modifier_message("'{modifier}' modifier cannot appear on an index signature.", modifier, span, "1071");
}
DiagPtr diagnostic_ts_parameter_modifiers(std::string_view, Span span) {
  return simple("Parameter modifiers can only be used in TypeScript files.", span, std::nullopt, "8012");
}
// Treats public, private and protected as one group: in `public private a` the second is one too
// many although the words differ, so the message names neither. A word given twice has
// diagnostic_modifier_already_seen.
DiagPtr diagnostic_accessibility_already_seen(Span span) {
  return simple("Accessibility modifier already seen.", span, kRemoveDuplicate, "1028");
}
DiagPtr diagnostic_modifier_already_seen(std::string_view modifier, Span span) {
  auto d = modifier_message("'{modifier}' modifier already seen.", modifier, span, "1030");
  d->help = DiagText::constant(kRemoveDuplicate);
  return d;
}
// modifier is the one that must come first: `static public a` is reported with modifier `public`
// and other `static`. Both are string views, so a swap would turn the advice round without a
// compile error.
DiagPtr diagnostic_modifier_order(std::string_view modifier, std::string_view other, Span span) {
  auto d = formatted(fill_placeholders("'{modifier}' modifier must precede '{other}' modifier.",
                                       {{"modifier", modifier}, {"other", other}}),
                     span);
  d->code_scope = "TS";
  d->code_number = "1029";
  return d;
}
// Replaces the help of an existing diagnostic, including one set earlier such as the duplicate
// advice. An empty list and a single entry get sentences of their own; more are joined in vector
// order, so public and static give "Allowed modifiers are: public, static".
void diagnostic_allowed_modifiers_help(ParseDiagnostic& d, const std::vector<std::string_view>& allowed) {
  if (allowed.empty()) {
    d.help = DiagText::constant("No modifiers are allowed here.");
  } else if (allowed.size() == 1) {
    d.help = DiagText::owned(fill_placeholders("Only '{modifier}' modifier is allowed here.", {{"modifier", allowed[0]}}));
  } else {
    std::string list;
    for (size_t i = 0; i < allowed.size(); ++i) {
      if (i) list += ", ";
      list += allowed[i];
    }
    d.help = DiagText::owned("Allowed modifiers are: " + list);
  }
}
// The `#` is part of the template, so name comes without it; passing `#a` would print `##a`.
DiagPtr diagnostic_private_property_name(std::string_view name, Span span) {
  return formatted(fill_placeholders("Private identifier '#{name}' is not allowed in property names", {{"name", name}}),
                   span);
}
// The rule covers fields, methods and accessors alike, so the text speaks of an element and needs
// no placeholder.
DiagPtr diagnostic_private_constructor_name(Span span) {
  return simple("Classes can't have an element named '#constructor'", span);
}
// States the same rule as diagnostic_constructor_field_may_not in other words. Merging the two
// would change the text that one group of callers produces.
DiagPtr diagnostic_constructor_field_cant(Span span) { return simple("Classes can't have a field named 'constructor'", span); }
DiagPtr diagnostic_constructor_field_may_not(Span span) {
  return simple("Classes may not have a field named 'constructor'", span);
}
// Every class already has its own `prototype` property that cannot be redefined, so a static
// member of that name would clash with it. Instance members may use the name.
DiagPtr diagnostic_static_prototype(Span span) {
  return simple("Classes may not have a static property named 'prototype'", span);
}
DiagPtr diagnostic_accessor_constructor(Span span) { return simple("Constructor can't have get/set modifier", span); }
DiagPtr diagnostic_async_constructor(Span span) { return simple("Constructor can't be an async method", span); }
DiagPtr diagnostic_generator_constructor(Span span) { return simple("Constructor can't be a generator", span); }
// `?` says the property may be missing and `!` that it is surely assigned, so the two contradict
// each other and either one may go.
DiagPtr diagnostic_optional_and_definite(Span span) {
  return simple("A property cannot be both optional and definite.", span, "Remove either the `?` or the `!`");
}
DiagPtr diagnostic_optional_accessor_property(Span span) {
  return simple("An 'accessor' property cannot be declared optional.", span, "Remove this `?`", "1276");
}
// formatted takes no code, so scope and number are set by hand, both together. Methods, accessors
// and properties have separate functions because their codes differ: 1245, 1318 and 1267.
DiagPtr diagnostic_abstract_method_implementation(std::string_view name, Span span) {
  auto d = formatted(
      fill_placeholders("Method '{name}' cannot have an implementation because it is marked abstract.", {{"name", name}}),
      span);
  d->code_scope = "TS";
  d->code_number = "1245";
  return d;
}
DiagPtr diagnostic_abstract_accessor_implementation(std::string_view name, Span span) {
  auto d = formatted(
      fill_placeholders("Accessor '{name}' cannot have an implementation because it is marked abstract.", {{"name", name}}),
      span);
  d->code_scope = "TS";
  d->code_number = "1318";
  return d;
}
DiagPtr diagnostic_abstract_property_initializer(std::string_view name, Span span) {
  auto d = formatted(
      fill_placeholders("Property '{name}' cannot have an initializer because it is marked abstract.", {{"name", name}}),
      span);
  d->code_scope = "TS";
  d->code_number = "1267";
  return d;
}
// In `declare class A { b() {} }` the body is what offends. A value given to a declared variable
// or property falls under diagnostic_ambient_initializer.
DiagPtr diagnostic_ambient_implementation(Span span) {
  return simple("An implementation cannot be declared in ambient contexts.", span, std::nullopt, "1183");
}
DiagPtr diagnostic_ambient_initializer(Span span) {
  return simple("Initializers are not allowed in ambient contexts.", span, std::nullopt, "1039");
}
DiagPtr diagnostic_index_signature_trailing_comma(Span span) {
  return simple("Index signature declarations may not have a trailing comma.", span, "Remove the trailing comma here");
}
// In `[key?: string]: T` the mark would say nothing, because a signature already describes any
// number of keys, including none.
DiagPtr diagnostic_index_signature_optional(Span span) {
  return simple("An index signature parameter cannot have a question mark.", span, std::nullopt, "1019");
}


// ---- import, export and the module record ----
DiagPtr diagnostic_source_phase_import(Span span) {
  // `import source a from 'b'` binds exactly one name, so neither a list in braces nor a namespace
  // can take its place.
  return simple("Only a single default import is allowed in a source phase import.", span);
}
// A deferred import exists only as a namespace, `import defer * as a from 'b'`, since evaluation
// waits until a member is read. A default or named import would need the value at once.
DiagPtr diagnostic_deferred_default_import(Span span) {
  return simple("Default imports are not allowed in a deferred import.", span, std::nullopt, "18058");
}
DiagPtr diagnostic_deferred_named_imports(Span span) {
  return simple("Named imports are not allowed in a deferred import.", span, std::nullopt, "18059");
}
// Labels follow source order, the earlier declaration first. The two spans have the same type, so
// a swap would compile and tell the reader to look at the wrong one.
DiagPtr diagnostic_redeclaration(std::string_view name, Span earlier, Span later) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = DiagText::owned(fill_placeholders("Identifier `{name}` has already been declared", {{"name", name}}));
  diagnostic_with_two_labels(
      *d, label_at(earlier, fill_placeholders("`{name}` has already been declared here", {{"name", name}})),
      label_at(later, "It can not be redeclared here"));
  return d;
}
DiagPtr diagnostic_ts_import_equals(Span span) {
  return simple("'import ... =' can only be used in TypeScript files.", span,
                "TypeScript transforms 'import ... =' to 'const ... ='", "8002");
}
// In `with { type: json }` the value is an identifier and would need evaluation; attributes are
// needed before code runs, so it must be `'json'`.
DiagPtr diagnostic_module_attribute_value(Span span) {
  return simple("Only string literals are allowed as module attribute values.", span, "Wrap this with quotes");
}
DiagPtr diagnostic_unexpected_export(Span span) { return simple("Unexpected export.", span); }
// Either place is legal alone, `@a export class B {}` or `export @a class B {}`, but one class
// cannot use both.
DiagPtr diagnostic_decorators_before_and_after_export(Span span) {
  return simple("Decorators may not appear after 'export' or 'export default' if they also appear before 'export'.",
                span);
}
namespace {
// With `from` the names belong to another module and need no local binding, which is why strings
// and reserved words are allowed there. For local `a` and exported `b` the help suggests `export {
// a as b } from 'some-module'`.
DiagPtr export_without_from(std::string_view message, Span span, std::string_view local, std::string_view exported) {
  auto d = simple(message, span);
  d->help = DiagText::owned(fill_placeholders("Did you mean `export { {local} as {exported} } from 'some-module'`?",
                                              {{"local", local}, {"exported", exported}}));
  return d;
}
}  // namespace
DiagPtr diagnostic_export_string_without_from(Span span, std::string_view local, std::string_view exported) {
  return export_without_from("A string literal cannot be used as an exported binding without `from`", span, local,
                             exported);
}
DiagPtr diagnostic_export_reserved_without_from(Span span, std::string_view local, std::string_view exported) {
  return export_without_from("A reserved word cannot be used as an exported binding without `from`", span, local,
                             exported);
}
// Concerns exported names and not bindings: `export { a, b as a }` fails although no variable is
// declared twice. diagnostic_redeclaration covers the bindings.
DiagPtr diagnostic_duplicated_export(std::string_view name, Span earlier, Span later) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = DiagText::owned(fill_placeholders("Duplicated export '{name}'", {{"name", name}}));
  diagnostic_with_two_labels(*d, label_at(earlier, "Export has already been declared here"),
                             label_at(later, "It cannot be redeclared here"));
  return d;
}
// Takes the default exports all at once instead of in pairs and adds one label without text for
// each, in vector order.
DiagPtr diagnostic_duplicate_default_export(const std::vector<Span>& spans) {
  auto d = make_diagnostic("A module cannot have multiple default exports.", std::nullopt, "2528");
  for (Span s : spans) diagnostic_add_label(*d, label_at(s));
  return d;
}


// ---- type syntax ----
DiagPtr diagnostic_readonly_type_modifier(Span span) {
  // `readonly string[]` passes and `readonly string` does not: the modifier selects the read-only
  // form of an array or tuple, which other types lack.
  return simple("'readonly' type modifier is only permitted on array and tuple literal types.", span, std::nullopt,
                "1354");
}
DiagPtr diagnostic_empty_type_arguments(Span span) {
  return simple("Type argument list cannot be empty.", span, std::nullopt, "1099");
}
// The dots belong to the label: `[a: ...string[]]` has to be written `[...a: string[]]`.
DiagPtr diagnostic_tuple_rest_position(Span span) {
  return simple("A labeled tuple element is declared as rest with a '...' before the name, rather than before the type.",
                span, std::nullopt, "5087");
}
// The same idea for the question mark: `[a: string?]` has to be written `[a?: string]`.
DiagPtr diagnostic_tuple_optional_position(Span span) {
  return simple("A labeled tuple element is declared as optional with a question mark after the name and before the "
                "colon, rather than after the type.",
                span, std::nullopt, "5086");
}
// A rest element already stands for zero or more values, so a question mark on it would add
// nothing.
DiagPtr diagnostic_tuple_optional_rest(Span span) {
  return simple("A tuple member cannot be both optional and rest.", span, std::nullopt, "5085");
}
// Here and in the next two functions the element at fault comes first and the one seen before it
// second. For `[string?, number]` the first label falls on `number`.
DiagPtr diagnostic_required_after_optional(Span element, Span seen) {
  auto d = make_diagnostic("A required element cannot follow an optional element.", std::nullopt, "1257");
  diagnostic_with_two_labels(*d, label_at(element, "Required element here"), label_at(seen, "Optional element seen here"));
  return d;
}
// In `[...string[], number?]` nothing shows whether the last value belongs to the rest or to the
// optional element. A required one is fine there, as it is always present.
DiagPtr diagnostic_optional_after_rest(Span element, Span seen) {
  auto d = make_diagnostic("An optional element cannot follow a rest element.", std::nullopt, "1266");
  diagnostic_with_two_labels(*d, label_at(element, "Optional element here"), label_at(seen, "Rest element seen here"));
  return d;
}
// With two open-ended parts, as in `[...A[], ...B[]]`, there would be no telling where the first
// one stops.
DiagPtr diagnostic_rest_after_rest(Span element, Span seen) {
  auto d = make_diagnostic("A rest element cannot follow another rest element.", std::nullopt, "1265");
  diagnostic_with_two_labels(*d, label_at(element, "Second rest element here"), label_at(seen, "First seen here"));
  return d;
}
DiagPtr diagnostic_string_literal_expected(Span span) {
  return simple("String literal expected.", span, std::nullopt, "1141");
}
DiagPtr diagnostic_import_type_expected_with(Span span) { return simple("Expected 'with' in import type options", span); }
DiagPtr diagnostic_import_type_spread(Span span) {
  return simple("Spread elements are not allowed in import type options.", span);
}
DiagPtr diagnostic_import_attribute_key(Span span) {
  return simple("Import attributes keys must be identifier or string literal.", span);
}
DiagPtr diagnostic_type_member_modifier(std::string_view modifier, Span span) {
  return modifier_message("'{modifier}' modifier cannot appear on a type member.", modifier, span, "1070");
}


// ---- markup ----
DiagPtr diagnostic_jsx_unexpected_token(std::string_view ch, std::string_view entity, Span span) {
  // The first brace is followed by a quote and stays, then the two placeholders are filled: `>`
  // with `gt` suggests `{'>'}` or `&gt;`. entity comes without its `&` and `;`.
  return formatted(fill_placeholders("Unexpected token. Did you mean `{'{char}'}` or `&{entity};`?",
                                     {{"char", ch}, {"entity", entity}}),
                   span);
}
// `<a b={} />` gives the attribute no value. Empty braces between tags, as in `<a>{}</a>`, are
// allowed.
DiagPtr diagnostic_jsx_empty_attribute_expression(Span span) {
  return simple("JSX attributes must only be assigned a non-empty 'expression'.", span, std::nullopt, "17000");
}
DiagPtr diagnostic_jsx_identifier_hyphen(Span span) {
  return simple("Identifiers in JSX cannot contain hyphens", span, "Remove the hyphen from the identifier");
}
// name is that of the opening tag, the one the closing tag should have matched. For `<a></b>` the
// label on `</b>` says that `</a>` was expected.
DiagPtr diagnostic_jsx_closing_tag(std::string_view name, Span closing, Span opening) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message =
      DiagText::owned(fill_placeholders("Expected corresponding JSX closing tag for '{name}'.", {{"name", name}}));
  diagnostic_with_two_labels(*d, label_at(closing, fill_placeholders("Expected `</{name}>`", {{"name", name}})),
                             label_at(opening, "Opened here"));
  return d;
}
// A fragment has no name to fill in, so constant texts are enough.
DiagPtr diagnostic_jsx_fragment_closing_tag(Span closing, Span opening) {
  auto d = make_diagnostic("Expected corresponding closing tag for JSX fragment.");
  diagnostic_with_two_labels(*d, label_at(closing, "Expected `</>`"), label_at(opening, "Opened here"));
  return d;
}


// ---- built for type syntax and semantic analysis (same family) ----
namespace {
// For faults that lie between two places. The message is taken as std::string so that filled and
// fixed texts can share this helper, and the labels keep the order given.
DiagPtr two_labels(std::string message, DiagnosticLabel first, DiagnosticLabel second,
                   std::optional<std::string_view> code = std::nullopt) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = DiagText::owned(std::move(message));
  if (code) {
    d->code_scope = "TS";
    d->code_number = *code;
  }
  diagnostic_with_two_labels(*d, std::move(first), std::move(second));
  return d;
}
}  // namespace
// `interface A extends B.C<D> {}` is accepted, but a call is not: an interface has no run-time
// part that could evaluate it.
DiagPtr diagnostic_ts_interface_extends(Span span) {
  return simple("An interface can only extend an identifier/qualified-name with optional type arguments.", span,
                std::nullopt, "2499");
}
DiagPtr diagnostic_ts_interface_implements(Span span) {
  return simple("Interface declaration cannot have 'implements' clause.", span, std::nullopt, "1176");
}
DiagPtr diagnostic_accessor_this_parameter(Span span) {
  return simple("'get' and 'set' accessors cannot declare 'this' parameters.", span, std::nullopt, "2784");
}
// The value of `a.b = c` is c whatever the setter returns, so a return type would describe
// nothing.
DiagPtr diagnostic_setter_return_type(Span span) {
  return simple("A 'set' accessor cannot have a return type annotation.", span, std::nullopt, "1095");
}
// In a constructor `this` is the object being built, so the class already fixes its type.
DiagPtr diagnostic_constructor_this_parameter(Span span) {
  return simple("A constructor cannot have a `this` parameter.", span, std::nullopt, "2681");
}
// `constructor(private { a }) {}` does not name one property to create from the parameter, which a
// plain identifier does.
DiagPtr diagnostic_parameter_property_pattern(Span span) {
  return simple("A parameter property may not be declared using a binding pattern.", span, std::nullopt, "1187");
}
DiagPtr diagnostic_index_signature_type(Span span) {
  return simple("An index signature must have a type annotation.", span, std::nullopt, "1021");
}
// The cause may be a missing `extends` far from the `super`, so the class is labelled too and
// either place can be changed.
DiagPtr diagnostic_super_without_derived_class(Span super_span, Span class_span) {
  return two_labels("'super' can only be referenced in a derived class.",
                    label_at(super_span, "either remove this super, or extend the class"),
                    label_at(class_span, "class does not have `extends`"));
}
DiagPtr diagnostic_duplicate_default_clause(Span first, Span again) {
  return two_labels("A 'default' clause cannot appear more than once in a 'switch' statement.",
                    label_at(first, "First 'default' clause is here."),
                    label_at(again, "Another 'default' clause cannot appear here."), "1113");
}
// In `a: { continue a; }` the label exists and `break a` would be valid, but only a loop has a
// next round to continue with.
DiagPtr diagnostic_continue_non_iteration_label(Span statement, Span label) {
  return two_labels(
      "A `continue` statement can only jump to a label of an enclosing `for`, `while` or `do while` statement.",
      label_at(statement, "This is an non-iteration statement"), label_at(label, "for this label"));
}
// A getter and a setter may share a private name only if both are static or neither is, so `static
// get #a() {}` with `set #a(b) {}` fails. name comes without `#`, which both texts add.
DiagPtr diagnostic_private_static_instance_clash(std::string_view name, Span earlier, Span again) {
  return two_labels(fill_placeholders("Duplicate identifier `#{name}`. Static and instance elements cannot share the "
                                      "same private name.",
                                      {{"name", name}}),
                    label_at(earlier, fill_placeholders("`#{name}` has already been declared here", {{"name", name}})),
                    label_at(again, "It can not be redeclared here"), "2804");
}
// The rule is about nesting, as in `a: { a: ; }`, where a jump to the label would be ambiguous.
// Statements side by side may reuse a label.
DiagPtr diagnostic_label_redeclaration(std::string_view name, Span earlier, Span again) {
  return two_labels(fill_placeholders("Label `{name}` has already been declared", {{"name", name}}),
                    label_at(earlier, fill_placeholders("`{name}` has already been declared here", {{"name", name}})),
                    label_at(again, "It can not be redeclared here"));
}
// Only constructors with a body count, since TypeScript allows overload signatures before the one
// implementation.
DiagPtr diagnostic_multiple_constructors(Span first, Span again) {
  return two_labels("Multiple constructor implementations are not allowed.",
                    label_at(first, "constructor has already been declared here"),
                    label_at(again, "it cannot be redeclared here"));
}
DiagPtr diagnostic_formal_parameter_expression(std::string_view keyword, Span span) {
  std::string text = fill_placeholders("{keyword} expression not allowed in formal parameter", {{"keyword", keyword}});
  auto d = std::make_unique<ParseDiagnostic>();
  // The text is copied and not moved, because the label below uses it again.
  d->message = DiagText::owned(text);
  diagnostic_with_text_label(*d, label_at(span, text));
  return d;
}

}  // namespace kelvo::azu
