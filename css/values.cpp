/*
 * Reads numbers, dimensions, times, lengths, angles and lists out of CSS text, and finds where
 * strings, comments and url() end. Plain values pass through css_parse_number, which insists on
 * using its whole input, and css_parse_dimension first cuts the unit off for lengths, angles and
 * scale factors. Times and lengths that begin with "calc(" go to a recursive evaluator instead,
 * where sum calls product, product calls factor, and factor calls sum again for parentheses. These
 * three share one cursor and move it forward as they read, so whatever a level can't use is left
 * for its caller to judge. Failure travels up as an Error kind inside calc() and as an empty
 * optional outside it.
 */
#include "css/values.h"

#include <cmath>
#include <numbers>

#include "cstd/cstd.h"

namespace css {

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The text must be trimmed as well as lowered, since a leading space makes this test fail.
bool starts_with_calc(std::string_view lowered) { return lowered.size() >= 5 && lowered.substr(0, 5) == "calc("; }

void skip_space(CssCalcCursor& c) {
  while (c.pos < c.text.size() && css_is_space(c.text[c.pos])) ++c.pos;
}

bool only_space_from(std::string_view text, std::size_t pos) {
  for (; pos < text.size(); ++pos) {
    if (!css_is_space(text[pos])) return false;
  }
  return true;
}

CalcResult calc_error() { return {CalcKind::Error, 0}; }

// Reads one operand: a parenthesised sum, or a signed number with an optional unit. The result is
// in seconds or pixels when its kind is Dimension.
CalcResult css_calc_factor(CssCalcCursor& c, int depth) {
  skip_space(c);
  std::string_view rest = c.text.substr(c.pos);
  // Steps over the four letters only, so that a nested calc( is handled by the parenthesis branch
  // below.
  if (rest.substr(0, 5) == "calc(") c.pos += 4;
  if (c.pos < c.text.size() && c.text[c.pos] == '(') {
    ++c.pos;
    // The deeper level is checked on entry to css_calc_sum, which is what bounds the recursion.
    CalcResult inner = css_calc_sum(c, depth + 1);
    if (inner.kind == CalcKind::Error) return inner;
    skip_space(c);
    if (c.pos >= c.text.size() || c.text[c.pos] != ')') return calc_error();
    ++c.pos;
    return inner;
  }
  std::size_t start = c.pos;
  if (c.pos < c.text.size() && (c.text[c.pos] == '+' || c.text[c.pos] == '-')) ++c.pos;
  std::size_t digits = c.pos;
  while (c.pos < c.text.size() && (css_is_digit(c.text[c.pos]) || c.text[c.pos] == '.')) ++c.pos;
  // A sign with no digit or dot after it is no operand. Exponents are not gathered here: "1e3"
  // yields 1 and leaves "e3" behind, which fails the whole calc().
  if (c.pos == digits) return calc_error();
  std::optional<double> number = css_parse_number(c.text.substr(start, c.pos - start));
  if (!number) return calc_error();
  double v = *number;
  std::string_view unit = c.text.substr(c.pos);
  if (c.mode == CalcMode::Time) {
    if (unit.substr(0, 2) == "ms") {
      c.pos += 2;
      return {CalcKind::Dimension, v / 1000};
    }
    if (unit.substr(0, 1) == "s") {
      c.pos += 1;
      return {CalcKind::Dimension, v};
    }
  } else {
    if (unit.substr(0, 2) == "px") {
      c.pos += 2;
      return {CalcKind::Dimension, v};
    }
    if (unit.substr(0, 1) == "%") {
      c.pos += 1;
      // Percentages become pixels at once, so they can be added to px values: with a base of 200,
      // 50% is 100.
      return {CalcKind::Dimension, v * c.percent_base / 100};
    }
  }
  // An unknown unit is not consumed. For "10em" this returns 10 with the cursor on "em", which is
  // neither an operator nor a closing parenthesis, so the evaluation fails further up.
  return {CalcKind::Unitless, v};
}

// Works from left to right, so 12px / 2 * 3 is 18px. It stops without an error at the first byte
// that is not * or /, leaving it to css_calc_sum.
CalcResult css_calc_product(CssCalcCursor& c, int depth) {
  CalcResult left = css_calc_factor(c, depth);
  while (left.kind != CalcKind::Error) {
    skip_space(c);
    if (c.pos >= c.text.size()) break;
    char op = c.text[c.pos];
    if (op != '*' && op != '/') break;
    ++c.pos;
    CalcResult right = css_calc_factor(c, depth);
    if (right.kind == CalcKind::Error) return right;
    if (op == '*') {
      // A length times a length has no unit here. At most one side may carry one, and the product
      // then carries it too: 2 * 3px is 6px.
      if (left.kind == CalcKind::Dimension && right.kind == CalcKind::Dimension) return calc_error();
      if (right.kind == CalcKind::Dimension) left.kind = CalcKind::Dimension;
      left.value *= right.value;
    } else {
      if (right.value == 0 || right.kind == CalcKind::Dimension) return calc_error();
      left.value /= right.value;
    }
  }
  return left;
}

// calc() of a lower-cased text in the given mode: the result when only
// whitespace follows it and its value is finite.
std::optional<CalcResult> evaluate_calc(std::string_view lowered, CalcMode mode, double base) {
  if (lowered.size() > kCalcMaxBytes) return std::nullopt;
  CssCalcCursor cursor{lowered, base, 0, mode};
  CalcResult r = css_calc_sum(cursor, 0);
  // Finite operands can still overflow when combined, so the result is checked as well as the
  // inputs.
  if (r.kind == CalcKind::Error || !only_space_from(lowered, cursor.pos) || !std::isfinite(r.value)) {
    return std::nullopt;
  }
  return r;
}

}  // namespace

std::string_view css_trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && css_is_space(text[b])) ++b;
  while (e > b && css_is_space(text[e - 1])) --e;
  return text.substr(b, e - b);
}

std::string css_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = css_lower_byte(c);
  return out;
}

// Only the text is lowered, so a keyword holding a capital letter can never match. No copy is
// made.
bool css_equals_lower(std::string_view text, std::string_view keyword) {
  if (text.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (css_lower_byte(text[i]) != keyword[i]) return false;
  }
  return true;
}

std::optional<double> css_parse_number(std::string_view text) {
  text = css_trim(text);
  if (text.empty()) return std::nullopt;
  cstd::NumberRead r = cstd::cstd_parse_number_prefix(text);
  // Leftover bytes reject the text, so "12px" is not a number here and callers must remove the
  // unit first.
  if (r.used != text.size() || !std::isfinite(r.value)) return std::nullopt;
  return r.value;
}

std::optional<CssDimension> css_parse_dimension(std::string_view text) {
  text = css_trim(text);
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && (css_is_digit(text[i]) || text[i] == '.')) ++i;
  // An "e" belongs to the number only when a sign or digit follows. Thus "1e3px" is 1000 with unit
  // "px", while "2em" is 2 with unit "em".
  if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E') &&
      (text[i + 1] == '+' || text[i + 1] == '-' || css_is_digit(text[i + 1]))) {
    i += 2;
    while (i < text.size() && css_is_digit(text[i])) ++i;
  }
  std::optional<double> number = css_parse_number(text.substr(0, i));
  if (!number) return std::nullopt;
  // A space before the unit stays in it: "10 px" gives " px", which matches none of the units the
  // callers test for.
  return CssDimension{*number, css_lower(text.substr(i))};
}

namespace {

// Hands each item of the list to `item` as a view of the text: the bytes
// between separators outside parentheses and quotes (a backslash keeps the
// byte after it); a final empty item is dropped.
template <class Item>
void for_each_list_item(std::string_view text, char separator, Item&& item) {
  std::size_t start = 0;
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Tested before the quote state, so an escaped quote inside a string does not close it.
    if (c == '\\') {
      ++i;
      continue;
    }
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == separator && depth == 0) {
      item(text.substr(start, i - start));
      start = i + 1;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // A stray closing parenthesis is ignored. A negative depth would stop later separators from
      // splitting.
      if (depth > 0) --depth;
    }
  }
  // "a,b," gives two items, but "a,,b" gives three with an empty one in the middle.
  if (start < text.size()) item(text.substr(start));
}

}  // namespace

std::vector<std::string> css_split_list(std::string_view text, char separator) {
  std::vector<std::string> items;
  for_each_list_item(text, separator, [&](std::string_view item) { items.emplace_back(item); });
  return items;
}

namespace {

// Calls token(view) for each space-separated token of each comma-separated
// item, keeping parenthesised groups whole.
template <class Token>
void for_each_token(std::string_view text, Token&& token) {
  for_each_list_item(text, ',', [&](std::string_view item) {
    int depth = 0;
    std::size_t start = 0;
    // Runs one step past the last byte so that the end of the item flushes the final token, even
    // inside an unclosed parenthesis.
    for (std::size_t i = 0; i <= item.size(); ++i) {
      if (i == item.size() || (depth == 0 && css_is_space(item[i]))) {
        if (i > start) token(item.substr(start, i - start));
        start = i + 1;
        continue;
      }
      if (item[i] == '(') ++depth;
      if (item[i] == ')' && depth > 0) --depth;
    }
  });
}

}  // namespace

std::vector<std::string> css_split_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  for_each_token(text, [&](std::string_view t) { tokens.emplace_back(t); });
  return tokens;
}

std::size_t css_split_token_views(std::string_view text, std::string_view* out, std::size_t capacity) {
  std::size_t n = 0;
  for_each_token(text, [&](std::string_view t) {
    if (n < capacity) out[n] = t;
    // Counts tokens that did not fit too, so a result above the capacity tells the caller that the
    // output was cut short.
    ++n;
  });
  return n;
}

std::optional<std::size_t> css_find_comment_end(std::string_view text, std::size_t start) {
  std::size_t at = start <= text.size() ? text.find("*/", start) : std::string_view::npos;
  if (at == std::string_view::npos) return std::nullopt;
  return at + 2;
}

// A result greater than `pos` means something was skipped. When it equals `pos`, the caller has to
// advance by itself. Constructs left open run to the end of the text, except strings, which also
// stop at a line feed.
std::size_t css_skip_opaque(std::string_view text, std::size_t pos) {
  std::size_t len = text.size();
  if (pos >= len) return pos;
  char c = text[pos];
  if (c == '"' || c == '\'') {
    for (std::size_t i = pos + 1; i < len; ++i) {
      if (text[i] == '\\') {
        ++i;
        continue;
      }
      if (text[i] == c) return i + 1;
      // The line feed itself is not skipped, so scanning resumes on it.
      if (text[i] == '\n') return i;
    }
    return len;
  }
  if (c == '/' && pos + 1 < len && text[pos + 1] == '*') return css_find_comment_end(text, pos + 2).value_or(len);
  if (c == '\\') return pos + 2 > len ? len : pos + 2;
  if (len - pos >= 4 && css_equals_lower(text.substr(pos, 4), "url(")) {
    if (pos > 0) {
      // A name byte just before means this is the tail of a longer name, as in "myurl(", and not a
      // url token. Bytes from 0x80 up count as name bytes.
      char before = text[pos - 1];
      if (css_is_letter(before) || css_is_digit(before) || before == '-' || before == '_' ||
          static_cast<unsigned char>(before) >= 0x80)
        return pos;
    }
    std::size_t i = pos + 4;
    while (i < len && (text[i] == '\t' || text[i] == '\n' || text[i] == ' ')) ++i;
    // A quoted url( is left to the caller as an ordinary function, and its string can then be
    // skipped by a later call.
    if (i < len && (text[i] == '"' || text[i] == '\'')) return pos;
    // In an unquoted url, quotes and comment openers have no meaning; only an unescaped closing
    // parenthesis ends it.
    for (; i < len; ++i) {
      if (text[i] == '\\') {
        ++i;
        continue;
      }
      if (text[i] == ')') return i + 1;
    }
    return len;
  }
  return pos;
}

CalcResult css_calc_sum(CssCalcCursor& c, int depth) {
  // The outer "calc(" already counts as level 1, so it leaves room for 14 more nested parentheses.
  if (depth > kCalcMaxDepth) return calc_error();
  CalcResult left = css_calc_product(c, depth);
  while (left.kind != CalcKind::Error) {
    skip_space(c);
    if (c.pos >= c.text.size()) break;
    char op = c.text[c.pos];
    if (op != '+' && op != '-') break;
    ++c.pos;
    CalcResult right = css_calc_product(c, depth);
    if (right.kind == CalcKind::Error) return right;
    // Both sides must be of the same kind: 1px + 2px is 3px, but 1px + 0 is an error because the 0
    // has no unit.
    if (right.kind != left.kind) return calc_error();
    left.value = op == '+' ? left.value + right.value : left.value - right.value;
  }
  return left;
}

std::optional<double> css_parse_time(std::string_view text) {
  text = css_trim(text);
  if (text.empty()) return std::nullopt;
  std::string lowered = css_lower(text);
  if (starts_with_calc(lowered)) {
    std::optional<CalcResult> r = evaluate_calc(lowered, CalcMode::Time, 0);
    if (!r || r->kind != CalcKind::Dimension) return std::nullopt;
    return r->value;
  }
  std::string_view view = lowered;
  // Must come before the "s" test, because "200ms" also ends in "s" and would leave "200m", which
  // is no number.
  if (ends_with(view, "ms")) {
    std::optional<double> n = css_parse_number(view.substr(0, view.size() - 2));
    if (!n) return std::nullopt;
    return *n / 1000;
  }
  if (ends_with(view, "s")) return css_parse_number(view.substr(0, view.size() - 1));
  return std::nullopt;
}

std::optional<double> css_parse_length_px(std::string_view text, double percent_base) {
  std::string lowered = css_lower(css_trim(text));
  if (starts_with_calc(lowered)) {
    std::optional<CalcResult> r = evaluate_calc(lowered, CalcMode::Length, percent_base);
    // A unitless result passes only when it is zero: calc(2 - 2) is accepted and calc(3) is not.
    if (!r || (r->kind != CalcKind::Dimension && r->value != 0)) return std::nullopt;
    return r->value;
  }
  std::optional<CssDimension> d = css_parse_dimension(lowered);
  if (!d) return std::nullopt;
  if (d->unit == "px") return d->number;
  if (d->unit == "%") return percent_base * d->number / 100;
  if (d->unit.empty() && d->number == 0) return d->number;
  return std::nullopt;
}

// Units arrive lower-cased from css_parse_dimension, so "90DEG" works and gives pi/2. Likewise
// 200grad and 0.5turn both give pi.
std::optional<double> css_parse_angle(std::string_view text) {
  std::optional<CssDimension> d = css_parse_dimension(text);
  if (!d) return std::nullopt;
  constexpr double pi = std::numbers::pi;
  if (d->unit == "deg") return d->number * pi / 180;
  if (d->unit == "rad") return d->number;
  if (d->unit == "grad") return d->number * pi / 200;
  if (d->unit == "turn") return d->number * 2 * pi;
  if (d->unit.empty() && d->number == 0) return d->number;
  return std::nullopt;
}

std::optional<double> css_parse_scale_factor(std::string_view text) {
  std::optional<CssDimension> d = css_parse_dimension(text);
  if (!d) return std::nullopt;
  if (d->unit.empty()) return d->number;
  if (d->unit == "%") return d->number / 100;
  return std::nullopt;
}

std::optional<float> css_parse_opacity(std::string_view text) {
  std::optional<double> v = css_parse_scale_factor(text);
  if (!v) return std::nullopt;
  // Clamping happens in double, before narrowing, so a huge number never reaches the float
  // conversion. "150%" reads as 1.5 and becomes 1.
  double clamped = *v < 0 ? 0 : (*v > 1 ? 1 : *v);
  return static_cast<float>(clamped);
}

}  // namespace css
