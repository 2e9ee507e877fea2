// Sequence, assignment, arrow functions, conditional and yield expressions,
// and the cover grammar that turns expressions into assignment targets.
#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo::azu {

namespace {

// An empty result doubles as the test for whether an assignment follows; the parser calls it once
// to decide and again to obtain the operator.
std::optional<AssignmentOperator> assignment_operator(TokenKind k) {
  using K = TokenKind;
  using A = AssignmentOperator;
  switch (k) {
    case K::Eq: return A::Assign;
    case K::PlusEq: return A::Addition;
    case K::MinusEq: return A::Subtraction;
    case K::StarEq: return A::Multiplication;
    case K::SlashEq: return A::Division;
    case K::PercentEq: return A::Remainder;
    case K::Star2Eq: return A::Exponential;
    case K::ShiftLeftEq: return A::ShiftLeft;
    case K::ShiftRightEq: return A::ShiftRight;
    case K::ShiftRight3Eq: return A::ShiftRightZeroFill;
    case K::PipeEq: return A::BitwiseOR;
    case K::CaretEq: return A::BitwiseXOR;
    case K::AmpEq: return A::BitwiseAnd;
    case K::Pipe2Eq: return A::LogicalOr;
    case K::Amp2Eq: return A::LogicalAnd;
    case K::Question2Eq: return A::LogicalNullish;
    default: return std::nullopt;
  }
}

bool is_binding_name(TokenKind k) {
  return k == TokenKind::Ident || k == TokenKind::Await || k == TokenKind::Yield || is_contextual_keyword(k);
}

// `async` is not in this list because arrow_head_verdict deals with it before the parenthesis.
bool is_arrow_modifier(TokenKind k) {
  using K = TokenKind;
  switch (k) {
    case K::Const: case K::Default: case K::Export: case K::In: case K::Accessor: case K::Abstract:
    case K::Declare: case K::Out: case K::Readonly: case K::Override: case K::Private: case K::Protected:
    case K::Public: case K::Static:
      return true;
    default:
      return false;
  }
}

// Strips any depth of parentheses: `((a))` gives a.
Expression innermost(Expression e) {
  while (e.tag == expr_tag::ParenthesizedExpression) e = e.as<ParenthesizedExpression>()->expression;
  return e;
}

}  // namespace

// Returns a lone expression as it is; a sequence node is made only once a comma is seen.
Expression Parser::parse_expression() {
  bool in_decorator = has(ctx::InDecorator);
  context &= static_cast<uint8_t>(~ctx::InDecorator);
  uint32_t start = this->start();
  Expression first = parse_assignment_expression_or_arrow(true);
  if (!at(TokenKind::Comma)) return first;
  std::vector<Expression> items{first};
  // Stopping on a fatal error keeps the loop from running on over input that can no longer be
  // parsed.
  while (at(TokenKind::Comma) && !has_fatal()) {
    advance();
    items.push_back(parse_assignment_expression_or_arrow(true));
  }
  auto* seq = make<SequenceExpression>(span_from(start));
  seq->expressions = freeze(items);
  if (in_decorator) context |= ctx::InDecorator;
  return {expr_tag::SequenceExpression, seq};
}

// Decides between arrow, yield, assignment, conditional and plain expression. Forms recognisable
// by their first token are tried first; the others are told apart by the token that follows a
// binary expression.
Expression Parser::parse_assignment_expression_or_arrow(bool allow_return_type) {
  DepthGuard guard(*this);
  if (guard.too_deep()) return null_placeholder();
  // Both annotations belong to the comments in front of this expression. They are read before any
  // token is consumed, since later tokens bring trivia of their own.
  std::optional<uint32_t> pure_comment = lexer.trivia.pure_comment;
  bool no_side_effects = lexer.trivia.has_no_side_effects_comment;

  if (at(TokenKind::Yield) || at(TokenKind::Async) || at(TokenKind::LParen) || at(TokenKind::LAngle)) {
    Expression special = parse_yield_or_arrow(allow_return_type, no_side_effects);
    if (special) return special;
  }
  uint32_t start = this->start();
  Expression left = parse_binary_expression(1);
  Expression result = left;
  // This is the `x => ...` form, which becomes visible only after the name has been read.
  // Parenthesised heads were settled above.
  if (at(TokenKind::Arrow) && left.tag == expr_tag::IdentifierReference) {
    return parse_simple_arrow_rest(start, left, allow_return_type, no_side_effects);
  }
  if (assignment_operator(kind())) return parse_assignment_rest(start, left, allow_return_type);
  if (at(TokenKind::Question)) result = parse_conditional_rest(start, left, allow_return_type);
  apply_expression_annotations(result, pure_comment, no_side_effects);
  return result;
}

// The forms decided at the first token: a yield expression, a parenthesised
// or async arrow function. A null expression means none of them.
Expression Parser::parse_yield_or_arrow(bool allow_return_type, bool no_side_effects) {
  // When `yield` is just a name here, the empty result sends the caller on to the ordinary path.
  if (at(TokenKind::Yield)) return yield_starts_expression() ? parse_yield_expression() : Expression{};
  // The parenthesised form comes first and also covers `async (x) =>`. What is left for the async
  // branch is a single bare parameter, as in `async x =>`.
  if (auto arrow = try_parenthesized_arrow(allow_return_type, no_side_effects)) return *arrow;
  if (at(TokenKind::Async)) {
    if (auto arrow = try_async_simple_arrow(allow_return_type)) {
      if (no_side_effects) arrow->as<ArrowFunction>()->pure = true;
      return *arrow;
    }
  }
  return {};
}

// The parameter was already read as a plain reference, so the function is built from that node
// without going back in the source.
Expression Parser::parse_simple_arrow_rest(uint32_t start, Expression param, bool allow_return_type,
                                           bool no_side_effects) {
  auto* arrow = parse_simple_arrow_function(start, param.as<IdentifierReference>(), false, allow_return_type);
  if (no_side_effects) arrow->pure = true;
  return {expr_tag::ArrowFunction, arrow};
}

Expression Parser::parse_assignment_rest(uint32_t start, Expression left, bool allow_return_type) {
  // The caller has already tested that the current token is an assignment operator, so the
  // optional holds a value.
  AssignmentOperator op = *assignment_operator(kind());
  // A logical assignment's target is always a checked simple target.
  bool logical = op == AssignmentOperator::LogicalAnd || op == AssignmentOperator::LogicalOr ||
                 op == AssignmentOperator::LogicalNullish;
  // Passing !logical lets a call stand as the target of `=` or `+=`, while `f() ||= 1` is refused.
  // The conversion happens before the right side is read, so its errors come first.
  AssignmentTarget target = cover_assignment_target(left, !logical);
  advance();
  // The recursion makes assignment group to the right: `a = b = c` has `b = c` as its right side.
  Expression right = parse_assignment_expression_or_arrow(allow_return_type);
  auto* a = make<AssignmentExpression>(span_from(start));
  a->op = op;
  a->left = target;
  a->right = right;
  return {expr_tag::AssignmentExpression, a};
}

void Parser::apply_expression_annotations(Expression result, std::optional<uint32_t> pure_comment,
                                          bool no_side_effects) {
  // When no call can take the mark, the comment is changed to unattached, so that it does not pass
  // for one in effect. The index is checked against the list before use.
  if (pure_comment && !mark_pure_call(result)) {
    auto& comments = lexer.trivia.comments;
    if (*pure_comment < comments.size() && comments[*pure_comment].content == CommentAnnotation::PureCall) {
      comments[*pure_comment].content = CommentAnnotation::PureUnattached;
    }
  }
  if (no_side_effects) {
    if (result.tag == expr_tag::FunctionExpression) result.as<Function>()->pure = true;
    if (result.tag == expr_tag::ArrowFunction) result.as<ArrowFunction>()->pure = true;
  }
}

Expression Parser::parse_conditional_rest(uint32_t start, Expression test, bool allow_return_type) {
  Span question = cur_span();
  advance();
  Expression consequent;
  {
    // Between `?` and `:` the `in` operator is allowed even in a for head. The alternate is parsed
    // outside this scope and follows the surrounding rule.
    ContextScope scope(*this, ctx::In, 0);
    consequent = parse_assignment_expression_or_arrow(false);
  }
  expect_conditional_colon(question);
  // Another conditional here nests inside the alternate, so `a ? b : c ? d : e` groups as `a ? b :
  // (c ? d : e)`.
  Expression alternate = parse_assignment_expression_or_arrow(allow_return_type);
  auto* c = make<ConditionalExpression>(span_from(start));
  c->test = test;
  c->consequent = consequent;
  c->alternate = alternate;
  return {expr_tag::ConditionalExpression, c};
}

// The position of the `?` goes into the diagnostic too, so that it can show which conditional
// lacks its colon.
void Parser::expect_conditional_colon(Span question) {
  if (!at(TokenKind::Colon)) {
    set_fatal_error(diagnostic_expected_conditional_colon(token_kind_text(kind()), cur_span(), question));
  }
  advance();
}

bool Parser::yield_starts_expression() {
  // Inside a generator `yield` is an operator whatever follows. Elsewhere it counts as one only if
  // an operand begins on the same line, and then it is reported but still parsed as a yield.
  if (has(ctx::Yield)) return true;
  Token next = peek();
  if (next.is_on_new_line || !is_operand_start_kind(next.kind)) return false;
  // Five is the length of `yield`, so the span covers just the keyword.
  record_error(diagnostic_yield_outside_generator({cur_.start, cur_.start + 5}));
  return true;
}

Expression Parser::parse_yield_expression() {
  uint32_t start = this->start();
  advance(TokenKind::Yield);
  bool delegate = false;
  Expression argument;
  // A line break ends the expression, so an operand on the next line is not taken as the argument.
  if (!cur_.is_on_new_line) {
    if (at(TokenKind::Star)) {
      advance();
      delegate = true;
    }
    using K = TokenKind;
    bool ends = at(K::RParen) || at(K::RBrack) || at(K::RCurly) || at(K::Comma) || at(K::Semicolon) ||
                at(K::Colon) || at(K::Eof);
    // `yield` may stand alone in front of a closing token, but `yield*` needs an operand. After
    // the star one is parsed in any case, and its absence shows up as an error there.
    if (delegate || !ends) {
      // Setting Yield matters when a misplaced yield was tolerated: in `yield yield x` outside a
      // generator, the inner one is not reported again.
      ContextScope scope(*this, ctx::Yield, 0);
      argument = parse_assignment_expression_or_arrow(true);
    }
  }
  auto* y = make<YieldExpression>(span_from(start));
  y->delegate = delegate;
  y->argument = argument;
  return {expr_tag::YieldExpression, y};
}

// ---- arrow functions ----

ArrowHeadVerdict Parser::arrow_head_verdict() {
  using K = TokenKind;
  using V = ArrowHeadVerdict;
  // Judges from the first few tokens whether an arrow function starts here: Yes and No are final,
  // Maybe needs a trial parse. Tokens are consumed on the way, so the caller must take a snapshot
  // first and restore it.
  if (at(K::Async)) {
    advance_name();
    if (cur_.is_on_new_line || !(at(K::LParen) || at(K::LAngle))) return V::No;
  }
  if (at(K::LAngle)) {
    advance_name();
    // A `<` with a name behind it may open type parameters, but this alone does not prove it.
    return (is_binding_name(kind()) || at(K::Const)) ? V::Maybe : V::No;
  }
  advance_name();  // (
  if (at(K::RParen)) {
    advance_name();
    // After `()` a `{` counts as Yes as well, so a forgotten arrow is reported as such and not as
    // an empty pair of parentheses.
    return at(K::Arrow) || at(K::LCurly) ? V::Yes : V::No;
  }
  // `([` and `({` can open a pattern or a literal, and the difference may lie arbitrarily far
  // ahead.
  if (at(K::LBrack) || at(K::LCurly)) return V::Maybe;
  if (at(K::Dot3)) {
    advance_name();
    // `(...x` fits nothing but a parameter list, while a literal after the dots cannot be a
    // parameter.
    if (at(K::Ident)) return V::Yes;
    if (is_number_kind(kind()) || is_bigint_kind(kind()) || at(K::Str) || at(K::RegExp) || at(K::True) ||
        at(K::False) || at(K::Null)) {
      return V::No;
    }
    return V::Maybe;
  }
  TokenKind second = kind();
  advance_name();
  TokenKind third = kind();
  // `(public x` is a parameter with a modifier. In `(public as` the second word is the cast
  // operator and `public` an ordinary name.
  if (is_arrow_modifier(second) && is_binding_name(third)) return third == K::As ? V::No : V::Yes;
  if (!is_binding_name(second) && second != K::This) return V::No;
  switch (third) {
    case K::Colon: return V::Yes;
    // `(a, b)`, `(a = 1)` and `(a)` are all valid expressions as well as parameter lists.
    case K::Comma: case K::Eq: case K::RParen: return V::Maybe;
    case K::Question: {
      advance_name();
      TokenKind fourth = kind();
      // `(a?:` and `(a?,` mark an optional parameter, whereas `(a ? b` is a conditional.
      return (fourth == K::Colon || fourth == K::Comma || fourth == K::Eq || fourth == K::RParen) ? V::Yes : V::No;
    }
    default: return V::No;
  }
}

std::optional<Expression> Parser::try_parenthesized_arrow(bool allow_return_type, bool pure) {
  ArrowHeadVerdict verdict;
  {
    // The look ahead is undone at once, whatever it finds; the parsing proper starts again from
    // the first token.
    ParserSnapshot look = snapshot();
    verdict = arrow_head_verdict();
    restore(std::move(look));
  }
  if (verdict == ArrowHeadVerdict::No) return std::nullopt;
  if (verdict == ArrowHeadVerdict::Maybe) {
    uint32_t offset = start();
    // A head that failed once at this offset is not tried again. Without this, nested parentheses
    // such as `(((a)))` would repeat the inner attempts at every level that is parsed anew.
    if (failed_arrow_heads.count(offset)) return std::nullopt;
    ParserSnapshot attempt = snapshot();
    ArrowHead head = parse_arrow_head();
    // A missing `=>` makes the head fail and so shows that this was a parenthesised expression.
    // The restore takes the parser back to the opening token for the ordinary path.
    if (has_fatal() || at(TokenKind::Eof) || at(TokenKind::Undetermined)) {
      failed_arrow_heads.insert(offset);
      restore(std::move(attempt));
      return std::nullopt;
    }
    // From here the function is certain, so errors in its body stand and do not cause a return to
    // the expression reading.
    drop(std::move(attempt));
    ArrowFunction* arrow = parse_arrow_body(head, allow_return_type);
    if (pure) arrow->pure = true;
    return Expression{expr_tag::ArrowFunction, arrow};
  }
  // With a verdict of Yes no snapshot is kept, and a faulty head is reported as a faulty arrow
  // function.
  ArrowHead head = parse_arrow_head();
  ArrowFunction* arrow = parse_arrow_body(head, allow_return_type);
  if (pure) arrow->pure = true;
  return Expression{expr_tag::ArrowFunction, arrow};
}

std::optional<Expression> Parser::try_async_simple_arrow(bool allow_return_type) {
  bool is_arrow;
  {
    ParserSnapshot look = snapshot();
    advance_name();
    // The name must be on the same line as `async`, and the arrow must follow it; otherwise
    // `async` is an identifier.
    is_arrow = !cur_.is_on_new_line && is_binding_name(kind());
    if (is_arrow) {
      advance_name();
      is_arrow = at(TokenKind::Arrow);
    }
    restore(std::move(look));
  }
  if (!is_arrow) return std::nullopt;
  uint32_t start = this->start();
  advance(TokenKind::Async);
  Expression param = parse_binary_expression(1);
  // The look ahead saw a name and an arrow, but the parsed operand must still be a plain reference
  // to become a parameter.
  if (param.tag != expr_tag::IdentifierReference) {
    unexpected_token_error();
    return std::nullopt;
  }
  auto* id = param.as<IdentifierReference>();
  // `async await => x` has the right shape but uses a name that an async function may not bind.
  if (id->name == "await") record_error(diagnostic_await_identifier_in_async(id->span));
  return Expression{expr_tag::ArrowFunction, parse_simple_arrow_function(start, id, true, allow_return_type)};
}

ArrowHead Parser::parse_arrow_head() {
  ArrowHead head;
  head.start = start();
  if (at(TokenKind::Async)) {
    advance(TokenKind::Async);
    head.is_async = true;
    // The parameters of an async arrow already follow the await rules, not only its body.
    ContextScope scope(*this, ctx::Await, 0);
    head.params = parse_formal_parameters(FormalParameterKind::ArrowFormalParameters);
  } else {
    head.params = parse_formal_parameters(FormalParameterKind::ArrowFormalParameters);
  }
  // A line break before `=>` is recorded and the head is still accepted, so one misplaced break
  // does not end the parse.
  if (cur_.is_on_new_line) record_error(diagnostic_newline_before_arrow(cur_span()));
  expect(TokenKind::Arrow);
  return head;
}

ArrowFunction* Parser::parse_arrow_body(const ArrowHead& head, bool allow_return_type) {
  // An arrow function does not inherit Yield, and its Await bit depends on its own `async` alone,
  // not on the function around it.
  ContextScope scope(*this, head.is_async ? ctx::Await : 0, static_cast<uint8_t>(ctx::Yield | (head.is_async ? 0 : ctx::Await)));
  FunctionBody* body;
  bool expression = false;
  if (at(TokenKind::LCurly)) {
    body = parse_function_body();
  } else {
    expression = true;
    uint32_t start = this->start();
    // If the hook is set, it may supply a finished body for this offset. A null answer means the
    // expression is parsed as usual.
    body = known_body != nullptr ? known_body(known_body_ctx, start) : nullptr;
    if (body != nullptr) {
      // On past the body's last token, its text unread.
      LexerSnapshot to_end = lexer.snapshot();
      // For a body spanning 20 to 35, lexing resumes at 35. prev_end has to move as well, because
      // spans closed afterwards are measured from the last consumed token.
      to_end.position = body->span.end;
      lexer.restore(to_end);
      prev_end = body->span.end;
      cur_ = lexer.next_token();
    } else {
      Expression e;
      // The region opens before the expression's first node and closes after the body's statement
      // list is frozen. Nodes made for the head or the arrow itself stay outside it.
      NodeArena::Region region = alloc->nodes.begin_region();
      {
        // An expression body is no longer top-level code, even if the arrow function is.
        ContextScope inner(*this, 0, ctx::TopLevel);
        e = parse_assignment_expression_or_arrow(allow_return_type);
      }
      Span span = span_from(start);
      auto* stmt = make<ExpressionStatement>(span);
      stmt->expression = e;
      body = make<FunctionBody>(span);
      // `x => x` is stored as a body with one expression statement, and the arrow's expression
      // flag tells it from a body in braces.
      body->statements = freeze(std::vector<Statement>{{stmt_tag::ExpressionStatement, stmt}});
      alloc->nodes.end_region(region);
      body->region = region;
    }
  }
  auto* arrow = make<ArrowFunction>(span_from(head.start));
  arrow->expression = expression;
  arrow->is_async = head.is_async;
  arrow->params = head.params;
  arrow->body = body;
  // Called last, when parameters, body and flags are all in place.
  arrow_closed(arrow);
  return arrow;
}

ArrowFunction* Parser::parse_simple_arrow_function(uint32_t start, IdentifierReference* param, bool is_async,
                                                   bool allow_return_type) {
  // The name was parsed as a reference, so a binding with the same name and span is made for it.
  // The pattern, the parameter and the list all share that span, as there are no parentheses.
  auto* binding = make<BindingIdentifier>(param->span);
  binding->name = param->name;
  FormalParameter fp;
  fp.span = param->span;
  fp.pattern = {misc_tag::BindingIdentifier, binding};
  auto* params = make<FormalParameters>(param->span);
  params->kind = FormalParameterKind::ArrowFormalParameters;
  params->items = freeze(std::vector<FormalParameter>{fp});
  if (cur_.is_on_new_line) record_error(diagnostic_newline_before_arrow(cur_span()));
  expect(TokenKind::Arrow);
  // Filling in a head by hand lets this form share parse_arrow_body with the parenthesised one.
  ArrowHead head{start, is_async, params};
  return parse_arrow_body(head, allow_return_type);
}

// ---- cover grammar ----

SimpleAssignmentTarget Parser::cover_simple_assignment_target(Expression e, bool call_target) {
  // Names and member accesses are already in target form and only change their tag type.
  if (e.tag == expr_tag::IdentifierReference || expr_tag::is_member(e.tag)) return retag<SimpleAssignmentTarget>(e);
  // A call passes when the caller allows it, but not with `?.` and not as `super()`.
  if (call_target && e.tag == expr_tag::CallExpression && !e.as<CallExpression>()->optional &&
      e.as<CallExpression>()->callee.tag != expr_tag::Super) {
    return retag<SimpleAssignmentTarget>(e);
  }
  if (e.tag == expr_tag::ParenthesizedExpression) {
    Expression inner = e.as<ParenthesizedExpression>()->expression;
    // Parentheses are looked through, so `(a) = 1` works. A pattern may not be wrapped like this,
    // and `({a}) = 1` falls through to the error.
    if (inner.tag != expr_tag::ArrayLiteral && inner.tag != expr_tag::ObjectLiteral) {
      return cover_simple_assignment_target(inner, call_target);
    }
  }
  set_fatal_error(diagnostic_cannot_assign(e ? e.node->span : Span{prev_end, prev_end}));
  // The placeholder reference gives callers a non-null target after the fatal error.
  return {target_tag::IdentifierReference, identifier_reference_at({0, 0}, {})};
}

AssignmentElement Parser::cover_assignment_target_maybe_default(Expression e) {
  if (e.tag == expr_tag::AssignmentExpression) {
    // In `[a = 1] = x` the inner part was parsed as an assignment, and its left side is already a
    // converted target. Only its role changes, to a target with a default; `[a += 1]` is reported.
    auto* a = e.as<AssignmentExpression>();
    if (a->op != AssignmentOperator::Assign) record_error(diagnostic_default_value_operator(a->span));
    auto* d = make<AssignmentTargetWithInitializer>(a->span);
    d->target = a->left;
    d->init = a->right;
    return {target_tag::WithInitializer, d};
  }
  return retag<AssignmentElement>(cover_assignment_target(e));
}

AssignmentTarget Parser::cover_assignment_target(Expression e, bool call_target) {
  // Converts the spread at the end of a literal. Array rests may hold a nested pattern, as in
  // `[...[a, b]] = x`; object rests may not.
  auto rest_of = [&](SpreadElement* spread, uint32_t literal_start, bool allow_patterns) {
    Expression arg = innermost(spread->argument);
    bool ok = arg.tag == expr_tag::IdentifierReference || expr_tag::is_member(arg.tag) ||
              (allow_patterns && (arg.tag == expr_tag::ArrayLiteral || arg.tag == expr_tag::ObjectLiteral));
    if (!ok) record_error(diagnostic_invalid_rest_argument(spread->argument.node->span));
    // A pattern forbids the comma in `[...a,]` that a literal allows. It leaves no node behind, so
    // it is looked up by the literal's start offset.
    auto comma = trailing_commas.find(literal_start);
    if (comma != trailing_commas.end()) {
      record_error(diagnostic_trailing_comma("A rest parameter or binding pattern", comma->second));
    }
    auto* r = make<AssignmentRestElement>(spread->span);
    r->target = cover_assignment_target(spread->argument);
    return r;
  };
  if (e.tag == expr_tag::ArrayLiteral) {
    auto* lit = e.as<ArrayLiteral>();
    auto* pattern = make<ArrayAssignmentPattern>(lit->span);
    std::vector<AssignmentElement> elements;
    for (uint32_t i = 0; i < lit->elements.size; ++i) {
      ArrayElement el = lit->elements[i];
      if (el.tag == expr_tag::Elision) {
        // A hole keeps its place as an empty element: `[a, , b]` gives three entries, the second
        // one null.
        elements.push_back({});
      } else if (el.tag == expr_tag::SpreadElement) {
        auto* spread = el.as<SpreadElement>();
        // With two elements and the spread at index 0, 1 differs from 2 and the parse stops. The
        // elements converted so far still form the returned pattern.
        if (i + 1 != lit->elements.size) {
          set_fatal_error(diagnostic_spread_last(spread->span));
          break;
        }
        pattern->rest = rest_of(spread, lit->span.start, true);
      } else {
        elements.push_back(cover_assignment_target_maybe_default(retag<Expression>(el)));
      }
    }
    pattern->elements = freeze(elements);
    return {target_tag::ArrayAssignmentPattern, pattern};
  }
  if (e.tag == expr_tag::ObjectLiteral) {
    auto* lit = e.as<ObjectLiteral>();
    auto* pattern = make<ObjectAssignmentPattern>(lit->span);
    std::vector<AssignmentProperty> properties;
    for (uint32_t i = 0; i < lit->properties.size; ++i) {
      ObjectMember m = lit->properties[i];
      if (m.tag == misc_tag::ObjectSpread) {
        auto* spread = m.as<SpreadElement>();
        if (i + 1 != lit->properties.size) {
          set_fatal_error(diagnostic_spread_last(spread->span));
          break;
        }
        pattern->rest = rest_of(spread, lit->span.start, false);
        continue;
      }
      auto* p = m.as<PropertyDefinition>();
      if (p->shorthand && p->value.tag == expr_tag::IdentifierReference) {
        auto* s = make<AssignmentPropertyShorthand>(p->span);
        s->target = *p->value.as<IdentifierReference>();
        // The default in `{a = 1}` is not valid in an object literal, so it was set aside under
        // the property's start offset. It is moved into the pattern here and its entry removed.
        auto it = shorthand_initializers.find(p->span.start);
        if (it != shorthand_initializers.end()) {
          s->init = it->second.init;
          shorthand_initializers.erase(it);
        }
        properties.push_back({target_tag::PropertyShorthand, s});
      } else {
        auto* k = make<AssignmentPropertyKeyed>(p->span);
        k->computed = p->computed;
        k->key = p->key;
        // The value is converted recursively, so `{a: [b = 2]}` yields a nested pattern with a
        // default.
        k->target = cover_assignment_target_maybe_default(p->value);
        properties.push_back({target_tag::PropertyKeyed, k});
      }
    }
    pattern->properties = freeze(properties);
    return {target_tag::ObjectAssignmentPattern, pattern};
  }
  return retag<AssignmentTarget>(cover_simple_assignment_target(e, call_target));
}

// Walks down the leftmost operand to the call the comment stands in front of: for `f() + g()` it
// marks f's call. False means there was none, and the caller then marks the comment as unattached.
bool Parser::mark_pure_call(Expression e) {
  for (;;) {
    switch (e.tag) {
      case expr_tag::BinaryExpression: e = e.as<BinaryExpression>()->left; continue;
      case expr_tag::LogicalExpression: e = e.as<LogicalExpression>()->left; continue;
      case expr_tag::ConditionalExpression: e = e.as<ConditionalExpression>()->test; continue;
      case expr_tag::ParenthesizedExpression: e = e.as<ParenthesizedExpression>()->expression; continue;
      case expr_tag::CallExpression: e.as<CallExpression>()->pure = true; return true;
      case expr_tag::NewExpression: e.as<NewExpression>()->pure = true; return true;
      case expr_tag::OptionalExpression: {
        ChainElement c = e.as<OptionalExpression>()->expression;
        // The chain must end in a call: `a?.b()` is marked, `a?.b` is not.
        if (c.tag != misc_tag::ChainCall) return false;
        c.as<CallExpression>()->pure = true;
        return true;
      }
      default: return false;
    }
  }
}

}  // namespace kelvo::azu
