// Binary operators by precedence climbing, logical operators, `#x in`,
// prefix operators, `await` and update expressions.
#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo::azu {

// A higher number binds tighter, and 0 means the token is no binary operator, which ends the loop
// in parse_binary_expression. `as` and `satisfies` share level 13 with the relational operators.
uint8_t binary_precedence(TokenKind k) {
  using K = TokenKind;
  switch (k) {
    case K::Question2: return 6;
    case K::Pipe2: return 7;
    case K::Amp2: return 8;
    case K::Pipe: return 9;
    case K::Caret: return 10;
    case K::Amp: return 11;
    case K::Eq2: case K::Neq: case K::Eq3: case K::Neq2: return 12;
    case K::LAngle: case K::RAngle: case K::LtEq: case K::GtEq: case K::Instanceof: case K::In: case K::As:
    case K::Satisfies:
      return 13;
    case K::ShiftLeft: case K::ShiftRight: case K::ShiftRight3: return 14;
    case K::Plus: case K::Minus: return 15;
    case K::Star: case K::Slash: case K::Percent: return 16;
    case K::Star2: return 17;
    default: return 0;
  }
}

namespace {

BinaryOperator binary_operator(TokenKind k) {
  using K = TokenKind;
  using B = BinaryOperator;
  switch (k) {
    case K::Eq2: return B::Equality;
    case K::Neq: return B::Inequality;
    case K::Eq3: return B::StrictEquality;
    case K::Neq2: return B::StrictInequality;
    case K::LAngle: return B::LessThan;
    case K::LtEq: return B::LessEqualThan;
    case K::RAngle: return B::GreaterThan;
    case K::GtEq: return B::GreaterEqualThan;
    case K::Plus: return B::Addition;
    case K::Minus: return B::Subtraction;
    case K::Star: return B::Multiplication;
    case K::Slash: return B::Division;
    case K::Percent: return B::Remainder;
    case K::Star2: return B::Exponential;
    case K::ShiftLeft: return B::ShiftLeft;
    case K::ShiftRight: return B::ShiftRight;
    case K::ShiftRight3: return B::ShiftRightZeroFill;
    case K::Pipe: return B::BitwiseOR;
    case K::Caret: return B::BitwiseXOR;
    case K::Amp: return B::BitwiseAnd;
    case K::In: return B::In;
    // `instanceof` is the fallback, so callers must pass real binary operators. The logical ones
    // are handled before this call, and `as` and `satisfies` never reach it.
    default: return B::Instanceof;
  }
}

bool is_prefix_operator(TokenKind k) {
  using K = TokenKind;
  // `++` and `--` are absent because parse_update_expression handles them. `await` is listed
  // although it can be a name; parse_unary_expression decides which it is.
  return k == K::Bang || k == K::Minus || k == K::Plus || k == K::Tilde || k == K::Await || k == K::Delete ||
         k == K::Typeof || k == K::Void || k == K::LAngle;
}

bool is_mixing_logical(Expression e) {
  return e.tag == expr_tag::LogicalExpression && e.as<LogicalExpression>()->op != LogicalOperator::Coalesce;
}

}  // namespace

Expression Parser::parse_first_operand(uint32_t start) {
  return is_prefix_operator(kind()) ? parse_unary_expression(start) : parse_update_expression(start);
}

// Reads one operand without any binary operator after it, so `await a + b` becomes (await a) + b.
Expression Parser::parse_simple_unary_expression(uint32_t start) { return parse_first_operand(start); }

// `#x in obj` at the start of a binary expression.
Expression Parser::parse_private_in(uint32_t start, uint8_t min_precedence) {
  PrivateIdentifier name;
  name.span = cur_span();
  name.name = token_value();
  advance_name();
  // The form binds at level 13 like `in`, so it may stand to the right of `==` (12) but not of `+`
  // (15). In `1 + #x in o` the addition would take #x alone, which is no value.
  if (min_precedence > 12) return fatal_expression(diagnostic_unexpected_private_identifier(name.span));
  expect(TokenKind::In);
  // With 13 as the limit, `#x in a + b` takes a + b as its right side, while a second `in` is left
  // for the caller's loop.
  Expression right = parse_binary_expression(13);
  auto* n = make<PrivateInExpression>(span_from(start));
  n->left = name;
  n->right = right;
  return {expr_tag::PrivateInExpression, n};
}

// Both operands must be parsed already, since the span runs from start to the last token read. The
// checks record errors and still build the node.
Expression Parser::make_binary_node(TokenKind op, uint32_t start, Expression left, Expression right) {
  Span span = span_from(start);
  // Just the left side is tested: `-a ** b` is refused, while `a ** -b` is accepted.
  if (op == TokenKind::Star2 && (left.tag == expr_tag::UnaryExpression || left.tag == expr_tag::AwaitExpression)) {
    record_error(diagnostic_unparenthesized_exponent(left.tag == expr_tag::UnaryExpression ? "unary" : "await",
                                                     left.node->span));
  }
  if (op == TokenKind::Question2 && (is_mixing_logical(right) || is_mixing_logical(left))) {
    record_error(diagnostic_mixed_coalesce(span));
  }
  if (op == TokenKind::Pipe2 || op == TokenKind::Amp2 || op == TokenKind::Question2) {
    auto* n = make<LogicalExpression>(span);
    n->op = op == TokenKind::Pipe2 ? LogicalOperator::Or
            : op == TokenKind::Amp2 ? LogicalOperator::And
                                    : LogicalOperator::Coalesce;
    n->left = left;
    n->right = right;
    return {expr_tag::LogicalExpression, n};
  }
  auto* n = make<BinaryExpression>(span);
  n->op = binary_operator(op);
  n->left = left;
  n->right = right;
  return {expr_tag::BinaryExpression, n};
}

// Reads an operand, then takes operators that bind tighter than min_precedence. In `a + b * c` the
// right side of + is read with limit 15, so * (16) joins b and c first. In `a - b - c` the second
// - equals the limit and stops, giving (a - b) - c.
Expression Parser::parse_binary_expression(uint8_t min_precedence) {
  DepthGuard guard(*this);
  if (guard.too_deep()) return null_placeholder();
  uint32_t start = this->start();
  Expression left;
  // A private name can start an expression just where `in` is allowed, as it has no other use
  // here.
  if (at(TokenKind::PrivateIdentifier) && has(ctx::In)) {
    left = parse_private_in(start, min_precedence);
  } else {
    // Noted before the operand is read, because the lexer's comment state moves on with the
    // tokens.
    bool pure = lexer.trivia.pure_comment.has_value();
    left = parse_first_operand(start);
    if (pure) mark_pure_call(left);
  }
  while (!has_fatal()) {
    // Must come before kind() is read: the rescan lets `>` and the characters after it be seen as
    // one operator such as `>>` or `>=`.
    if (at(TokenKind::RAngle)) cur_ = lexer.rescan_right_angle(cur_);
    TokenKind op = kind();
    uint8_t p = binary_precedence(op);
    if (p == 0) break;
    // `**` is exempt from the limit, which makes it group to the right: `a ** b ** c` becomes a **
    // (b ** c).
    if (op != TokenKind::Star2 && p <= min_precedence) break;
    // Leaves `in` unread when the context forbids it, as in the head of a for-in loop.
    if (op == TokenKind::In && !has(ctx::In)) break;
    if (op == TokenKind::As || op == TokenKind::Satisfies) {
      // Type syntax: the type is read, then the expression is refused. The
      // left side stands for the whole expression (the source fails).
      if (cur_.is_on_new_line) break;
      advance_name();
      parse_type();
      // A type that failed fatally has its own error, so no second one is added.
      if (!has_fatal()) {
        record_error(op == TokenKind::As ? diagnostic_ts_type_assertion(span_from(start))
                                         : diagnostic_ts_satisfies_expression(span_from(start)));
      }
      continue;
    }
    advance(op);
    // The argument is parsed before make_binary_node runs, so the node's span includes the right
    // operand.
    left = make_binary_node(op, start, left, parse_binary_expression(p));
  }
  return left;
}

Expression Parser::parse_unary_expression(uint32_t start) {
  using K = TokenKind;
  std::optional<UnaryOperator> op;
  switch (kind()) {
    case K::Delete: op = UnaryOperator::Delete; break;
    case K::Void: op = UnaryOperator::Void; break;
    case K::Typeof: op = UnaryOperator::Typeof; break;
    case K::Plus: op = UnaryOperator::UnaryPlus; break;
    case K::Minus: op = UnaryOperator::UnaryNegation; break;
    case K::Tilde: op = UnaryOperator::BitwiseNot; break;
    case K::Bang: op = UnaryOperator::LogicalNot; break;
    default: break;
  }
  if (op) {
    DepthGuard guard(*this);
    if (guard.too_deep()) return null_placeholder();
    advance(kind());
    // Read after the operator is consumed, so it concerns a comment between the operator and its
    // operand. The index is saved because parsing the operand moves the lexer on.
    std::optional<uint32_t> pure = lexer.trivia.pure_comment;
    Expression argument = parse_unary_expression(this->start());
    // If the operand is no call that can carry the mark, the comment is relabelled as unattached.
    // The bounds and content tests keep other comments unchanged.
    if (pure && !mark_pure_call(argument)) {
      auto& comments = lexer.trivia.comments;
      if (*pure < comments.size() && comments[*pure].content == CommentAnnotation::PureCall) {
        comments[*pure].content = CommentAnnotation::PureUnattached;
      }
    }
    auto* n = make<UnaryExpression>(span_from(start));
    n->op = *op;
    n->argument = argument;
    return {expr_tag::UnaryExpression, n};
  }
  if (at(K::Await)) {
    bool as_operator = has(ctx::Await);
    if (!as_operator) {
      Token next = peek();
      // Outside an async context `await` is a name if the next token is on a new line, is `using`
      // or `of`, or cannot start an operand, as in `await = 1`. Otherwise it is read as the
      // operator with an error, as in `await foo()`.
      if (next.is_on_new_line || next.kind == K::Using || next.kind == K::Of || !is_operand_start_kind(next.kind)) {
        return parse_update_expression(start);
      }
      record_error(diagnostic_await_outside_async(cur_span()));
    }
    DepthGuard guard(*this);
    if (guard.too_deep()) return null_placeholder();
    advance(K::Await);
    Expression argument;
    {
      // Turning the flag on for the operand means `await await x` outside an async function
      // reports the first `await` and not the second.
      ContextScope scope(*this, ctx::Await, 0);
      argument = parse_simple_unary_expression(this->start());
    }
    auto* n = make<AwaitExpression>(span_from(start));
    n->argument = argument;
    return {expr_tag::AwaitExpression, n};
  }
  if (at(K::LAngle)) return parse_markup_refusal(start);
  return parse_update_expression(start);
}


Expression Parser::parse_prefix_update(uint32_t start) {
  DepthGuard guard(*this);
  if (guard.too_deep()) return null_placeholder();
  // Any token but `++` is taken as `--`, so callers must have checked for one of the two. It has
  // to be read before advance.
  UpdateOperator op = at(TokenKind::Plus2) ? UpdateOperator::Increment : UpdateOperator::Decrement;
  advance();
  // The operand may be any unary form, so something like `++-x` is read in full and its validity
  // as a target is judged by the next call.
  Expression operand = parse_first_operand(this->start());
  SimpleAssignmentTarget target = cover_simple_assignment_target(operand, true);
  auto* n = make<UpdateExpression>(span_from(start));
  n->op = op;
  n->prefix = true;
  n->argument = target;
  return {expr_tag::UpdateExpression, n};
}

Expression Parser::parse_postfix_update(uint32_t start, Expression operand) {
  // The operand is converted while the operator is still the current token. Unlike the prefix
  // form, the node's prefix flag is not set here.
  SimpleAssignmentTarget target = cover_simple_assignment_target(operand, true);
  UpdateOperator op = at(TokenKind::Plus2) ? UpdateOperator::Increment : UpdateOperator::Decrement;
  advance();
  auto* n = make<UpdateExpression>(span_from(start));
  n->op = op;
  n->argument = target;
  return {expr_tag::UpdateExpression, n};
}

Expression Parser::parse_update_expression(uint32_t start) {
  if (at(TokenKind::Plus2) || at(TokenKind::Minus2)) return parse_prefix_update(start);
  Expression e = parse_left_hand_side_expression();
  // An operator on a new line is not postfix: `a` followed by `++b` on the next line is two
  // statements.
  if ((at(TokenKind::Plus2) || at(TokenKind::Minus2)) && !cur_.is_on_new_line) return parse_postfix_update(start, e);
  return e;
}

}  // namespace kelvo::azu
