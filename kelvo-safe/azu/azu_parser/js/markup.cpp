// Markup elements in expressions are off: a `<` in operand position is read
// tentatively as markup so that well-formed markup gets its own diagnostic;
// anything else starting with `<` is an unexpected `<`. No markup node is
// ever built.
#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo::azu {

namespace {
// Relies on the numeric order of TokenKind, as does the 149 to 160 range in parse_markup_refusal.
// Adding or reordering kinds means checking both ranges again.
bool is_word(TokenKind k) { return kind_number(k) >= 4 && kind_number(k) <= 91; }
}  // namespace

// Each path ends in an error and a placeholder; the attempt only decides which error. The snapshot
// is taken while `<` is still current so that a failed attempt can return to it.
Expression Parser::parse_markup_refusal(uint32_t) {
  uint32_t lt = this->start();
  ParserSnapshot snap = snapshot();
  advance(TokenKind::LAngle);
  uint8_t n = kind_number(kind());
  if (is_word(kind()) || (n >= 149 && n <= 160) || at(TokenKind::PrivateIdentifier)) {
    parse_jsx_element(lt, false);
  } else if (at(TokenKind::RAngle)) {
    parse_jsx_fragment(lt, false);
  } else {
    unexpected_token_error();
  }
  // Only a fatal error counts as a failed attempt. Markup with merely recorded errors, such as an
  // empty attribute expression, still gets the markup diagnostic.
  if (!has_fatal()) {
    drop(std::move(snap));
    set_fatal_error(diagnostic_jsx_expression_disabled({lt, prev_end}));
    return null_placeholder();
  }
  // Must come before the error call, so that the error is about `<` and not about the token where
  // the attempt stopped.
  restore(std::move(snap));
  unexpected_token_error();
  return null_placeholder();
}

// Consumes `>` or `}`; inside element content the next token is a child.
void Parser::consume_jsx_closing(TokenKind closing, bool read_child) {
  if (!at(closing)) {
    expect_failed(closing);
    return;
  }
  if (!read_child) {
    advance();
    return;
  }
  // Bypasses advance, which would read a normal token where text may follow, so `prev_end` has to
  // be updated by hand.
  prev_end = cur_.end;
  cur_ = lexer.jsx_child(cur_.end);
}

std::pair<std::string_view, Span> Parser::parse_jsx_identifier() {
  if (!is_word(kind())) {
    unexpected_token_error();
    return {{}, {0, 0}};
  }
  // An ordinary identifier stops at `-`, so a name like `data-x` is extended before its text and
  // span are read.
  if (cur_.end < source.size() && source[cur_.end] == '-') cur_ = lexer.jsx_extend_name(cur_);
  Span span = cur_span();
  std::string_view text = token_text();
  advance_name();
  return {text, span};
}

// Builds the name as plain text, with `:` and `.` joined in, so that the opening and closing tags
// can be compared as strings. A name with a colon returns at once and takes no dotted parts.
Parser::JsxName Parser::parse_jsx_element_name() {
  auto [first, first_span] = parse_jsx_identifier();
  JsxName name{std::string(first), first_span};
  if (has_fatal()) return name;
  if (at(TokenKind::Colon)) {
    advance();
    auto [second, second_span] = parse_jsx_identifier();
    name.text += ":" + std::string(second);
    name.span.end = second_span.end;
    return name;
  }
  while (at(TokenKind::Dot) && !has_fatal()) {
    advance();
    auto [part, part_span] = parse_jsx_identifier();
    // A hyphen is accepted in the first part but not after a dot: `a-b` is a name, `a.b-c` is
    // fatal.
    if (part.find('-') != std::string_view::npos) {
      set_fatal_error(diagnostic_jsx_identifier_hyphen(part_span));
      break;
    }
    name.text += "." + std::string(part);
    name.span.end = part_span.end;
  }
  return name;
}

// Entered with `<` already consumed and the name current. `in_children` tells whether this element
// sits in the content of another, and so how to read the token after its last `>`.
void Parser::parse_jsx_element(uint32_t, bool in_children) {
  DepthGuard guard(*this);
  if (guard.too_deep()) return;
  JsxName opening = parse_jsx_element_name();
  // Attributes.
  while (!at(TokenKind::RAngle) && !at(TokenKind::Slash) && !at(TokenKind::LAngle) && !has_fatal()) {
    if (at(TokenKind::LCurly)) {
      advance();
      expect(TokenKind::Dot3);
      {
        ContextScope scope(*this, ctx::In, 0);
        parse_expression();
      }
      expect(TokenKind::RCurly);
      continue;
    }
    parse_jsx_identifier();
    if (has_fatal()) break;
    if (at(TokenKind::Colon)) {
      advance();
      parse_jsx_identifier();
    }
    // An attribute without a value, as in `<a b>`, is complete here.
    if (!at(TokenKind::Eq)) continue;
    prev_end = cur_.end;
    // Attribute values have their own lexer mode, which replaces advance here, hence the manual
    // `prev_end` above.
    cur_ = lexer.jsx_attribute_value();
    if (at(TokenKind::Str)) {
      advance();
    } else if (at(TokenKind::LAngle)) {
      uint32_t start = this->start();
      advance();
      if (at(TokenKind::RAngle)) {
        parse_jsx_fragment(start, false);
      } else {
        parse_jsx_element(start, false);
      }
    } else if (at(TokenKind::LCurly)) {
      Span open = cur_span();
      advance();
      if (at(TokenKind::RCurly)) {
        // The error is recorded and the closing `}` is still consumed below, so the remaining
        // attributes are read.
        record_error(diagnostic_jsx_empty_attribute_expression({open.start, cur_.end}));
      } else {
        ContextScope scope(*this, ctx::In, 0);
        parse_expression();
      }
      expect(TokenKind::RCurly);
    } else {
      unexpected_token_error();
    }
  }
  if (has_fatal()) return;
  if (at(TokenKind::Slash)) {
    advance();
    consume_jsx_closing(TokenKind::RAngle, in_children);
    return;
  }
  // Content follows an opening tag even when this element is not itself a child, so this is true
  // regardless of `in_children`.
  consume_jsx_closing(TokenKind::RAngle, true);
  parse_jsx_children();
  if (has_fatal()) return;
  // parse_jsx_children stops at a closing tag with `<` still current, so it is consumed here.
  advance(TokenKind::LAngle);
  expect(TokenKind::Slash);
  JsxName closing = parse_jsx_element_name();
  if (has_fatal()) return;
  if (closing.text != opening.text) {
    set_fatal_error(diagnostic_jsx_closing_tag(opening.text, closing.span, opening.span));
    return;
  }
  consume_jsx_closing(TokenKind::RAngle, in_children);
}

void Parser::parse_jsx_fragment(uint32_t start, bool in_children) {
  DepthGuard guard(*this);
  if (guard.too_deep()) return;
  // Entered with `>` current, so its end closes the span of the opening tag.
  Span opening{start, cur_.end};
  consume_jsx_closing(TokenKind::RAngle, true);
  parse_jsx_children();
  if (has_fatal()) return;
  advance(TokenKind::LAngle);
  expect(TokenKind::Slash);
  if (!at(TokenKind::RAngle)) {
    JsxName closing = parse_jsx_element_name();
    if (has_fatal()) return;
    // A name in the closing tag, as in `<></a>`, is recorded only, and the fragment still closes.
    record_error(diagnostic_jsx_fragment_closing_tag(closing.span, opening));
  }
  consume_jsx_closing(TokenKind::RAngle, in_children);
}

void Parser::parse_jsx_children() {
  while (!has_fatal()) {
    if (at(TokenKind::LAngle)) {
      // `</` and a nested `<a` both begin with `<`, so the next token is checked before anything
      // is consumed.
      Token next = peek();
      if (next.kind == TokenKind::Slash) return;  // the closing tag
      uint32_t start = this->start();
      if (next.kind == TokenKind::RAngle) {
        advance();
        parse_jsx_fragment(start, true);
      } else if (is_word(next.kind)) {
        advance();
        parse_jsx_element(start, true);
      } else {
        advance();
        unexpected_token_error();
      }
      continue;
    }
    if (at(TokenKind::LCurly)) {
      advance();
      // Covers the spread child `{...x}`; an empty `{}` is accepted by the next test.
      if (at(TokenKind::Dot3)) advance();
      if (!at(TokenKind::RCurly)) {
        ContextScope scope(*this, ctx::In, 0);
        parse_expression();
      }
      // Text may follow the `}`, so the next token is read as a child instead of as code.
      consume_jsx_closing(TokenKind::RCurly, true);
      continue;
    }
    if (at(TokenKind::JSXText)) {
      prev_end = cur_.end;
      cur_ = lexer.jsx_child(cur_.end);
      continue;
    }
    unexpected_token_error();
    return;
  }
}

}  // namespace kelvo::azu
