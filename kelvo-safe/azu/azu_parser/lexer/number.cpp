// Numeric literal scanning and the number / BigInt values of numeric tokens.
#include <charconv>
#include <cmath>

#include "kelvo-safe/numerus/radix.h"
#include "kelvo-safe/azu/azu_parser/lexer/lexer.h"
#include "kelvo-safe/azu/azu_parser/lexer/unicode.h"

namespace kelvo::azu {

namespace {
// Takes an int so that -1, the end of input, simply fails the test.
bool is_digit(int b) { return b >= '0' && b <= '9'; }
int digit_value(int b, int radix) {
  // Anything that is not a letter or digit, the end of input included, becomes 99, above every
  // radix used here. For radix 16, f gives 15 and passes, while g gives 16 and is refused.
  int v = (b >= '0' && b <= '9') ? b - '0' : (b >= 'a' && b <= 'z') ? b - 'a' + 10 : (b >= 'A' && b <= 'Z') ? b - 'A' + 10 : 99;
  return v < radix ? v : -1;
}
}  // namespace

void Lexer::separator_error() {
  uint32_t p = static_cast<uint32_t>(source_.position());
  // Also serves for missing digits after an exponent or radix prefix. The end is tested first
  // because char_text_at needs a character to show. The cursor is not moved.
  if (source_.at_end()) {
    error(diagnostic_unexpected_end({p, p}));
  } else {
    error(diagnostic_invalid_character(char_text_at(p), {p, p}));
  }
}

// Decimal digits with separators; false when a separator error ended the run.
bool Lexer::decimal_digits() {
  for (;;) {
    int b = source_.peek_byte();
    if (is_digit(b)) {
      source_.advance(1);
    } else if (b == '_') {
      token_.has_separator = true;
      source_.advance(1);
      // Each underscore needs a digit right after it, so "1_" and "1__0" fail here. An underscore
      // at the very start of the run would pass, so callers check the first byte themselves.
      if (!is_digit(source_.peek_byte())) {
        separator_error();
        return false;
      }
    } else {
      return true;
    }
  }
}

TokenKind Lexer::scan_exponent() {
  // At 'e' or 'E'.
  source_.advance(1);
  TokenKind kind = TokenKind::PositiveExponential;
  if (source_.peek_byte() == '-') {
    kind = TokenKind::NegativeExponential;
    source_.advance(1);
  } else if (source_.peek_byte() == '+') {
    source_.advance(1);
  }
  // Covers "1e", "1e+" and "1e_5". The kind is returned all the same, and the caller goes on to
  // after_number.
  if (!is_digit(source_.peek_byte())) {
    separator_error();
    return kind;
  }
  // The result can be dropped: a separator error is already recorded and the kind does not depend
  // on it.
  decimal_digits();
  return kind;
}

TokenKind Lexer::scan_fraction() {
  // After the '.'.
  if (is_digit(source_.peek_byte())) {
    // Digits after the dot are optional, so "1." and "1.e5" both pass; only an underscore directly
    // after the dot is an error.
    if (!decimal_digits()) return after_number(TokenKind::Float);
  } else if (source_.peek_byte() == '_') {
    separator_error();
    return after_number(TokenKind::Float);
  }
  int b = source_.peek_byte();
  // The exponent's kind is discarded, so "1.5e3" stays Float, while "1e3" from scan_decimal is
  // PositiveExponential.
  if (b == 'e' || b == 'E') scan_exponent();
  return after_number(TokenKind::Float);
}

TokenKind Lexer::scan_decimal() {
  if (!decimal_digits()) return after_number(TokenKind::Decimal);
  int b = source_.peek_byte();
  if (b == '.') {
    source_.advance(1);
    return scan_fraction();
  }
  if (b == 'e' || b == 'E') return after_number(scan_exponent());
  // The suffix is accepted only right after the integer digits. In "1.5n" it is left for
  // after_number, which rejects it.
  if (b == 'n') {
    source_.advance(1);
    return after_number(TokenKind::DecimalBigInt);
  }
  return after_number(TokenKind::Decimal);
}

TokenKind Lexer::scan_number_zero() {
  source_.advance(1);
  int b = source_.peek_byte();
  switch (b) {
    case 'b': case 'B': source_.advance(1); return scan_radix(2, TokenKind::Binary, TokenKind::BinaryBigInt);
    case 'o': case 'O': source_.advance(1); return scan_radix(8, TokenKind::Octal, TokenKind::OctalBigInt);
    case 'x': case 'X': source_.advance(1); return scan_radix(16, TokenKind::Hex, TokenKind::HexBigInt);
    case '.': source_.advance(1); return scan_fraction();
    case 'e': case 'E': return after_number(scan_exponent());
    case 'n': source_.advance(1); return after_number(TokenKind::DecimalBigInt);
    default: break;
  }
  if (is_digit(b)) {
    TokenKind kind = TokenKind::Octal;
    while (is_digit(source_.peek_byte())) {
      // A single 8 or 9 turns the whole literal decimal: "017" is octal 15, "089" is decimal 89.
      // Only the decimal form may go on with a fraction or exponent. Underscores are not consumed
      // in this loop.
      if (source_.peek_byte() >= '8') kind = TokenKind::Decimal;
      source_.advance(1);
    }
    if (kind == TokenKind::Decimal) {
      int n = source_.peek_byte();
      if (n == '.') {
        source_.advance(1);
        return scan_fraction();
      }
      if (n == 'e' || n == 'E') return after_number(scan_exponent());
    }
    return after_number(kind);
  }
  return after_number(TokenKind::Decimal);
}

TokenKind Lexer::scan_radix(int radix, TokenKind kind, TokenKind bigint_kind) {
  // At least one digit must follow the prefix, so a bare "0x" ends the scan with Eof.
  if (digit_value(source_.peek_byte(), radix) < 0) {
    separator_error();
    source_.jump_to_end();
    return TokenKind::Eof;
  }
  for (;;) {
    int b = source_.peek_byte();
    if (b >= 0 && digit_value(b, radix) >= 0) {
      source_.advance(1);
    } else if (b == '_') {
      token_.has_separator = true;
      source_.advance(1);
      int n = source_.peek_byte();
      if (n < 0 || digit_value(n, radix) < 0) {
        separator_error();
        source_.jump_to_end();
        return TokenKind::Eof;
      }
    } else {
      break;
    }
  }
  if (source_.peek_byte() == 'n') {
    source_.advance(1);
    kind = bigint_kind;
  }
  return after_number(kind);
}

TokenKind Lexer::after_number(TokenKind kind) {
  uint32_t c = source_.peek_char();
  // Letters, digits and underscores may not touch a number. This catches "3in" as well as "0b12",
  // where the 2 ended the binary digits. For "3px" the error spans offsets 1 to 3.
  bool glued = c != kEndOfInput && (c < 0x80 ? (is_identifier_part(c)) : is_id_start(c));
  if (!glued) return kind;
  size_t start = source_.position();
  source_.next_char();
  while (!source_.at_end() && is_identifier_start(source_.peek_char())) source_.next_char();
  error(diagnostic_invalid_number_end({static_cast<uint32_t>(start), static_cast<uint32_t>(source_.position())}));
  source_.jump_to_end();
  return TokenKind::Eof;
}

// ---- values ----

namespace {

std::string strip_separators(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '_') out += c;
  }
  return out;
}

bool parse_double(std::string_view text, double* out) {
  auto r = std::from_chars(text.data(), text.data() + text.size(), *out, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow gives infinity, underflow zero.
    bool negative_exponent = false;
    // from_chars does not store a value when the result is out of range, so the exponent's sign
    // decides: "1e400" becomes infinity and "1e-400" zero.
    size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-') negative_exponent = true;
    *out = negative_exponent ? 0.0 : HUGE_VAL;
    return r.ptr == text.data() + text.size();
  }
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

double integer_value(std::string_view digits, int radix, size_t exact_limit) {
  // The limits passed in keep the sum within 64 bits: 19 decimal, 64 binary, 16 hex or 21 octal
  // digits. The integer is exact and is rounded once, on conversion. Underscores count towards the
  // length, which can only send a literal to the other path early.
  if (digits.size() <= exact_limit) {
    uint64_t v = 0;
    for (char c : digits) {
      if (c == '_') continue;
      v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit_value(c, radix));
    }
    return static_cast<double>(v);
  }
  double v = 0;
  for (char c : digits) {
    if (c == '_') continue;
    // Longer literals build up directly in a double; fma rounds once per digit instead of after
    // both the product and the sum.
    v = std::fma(v, radix, digit_value(c, radix));
  }
  return v;
}

}  // namespace

NumberValue numeric_literal_value(TokenKind kind, std::string_view text, bool has_separator) {
  NumberValue r;
  switch (kind) {
    case TokenKind::Decimal: {
      r.base = NumberBase::Decimal;
      if (text.size() <= 19) {
        r.value = integer_value(text, 10, 19);
      } else {
        // Separators must go first, because from_chars stops at an underscore and parse_double
        // requires the whole text to be consumed.
        std::string digits = has_separator ? strip_separators(text) : std::string(text);
        r.ok = parse_double(digits, &r.value);
      }
      return r;
    }
    case TokenKind::Float:
    case TokenKind::PositiveExponential:
    case TokenKind::NegativeExponential: {
      std::string digits = has_separator ? strip_separators(text) : std::string(text);
      if (!parse_double(digits, &r.value)) {
        r.ok = false;
        r.value = 0;
      }
      if (kind == TokenKind::Float) {
        r.base = NumberBase::Float;
      } else {
        // An exponent form with a whole value counts as decimal: "1e3" gives 1000 and Decimal,
        // "1e-1" gives Float. Infinity fails the finite test and is Float too.
        r.base = std::isfinite(r.value) && r.value - std::trunc(r.value) == 0 ? NumberBase::Decimal : NumberBase::Float;
      }
      return r;
    }
    case TokenKind::Binary:
      r.base = NumberBase::Binary;
      r.value = integer_value(text.substr(2), 2, 64);
      return r;
    case TokenKind::Hex:
      r.base = NumberBase::Hex;
      r.value = integer_value(text.substr(2), 16, 16);
      return r;
    case TokenKind::Octal: {
      r.base = NumberBase::Octal;
      // Both spellings share this kind: "0o17" drops two bytes and "017" one, and each gives 15.
      bool prefixed = text.size() > 1 && (text[1] == 'o' || text[1] == 'O');
      r.value = integer_value(text.substr(prefixed ? 2 : 1), 8, 21);
      return r;
    }
    default:
      r.ok = false;
      return r;
  }
}

BigIntValue bigint_literal_value(TokenKind kind, std::string_view text, bool has_separator, StringArena& strings) {
  BigIntValue r;
  std::string_view body = text.substr(0, text.size() - 1);  // without the n
  if (kind == TokenKind::DecimalBigInt) {
    r.base = BigIntBase::Decimal;
    // Without separators the value is a view into the source text; otherwise the stripped copy
    // needs the arena to outlive this call.
    r.value = has_separator ? strings.store(strip_separators(body)) : body;
    return r;
  }
  int radix = kind == TokenKind::BinaryBigInt ? 2 : kind == TokenKind::OctalBigInt ? 8 : 16;
  r.base = radix == 2 ? BigIntBase::Binary : radix == 8 ? BigIntBase::Octal : BigIntBase::Hex;
  // The literal's digits in decimal, as the tree keeps every BigInt value.
  numerus::ParseBigIntResult value = numerus::biguint_from_radix_digits(body.substr(2), static_cast<std::uint32_t>(radix));
  std::string decimal;
  if (value.ok()) {
    const std::vector<std::uint8_t> digits = numerus::biguint_to_radix_digits(value.value(), 10);
    decimal.assign(digits.rbegin(), digits.rend());
  }
  // An empty string, which includes a conversion that was not ok, is replaced so that the value
  // has at least one digit.
  if (decimal.empty()) decimal = "0";
  // The result holds only a view, so the local string is handed to the arena.
  r.value = strings.store(std::move(decimal));
  return r;
}

}  // namespace kelvo::azu
