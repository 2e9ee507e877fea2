// Token dispatch, whitespace, line terminators, comments, punctuators,
// snapshots and the interrupt poll.
#include "kelvo-safe/azu/azu_parser/lexer/lexer.h"

#include "kelvo-safe/azu/azu_parser/lexer/unicode.h"
#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo::azu {

// ---- Source ----

size_t Source::char_len() const {
  // At the end this still reports 1, so code that needs a real character has to test for the end
  // first, as peek_char and separator_error do.
  if (pos_ >= len_) return 1;
  uint8_t b = text_[pos_];
  size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // A sequence cut off by the end of the text is clipped to the bytes that remain, so the loop in
  // peek_char does not read past the buffer.
  return pos_ + n <= len_ ? n : len_ - pos_;
}

uint32_t Source::peek_char() const {
  // The sentinel lies one above the largest code point, 0x10FFFF, so it cannot be mistaken for a
  // decoded character.
  if (pos_ >= len_) return kEndOfInput;
  uint8_t b = text_[pos_];
  if (b < 0x80) return b;
  size_t n = char_len();
  uint32_t cp = b < 0xE0 ? (b & 0x1F) : b < 0xF0 ? (b & 0x0F) : (b & 0x07);
  // Each continuation byte adds six bits. The bytes E2 80 A8 start as 2, become 0x80 after the
  // second byte and 0x2028 after the third.
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (text_[pos_ + k] & 0x3F);
  return cp;
}

uint32_t Source::next_char() {
  uint32_t cp = peek_char();
  // advance has no bounds check, so the cursor must stay put at the end; repeated calls then keep
  // returning the sentinel.
  if (cp != kEndOfInput) pos_ += char_len();
  return cp;
}

void Source::set_position(size_t pos) {
  // Bytes of the form 10xxxxxx continue a character, and decoding from one would misread it. The
  // end offset itself is accepted, because jump_to_end leaves the cursor there and a snapshot may
  // hold it.
  if (pos > len_ || (pos < len_ && (text_[pos] & 0xC0) == 0x80)) {
    kelvo::fatal("Offset is not on a UTF-8 character boundary");
  }
  pos_ = pos;
}

void append_utf8(std::string& out, uint32_t cp) { kelvo::wtf8_push_code_point(out, cp); }

// ---- Lexer ----

Lexer::Lexer(std::string_view source, uint8_t goal, StringArena& strings, InterruptHook interrupt)
    : source_(reinterpret_cast<const uint8_t*>(source.data()), source.size()),
      goal_(goal),
      strings_(strings),
      interrupt_(interrupt) {}

std::string_view Lexer::char_text_at(size_t pos) const {
  Source s = source_;
  s.set_position(pos);
  return source_.slice(pos, pos + s.char_len());
}

// Closes the token under construction. The trivia builder has to see it before the reset, since
// pending comments attach to its start. Clearing token_ only here lets is_on_new_line build up
// across skipped trivia and then start afresh for the following token.
Token Lexer::finish(TokenKind kind) {
  token_.kind = kind;
  token_.end = static_cast<uint32_t>(source_.position());
  if (kind == TokenKind::Eof) {
    // An empty span where the scan stopped (the end of the text).
    token_.start = token_.end;
    token_.escaped = token_.lone_surrogates = token_.has_separator = false;
  }
  trivia.handle_token(token_);
  Token out = token_;
  token_ = Token();
  ++tokens_handed_;
  return out;
}

// Loops until a scanner returns something other than Skip. The start is overwritten on every pass,
// while a newline flag set by skipped trivia stays in token_. For a line feed, two spaces and a
// name, the token starts at offset 3 with is_on_new_line set.
TokenKind Lexer::read_token_kind() {
  trivia.start_token();
  for (;;) {
    if (source_.at_end()) {
      token_.start = static_cast<uint32_t>(source_.position());
      return TokenKind::Eof;
    }
    if (source_.peek_byte() == ' ') {
      source_.advance(1);
      continue;
    }
    token_.start = static_cast<uint32_t>(source_.position());
    int b = source_.peek_byte();
    TokenKind kind;
    switch (b) {
      case '\t':
        source_.advance(1);
        kind = TokenKind::Skip;
        break;
      case '\n':
      case '\r':
        kind = scan_line_terminator();
        break;
      case 0x0B:
      case 0x0C:
        source_.advance(1);
        trivia.irregular_whitespaces.push_back({token_.start, token_.start + 1});
        kind = TokenKind::Skip;
        break;
      case '"':
      case '\'':
        kind = scan_string(static_cast<uint8_t>(b));
        break;
      case '#':
        kind = scan_private_identifier();
        break;
      case '\\':
        kind = scan_escaped_identifier(std::string(), true, false);
        break;
      case '`':
        source_.advance(1);
        kind = scan_template_piece(false);
        break;
      case '0':
        kind = scan_number_zero();
        break;
      default:
        if (b >= '1' && b <= '9') {
          kind = scan_decimal();
        } else if (b == '$' || b == '_' || (b >= 'A' && b <= 'Z')) {
          kind = scan_identifier(false);
        } else if (b >= 'a' && b <= 'z') {
          bool keyword_letter = !(b == 'h' || b == 'j' || b == 'q' || b == 'x' || b == 'z');
          kind = scan_identifier(keyword_letter);
        } else if (b >= 0xC2 && b <= 0xF4) {
          // In well-formed UTF-8 only 0xC2 to 0xF4 can lead a multi-byte character. Stray
          // continuation bytes, 0xC0, 0xC1 and anything from 0xF5 up reach the fatal branch below.
          kind = scan_non_ascii();
        } else if (b >= 0x80) {
          kelvo::fatal("source text is not valid UTF-8");
        } else if (b < 0x20 || b == 0x7F) {
          kind = scan_invalid_character();
        } else {
          kind = scan_punctuator(b);
        }
    }
    if (kind != TokenKind::Skip) return kind;
  }
}

Token Lexer::first_token() { return finish(read_token_kind()); }

Token Lexer::next_token() {
  // A poll falls due after 4096 tokens or 65536 bytes, whichever comes first, so a few very long
  // tokens cannot put it off. It runs before the scan: if the host stops the parse, the token
  // returned by this same call is already Eof.
  --interrupt_countdown_;
  if (interrupt_countdown_ == 0 || interrupt_threshold_ <= static_cast<uint32_t>(source_.position())) {
    poll_interrupt();
  }
  return finish(read_token_kind());
}

Token Lexer::hashbang_token() {
  token_.start = 0;
  source_.set_position(2);
  for (;;) {
    uint32_t c = source_.peek_char();
    // The line break is left unread, so the next scan sees it and flags the following token as
    // being on a new line.
    if (c == kEndOfInput || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) break;
    source_.next_char();
  }
  return finish(TokenKind::HashbangComment);
}

void Lexer::poll_interrupt() {
  interrupt_countdown_ = 4096;
  uint32_t pos = static_cast<uint32_t>(source_.position());
  // From 4294901760 on, adding 65536 would wrap the 32-bit threshold to 0 or just above and make
  // each later token poll, so it is pinned to the maximum.
  interrupt_threshold_ = pos >= 4294901760u ? 4294967295u : pos + 65536;
  if (!interrupted_) {
    if (!interrupt_.ops || !interrupt_.ops->call) return;
    ++interrupt_calls;
    if (!interrupt_.ops->call(interrupt_.ctx)) return;
    interrupted_ = true;
  }
  // Once interrupted, the host is not asked again. A countdown of 1 brings every later next_token
  // back here, which sends the cursor to the end again even if restore has moved it back in
  // between.
  interrupt_countdown_ = 1;
  source_.jump_to_end();
}

// Reads one token and rewinds. Comments found on the way stay recorded, and add_comment recognises
// them by their start when the real scan meets them again. The interrupt countdown is not rewound
// either.
Token Lexer::lookahead() {
  LexerSnapshot s = snapshot();
  Token t = next_token();
  restore(s);
  return t;
}

LexerSnapshot Lexer::snapshot() const {
  LexerSnapshot s;
  s.position = source_.position();
  s.token = token_;
  s.pure_comment = trivia.pure_comment;
  s.has_no_side_effects_comment = trivia.has_no_side_effects_comment;
  s.error_count = errors.size();
  // Only the lengths of the two lists are stored, so taking a snapshot does not copy any
  // diagnostics.
  s.undo_count = undo_.size();
  return s;
}

void Lexer::restore(const LexerSnapshot& s) {
  // Undo the take-overs since the snapshot, newest first, then drop the
  // errors appended since.
  while (undo_.size() > s.undo_count) {
    Undo& u = undo_.back();
    // Take errors A and B at the snapshot, B then taken over and C appended. The list is A, C and
    // the undo entry holds length 1, so it is cut to A and B is put back, giving A, B again.
    errors.resize(u.length_after_pop);
    errors.push_back(std::move(u.diagnostic));
    undo_.pop_back();
  }
  if (errors.size() > s.error_count) errors.resize(s.error_count);
  source_.set_position(s.position);
  token_ = s.token;
  trivia.pure_comment = s.pure_comment;
  trivia.has_no_side_effects_comment = s.has_no_side_effects_comment;
}

DiagPtr Lexer::take_last_error() {
  if (errors.empty()) return nullptr;
  DiagPtr last = std::move(errors.back());
  errors.pop_back();
  DiagPtr copy = last->clone();
  // The original goes to the undo list and the caller gets a clone, so restore can return the
  // diagnostic whatever the caller did with its copy. The length is read after the pop because
  // that is the size to cut back to.
  undo_.push_back({errors.size(), std::move(last)});
  return copy;
}

std::string_view Lexer::string_value(const Token& token) const {
  // Tested before the kind, because the source slice of an escaped token still contains its raw
  // escapes. Tokens without escapes are returned as views into the source, with quotes or the
  // leading # cut off.
  if (token.escaped) {
    auto it = escaped_strings_.find(token.start);
    if (it == escaped_strings_.end()) kelvo::fatal("escaped token has no cooked value");
    return it->second;
  }
  if (token.kind == TokenKind::Str) return source_.slice(token.start + 1, token.end - 1);
  if (token.kind == TokenKind::PrivateIdentifier) return source_.slice(token.start + 1, token.end);
  return source_.slice(token.start, token.end);
}

std::optional<std::string_view> Lexer::template_cooked(uint32_t start) const {
  auto it = escaped_templates_.find(start);
  // An empty result covers two cases, no entry for this start and an entry recorded without text;
  // the caller cannot tell them apart here.
  if (it == escaped_templates_.end()) return std::nullopt;
  return it->second;
}

// ---- whitespace, line terminators, comments ----

TokenKind Lexer::scan_line_terminator() {
  source_.advance(1);
  token_.is_on_new_line = true;
  trivia.handle_newline();
  for (int b = source_.peek_byte(); b == '\t' || b == '\n' || b == '\r' || b == ' '; b = source_.peek_byte()) {
    // A CRLF pair reports two newlines. The second call finds the same state and sets the same
    // flags, so the pair counts as one break.
    if (b == '\n' || b == '\r') trivia.handle_newline();
    source_.advance(1);
  }
  return TokenKind::Skip;
}

// The opener's start is passed in because the caller has already moved past part or all of it. The
// loop may run over the rest of an opener, since none contains a line break.
TokenKind Lexer::scan_line_comment(size_t opener_start) {
  for (;;) {
    uint32_t c = source_.peek_char();
    if (c == kEndOfInput) {
      trivia.add_comment({{static_cast<uint32_t>(opener_start), static_cast<uint32_t>(source_.position())}},
                         text());
      return TokenKind::Skip;
    }
    if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) {
      trivia.add_comment({{static_cast<uint32_t>(opener_start), static_cast<uint32_t>(source_.position())}},
                         text());
      if (c == '\n' || c == '\r') {
        // Left to the line-terminator handler so the trivia sees the newline.
        return TokenKind::Skip;
      }
      // Both separators take three bytes in UTF-8. They are consumed here, so the newline flag has
      // to be set here as well; the comment's span already ends before them.
      source_.advance(3);
      token_.is_on_new_line = true;
      return TokenKind::Skip;
    }
    source_.next_char();
  }
}

TokenKind Lexer::scan_block_comment() {
  size_t start = source_.position();
  // Skipping both opener bytes first keeps the star from serving twice: slash, star, slash does
  // not close itself.
  source_.advance(2);
  bool multiline = false;
  for (;;) {
    int b = source_.peek_byte();
    if (b < 0) {
      error(diagnostic_unterminated_multiline_comment({static_cast<uint32_t>(start), static_cast<uint32_t>(source_.position())}));
      return TokenKind::Eof;
    }
    // Comparing single bytes is enough, because every byte of a multi-byte UTF-8 character is 0x80
    // or above and cannot look like a star, a slash or a line break.
    if (b == '*' && source_.peek_byte_at(1) == '/') {
      source_.advance(2);
      Comment c;
      c.span = {static_cast<uint32_t>(start), static_cast<uint32_t>(source_.position())};
      c.kind = multiline ? CommentKind::BlockMultiline : CommentKind::BlockOneLine;
      trivia.add_comment(c, text());
      return TokenKind::Skip;
    }
    if (b == '\n' || b == '\r') {
      multiline = true;
      token_.is_on_new_line = true;
      source_.advance(1);
      continue;
    }
    uint32_t c = source_.next_char();
    // These two put the next token on a new line but leave the comment's kind unchanged; only a
    // line feed or carriage return makes it multiline.
    if (c == 0x2028 || c == 0x2029) token_.is_on_new_line = true;
  }
}

TokenKind Lexer::scan_invalid_character() {
  size_t start = source_.position();
  // One whole character is consumed, so the scan moves on, and the result is a token rather than
  // Skip, which lets the parser see where it stood.
  source_.next_char();
  error(diagnostic_invalid_character(source_.slice(start, source_.position()),
                                     {static_cast<uint32_t>(start), static_cast<uint32_t>(source_.position())}));
  return TokenKind::Undetermined;
}

TokenKind Lexer::scan_non_ascii() {
  uint32_t c = source_.peek_char();
  size_t start = source_.position();
  // A replacement character outside strings, comments and other tokens is taken as the sign of a
  // binary file, and the rest of the text is dropped instead of yielding an error per character.
  if (c == 0xFFFD) {
    error(diagnostic_binary_file());
    source_.jump_to_end();
    return TokenKind::Eof;
  }
  if (is_id_start(c)) return scan_identifier(false);
  if (is_irregular_whitespace(c)) {
    source_.next_char();
    trivia.irregular_whitespaces.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(source_.position())});
    return TokenKind::Skip;
  }
  if (c == 0x2028 || c == 0x2029) {
    source_.next_char();
    token_.is_on_new_line = true;
    trivia.irregular_whitespaces.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(source_.position())});
    return TokenKind::Skip;
  }
  return scan_invalid_character();
}

// ---- punctuators ----

TokenKind Lexer::scan_punctuator(int b) {
  size_t start = source_.position();
  source_.advance(1);
  // Consumes the byte only on a match, so the nested calls take the longest operator: for "!=="
  // the first call eats one = and the second the other, while "!=" stops after one.
  auto next_is = [&](int c) {
    if (source_.peek_byte() == c) {
      source_.advance(1);
      return true;
    }
    return false;
  };
  using K = TokenKind;
  switch (b) {
    case '!':
      if (next_is('=')) return next_is('=') ? K::Neq2 : K::Neq;
      return K::Bang;
    case '%': return next_is('=') ? K::PercentEq : K::Percent;
    case '&':
      if (next_is('&')) return next_is('=') ? K::Amp2Eq : K::Amp2;
      return next_is('=') ? K::AmpEq : K::Amp;
    case '*':
      if (next_is('*')) return next_is('=') ? K::Star2Eq : K::Star2;
      return next_is('=') ? K::StarEq : K::Star;
    case '+':
      if (next_is('+')) return K::Plus2;
      return next_is('=') ? K::PlusEq : K::Plus;
    case '=':
      if (next_is('=')) return next_is('=') ? K::Eq3 : K::Eq2;
      return next_is('>') ? K::Arrow : K::Eq;
    case '?':
      if (next_is('?')) return next_is('=') ? K::Question2Eq : K::Question2;
      if (source_.peek_byte() == '.') {
        int after = source_.peek_byte_at(1);
        // With a digit after the dot this is a conditional followed by a fraction: "a?.5:1" reads
        // as a, ?, .5, :, 1. Otherwise only the dot remains to be consumed.
        if (!(after >= '0' && after <= '9')) {
          source_.advance(1);
          return K::QuestionDot;
        }
      }
      return K::Question;
    case '^': return next_is('=') ? K::CaretEq : K::Caret;
    case '|':
      if (next_is('|')) return next_is('=') ? K::Pipe2Eq : K::Pipe2;
      return next_is('=') ? K::PipeEq : K::Pipe;
    case '<':
      // With goal 1 the opener is an error at the start of a line, though the line is still
      // skipped as a comment. Elsewhere on a line only the < is taken, so "x<!--y" reads as x, <,
      // !, --, y.
      if (source_.peek_byte() == '!' && source_.peek_byte_at(1) == '-' && source_.peek_byte_at(2) == '-') {
        if (goal_ != 1) return scan_line_comment(start);
        if (token_.is_on_new_line) {
          error(diagnostic_html_comment_in_module({static_cast<uint32_t>(start), static_cast<uint32_t>(start + 4)}));
          return scan_line_comment(start);
        }
        return K::LAngle;
      }
      if (next_is('<')) return next_is('=') ? K::ShiftLeftEq : K::ShiftLeft;
      return next_is('=') ? K::LtEq : K::LAngle;
    case '-':
      if (next_is('-')) {
        // The closing form counts as a comment only where nothing precedes it on the line;
        // otherwise "a-->b" reads as a, --, >, b. The token count covers the first token, which
        // has no line break before it.
        bool line_start = token_.is_on_new_line || tokens_handed_ == 0;
        if (line_start && goal_ != 1 && source_.peek_byte() == '>') return scan_line_comment(start);
        return K::Minus2;
      }
      return next_is('=') ? K::MinusEq : K::Minus;
    case '/':
      if (source_.peek_byte() == '/') {
        source_.advance(1);
        return scan_line_comment(start);
      }
      if (source_.peek_byte() == '*') {
        // scan_block_comment takes the comment's start from the cursor, so the cursor goes back to
        // the slash.
        source_.set_position(start);
        return scan_block_comment();
      }
      return next_is('=') ? K::SlashEq : K::Slash;
    case '.': {
      int n = source_.peek_byte();
      if (n >= '0' && n <= '9') {
        return scan_fraction();
      }
      // Two dots alone are not an operator; they come out as two separate Dot tokens.
      if (n == '.' && source_.peek_byte_at(1) == '.') {
        source_.advance(2);
        return K::Dot3;
      }
      return K::Dot;
    }
    // A > is never joined with what follows, so nested type arguments can be closed one by one.
    // Where an operator is wanted, rescan_right_angle builds the longer token.
    case '>': return K::RAngle;
    case '(': return K::LParen;
    case ')': return K::RParen;
    case '[': return K::LBrack;
    case ']': return K::RBrack;
    case '{': return K::LCurly;
    case '}': return K::RCurly;
    case ',': return K::Comma;
    case ':': return K::Colon;
    case ';': return K::Semicolon;
    case '~': return K::Tilde;
    case '@': return K::At;
    default:
      source_.set_position(start);
      return scan_invalid_character();
  }
}

Token Lexer::rescan_right_angle(const Token& current) {
  // Starting from the old token keeps its start and newline flag. The cursor goes just past the
  // first >, then the longest match wins: ">>>=" passes through the second and third > and ends as
  // ShiftRight3Eq.
  token_ = current;
  source_.set_position(current.start + 1);
  TokenKind kind = TokenKind::RAngle;
  if (source_.peek_byte() == '=') {
    source_.advance(1);
    kind = TokenKind::GtEq;
  } else if (source_.peek_byte() == '>') {
    source_.advance(1);
    if (source_.peek_byte() == '=') {
      source_.advance(1);
      kind = TokenKind::ShiftRightEq;
    } else if (source_.peek_byte() == '>') {
      source_.advance(1);
      if (source_.peek_byte() == '=') {
        source_.advance(1);
        kind = TokenKind::ShiftRight3Eq;
      } else {
        kind = TokenKind::ShiftRight3;
      }
    } else {
      kind = TokenKind::ShiftRight;
    }
  }
  return finish(kind);
}

Token Lexer::rescan_left_angle(const Token& current) {
  token_ = current;
  // For "<<" at offset 10 the result spans 10 to 11, and the next token starts at the second <.
  source_.set_position(current.start + 1);
  return finish(TokenKind::LAngle);
}

// ---- markup ----

Token Lexer::jsx_child(uint32_t from) {
  // Reads without read_token_kind, because blanks and comment openers between tags are plain text
  // here. The offset must lie on a character boundary.
  trivia.start_token();
  source_.set_position(from);
  token_ = Token();
  token_.start = from;
  if (source_.at_end()) return finish(TokenKind::Eof);
  int b = source_.peek_byte();
  if (b == '<' || b == '{') {
    source_.advance(1);
    return finish(b == '<' ? TokenKind::LAngle : TokenKind::LCurly);
  }
  while (!source_.at_end()) {
    b = source_.peek_byte();
    if (b == '<' || b == '{') break;
    if (b == '>' || b == '}') {
      uint32_t at = static_cast<uint32_t>(source_.position());
      errors.push_back(diagnostic_jsx_unexpected_token(b == '>' ? ">" : "}", b == '>' ? "gt" : "rbrace", {at, at}));
      source_.jump_to_end();
      return finish(TokenKind::Eof);
    }
    source_.next_char();
  }
  // The text is not empty: the end, < and { were handled before the loop, so at least one
  // character was consumed.
  return finish(TokenKind::JSXText);
}

Token Lexer::jsx_attribute_value() {
  // The probe moves a copy of the cursor. If no quote follows, next_token still starts from the
  // original place and records the skipped newlines as usual.
  Source s = source_;
  while (!s.at_end()) {
    int b = s.peek_byte();
    if (b != ' ' && b != '\t' && b != '\n' && b != '\r') break;
    s.advance(1);
  }
  int quote = s.peek_byte();
  if (quote != '"' && quote != '\'') return next_token();
  trivia.start_token();
  token_ = Token();
  token_.start = static_cast<uint32_t>(s.position());
  token_.is_on_new_line = false;
  // The value runs to the matching quote, across line breaks, and a backslash is an ordinary
  // character. With the escaped flag clear, string_value cuts it straight from the source.
  s.advance(1);
  while (!s.at_end() && s.peek_byte() != quote) s.next_char();
  if (s.at_end()) {
    errors.push_back(diagnostic_unterminated_string({token_.start, static_cast<uint32_t>(s.position())}));
    source_.jump_to_end();
    return finish(TokenKind::Eof);
  }
  s.advance(1);
  source_.set_position(s.position());
  return finish(TokenKind::Str);
}

Token Lexer::jsx_extend_name(const Token& current) {
  trivia.start_token();
  source_.set_position(current.end);
  token_ = current;
  while (!source_.at_end()) {
    uint32_t c = source_.peek_char();
    // For "data-id" the current token is "data"; the loop adds the hyphen and "id". Hyphens may
    // repeat or come last.
    if (c != '-' && !is_identifier_part(c)) break;
    source_.next_char();
  }
  return finish(TokenKind::Ident);
}

// ---- trivia ----

CommentAnnotation classify_comment(std::string_view t, CommentKind kind) {
  auto has_license = [&] {
    return t.size() > 8 && (t.find("@license") != std::string_view::npos || t.find("@preserve") != std::string_view::npos);
  };
  if (!t.empty() && t[0] == '!') return CommentAnnotation::License;
  if (kind != CommentKind::LineComment && !t.empty() && t[0] == '*') {
    // A body made only of stars is a decorative rule, not a doc block.
    if (t.find_first_not_of('*') == std::string_view::npos) return CommentAnnotation::Plain;
    return has_license() ? CommentAnnotation::DocBlockLicense : CommentAnnotation::DocBlock;
  }
  size_t i = t.find_first_not_of("\t\n\f\r ");
  std::string_view r = i == std::string_view::npos ? std::string_view() : t.substr(i);
  // The offset passed is 0 or 1 and the checks run only when r is not empty, so substr cannot
  // throw.
  auto starts = [&](std::string_view s, size_t at = 0) { return r.substr(at, s.size()) == s; };
  if (!r.empty()) {
    char c = r[0];
    if (c == '#' || c == '@') {
      if (starts("__PURE__", 1)) return CommentAnnotation::PureCall;
      if (starts("__NO_SIDE_EFFECTS__", 1)) return CommentAnnotation::SideEffectFree;
      if (c == '@') {
        if (starts("vite", 1)) return CommentAnnotation::ViteHint;
        if (starts("license", 1) || starts("preserve", 1)) return CommentAnnotation::License;
      }
    } else if (starts("v8 ignore") || starts("c8 ignore") || starts("node:coverage") || starts("istanbul ignore")) {
      return CommentAnnotation::CoverageHint;
    } else if (starts("webpack") && r.size() > 7 && r[7] >= 'A' && r[7] <= 'Z') {
      return CommentAnnotation::WebpackHint;
    }
  }
  return has_license() ? CommentAnnotation::License : CommentAnnotation::Plain;
}

void TriviaBuilder::add_comment(Comment c, std::string_view source) {
  // Line comments lose the two opener bytes, block comments the two closing bytes as well. A block
  // spanning 0 to 7 with the text " a " yields three bytes from offset 2.
  std::string_view body = c.kind == CommentKind::LineComment
                              ? source.substr(c.span.start + 2, c.span.end - c.span.start - 2)
                              : source.substr(c.span.start + 2, c.span.end - c.span.start - 4);
  if (source[c.span.start] == '<' || source[c.span.start] == '-') {
    // HTML-like comment lines: the opener is four or three bytes.
    size_t opener = source[c.span.start] == '<' ? 4 : 3;
    body = source.substr(c.span.start + opener, c.span.end - c.span.start - opener);
  }
  c.content = classify_comment(body, c.kind);
  if (c.content == CommentAnnotation::PureCall) pure_comment = static_cast<uint32_t>(comments.size());
  // Set ahead of the rewind check below, since start_token clears the flag and a second scan of
  // the same comment has to raise it again.
  if (c.content == CommentAnnotation::SideEffectFree) has_no_side_effects_comment = true;
  // Already recorded before a rewind.
  if (!comments.empty() && comments.back().span.start >= c.span.start) return;
  if (newline_before_comment) c.newlines |= comment_newlines::Leading;
  if (c.kind == CommentKind::LineComment) {
    c.newlines |= comment_newlines::Trailing;
    // A line comment on the same line as the previous token belongs to that token. Moving
    // processed past it, one more than the size because the push comes later, keeps handle_token
    // from attaching it to the next one. After = or ( it stays pending and goes to the value that
    // follows.
    if (!saw_newline && previous_kind != TokenKind::Eq && previous_kind != TokenKind::LParen) {
      processed = comments.size() + 1;
    }
    saw_newline = true;
    newline_before_comment = true;
  } else {
    newline_before_comment = false;
  }
  comments.push_back(c);
}

void TriviaBuilder::handle_newline() {
  if (processed < comments.size()) {
    comments.back().newlines |= comment_newlines::Trailing;
    // Only the first newline after a token settles pending comments as trailing. A block comment
    // on a line of its own comes after that newline, so it stays pending and is attached to the
    // next token.
    if (!saw_newline) processed = comments.size();
  }
  saw_newline = true;
  newline_before_comment = true;
}

void TriviaBuilder::handle_token(const Token& token) {
  previous_kind = token.kind;
  for (size_t i = processed; i < comments.size(); ++i) {
    // Whatever is still pending leads this token. Comments that already have an owner are left
    // alone.
    if (comments[i].attached_to == 0 && comments[i].position == CommentPosition::Trailing) {
      comments[i].attached_to = token.start;
      comments[i].position = CommentPosition::Leading;
    }
  }
  processed = comments.size();
  saw_newline = false;
  newline_before_comment = false;
}

}  // namespace kelvo::azu
