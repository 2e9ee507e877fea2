// Every text of the analysis' own diagnostics lives in this file.
#include "kelvo-safe/azu/azu_semantic/diagnostics.h"

// Builds the diagnostics of the analysis, one function per finding, and returns each to the
// caller, who decides whether and when to push it. Most functions pass through fixed or formatted,
// which choose between constant and owned message text and end in labelled, where the span is
// attached. The ts_ functions stand apart: they set a code but no label. The macro marks the
// builders as rarely run and keeps them from being inlined, so that the checks calling them stay
// small.
#define AZU_COLD [[gnu::cold, gnu::noinline]]

namespace kelvo::azu::semantic {

namespace {

// The common end of fixed and formatted: one message, one label and an optional help. The help is
// stored as constant text, so callers here pass string literals; help composed at run time is set
// afterwards by suggestion_help.
DiagPtr labelled(DiagText message, Span span, std::optional<std::string_view> help = std::nullopt) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = std::move(message);
  if (help) d->help = DiagText::constant(*help);
  diagnostic_with_label(*d, span);
  return d;
}
// For messages that are string literals, which need no string of their own.
DiagPtr fixed(std::string_view message, Span span, std::optional<std::string_view> help = std::nullopt) {
  return labelled(DiagText::constant(message), span, help);
}
// For messages put together at run time; the string is moved into the diagnostic, so it does not
// depend on the caller's buffers.
DiagPtr formatted(std::string message, Span span, std::optional<std::string_view> help = std::nullopt) {
  return labelled(DiagText::owned(std::move(message)), span, help);
}
// Without a suggestion the help is left as it was. With prefix "#" and suggestion "count" it
// becomes "Did you mean '#count'?".
void suggestion_help(ParseDiagnostic& d, std::string_view prefix, std::optional<std::string_view> suggestion) {
  if (suggestion) d.help = DiagText::owned("Did you mean '" + std::string(prefix) + std::string(*suggestion) + "'?");
}
// Copies the pieces into a new string, so the views need to live only for the call. The third
// piece may be left out.
std::string concat(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string s(a);
  s += b;
  s += c;
  return s;
}

}  // namespace

// Attaches no label, so a caller that wants a position has to add one with diagnostic_with_label.
AZU_COLD DiagPtr ts_diagnostic(std::string_view number, std::string_view message) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = DiagText::constant(message);
  d->code_scope = "TS";
  d->code_number = number;
  return d;
}
// As ts_diagnostic, but takes over a message composed at run time.
AZU_COLD DiagPtr ts_diagnostic_formatted(std::string_view number, std::string message) {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = DiagText::owned(std::move(message));
  d->code_scope = "TS";
  d->code_number = number;
  return d;
}

// ---- strict-mode literals and statements ----
AZU_COLD DiagPtr diagnostic_legacy_octal(Span span) {
  return fixed("'0'-prefixed octal literals and octal escape sequences are deprecated", span,
               "for octal literals use the '0o' prefix instead");
}
AZU_COLD DiagPtr diagnostic_strict_escape_8_9(Span span) {
  // The message is general; only the help names the two escapes it is about.
  return fixed("Invalid escape sequence", span, "\\8 and \\9 are not allowed in strict mode");
}
AZU_COLD DiagPtr diagnostic_leading_zero_decimal(Span span) {
  return fixed("Decimals with leading zeros are not allowed in strict mode", span, "remove the leading zero");
}
AZU_COLD DiagPtr diagnostic_with_statement(Span span) { return fixed("'with' statements are not allowed", span); }
AZU_COLD DiagPtr diagnostic_delete_unqualified_identifier(Span span) {
  return fixed("Delete of an unqualified identifier in strict mode.", span);
}
AZU_COLD DiagPtr diagnostic_assign_in_strict_mode(std::string_view name, Span span) {
  // The name goes between the quotes: for `eval` the text is "Cannot assign to 'eval' in strict
  // mode".
  return formatted(concat("Cannot assign to '", name, "' in strict mode"), span);
}
AZU_COLD DiagPtr diagnostic_use_strict_with_complex_parameters(Span span) {
  // The directive would make the function strict after its parameters have already been read,
  // which the language permits only for simple lists. The help moves the directive to an outer
  // function with no such parameters.
  return fixed("Illegal 'use strict' directive in function with non-simple parameter list", span,
               "Wrap this function with an IIFE with a 'use strict' directive that returns this function");
}
AZU_COLD DiagPtr diagnostic_function_declaration_strict(Span span) {
  // Differs from the sloppy variant below in the allowed places: strict code has no exception for
  // the body of an if statement.
  return fixed("Invalid function declaration", span,
               "In strict mode code, functions can only be declared at top level or inside a block");
}
AZU_COLD DiagPtr diagnostic_function_declaration_sloppy(Span span) {
  return fixed("Invalid function declaration", span,
               "In non-strict mode code, functions can only be declared at top level, inside a block, or as the "
               "body of an if statement");
}

// ---- identifiers and keywords ----
AZU_COLD DiagPtr diagnostic_reserved_keyword(std::string_view name, Span span) {
  return formatted(concat("The keyword '", name, "' is reserved"), span);
}
AZU_COLD DiagPtr diagnostic_let_in_lexical_declaration(std::string_view kind, Span span) {
  // kind is the declaration word as it should appear in the text, such as `const`.
  return formatted(concat("`let` cannot be declared as a variable name inside of a `", kind, "` declaration"), span);
}
AZU_COLD DiagPtr diagnostic_await_in_static_block(Span span) {
  return fixed("Cannot use await in class static initialization block", span);
}
AZU_COLD DiagPtr diagnostic_arguments_in_class_initializer(std::string_view place, Span span) {
  // place completes the sentence after "in", so it has to be a noun phrase without a final period.
  return formatted(concat("'arguments' is not allowed in ", place), span,
                   "Assign the 'arguments' variable to a temporary variable outside");
}
AZU_COLD DiagPtr diagnostic_invalid_assignment_target(Span span) {
  return fixed("Invalid left-hand side in assignment", span);
}

// ---- meta properties, super and classes ----
AZU_COLD DiagPtr diagnostic_unexpected_new_target(Span span) {
  return fixed("Unexpected new.target expression", span,
               "new.target is only allowed in constructors, functions, and class field initializers");
}
AZU_COLD DiagPtr diagnostic_unexpected_import_meta(Span span) {
  return fixed("Unexpected import.meta expression", span, "import.meta is only allowed in module code");
}
AZU_COLD DiagPtr diagnostic_unexpected_super(Span span) {
  // Covers `super` as such; a call in the wrong place has its own text and code in the next
  // function.
  return fixed("'super' can only be referenced in members of derived classes or object literal expressions.", span);
}
AZU_COLD DiagPtr diagnostic_super_call_outside_constructor(Span span) {
  auto d = fixed(
      "Super calls are not permitted outside constructors or in nested functions inside constructors.", span);
  // The code is added to a finished diagnostic, which keeps the label that fixed attached.
  d->code_scope = "TS";
  d->code_number = "2337";
  return d;
}
AZU_COLD DiagPtr diagnostic_class_name_required(Span span) { return fixed("A class name is required.", span); }
AZU_COLD DiagPtr diagnostic_reserved_type_name(std::string_view kind, std::string_view name, Span span) {
  std::string message = concat(kind, " name cannot be '", name);
  // concat takes at most three pieces, so the closing quote is appended here. With "Class" and
  // "any" the message reads "Class name cannot be 'any'".
  message += "'";
  // The comparison is by exact text, so the code is set only for "Class" with a capital C.
  // ts_diagnostic_formatted adds no label, which is why one is attached below.
  DiagPtr d = kind == "Class" ? ts_diagnostic_formatted("2414", std::move(message))
                              : formatted(std::move(message), span);
  diagnostic_with_label(*d, span);
  return d;
}
AZU_COLD DiagPtr diagnostic_private_identifier_outside_class(std::string_view name, Span span) {
  // The '#' is part of the message text, so name must come without it.
  return formatted(concat("Private identifier '#", name, "' is not allowed outside class bodies"), span);
}
AZU_COLD DiagPtr diagnostic_private_field_on_super(Span span) {
  return fixed("Private fields cannot be accessed on super", span);
}
AZU_COLD DiagPtr diagnostic_delete_private_field(Span span) {
  return fixed("The operand of a 'delete' operator cannot be a private identifier.", span);
}
AZU_COLD DiagPtr diagnostic_undeclared_private_field(std::string_view name, std::optional<std::string_view> suggestion,
                                                     Span span) {
  auto d = formatted(concat("Private field '#", name, "' must be declared in an enclosing class"), span);
  // Candidate names are stored without '#', so the prefix puts it back into the suggestion.
  suggestion_help(*d, "#", suggestion);
  return d;
}

// ---- statements, labels and loops ----
AZU_COLD DiagPtr diagnostic_illegal_break(Span span) {
  return fixed("Illegal break statement", span,
               "A `break` statement can only be used within an enclosing iteration or switch statement.");
}
AZU_COLD DiagPtr diagnostic_illegal_continue(Span span) {
  // The help ends with a blank after "do while".
  return fixed("Illegal continue statement: no surrounding iteration statement", span,
               "A `continue` statement can only be used within an enclosing `for`, `while` or `do while` ");
}
AZU_COLD DiagPtr diagnostic_jump_across_function(Span span) {
  // For a label that exists but lies outside the function containing the jump; a label found
  // nowhere gets the next diagnostic.
  return fixed("Jump target cannot cross function boundary.", span);
}
AZU_COLD DiagPtr diagnostic_undefined_label(std::optional<std::string_view> suggestion, Span span) {
  // The message leaves out the label's name, which the span shows; the empty prefix means a
  // suggestion is printed bare.
  auto d = fixed("Use of undefined label", span);
  suggestion_help(*d, "", suggestion);
  return d;
}
AZU_COLD DiagPtr diagnostic_for_head_multiple_declarations(std::string_view word, Span span) {
  // word finishes the loop's name: "of" gives "`for...of` statement".
  return formatted(concat("Only a single declaration is allowed in a `for...", word, "` statement"), span);
}
AZU_COLD DiagPtr diagnostic_for_head_initializer(std::string_view loop, Span span) {
  // loop opens the message, so it is printed exactly as the caller spells it.
  return formatted(concat(loop, " loop variable declaration may not have an initializer"), span);
}
AZU_COLD DiagPtr diagnostic_for_await_in_static_block(Span span) {
  return fixed("Cannot use 'for await' in class static initialization block", span);
}
AZU_COLD DiagPtr diagnostic_using_at_script_top_level(Span span) {
  return fixed("'using' declarations are not allowed at the top level of a script", span,
               "Wrap this code in a block or use a module");
}
AZU_COLD DiagPtr diagnostic_await_using_in_static_block(Span span) {
  return fixed("Cannot use 'await using' in class static initialization block", span);
}

// ---- modules and declarations ----
AZU_COLD DiagPtr diagnostic_module_syntax_in_script(std::string_view statement, Span span) {
  // statement is inserted without quotes here, while the next function quotes it and follows it
  // with "declaration", so the wording passed in must suit each sentence.
  return formatted(concat("Cannot use ", statement, " outside a module"), span);
}
AZU_COLD DiagPtr diagnostic_module_syntax_not_top_level(std::string_view statement, Span span) {
  return formatted(concat("'", statement, "' declaration can only be used at the top level of a module"), span);
}
AZU_COLD DiagPtr diagnostic_export_not_defined(std::string_view name, std::optional<std::string_view> suggestion,
                                               Span span) {
  // The name is that of the missing local binding or export as the caller gives it; a similar
  // name, if one was found, goes into the help and leaves the message unchanged.
  auto d = formatted(concat("Export '", name, "' is not defined"), span);
  suggestion_help(*d, "", suggestion);
  return d;
}

}  // namespace kelvo::azu::semantic
