// Functions, their bodies and parameters, binding patterns and property keys.
#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo::azu {

namespace {
// Await and yield count as names here whatever the context. Whether one is allowed at its place is
// left to check_identifier_reference_keyword, which the callers run on the token.
bool is_binding_kind(TokenKind k) {
  return k == TokenKind::Ident || k == TokenKind::Await || k == TokenKind::Yield || is_contextual_keyword(k);
}
}  // namespace

// The caller has already read everything up to the name, so `start` may lie before the current
// token, at `async` for example. Parameters come first, then the body, both under one context.
// With no `{` and always_read_body false, the error is fatal and the function is returned with a
// null body.
Function* Parser::parse_function(uint32_t start, FunctionForm form, bool is_async, bool generator,
                                 std::optional<BindingIdentifier> id, FormalParameterKind params_kind,
                                 bool always_read_body) {
  // The second argument holds the flags to set, the third those to clear. Yield and Await each
  // land in exactly one of them, so the function's own kind decides and nothing leaks in from
  // outside: an async non-generator inside a generator sets In and Await and clears Yield.
  ContextScope scope(*this,
                     static_cast<uint8_t>(ctx::In | (generator ? ctx::Yield : 0) | (is_async ? ctx::Await : 0)),
                     static_cast<uint8_t>((generator ? 0 : ctx::Yield) | (is_async ? 0 : ctx::Await)));
  // Taken before any parameter node is made, so that leave_out_parameters can go back to this
  // point.
  NodeArena::Mark before_params = alloc->nodes.mark();
  FormalParameters* params = parse_formal_parameters(params_kind);
  FunctionBody* body = nullptr;
  bool known = false;
  if (at(TokenKind::LCurly) || always_read_body) {
    body = parse_function_body(&known);  // a missing `{` is the expected-token error there
  } else {
    set_fatal_error(diagnostic_expected_function_body(span_from(start)));
  }
  // `known` turns true only when parse_function_body got the body from known_body. The old
  // `params` must not be used after this call, as its room may have been taken back; the result
  // replaces it.
  if (known && params != nullptr) params = leave_out_parameters(params, before_params);
  auto* f = make<Function>(span_from(start));
  f->kind = form;
  f->id = id;
  f->generator = generator;
  f->is_async = is_async;
  f->params = params;
  f->body = body;
  return f;
}

// Swaps the full parameter list for a copy without items that keeps the span, the kind and a count
// of the leading parameters. A decorator on any parameter, the rest parameter included, makes it
// return the list unchanged.
FormalParameters* Parser::leave_out_parameters(FormalParameters* params, const NodeArena::Mark& before) {
  FormalParameters out = *params;
  for (const FormalParameter& p : params->items) {
    if (!p.decorators.empty()) return params;
  }
  if (params->rest != nullptr && !params->rest->decorators.empty()) return params;
  // Counting stops at the first parameter with a default, and the rest parameter is not counted:
  // `(a, b = 1, c)` gives 1, `(a, {b}, ...c)` gives 2.
  for (const FormalParameter& p : params->items) {
    if (p.initializer || p.pattern.tag == misc_tag::DefaultedBinding) break;
    // A count past the field's range keeps the parameters.
    if (out.leading == UINT16_MAX) return params;
    ++out.leading;
  }
  // `out` is a copy on the stack, and its references to the parameters are cleared before the
  // rewind. The order matters: the node made at the end may take the very room that `params` had.
  out.left_out = true;
  out.items = {};
  out.rest = nullptr;
  // The parameters' nodes were the last made: their room is taken back
  // when nothing else came between.
  alloc->nodes.rewind(before);
  return alloc->nodes.make<FormalParameters>(out);
}

// Either takes a body that known_body already holds for this `{` offset, or parses one.
// `known_out` is written only in the first case, so the caller must set it to false beforehand.
FunctionBody* Parser::parse_function_body(bool* known_out) {
  uint32_t start = this->start();
  Span open = cur_span();
  if (known_body != nullptr && at(TokenKind::LCurly)) {
    if (FunctionBody* known = known_body(known_body_ctx, start)) {
      if (known_out != nullptr) *known_out = true;
      // On to the body's closing `}`, its text unread.
      LexerSnapshot to_close = lexer.snapshot();
      // The span's end is exclusive, so one less is the offset of the `}` itself. For a body
      // spanning 10 to 25 the lexer goes on at 24, and the next token is that brace, which
      // expect_closing then takes as usual.
      to_close.position = known->span.end - 1;
      lexer.restore(to_close);
      prev_end = cur_.end;
      cur_ = lexer.next_token();
      expect_closing(TokenKind::RCurly, open);
      return known;
    }
  }
  expect(TokenKind::LCurly);
  List<Directive> directives;
  List<Statement> statements;
  // Kept so that a directive in this body does not stay in force for the code around it.
  bool strict_around = strict_directives;
  // The body's nodes go to a region of their own, which a compile may give
  // back once the function's code is made.
  NodeArena::Region region = alloc->nodes.begin_region();
  {
    // Only Return, In and TopLevel are touched here. Yield and Await stay as parse_function set
    // them for the parameters.
    ContextScope scope(*this, static_cast<uint8_t>(ctx::Return | ctx::In), ctx::TopLevel);
    auto lists = parse_statement_list_with_directives();
    directives = lists.first;
    statements = lists.second;
  }
  expect_closing(TokenKind::RCurly, open);
  strict_directives = strict_around;
  // Made after the closing brace, so the span covers it, but before end_region, so the body node
  // lies in its own region. Once that region is given back, the FunctionBody is gone along with
  // its statements.
  auto* body = make<FunctionBody>(span_from(start));
  alloc->nodes.end_region(region);
  body->region = region;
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
  // The name may be missing here: parse_function_name then returns nullopt without an error for an
  // expression.
  std::optional<BindingIdentifier> id = parse_function_name(ParseFunctionKind::Expression, is_async, generator);
  Function* f = parse_function(start, FunctionForm::Expression, is_async, generator, id,
                               FormalParameterKind::FormalParameter, true);
  function_closed(f);
  return {expr_tag::FunctionExpression, f};
}

// Reads the name if there is one and otherwise consumes nothing. The range test goes by the
// numbers of TokenKind, so reordering that enum changes which tokens pass as names.
std::optional<BindingIdentifier> Parser::parse_function_name(ParseFunctionKind kind, bool is_async, bool generator) {
  uint8_t n = kind_number(this->kind());
  if (at(TokenKind::Ident) || at(TokenKind::Await) || (n >= 39 && n <= 88)) {
    {
      // A function expression's name follows its own yield and await rules.
      uint8_t own = static_cast<uint8_t>((generator ? ctx::Yield : 0) | (is_async ? ctx::Await : 0));
      // Only the check runs under the changed context; it is put back before the next token is
      // read. A declaration's name is checked under the surrounding rules instead, so inside a
      // generator the name `yield` is judged differently in `function yield() {}` as a declaration
      // and as an expression.
      uint8_t saved = context;
      if (kind == ParseFunctionKind::Expression) {
        context = static_cast<uint8_t>((context & ~(ctx::Yield | ctx::Await)) | own);
      }
      check_identifier_reference_keyword(this->kind(), cur_span());
      context = saved;
    }
    BindingIdentifier id;
    id.span = cur_span();
    id.name = token_value();
    advance_name();
    return id;
  }
  // A declaration without a name is reported for a keyword or for `(`. Any other token passes
  // silently here and fails at the `(` that parse_formal_parameters expects.
  if (kind == ParseFunctionKind::Declaration) {
    if (is_keyword(this->kind())) {
      expect_failed(TokenKind::Ident);
    } else if (at(TokenKind::LParen)) {
      record_error(diagnostic_expected_function_name(cur_span()));
    }
  }
  return std::nullopt;
}

Statement Parser::parse_function_declaration(StatementContext sc, uint32_t start, bool is_async) {
  expect(TokenKind::Function);
  bool generator = eat(TokenKind::Star);
  std::optional<BindingIdentifier> id = parse_function_name(ParseFunctionKind::Declaration, is_async, generator);
  Function* f = parse_function(start, FunctionForm::Declaration, is_async, generator, id,
                               FormalParameterKind::FormalParameter);
  function_closed(f);
  // Outside a statement list, async functions and generators are refused, with a span from `start`
  // to the end of the parameters. An async generator gets only the async error. The span survives
  // leave_out_parameters, so this also holds for a known body.
  if (sc != StatementContext::StatementList && f->params) {
    Span head{start, f->params->span.end};
    if (is_async) {
      record_error(diagnostic_async_function_position(head));
    } else if (generator) {
      record_error(diagnostic_generator_position(head));
    }
  }
  return {stmt_tag::FunctionDeclaration, f};
}

FormalParameters* Parser::parse_formal_parameters(FormalParameterKind kind) {
  Unsplit unsplit(*this);
  uint32_t start = this->start();
  Span open = cur_span();
  expect(TokenKind::LParen);
  std::vector<FormalParameter> items;
  FunctionRestParameter* rest = nullptr;
  bool first = true;
  if (kind == FormalParameterKind::ArrowFormalParameters && at(TokenKind::This)) {
    // A `this` parameter (type syntax) is read and refused.
    record_error(diagnostic_arrow_this_parameter(cur_span()));
    advance_name();
    // The `this` counts as the first entry, so the loop asks for a comma before the next
    // parameter.
    first = false;
    if (!at(TokenKind::Comma) && !at(TokenKind::RParen)) {
      set_fatal_error(diagnostic_expected_closing(",", ")", token_kind_text(this->kind()), cur_span(), open));
    }
  }
  while (!has_fatal() && !at(TokenKind::Eof) && !at(TokenKind::Undetermined) && !at(TokenKind::RParen)) {
    if (!first) {
      if (!at(TokenKind::Comma)) {
        set_fatal_error(diagnostic_expected_closing(",", ")", token_kind_text(this->kind()), cur_span(), open));
        break;
      }
      Span comma = cur_span();
      advance();
      // A comma before `)` ends the list without adding an item: `(a,)` has one parameter. After a
      // rest parameter, as in `(...a,)`, it is an error unless the context is ambient.
      if (at(TokenKind::RParen)) {
        if (rest && !has(ctx::Ambient)) {
          record_error(diagnostic_trailing_comma("A rest parameter or binding pattern", comma));
        }
        break;
      }
    }
    first = false;
    // Reached only when something other than `)` follows the rest parameter's comma, as in `(...a,
    // b)`.
    if (rest) {
      set_fatal_error(diagnostic_rest_parameter_last(rest->rest.span));
      break;
    }
    uint32_t param_start = this->start();
    List<Decorator> decorators = at(TokenKind::At) ? parse_decorators() : List<Decorator>{};
    // Decorators are refused but still stored on the node. The errors are recorded after the
    // parameter has been read, so those from its pattern or default come first.
    auto refuse_decorators = [&] {
      for (const Decorator& d : decorators) record_error(diagnostic_decorators_not_valid(d.span));
    };
    if (at(TokenKind::Dot3)) {
      BindingRestElement* element = parse_binding_rest_element();
      refuse_decorators();
      rest = make<FunctionRestParameter>(span_from(param_start));
      rest->decorators = decorators;
      rest->rest = *element;
      continue;
    }
    FormalParameter p;
    p.decorators = decorators;
    Modifiers m = parse_modifiers(false, false);
    check_modifiers(m, 0x7FFF, diagnostic_ts_parameter_modifiers, uint16_t{0});
    p.pattern = parse_binding_pattern();
    // parse_binding_pattern leaves a top-level `=` unread, so a parameter's default goes into
    // `initializer` and not into a DefaultedBinding, unlike defaults inside a pattern.
    if (at(TokenKind::Eq)) {
      advance();
      ContextScope scope(*this, ctx::In, 0);
      p.initializer = parse_assignment_expression_or_arrow(true);
    }
    constexpr uint16_t kPropertyModifiers =
        modifier_bit(ModifierKind::Private) | modifier_bit(ModifierKind::Protected) |
        modifier_bit(ModifierKind::Public) | modifier_bit(ModifierKind::Readonly) | modifier_bit(ModifierKind::Override);
    // A parameter that also declares a property needs a plain name: `private x` passes, `private
    // {x}` is reported.
    if ((m.flags & kPropertyModifiers) && p.pattern.tag != misc_tag::BindingIdentifier) {
      record_error(diagnostic_parameter_property_pattern(span_from(param_start)));
    }
    refuse_decorators();
    MemberModifiers mods = member_modifiers(m);
    p.accessibility = mods.accessibility;
    p.readonly = mods.readonly;
    p.is_override = mods.is_override;
    p.span = span_from(param_start);
    items.push_back(p);
  }
  expect(TokenKind::RParen);
  auto* params = make<FormalParameters>(span_from(start));
  params->kind = kind;
  params->items = freeze(items);
  params->rest = rest;
  return params;
}

// On failure the result has an empty name and the span {0, 0}. A reserved word gets its own fatal
// error; like the name range in parse_function_name, that test depends on the numbering of
// TokenKind.
BindingIdentifier Parser::parse_binding_identifier() {
  BindingIdentifier id;
  id.span = {0, 0};
  if (is_binding_kind(kind())) {
    check_identifier_reference_keyword(kind(), cur_span());
    id.span = cur_span();
    id.name = token_value();
    advance_name();
    return id;
  }
  uint8_t n = kind_number(kind());
  if ((n >= 6 && n <= 38) || at(TokenKind::True) || at(TokenKind::False) || at(TokenKind::Null)) {
    set_fatal_error(diagnostic_reserved_word(token_kind_text(kind()), cur_span()));
    return id;
  }
  unexpected_token_error();
  return id;
}

BindingRestElement* Parser::parse_binding_rest_element() {
  uint32_t start = this->start();
  advance(TokenKind::Dot3);
  // Reads an element, not a bare pattern, so that the default in `...a = 1` is consumed and
  // reported as a whole instead of tripping the caller on `=`.
  BindingPattern argument = parse_binding_element();
  if (argument.tag == misc_tag::DefaultedBinding) {
    record_error(diagnostic_rest_element_initializer(argument.node->span));
  }
  auto* rest = make<BindingRestElement>(span_from(start));
  rest->argument = argument;
  return rest;
}

// Object and array patterns share one loop, differing in the closing token and in how an entry is
// read. A default after the whole pattern is left to the caller. Too deep a nesting yields an
// empty identifier node, so the caller still has a node to hold.
BindingPattern Parser::parse_binding_pattern() {
  DepthGuard guard(*this);
  if (guard.too_deep()) return {misc_tag::BindingIdentifier, make<BindingIdentifier>({0, 0})};
  uint32_t start = this->start();
  if (at(TokenKind::LCurly) || at(TokenKind::LBrack)) {
    bool object = at(TokenKind::LCurly);
    TokenKind closing = object ? TokenKind::RCurly : TokenKind::RBrack;
    std::string_view closing_text = object ? "}" : "]";
    Span open = cur_span();
    advance();
    std::vector<BindingProperty> properties;
    std::vector<BindingPattern> elements;
    BindingRestElement* rest = nullptr;
    bool first = true;
    while (!has_fatal() && !at(TokenKind::Eof) && !at(TokenKind::Undetermined) && !at(closing)) {
      if (!first) {
        if (!at(TokenKind::Comma)) {
          set_fatal_error(diagnostic_expected_closing(",", closing_text, token_kind_text(kind()), cur_span(), open));
          break;
        }
        Span comma = cur_span();
        advance();
        if (at(closing)) {
          if (rest && !has(ctx::Ambient)) {
            record_error(diagnostic_trailing_comma("A rest parameter or binding pattern", comma));
          }
          break;
        }
      }
      first = false;
      if (rest) {
        set_fatal_error(diagnostic_rest_element_last(rest->span));
        break;
      }
      if (at(TokenKind::Dot3)) {
        rest = parse_binding_rest_element();
        continue;
      }
      if (!object) {
        // `[a,,b]` gives three elements, the middle one empty. A comma right before the `]` adds
        // nothing: `[a,]` has one element and `[,]` has one hole.
        if (at(TokenKind::Comma)) {
          elements.push_back({});  // a hole; the comma is read by the next pass
        } else {
          elements.push_back(parse_binding_element());
        }
        continue;
      }
      uint32_t prop_start = this->start();
      // Both are taken before parse_property_name moves past the key, since whether this is a
      // shorthand shows only in the token after it.
      bool name_key = is_binding_kind(kind());
      Token key_token = cur_;
      auto [key, computed] = parse_property_name();
      BindingProperty p;
      p.key = key;
      p.computed = computed;
      // `{a}` and `{a = 1}` come here, and the key token is checked and used a second time as the
      // bound name. A key that cannot be a name, such as a string or `if`, needs a colon and a
      // target.
      if (name_key && !computed && !at(TokenKind::Colon)) {
        p.shorthand = true;
        check_identifier_reference_keyword(key_token.kind, {key_token.start, key_token.end});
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
    }
    // In an object pattern the rest must be a plain name, so `{...{a}}` is fatal, while `[...[a]]`
    // is accepted for arrays.
    if (object && rest && rest->argument.tag != misc_tag::BindingIdentifier && !has_fatal()) {
      set_fatal_error(diagnostic_invalid_rest_element(rest->argument ? rest->argument.node->span : rest->span));
      return {misc_tag::ObjectBindingPattern, make<ObjectBindingPattern>({0, 0})};
    }
    expect(closing);
    if (object) {
      auto* o = make<ObjectBindingPattern>(span_from(start));
      o->properties = freeze(properties);
      o->rest = rest;
      return {misc_tag::ObjectBindingPattern, o};
    }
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

// Adds the optional default to a pattern. The DefaultedBinding spans both sides, and the default
// may use the `in` operator even where the surroundings forbid it, as in a `for` head.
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

// The bool tells whether the key was computed, that is, written in brackets. Keywords are accepted
// as plain keys, as in `{if: x}`; a caller that also binds the key as a name has to check it
// itself.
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
    // The error is only recorded and the node is returned, so the rest of the pattern or object is
    // still parsed.
    record_error(diagnostic_private_property_name(p->name, p->span));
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

// The name is either a string or an identifier, keywords included. A string with a lone surrogate
// is reported, because such a name is not well-formed Unicode, but its node is still returned.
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
