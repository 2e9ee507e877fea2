// Functions, their bodies and parameters, binding patterns and property keys.
#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo::azu {

namespace {
bool is_binding_kind(TokenKind k) {
  return k == TokenKind::Ident || k == TokenKind::Await || k == TokenKind::Yield || is_contextual_keyword(k);
}
}  // namespace

Function* Parser::parse_function(uint32_t start, FunctionForm form, bool is_async, bool generator,
                                 std::optional<BindingIdentifier> id, FormalParameterKind params_kind) {
  ContextScope scope(*this, static_cast<uint8_t>((generator ? ctx::Yield : 0) | (is_async ? ctx::Await : 0)),
                     static_cast<uint8_t>((generator ? 0 : ctx::Yield) | (is_async ? 0 : ctx::Await)));
  FormalParameters* params = parse_formal_parameters(params_kind);
  FunctionBody* body = nullptr;
  if (!at(TokenKind::LCurly)) {
    set_fatal_error(diagnostic_expected_function_body(cur_span()));
  } else {
    body = parse_function_body();
  }
  auto* f = make<Function>(span_from(start));
  f->kind = form;
  f->id = id;
  f->generator = generator;
  f->is_async = is_async;
  f->params = params;
  f->body = body;
  return f;
}

FunctionBody* Parser::parse_function_body() {
  uint32_t start = this->start();
  Span open = cur_span();
  expect(TokenKind::LCurly);
  List<Directive> directives;
  List<Statement> statements;
  {
    ContextScope scope(*this, static_cast<uint8_t>(ctx::Return | ctx::In), ctx::TopLevel);
    auto lists = parse_statement_list_with_directives();
    directives = lists.first;
    statements = lists.second;
  }
  expect_closing(TokenKind::RCurly, open);
  auto* body = make<FunctionBody>(span_from(start));
  body->directives = directives;
  body->statements = statements;
  return body;
}

Expression Parser::parse_function_expression() {
  uint32_t start = this->start();
  bool is_async = false;
  if (at(TokenKind::Async)) {
    advance(TokenKind::Async);
    is_async = true;
  }
  expect(TokenKind::Function);
  bool generator = eat(TokenKind::Star);
  std::optional<BindingIdentifier> id;
  if (!at(TokenKind::LParen)) {
    // The name follows the function's own yield and await rules.
    ContextScope scope(*this, static_cast<uint8_t>((generator ? ctx::Yield : 0) | (is_async ? ctx::Await : 0)),
                       static_cast<uint8_t>((generator ? 0 : ctx::Yield) | (is_async ? 0 : ctx::Await)));
    id = parse_binding_identifier();
  }
  Function* f = parse_function(start, FunctionForm::Expression, is_async, generator, id,
                               FormalParameterKind::FormalParameter);
  return {expr_tag::FunctionExpression, f};
}

Statement Parser::parse_function_declaration(StatementContext, uint32_t start, bool is_async) {
  expect(TokenKind::Function);
  bool generator = eat(TokenKind::Star);
  std::optional<BindingIdentifier> id;
  if (!at(TokenKind::LParen)) id = parse_binding_identifier();
  Function* f = parse_function(start, FunctionForm::Declaration, is_async, generator, id,
                               FormalParameterKind::FormalParameter);
  return {stmt_tag::FunctionDeclaration, f};
}

FormalParameters* Parser::parse_formal_parameters(FormalParameterKind kind) {
  uint32_t start = this->start();
  Span open = cur_span();
  expect(TokenKind::LParen);
  std::vector<FormalParameter> items;
  FunctionRestParameter* rest = nullptr;
  if (kind == FormalParameterKind::ArrowFormalParameters && at(TokenKind::This)) {
    // A `this` parameter (type syntax) is read and refused.
    record_error(diagnostic_arrow_this_parameter(cur_span()));
    advance_name();
    if (!eat(TokenKind::Comma) && !at(TokenKind::RParen)) {
      set_fatal_error(diagnostic_expected_closing(",", ")", token_kind_text(this->kind()), cur_span(), open));
    }
  }
  while (!at(TokenKind::RParen) && !at(TokenKind::Eof) && !has_fatal()) {
    uint32_t param_start = this->start();
    List<Decorator> decorators = at(TokenKind::At) ? parse_decorators() : List<Decorator>{};
    if (at(TokenKind::Dot3)) {
      advance();
      BindingPattern argument = parse_binding_pattern();
      if (at(TokenKind::Eq)) {
        Span eq = cur_span();
        advance();
        ContextScope scope(*this, ctx::In, 0);
        parse_assignment_expression_or_arrow(true);
        record_error(diagnostic_rest_element_initializer({eq.start, prev_end}));
      }
      rest = make<FunctionRestParameter>(span_from(param_start));
      rest->decorators = decorators;
      rest->rest.span = rest->span;
      rest->rest.argument = argument;
      if (at(TokenKind::Comma)) {
        Span comma = cur_span();
        advance();
        if (at(TokenKind::RParen)) {
          set_fatal_error(diagnostic_trailing_comma("A rest parameter or binding pattern", comma));
        } else {
          set_fatal_error(diagnostic_rest_parameter_last(rest->span));
        }
      }
      break;
    }
    FormalParameter p;
    p.decorators = decorators;
    p.pattern = parse_binding_pattern();
    if (at(TokenKind::Eq)) {
      advance();
      ContextScope scope(*this, ctx::In, 0);
      p.initializer = parse_assignment_expression_or_arrow(true);
    }
    p.span = span_from(param_start);
    items.push_back(p);
    if (at(TokenKind::RParen)) break;
    if (!at(TokenKind::Comma)) {
      set_fatal_error(diagnostic_expected_closing(",", ")", token_kind_text(this->kind()), cur_span(), open));
      break;
    }
    advance();
  }
  expect_closing(TokenKind::RParen, open);
  auto* params = make<FormalParameters>(span_from(start));
  params->kind = kind;
  params->items = freeze(items);
  params->rest = rest;
  return params;
}

BindingIdentifier Parser::parse_binding_identifier() {
  BindingIdentifier id;
  if (is_binding_kind(kind())) {
    id.span = cur_span();
    id.name = token_value();
    advance_name();
    return id;
  }
  if (is_keyword(kind())) {
    record_error(diagnostic_reserved_word(token_kind_text(kind()), cur_span()));
    id.span = cur_span();
    id.name = token_value();
    advance_name();
    return id;
  }
  unexpected_token_error();
  id.span = {0, 0};
  return id;
}

BindingPattern Parser::parse_binding_pattern() {
  DepthGuard guard(*this);
  if (guard.too_deep()) return {misc_tag::BindingIdentifier, make<BindingIdentifier>({0, 0})};
  uint32_t start = this->start();
  if (at(TokenKind::LCurly)) {
    Span open = cur_span();
    advance();
    std::vector<BindingProperty> properties;
    BindingRestElement* rest = nullptr;
    while (!at(TokenKind::RCurly) && !at(TokenKind::Eof) && !has_fatal()) {
      uint32_t prop_start = this->start();
      if (at(TokenKind::Dot3)) {
        advance();
        BindingIdentifier id = parse_binding_identifier();
        rest = make<BindingRestElement>(span_from(prop_start));
        auto* node = make<BindingIdentifier>(id.span);
        *node = id;
        rest->argument = {misc_tag::BindingIdentifier, node};
        if (!at(TokenKind::RCurly)) set_fatal_error(diagnostic_rest_element_last(rest->span));
        break;
      }
      bool name_key = is_binding_kind(kind());
      Token key_token = cur_;
      auto [key, computed] = parse_property_name();
      BindingProperty p;
      p.key = key;
      p.computed = computed;
      if (name_key && !computed && !at(TokenKind::Colon)) {
        p.shorthand = true;
        auto* id = make<BindingIdentifier>({key_token.start, key_token.end});
        id->name = lexer.string_value(key_token);
        p.value = {misc_tag::BindingIdentifier, id};
        if (at(TokenKind::Eq)) {
          advance();
          ContextScope scope(*this, ctx::In, 0);
          Expression init = parse_assignment_expression_or_arrow(true);
          auto* d = make<DefaultedBinding>(span_from(prop_start));
          d->left = p.value;
          d->right = init;
          p.value = {misc_tag::DefaultedBinding, d};
        }
      } else {
        expect(TokenKind::Colon);
        p.value = parse_binding_element();
      }
      p.span = span_from(prop_start);
      properties.push_back(p);
      if (at(TokenKind::RCurly)) break;
      if (!at(TokenKind::Comma)) {
        set_fatal_error(diagnostic_expected_closing(",", "}", token_kind_text(kind()), cur_span(), open));
        break;
      }
      advance();
    }
    expect_closing(TokenKind::RCurly, open);
    auto* o = make<ObjectBindingPattern>(span_from(start));
    o->properties = freeze(properties);
    o->rest = rest;
    return {misc_tag::ObjectBindingPattern, o};
  }
  if (at(TokenKind::LBrack)) {
    Span open = cur_span();
    advance();
    std::vector<BindingPattern> elements;
    BindingRestElement* rest = nullptr;
    while (!at(TokenKind::RBrack) && !at(TokenKind::Eof) && !has_fatal()) {
      if (at(TokenKind::Comma)) {
        advance();
        elements.push_back({});
        continue;
      }
      if (at(TokenKind::Dot3)) {
        uint32_t rest_start = this->start();
        advance();
        BindingPattern argument = parse_binding_pattern();
        rest = make<BindingRestElement>(span_from(rest_start));
        rest->argument = argument;
        if (!at(TokenKind::RBrack)) set_fatal_error(diagnostic_rest_element_last(rest->span));
        break;
      }
      elements.push_back(parse_binding_element());
      if (at(TokenKind::RBrack)) break;
      if (!at(TokenKind::Comma)) {
        set_fatal_error(diagnostic_expected_closing(",", "]", token_kind_text(kind()), cur_span(), open));
        break;
      }
      advance();
    }
    expect_closing(TokenKind::RBrack, open);
    auto* a = make<ArrayBindingPattern>(span_from(start));
    a->elements = freeze(elements);
    a->rest = rest;
    return {misc_tag::ArrayBindingPattern, a};
  }
  BindingIdentifier id = parse_binding_identifier();
  auto* node = make<BindingIdentifier>(id.span);
  *node = id;
  return {misc_tag::BindingIdentifier, node};
}

BindingPattern Parser::parse_binding_element() {
  uint32_t start = this->start();
  BindingPattern pattern = parse_binding_pattern();
  if (!at(TokenKind::Eq)) return pattern;
  advance();
  Expression init;
  {
    ContextScope scope(*this, ctx::In, 0);
    init = parse_assignment_expression_or_arrow(true);
  }
  auto* d = make<DefaultedBinding>(span_from(start));
  d->left = pattern;
  d->right = init;
  return {misc_tag::DefaultedBinding, d};
}

std::pair<PropertyName, bool> Parser::parse_property_name() {
  if (at(TokenKind::LBrack)) {
    advance();
    Expression e;
    {
      ContextScope scope(*this, ctx::In, 0);
      e = parse_assignment_expression_or_arrow(true);
    }
    expect(TokenKind::RBrack);
    return {retag<PropertyName>(e), true};
  }
  if (at(TokenKind::Str)) return {retag<PropertyName>(parse_literal()), false};
  if (is_number_kind(kind())) return {retag<PropertyName>(parse_numeric_literal()), false};
  if (is_bigint_kind(kind())) return {retag<PropertyName>(parse_bigint_literal()), false};
  if (at(TokenKind::PrivateIdentifier)) {
    auto* p = make<PrivateIdentifier>(cur_span());
    p->name = token_value();
    advance_name();
    return {{expr_tag::PropertyPrivate, p}, false};
  }
  auto* name = make<IdentifierName>(cur_span());
  if (at(TokenKind::Ident) || is_keyword(kind())) {
    name->name = token_value();
    advance_name();
  } else {
    unexpected_token_error();
    name->span = {0, 0};
  }
  return {{expr_tag::PropertyIdentifier, name}, false};
}

ModuleExportName Parser::parse_module_export_name() {
  if (at(TokenKind::Str)) {
    StringLiteral lit = parse_string_literal_token();
    auto* node = make<StringLiteral>(lit.span);
    *node = lit;
    if (lit.lone_surrogates) record_error(diagnostic_export_name_lone_surrogate(lit.span));
    return {misc_tag::ExportString, node};
  }
  auto* name = make<IdentifierName>(cur_span());
  if (at(TokenKind::Ident) || is_keyword(kind())) {
    name->name = token_value();
    advance_name();
  } else {
    unexpected_token_error();
  }
  return {misc_tag::ExportIdentifierName, name};
}

}  // namespace kelvo::azu
