// String literals, escape sequences, template pieces and regular-expression
// literals.
#include "kelvo-safe/azu/azu_parser/lexer/lexer.h"

namespace kelvo::azu {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// Yields 0 to 15, or -1 for other values. The negative value peek_byte gives at the end of input
// also maps to -1, so callers need no separate end check.
int hex_digit(int b) {
  return (b >= '0' && b <= '9') ? b - '0' : (b >= 'a' && b <= 'f') ? b - 'a' + 10 : (b >= 'A' && b <= 'F') ? b - 'A' + 10 : -1;
}
// Writes one UTF-16 unit that UTF-8 cannot hold as U+FFFD plus four lowercase hex digits, high
// nibble first: 0xD800 becomes U+FFFD followed by "d800".
void append_unit_escape(std::string& buffer, uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  buffer += kReplacement;
  for (int shift = 12; shift >= 0; shift -= 4) buffer += kHex[(unit >> shift) & 0xF];
}
}  // namespace

// Switches the token to the marked form, in which U+FFFD introduces four hex digits. Text gathered
// so far may hold genuine U+FFFD characters, which would now read as markers, so each is rewritten
// as U+FFFD plus "fffd". This must run once, before the first surrogate is appended: a second pass
// would turn the marker for d800 into U+FFFD, "fffd", "d800".
void Lexer::mark_lone_surrogates(std::string& buffer) {
  token_.lone_surrogates = true;
  std::string out;
  out.reserve(buffer.size() + 8);
  size_t i = 0;
  while (i < buffer.size()) {
    if (buffer.compare(i, 3, kReplacement) == 0) {
      out += kReplacement;
      out += "fffd";
      i += 3;
    } else {
      out += buffer[i++];
    }
  }
  buffer.swap(out);
}

void Lexer::append_code_point(std::string& buffer, uint32_t cp) {
  // Once the token is in marked form, a genuine U+FFFD coming from an escape needs its own "fffd"
  // suffix to stay distinct from a surrogate marker.
  if (cp == 0xFFFD && token_.lone_surrogates) {
    buffer += kReplacement;
    buffer += "fffd";
    return;
  }
  append_utf8(buffer, cp);
}

// The backslash has been consumed. Returns false for an invalid escape.
bool Lexer::read_escape(std::string& buffer, bool in_template) {
  if (source_.at_end()) {
    error(diagnostic_unterminated_string({token_.start, static_cast<uint32_t>(source_.position())}));
    return true;
  }
  uint32_t c = source_.next_char();
  switch (c) {
    // A backslash before a line terminator is a line continuation and adds nothing to the value.
    // CR LF counts as one terminator, so the LF is consumed too; left behind, it would end a
    // quoted string as unterminated.
    case '\n':
    case 0x2028:
    case 0x2029:
      return true;
    case '\r':
      if (source_.peek_byte() == '\n') source_.advance(1);
      return true;
    case 'b': buffer += '\b'; return true;
    case 'f': buffer += '\f'; return true;
    case 'n': buffer += '\n'; return true;
    case 'r': buffer += '\r'; return true;
    case 't': buffer += '\t'; return true;
    case 'v': buffer += '\v'; return true;
    case 'x': {
      // Digits are consumed one at a time, so on failure the position stands after the last good
      // one. For \x4g the caller's diagnostic covers \x4 and the g is read as ordinary text.
      int h1 = hex_digit(source_.peek_byte());
      if (h1 < 0) return false;
      source_.advance(1);
      int h2 = hex_digit(source_.peek_byte());
      if (h2 < 0) return false;
      source_.advance(1);
      append_code_point(buffer, static_cast<uint32_t>(h1 * 16 + h2));
      return true;
    }
    case 'u': {
      bool lone = false;
      auto cp = read_unicode_escape(true, &lone);
      if (!cp) return false;
      if (lone) {
        // The earlier text is converted before the new marker is added; the flag test keeps later
        // surrogates in the same token from converting it again.
        if (!token_.lone_surrogates) mark_lone_surrogates(buffer);
        append_unit_escape(buffer, *cp);
      } else {
        append_code_point(buffer, *cp);
      }
      return true;
    }
    default:
      break;
  }
  if (c >= '0' && c <= '9') {
    int next = source_.peek_byte();
    bool next_digit = next >= '0' && next <= '9';
    // A \0 with no digit after it is NUL and is valid in templates too. The remaining digit
    // escapes are legacy forms, refused in templates and decoded below for strings.
    if (c == '0' && !next_digit) {
      buffer += '\0';
      return true;
    }
    if (in_template) {
      if (c == '0') source_.advance(1);
      return false;
    }
    // \8 and \9 are not octal and stand for the digit itself.
    if (c >= '8') {
      buffer += static_cast<char>(c);
      return true;
    }
    uint32_t v = c - '0';
    if (next >= '0' && next <= '7') {
      source_.advance(1);
      uint32_t first = v;
      v = v * 8 + static_cast<uint32_t>(next - '0');
      int third = source_.peek_byte();
      // A third digit is taken only when the first is 0 to 3, which caps the value at 255. \101
      // gives 1, then 8, then 65, the letter A; \400 stops at \40, a space, and leaves the last 0
      // as text.
      if (first <= 3 && third >= '0' && third <= '7') {
        source_.advance(1);
        v = v * 8 + static_cast<uint32_t>(third - '0');
      }
    }
    append_code_point(buffer, v);
    return true;
  }
  // An escape with no special meaning stands for the character itself, which covers quotes, the
  // backslash and the backtick.
  append_code_point(buffer, c);
  return true;
}

// Expects the position on the opening quote. A first pass looks for the closing quote without
// copying; a string with no backslash returns from there with nothing stored, since its value is
// the source slice. The first backslash moves to a second pass that builds the decoded value.
TokenKind Lexer::scan_string(uint8_t quote) {
  source_.advance(1);
  size_t content_start = source_.position();
  for (;;) {
    int b = source_.peek_byte();
    if (b < 0) {
      error(diagnostic_unterminated_string({token_.start, static_cast<uint32_t>(source_.position())}));
      return TokenKind::Undetermined;
    }
    if (b == quote) {
      source_.advance(1);
      return TokenKind::Str;
    }
    // Just LF and CR end the string early; U+2028 and U+2029 are allowed inside quotes and pass as
    // ordinary bytes.
    if (b == '\n' || b == '\r') {
      source_.advance(1);
      error(diagnostic_unterminated_string({token_.start, static_cast<uint32_t>(source_.position())}));
      return TokenKind::Undetermined;
    }
    if (b == '\\') break;
    source_.advance(1);
  }
  // Cooked scan.
  std::string buffer(source_.slice(content_start, source_.position()));
  buffer.reserve(std::max<size_t>(16, buffer.size() * 2));
  for (;;) {
    // Each round starts on a backslash, left there by the first pass or by the inner loop. Its
    // offset is kept so that an invalid escape can be reported from the backslash on; scanning
    // then continues and the token may still become a Str.
    size_t backslash = source_.position();
    source_.advance(1);
    if (!read_escape(buffer, false)) {
      error(diagnostic_invalid_escape_sequence({static_cast<uint32_t>(backslash), static_cast<uint32_t>(source_.position())}));
    }
    // Plain text between escapes is copied as one run, flushed at the next backslash or the
    // closing quote.
    size_t run = source_.position();
    for (;;) {
      int b = source_.peek_byte();
      if (b < 0) {
        error(diagnostic_unterminated_string({token_.start, static_cast<uint32_t>(source_.position())}));
        return TokenKind::Undetermined;
      }
      if (b == quote) {
        buffer += source_.slice(run, source_.position());
        source_.advance(1);
        // The decoded text is filed under the token's start offset, and the escaped flag marks
        // that such an entry exists.
        escaped_strings_[token_.start] = strings_.store(std::move(buffer));
        token_.escaped = true;
        return TokenKind::Str;
      }
      if (b == '\\') {
        buffer += source_.slice(run, source_.position());
        break;
      }
      if (b == '\n' || b == '\r') {
        source_.advance(1);
        error(diagnostic_unterminated_string({token_.start, static_cast<uint32_t>(source_.position())}));
        return TokenKind::Undetermined;
      }
      // 0xEF is the first byte of U+FFFD in UTF-8, so other lead bytes need no decoding here. In
      // marked form a literal U+FFFD gets the "fffd" suffix, and the run restarts after it so that
      // the character is not copied twice.
      if (b == 0xEF) {
        size_t at = source_.position();
        uint32_t c = source_.next_char();
        if (c == 0xFFFD && token_.lone_surrogates) {
          buffer += source_.slice(run, source_.position());
          buffer += "fffd";
          run = source_.position();
        }
        (void)at;
        continue;
      }
      source_.advance(1);
    }
  }
}

// Scans from just after the opening backtick, or after the closing brace of a substitution when
// continuation is set, up to a backtick or the next ${. As with strings, a piece that needs no
// rewriting returns from the first loop with nothing stored.
TokenKind Lexer::scan_template_piece(bool continuation) {
  TokenKind done = continuation ? TokenKind::TemplateTail : TokenKind::NoSubstitutionTemplate;
  TokenKind open = continuation ? TokenKind::TemplateMiddle : TokenKind::TemplateHead;
  size_t content_start = source_.position();
  auto unterminated = [&] {
    source_.jump_to_end();
    error(diagnostic_unterminated_string({token_.start, static_cast<uint32_t>(source_.position())}));
    return TokenKind::Undetermined;
  };
  for (;;) {
    int b = source_.peek_byte();
    if (b < 0) return unterminated();
    if (b == '`') {
      source_.advance(1);
      return done;
    }
    if (b == '$' && source_.peek_byte_at(1) == '{') {
      source_.advance(2);
      return open;
    }
    // CR leaves the fast path as well as the backslash, because the cooked value must have CR and
    // CR LF turned into LF.
    if (b == '\\' || b == '\r') break;
    source_.advance(1);
  }
  std::string buffer(source_.slice(content_start, source_.position()));
  buffer.reserve(std::max<size_t>(16, buffer.size() * 2));
  bool valid = true;
  size_t run = source_.position();
  for (;;) {
    int b = source_.peek_byte();
    if (b < 0) return unterminated();
    if (b == '`' || (b == '$' && source_.peek_byte_at(1) == '{')) {
      buffer += source_.slice(run, source_.position());
      source_.advance(b == '`' ? 1 : 2);
      std::string_view stored = strings_.store(std::move(buffer));
      // Unlike in a quoted string, a bad escape is not reported here. It leaves an empty optional
      // in place of the cooked text, because a tagged template may legally contain one.
      escaped_templates_[token_.start] = valid ? std::optional<std::string_view>(stored) : std::nullopt;
      token_.escaped = true;
      return b == '`' ? done : open;
    }
    if (b == '\r') {
      buffer += source_.slice(run, source_.position());
      source_.advance(1);
      if (source_.at_end()) return unterminated();
      // For CR LF the CR is dropped and the LF is copied with the following run; a lone CR gets an
      // explicit LF. Both "a\r\nb" and "a\rb" therefore give "a\nb".
      if (source_.peek_byte() == '\n') {
        run = source_.position();  // the LF starts the next run
      } else {
        buffer += '\n';
        run = source_.position();
      }
      continue;
    }
    if (b == '\\') {
      buffer += source_.slice(run, source_.position());
      source_.advance(1);
      if (!read_escape(buffer, true)) valid = false;
      run = source_.position();
      continue;
    }
    if (b == 0xEF) {
      uint32_t c = source_.next_char();
      if (c == 0xFFFD && token_.lone_surrogates) {
        buffer += source_.slice(run, source_.position());
        buffer += "fffd";
        run = source_.position();
      }
      continue;
    }
    source_.advance(1);
  }
}

// A closing brace is first lexed as RCurly, since the lexer cannot tell that it ends a
// substitution. This goes back to just after the brace and rescans from there as template text;
// for another token kind it changes nothing.
std::optional<Token> Lexer::template_continuation(const Token& current) {
  if (current.kind != TokenKind::RCurly) return std::nullopt;
  token_ = Token();
  token_.start = current.start;
  token_.is_on_new_line = current.is_on_new_line;
  source_.set_position(current.start + 1);
  return finish(scan_template_piece(true));
}

// Rereads a token that began with a slash as a regular expression. Scanning restarts one byte
// after its start, so in /=a/ the equals sign becomes part of the pattern.
RegExpScan Lexer::rescan_regexp(const Token& current) {
  RegExpScan r;
  token_ = Token();
  token_.is_on_new_line = current.is_on_new_line;
  token_.start = current.start;
  source_.set_position(current.start + 1);
  bool in_class = false;
  bool terminated = false;
  for (;;) {
    uint32_t c = source_.peek_char();
    if (c == kEndOfInput) {
      error(diagnostic_unterminated_regexp({token_.start, static_cast<uint32_t>(source_.position())}));
      break;
    }
    source_.next_char();
    if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) {
      error(diagnostic_unterminated_regexp({token_.start, static_cast<uint32_t>(source_.position())}));
      source_.jump_to_end();
      break;
    }
    // The escaped character is skipped, so \/ does not end the pattern and \[ does not open a
    // class.
    if (c == '\\') {
      uint32_t n = source_.peek_char();
      if (n == kEndOfInput) continue;
      if (n == '\n' || n == '\r' || n == 0x2028 || n == 0x2029) continue;  // reported next round
      source_.next_char();
      continue;
    }
    // A slash inside a class is plain text, so /[/]/ ends at its third slash. This is a flag and
    // not a depth: the first unescaped ] closes the class.
    if (c == '[') {
      in_class = true;
    } else if (c == ']') {
      in_class = false;
    } else if (c == '/' && !in_class) {
      terminated = true;
      break;
    }
  }
  // When the pattern is terminated this offset lies just past the closing slash: 4 for /ab/g at
  // offset 0, where the flags begin.
  r.pattern_end = static_cast<uint32_t>(source_.position());
  if (terminated) {
    for (;;) {
      int b = source_.peek_byte();
      bool word = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '$' || b == '_';
      if (!word) break;
      uint8_t bit = 0;
      switch (b) {
        case 'g': bit = regexp_flag::G; break;
        case 'i': bit = regexp_flag::I; break;
        case 'm': bit = regexp_flag::M; break;
        case 's': bit = regexp_flag::S; break;
        case 'u': bit = regexp_flag::U; break;
        case 'y': bit = regexp_flag::Y; break;
        case 'd': bit = regexp_flag::D; break;
        case 'v': bit = regexp_flag::V; break;
        default: break;
      }
      uint32_t at = static_cast<uint32_t>(source_.position());
      std::string_view flag = source_.slice(at, at + 1);
      // Unknown and repeated flags are reported but still consumed, so they stay within the token.
      // For /a/gg1 the second g and the 1 get diagnostics and the result holds just G.
      if (bit == 0) {
        error(diagnostic_regexp_unexpected_flag(flag, {at, at + 1}));
      } else if (r.flags & bit) {
        error(diagnostic_regexp_duplicate_flag(flag, {at, at + 1}));
      } else {
        r.flags |= bit;
      }
      source_.advance(1);
    }
  }
  r.token = finish(TokenKind::RegExp);
  return r;
}

}  // namespace kelvo::azu
