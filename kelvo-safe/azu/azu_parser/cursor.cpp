// Token cursor, snapshots and error recording of the parser.
#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo::azu {

// The lexer gets its own text, while source covers the whole argument buffer. args.alloc is
// dereferenced here, so it must not be null.
Parser::Parser(const ParserArguments& args, std::string_view lexer_text)
    : source(args.source, static_cast<size_t>(args.length)),
      lexer(lexer_text, args.options.goal, args.alloc->strings, InterruptHook{args.interrupt_ctx, args.interrupt_ops}),
      options(args.options),
      known_body(args.known_body),
      known_body_ctx(args.known_body_ctx),
      closed_function(args.closed_function),
      closed_function_ctx(args.closed_function_ctx),
      closed_arrow(args.closed_arrow),
      closed_method(args.closed_method),
      block_if_functions(args.block_if_functions),
      alloc(args.alloc) {}

void Parser::advance(TokenKind k) {
  // Must run before cur_ is replaced, since the diagnostic points at the escaped token itself.
  if (cur_.escaped && is_keyword(k)) record_error(diagnostic_escaped_keyword(cur_span()));
  prev_end = cur_.end;
  cur_ = lexer.next_token();
}

bool Parser::eat(TokenKind k) {
  if (!at(k)) return false;
  advance(k);
  return true;
}

// On a mismatch the fatal error sends the lexer to the end, and the advance that follows still
// leaves the offending token. Nothing is thrown, so callers go on running until they see the end.
void Parser::expect(TokenKind k) {
  if (!at(k)) expect_failed(k);
  advance(k);
}

void Parser::expect_closing(TokenKind k, Span opening) {
  if (!at(k)) {
    set_fatal_error(diagnostic_expected_token(token_kind_text(k), token_kind_text(cur_.kind), cur_span(), opening));
  }
  advance(k);
}

bool Parser::can_end_statement() const {
  return at(TokenKind::Semicolon) || at(TokenKind::RCurly) || at(TokenKind::Eof) || cur_.is_on_new_line;
}

// When a semicolon can be inserted, the current token stays in place for the next statement.
// Otherwise the error gets an empty span right after the previous token, where the semicolon
// belongs.
void Parser::auto_semicolon() {
  if (at(TokenKind::Semicolon)) {
    advance();
    return;
  }
  if (at(TokenKind::RCurly) || at(TokenKind::Eof) || cur_.is_on_new_line) return;
  set_fatal_error(diagnostic_expected_semicolon({prev_end, prev_end}));
}

// Saves only the number of errors, not the list. The pending fatal error is moved out, so the
// attempt starts with an empty slot. Each snapshot has to end in one restore or drop, because
// open_snapshots holds back the closed callbacks.
ParserSnapshot Parser::snapshot() {
  ParserSnapshot s;
  s.lexer = lexer.snapshot();
  s.current = cur_;
  s.prev_end = prev_end;
  s.error_count = errors.size();
  s.fatal = std::move(fatal_);
  s.fatal_error_count = fatal_error_count_;
  fatal_error_count_ = 0;
  ++open_snapshots;
  return s;
}

// Reports a function only when no snapshot is open and no error exists, since a restore could
// still discard the tree of a tentative parse.
void Parser::function_closed(Function* f) {
  if (closed_function == nullptr || unsplit_depth != 0 || open_snapshots != 0 || has_fatal() || !errors.empty()) {
    return;
  }
  closed_function(closed_function_ctx, f, strict_directives);
}

void Parser::arrow_closed(ArrowFunction* a) {
  if (closed_arrow == nullptr || unsplit_depth != 0 || open_snapshots != 0 || has_fatal() || !errors.empty()) return;
  // Without `in` as an operator, the expression body may end before an
  // `in` that a parse of the arrow alone would read into it.
  if (a->expression && (context & ctx::In) == 0) return;
  // One called where it stands, `(() => { ... })()`, runs once, at once
  // (often a whole bundle's code): its compile would only parse it again.
  if (at(TokenKind::RParen)) {
    ParserSnapshot look = snapshot();
    advance();
    bool called = at(TokenKind::LParen);
    restore(std::move(look));
    if (called) return;
  }
  closed_arrow(closed_function_ctx, a, strict_directives);
}

void Parser::method_closed(Function* f) {
  if (closed_method == nullptr || unsplit_depth != 0 || open_snapshots != 0 || has_fatal() || !errors.empty()) {
    return;
  }
  closed_method(closed_function_ctx, f, strict_directives);
}

void Parser::restore(ParserSnapshot&& s) {
  if (open_snapshots != 0) --open_snapshots;
  lexer.restore(s.lexer);
  cur_ = s.current;
  prev_end = s.prev_end;
  // With 2 errors at the snapshot and 5 now, the last 3 are cut off.
  if (errors.size() > s.error_count) errors.resize(s.error_count);
  fatal_ = std::move(s.fatal);
  fatal_error_count_ = s.fatal_error_count;
}

// Keeps the position and the errors of the attempt. If the snapshot held no fatal error, one
// recorded since then stays in place.
void Parser::drop(ParserSnapshot&& s) {
  if (open_snapshots != 0) --open_snapshots;
  // A fatal error recorded before the snapshot is older than any recorded
  // during it, and the first one of a parse wins: it goes back to the slot.
  if (s.fatal) {
    fatal_ = std::move(s.fatal);
    fatal_error_count_ = s.fatal_error_count;
    lexer.jump_to_end();
  }
}

StringLiteral Parser::parse_string_literal_token() {
  StringLiteral lit;
  if (!at(TokenKind::Str)) {
    unexpected_token_error();
    lit.span = {0, 0};
    return lit;
  }
  lit.span = cur_span();
  // Value and raw text are read before advance, which replaces cur_.
  lit.value = lexer.string_value(cur_);
  lit.raw = source_slice(cur_.start, cur_.end);
  lit.lone_surrogates = cur_.lone_surrogates;
  advance();
  return lit;
}

Expression Parser::null_placeholder() {
  return {expr_tag::NullLiteral, make<NullLiteral>({0, 0})};
}

IdentifierReference* Parser::identifier_reference_at(Span span, std::string_view name) {
  auto* id = make<IdentifierReference>(span);
  id->name = name;
  return id;
}

Expression Parser::fatal_expression(DiagPtr d) {
  set_fatal_error(std::move(d));
  return null_placeholder();
}

// ---- error handler ----

void Parser::set_fatal_error(DiagPtr d) {
  // Later errors are mostly results of the first, so the slot is written once. The error count
  // stored with it tells how many ordinary errors came before.
  if (fatal_) return;
  fatal_ = std::move(d);
  fatal_error_count_ = errors.size();
  lexer.jump_to_end();
}

void Parser::expect_failed(TokenKind k) {
  set_fatal_error(diagnostic_expected_token_found(token_kind_text(k), token_kind_text(cur_.kind), cur_span()));
}

namespace {

// A conflict marker: seven equal bytes of < = > or | at the start of a line.
char marker_at(const Token& t, std::string_view source) {
  // A marker counts only at the start of the text or of a line, so a run of operators inside a
  // line is left alone.
  if (t.start != 0 && !t.is_on_new_line) return 0;
  if (source.size() - t.start < 7) return 0;
  char c = source[t.start];
  if (c != '<' && c != '=' && c != '>' && c != '|') return 0;
  for (int i = 1; i < 7; ++i) {
    if (source[t.start + i] != c) return 0;
  }
  return c;
}

}  // namespace

void Parser::unexpected_token_error() {
  // At these two kinds the lexer's own last error names the cause better than an unexpected token
  // would.
  if ((at(TokenKind::Eof) || at(TokenKind::Undetermined)) && !lexer.errors.empty()) {
    set_fatal_error(lexer.take_last_error());
    return;
  }
  std::string_view text = lexer.text();
  if (marker_at(cur_, text)) {
    Span start = {cur_.start, cur_.start + 7};
    std::optional<Span> separator, end;
    // The scan for the other markers runs over code that may be broken, so its errors have to be
    // undone.
    ParserSnapshot s = snapshot();
    for (;;) {
      advance();
      if (at(TokenKind::Eof)) break;
      char m = marker_at(cur_, text);
      if (m == '=' && !separator) {
        separator = Span{cur_.start, cur_.start + 7};
      } else if (m == '>') {
        end = Span{cur_.start, cur_.start + 7};
        break;
      }
    }
    // Has to come before set_fatal_error: restore overwrites the fatal slot and the lexer position
    // with the saved ones.
    restore(std::move(s));
    set_fatal_error(diagnostic_merge_conflict_marker(start, separator, end));
    return;
  }
  set_fatal_error(diagnostic_unexpected_token(cur_span()));
}

}  // namespace kelvo::azu
