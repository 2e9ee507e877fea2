// The entry of the check and the grammar of patterns: alternatives, terms,
// assertions, quantifiers, groups and modifiers, escapes, group names,
// property escapes, and character classes with and without the `v` flag.
// Every operation returns nothing (the reader unmoved), a node, or fails with
// parser.error set; callers return at once on an error.
#include "kelvo-safe/azu/azu_regular_expression/parser/pattern_parser/pattern_parser_impl.h"

#include <algorithm>
#include <limits>

#include "kelvo-safe/azu/azu_regular_expression/diagnostics.h"
#include "kelvo-safe/azu/azu_regular_expression/parser/reader/string_literal_parser/parser_impl.h"
#include "kelvo-safe/rexil/parse.h"
#include "kelvo-safe/rexil/unicode.h"

namespace kelvo::azu::regexp {

namespace {

using Parser = PatternParser;
// What the reader yields past the last item. Code that takes a character as itself has to rule
// this value out first.
constexpr std::uint32_t kEnd = kReaderEnd;

bool is_decimal(std::uint32_t c) { return c >= '0' && c <= '9'; }
bool is_octal(std::uint32_t c) { return c >= '0' && c <= '7'; }
bool is_ascii_letter(std::uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_lead(std::uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_trail(std::uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// Surrogates are excluded, so half of a pair is not accepted in a group name.
bool is_valid_code_point(std::uint32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }
// Joins a surrogate pair: 0xD83D and 0xDE00 give 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600. The
// caller must have tested both halves, as the subtractions would wrap on other values.
std::uint32_t combine(std::uint32_t lead, std::uint32_t trail) {
  return (lead - 0xD800) * 0x400 + (trail - 0xDC00) + 0x10000;
}
// The ASCII test has to come before the cast: U+0124 cut to a char would be 0x24 and pass for `$`.
bool contains(std::string_view set, std::uint32_t c) { return c < 0x80 && set.find(char(c)) != std::string_view::npos; }

bool name_start_ok(std::uint32_t c) {
  return is_valid_code_point(c) && (c == '$' || c == '_' || rexil::is_id_start(c));
}
// A later character may also be one of the two zero-width joiners, which cannot start a name.
bool name_part_ok(std::uint32_t c) {
  return is_valid_code_point(c) && (c == '$' || c == 0x200C || c == 0x200D || rexil::is_id_continue(c));
}

std::optional<ClassEscapeKind> class_escape_kind(std::uint32_t c) {
  switch (c) {
    case 'd': return ClassEscapeKind::digit;
    case 'D': return ClassEscapeKind::not_digit;
    case 's': return ClassEscapeKind::space;
    case 'S': return ClassEscapeKind::not_space;
    case 'w': return ClassEscapeKind::word;
    case 'W': return ClassEscapeKind::not_word;
    default: return std::nullopt;
  }
}

// At a class escape letter after a consumed backslash at `start`: the node.
const ClassEscapeNode* parse_class_escape(Parser& p, std::uint32_t start) {
  auto kind = class_escape_kind(p.reader.current());
  if (!kind) return nullptr;
  p.reader.advance();
  return p.arena->make<ClassEscapeNode>(p.span(start, p.reader.offset()), *kind);
}

// The span ends where the reader stands, so the character has to be consumed before this is
// called.
const CharacterNode* make_character(Parser& p, std::uint32_t start, std::uint32_t value, CharacterForm form) {
  return p.arena->make<CharacterNode>(p.span(start, p.reader.offset()), value, form);
}

// Consumes the current item as a character written as itself.
const CharacterNode* take_plain(Parser& p) {
  std::uint32_t start = p.reader.current_start(), value = p.reader.current();
  p.reader.advance();
  return make_character(p, start, value, CharacterForm::plain_character);
}

// ---- numbers and quantifiers ----

std::optional<std::uint64_t> parse_decimal_digits(Parser& p) {
  PatternReader& r = p.reader;
  if (!is_decimal(r.current())) return std::nullopt;
  std::uint32_t start = r.current_start();
  std::uint64_t value = 0;
  for (std::uint32_t c = r.current(); is_decimal(c); c = r.current()) {
    std::uint64_t digit = c - '0';
    // Tests before multiplying, so the value cannot wrap. With 1844674407370955161 read so far, a
    // further 5 still fits and gives the 64-bit maximum, while a 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      p.fail(diagnostic_regexp_number_too_large("decimal", p.span(start, r.offset())));
      return std::nullopt;
    }
    value = value * 10 + digit;
    r.advance();
  }
  return value;
}

// The parsed form of a quantifier before it is tied to an atom. An empty max means unbounded, as
// for `*` or `{2,}`.
struct Quantifier {
  std::uint64_t min = 0;
  std::optional<std::uint64_t> max;
  bool greedy = true;
};

// This is 9007199254740992, and the bound is exclusive: 9007199254740991 is the largest count
// accepted.
constexpr std::uint64_t kQuantifierLimit = std::uint64_t(1) << 53;

// Reads `*`, `+`, `?` or a braced form, then an optional `?` that makes it lazy: `{2,5}?` gives
// min 2, max 5, greedy false. Without a quantifier it returns nothing and leaves the reader where
// it was, so callers can probe with it.
std::optional<Quantifier> parse_quantifier(Parser& p) {
  PatternReader& r = p.reader;
  Quantifier q;
  std::uint32_t c = r.current();
  if (c == '*' || c == '+' || c == '?') {
    r.advance();
    q.min = c == '+' ? 1 : 0;
    if (c == '?') q.max = 1;
  } else if (c == '{') {
    ReaderCheckpoint before = r.checkpoint();
    std::uint32_t open = r.current_start();
    r.advance();
    auto n = parse_decimal_digits(p);
    // A digit run that overflows is an error at once, even though the brace might still have
    // turned out to be literal text.
    if (p.error) return std::nullopt;
    bool braced = false;
    if (n) {
      q.min = *n;
      if (r.eat('}')) {
        // `{3}` fixes both ends at 3. In `{3,}` max stays empty, which means unbounded.
        q.max = *n;
        braced = true;
      } else if (r.eat(',')) {
        if (r.eat('}')) {
          braced = true;
        } else {
          auto m = parse_decimal_digits(p);
          if (p.error) return std::nullopt;
          if (m && r.eat('}')) {
            q.max = *m;
            braced = true;
          }
        }
      }
    }
    // Not a full quantifier, as with `{,5}` or `{2,`. The rewind gives the brace back: the Annex B
    // grammar then reads it as a plain character, and the unicode grammar stops at it.
    if (!braced) {
      r.rewind(before);
      return std::nullopt;
    }
    Span span = p.span(open, r.offset());
    // Equal ends are allowed. The order is tested before the size, so `{9007199254740992,1}` is
    // reported as out of order.
    if (q.max && *q.max < q.min) {
      p.fail(diagnostic_regexp_quantifier_out_of_order(span));
      return std::nullopt;
    }
    if (q.min >= kQuantifierLimit || (q.max && *q.max >= kQuantifierLimit)) {
      p.fail(diagnostic_regexp_quantifier_too_large(span));
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  q.greedy = !r.eat('?');
  return q;
}

// Wraps the atom in a new node that covers both, so it must run right after parse_quantifier,
// while the reader still stands at the end of the quantifier. The start comes from the atom's
// finished span; only the end still needs the base added.
TermNode quantify(Parser& p, TermNode atom, const Quantifier& q) {
  Span span{atom.span().start, p.base + p.reader.offset()};
  return TermNode{p.arena->make<QuantifierNode>(span, q.min, q.max, q.greedy, atom)};
}

// ---- group names and escapes ----

// Four hex digits at the reader; consumed only when all four are there.
std::optional<std::uint32_t> read_hex4(PatternReader& r) {
  std::uint32_t value = 0;
  for (std::uint32_t k = 0; k < 4; ++k) {
    // Looks ahead without consuming, so a short run such as `12` leaves the reader in place and
    // the caller can try another reading.
    int d = regexp_hex_digit(r.ahead(k));
    if (d < 0) return std::nullopt;
    value = value * 16 + std::uint32_t(d);
  }
  for (int k = 0; k < 4; ++k) r.advance();
  return value;
}

// At the character that may be `u`, after a consumed backslash. `unicode_forms`
// allows the surrogate-pair and braced forms.
std::optional<std::uint32_t> parse_unicode_escape(Parser& p, bool unicode_forms) {
  PatternReader& r = p.reader;
  if (r.current() != 'u') return std::nullopt;
  ReaderCheckpoint before = r.checkpoint();
  std::uint32_t u_start = r.current_start();
  r.advance();
  std::uint32_t u_end = r.offset();
  if (auto value = read_hex4(r)) {
    if (unicode_forms && is_lead(*value) && r.current() == '\\' && r.second() == 'u') {
      ReaderCheckpoint pair = r.checkpoint();
      r.advance();
      r.advance();
      if (auto trail = read_hex4(r); trail && is_trail(*trail)) return combine(*value, *trail);
      r.rewind(pair);
    }
    return value;
  }
  if (unicode_forms && r.eat('{')) {
    std::uint32_t digits_start = r.offset();
    std::uint32_t value = 0, count = 0;
    for (int d = regexp_hex_digit(r.current()); d >= 0; d = regexp_hex_digit(r.current())) {
      // Tested before the multiplication: 0x0FFFFFFF * 16 + 15 is the largest value that fits in
      // 32 bits. Leading zeros do not count toward it, so the number of digits has no limit.
      if (value > 0x0FFFFFFF) {
        p.fail(diagnostic_regexp_number_too_large("hex", p.span(digits_start, r.offset())));
        return std::nullopt;
      }
      value = value * 16 + std::uint32_t(d);
      ++count;
      r.advance();
    }
    // `{}`, `{110000}` and a missing brace all fall through to the failure below with the digits
    // already consumed; the error therefore uses the saved span of the `u`.
    if (count > 0 && value < 0x110000 && r.eat('}')) return value;
  }
  if (p.unicode_mode) {
    p.fail(diagnostic_regexp_invalid_unicode_escape(p.span(u_start, u_end)));
    return std::nullopt;
  }
  r.rewind(before);
  return std::nullopt;
}

// At the character that may be `<`: the name as written, up to the `>`.
std::optional<std::string_view> parse_group_name(Parser& p) {
  PatternReader& r = p.reader;
  if (r.current() != '<') return std::nullopt;
  std::uint32_t lt = r.current_start();
  r.advance();
  std::uint32_t name_start = r.offset();
  // The first character has stricter rules than the rest, so `accepts` is rebuilt on each pass.
  // `first` also catches the empty name: in `<>` the `>` is refused as a start and reported as
  // unterminated.
  for (bool first = true;; first = false) {
    auto accepts = [first](std::uint32_t c) { return first ? name_start_ok(c) : name_part_ok(c); };
    std::uint32_t c = r.current();
    if (c != kEnd && accepts(c)) {
      r.advance();
    } else if (c == '\\') {
      std::uint32_t backslash = r.current_start();
      r.advance();
      auto value = parse_unicode_escape(p, true);
      if (p.error) return std::nullopt;
      if (!value || !accepts(*value)) {
        p.fail(diagnostic_regexp_invalid_unicode_escape(p.span(backslash, r.offset())));
        return std::nullopt;
      }
    } else if (!p.unicode_mode && is_lead(c) && is_trail(r.second())) {
      std::uint32_t lead_start = r.current_start();
      std::uint32_t code_point = combine(c, r.second());
      r.advance();
      r.advance();
      if (!accepts(code_point)) {
        p.fail(diagnostic_regexp_invalid_surrogate_pair(p.span(lead_start, r.offset())));
        return std::nullopt;
      }
    } else if (first) {
      p.fail(diagnostic_regexp_unterminated("capturing group name", p.span(lt, r.offset())));
      return std::nullopt;
    } else {
      break;
    }
  }
  std::uint32_t name_end = r.offset();
  // The loop stops at the first character that cannot continue the name, whatever it is, and this
  // is where it has to be the closing bracket.
  if (!r.eat('>')) {
    p.fail(diagnostic_regexp_unterminated("capturing group name", p.span(lt, r.offset())));
    return std::nullopt;
  }
  return r.slice(name_start, name_end);
}

// After a consumed backslash at `start`: one character written as an escape.
const CharacterNode* parse_character_escape(Parser& p, std::uint32_t start) {
  PatternReader& r = p.reader;
  std::uint32_t c = r.current();
  // The value is passed by copy and computed before the call, so arguments such as r.second()
  // still see the reader ahead of the advances made in here.
  auto consumed = [&](std::uint32_t count, std::uint32_t value, CharacterForm form) {
    for (std::uint32_t k = 0; k < count; ++k) r.advance();
    return make_character(p, start, value, form);
  };
  switch (c) {
    case 'f': return consumed(1, 0x0C, CharacterForm::control_escape);
    case 'n': return consumed(1, 0x0A, CharacterForm::control_escape);
    case 'r': return consumed(1, 0x0D, CharacterForm::control_escape);
    case 't': return consumed(1, 0x09, CharacterForm::control_escape);
    case 'v': return consumed(1, 0x0B, CharacterForm::control_escape);
    default: break;
  }
  // Both letter cases give the same control code: `J` is 74, `j` is 106, and each leaves 10 when
  // divided by 32.
  if (c == 'c' && is_ascii_letter(r.second())) return consumed(2, r.second() % 32, CharacterForm::control_letter);
  // With a digit behind it the zero is not a null escape: `\01` goes on to the octal branch, and
  // in unicode mode it is refused.
  if (c == '0' && !is_decimal(r.second())) return consumed(1, 0, CharacterForm::null_escape);
  // Both digits must be there: `\x41` gives 4 * 16 + 1 = 65. Without unicode mode `\x4` ends up as
  // the letter x followed by 4.
  if (c == 'x' && regexp_hex_digit(r.second()) >= 0 && regexp_hex_digit(r.ahead(2)) >= 0) {
    return consumed(3, std::uint32_t(regexp_hex_digit(r.second()) * 16 + regexp_hex_digit(r.ahead(2))), CharacterForm::hex_escape);
  }
  auto unicode = parse_unicode_escape(p, p.unicode_mode);
  if (p.error) return nullptr;
  if (unicode) return make_character(p, start, *unicode, CharacterForm::unicode_escape);
  if (p.unicode_mode) {
    // In unicode mode an identity escape exists just for these characters, so `\a` gives null and
    // the caller decides on the error.
    if (contains("^$\\.*+?()[]{}|/", c)) return consumed(1, c, CharacterForm::identity_escape);
    return nullptr;
  }
  // The legacy octal escape, also reached by numbers too large to be a group reference. `\101`
  // gives 1, then 8, then 65.
  if (is_octal(c)) {
    std::uint32_t first = c - '0', value = first;
    r.advance();
    CharacterForm form = CharacterForm::octal_1;
    if (is_octal(r.current())) {
      value = value * 8 + (r.current() - '0');
      r.advance();
      form = CharacterForm::octal_2;
      // A third digit is taken only after a first digit up to 3, which keeps the value at or below
      // 255: `\377` is one character, while `\400` is `\40` followed by a 0.
      if (first <= 3 && is_octal(r.current())) {
        value = value * 8 + (r.current() - '0');
        r.advance();
        form = CharacterForm::octal_3;
      }
    }
    return make_character(p, start, value, form);
  }
  // These are left to the callers: `\c` without a letter is a literal backslash in Annex B, and
  // `\k` starts a named reference when named groups are on.
  if (c == kEnd || c == 'c' || (c == 'k' && p.named_groups_mode)) return nullptr;
  return consumed(1, c, CharacterForm::identity_escape);
}

bool is_property_word_char(std::uint32_t c) { return is_ascii_letter(c) || is_decimal(c) || c == '_'; }

// The longest run of ASCII letters, digits and `_`; nothing when it is empty
// (nothing consumed) or runs to the end of the pattern (left consumed).
std::optional<std::string_view> read_property_word(Parser& p) {
  PatternReader& r = p.reader;
  std::uint32_t start = r.offset();
  while (is_property_word_char(r.current())) r.advance();
  // A word that reaches the end of the pattern cannot be followed by the closing brace, so the
  // callers treat it like a missing one.
  if (r.offset() == start || r.at_end()) return std::nullopt;
  return r.slice(start, r.offset());
}

bool unicode_property_value_is_valid(std::string_view name, std::string_view value) {
  rexil::PropertyKind kind;
  // The first call fills in `kind`, which the second one reads; the `&&` keeps an unknown name
  // from using it unset.
  return rexil::property_name_kind(name, kind) &&
         rexil::unicode_property_name_lookup(value, kind) == rexil::PropertyLookup::Found::Set;
}

// After a consumed backslash at `start`: `\p{…}` or `\P{…}` in unicode mode.
const PropertyEscapeNode* parse_property_escape(Parser& p, std::uint32_t start) {
  PatternReader& r = p.reader;
  std::uint32_t c = r.current();
  if (!p.unicode_mode || (c != 'p' && c != 'P')) return nullptr;
  r.advance();
  auto unterminated = [&] {
    p.fail(diagnostic_regexp_unterminated("unicode property escape", p.span(start, r.offset())));
    return nullptr;
  };
  if (!r.eat('{')) return unterminated();
  PropertyEscapeNode node;
  node.negated = c == 'P';
  // The second attempt starts again from here, because the first one may have consumed a name, the
  // `=` and part of a value.
  ReaderCheckpoint after_brace = r.checkpoint();
  bool named = false;
  std::uint32_t name_start = r.offset();
  while (is_ascii_letter(r.current()) || r.current() == '_') r.advance();
  std::string_view name = r.slice(name_start, r.offset());
  if (!name.empty() && r.eat('=')) {
    std::uint32_t value_start = r.offset();
    if (auto value = read_property_word(p)) {
      if (!unicode_property_value_is_valid(name, *value)) {
        p.fail(diagnostic_regexp_invalid_unicode_property("name", p.span(value_start, r.offset())));
        return nullptr;
      }
      node.name = name;
      node.value = *value;
      named = true;
    }
  }
  if (!named) {
    r.rewind(after_brace);
    std::uint32_t word_start = r.offset();
    auto word = read_property_word(p);
    if (!word) return unterminated();
    Span word_span = p.span(word_start, r.offset());
    using Found = rexil::PropertyLookup::Found;
    // General categories are looked up before lone properties, which decides how the node is
    // filled in: a category becomes the value, a lone property the name.
    if (rexil::unicode_property_name_lookup(*word, rexil::PropertyKind::GeneralCategory) == Found::Set) {
      node.name = "General_Category";
      node.value = *word;
    } else {
      Found found = rexil::unicode_property_name_lookup(*word, rexil::PropertyKind::Lone);
      if (found == Found::None) {
        p.fail(diagnostic_regexp_invalid_unicode_property("name and/or value", word_span));
        return nullptr;
      }
      if (found == Found::Strings && !p.unicode_sets_mode) {
        p.fail(diagnostic_regexp_property_needs_unicode_sets(*word, word_span));
        return nullptr;
      }
      node.name = *word;
      node.of_strings = found == Found::Strings;
    }
  }
  if (!r.eat('}')) return unterminated();
  node.span = p.span(start, r.offset());
  // The complement of a set of strings is not a set of characters, so `\P{RGI_Emoji}` is refused
  // even with the `v` flag.
  if (node.negated && node.of_strings) {
    p.fail(diagnostic_regexp_property_not_allowed(node.name, node.span));
    return nullptr;
  }
  return p.arena->make<PropertyEscapeNode>(node);
}

// ---- character classes ----

bool parse_class_contents(Parser& p, ClassContentsKind& kind, std::vector<ClassElement>& elements);

bool element_has_strings(const ClassElement& e) {
  switch (e.kind()) {
    case ClassElementKind::property_escape: return e.as<PropertyEscapeNode>().of_strings;
    case ClassElementKind::nested_class: return e.as<CharacterClassNode>().may_contain_strings;
    case ClassElementKind::string_disjunction: return e.as<ClassStringDisjunctionNode>().may_contain_strings;
    default: return false;
  }
}

// Follows the set operation. One element with strings is enough for a union, an intersection needs
// them in all its operands, and a subtraction can only keep what its first operand had. So
// `[\p{RGI_Emoji}&&a]` cannot contain strings, but `[\p{RGI_Emoji}--a]` can.
bool class_may_contain_strings(ClassContentsKind kind, const std::vector<ClassElement>& elements) {
  switch (kind) {
    case ClassContentsKind::union_:
      return std::any_of(elements.begin(), elements.end(), element_has_strings);
    case ClassContentsKind::intersection:
      return !elements.empty() && std::all_of(elements.begin(), elements.end(), element_has_strings);
    case ClassContentsKind::subtraction:
      return !elements.empty() && element_has_strings(elements.front());
  }
  return false;
}

// Takes both ends of the span from the caller, because the reader has already moved past the atom
// after the dash when this is built.
const CharacterNode* dash_character(Parser& p, std::uint32_t dash_start, std::uint32_t dash_end) {
  return p.arena->make<CharacterNode>(p.span(dash_start, dash_end), 0x2Du, CharacterForm::plain_character);
}

// One atom of a class without the `v` flag.
std::optional<ClassElement> parse_class_atom(Parser& p) {
  PatternReader& r = p.reader;
  std::uint32_t c = r.current();
  // Nothing without an error means the end of the class contents. The caller tells `]` from the
  // end of the pattern.
  if (c == kEnd || c == ']') return std::nullopt;
  if (c != '\\') return ClassElement{take_plain(p)};
  std::uint32_t start = r.current_start();
  r.advance();
  c = r.current();
  // `[\c]` holds a backslash and a `c`: just the backslash is used up here, and the `c` is read as
  // the next atom. This has to come before the other escapes, since parse_character_escape gives
  // up on this form.
  if (!p.unicode_mode && c == 'c' && !is_ascii_letter(r.second())) {
    return ClassElement{make_character(p, start, '\\', CharacterForm::plain_character)};
  }
  // Inside a class `\b` is the backspace character and not a word boundary. `\-` needs its own
  // case in unicode mode, where parse_character_escape refuses it; elsewhere it is an ordinary
  // identity escape.
  if (c == 'b' || (p.unicode_mode && c == '-')) {
    r.advance();
    return ClassElement{make_character(p, start, c == 'b' ? 0x08 : 0x2D, CharacterForm::control_escape)};
  }
  if (const auto* escape = parse_class_escape(p, start)) return ClassElement{escape};
  if (const auto* property = parse_property_escape(p, start)) return ClassElement{property};
  if (p.error) return std::nullopt;
  if (const auto* character = parse_character_escape(p, start)) return ClassElement{character};
  if (p.error) return std::nullopt;
  p.fail(diagnostic_regexp_invalid_class_atom(p.span(start, r.offset())));
  return std::nullopt;
}

// Reads an atom, and if a dash follows, a second one, then decides whether the three form a range.
// The contents end at the first place where no atom starts, and the caller checks for the `]`.
bool parse_class_ranges(Parser& p, std::vector<ClassElement>& elements) {
  PatternReader& r = p.reader;
  for (;;) {
    std::uint32_t atom_start = r.offset();
    auto first = parse_class_atom(p);
    if (p.error) return false;
    if (!first) return true;
    if (r.current() != '-') {
      elements.push_back(*first);
      continue;
    }
    std::uint32_t dash_start = r.current_start();
    r.advance();
    std::uint32_t dash_end = r.offset();
    auto second = parse_class_atom(p);
    if (p.error) return false;
    // A dash before the closing bracket stands for itself: `[a-]` holds `a` and `-`.
    if (!second) {
      elements.push_back(*first);
      elements.push_back(ClassElement{dash_character(p, dash_start, dash_end)});
      continue;
    }
    // A range needs a character at both ends. In `[\d-x]` Annex B keeps the digits, the dash and
    // the x as three elements; unicode mode makes it an error.
    if (first->kind() != ClassElementKind::character || second->kind() != ClassElementKind::character) {
      if (p.unicode_mode) return p.fail(diagnostic_regexp_range_invalid_atom(p.span(atom_start, r.offset())));
      elements.push_back(*first);
      elements.push_back(ClassElement{dash_character(p, dash_start, dash_end)});
      elements.push_back(*second);
      continue;
    }
    const CharacterNode& low = first->as<CharacterNode>();
    const CharacterNode& high = second->as<CharacterNode>();
    // Equal ends are fine, as in `[a-a]`. The values compared are code points in unicode mode and
    // code units otherwise, and the error starts at the dash, not at the lower end.
    if (high.value < low.value) {
      Span span = p.span(dash_start, r.offset());
      if (high.value == '-') return p.fail(diagnostic_regexp_range_out_of_order_dash(span));
      return p.fail(diagnostic_regexp_range_out_of_order("class atom", span));
    }
    elements.push_back(ClassElement{p.arena->make<ClassRangeNode>(Span{low.span.start, high.span.end}, low, high)});
  }
}

// These characters stand for themselves when single but are refused when doubled, which leaves
// `&&` to be seen as an operator. `-` is missing because it is a syntax character and is refused
// even when single.
bool is_reserved_double_punctuator(std::uint32_t c) { return contains("&!#$%*+,.:;<=>?@^`~", c); }
bool is_reserved_punctuator(std::uint32_t c) { return contains("&-!#%,:;<=>@`~", c); }
bool is_class_set_syntax_character(std::uint32_t c) { return contains("()[]{}/-|\\", c); }

// A single character under the `v` flag. Null without an error leaves the reader where it was, so
// the caller can test for an operator or a closing bracket at the same place.
const CharacterNode* parse_class_set_character(Parser& p) {
  PatternReader& r = p.reader;
  std::uint32_t c = r.current();
  if (c == kEnd) return nullptr;
  std::uint32_t start = r.current_start();
  if (c == '\\') {
    ReaderCheckpoint before = r.checkpoint();
    r.advance();
    if (const auto* character = parse_character_escape(p, start)) return character;
    if (p.error) return nullptr;
    // parse_character_escape consumed nothing when it gave up, so this is still the character
    // after the backslash. Here `\b` means backspace and reserved punctuation such as `\&` may be
    // escaped.
    std::uint32_t e = r.current();
    if (is_reserved_punctuator(e) || e == 'b') {
      r.advance();
      return make_character(p, start, e == 'b' ? 0x08 : e,
                            e == 'b' ? CharacterForm::control_escape : CharacterForm::identity_escape);
    }
    r.rewind(before);
    return nullptr;
  }
  // Stops in front of a doubled punctuator: in `[a&b]` the `&` is a plain character, in `[a&&b]`
  // it ends the operand.
  if (c == r.second() && is_reserved_double_punctuator(c)) return nullptr;
  if (is_class_set_syntax_character(c)) return nullptr;
  return take_plain(p);
}

// Tried before a single operand, because only a look past the first character shows whether a
// range follows. In `a--b` the second dash is not a character, so the rewind gives back the `a`
// and subtraction can still be recognized. The unused node stays in the arena.
std::optional<ClassElement> parse_class_set_range(Parser& p) {
  PatternReader& r = p.reader;
  ReaderCheckpoint before = r.checkpoint();
  const CharacterNode* low = parse_class_set_character(p);
  if (p.error) return std::nullopt;
  if (low && r.eat('-')) {
    const CharacterNode* high = parse_class_set_character(p);
    if (p.error) return std::nullopt;
    if (high) {
      Span span{low->span.start, high->span.end};
      if (high->value < low->value) {
        p.fail(diagnostic_regexp_range_out_of_order("class set", span));
        return std::nullopt;
      }
      return ClassElement{p.arena->make<ClassRangeNode>(span, *low, *high)};
    }
  }
  r.rewind(before);
  return std::nullopt;
}

// `\q{…|…}` with the three opening characters consumed; `start` is the backslash.
std::optional<ClassElement> parse_class_string_disjunction(Parser& p, std::uint32_t start) {
  PatternReader& r = p.reader;
  std::vector<ClassStringNode> strings;
  std::vector<CharacterNode> characters;
  bool any_strings = false;
  do {
    std::uint32_t string_start = r.offset();
    // Both the characters and the flag are per string; the buffer is reused, which is why each
    // string is copied into the arena before the next one starts.
    characters.clear();
    while (const CharacterNode* c = parse_class_set_character(p)) characters.push_back(*c);
    if (p.error) return std::nullopt;
    // Anything but exactly one character counts as a string. `\q{abc|d|}` has three entries: abc
    // and the empty one count, d alone does not.
    bool has_strings = characters.size() != 1;
    any_strings |= has_strings;
    strings.push_back(ClassStringNode{p.span(string_start, r.offset()), has_strings,
                                      NodeList<CharacterNode>::copy(*p.arena, characters)});
  } while (r.eat('|'));
  if (!r.eat('}')) {
    p.fail(diagnostic_regexp_unterminated("class string disjunction", p.span(start, r.offset())));
    return std::nullopt;
  }
  return ClassElement{p.arena->make<ClassStringDisjunctionNode>(p.span(start, r.offset()), any_strings,
                                                                NodeList<ClassStringNode>::copy(*p.arena, strings))};
}

// Reads a nested class, an escape or one character. Nothing without an error leaves the reader
// unmoved. The nested class goes back through parse_class_contents, so the depth of this recursion
// follows the pattern's nesting, which the entry has limited beforehand.
std::optional<ClassElement> parse_class_set_operand(Parser& p) {
  PatternReader& r = p.reader;
  std::uint32_t start = r.current_start();
  if (r.current() == '[') {
    r.advance();
    bool negated = r.eat('^');
    ClassContentsKind kind;
    std::vector<ClassElement> elements;
    if (!parse_class_contents(p, kind, elements)) return std::nullopt;
    if (!r.eat(']')) {
      p.fail(diagnostic_regexp_unterminated("nested class", p.span(start, r.offset())));
      return std::nullopt;
    }
    // Has to wait for the whole contents, since the answer depends on the operation as well as on
    // the elements.
    bool strings = class_may_contain_strings(kind, elements);
    Span span = p.span(start, r.offset());
    if (negated && strings) {
      p.fail(diagnostic_regexp_negated_nested_class_with_strings(span));
      return std::nullopt;
    }
    return ClassElement{p.arena->make<CharacterClassNode>(span, negated, strings, kind,
                                                          NodeList<ClassElement>::copy(*p.arena, elements))};
  }
  if (r.current() == '\\') {
    ReaderCheckpoint before = r.checkpoint();
    r.advance();
    if (const auto* escape = parse_class_escape(p, start)) return ClassElement{escape};
    if (const auto* property = parse_property_escape(p, start)) return ClassElement{property};
    if (p.error) return std::nullopt;
    if (r.current() == 'q' && r.second() == '{') {
      r.advance();
      r.advance();
      return parse_class_string_disjunction(p, start);
    }
    // Gives the backslash back, because parse_class_set_character expects to consume it itself.
    r.rewind(before);
  }
  if (const CharacterNode* c = parse_class_set_character(p)) return ClassElement{c};
  return std::nullopt;
}

bool parse_class_union(Parser& p, ClassContentsKind& kind, std::vector<ClassElement>& elements) {
  for (;;) {
    // The range comes first: as an operand, the `a` of `a-z` would be taken alone and the dash
    // would then end the class.
    auto range = parse_class_set_range(p);
    if (p.error) return false;
    if (range) {
      elements.push_back(*range);
      continue;
    }
    auto operand = parse_class_set_operand(p);
    if (p.error) return false;
    // Stops without an error at the first thing it cannot read. In `[ab&&c]` that is the `&&`, and
    // the caller then reports the class as unterminated, so a union cannot be mixed with an
    // operator.
    if (!operand) break;
    elements.push_back(*operand);
  }
  kind = ClassContentsKind::union_;
  return true;
}

// Continues `a&&b&&…` (`op` is '&') or `a--b--…` (`op` is '-').
bool parse_class_operation(Parser& p, std::uint32_t op, ClassContentsKind& kind, std::vector<ClassElement>& elements) {
  PatternReader& r = p.reader;
  std::string_view what = op == '&' ? "class intersection" : "class subtraction";
  for (;;) {
    if (r.current() == ']') {
      kind = op == '&' ? ClassContentsKind::intersection : ClassContentsKind::subtraction;
      return true;
    }
    // Also catches the end of the pattern. The span is empty and marks the place where the
    // operator was expected.
    if (r.current() != op || r.second() != op) {
      return p.fail(diagnostic_regexp_unexpected_class_set_character(what, p.span(r.offset(), r.offset())));
    }
    r.advance();
    r.advance();
    if (op == '&' && r.current() == '&') {
      std::uint32_t third = r.current_start();
      r.advance();
      return p.fail(diagnostic_regexp_third_ampersand(p.span(third, r.offset())));
    }
    auto operand = parse_class_set_operand(p);
    if (p.error) return false;
    if (!operand) return p.fail(diagnostic_regexp_unexpected_class_set_character(what, p.span(r.offset(), r.offset())));
    elements.push_back(*operand);
  }
}

// The first item decides the form of the class. After a range only a union can follow, so
// `[a-z&&b]` is refused while `[[a-z]&&b]` is accepted; after any other operand the next two
// characters choose intersection, subtraction or union.
bool parse_class_set_expression(Parser& p, ClassContentsKind& kind, std::vector<ClassElement>& elements) {
  PatternReader& r = p.reader;
  auto range = parse_class_set_range(p);
  if (p.error) return false;
  if (range) {
    elements.push_back(*range);
    return parse_class_union(p, kind, elements);
  }
  auto first = parse_class_set_operand(p);
  if (p.error) return false;
  if (!first) return p.fail(diagnostic_regexp_empty_class_set(p.span(r.offset(), r.offset())));
  elements.push_back(*first);
  if (r.current() == '&' && r.second() == '&') return parse_class_operation(p, '&', kind, elements);
  if (r.current() == '-' && r.second() == '-') return parse_class_operation(p, '-', kind, elements);
  return parse_class_union(p, kind, elements);
}

bool parse_class_contents(Parser& p, ClassContentsKind& kind, std::vector<ClassElement>& elements) {
  // Set before the early returns, as the callers pass `kind` in uninitialized and read it after
  // success.
  kind = ClassContentsKind::union_;
  // An empty class is valid, with or without `^`. At the end of the pattern this returns true too,
  // and the caller's test for `]` then reports the error.
  if (p.reader.at_end() || p.reader.current() == ']') return true;
  if (p.unicode_sets_mode) return parse_class_set_expression(p, kind, elements);
  return parse_class_ranges(p, elements);
}

// Null without an error means there is no `[` here. On success the node owns nothing itself: the
// scratch vector dies with this call and its elements live on as an arena copy.
const CharacterClassNode* parse_character_class(Parser& p) {
  PatternReader& r = p.reader;
  if (r.current() != '[') return nullptr;
  std::uint32_t start = r.current_start();
  r.advance();
  bool negated = r.eat('^');
  ClassContentsKind kind;
  std::vector<ClassElement> elements;
  if (!parse_class_contents(p, kind, elements)) return nullptr;
  if (!r.eat(']')) {
    p.fail(diagnostic_regexp_unterminated("character class", p.span(start, r.offset())));
    return nullptr;
  }
  bool strings = class_may_contain_strings(kind, elements);
  Span span = p.span(start, r.offset());
  // A negated class has to match single characters, so `[^\q{ab}]` is refused, while `[^\q{a}]`
  // passes because its string has one character.
  if (negated && strings) {
    p.fail(diagnostic_regexp_negated_class_with_strings(span));
    return nullptr;
  }
  return p.arena->make<CharacterClassNode>(span, negated, strings, kind, NodeList<ClassElement>::copy(*p.arena, elements));
}

// ---- terms ----

// The `)` of a group or lookaround opened at `start`; false with the error
// for `kind` when it is missing.
bool close_group(Parser& p, std::uint32_t start, std::string_view kind) {
  if (p.reader.eat(')')) return true;
  return p.fail(diagnostic_regexp_unterminated(kind, p.span(start, p.reader.offset())));
}

// Nothing without an error leaves the reader unmoved, so `(?:` and `(?<name>` reach the group
// parsers untouched. Both term grammars call this first; otherwise `\b` would be tried as a
// character escape and `(?=` as a modifier group.
std::optional<TermNode> parse_assertion(Parser& p) {
  PatternReader& r = p.reader;
  std::uint32_t start = r.current_start();
  std::uint32_t c = r.current();
  auto boundary = [&](std::uint32_t count, BoundaryKind kind) {
    for (std::uint32_t k = 0; k < count; ++k) r.advance();
    return TermNode{p.arena->make<BoundaryAssertionNode>(p.span(start, r.offset()), kind)};
  };
  if (c == '^') return boundary(1, BoundaryKind::start);
  if (c == '$') return boundary(1, BoundaryKind::end);
  if (c == '\\' && r.second() == 'b') return boundary(2, BoundaryKind::boundary);
  if (c == '\\' && r.second() == 'B') return boundary(2, BoundaryKind::negative_boundary);
  if (c != '(' || r.second() != '?') return std::nullopt;
  LookaroundKind kind;
  std::uint32_t length = 3;
  std::uint32_t c2 = r.ahead(2), c3 = r.ahead(3);
  if (c2 == '=') {
    kind = LookaroundKind::lookahead;
  } else if (c2 == '!') {
    // `(?<` also starts a named group, so the fourth character decides: `=` or `!` makes it a
    // lookbehind.
    kind = LookaroundKind::negative_lookahead;
  } else if (c2 == '<' && (c3 == '=' || c3 == '!')) {
    kind = c3 == '=' ? LookaroundKind::lookbehind : LookaroundKind::negative_lookbehind;
    length = 4;
  } else {
    return std::nullopt;
  }
  for (std::uint32_t k = 0; k < length; ++k) r.advance();
  const DisjunctionNode* body = regexp_parse_disjunction(p);
  if (!body || !close_group(p, start, "lookaround assertion")) return std::nullopt;
  return TermNode{p.arena->make<LookaroundNode>(p.span(start, r.offset()), kind, body)};
}

// After a consumed backslash at `start`, outside classes.
std::optional<TermNode> parse_atom_escape(Parser& p, std::uint32_t start) {
  PatternReader& r = p.reader;
  ReaderCheckpoint digits = r.checkpoint();
  // A reference starts with a non-zero digit: `\01` is `\0` and `1`, which
  // unicode mode refuses and Annex B reads as a legacy octal escape.
  bool leading_zero = r.current() == '0';
  auto n = parse_decimal_digits(p);
  if (p.error) return std::nullopt;
  if (n && !leading_zero) {
    // The count covers the whole pattern and not just the groups read so far, so `\1(a)` is a
    // reference. The comparison also makes the cast to 32 bits lossless. With one group, `\12` is
    // no reference: Annex B reads it as octal 10, and unicode mode reports an error.
    if (*n <= p.capture_count) {
      return TermNode{p.arena->make<IndexedReferenceNode>(p.span(start, r.offset()), std::uint32_t(*n))};
    }
    if (p.unicode_mode) {
      p.fail(diagnostic_regexp_invalid_indexed_reference(p.capture_count, p.span(start, r.offset())));
      return std::nullopt;
    }
  }
  r.rewind(digits);
  if (const auto* escape = parse_class_escape(p, start)) return TermNode{escape};
  if (const auto* property = parse_property_escape(p, start)) return TermNode{property};
  if (p.error) return std::nullopt;
  if (const auto* character = parse_character_escape(p, start)) return TermNode{character};
  if (p.error) return std::nullopt;
  // Without named groups `\k` was already taken above as a plain `k`.
  if (p.named_groups_mode && r.current() == 'k') {
    r.advance();
    auto name = parse_group_name(p);
    if (p.error) return std::nullopt;
    Span span = p.span(start, r.offset());
    if (!name) {
      p.fail(diagnostic_regexp_empty_group_specifier(span));
      return std::nullopt;
    }
    // The names were collected before the parse, so a reference may stand before its group, as in
    // `\k<a>(?<a>b)`.
    if (!p.group_names.contains(*name)) {
      p.fail(diagnostic_regexp_invalid_named_reference(p.group_names.names(), span));
      return std::nullopt;
    }
    return TermNode{p.arena->make<NamedReferenceNode>(span, *name)};
  }
  return std::nullopt;
}

const CapturingGroupNode* parse_capturing_group(Parser& p) {
  PatternReader& r = p.reader;
  if (r.current() != '(') return nullptr;
  ReaderCheckpoint before = r.checkpoint();
  std::uint32_t start = r.current_start();
  r.advance();
  std::optional<std::string_view> name;
  if (r.eat('?')) {
    name = parse_group_name(p);
    if (p.error) return nullptr;
    // `(?` without a name belongs to the ignore group; the rewind restores the `(` that
    // parse_ignore_group tests for.
    if (!name) {
      r.rewind(before);
      return nullptr;
    }
  }
  // Null here implies that p.error is set, so this return needs no error of its own.
  const DisjunctionNode* body = regexp_parse_disjunction(p);
  if (!body || !close_group(p, start, "capturing group")) return nullptr;
  return p.arena->make<CapturingGroupNode>(p.span(start, r.offset()), name, body);
}

std::uint8_t modifier_bit(std::uint32_t c) {
  switch (c) {
    case 'i': return kModifierI;
    case 'm': return kModifierM;
    case 's': return kModifierS;
    default: return 0;
  }
}

// Reads `(?:...)` and groups with modifiers. In `(?i-s:a)` sets[0] collects the letters before the
// dash and sets[1] those after it, which gives enabling 1 and disabling 4.
const IgnoreGroupNode* parse_ignore_group(Parser& p) {
  PatternReader& r = p.reader;
  if (r.current() != '(' || r.second() != '?') return nullptr;
  std::uint32_t start = r.current_start();
  r.advance();
  r.advance();
  std::uint32_t modifiers_start = r.offset();
  std::optional<ModifiersNode> modifiers;
  // A plain `(?:` leaves `modifiers` empty, which keeps it distinct from a group that was written
  // with modifiers.
  if (r.current() != ':') {
    std::uint8_t sets[2] = {0, 0};
    int which = 0;
    bool repeated = false;
    for (;;) {
      std::uint32_t c = r.current();
      if (std::uint8_t bit = modifier_bit(c)) {
        // Looks at one side at a time: `(?ii:` is a repeat, while `(?i-i:` is caught below as a
        // conflict. The loop runs on after a repeat, so an unknown letter later in the list is the
        // error reported.
        repeated |= (sets[which] & bit) != 0;
        sets[which] |= bit;
      } else if (c == '-' && which == 0) {
        which = 1;
      } else if (c == ':') {
        break;
      } else {
        p.fail(diagnostic_regexp_unknown_modifiers(p.span(modifiers_start, r.offset())));
        return nullptr;
      }
      r.advance();
    }
    Span span = p.span(modifiers_start, r.offset());
    if (repeated) {
      p.fail(diagnostic_regexp_duplicated_modifier(span));
      return nullptr;
    }
    // One empty side is fine, as in `(?i-:a)`; `(?-:a)` changes nothing and is refused.
    if (sets[0] == 0 && sets[1] == 0) {
      p.fail(diagnostic_regexp_empty_modifiers(span));
      return nullptr;
    }
    if (sets[0] & sets[1]) {
      p.fail(diagnostic_regexp_invalid_modifiers(span));
      return nullptr;
    }
    modifiers = ModifiersNode{span, sets[0], sets[1]};
  }
  r.advance();  // ':'
  const DisjunctionNode* body = regexp_parse_disjunction(p);
  if (!body || !close_group(p, start, "ignore group")) return nullptr;
  return p.arena->make<IgnoreGroupNode>(p.span(start, r.offset()), modifiers, body);
}

// A class, a capturing group or an ignore group at the reader, in that order.
std::optional<TermNode> parse_bracketed(Parser& p) {
  if (const auto* c = parse_character_class(p)) return TermNode{c};
  if (p.error) return std::nullopt;
  if (const auto* g = parse_capturing_group(p)) return TermNode{g};
  if (p.error) return std::nullopt;
  if (const auto* g = parse_ignore_group(p)) return TermNode{g};
  return std::nullopt;
}

TermNode dot(Parser& p) {
  std::uint32_t start = p.reader.current_start();
  p.reader.advance();
  return TermNode{p.arena->make<DotNode>(p.span(start, p.reader.offset()))};
}

// One term of the unicode-mode grammar appended; false ends the alternative.
bool parse_unicode_term(Parser& p, std::vector<TermNode>& terms) {
  PatternReader& r = p.reader;
  std::uint32_t term_start = r.offset();
  auto assertion = parse_assertion(p);
  if (p.error) return false;
  if (assertion) {
    terms.push_back(*assertion);
    return true;
  }
  std::optional<TermNode> atom;
  std::uint32_t c = r.current();
  if (c == kEnd) {
  } else if (c == '.') {
    atom = dot(p);
  } else if (c == '\\') {
    std::uint32_t backslash = r.current_start();
    r.advance();
    atom = parse_atom_escape(p, backslash);
    if (p.error) return false;
    if (!atom) {
      // A backslash that ends the pattern has been consumed, so the reader looks finished. The
      // flag tells the entry that the pattern was still incomplete.
      p.trailing_backslash = r.at_end();
      return false;
    }
  } else if (contains("^$*+?()[]{}|", c)) {
    atom = parse_bracketed(p);
    if (p.error) return false;
  } else {
    atom = TermNode{take_plain(p)};
  }
  auto q = parse_quantifier(p);
  if (p.error) return false;
  if (atom) {
    terms.push_back(q ? quantify(p, *atom, *q) : *atom);
    return true;
  }
  // Runs only without an atom: a quantifier that did parse has nothing to repeat.
  if (q) p.fail(diagnostic_regexp_lone_quantifier("Atom", p.span(term_start, r.offset())));
  return false;
}

// One term of the Annex B grammar appended; false ends the alternative.
bool parse_legacy_term(Parser& p, std::vector<TermNode>& terms) {
  PatternReader& r = p.reader;
  auto assertion = parse_assertion(p);
  if (p.error) return false;
  if (assertion) {
    auto kind = assertion->kind() == TermKind::lookaround ? assertion->as<LookaroundNode>().kind
                                                          : LookaroundKind::lookbehind;
    if (kind == LookaroundKind::lookahead || kind == LookaroundKind::negative_lookahead) {
      auto q = parse_quantifier(p);
      if (p.error) return false;
      if (q) assertion = quantify(p, *assertion, *q);
    }
    terms.push_back(*assertion);
    return true;
  }
  std::optional<TermNode> atom;
  std::uint32_t c = r.current();
  if (c == '.') {
    atom = dot(p);
  } else if (c == '\\') {
    std::uint32_t backslash = r.current_start();
    r.advance();
    atom = parse_atom_escape(p, backslash);
    if (p.error) return false;
    if (!atom) {
      // At the end of the pattern the current item is not a `c` either, so a trailing backslash
      // fails here and does not need p.trailing_backslash.
      if (r.current() != 'c') {
        p.fail(diagnostic_regexp_invalid_extended_atom_escape(p.span(backslash, r.offset())));
        return false;
      }
      atom = TermNode{make_character(p, backslash, '\\', CharacterForm::plain_character)};
    }
  } else {
    atom = parse_bracketed(p);
    if (p.error) return false;
    if (!atom) {
      std::uint32_t quantifier_start = r.offset();
      // Tested before the plain character, so `{1}` with nothing in front is an error while an
      // incomplete `{1` goes on as literal text.
      auto q = parse_quantifier(p);
      if (p.error) return false;
      if (q) {
        p.fail(diagnostic_regexp_invalid_braced_quantifier(p.span(quantifier_start, r.offset())));
        return false;
      }
      // `)` and `|` end the alternative here, and the caller consumes them.
      if (c == kEnd || contains("^$\\.*+?()[|", c)) return false;
      atom = TermNode{take_plain(p)};
    }
  }
  auto q = parse_quantifier(p);
  if (p.error) return false;
  terms.push_back(q ? quantify(p, *atom, *q) : *atom);
  return true;
}

}  // namespace

// Shared by the entry and by groups and lookarounds, which makes it the point where the term
// parsers recurse. It stops at the first thing that is neither a term nor `|` and leaves the check
// of that place to the caller. Null comes back only with p.error set.
const DisjunctionNode* regexp_parse_disjunction(PatternParser& p) {
  PatternReader& r = p.reader;
  std::uint32_t start = r.offset();
  std::vector<AlternativeNode> alternatives;
  std::vector<TermNode> terms;
  for (std::uint32_t alternative_start = start;; alternative_start = r.offset()) {
    // The buffer is reused, which is possible because the terms of the last alternative were
    // copied into the arena. An alternative without terms is valid: `a|` has two, the second one
    // empty.
    terms.clear();
    while (p.unicode_mode ? parse_unicode_term(p, terms) : parse_legacy_term(p, terms)) {
    }
    if (p.error) return nullptr;
    alternatives.push_back(
        AlternativeNode{p.span(alternative_start, r.offset()), NodeList<TermNode>::copy(*p.arena, terms)});
    if (!r.eat('|')) break;
  }
  return p.arena->make<DisjunctionNode>(p.span(start, r.offset()),
                                        NodeList<AlternativeNode>::copy(*p.arena, alternatives));
}

std::variant<PatternTree, DiagPtr> regexp_literal_parse_pattern(const RegexpLiteralInput& input) {
  // Measured first, with the engine's own routine, so that neither the
  // recursion below nor the duplicate-name trees can grow without bound.
  if (rexil::regexp_nesting_depth(reinterpret_cast<const std::uint8_t*>(input.pattern.data()), input.pattern.size()) >
      kMaxPatternNesting) {
    return diagnostic_regexp_nested_too_deeply(regexp_make_span(input.pattern_base, 0, 0));
  }
  bool unicode = false, sets = false;
  if (input.flags) {
    // Read as code points, so a flag above 0xFFFF is one item and is quoted whole in the error.
    PatternReader flags = regexp_read_code_points(*input.flags, true);
    constexpr std::string_view kLetters = "dgimsuvy";
    std::uint32_t seen = 0;
    for (const ReaderItem& item : flags.items()) {
      std::string_view text = flags.slice(item.start, item.end);
      Span span = regexp_make_span(input.flags_base, item.start, item.end);
      std::size_t letter = item.value < 0x80 ? kLetters.find(char(item.value)) : std::string_view::npos;
      // The letter's place in kLetters is its bit: `g` is at 1 and gives 2, `y` is at 7 and gives
      // 128. An unknown letter gives 0, which cannot match `seen` and so goes on to the
      // unknown-flag error.
      std::uint32_t bit = letter == std::string_view::npos ? 0 : 1u << letter;
      if (seen & bit) return diagnostic_regexp_duplicated_flag(text, span);
      if (!bit) return diagnostic_regexp_unknown_flag(text, span);
      if (item.value == 'u') {
        // Both branches look for the other letter, so the pair is refused in either order, and the
        // span is that of the second letter.
        if (seen & (1u << kLetters.find('v'))) return diagnostic_regexp_u_and_v_flags(span);
        unicode = true;
      } else if (item.value == 'v') {
        if (seen & (1u << kLetters.find('u'))) return diagnostic_regexp_u_and_v_flags(span);
        // `v` turns on unicode mode as well; the class-set code counts on that when it calls
        // parse_character_escape.
        unicode = sets = true;
      }
      seen |= bit;
    }
  }
  // An empty pattern is parsed as `(?:)`, so its tree has one ignore group and a root span of
  // length 4.
  std::string_view text = input.pattern.empty() ? std::string_view("(?:)") : input.pattern;
  PatternParser p(regexp_read_code_points(text, unicode));
  p.base = input.pattern_base;
  p.unicode_mode = unicode;
  p.unicode_sets_mode = sets;
  // Owned here while p.arena just borrows it. An early return frees the nodes built so far along
  // with it.
  auto arena = std::make_unique<TreeArena>();
  p.arena = arena.get();
  // Must run before the parse, because references need the number and the names of all groups,
  // including those further on.
  if (!regexp_prescan_groups(p)) return std::move(p.error);
  if (p.capture_count == std::numeric_limits<std::uint32_t>::max()) {
    return diagnostic_regexp_too_many_groups(p.span(0, 0));
  }
  // Without unicode mode a single named group anywhere is enough to make `\k` a reference
  // throughout the pattern.
  p.named_groups_mode = !p.group_names.empty() || unicode;
  const DisjunctionNode* body = regexp_parse_disjunction(p);
  if (!body) return std::move(p.error);
  auto length = static_cast<std::uint32_t>(text.size());
  // The disjunction stops quietly at what it cannot read, so `a)` is noticed only here, with an
  // empty span at the `)`.
  if (!p.reader.at_end()) return diagnostic_regexp_unparsed_rest(p.span(p.reader.offset(), p.reader.offset()));
  if (p.trailing_backslash) return diagnostic_regexp_unparsed_rest(p.span(length, length));
  const PatternNode* root = arena->make<PatternNode>(p.span(0, length), body);
  // Moving the unique_ptr does not move the arena, so `root` and the pointers between the nodes
  // stay valid in the returned tree.
  return PatternTree(std::move(arena), root);
}

}  // namespace kelvo::azu::regexp
