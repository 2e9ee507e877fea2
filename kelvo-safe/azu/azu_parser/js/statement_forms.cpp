// Control-flow statements and variable, lexical and using declarations.
#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo::azu {

namespace {

// Parses control-flow statements and variable declarations, going from keyword to head to body and
// creating the node last so that its span covers what was consumed. Bodies return to
// parse_statement_or_declaration with a StatementContext, which decides whether a lexical
// declaration is an error there. Since `let`, `using` and `await` can also begin expressions,
// lookahead under a snapshot settles the reading before a parser commits. The `for` heads split
// into declaration, using and expression paths, which meet again in parse_for_loop_rest,
// parse_for_in_rest and parse_for_of_rest. Many errors are recorded while parsing goes on; a fatal
// one ends the loops.
Statement empty_statement(Parser& p) { return {stmt_tag::EmptyStatement, p.make<EmptyStatement>({0, 0})}; }

// The identifier and every keyword but `in` and `instanceof`, `[` and `{`.
bool token_can_start_let_binding(TokenKind k) {
  // The ranges depend on the numbering of TokenKind: 24 and 27 pass while 25 and 26 fail. Adding
  // or reordering kinds means revisiting these bounds.
  uint8_t n = kind_number(k);
  return (n >= 4 && n <= 24) || (n >= 27 && n <= 91) || k == TokenKind::LBrack || k == TokenKind::LCurly;
}

// The identifier, `await`, `yield` and the contextual keywords (kinds 39 to 88).
bool is_using_binding_kind(TokenKind k) {
  uint8_t n = kind_number(k);
  return k == TokenKind::Ident || k == TokenKind::Await || (n >= 39 && n <= 88);
}

// Operators after `let` that make it an operand of one assignment expression.
bool is_let_operator(TokenKind k) {
  using K = TokenKind;
  switch (k) {
    case K::In: case K::Instanceof: case K::Amp: case K::Amp2Eq: case K::AmpEq: case K::Caret: case K::CaretEq:
    case K::Eq: case K::Eq2: case K::Eq3: case K::GtEq: case K::LAngle: case K::LtEq: case K::Minus:
    case K::MinusEq: case K::Neq: case K::Neq2: case K::Percent: case K::PercentEq: case K::Pipe:
    case K::Pipe2Eq: case K::PipeEq: case K::Plus: case K::PlusEq: case K::Question2Eq: case K::RAngle:
    case K::ShiftLeft: case K::ShiftLeftEq: case K::ShiftRight: case K::ShiftRight3: case K::ShiftRight3Eq:
    case K::ShiftRightEq: case K::Slash: case K::SlashEq: case K::Star: case K::Star2: case K::Star2Eq:
    case K::StarEq:
      return true;
    default:
      return false;
  }
}

bool is_pattern(BindingPattern b) {
  return b.tag == misc_tag::ObjectBindingPattern || b.tag == misc_tag::ArrayBindingPattern;
}

}  // namespace

Expression Parser::parse_parenthesized_condition() {
  Span open = cur_span();
  expect(TokenKind::LParen);
  Expression e = parse_expression();
  expect_closing(TokenKind::RParen, open);
  return e;
}

// The body of an `if` or `else`: a function declaration there becomes a
// block holding it when the caller asked for that form.
Statement Parser::parse_if_body() {
  // An `else` goes to the nearest `if`, because an inner `if` parsed here looks for its own `else`
  // before returning. In `if (a) if (b) x; else y;` the `else` belongs to `b`.
  Statement body = parse_statement_or_declaration(StatementContext::If);
  if (!block_if_functions || body.tag != stmt_tag::FunctionDeclaration) return body;
  // The wrapping block takes the function's own span, as there are no braces in the source to
  // measure.
  auto* b = make<BlockStatement>(body.node->span);
  b->body = freeze(std::vector<Statement>{body});
  return {stmt_tag::BlockStatement, b};
}

Statement Parser::parse_if_statement() {
  uint32_t start = this->start();
  advance(TokenKind::If);
  Expression test = parse_parenthesized_condition();
  Statement consequent = parse_if_body();
  Statement alternate;
  if (at(TokenKind::Else)) {
    advance(TokenKind::Else);
    alternate = parse_if_body();
  }
  auto* s = make<IfStatement>(span_from(start));
  s->test = test;
  s->consequent = consequent;
  s->alternate = alternate;
  return {stmt_tag::IfStatement, s};
}

Statement Parser::parse_do_while_statement() {
  uint32_t start = this->start();
  advance(TokenKind::Do);
  Statement body = parse_statement_or_declaration(StatementContext::Do);
  expect(TokenKind::While);
  Expression test = parse_parenthesized_condition();
  // The semicolon is optional even without a line break, so `do x(); while (y) z();` parses as two
  // statements. That is why eat is used here and not auto_semicolon.
  eat(TokenKind::Semicolon);
  auto* s = make<DoWhileStatement>(span_from(start));
  s->body = body;
  s->test = test;
  return {stmt_tag::DoWhileStatement, s};
}

Statement Parser::parse_while_statement() {
  uint32_t start = this->start();
  advance(TokenKind::While);
  Expression test = parse_parenthesized_condition();
  Statement body = parse_statement_or_declaration(StatementContext::While);
  auto* s = make<WhileStatement>(span_from(start));
  s->test = test;
  s->body = body;
  return {stmt_tag::WhileStatement, s};
}

Statement Parser::parse_with_statement() {
  uint32_t start = this->start();
  advance(TokenKind::With);
  Expression object = parse_parenthesized_condition();
  Statement body = parse_statement_or_declaration(StatementContext::With);
  auto* s = make<WithStatement>(span_from(start));
  s->object = object;
  s->body = body;
  return {stmt_tag::WithStatement, s};
}

Statement Parser::parse_return_statement() {
  uint32_t start = this->start();
  advance(TokenKind::Return);
  Expression argument;
  // With nothing to return, the `}` or end of input is left for the enclosing parser.
  if (at(TokenKind::Eof) || at(TokenKind::RCurly)) {
  } else if (at(TokenKind::Semicolon)) {
    advance();
  } else if (!cur_.is_on_new_line) {
    {
      // Allows `in` as an operator again, whatever the surrounding context had switched off.
      ContextScope scope(*this, ctx::In, 0);
      argument = parse_expression();
    }
    auto_semicolon();
  }
  // The error covers just the keyword, six characters long: a `return` at offset 10 is reported as
  // 10 to 16. It is recorded, and the node is still built.
  if (!has(ctx::Return)) record_error(diagnostic_return_outside_function({start, start + 6}));
  auto* s = make<ReturnStatement>(span_from(start));
  s->argument = argument;
  return {stmt_tag::ReturnStatement, s};
}

namespace {
// `;` consumed, or `}`, the end or a line break accepted; else the fatal error.
void inline_terminator(Parser& p) { p.auto_semicolon(); }
}  // namespace

Statement Parser::parse_throw_statement() {
  uint32_t start = this->start();
  Span keyword = cur_span();
  advance(TokenKind::Throw);
  // Unlike `return`, `throw` needs an operand, so a line break here is an error and not an end of
  // statement. Parsing continues with the expression on the next line.
  if (cur_.is_on_new_line) record_error(diagnostic_illegal_newline(keyword, cur_span()));
  Expression argument = parse_expression();
  inline_terminator(*this);
  auto* s = make<ThrowStatement>(span_from(start));
  s->argument = argument;
  return {stmt_tag::ThrowStatement, s};
}

LabelIdentifier Parser::parse_label_identifier() {
  LabelIdentifier label;
  // Whether `yield` and `await` may serve as label names depends on the current context, so both
  // flags are passed along.
  if (is_identifier_reference_kind(kind(), has(ctx::Yield), has(ctx::Await))) {
    label.span = cur_span();
    label.name = token_value();
    advance_name();
    return label;
  }
  unexpected_token_error();
  label.span = {0, 0};
  return label;
}

Statement Parser::parse_break_or_continue_statement() {
  uint32_t start = this->start();
  // Must be read before advance, which moves past the keyword that tells the two statements apart.
  bool is_break = at(TokenKind::Break);
  advance();
  std::optional<LabelIdentifier> label;
  // A label has to stand on the keyword's line. In `break` followed by `foo` on the next line, the
  // label stays empty and `foo` starts a new statement.
  if (!at(TokenKind::Eof) && !at(TokenKind::RCurly) && !at(TokenKind::Semicolon) && !cur_.is_on_new_line) {
    label = parse_label_identifier();
  }
  inline_terminator(*this);
  if (is_break) {
    auto* s = make<BreakStatement>(span_from(start));
    s->label = label;
    return {stmt_tag::BreakStatement, s};
  }
  auto* s = make<ContinueStatement>(span_from(start));
  s->label = label;
  return {stmt_tag::ContinueStatement, s};
}

Statement Parser::parse_switch_statement() {
  uint32_t start = this->start();
  advance(TokenKind::Switch);
  Expression discriminant = parse_parenthesized_condition();
  Span open = cur_span();
  expect(TokenKind::LCurly);
  std::vector<CaseClause> cases;
  // Reports the missing `}` along with the span of the `{` that opened the switch.
  auto closing_error = [&] {
    set_fatal_error(diagnostic_expected_token(token_kind_text(TokenKind::RCurly), token_kind_text(kind()), cur_span(),
                                              open));
  };
  for (;;) {
    if (at(TokenKind::Eof) || at(TokenKind::Undetermined)) {
      closing_error();
      break;
    }
    if (at(TokenKind::RCurly)) break;
    // The stray-token branch below continues without consuming anything, so the loop relies on the
    // tests at its top to notice the fatal state and stop.
    if (has_fatal()) {
      closing_error();
      break;
    }
    uint32_t clause_start = this->start();
    CaseClause clause;
    if (at(TokenKind::Case)) {
      advance(TokenKind::Case);
      clause.test = parse_expression();
    } else if (at(TokenKind::Default)) {
      // `test` stays empty for `default`, which is how the clause differs from a `case`.
      advance(TokenKind::Default);
    } else {
      set_fatal_error(diagnostic_expected_switch_clause(cur_span()));
      clause.span = {0, 0};
      cases.push_back(clause);
      continue;
    }
    expect(TokenKind::Colon);
    std::vector<Statement> consequent;
    // Stopping at the next `case` or `default` permits empty clauses: `case 1: case 2: x();` gives
    // the first clause no statements and the second one.
    while (!at(TokenKind::Eof) && !at(TokenKind::Undetermined) && !at(TokenKind::Case) && !at(TokenKind::Default) &&
           !at(TokenKind::RCurly) && !has_fatal()) {
      Statement s = parse_statement_or_declaration(StatementContext::StatementList);
      // Just the clause's direct statements are checked. A `using` inside a block within the
      // clause arrives as part of a BlockStatement and is accepted.
      if (s.tag == stmt_tag::VariableDeclaration) {
        auto kind = s.as<VariableDeclaration>()->kind;
        if (kind == VariableDeclarationKind::Using || kind == VariableDeclarationKind::AwaitUsing) {
          record_error(diagnostic_using_in_case(s.node->span));
        }
      }
      consequent.push_back(s);
    }
    clause.consequent = freeze(consequent);
    clause.span = span_from(clause_start);
    cases.push_back(clause);
  }
  advance();
  auto* s = make<SwitchStatement>(span_from(start));
  s->discriminant = discriminant;
  s->cases = freeze(cases);
  return {stmt_tag::SwitchStatement, s};
}

CatchClause* Parser::parse_catch_clause() {
  uint32_t start = this->start();
  advance(TokenKind::Catch);
  std::optional<CatchParameter> param;
  // The parameter is optional; for `catch { }` it stays unset, which differs from a parameter
  // whose pattern could not be parsed.
  if (at(TokenKind::LParen)) {
    advance();
    CatchParameter p;
    p.pattern = parse_binding_pattern();
    p.span = p.pattern ? p.pattern.node->span : Span{0, 0};
    param = p;
    expect(TokenKind::RParen);
  }
  BlockStatement* body = parse_block_statement();
  auto* c = make<CatchClause>(span_from(start));
  c->param = param;
  c->body = body;
  return c;
}

Statement Parser::parse_try_statement() {
  uint32_t start = this->start();
  advance(TokenKind::Try);
  BlockStatement* block = parse_block_statement();
  CatchClause* handler = nullptr;
  BlockStatement* finalizer = nullptr;
  if (at(TokenKind::Catch)) handler = parse_catch_clause();
  if (at(TokenKind::Finally)) {
    advance(TokenKind::Finally);
    finalizer = parse_block_statement();
  } else if (!handler) {
    // A `try` with neither part is reported at an empty span just after its block, where the
    // missing clause would begin, and the node is returned with both pointers null.
    record_error(diagnostic_missing_catch_or_finally({prev_end, prev_end}));
  }
  auto* s = make<TryStatement>(span_from(start));
  s->block = block;
  s->handler = handler;
  s->finalizer = finalizer;
  return {stmt_tag::TryStatement, s};
}

// ---- for ----

bool Parser::at_for_await_using() {
  // Pure lookahead: the snapshot is restored whatever the answer, so parse_for_with_using starts
  // again at `await`. The token after `using` is tested just for a line break.
  ParserSnapshot snap = snapshot();
  advance(TokenKind::Await);
  bool result = false;
  if (at(TokenKind::Using) && !cur_.is_on_new_line) {
    advance(TokenKind::Using);
    result = !cur_.is_on_new_line;
  }
  restore(std::move(snap));
  return result;
}

bool Parser::at_for_using() {
  ParserSnapshot snap = snapshot();
  advance(TokenKind::Using);
  bool result = false;
  if (!cur_.is_on_new_line) {
    if (at(TokenKind::Of)) {
      advance(TokenKind::Of);
      // `of` after `using` is ambiguous. `for (using of = x;;)` declares a variable named `of`,
      // whereas `for (using of items)` loops with `using` as an ordinary identifier, so the token
      // after `of` decides.
      result = at(TokenKind::Eq) || at(TokenKind::Semicolon) || at(TokenKind::Colon);
    } else {
      result = is_using_binding_kind(kind()) || at(TokenKind::Yield);
    }
  }
  restore(std::move(snap));
  return result;
}

Statement Parser::parse_for_statement() {
  uint32_t start = this->start();
  advance(TokenKind::For);
  bool is_await = false;
  if (at(TokenKind::Await)) {
    // Recorded without stopping, so the loop is still parsed as an awaiting one.
    if (!has(ctx::Await)) record_error(diagnostic_await_outside_async(cur_span()));
    advance(TokenKind::Await);
    is_await = true;
  }
  Span open = cur_span();
  expect(TokenKind::LParen);
  if (has_fatal()) return empty_statement(*this);
  uint32_t head_start = this->start();
  switch (kind()) {
    case TokenKind::Const:
    case TokenKind::Var: {
      auto k = at(TokenKind::Var) ? VariableDeclarationKind::Var : VariableDeclarationKind::Const;
      advance();
      return parse_for_with_declaration(start, head_start, k, is_await, open);
    }
    case TokenKind::Let: {
      ParserSnapshot snap = snapshot();
      advance(TokenKind::Let);
      // `for (let x ...` is a declaration, but in `for (let.x ...` the word is an identifier; the
      // parser then goes back and reads the head as an expression below.
      if (token_can_start_let_binding(kind())) {
        drop(std::move(snap));
        return parse_for_with_declaration(start, head_start, VariableDeclarationKind::Let, is_await, open);
      }
      restore(std::move(snap));
      break;
    }
    case TokenKind::Await:
      if (at_for_await_using()) return parse_for_with_using(start, is_await, open);
      break;
    case TokenKind::Using:
      if (at_for_using()) return parse_for_with_using(start, is_await, open);
      break;
    case TokenKind::Semicolon:
    case TokenKind::RParen:
      // An empty initializer, as in `for (;;)`. For `for ()` the same path reaches the check for
      // the missing `;`.
      return parse_for_loop_rest(start, {}, is_await, open);
    default:
      break;
  }
  // Kind and escape flag are saved now because parsing the head moves past its first token, and
  // the for-of checks below need both.
  TokenKind head_kind = kind();
  bool head_escaped = cur_.escaped;
  Expression init;
  {
    // With `in` switched off as an operator, `for (x in y)` stops after `x`; otherwise `x in y`
    // would be taken as one binary expression and the loop form lost.
    ContextScope scope(*this, 0, ctx::In);
    init = parse_expression();
  }
  if (at(TokenKind::In)) {
    // The head was parsed as an expression and is converted to an assignment target once `in` or
    // `of` shows that it is assigned to.
    ForInOfLeft left = retag<ForInOfLeft>(cover_assignment_target(init, true));
    return parse_for_in_rest(start, left, is_await, open);
  }
  if (at(TokenKind::Of)) {
    // Just the bare, unescaped `async` is refused: `for (async of x)` is an error, while `for
    // (async.y of x)` and `for await (async of x)` pass.
    if (head_kind == TokenKind::Async && !head_escaped && !is_await && init.tag == expr_tag::IdentifierReference) {
      record_error(diagnostic_for_of_async(span_from(head_start)));
    } else if (head_kind == TokenKind::Let) {
      record_error(diagnostic_for_of_let(span_from(head_start)));
    }
    ForInOfLeft left = retag<ForInOfLeft>(cover_assignment_target(init, true));
    return parse_for_of_rest(start, left, is_await, open);
  }
  return parse_for_loop_rest(start, retag<ForInit>(init), is_await, open);
}

Statement Parser::parse_for_with_declaration(uint32_t start, uint32_t decl_start, VariableDeclarationKind kind,
                                             bool is_await, Span open) {
  VariableDeclaration* decl;
  {
    ContextScope scope(*this, 0, ctx::In);
    // Passing false skips both the semicolon and the initializer check. `for (const x of y)` is
    // valid without an initializer, and the loop's form is not known yet; parse_for_loop_rest does
    // the check later.
    decl = parse_variable_declaration(decl_start, kind, false);
  }
  if (at(TokenKind::In)) return parse_for_in_rest(start, {target_tag::ForInOfVariable, decl}, is_await, open);
  if (at(TokenKind::Of)) return parse_for_of_rest(start, {target_tag::ForInOfVariable, decl}, is_await, open);
  return parse_for_loop_rest(start, {expr_tag::ForInitVariable, decl}, is_await, open);
}

Statement Parser::parse_for_with_using(uint32_t start, bool is_await, Span open) {
  VariableDeclaration* decl;
  {
    ContextScope scope(*this, 0, ctx::In);
    decl = parse_using_declaration(true);
  }
  if (at(TokenKind::In)) {
    // A `using` head cannot drive a for-in loop. The error is recorded and the loop parsed anyway,
    // so its body is still examined.
    record_error(decl->kind == VariableDeclarationKind::AwaitUsing ? diagnostic_for_in_await_using(decl->span)
                                                                  : diagnostic_for_in_using(decl->span));
    return parse_for_in_rest(start, {target_tag::ForInOfVariable, decl}, is_await, open);
  }
  if (at(TokenKind::Of)) return parse_for_of_rest(start, {target_tag::ForInOfVariable, decl}, is_await, open);
  return parse_for_loop_rest(start, {expr_tag::ForInitVariable, decl}, is_await, open);
}

// A declarator without initializer: patterns, using and const need one.
void Parser::check_declarator_initializer(const VariableDeclarator& d) {
  // Ambient declarations describe something defined elsewhere, so none of these rules apply to
  // them.
  if (d.init || has(ctx::Ambient)) return;
  Span binding = d.id ? d.id.node->span : d.span;
  // Patterns are tested first, so `const {a};` gets the destructuring message and not the one for
  // `const`. A plain `var` or `let` falls through without an error.
  if (is_pattern(d.id)) {
    record_error(diagnostic_destructuring_without_initializer(binding));
  } else if (d.kind == VariableDeclarationKind::Using || d.kind == VariableDeclarationKind::AwaitUsing) {
    record_error(diagnostic_using_without_initializer(binding));
  } else if (d.kind == VariableDeclarationKind::Const) {
    record_error(diagnostic_const_without_initializer(binding));
  }
}

Statement Parser::parse_for_loop_rest(uint32_t start, ForInit init, bool is_await, Span open) {
  expect(TokenKind::Semicolon);
  if (init.tag == expr_tag::ForInitVariable && init.node) {
    // A three-part loop gives its variables no value from iteration, so the check put off while
    // reading the head happens here: `for (const x;;)` is an error.
    for (const VariableDeclarator& d : init.as<VariableDeclaration>()->declarations) check_declarator_initializer(d);
  }
  Expression test, update;
  // Either part may be missing: `for (;;)` leaves both `test` and `update` empty.
  if (!at(TokenKind::RParen) && !at(TokenKind::Semicolon)) {
    ContextScope scope(*this, ctx::In, 0);
    test = parse_expression();
  }
  expect(TokenKind::Semicolon);
  if (!at(TokenKind::RParen)) {
    ContextScope scope(*this, ctx::In, 0);
    update = parse_expression();
  }
  expect_closing(TokenKind::RParen, open);
  // Placed after the `)` and before the body, so the reported span ends with the loop's head.
  if (is_await) record_error(diagnostic_for_await_without_of(span_from(start)));
  Statement body = parse_statement_or_declaration(StatementContext::For);
  auto* s = make<ForStatement>(span_from(start));
  s->init = init;
  s->test = test;
  s->update = update;
  s->body = body;
  return {stmt_tag::ForStatement, s};
}

Statement Parser::parse_for_in_rest(uint32_t start, ForInOfLeft left, bool is_await, Span open) {
  advance(TokenKind::In);
  // A full expression is accepted here, commas included, so `for (k in a, b)` iterates over `b`.
  Expression right = parse_expression();
  expect_closing(TokenKind::RParen, open);
  if (is_await) record_error(diagnostic_for_await_without_of(span_from(start)));
  Statement body = parse_statement_or_declaration(StatementContext::For);
  auto* s = make<ForInStatement>(span_from(start));
  s->left = left;
  s->right = right;
  s->body = body;
  return {stmt_tag::ForInStatement, s};
}

Statement Parser::parse_for_of_rest(uint32_t start, ForInOfLeft left, bool is_await, Span open) {
  advance(TokenKind::Of);
  Expression right;
  {
    ContextScope scope(*this, ctx::In, 0);
    // For-of takes a single assignment expression: in `for (x of a, b)` parsing stops at the comma
    // and expect_closing finds no `)`.
    right = parse_assignment_expression_or_arrow(true);
  }
  expect_closing(TokenKind::RParen, open);
  Statement body = parse_statement_or_declaration(StatementContext::For);
  auto* s = make<ForOfStatement>(span_from(start));
  s->is_await = is_await;
  s->left = left;
  s->right = right;
  s->body = body;
  return {stmt_tag::ForOfStatement, s};
}

// ---- declarations ----

VariableDeclarator Parser::parse_variable_declarator(bool check_initializer, VariableDeclarationKind kind) {
  uint32_t start = this->start();
  VariableDeclarator d;
  d.kind = kind;
  d.id = parse_binding_pattern();
  auto& comments = lexer.trivia.comments;
  if (auto pure = lexer.trivia.pure_comment; pure && *pure < comments.size() &&
                                             comments[*pure].content == CommentAnnotation::PureCall) {
    comments[*pure].content = CommentAnnotation::PureUnattached;
  }
  if (at(TokenKind::Eq)) {
    advance();
    d.init = parse_assignment_expression_or_arrow(true);
  }
  d.span = span_from(start);
  if (check_initializer) check_declarator_initializer(d);
  return d;
}

VariableDeclaration* Parser::parse_variable_declaration(uint32_t start, VariableDeclarationKind kind,
                                                        bool statement_parent) {
  std::vector<VariableDeclarator> declarators;
  for (;;) {
    declarators.push_back(parse_variable_declarator(statement_parent, kind));
    // The fatal test comes first so that a failed declarator ends the list instead of asking for
    // another.
    if (has_fatal() || !eat(TokenKind::Comma)) break;
  }
  // Runs before the node is made, so a statement's span includes its `;`. In a `for` head the `;`
  // is a separator and is left to the caller.
  if (statement_parent) auto_semicolon();
  auto* decl = make<VariableDeclaration>(span_from(start));
  decl->kind = kind;
  decl->declarations = freeze(declarators);
  return decl;
}

Statement Parser::parse_lexical_declaration(uint32_t start, VariableDeclarationKind kind, StatementContext sc) {
  VariableDeclaration* decl = parse_variable_declaration(start, kind, true);
  // `if (a) const b = 1;` is reported because the body is a single statement with no block scope.
  // The declaration is still returned.
  if (sc != StatementContext::StatementList && kind != VariableDeclarationKind::Var) {
    record_error(diagnostic_lexical_single_statement(decl->span));
  }
  return {stmt_tag::VariableDeclaration, decl};
}

Statement Parser::parse_variable_statement(StatementContext sc) {
  uint32_t start = this->start();
  if (at(TokenKind::Var)) {
    advance(TokenKind::Var);
    return {stmt_tag::VariableDeclaration, parse_variable_declaration(start, VariableDeclarationKind::Var, true)};
  }
  advance(TokenKind::Const);
  return parse_lexical_declaration(start, VariableDeclarationKind::Const, sc);
}

Statement Parser::parse_let_or_expression_statement(StatementContext sc) {
  uint32_t start = this->start();
  ParserSnapshot snap = snapshot();
  advance(TokenKind::Let);
  TokenKind next = kind();
  // Outside a statement list this shortcut is skipped, since `let` may then be an identifier: `if
  // (a) let` followed by `b` on the next line is two statements.
  if (sc == StatementContext::StatementList && token_can_start_let_binding(next)) {
    drop(std::move(snap));
    return {stmt_tag::VariableDeclaration, parse_variable_declaration(start, VariableDeclarationKind::Let, true)};
  }
  restore(std::move(snap));
  // `next` was read before the restore, so the parser stands on `let` again and rereads it as the
  // first operand, as in `let = 1`.
  if (is_let_operator(next)) {
    Expression e = parse_assignment_expression_or_arrow(true);
    return finish_expression_statement(start, e);
  }
  if (next == TokenKind::Dot || next == TokenKind::LParen || next == TokenKind::QuestionDot) {
    return finish_expression_statement(start, parse_expression());
  }
  if (sc == StatementContext::StatementList) {
    if (next == TokenKind::Semicolon) {
      Expression id{expr_tag::IdentifierReference, parse_identifier_reference()};
      return finish_expression_statement(start, id);
    }
    // In a list, a remaining token that fits neither reading still goes down the declaration path,
    // leaving parse_binding_pattern to deal with it.
    advance(TokenKind::Let);
    return parse_lexical_declaration(start, VariableDeclarationKind::Let, sc);
  }
  // `let [` cannot begin an expression statement, so it is parsed as a declaration even in a
  // single-statement body, where parse_lexical_declaration records the error.
  if (next == TokenKind::LBrack) {
    advance(TokenKind::Let);
    return parse_lexical_declaration(start, VariableDeclarationKind::Let, sc);
  }
  Expression id{expr_tag::IdentifierReference, parse_identifier_reference()};
  return finish_expression_statement(start, id);
}

bool Parser::at_using_declaration() {
  Token next = peek();
  // `{` is let through although patterns are not allowed, so parse_using_declaration can report
  // them specifically. `[` is left out because `using[x]` is an ordinary member access.
  return !next.is_on_new_line && (is_using_binding_kind(next.kind) || next.kind == TokenKind::LCurly);
}

bool Parser::at_await_using_declaration() {
  ParserSnapshot snap = snapshot();
  advance_name();
  bool result = false;
  if (at(TokenKind::Using) && !cur_.is_on_new_line) {
    advance(TokenKind::Using);
    // Both gaps must be free of line breaks: `await using` with `x` on the next line is an await
    // expression on the identifier `using`.
    result = is_using_binding_kind(kind()) && !cur_.is_on_new_line;
  }
  restore(std::move(snap));
  return result;
}

VariableDeclaration* Parser::parse_using_declaration(bool for_head) {
  uint32_t start = this->start();
  auto kind = VariableDeclarationKind::Using;
  if (at(TokenKind::Await)) {
    advance(TokenKind::Await);
    kind = VariableDeclarationKind::AwaitUsing;
  }
  expect(TokenKind::Using);
  if (has(ctx::Ambient)) {
    record_error(kind == VariableDeclarationKind::AwaitUsing ? diagnostic_ambient_await_using(cur_span())
                                                             : diagnostic_ambient_using(cur_span()));
  }
  std::vector<VariableDeclarator> declarators;
  for (;;) {
    // Initializers are checked at once for statements but not for `for` heads, where `for (using x
    // of y)` legitimately has none.
    VariableDeclarator d = parse_variable_declarator(!for_head, kind);
    if (is_pattern(d.id)) record_error(diagnostic_using_binding_pattern(d.id.node->span));
    declarators.push_back(d);
    if (has_fatal() || !eat(TokenKind::Comma)) break;
  }
  auto* decl = make<VariableDeclaration>(span_from(start));
  decl->kind = kind;
  decl->declarations = freeze(declarators);
  return decl;
}

Statement Parser::parse_using_statement(StatementContext sc) {
  VariableDeclaration* decl = parse_using_declaration(false);
  auto_semicolon();
  // parse_using_declaration sets the span before the semicolon is read, so the end is moved here
  // to include it.
  decl->span.end = prev_end;
  if (sc != StatementContext::StatementList) record_error(diagnostic_lexical_single_statement(decl->span));
  return {stmt_tag::VariableDeclaration, decl};
}

Statement Parser::parse_using_or_expression_statement(StatementContext sc) {
  if (at_using_declaration()) return parse_using_statement(sc);
  return parse_expression_or_labelled_statement();
}

Statement Parser::parse_await_using_or_expression_statement(StatementContext sc) {
  if (at_await_using_declaration()) return parse_using_statement(sc);
  return parse_expression_or_labelled_statement();
}

}  // namespace kelvo::azu
