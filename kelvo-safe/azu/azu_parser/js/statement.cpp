// Statement lists, the directive prologue and statement dispatch.
#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo::azu {

// Turns the token stream into a tree of statements. Lists and blocks loop over
// parse_statement_or_declaration, which picks a parser from the current token kind and is
// re-entered for nested bodies. At the head of a list, string statements are split off as
// directives. Where one token cannot decide, a snapshot is taken and then either dropped or
// restored before the chosen parser runs. Purity comments are read from the lexer's trivia before
// a statement is parsed and applied to the finished node, because parsing moves the lexer on.
void Parser::parse_program(AstProgram& program) {
  auto [directives, body] = parse_statement_list_with_directives();
  program.directives = directives;
  program.body = body;
}

std::pair<List<Directive>, List<Statement>> Parser::parse_statement_list_with_directives() {
  std::vector<Directive> directives;
  std::vector<Statement> statements;
  bool expecting_directives = true;
  for (;;) {
    if (at(TokenKind::Eof) || at(TokenKind::Undetermined) || has_fatal()) break;
    // A `}` ends the list when it closes an enclosing body. At top level it has nothing to close,
    // so it goes on to the statement parser instead of silently ending the program.
    if (at(TokenKind::RCurly) && !has(ctx::TopLevel)) break;
    Statement s = parse_statement_or_declaration(StatementContext::StatementList);
    if (expecting_directives) {
      if (s.tag == stmt_tag::ExpressionStatement) {
        auto* es = s.as<ExpressionStatement>();
        // The start comparison keeps parenthesized strings out of the prologue: in `("use
        // strict")` at offset 0 the statement starts at 0 but the literal at 1, so it stays an
        // ordinary statement.
        if (es->expression.tag == expr_tag::StringLiteral && es->expression.node->span.start == es->span.start) {
          auto* lit = es->expression.as<StringLiteral>();
          Directive d;
          d.span = es->span;
          d.expression = *lit;
          // The directive is the raw source between the quotes, with escapes left as written. A
          // literal spanning 0 to 12 gives the slice 1 to 11, `use strict`; spelling the space as
          // `\x20` would not match below.
          d.directive = source_slice(lit->span.start + 1, lit->span.end - 1);
          directives.push_back(d);
          if (d.directive == "use strict") strict_directives = true;
          continue;
        }
      }
      // The first statement that is not a directive closes the prologue for good, so later string
      // statements stay in the body.
      expecting_directives = false;
    }
    statements.push_back(s);
  }
  return {freeze(directives), freeze(statements)};
}

BlockStatement* Parser::parse_block_statement() {
  uint32_t start = this->start();
  Span open = cur_span();
  expect(TokenKind::LCurly);
  std::vector<Statement> body;
  while (!at(TokenKind::Eof) && !at(TokenKind::Undetermined) && !at(TokenKind::RCurly) && !has_fatal()) {
    body.push_back(parse_statement_or_declaration(StatementContext::StatementList));
  }
  // The span of `{` was saved before it was consumed so that a missing `}` can be reported
  // together with its opening.
  expect_closing(TokenKind::RCurly, open);
  auto* b = make<BlockStatement>(span_from(start));
  b->body = freeze(body);
  return b;
}

Statement Parser::parse_statement_or_declaration(StatementContext sc) {
  DepthGuard guard(*this);
  // Nesting past the limit yields a placeholder with span {0, 0}, and no token is consumed for it
  // here.
  if (guard.too_deep()) return {stmt_tag::EmptyStatement, make<EmptyStatement>({0, 0})};
  // Both annotations describe comments ahead of this statement's first token. They must be copied
  // now, since reading further tokens changes the trivia.
  std::optional<uint32_t> pure_comment = lexer.trivia.pure_comment;
  bool no_side_effects = lexer.trivia.has_no_side_effects_comment;
  uint32_t start = this->start();
  Statement s;
  using K = TokenKind;
  switch (kind()) {
    case K::LCurly:
      s = {stmt_tag::BlockStatement, parse_block_statement()};
      break;
    case K::Semicolon:
      advance();
      s = {stmt_tag::EmptyStatement, make<EmptyStatement>(span_from(start))};
      break;
    case K::Debugger:
      advance(K::Debugger);
      auto_semicolon();
      s = {stmt_tag::DebuggerStatement, make<DebuggerStatement>(span_from(start))};
      break;
    case K::If: s = parse_if_statement(); break;
    case K::Do: s = parse_do_while_statement(); break;
    case K::While: s = parse_while_statement(); break;
    case K::For: s = parse_for_statement(); break;
    case K::With: s = parse_with_statement(); break;
    case K::Switch: s = parse_switch_statement(); break;
    case K::Try: s = parse_try_statement(); break;
    case K::Return: s = parse_return_statement(); break;
    case K::Throw: s = parse_throw_statement(); break;
    case K::Break:
    case K::Continue: s = parse_break_or_continue_statement(); break;
    case K::Var:
    case K::Const: s = parse_variable_statement(sc); break;
    case K::Let:
      // A `let` written with an escape cannot act as the keyword, so it is parsed as a plain
      // identifier expression or label.
      s = cur_.escaped ? parse_expression_or_labelled_statement() : parse_let_or_expression_statement(sc);
      break;
    case K::Using: s = parse_using_or_expression_statement(sc); break;
    case K::Await: s = parse_await_using_or_expression_statement(sc); break;
    case K::Function: s = parse_function_declaration(sc, start, false); break;
    case K::Async: {
      ParserSnapshot snap = snapshot();
      advance(K::Async);
      // A line break after `async` ends the match: `async` followed by `function f() {}` on the
      // next line is an identifier statement and then a plain function.
      if (at(K::Function) && !cur_.is_on_new_line) {
        drop(std::move(snap));
        s = parse_function_declaration(sc, start, true);
      } else {
        restore(std::move(snap));
        s = parse_expression_or_labelled_statement();
      }
      break;
    }
    case K::Class: s = parse_class_declaration(sc, start, {}); break;
    case K::Import: {
      ParserSnapshot snap = snapshot();
      advance(K::Import);
      // `import(...)` and `import.meta` are expressions, so the parser goes back and reads them
      // from the `import` token.
      if (at(K::LParen) || at(K::Dot)) {
        restore(std::move(snap));
        s = parse_expression_or_labelled_statement();
      } else {
        drop(std::move(snap));
        s = parse_import_declaration(start);
      }
      break;
    }
    case K::Export: s = parse_export_declaration(start, {}); break;
    case K::At: {
      // `start` was taken before the decorators, so the class or export parser is given a start
      // that includes them.
      List<Decorator> decorators = parse_decorators();
      if (at(K::Export)) {
        s = parse_export_declaration(start, decorators);
      } else {
        // Modifiers may stand between the decorators and `class`.
        s = parse_class_declaration(sc, start, decorators);
      }
      break;
    }
    default:
      s = parse_expression_or_labelled_statement();
      break;
  }
  apply_statement_annotations(s, pure_comment, no_side_effects);
  return s;
}

void Parser::apply_statement_annotations(Statement s, std::optional<uint32_t> pure_comment, bool no_side_effects) {
  auto& comments = lexer.trivia.comments;
  // A pure-call comment ahead of anything but an expression statement has no call to attach to and
  // is downgraded. The bounds and content checks leave other comments untouched.
  if (pure_comment && s.tag != stmt_tag::ExpressionStatement && *pure_comment < comments.size() &&
      comments[*pure_comment].content == CommentAnnotation::PureCall) {
    comments[*pure_comment].content = CommentAnnotation::PureUnattached;
  }
  if (!no_side_effects || !s) return;
  // Marks just the first declarator of a `const`: in `const a = () => {}, b = () => {}` the
  // function of `a` becomes pure and that of `b` does not.
  auto mark_const = [](VariableDeclaration* v) {
    if (v->kind != VariableDeclarationKind::Const || v->declarations.empty()) return;
    Expression init = v->declarations[0].init;
    if (init.tag == expr_tag::FunctionExpression) init.as<Function>()->pure = true;
    if (init.tag == expr_tag::ArrowFunction) init.as<ArrowFunction>()->pure = true;
  };
  switch (s.tag) {
    case stmt_tag::FunctionDeclaration:
      s.as<Function>()->pure = true;
      break;
    case stmt_tag::VariableDeclaration:
      mark_const(s.as<VariableDeclaration>());
      break;
    case stmt_tag::ExportDefaultDeclaration: {
      ExportDefaultValue v = s.as<ExportDefaultDeclaration>()->declaration;
      if (v.tag == expr_tag::ArrowFunction) v.as<ArrowFunction>()->pure = true;
      if (v.tag == expr_tag::FunctionExpression || v.tag == expr_tag::DefaultFunction) v.as<Function>()->pure = true;
      break;
    }
    case stmt_tag::ExportNamedDeclaration: {
      Declaration d = s.as<ExportNamedDeclaration>()->declaration;
      if (d.tag == stmt_tag::FunctionDeclaration) d.as<Function>()->pure = true;
      if (d.tag == stmt_tag::VariableDeclaration) mark_const(d.as<VariableDeclaration>());
      break;
    }
    default:
      break;
  }
}

Statement Parser::parse_expression_or_labelled_statement() {
  uint32_t start = this->start();
  Expression e = parse_expression();
  // A label is recognized after the fact: `foo` is first read as an expression, and a following
  // `:` turns it into a label. The Label context lets the body's parser refuse lexical
  // declarations.
  if (e.tag == expr_tag::IdentifierReference && at(TokenKind::Colon)) {
    advance();
    auto* id = e.as<IdentifierReference>();
    Statement body = parse_statement_or_declaration(StatementContext::Label);
    auto* l = make<LabelledStatement>(span_from(start));
    l->label.span = id->span;
    l->label.name = id->name;
    l->body = body;
    return {stmt_tag::LabelledStatement, l};
  }
  return finish_expression_statement(start, e);
}

Statement Parser::finish_expression_statement(uint32_t start, Expression e) {
  // Must come before the node is made, so that the span includes a consumed `;`.
  auto_semicolon();
  auto* s = make<ExpressionStatement>(span_from(start));
  s->expression = e;
  return {stmt_tag::ExpressionStatement, s};
}

List<Decorator> Parser::parse_decorators() {
  Unsplit unsplit(*this);
  std::vector<Decorator> decorators;
  while (at(TokenKind::At) && !has_fatal()) {
    uint32_t start = this->start();
    advance();
    Expression e;
    {
      ContextScope scope(*this, ctx::InDecorator, 0);
      // Stopping at a left-hand-side expression keeps a decorator from running on into binary
      // operators or commas.
      e = parse_left_hand_side_expression();
    }
    Decorator d;
    d.span = span_from(start);
    d.expression = e;
    decorators.push_back(d);
  }
  return freeze(decorators);
}

}  // namespace kelvo::azu
