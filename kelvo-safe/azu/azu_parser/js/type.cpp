// Type syntax read where scripts and modules meet it: after `as` and
// `satisfies` (then refused), in `implements` clauses (refused) and as type
// arguments after a superclass (accepted). Type syntax is never enabled, so
// types are checked for shape and dropped; no type node reaches the tree.
#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo::azu {

namespace {

// Reads types by recursive descent, from loosest to tightest binding: function and conditional
// types, unions, intersections, prefix operators, postfix forms, then primary types. The TypeShape
// handed back up the chain lets callers check the operand of `readonly` and spot optional tuple
// elements. Where one token can open several forms, the code takes a snapshot and reads ahead,
// then restores it to go back or drops it to keep what was read. Recorded errors let parsing go
// on, while a fatal one ends the loops, hence their has_fatal() tests. The
// DisallowConditionalTypes context bit settles which construct owns an `extends` or a `?`.
bool is_word(TokenKind k) {
  uint8_t n = kind_number(k);
  return n >= 4 && n <= 91;
}

// These words are complete types by themselves unless a dot follows; parse_primary_type checks for
// the dot and then reads the word as the head of a dotted name instead.
bool is_keyword_type(TokenKind k) {
  switch (k) {
    case TokenKind::Any: case TokenKind::BigInt: case TokenKind::Boolean: case TokenKind::Never:
    case TokenKind::Null: case TokenKind::Number: case TokenKind::Object: case TokenKind::String:
    case TokenKind::Symbol: case TokenKind::Undefined: case TokenKind::Unknown:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Answers without moving the cursor for good. The postfix loop relies on it to tell `T[]` from
// `T[K]`, and a nullable `T?` from the `?` of a conditional type. With `in_parameter` set,
// `function`, `(` and `-` no longer count as a start.
bool Parser::is_start_of_type(bool in_parameter) {
  using K = TokenKind;
  uint8_t n = kind_number(kind());
  if (at(K::Ident) || (n >= 39 && n <= 87)) return true;
  switch (kind()) {
    case K::Break: case K::Import: case K::New: case K::This: case K::Typeof: case K::Void: case K::True:
    case K::False: case K::Null: case K::Amp: case K::Dot3: case K::LAngle: case K::LBrack: case K::LCurly:
    case K::Pipe: case K::Question: case K::Star: case K::Str: case K::NoSubstitutionTemplate:
    case K::TemplateHead:
      return true;
    case K::Function:
      return !in_parameter;
    // One token past the parenthesis decides. The nested calls may read further for input such as
    // `((`, but they restore their own snapshots, so the outer restore still returns to this `(`.
    case K::LParen: {
      if (in_parameter) return false;
      ParserSnapshot snap = snapshot();
      advance();
      uint8_t m = kind_number(kind());
      bool result = at(K::RParen) || at(K::LBrack) || at(K::LCurly) || at(K::Dot3) || at(K::PrivateIdentifier) ||
                    at(K::Ident) || at(K::Await) || at(K::Const) || at(K::Default) || at(K::Export) || at(K::In) ||
                    (m >= 39 && m <= 88) || at(K::At) || is_start_of_type(true) || is_start_of_type(false);
      restore(std::move(snap));
      return result;
    }
    // The minus counts only with a token of this kind range right after it. parse_primary_type
    // tests the same range, so the two must change together.
    case K::Minus: {
      if (in_parameter) return false;
      return kind_number(peek().kind) >= 149 && kind_number(peek().kind) <= 159;
    }
    default:
      return is_number_kind(kind()) || is_bigint_kind(kind());
  }
}

// Tells `(a: B) => C` from a parenthesized type such as `(A | B)[]`. An empty list or a leading
// `...` settles it at once; otherwise one parameter name or pattern is read and the token after it
// decides. For `(A | B)`, the `|` after `A` matches nothing, so the result is false.
bool Parser::is_start_of_function_type() {
  ParserSnapshot snap = snapshot();
  advance(TokenKind::LParen);
  bool result = false;
  if (at(TokenKind::RParen) || at(TokenKind::Dot3)) {
    result = true;
  } else {
    parse_modifiers(false, false);
    uint8_t n = kind_number(kind());
    bool named = false;
    if (at(TokenKind::This) || at(TokenKind::Ident) || (n >= 39 && n <= 87)) {
      advance_name();
      named = true;
    } else if (at(TokenKind::LBrack) || at(TokenKind::LCurly)) {
      // A `[` or `{` may open a destructured parameter or a tuple or object type. It counts as a
      // parameter only if the pattern parses without adding an error, so the error count is
      // compared before and after.
      size_t before = errors.size();
      parse_binding_pattern();
      named = errors.size() == before && !has_fatal();
    }
    if (named) {
      if (at(TokenKind::Colon) || at(TokenKind::Comma) || at(TokenKind::Question) || at(TokenKind::Eq)) {
        result = true;
      } else if (at(TokenKind::RParen)) {
        // `(a)` alone is ambiguous: `(a) => b` is a function type, while `(a)[]` is a
        // parenthesized one. The token after the `)` decides.
        advance();
        result = at(TokenKind::Arrow);
      }
    }
  }
  restore(std::move(snap));
  return result;
}

// Separates `{ [K in T]: V }` from an object type with an index signature such as `{ [key:
// string]: V }`: after the bracketed word the first has `in`, the second a colon. With a leading
// sign, `readonly` alone settles it, and parse_mapped_type checks the bracket later.
bool Parser::is_start_of_mapped_type() {
  ParserSnapshot snap = snapshot();
  advance(TokenKind::LCurly);
  bool result = false;
  if (at(TokenKind::Plus) || at(TokenKind::Minus)) {
    advance();
    result = at(TokenKind::Readonly);
  } else {
    if (at(TokenKind::Readonly)) advance_name();
    if (at(TokenKind::LBrack)) {
      advance();
      if (is_word(kind())) {
        advance_name();
        result = at(TokenKind::In);
      }
    }
  }
  restore(std::move(snap));
  return result;
}

// Entry point for a whole type. The shape of a single operand passes through unchanged, so `T[]`
// yields Array, but joining with `|` or `&`, a leading separator or a conditional turns it into
// Other. Nesting that is too deep returns early through the guard.
TypeShape Parser::parse_type() {
  DepthGuard guard(*this);
  if (guard.too_deep()) return TypeShape::Other;
  using K = TokenKind;
  // Function and constructor types.
  bool abstract_new = at(K::Abstract) && peek().kind == K::New;
  if (at(K::New) || at(K::LAngle) || abstract_new || (at(K::LParen) && is_start_of_function_type())) {
    if (abstract_new) advance_name();
    if (at(K::New)) advance();
    {
      // Parameters and return type start afresh: a conditional type is allowed inside them even
      // when this function type sits in the `extends` part of an outer conditional.
      ContextScope scope(*this, 0, ctx::DisallowConditionalTypes);
      parse_formal_parameters(FormalParameterKind::Signature);
      if (has_fatal()) return TypeShape::Other;
      advance();  // the `=>`, whatever the token
      parse_type_or_type_predicate();
    }
    return TypeShape::Other;
  }
  bool leading = eat(K::Pipe);
  TypeShape shape = parse_intersection_type_or_higher();
  if (leading || at(K::Pipe)) {
    while (eat(K::Pipe) && !has_fatal()) parse_intersection_type_or_higher();
    shape = TypeShape::Other;
  }
  // An `extends` on a new line does not continue the type. Inside another conditional's `extends`
  // operand the context bit blocks this branch, leaving the `?` to the outer conditional.
  if (!has(ctx::DisallowConditionalTypes) && at(K::Extends) && !cur_.is_on_new_line && !has_fatal()) {
    Span extends = cur_span();
    advance();
    {
      // For `A extends B ? C : D`, B is read with conditionals disallowed. Both branches are then
      // read with them allowed again, so `C` or `D` may itself be a conditional.
      ContextScope scope(*this, ctx::DisallowConditionalTypes, 0);
      parse_type();
    }
    expect(K::Question);
    ContextScope scope(*this, 0, ctx::DisallowConditionalTypes);
    parse_type();
    if (!at(K::Colon)) {
      set_fatal_error(diagnostic_expected_conditional_colon(token_kind_text(kind()), cur_span(), extends));
      return TypeShape::Other;
    }
    advance();
    parse_type();
    shape = TypeShape::Other;
  }
  return shape;
}

// Sits between union and prefix operators, so `A | B & C` groups as `A | (B & C)`. A leading `&`
// is accepted, as a leading `|` is one level up.
TypeShape Parser::parse_intersection_type_or_higher() {
  bool leading = eat(TokenKind::Amp);
  TypeShape shape = parse_type_operator_or_higher();
  if (leading || at(TokenKind::Amp)) {
    while (eat(TokenKind::Amp) && !has_fatal()) parse_type_operator_or_higher();
    shape = TypeShape::Other;
  }
  return shape;
}

// Prefix operators recurse straight back here without passing through parse_type, so this method
// needs a depth guard of its own.
TypeShape Parser::parse_type_operator_or_higher() {
  DepthGuard guard(*this);
  if (guard.too_deep()) return TypeShape::Other;
  using K = TokenKind;
  if (at(K::KeyOf) || at(K::Unique) || at(K::Readonly)) {
    bool readonly = at(K::Readonly);
    Span keyword = cur_span();
    advance_name();
    TypeShape operand = parse_type_operator_or_higher();
    // The operand has already taken its postfix brackets: `readonly A[]` sees Array and passes,
    // `readonly [A]` sees Tuple, and `readonly A` sees Other and is reported. The error is not
    // fatal, so parsing goes on.
    if (readonly && operand != TypeShape::Array && operand != TypeShape::Tuple && !has_fatal()) {
      record_error(diagnostic_readonly_type_modifier(keyword));
    }
    return TypeShape::Other;
  }
  if (at(K::Infer)) {
    advance_name();
    parse_binding_identifier();
    // The `extends` may be a constraint on the inferred name or the start of a conditional type,
    // so it is tried as a constraint first. In `T extends infer U extends X ? A : B` conditionals
    // are disallowed here, so the constraint stays and the `?` goes to the outer type. Where they
    // are allowed, a following `?` means rewinding, and parse_type then reads the `extends` as a
    // conditional.
    if (at(K::Extends)) {
      bool disallowed = has(ctx::DisallowConditionalTypes);
      ParserSnapshot snap = snapshot();
      advance();
      {
        ContextScope scope(*this, ctx::DisallowConditionalTypes, 0);
        parse_type();
      }
      if (has_fatal() || (!disallowed && at(K::Question))) {
        restore(std::move(snap));
      } else {
        drop(std::move(snap));
      }
    }
    return TypeShape::Other;
  }
  TypeShape shape = parse_primary_type();
  // Index types inside the brackets may be conditionals whatever the outer context says, while the
  // primary type above was still read under that context.
  ContextScope scope(*this, 0, ctx::DisallowConditionalTypes);
  while (!cur_.is_on_new_line && !has_fatal()) {
    if (at(K::Bang)) {
      advance();
      shape = TypeShape::Other;
    } else if (at(K::Question)) {
      // In `A extends B ? C : D` the `?` after B is followed by a type, so it is put back for the
      // conditional. In `[A?]` a `]` follows, which starts no type, so the `?` belongs to A.
      ParserSnapshot snap = snapshot();
      advance();
      if (is_start_of_type(false)) {
        restore(std::move(snap));
        break;
      }
      drop(std::move(snap));
      shape = TypeShape::PostfixNullable;
    } else if (at(K::LBrack)) {
      advance();
      if (is_start_of_type(false)) {
        parse_type();
        expect(K::RBrack);
        shape = TypeShape::Other;
      } else {
        expect(K::RBrack);
        shape = TypeShape::Array;
      }
    } else {
      break;
    }
  }
  return shape;
}

void Parser::parse_type_name() {
  if (at(TokenKind::This) || is_word(kind())) {
    advance_name();
  } else {
    unexpected_token_error();
    return;
  }
  while (at(TokenKind::Dot) && !has_fatal()) {
    advance();
    if (is_word(kind())) {
      advance_name();
    } else {
      unexpected_token_error();
    }
  }
}

// With `same_line` set, a `<` on a new line is left alone and no arguments are read. A trailing
// comma is accepted, since the loop ends at `>`, but an empty list is an error.
void Parser::parse_type_arguments(bool same_line) {
  // The lexer joins `<` with what follows, so in `A<<T>() => T>` the list would open with `<<`.
  // Rescanning splits off a single `<`.
  if (at(TokenKind::LtEq) || at(TokenKind::ShiftLeft) || at(TokenKind::ShiftLeftEq)) {
    cur_ = lexer.rescan_left_angle(cur_);
  }
  if (!at(TokenKind::LAngle) || (same_line && cur_.is_on_new_line)) return;
  uint32_t start = this->start();
  advance();
  size_t count = 0;
  while (!at(TokenKind::RAngle) && !at(TokenKind::Eof) && !has_fatal()) {
    parse_type();
    ++count;
    if (eat(TokenKind::Comma)) continue;
    if (!at(TokenKind::RAngle) && !has_fatal()) {
      set_fatal_error(diagnostic_expected_closing(",", ">", token_kind_text(kind()), cur_span(), {start, start + 1}));
    }
    break;
  }
  expect(TokenKind::RAngle);
  if (count == 0 && !has_fatal()) record_error(diagnostic_empty_type_arguments(span_from(start)));
}

// A first word may be the subject of `x is T` or the start of the return type itself, and `is` on
// the same line decides. Without it the word is put back, because parse_type must read it again.
void Parser::parse_type_or_type_predicate() {
  if (is_word(kind()) || at(TokenKind::This)) {
    ParserSnapshot snap = snapshot();
    advance_name();
    if (at(TokenKind::Is) && !cur_.is_on_new_line) {
      drop(std::move(snap));
      advance_name();
    } else {
      restore(std::move(snap));
    }
  }
  parse_type();
}

TypeShape Parser::parse_primary_type() {
  using K = TokenKind;
  switch (kind()) {
    case K::Import:
      parse_import_type();
      return TypeShape::Other;
    case K::This:
      advance();
      if (at(K::Is) && !cur_.is_on_new_line) {
        advance_name();
        parse_type();
      }
      return TypeShape::Other;
    case K::Typeof:
      advance();
      if (at(K::Import)) {
        parse_import_type();
      } else {
        parse_type_name();
      }
      if (!cur_.is_on_new_line) parse_type_arguments(false);
      return TypeShape::Other;
    case K::Void:
      advance();
      return TypeShape::Other;
    case K::True:
    case K::False:
    case K::Str:
    case K::NoSubstitutionTemplate:
      advance();
      return TypeShape::Other;
    case K::Bang:
      advance();
      parse_primary_type();
      return TypeShape::Other;
    case K::LBrack:
      parse_tuple_type();
      return TypeShape::Tuple;
    case K::LCurly:
      if (is_start_of_mapped_type()) {
        parse_mapped_type();
      } else {
        parse_type_literal();
      }
      return TypeShape::Other;
    case K::LParen:
      advance();
      parse_type();
      expect(K::RParen);
      return TypeShape::Other;
    case K::Minus:
      if (kind_number(peek().kind) >= 149 && kind_number(peek().kind) <= 159) {
        advance();
        advance();
        return TypeShape::Other;
      }
      break;
    case K::Question: {
      advance();
      if (at(K::Comma) || at(K::Eq) || at(K::Pipe) || at(K::RAngle) || at(K::RBrack) || at(K::RParen)) {
        return TypeShape::Other;
      }
      parse_type();
      return TypeShape::Other;
    }
    // Types and text pieces alternate: `a${B}c${D}e` is head, B, middle, D, tail. The `}` after a
    // type arrives as an ordinary token, so the lexer is asked to carry on with the template text
    // from there; otherwise the text would be read as code.
    case K::TemplateHead: {
      advance();
      while (!has_fatal()) {
        parse_type();
        if (has_fatal()) break;
        if (at(K::RCurly)) {
          if (auto next = lexer.template_continuation(cur_)) cur_ = *next;
        }
        if (at(K::TemplateMiddle)) {
          advance();
          continue;
        }
        expect(K::TemplateTail);
        break;
      }
      return TypeShape::Other;
    }
    case K::Asserts: {
      // `asserts x` and `asserts x is T` need a word on the same line. Otherwise `asserts` is an
      // ordinary type name and is read below the switch.
      Token next = peek();
      if (is_word(next.kind) && !next.is_on_new_line) {
        advance_name();
        if (at(K::This) || is_word(kind())) {
          advance_name();
        } else {
          unexpected_token_error();
          return TypeShape::Other;
        }
        if (at(K::Is)) {
          advance_name();
          parse_type();
        }
        return TypeShape::Other;
      }
      break;
    }
    default:
      if (is_number_kind(kind()) || is_bigint_kind(kind())) {
        advance();
        return TypeShape::Other;
      }
      if (is_keyword_type(kind()) && peek().kind != K::Dot) {
        advance_name();
        return TypeShape::Other;
      }
      break;
  }
  parse_type_name();
  parse_type_arguments(true);
  return TypeShape::Other;
}

// Reads the elements and checks their order. The spans of the first optional and first rest
// element are kept so that an error can point at both places.
void Parser::parse_tuple_type() {
  Span open = cur_span();
  expect(TokenKind::LBrack);
  enum class Element { Required, Optional, Rest };
  std::optional<Span> first_optional, first_rest;
  while (!at(TokenKind::RBrack) && !at(TokenKind::Eof) && !has_fatal()) {
    uint32_t el_start = this->start();
    bool rest = eat(TokenKind::Dot3);
    Element el = rest ? Element::Rest : Element::Required;
    Token next = peek();
    // `a?` may open a named element or be an optional type: `[a?: B]` has a colon after the `?`,
    // `[A?]` does not. The name is read on trial and put back when no colon follows.
    bool named = is_word(kind()) && (next.kind == TokenKind::Colon || next.kind == TokenKind::Question);
    if (named) {
      ParserSnapshot snap = snapshot();
      advance_name();
      bool optional_name = eat(TokenKind::Question);
      if (!at(TokenKind::Colon)) {
        restore(std::move(snap));
        named = false;
      } else {
        drop(std::move(snap));
        advance();
        if (at(TokenKind::Dot3)) {
          record_error(diagnostic_tuple_rest_position(cur_span()));
          advance();
        }
        TypeShape t = parse_type();
        // A named element carries its `?` on the name, so `[a: B?]` is reported while `[a?: B]` is
        // accepted as optional.
        if (t == TypeShape::PostfixNullable) record_error(diagnostic_tuple_optional_position(span_from(el_start)));
        if (optional_name && rest) record_error(diagnostic_tuple_optional_rest(span_from(el_start)));
        if (optional_name && !rest) el = Element::Optional;
      }
    }
    if (!named) {
      TypeShape t = parse_type();
      if (t == TypeShape::PostfixNullable && !rest) el = Element::Optional;
    }
    Span el_span = span_from(el_start);
    // `[A?, B]` is an error, but `[A?, ...B[], C]` is not, because a rest element in between lifts
    // the rule. After a rest element, an optional one or a second rest is reported.
    if (el == Element::Required && first_optional && !first_rest) {
      record_error(diagnostic_required_after_optional(el_span, *first_optional));
    } else if (el == Element::Optional && first_rest) {
      record_error(diagnostic_optional_after_rest(el_span, *first_rest));
    } else if (el == Element::Rest && first_rest) {
      record_error(diagnostic_rest_after_rest(el_span, *first_rest));
    }
    // Stored after the checks; set earlier, a lone rest element would be reported as following
    // itself.
    if (el == Element::Optional && !first_optional) first_optional = el_span;
    if (el == Element::Rest && !first_rest) first_rest = el_span;
    if (eat(TokenKind::Comma)) continue;
    if (!at(TokenKind::RBrack) && !at(TokenKind::Eof) && !has_fatal()) {
      set_fatal_error(diagnostic_expected_closing(",", "]", token_kind_text(kind()), cur_span(), open));
    }
    break;
  }
  expect(TokenKind::RBrack);
}

// Accepts forms such as `{ -readonly [K in T as U]-?: V; }`. A sign must be followed by `readonly`
// or, after the bracket, by `?`; the `as` clause, the value type and the semicolon may be left
// out.
void Parser::parse_mapped_type() {
  expect(TokenKind::LCurly);
  if (at(TokenKind::Plus) || at(TokenKind::Minus)) {
    advance();
    expect(TokenKind::Readonly);
  } else if (at(TokenKind::Readonly)) {
    advance_name();
  }
  expect(TokenKind::LBrack);
  if (!is_word(kind())) {
    unexpected_token_error();
    return;
  }
  advance_name();
  expect(TokenKind::In);
  parse_type();
  if (at(TokenKind::As)) {
    advance_name();
    parse_type();
  }
  expect(TokenKind::RBrack);
  if (at(TokenKind::Plus) || at(TokenKind::Minus)) {
    advance();
    expect(TokenKind::Question);
  } else {
    eat(TokenKind::Question);
  }
  if (eat(TokenKind::Colon)) parse_type();
  eat(TokenKind::Semicolon);
  expect(TokenKind::RCurly);
}

void Parser::parse_type_literal() {
  Span open = cur_span();
  expect(TokenKind::LCurly);
  while (!at(TokenKind::RCurly) && !at(TokenKind::Eof) && !has_fatal()) {
    Modifiers m = parse_modifiers(true, false);
    auto signature = [&] {
      parse_formal_parameters(FormalParameterKind::Signature);
      if (eat(TokenKind::Colon)) parse_type_or_type_predicate();
    };
    if (at(TokenKind::LParen) || at(TokenKind::LAngle)) {
      // `new` opens a construct signature only before `(` or `<`; otherwise it is read as a member
      // name further down.
      signature();
    } else if (at(TokenKind::New) && (peek().kind == TokenKind::LParen || peek().kind == TokenKind::LAngle)) {
      advance();
      signature();
    } else if ((at(TokenKind::Get) || at(TokenKind::Set)) && try_consume_accessor_word()) {
      parse_property_name();
      signature();
    } else if (at(TokenKind::LBrack) && is_index_signature()) {
      // The mask covers the low fifteen bits except the one for `readonly`, the sole modifier
      // among them that passes here.
      check_modifiers(m, static_cast<uint16_t>(0x7FFF & ~modifier_bit(ModifierKind::Readonly)),
                      diagnostic_index_signature_modifier, modifier_bit(ModifierKind::Readonly));
      parse_index_signature();
    } else {
      check_modifiers(m, static_cast<uint16_t>(0x7FFF & ~modifier_bit(ModifierKind::Readonly)),
                      diagnostic_type_member_modifier, modifier_bit(ModifierKind::Readonly));
      parse_property_name();
      eat(TokenKind::Question);
      if (at(TokenKind::LParen) || at(TokenKind::LAngle)) signature();
    }
    if (has_fatal()) break;
    // Members may end with a semicolon, a comma or nothing, so a plain line break between them is
    // enough.
    if (!eat(TokenKind::Semicolon)) eat(TokenKind::Comma);
  }
  expect_closing(TokenKind::RCurly, open);
}

void Parser::parse_import_type() {
  expect(TokenKind::Import);
  expect(TokenKind::LParen);
  if (at(TokenKind::Str)) {
    advance();
  } else {
    // The span is saved before the cursor moves. If parse_type consumes nothing, prev_end does not
    // pass `before`, and the error falls back to this token's span.
    Span at_span = cur_span();
    uint32_t before = this->start();
    parse_type();
    record_error(diagnostic_string_literal_expected(prev_end > before ? Span{before, prev_end} : at_span));
  }
  if (eat(TokenKind::Comma)) {
    expect(TokenKind::LCurly);
    if (!at(TokenKind::With)) record_error(diagnostic_import_type_expected_with(cur_span()));
    // Moves past the token whether or not it was `with`, so one wrong word costs one error and the
    // attribute list is still read.
    advance();
    expect(TokenKind::Colon);
    expect(TokenKind::LCurly);
    while (!at(TokenKind::RCurly) && !at(TokenKind::Eof) && !has_fatal()) {
      if (at(TokenKind::Dot3)) {
        Span spread = cur_span();
        advance();
        parse_assignment_expression_or_arrow(true);
        record_error(diagnostic_import_type_spread(spread));
      } else {
        if (!at(TokenKind::Ident) && !at(TokenKind::Str) && !is_word(kind())) {
          record_error(diagnostic_import_attribute_key(cur_span()));
        }
        advance();
        expect(TokenKind::Colon);
        parse_assignment_expression_or_arrow(true);
      }
      if (!eat(TokenKind::Comma)) break;
    }
    expect(TokenKind::RCurly);
    expect(TokenKind::RCurly);
  }
  expect(TokenKind::RParen);
  while (at(TokenKind::Dot) && !has_fatal()) {
    advance();
    if (is_word(kind())) {
      advance_name();
    } else {
      unexpected_token_error();
    }
  }
  parse_type_arguments(true);
}

}  // namespace kelvo::azu
