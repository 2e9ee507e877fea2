// Statement forms reached from the dispatch whose full grammar (control flow,
// variable, using and lexical declarations, classes, import and export) is
// not built yet. Each refuses its statement with the unexpected-token error
// so that no partial tree is ever taken for a valid one; `let`, `using` and
// `await` fall back to expression statements, which is what they are when
// no declaration follows.
#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo::azu {

namespace {
Statement refuse(Parser& p) {
  p.unexpected_token_error();
  return {stmt_tag::EmptyStatement, p.make<EmptyStatement>({0, 0})};
}
}  // namespace

Statement Parser::parse_if_statement() { return refuse(*this); }
Statement Parser::parse_do_while_statement() { return refuse(*this); }
Statement Parser::parse_while_statement() { return refuse(*this); }
Statement Parser::parse_for_statement() { return refuse(*this); }
Statement Parser::parse_with_statement() { return refuse(*this); }
Statement Parser::parse_switch_statement() { return refuse(*this); }
Statement Parser::parse_try_statement() { return refuse(*this); }
Statement Parser::parse_return_statement() { return refuse(*this); }
Statement Parser::parse_throw_statement() { return refuse(*this); }
Statement Parser::parse_break_or_continue_statement() { return refuse(*this); }
Statement Parser::parse_variable_statement(StatementContext) { return refuse(*this); }
Statement Parser::parse_let_or_expression_statement(StatementContext) {
  return parse_expression_or_labelled_statement();
}
Statement Parser::parse_using_or_expression_statement(StatementContext) {
  return parse_expression_or_labelled_statement();
}
Statement Parser::parse_await_using_or_expression_statement(StatementContext) {
  return parse_expression_or_labelled_statement();
}
Statement Parser::parse_class_declaration(StatementContext, uint32_t, List<Decorator>) { return refuse(*this); }
Statement Parser::parse_import_declaration(uint32_t) { return refuse(*this); }
Statement Parser::parse_export_declaration(uint32_t, List<Decorator>) { return refuse(*this); }
Expression Parser::parse_class_expression(uint32_t, List<Decorator>) {
  unexpected_token_error();
  return null_placeholder();
}

}  // namespace kelvo::azu
