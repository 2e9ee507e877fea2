// Primary expressions, new, super, import, member access, calls and
// optional chains. Chains are consumed in loops, so a long `a.b.c...` costs
// constant stack.
#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo::azu {

namespace {
// Keywords pass as well because a reserved word is a valid property name after `.` or `?.`, as in
// `a.class` or `a?.new`.
bool is_name_token(TokenKind k) { return k == TokenKind::Ident || is_keyword(k); }
}  // namespace

// Alternates between member accesses and calls until the current token starts neither. `start`
// stays that of the primary expression, so in `a.b(c)` the member node covers `a.b` and the call
// node covers `a.b(c)`, with the member as its callee.
Expression Parser::parse_left_hand_side_expression() {
  uint32_t start = this->start();
  bool in_chain = false;
  Expression e = parse_primary_expression();
  while (!has_fatal()) {
    // `in_chain` goes in by reference and is not reset once set. The whole expression is therefore
    // wrapped once at the end: `a?.b.c(d)` gives one OptionalExpression around the outer call, not
    // one for each `?.`.
    e = parse_member_expression_rest(start, e, in_chain, true);
    if (has_fatal()) break;
    bool optional = false;
    if (at(TokenKind::QuestionDot)) {
      Span q = cur_span();
      advance();
      in_chain = true;
      // The member loop leaves `?.` unread only when the token after it can't start a link, so `(`
      // is the one legal token here, as in `a?.(x)`. `q` was taken before the advance so that the
      // error points at `?.` itself.
      if (!at(TokenKind::LParen)) {
        set_fatal_error(diagnostic_identifier_after_optional_chain(q));
        break;
      }
      optional = true;
    } else if (!at(TokenKind::LParen)) {
      break;
    }
    // Each pass makes the previous result the new callee, so `f(1)(2)` becomes a call with
    // argument 2 whose callee is `f(1)`.
    e = parse_call_rest(start, e, optional);
  }
  if (in_chain) {
    Span span = span_from(start);
    // The error is recorded rather than fatal, so the chain is still wrapped and parsing goes on.
    if (has(ctx::InDecorator)) record_error(diagnostic_decorator_parentheses(span));
    e = wrap_optional_chain(span, e);
  }
  return e;
}

// Consumes `.x`, `[x]`, templates and, when allowed, `?.` links, but leaves a `(` to the caller.
// `object` is a by-value parameter that both lambdas rebind, so each step wraps the result of the
// step before. With `allow_optional` false, `?.` stays the current token, which
// parse_new_expression relies on to refuse it.
Expression Parser::parse_member_expression_rest(uint32_t start, Expression object, bool& in_chain,
                                                bool allow_optional) {
  using K = TokenKind;
  auto computed = [&](bool optional) {
    advance();
    Expression property;
    {
      // `in` is an ordinary operator between brackets even when the surrounding context bars it,
      // as in the head of a `for` loop. The block restores the outer context before `]` is
      // consumed.
      ContextScope scope(*this, ctx::In, 0);
      property = parse_expression();
    }
    expect(K::RBrack);
    auto* m = make<ComputedMemberExpression>(span_from(start));
    m->object = object;
    m->expression = property;
    m->optional = optional;
    object = {expr_tag::ComputedMemberExpression, m};
  };
  // After `.` or `?.`: a private name or any name; false for anything else.
  auto named = [&](bool optional) {
    if (at(K::PrivateIdentifier)) {
      PrivateIdentifier field;
      field.span = cur_span();
      // The name must be read before advance_name, which replaces the current token.
      field.name = token_value();
      advance_name();
      auto* m = make<PrivateMemberExpression>(span_from(start));
      m->object = object;
      m->field = field;
      m->optional = optional;
      object = {expr_tag::PrivateMemberExpression, m};
      return true;
    }
    // Returning false consumes nothing, so the caller's error refers to the offending token.
    if (!is_name_token(kind())) return false;
    IdentifierName property = parse_identifier_name();
    auto* m = make<StaticMemberExpression>(span_from(start));
    m->object = object;
    m->property = property;
    m->optional = optional;
    object = {expr_tag::StaticMemberExpression, m};
    return true;
  };
  while (!has_fatal()) {
    if (at(K::QuestionDot) && allow_optional) {
      Token next = peek();
      // Numbers and strings count as links although no branch below accepts them. `a?."b"`
      // therefore has its `?.` consumed and is reported as an unexpected token, not as a missing
      // identifier after the chain.
      bool link = is_name_token(next.kind) || next.kind == K::LBrack || is_number_kind(next.kind) ||
                  next.kind == K::Str || is_template_start(next.kind) || next.kind == K::PrivateIdentifier;
      if (!link) break;
      advance();
      in_chain = true;
      if (at(K::LBrack)) {
        computed(true);
      } else if (is_template_start(kind())) {
        // `in_chain` was set just above, so a template directly after `?.` is reported as a tagged
        // template inside a chain.
        object = parse_tagged_template(start, object, in_chain);
      } else if (!named(true)) {
        unexpected_token_error();
        break;
      }
      continue;
    }
    if (at(K::Dot)) {
      advance();
      if (!named(false)) {
        unexpected_token_error();
        break;
      }
      continue;
    }
    // Inside a decorator a `[` belongs to what follows: in `@dec [key]() {}` it opens the computed
    // name of the member, not an index into `dec`.
    if (at(K::LBrack) && !has(ctx::InDecorator)) {
      computed(false);
      continue;
    }
    if (is_template_start(kind())) {
      object = parse_tagged_template(start, object, in_chain);
      continue;
    }
    break;
  }
  return object;
}

// Expects `(` as the current token, which the caller has checked. `optional` is true only for a
// call written directly after `?.`: in `a?.b()` the member is the optional part and the call is
// not.
Expression Parser::parse_call_rest(uint32_t start, Expression callee, bool optional) {
  Span open = cur_span();
  advance();
  ArgumentList args;
  {
    // Dropping InDecorator lets indexing work again within the parentheses, so the argument of
    // `@dec(a[0])` is read as a member access.
    ContextScope scope(*this, ctx::In, ctx::InDecorator);
    args = parse_arguments(open);
  }
  expect(TokenKind::RParen);
  auto* call = make<CallExpression>(span_from(start));
  call->callee = callee;
  call->arguments = args.arguments;
  call->optional = optional;
  return {expr_tag::CallExpression, call};
}

// Takes whatever token is current without checking its kind, so the check has to come first, as it
// does in parse_member_expression_rest.
IdentifierName Parser::parse_identifier_name() {
  IdentifierName name;
  name.span = cur_span();
  name.name = token_value();
  advance_name();
  return name;
}

Expression Parser::parse_tagged_template(uint32_t start, Expression tag, bool in_chain) {
  Span template_start = cur_span();
  // Passing true lets a malformed escape through without an error, since a tagged template may
  // contain one and just has no cooked text for it.
  TemplateLiteral quasi = parse_template_literal(true);
  // Recorded after the literal is parsed, because the reported range ends at `prev_end`, the end
  // of the template.
  if (in_chain) record_error(diagnostic_tagged_template_in_chain({template_start.start, prev_end}));
  auto* t = make<TaggedTemplate>(span_from(start));
  t->tag = tag;
  t->quasi = quasi;
  return {expr_tag::TaggedTemplate, t};
}

Expression Parser::wrap_optional_chain(Span span, Expression e) {
  // Only a member access or a call on top is wrapped; any other node comes back unchanged. A call
  // is relabelled ChainCall while member tags carry over, and the wrapper points at the same node
  // rather than a copy.
  if (expr_tag::is_member(e.tag) || e.tag == expr_tag::CallExpression) {
    auto* o = make<OptionalExpression>(span);
    o->expression = {static_cast<uint8_t>(e.tag == expr_tag::CallExpression ? uint8_t{misc_tag::ChainCall} : e.tag), e.node};
    return {expr_tag::OptionalExpression, o};
  }
  return e;
}

// Starts just after `(` and leaves `)` for the caller to consume. At the end of input it returns
// an empty list, so the caller's expect reports the missing `)`.
Parser::ArgumentList Parser::parse_arguments(Span open_paren) {
  ArgumentList out;
  if (at(TokenKind::RParen) || at(TokenKind::Eof) || at(TokenKind::Undetermined)) return out;
  std::vector<Argument> args;
  while (!has_fatal()) {
    if (at(TokenKind::Dot3)) {
      // Taken before the advance so that the spread's span includes the three dots.
      uint32_t s = start();
      advance();
      Expression a = parse_assignment_expression_or_arrow(true);
      auto* spread = make<SpreadElement>(span_from(s));
      spread->argument = a;
      args.push_back({expr_tag::SpreadElement, spread});
    } else {
      args.push_back(retag<Argument>(parse_assignment_expression_or_arrow(true)));
    }
    if (at(TokenKind::Comma)) {
      uint32_t comma = start();
      advance();
      // A comma before `)` adds no argument: `f(a,)` gives one argument, with the offset of the
      // comma kept in `trailing_comma`.
      if (at(TokenKind::RParen)) {
        out.trailing_comma = comma;
        break;
      }
      continue;
    }
    if (at(TokenKind::RParen)) break;
    // Two arguments without a comma, as in `f(a b)`, end the parse. The opening parenthesis is
    // passed along so the message can refer to it.
    set_fatal_error(diagnostic_expected_closing(",", ")", token_kind_text(kind()), cur_span(), open_paren));
    break;
  }
  out.arguments = freeze(args);
  return out;
}

// A line break after `async` makes it a plain name and starts a separate function. The peek leaves
// the current token in place, so a false result has consumed nothing.
bool Parser::at_function_expression() {
  if (at(TokenKind::Function)) return true;
  if (!at(TokenKind::Async)) return false;
  Token next = peek();
  return next.kind == TokenKind::Function && !next.is_on_new_line;
}

IdentifierName Parser::parse_meta_property_name() {
  IdentifierName name;
  name.span = cur_span();
  name.name = token_value();
  // Passes the current kind because the word differs by caller: `meta` after `import.` and
  // `target` after `new.`. Both callers have checked it already.
  advance(kind());
  return name;
}

// Picks a parser by the current token alone. Whatever leaves the switch is read as an identifier
// reference, which also reports tokens that can't start an expression.
Expression Parser::parse_primary_expression() {
  using K = TokenKind;
  uint32_t start = this->start();
  switch (kind()) {
    case K::Function:
      return parse_function_expression();
    case K::Async:
      // Without a `function` on the same line `async` is just a name, so `async(x)` gets here as a
      // reference and the call is added by the loop in parse_left_hand_side_expression.
      if (at_function_expression()) return parse_function_expression();
      break;
    case K::Class:
      return parse_class_expression(start, {});
    case K::At:
      return parse_decorated_class_expression(start);
    case K::Import:
      return parse_import_expression(start);
    case K::New:
      return parse_new_expression();
    case K::Super:
      return parse_super_expression();
    case K::This:
      advance(K::This);
      return {expr_tag::ThisExpression, make<ThisExpression>(span_from(start))};
    case K::True:
    case K::False:
    case K::Null:
    case K::Str:
      return parse_literal();
    case K::Slash:
    // In operand position a slash can't be division, so `/=a/` is a regular expression whose
    // pattern starts with `=`.
    case K::SlashEq:
      return parse_regexp_literal();
    case K::NoSubstitutionTemplate:
    case K::TemplateHead:
      return parse_template_expression();
    case K::LBrack:
      return parse_array_literal();
    case K::LCurly:
      return parse_object_literal();
    case K::LParen:
      return parse_parenthesized_expression();
    default:
      if (is_number_kind(kind())) return parse_numeric_literal();
      if (is_bigint_kind(kind())) return parse_bigint_literal();
      break;
  }
  return {expr_tag::IdentifierReference, parse_identifier_reference()};
}

Expression Parser::parse_decorated_class_expression(uint32_t start) {
  List<Decorator> decorators = parse_decorators();
  // Decorators are only accepted before a class. `start` was taken before them, so it marks the
  // first `@`, not the `class` keyword.
  if (!at(TokenKind::Class)) {
    unexpected_token_error();
    return null_placeholder();
  }
  return parse_class_expression(start, decorators);
}

Expression Parser::parse_import_expression(uint32_t start) {
  using K = TokenKind;
  Span import_span = cur_span();
  advance(K::Import);
  // Phase 2 stands for a plain `import(x)`; `import.source(x)` passes 0 and `import.defer(x)`
  // passes 1.
  if (at(K::LParen)) return parse_import_call(start, 2);
  if (at(K::Dot)) {
    advance();
    if (at(K::Meta)) {
      // The span is a placeholder until `meta` has been consumed. It must be filled in before it
      // is copied into `module.import_meta`.
      auto* m = make<MetaProperty>({0, 0});
      m->meta.span = import_span;
      m->meta.name = source_slice(import_span.start, import_span.end);
      m->property = parse_meta_property_name();
      m->span = span_from(start);
      module.import_meta.push_back(m->span);
      // `import.meta` marks the source as a module. A dynamic import does not, since
      // parse_import_call only adds to `module.dynamic_imports`.
      module.has_module_syntax = true;
      return {expr_tag::MetaProperty, m};
    }
    if (at(K::Source) || at(K::Defer)) {
      uint8_t phase = at(K::Source) ? 0 : 1;
      advance(kind());
      return parse_import_call(start, phase);
    }
    // Steps over the wrong word first so that the reported range covers it, as in `import.foo`.
    advance();
    return fatal_expression(diagnostic_import_meta_property(span_from(start)));
  }
  unexpected_token_error();
  return null_placeholder();
}

Expression Parser::parse_super_expression() {
  Span span = cur_span();
  advance(TokenKind::Super);
  // `super` has no value of its own, so it must be followed by a property access or a call.
  // Otherwise an error is recorded and the node is still returned, so parsing goes on.
  if (!at(TokenKind::Dot) && !at(TokenKind::LBrack) && !at(TokenKind::LParen)) {
    record_error(diagnostic_unexpected_super(span));
  }
  return {expr_tag::Super, make<Super>(span)};
}

// parse_template_literal returns by value because a TaggedTemplate embeds its literal. Here the
// value is copied into a node of its own so that an expression can point to it.
Expression Parser::parse_template_expression() {
  TemplateLiteral t = parse_template_literal(false);
  auto* n = make<TemplateLiteral>(t.span);
  *n = t;
  return {expr_tag::TemplateLiteral, n};
}

Expression Parser::parse_new_expression() {
  // The callee is parsed through parse_primary_expression, which comes back here for `new new X`,
  // so a long run of `new` uses stack and needs the depth limit.
  DepthGuard guard(*this);
  if (guard.too_deep()) return null_placeholder();
  uint32_t start = this->start();
  Span new_span = cur_span();
  advance(TokenKind::New);
  if (at(TokenKind::Dot)) {
    advance();
    if (at(TokenKind::Target)) {
      auto* m = make<MetaProperty>({0, 0});
      m->meta.span = new_span;
      m->meta.name = source_slice(new_span.start, new_span.end);
      m->property = parse_meta_property_name();
      m->span = span_from(start);
      return {expr_tag::MetaProperty, m};
    }
    advance();
    return fatal_expression(diagnostic_new_meta_property(span_from(start)));
  }
  bool import_callee = at(TokenKind::Import);
  uint32_t callee_start = this->start();
  // An inner `new` takes the first argument list: in `new new X(1)(2)` the inner one gets 1 and
  // the outer one gets 2.
  Expression callee = parse_primary_expression();
  // `new import(...)` stays refused when member accesses follow the call.
  bool import_call_callee = import_callee && callee.tag == expr_tag::ImportCall;
  bool in_chain = false;
  // Only member accesses join the callee, not calls: `new a.b(c).d` constructs `a.b` with `c`, and
  // the caller's loop then reads `.d` on the result.
  callee = parse_member_expression_rest(callee_start, callee, in_chain, false);
  if (at(TokenKind::QuestionDot)) return fatal_expression(diagnostic_new_optional_chain(cur_span()));
  List<Argument> arguments;
  // The argument list is optional; `new X` produces a node with no arguments.
  if (at(TokenKind::LParen)) {
    Span open = cur_span();
    advance();
    {
      ContextScope scope(*this, ctx::In, 0);
      arguments = parse_arguments(open).arguments;
    }
    expect(TokenKind::RParen);
  }
  if (import_call_callee) {
    record_error(diagnostic_new_dynamic_import(span_from(callee_start)));
  }
  // Only a bare `super` is refused. In `new super.x()` the callee is a member access by now and
  // passes.
  if (callee.tag == expr_tag::Super) record_error(diagnostic_new_super(span_from(callee_start)));
  auto* n = make<NewExpression>(span_from(start));
  n->callee = callee;
  n->arguments = arguments;
  return {expr_tag::NewExpression, n};
}

Expression Parser::parse_parenthesized_expression() {
  // Read before `(` is consumed, since advancing moves the lexer on and its comment state with it.
  bool no_side_effects = lexer.trivia.has_no_side_effects_comment;
  Span open = cur_span();
  uint32_t start = this->start();
  advance();
  std::vector<Expression> items;
  {
    // Clearing InDecorator allows indexing within a parenthesized decorator, as in `@(a[0])`.
    ContextScope scope(*this, ctx::In, ctx::InDecorator);
    if (!at(TokenKind::RParen) && !at(TokenKind::Eof) && !at(TokenKind::Undetermined)) {
      items.push_back(parse_assignment_expression_or_arrow(true));
      while (!has_fatal()) {
        if (at(TokenKind::Comma)) {
          Span comma = cur_span();
          advance();
          if (at(TokenKind::RParen)) {
            // Unlike in a call, a comma before `)` is fatal here: `(a,)` is not an expression.
            set_fatal_error(diagnostic_trailing_comma("Parenthesized expressions", comma));
            break;
          }
          items.push_back(parse_assignment_expression_or_arrow(true));
          continue;
        }
        if (at(TokenKind::RParen)) break;
        set_fatal_error(diagnostic_expected_closing(",", ")", token_kind_text(kind()), cur_span(), open));
        break;
      }
    }
  }
  if (items.empty()) {
    // Consumes `)` first so that the error for `()` covers both parentheses.
    expect(TokenKind::RParen);
    return fatal_expression(diagnostic_empty_parenthesized(span_from(start)));
  }
  Expression content = parenthesized_content(items, no_side_effects);
  expect(TokenKind::RParen);
  auto* p = make<ParenthesizedExpression>(span_from(start));
  p->expression = content;
  return {expr_tag::ParenthesizedExpression, p};
}

// `items` must not be empty, which the caller ensures. One item is returned as it is, with the
// flags of an arrow or function expression set in place; several become a sequence whose span runs
// from the first item to the last, without the parentheses.
Expression Parser::parenthesized_content(const std::vector<Expression>& items, bool no_side_effects) {
  if (items.size() == 1) {
    Expression content = items[0];
    if (content.tag == expr_tag::ArrowFunction) {
      auto* a = content.as<ArrowFunction>();
      a->parenthesized = true;
      if (no_side_effects) a->pure = true;
    } else if (content.tag == expr_tag::FunctionExpression) {
      auto* f = content.as<Function>();
      f->parenthesized = true;
      if (no_side_effects) f->pure = true;
    }
    return content;
  }
  auto* seq = make<SequenceExpression>({items.front().node->span.start, items.back().node->span.end});
  seq->expressions = freeze(items);
  return {expr_tag::SequenceExpression, seq};
}

Expression Parser::parse_import_call(uint32_t start, uint8_t phase) {
  expect(TokenKind::LParen);
  if (at(TokenKind::RParen)) {
    advance();
    return fatal_expression(diagnostic_import_requires_specifier(span_from(start)));
  }
  Expression source_expr, options_expr;
  Span source_span;
  {
    ContextScope scope(*this, ctx::In, 0);
    uint32_t s = this->start();
    source_expr = parse_assignment_expression_or_arrow(true);
    // Taken before the comma is consumed so that it covers the specifier only.
    source_span = span_from(s);
    if (at(TokenKind::Comma)) {
      advance();
      if (!at(TokenKind::RParen)) {
        options_expr = parse_assignment_expression_or_arrow(true);
        // A trailing comma is allowed after either argument. `import(a,)` leaves the options
        // empty, while in `import(a, b, c)` the third argument is not consumed and fails the `)`
        // check below.
        eat(TokenKind::Comma);
      }
    }
  }
  if (!at(TokenKind::RParen)) return fatal_expression(diagnostic_dynamic_import_arguments(span_from(start)));
  advance();
  auto* call = make<ImportCall>(span_from(start));
  call->source = source_expr;
  call->options = options_expr;
  call->phase = phase;
  module.dynamic_imports.push_back({call->span, source_span});
  return {expr_tag::ImportCall, call};
}

// The flags say whether `yield` and `await` are reserved in the context at hand; a reserved one is
// not a reference.
bool Parser::is_identifier_reference_kind(TokenKind k, bool yield, bool await) {
  if (k == TokenKind::Ident || is_contextual_keyword(k)) return true;
  if (k == TokenKind::Yield) return !yield;
  if (k == TokenKind::Await) return !await;
  return false;
}

void Parser::check_identifier_reference_keyword(TokenKind k, Span span) {
  if (k == TokenKind::Await && has(ctx::Await)) {
    record_error(diagnostic_await_identifier_in_async(span));
  } else if (k == TokenKind::Yield && has(ctx::Yield)) {
    Token next = peek();
    // The extra flag is true when an operand follows on the same line, as in `yield x`, which
    // tells it apart from a use of `yield` as a name.
    record_error(diagnostic_yield_identifier_in_generator(span, !next.is_on_new_line && is_operand_start_kind(next.kind)));
  }
}

IdentifierReference* Parser::parse_identifier_reference() {
  // Both flags are false so that `yield` and `await` are let in here, and
  // check_identifier_reference_keyword can give them an error of their own instead of an
  // unexpected token.
  if (!is_identifier_reference_kind(kind(), false, false)) {
    unexpected_token_error();
    // After an error the caller still gets a node, with an empty name and span.
    return identifier_reference_at({0, 0}, {});
  }
  check_identifier_reference_keyword(kind(), cur_span());
  auto* id = identifier_reference_at(cur_span(), token_value());
  advance_name();
  return id;
}

}  // namespace kelvo::azu
