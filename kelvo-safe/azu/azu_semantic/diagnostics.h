// The diagnostics of the semantic analysis, one out-of-line cold builder per
// kind. The builders the parser shares (redeclarations, duplicate labels and
// constructors, the default clause, super in a base class, ...) are the
// parser's own and are not repeated here.
#pragma once

#include <optional>
#include <string_view>

#include "kelvo-safe/azu/azu_parser/diagnostic.h"

namespace kelvo::azu::semantic {

// A coded diagnostic without label: fixed or already formatted message.
DiagPtr ts_diagnostic(std::string_view number, std::string_view message);
DiagPtr ts_diagnostic_formatted(std::string_view number, std::string message);

// ---- strict-mode literals and statements ----
DiagPtr diagnostic_legacy_octal(Span span);
DiagPtr diagnostic_strict_escape_8_9(Span span);
DiagPtr diagnostic_leading_zero_decimal(Span span);
DiagPtr diagnostic_with_statement(Span span);
DiagPtr diagnostic_delete_unqualified_identifier(Span span);
DiagPtr diagnostic_assign_in_strict_mode(std::string_view name, Span span);
DiagPtr diagnostic_use_strict_with_complex_parameters(Span span);
DiagPtr diagnostic_function_declaration_strict(Span span);
DiagPtr diagnostic_function_declaration_sloppy(Span span);

// ---- identifiers and keywords ----
DiagPtr diagnostic_reserved_keyword(std::string_view name, Span span);
DiagPtr diagnostic_let_in_lexical_declaration(std::string_view kind, Span span);
DiagPtr diagnostic_await_in_static_block(Span span);
DiagPtr diagnostic_arguments_in_class_initializer(std::string_view place, Span span);
DiagPtr diagnostic_invalid_assignment_target(Span span);

// ---- meta properties, super and classes ----
DiagPtr diagnostic_unexpected_new_target(Span span);
DiagPtr diagnostic_unexpected_import_meta(Span span);
DiagPtr diagnostic_unexpected_super(Span span);
DiagPtr diagnostic_super_call_outside_constructor(Span span);
DiagPtr diagnostic_class_name_required(Span span);
DiagPtr diagnostic_reserved_type_name(std::string_view kind, std::string_view name, Span span);
DiagPtr diagnostic_private_identifier_outside_class(std::string_view name, Span span);
DiagPtr diagnostic_private_field_on_super(Span span);
DiagPtr diagnostic_delete_private_field(Span span);
DiagPtr diagnostic_undeclared_private_field(std::string_view name, std::optional<std::string_view> suggestion,
                                            Span span);

// ---- statements, labels and loops ----
DiagPtr diagnostic_illegal_break(Span span);
DiagPtr diagnostic_illegal_continue(Span span);
DiagPtr diagnostic_jump_across_function(Span span);
DiagPtr diagnostic_undefined_label(std::optional<std::string_view> suggestion, Span span);
DiagPtr diagnostic_for_head_multiple_declarations(std::string_view word, Span span);
DiagPtr diagnostic_for_head_initializer(std::string_view loop, Span span);
DiagPtr diagnostic_for_await_in_static_block(Span span);
DiagPtr diagnostic_using_at_script_top_level(Span span);
DiagPtr diagnostic_await_using_in_static_block(Span span);

// ---- modules and declarations ----
DiagPtr diagnostic_module_syntax_in_script(std::string_view statement, Span span);
DiagPtr diagnostic_module_syntax_not_top_level(std::string_view statement, Span span);
DiagPtr diagnostic_export_not_defined(std::string_view name, std::optional<std::string_view> suggestion, Span span);

}  // namespace kelvo::azu::semantic
