// Literal values, array, object, template and regular-expression literals.
#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/azu/azu_regular_expression/parser/pattern_parser/pattern_parser_impl.h"

namespace kelvo::azu {

// The default branch takes the token for a string, so callers must come with one of the four kinds
// that parse_primary_expression sends here.
Expression Parser::parse_literal() {
  Span span = cur_span();
  switch (kind()) {
    case TokenKind::True:
    case TokenKind::False: {
      auto* b = make<BooleanLiteral>(span);
      // The value is read from the current token, so this has to come before the advance.
      b->value = at(TokenKind::True);
      advance(kind());
      return {expr_tag::BooleanLiteral, b};
    }
    case TokenKind::Null:
      advance(TokenKind::Null);
      return {expr_tag::NullLiteral, make<NullLiteral>(span)};
    default: {
      StringLiteral lit = parse_string_literal_token();
      auto* n = make<StringLiteral>(lit.span);
      *n = lit;
      return {expr_tag::StringLiteral, n};
    }
  }
}

Expression Parser::parse_numeric_literal() {
  Span span = cur_span();
  std::string_view raw = token_text();
  NumberValue v = numeric_literal_value(kind(), raw, cur_.has_separator);
  // A number that can't be converted ends the parse, and no literal node is made.
  if (!v.ok) return fatal_expression(diagnostic_invalid_number("invalid float", span));
  auto* n = make<NumericLiteral>(span);
  n->value = v.value;
  // `raw` keeps the spelling from the source, separators and prefix included, next to the
  // converted value.
  n->raw = raw;
  n->base = v.base;
  advance();
  return {expr_tag::NumericLiteral, n};
}

Expression Parser::parse_bigint_literal() {
  Span span = cur_span();
  std::string_view raw = token_text();
  // Reads the current token's kind and separator flag, so it must run before the advance.
  BigIntValue v = bigint_literal_value(kind(), raw, cur_.has_separator, alloc->strings);
  auto* n = make<BigIntLiteral>(span);
  n->value = v.value;
  n->raw = raw;
  n->base = v.base;
  advance();
  return {expr_tag::BigIntLiteral, n};
}

// ---- arrays ----

ArrayElement Parser::parse_array_element() {
  // The comma that marks a hole is not consumed here; the loop in parse_array_literal does that.
  // `[a,,b]` therefore gives `a`, a hole and `b`, and `[,]` gives a single hole.
  if (at(TokenKind::Comma)) return {expr_tag::Elision, make<Elision>(cur_span())};
  if (at(TokenKind::Dot3)) {
    uint32_t s = start();
    advance();
    Expression a = parse_assignment_expression_or_arrow(true);
    auto* spread = make<SpreadElement>(span_from(s));
    spread->argument = a;
    return {expr_tag::SpreadElement, spread};
  }
  return retag<ArrayElement>(parse_assignment_expression_or_arrow(true));
}

Expression Parser::parse_array_literal() {
  uint32_t start = this->start();
  Span open = cur_span();
  advance();
  std::vector<ArrayElement> elements;
  {
    ContextScope scope(*this, ctx::In, 0);
    // At the end of input the list is left empty and the expect below reports the missing bracket.
    if (!at(TokenKind::RBrack) && !at(TokenKind::Eof) && !at(TokenKind::Undetermined)) {
      elements.push_back(parse_array_element());
      while (!has_fatal()) {
        if (!at(TokenKind::Comma)) {
          if (!at(TokenKind::RBrack)) {
            set_fatal_error(diagnostic_expected_closing(",", "]", token_kind_text(kind()), cur_span(), open));
          }
          break;
        }
        Span comma = cur_span();
        advance();
        if (at(TokenKind::RBrack)) {
          // A final comma adds no hole, so `[a,]` has one element. Its position is kept outside
          // the node, under the start offset of the literal.
          trailing_commas[start] = comma;
          break;
        }
        elements.push_back(parse_array_element());
      }
    }
  }
  expect(TokenKind::RBrack);
  auto* a = make<ArrayLiteral>(span_from(start));
  a->elements = freeze(elements);
  return {expr_tag::ArrayLiteral, a};
}

// ---- objects ----

Expression Parser::parse_object_literal() {
  uint32_t start = this->start();
  Span open = cur_span();
  advance();
  std::vector<ObjectMember> members;
  {
    ContextScope scope(*this, ctx::In, 0);
    if (!at(TokenKind::RCurly) && !at(TokenKind::Eof) && !at(TokenKind::Undetermined)) {
      members.push_back(parse_object_literal_member());
      while (!has_fatal()) {
        if (!at(TokenKind::Comma)) {
          if (!at(TokenKind::RCurly)) {
            set_fatal_error(diagnostic_expected_closing(",", "}", token_kind_text(kind()), cur_span(), open));
          }
          break;
        }
        Span comma = cur_span();
        advance();
        if (at(TokenKind::RCurly)) {
          // Stored in the same table as for arrays. The key is the literal's start offset, which
          // two literals can't share since each begins with its own bracket.
          trailing_commas[start] = comma;
          break;
        }
        members.push_back(parse_object_literal_member());
      }
    }
  }
  expect(TokenKind::RCurly);
  auto* o = make<ObjectLiteral>(span_from(start));
  o->properties = freeze(members);
  return {expr_tag::ObjectLiteral, o};
}

// Tries the forms in a fixed order: spread, modifiers, accessor, then `*` and the key. What
// follows the key decides between a method, a shorthand and a `key: value` pair.
ObjectMember Parser::parse_object_literal_member() {
  uint32_t start = this->start();
  if (at(TokenKind::Dot3)) {
    advance();
    Expression a = parse_assignment_expression_or_arrow(true);
    auto* spread = make<SpreadElement>(span_from(start));
    spread->argument = a;
    return {misc_tag::ObjectSpread, spread};
  }
  // Modifiers: only `async` on a method is allowed.
  Modifiers m = parse_modifiers(false, false);
  constexpr uint16_t kAll = 0x7FFF;
  constexpr uint16_t kAsync = modifier_bit(ModifierKind::Async);
  bool is_async = m.has(ModifierKind::Async);
  // Saved now because try_consume_accessor_word may move past the word. When it declines, `get` or
  // `set` is read below as an ordinary key, as in `{get: 1}`.
  bool at_get = at(TokenKind::Get);
  if ((at_get || at(TokenKind::Set)) && try_consume_accessor_word()) {
    // 1 marks a getter and 2 a setter, both in the property's `kind` and for the parameter check
    // below.
    uint8_t accessor = at_get ? 1 : 2;
    check_modifiers(m, kAll, diagnostic_modifier_not_here, uint16_t{0});
    Unsplit computed_accessor(*this, at(TokenKind::LBrack));
    auto [key, computed] = parse_property_name();
    computed_accessor.release();
    // The function starts after the key, while the property starts at its first word: in `{get a()
    // {}}` the function begins at `(` and the property at `get`.
    Function* fn = parse_function(this->start(), FunctionForm::Expression, false, false, std::nullopt,
                                  FormalParameterKind::UniqueFormalParameters);
    check_accessor_parameters(fn, accessor == 2);
    method_closed(fn);
    auto* p = make<PropertyDefinition>(span_from(start));
    p->kind = accessor;
    p->computed = computed;
    p->key = key;
    p->value = {expr_tag::FunctionExpression, fn};
    return {misc_tag::ObjectProperty, p};
  }
  bool generator = eat(TokenKind::Star);
  // Asked before the key is consumed, since a shorthand uses the key as its value. `{a}`
  // qualifies, but `{class}` does not and then needs a colon.
  bool could_name_value = is_identifier_reference_kind(kind(), has(ctx::Yield), has(ctx::Await));
  Token key_token = cur_;
  // What a computed key holds is told at most after the parse.
  Unsplit computed_key(*this, at(TokenKind::LBrack));
  auto [key, computed] = parse_property_name();
  computed_key.release();
  bool method = generator || at(TokenKind::LParen) || at(TokenKind::LAngle);
  auto* p = make<PropertyDefinition>({0, 0});
  p->key = key;
  p->computed = computed;
  if (method) {
    // A method may carry `async`, so its bit is removed from the refused set. In the other branch
    // the full set applies, so `{async a: 1}` is an error.
    check_modifiers(m, static_cast<uint16_t>(kAll & ~kAsync), diagnostic_modifier_not_here, kAsync);
  } else {
    check_modifiers(m, kAll, diagnostic_modifier_not_here, uint16_t{0});
  }
  if (method) {
    Function* fn = parse_function(this->start(), FunctionForm::Expression, is_async, generator, std::nullopt,
                                  FormalParameterKind::UniqueFormalParameters);
    method_closed(fn);
    p->method = true;
    p->value = {expr_tag::FunctionExpression, fn};
  } else if (could_name_value && !at(TokenKind::Colon)) {
    p->shorthand = true;
    // Built from the saved key token, because the current token is already the one after the key.
    auto* ref = identifier_reference_at({key_token.start, key_token.end}, lexer.string_value(key_token));
    p->value = {expr_tag::IdentifierReference, ref};
    if (at(TokenKind::Eq)) {
      advance();
      Expression init = parse_assignment_expression_or_arrow(true);
      // `{a = 1}` is only meaningful as a destructuring pattern. The property holds the plain
      // reference `a`, and the initializer goes into a side table under the member's start offset,
      // with a span that covers `a = 1`.
      shorthand_initializers[start] = {span_from(start), init};
    }
  } else {
    // Reached without a colon by keys that can't stand for a value, such as the string in `{"a"}`,
    // which then fails here.
    expect(TokenKind::Colon);
    p->value = parse_assignment_expression_or_arrow(true);
  }
  p->span = span_from(start);
  return {misc_tag::ObjectProperty, p};
}

// ---- templates ----

TemplateElement Parser::parse_template_element(bool tagged) {
  TemplateElement el;
  bool open = at(TokenKind::TemplateHead) || at(TokenKind::TemplateMiddle);
  uint32_t raw_start = cur_.start + 1;
  // The token includes its delimiters: one character in front, and behind it either two for the
  // opening of a substitution or one for the final backtick. A head with text `ab` at offsets 10
  // to 15 gives the raw range 11 to 13.
  uint32_t raw_end = cur_.end - (open ? 2 : 1);
  // A token shorter than its delimiters would give a reversed range. With start 10 and end 11 the
  // end comes out as 10 and is raised to 11, which makes the text empty.
  if (raw_end < raw_start) raw_end = raw_start;
  el.span = {raw_start, raw_end};
  el.raw = source_slice(raw_start, raw_end);
  el.tail = at(TokenKind::NoSubstitutionTemplate) || at(TokenKind::TemplateTail);
  el.lone_surrogates = cur_.lone_surrogates;
  if (!cur_.escaped) {
    el.cooked = el.raw;
  } else {
    // Looked up by the start of the current token, so before the advance. The result is absent
    // when an escape is malformed.
    el.cooked = lexer.template_cooked(cur_.start);
    if (el.cooked && el.raw.find('\r') != std::string_view::npos) {
      std::string normalized;
      normalized.reserve(el.raw.size());
      for (size_t i = 0; i < el.raw.size(); ++i) {
        if (el.raw[i] == '\r') {
          normalized += '\n';
          // A carriage return and the line feed after it count as one line break, and a lone
          // carriage return becomes a line feed too, so `a\r\nb` shrinks from four characters to
          // three.
          if (i + 1 < el.raw.size() && el.raw[i + 1] == '\n') ++i;
        } else {
          normalized += el.raw[i];
        }
      }
      // `raw` is only a view, so the text must move to the allocator's string store before the
      // local string goes away.
      el.raw = alloc->strings.store(std::move(normalized));
    }
  }
  advance();
  // Absent cooked text is an error only without a tag; a tagged template keeps it absent.
  if (!tagged && !el.cooked) record_error(diagnostic_template_bad_escape(el.span));
  return el;
}

TemplateLiteral Parser::parse_template_literal(bool tagged) {
  TemplateLiteral t;
  uint32_t start = this->start();
  std::vector<TemplateElement> quasis;
  std::vector<Expression> expressions;
  // Read before the first element is consumed. A template without substitutions skips the loop and
  // has exactly one quasi.
  bool head = at(TokenKind::TemplateHead);
  quasis.push_back(parse_template_element(tagged));
  while (head && !has_fatal()) {
    {
      ContextScope scope(*this, ctx::In, 0);
      expressions.push_back(parse_expression());
    }
    if (has_fatal()) break;  // the lexer stays at the end once a fatal error is recorded
    if (at(TokenKind::RCurly)) {
      // The `}` was read as ordinary punctuation. It is scanned again as the start of the next
      // template piece; otherwise the text after it would be tokenized as code. If that fails, `}`
      // stays current and falls through to the error below.
      if (auto next = lexer.template_continuation(cur_)) cur_ = *next;
    }
    if (at(TokenKind::TemplateMiddle)) {
      quasis.push_back(parse_template_element(tagged));
      continue;
    }
    if (at(TokenKind::TemplateTail)) {
      quasis.push_back(parse_template_element(tagged));
      break;
    }
    expect_failed(TokenKind::TemplateTail);
    advance();
    break;
  }
  // Keep the quasis one more than the expressions even after an error.
  while (quasis.size() < expressions.size() + 1) {
    TemplateElement empty;
    empty.tail = true;
    // Set to empty text rather than left absent, since absent stands for a malformed escape.
    empty.cooked = std::string_view();
    quasis.push_back(empty);
  }
  t.span = span_from(start);
  t.quasis = freeze(quasis);
  t.expressions = freeze(expressions);
  return t;
}

// ---- regular expressions ----

Expression Parser::parse_regexp_literal() {
  if (has_fatal()) return null_placeholder();  // a rescan would move the lexer back
  // The slash was read as an operator, so the lexer goes back to it and reads the whole literal as
  // one token.
  RegExpScan scan = lexer.rescan_regexp(cur_);
  cur_ = scan.token;
  auto* re = make<RegularExpressionLiteral>(cur_span());
  // After a lexer error the node is returned with only its span set, and the token is not
  // consumed.
  if (!lexer.errors.empty()) {
    unexpected_token_error();
    return {expr_tag::RegularExpressionLiteral, re};
  }
  // Strips both slashes. For `/ab/g` at offset 20, `pattern_end` is 24, so the pattern is 21 to 23
  // and the flags start at 24.
  re->pattern = source_slice(cur_.start + 1, scan.pattern_end - 1);
  re->raw = token_text();
  re->flags = scan.flags;
  advance();
  // The two flags select different pattern grammars, so with both set the pattern is not checked
  // at all.
  if ((re->flags & regexp_flag::U) && (re->flags & regexp_flag::V)) {
    record_error(diagnostic_regexp_u_and_v_flags(re->span));
  } else if (options.check_regexp_patterns) {
    // The literal's own check (the engine's parse routine turns it on). The
    // tree is not kept.
    uint32_t pattern_start = re->span.start + 1, flags_start = scan.pattern_end;
    // The offsets go in with the texts because the views alone don't say where they sit in the
    // source.
    regexp::RegexpLiteralInput input{re->pattern, source_slice(flags_start, re->span.end), pattern_start,
                                     flags_start};
    auto checked = regexp::regexp_literal_parse_pattern(input);
    if (auto* error = std::get_if<DiagPtr>(&checked)) record_error(std::move(*error));
  }
  return {expr_tag::RegularExpressionLiteral, re};
}

}  // namespace kelvo::azu
