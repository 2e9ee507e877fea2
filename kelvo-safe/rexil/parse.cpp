/*
 * Turns a pattern's bytes into IR and, through the optimiser and the assembler, into a program.
 * The bytes are decoded to code points, split into UTF-16 units outside unicode mode, and read by
 * a recursive-descent parser that consumes them through one shared position. A first scan counts
 * the capture groups and collects their names, because a backreference may point ahead of its
 * group. Syntax errors and a stopped ticker are thrown inside the parser and become ParseError
 * values in regexp_parse_to_ir.
 */
#include "kelvo-safe/rexil/parse.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/wtf8/wtf8.h"
#include "kelvo-safe/rexil/optimizer.h"
#include "kelvo-safe/rexil/unicode.h"

namespace kelvo::rexil {

// Runs on the raw bytes without recursion, which lets regexp_parse_to_ir refuse a deep pattern
// before the recursive parser starts. Parentheses count only outside brackets, and an unmatched
// closer never takes a count below zero. In a(b[c(]) the depth is 1 at the first parenthesis and 2
// at the bracket, the inner parenthesis adds nothing, and the result is 2.
std::uint32_t regexp_nesting_depth(const std::uint8_t* b, std::size_t n) {
  std::uint32_t depth = 0, class_depth = 0, greatest = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t c = b[i];
    if (c == '\\') {
      // The escaped byte cannot open or close anything. For a multi-byte character only its lead
      // byte is skipped, and its continuation bytes equal none of the tested characters.
      ++i;
    } else if (c == '[') {
      ++depth;
      ++class_depth;
    } else if (c == ']') {
      if (class_depth > 0) {
        if (depth > 0) --depth;
        --class_depth;
      }
    } else if (class_depth == 0 && c == '(') {
      ++depth;
    } else if (class_depth == 0 && c == ')') {
      if (depth > 0) --depth;
    }
    greatest = std::max(greatest, depth);
  }
  return greatest;
}

// Each byte that starts no valid sequence becomes one U+FFFD and reading resumes at the next byte,
// so the decoder always advances and has no failure result. Surrogates in three-byte form are
// kept: ED A0 80 gives 0xD800. Two of them that form a pair stay two code points.
std::u32string wtf8_decode(const std::uint8_t* b, std::size_t n) {
  std::u32string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    std::uint8_t c = b[i];
    std::uint32_t cp = 0;
    std::size_t len = 0;
    std::uint32_t min = 0;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; min = 0x10000; }
    // The length test comes before any continuation byte is read, so a sequence cut off at the end
    // is not read past the buffer.
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    // Refuses overlong forms: C0 80 decodes to 0, below the two-byte minimum of 0x80, and so
    // yields two U+FFFD.
    if (ok && (cp < min || cp > kMaxCodePoint)) ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
    } else {
      out.push_back(cp);
      i += len;
    }
  }
  return out;
}

// False for an unknown letter or a repeated one; flags then holds the letters read up to that
// point, so its value means something only on true. Empty text gives true and no flags.
bool regexp_flags_from_text(const std::string& text, std::uint8_t& flags) {
  flags = 0;
  for (char ch : text) {
    std::uint8_t bit = 0;
    switch (ch) {
      case 'g': bit = kFlagGlobal; break;
      case 'i': bit = kFlagIgnoreCase; break;
      case 'm': bit = kFlagMultiline; break;
      case 's': bit = kFlagDotAll; break;
      case 'u': bit = kFlagUnicode; break;
      case 'y': bit = kFlagSticky; break;
      case 'd': bit = kFlagIndices; break;
      case 'v': bit = kFlagUnicodeSets; break;
      default: return false;
    }
    if (flags & bit) return false;
    flags |= bit;
  }
  return true;
}

namespace {

// Carries a syntax error from any depth of the recursive descent to regexp_parse_to_ir, which
// catches it.
struct Fail {
  std::string message;
};

// Thrown when the compile's watch stops it.
struct Stopped {};

[[noreturn]] void fail(std::string message) { throw Fail{std::move(message)}; }

ParseError stopped_error() { return ParseError{"the compile was stopped", true}; }

std::string regex_too_large_message() {
  return "Regular expression is too large: more than " + std::to_string(kMaxProgramInstructions) + " instructions";
}

// peek returns a signed 64-bit value so that the end of input differs from every unit; the
// character tests below answer no for it.
constexpr std::int64_t kEnd = -1;

bool is_digit(std::int64_t c) { return c >= '0' && c <= '9'; }
bool is_octal(std::int64_t c) { return c >= '0' && c <= '7'; }
bool is_ascii_letter(std::int64_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_surrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
int hex_value(std::int64_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}
bool is_syntax_char(std::int64_t c) {
  switch (c) {
    case '^': case '$': case '\\': case '.': case '*': case '+': case '?': case '(': case ')':
    case '[': case ']': case '{': case '}': case '|': case '/':
      return true;
    default:
      return false;
  }
}
bool is_reserved_punctuator(std::int64_t c) {
  switch (c) {
    case '&': case '-': case '!': case '#': case '%': case ',': case ':': case ';': case '<': case '=':
    case '>': case '@': case '`': case '~':
      return true;
    default:
      return false;
  }
}
bool is_double_punctuator_char(std::int64_t c) {
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '*': case '+': case ',': case '.': case ':':
    case ';': case '<': case '=': case '>': case '?': case '@': case '^': case '`': case '~':
      return true;
    default:
      return false;
  }
}

void append_utf8(std::string& out, std::uint32_t c) { kelvo::wtf8_push_code_point(out, c); }

using Path = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// One parsed atom with what parse_term must know before it applies a quantifier. Line anchors and
// lookbehinds clear quantifiable, and so do lookaheads in unicode mode.
struct Term {
  IrNodePtr node;
  bool quantifiable = true;
  bool no_quantifier = false;  // legacy "\c" without a letter: a quantifier applies to the "c"
};

// single and cp are set only for one plain or escaped character, which is what a range needs at
// both ends. A nested class such as [a], or a \q string of one character, leaves them unset and so
// cannot bound a range.
struct Operand {
  ClassSetValue value;
  bool single = false;
  std::uint32_t cp = 0;
};

// Deepest nesting of groups and class-set brackets the parser enters.
constexpr std::uint32_t kMaxNesting = 256;

// An object parses one pattern only: the group totals are not reset, and a throw leaves the depth
// and flags as they stood. f_ holds the flags in force at the current position, and nodes take
// copies of what they need as they are built, which is how a modifier group can change flags for
// its body alone.
class Parser {
 public:
  Parser(std::vector<std::uint32_t> units, RegexFlags flags, RegexCompileTicker& ticker)
      : in_(std::move(units)), f_(flags), tick_(ticker) {}

  IrNodePtr parse() {
    // The decoding and the group-name scan read every unit once.
    step(in_.size() / 8);
    scan_group_names();
    pos_ = 0;
    IrNodePtr root = parse_disjunction();
    if (pos_ < in_.size()) {
      std::uint32_t c = in_[pos_];
      if (c == ')') fail("Unbalanced parenthesis");
      std::string text = "Unexpected char: ";
      if (is_surrogate(c)) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u%04X", c);
        text += buf;
      } else {
        append_utf8(text, c);
      }
      fail(text);
    }
    std::vector<IrNodePtr> top;
    top.push_back(std::move(root));
    top.push_back(make_node(IrKind::Goal));
    auto concat = make_node(IrKind::Concat);
    concat->children = std::move(top);
    // Runs once the whole tree exists, since a lookbehind's contents are parsed in reading order
    // but matched from right to left.
    if (lookbehind_seen_) reverse_lookbehind_concats(*concat, false);
    return concat;
  }

 private:
  std::vector<std::uint32_t> in_;
  std::size_t pos_ = 0;
  RegexFlags f_;
  std::map<std::string, std::vector<std::uint16_t>> names_;
  std::uint32_t loop_counter_ = 0;
  std::uint32_t group_total_ = 0;
  std::uint32_t depth_ = 0;
  std::uint32_t captures_ = 0;
  bool lookbehind_seen_ = false;
  std::uint32_t negated_classes_ = 0;
  RegexCompileTicker& tick_;
  // The fewest instructions the terms parsed so far can become: the
  // optimiser removes only loops that run at most zero times, empty nodes
  // and what an unmatchable class makes impossible, so until such a class is
  // seen a pattern past the program's bound is refused as soon as the parse
  // reaches it, before its whole tree is built.
  std::uint64_t least_insns_ = 0;
  bool maybe_unmatchable_ = false;

  void step(std::uint64_t n) {
    if (!tick_.tick(n)) throw Stopped{};
  }

  // The fewest instructions of an atom that holds no term of its own.
  std::uint64_t least_leaf_insns(const IrNode& n) {
    switch (n.kind) {
      case IrKind::Char:
      case IrKind::CharSet:
      case IrKind::Bracket:
      case IrKind::MatchAny:
      case IrKind::MatchAnyExceptLineTerminator:
      case IrKind::LineAnchor:
      case IrKind::WordBoundary:
      case IrKind::BackRef:
        if (ir_unmatchable(n)) maybe_unmatchable_ = true;
        return 1;
      case IrKind::StringAlternatives:
        if (n.strings.empty()) maybe_unmatchable_ = true;
        return 1;
      case IrKind::Concat: {
        std::uint64_t sum = 0;
        for (const auto& ch : n.children) sum += least_leaf_insns(*ch);
        return sum;
      }
      case IrKind::Alt:
        return least_leaf_insns(*n.left) + least_leaf_insns(*n.right);
      case IrKind::CaptureGroup:
        // The begin and end instructions are emitted whatever the body holds.
        return 2 + least_leaf_insns(*n.body);
      case IrKind::LookaroundAssertion:
        // The assertion's own instructions are not counted, because the optimiser can remove a
        // lookaround whose body is empty.
        return least_leaf_insns(*n.body);
      default:
        return 0;
    }
  }

  std::int64_t peek(std::size_t k = 0) const { return pos_ + k < in_.size() ? std::int64_t(in_[pos_ + k]) : kEnd; }
  bool eat(std::uint32_t c) {
    // The comparison is done in 64 bits, so kEnd equals no value of c and nothing is consumed at
    // the end.
    if (peek() != c) return false;
    ++pos_;
    return true;
  }

  // ---- group names ----

  bool parse_group_name(std::string& out) {
    if (peek() != '<') return false;
    // A failure puts the position back here, just after the '<' and not before it: the scan goes
    // on from that point, while the other callers report an error.
    std::size_t after = ++pos_;
    std::string name;
    bool first = true;
    for (;;) {
      std::int64_t c = peek();
      if (c == '>' && !first) {
        ++pos_;
        out = std::move(name);
        return true;
      }
      std::uint32_t cp;
      if (c == '\\') {
        ++pos_;
        if (!eat('u')) break;
        auto v = parse_unicode_escape(true);
        if (!v || is_surrogate(*v)) break;
        cp = *v;
      } else if (c == kEnd) {
        break;
      } else {
        cp = std::uint32_t(c);
        ++pos_;
        if (is_surrogate(cp)) break;
      }
      bool ok = cp == '$' || cp == '_' ||
                (first ? is_id_start(cp) : (cp == 0x200C || cp == 0x200D || is_id_continue(cp)));
      if (!ok) break;
      append_utf8(name, cp);
      first = false;
    }
    pos_ = after;
    return false;
  }

  void skip_class() {
    if (f_.unicode_sets) {
      // The opening '[' is already consumed, hence the start at 1. Nested brackets open classes
      // only in this mode; below, a '[' inside a class is plain text.
      std::uint32_t count = 1;
      while (pos_ < in_.size() && count > 0) {
        std::uint32_t c = in_[pos_++];
        if (c == '\\') ++pos_;
        else if (c == '[') ++count;
        else if (c == ']') --count;
      }
      return;
    }
    if (eat(']')) return;
    while (pos_ < in_.size()) {
      std::uint32_t c = in_[pos_++];
      if (c == '\\') ++pos_;  // an escaped unit never ends the class, "\\" included
      else if (c == ']') return;
    }
  }

  // Reads the pattern without building nodes, to learn the number of capture groups and their
  // names before parsing. Its numbering must agree with parse_group: both count a '(' that is
  // followed by no '?' or by a valid name, from left to right, starting at 0. Escapes and classes
  // are skipped, so \( and [(] open nothing.
  void scan_group_names() {
    std::map<std::string, std::vector<Path>> paths;
    // alt[k] is the number of '|' seen so far in the group open at depth k, so the vector always
    // has depth + 1 entries.
    std::vector<std::uint32_t> alt{0};
    std::uint32_t depth = 0;
    pos_ = 0;
    while (pos_ < in_.size()) {
      std::uint32_t c = in_[pos_++];
      if (c == '(') {
        bool capture = true, named = false;
        std::string name;
        if (eat('?')) {
          named = parse_group_name(name);
          capture = named;
        }
        if (capture) {
          if (named) {
            Path p;
            // In (?<a>x)|(?<a>y) the two paths are (0,0) and (0,1), and both are accepted; in
            // (?<a>x)(?<a>y) both are (0,0), which is refused below.
            for (std::uint32_t k = 0; k <= depth; ++k) p.emplace_back(k, alt[k]);
            paths[name].push_back(std::move(p));
            names_[name].push_back(std::uint16_t(std::min<std::uint32_t>(group_total_, 65535)));
          }
          group_total_ = std::min<std::uint32_t>(group_total_ + 1, 65535);
        }
        ++depth;
        alt.push_back(0);
      } else if (c == ')') {
        if (depth > 0) {
          alt.pop_back();
          --depth;
        }
      } else if (c == '|') {
        ++alt[depth];
      } else if (c == '\\') {
        // May step past the end after a lone backslash; the loop condition and peek both allow for
        // that.
        ++pos_;
      } else if (c == '[') {
        skip_class();
      }
    }
    for (auto& [name, list] : paths) {
      if (list.size() < 2) continue;
      // Once sorted, the paths that begin with a given path come directly after it, so comparing
      // neighbours finds every case of one path being the start of another.
      std::sort(list.begin(), list.end());
      for (std::size_t k = 0; k + 1 < list.size(); ++k) {
        const Path& a = list[k];
        const Path& b = list[k + 1];
        if (a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin()))
          fail("Duplicate capture group name");
      }
    }
  }

  // ---- disjunctions and terms ----

  // depth_ counts the disjunctions being parsed, the whole pattern's included,
  // so that a group or class-set bracket at nesting level 256 still enters.
  IrNodePtr parse_disjunction() {
    if (depth_ > kMaxNesting) fail("Regular expression is too deeply nested");
    ++depth_;
    std::vector<IrNodePtr> alts;
    std::uint64_t least_before = least_insns_;
    alts.push_back(parse_alternative());
    while (eat('|')) {
      // An alternative followed by another keeps its Alt and Jump once it
      // emits anything.
      if (least_insns_ > least_before) least_insns_ += 2;
      least_before = least_insns_;
      alts.push_back(parse_alternative());
    }
    --depth_;
    return make_alternation(std::move(alts));
  }

  IrNodePtr parse_alternative() {
    std::vector<IrNodePtr> terms;
    for (;;) {
      std::int64_t c = peek();
      // These units are left unread: parse_disjunction takes the '|' and group_body the ')'. An
      // alternative that ends at once has no terms and becomes an Empty node.
      if (c == kEnd || c == ')' || c == '|') break;
      terms.push_back(parse_term());
    }
    return make_concat(std::move(terms));
  }

  // Reads {n}, {n,} or {n,m}, where {3} sets both bounds to 3 and {3,} leaves no maximum. On false
  // the position is restored, so that the '{' can be read as text, but min and max may already
  // have been written.
  bool parse_braced(std::uint64_t& min, std::optional<std::uint64_t>& max) {
    std::size_t save = pos_;
    if (!eat('{') || !is_digit(peek())) {
      pos_ = save;
      return false;
    }
    min = parse_decimal();
    if (eat(',')) {
      if (is_digit(peek())) max = parse_decimal();
      else max.reset();
    } else {
      max = min;
    }
    if (!eat('}')) {
      pos_ = save;
      return false;
    }
    return true;
  }

  std::uint64_t parse_decimal() {
    std::uint64_t v = 0;
    while (is_digit(peek())) {
      std::uint64_t d = std::uint64_t(peek() - '0');
      // Saturates at the greatest 64-bit value instead of wrapping, so that a huge count or group
      // number cannot turn into a small one.
      v = (v > (~std::uint64_t(0) - d) / 10) ? ~std::uint64_t(0) : v * 10 + d;
      ++pos_;
    }
    return v;
  }

  IrNodePtr parse_term() {
    step(1);
    // Together with captures_ after the atom, this gives the half-open range of groups inside it.
    // For the loop in (a)(?:(b)(c))* the range is 1 to 3, so the emitter writes resets for groups
    // 1 and 2.
    std::uint32_t groups_before = captures_;
    const std::uint64_t least_before = least_insns_;
    Term t = parse_atom();
    // An unchanged count means that no inner term was counted, so the atom is counted as a leaf.
    // Otherwise its terms are already in the sum and only a capture group's own two instructions
    // are missing.
    if (least_insns_ == least_before) least_insns_ += least_leaf_insns(*t.node);
    else if (t.node->kind == IrKind::CaptureGroup) least_insns_ += 2;
    if (!maybe_unmatchable_ && least_insns_ > kMaxProgramInstructions) fail(regex_too_large_message());
    if (t.no_quantifier) return std::move(t.node);
    std::int64_t c = peek();
    std::uint64_t min = 0;
    std::optional<std::uint64_t> max;
    if (c == '*') {
      ++pos_;
    } else if (c == '+') {
      ++pos_;
      min = 1;
    } else if (c == '?') {
      ++pos_;
      max = 1;
    } else if (c == '{') {
      if (!parse_braced(min, max)) {
        if (f_.unicode) fail("Invalid quantifier");
        // Without the unicode flag the '{' stays unread and becomes the next atom, so a{x stands
        // for those three characters.
        return std::move(t.node);
      }
    } else {
      return std::move(t.node);
    }
    bool greedy = !eat('?');
    if (!t.quantifiable) fail("Quantifier not allowed here");
    if (max && *max < min) fail("Invalid quantifier");
    if (max && *max == 0) least_insns_ = least_before;
    if (loop_counter_ >= 65535) fail("Loop count limit exceeded");
    ++loop_counter_;
    auto loop = make_node(IrKind::Loop);
    loop->body = std::move(t.node);
    loop->min = min;
    loop->max = max;
    loop->greedy = greedy;
    loop->start_group = std::uint16_t(groups_before);
    loop->end_group = std::uint16_t(captures_);
    return loop;
  }

  IrNodePtr literal(std::uint32_t c) {
    if (!f_.unicode && c > 0xFFFF) {
      // A UTF-16 pattern reads supplementary characters as their two units.
      std::vector<IrNodePtr> units;
      units.push_back(literal(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(literal(0xDC00 + ((c - 0x10000) & 0x3FF)));
      return make_concat(std::move(units));
    }
    // Case is resolved at this point with the flags in force, leaving a plain Char when the
    // character has no other case form.
    auto eq = case_equivalents(c, f_.icase, f_.unicode);
    if (eq.size() == 1) return make_char(eq[0]);
    return make_char_set(std::move(eq));
  }

  Term parse_atom() {
    std::int64_t c = peek();
    Term t;
    switch (c) {
      case '^':
      case '$': {
        ++pos_;
        t.node = make_node(IrKind::LineAnchor);
        t.node->is_end = c == '$';
        t.node->multiline = f_.multiline;
        t.quantifiable = false;
        return t;
      }
      case '.':
        ++pos_;
        t.node = make_node(f_.dot_all ? IrKind::MatchAny : IrKind::MatchAnyExceptLineTerminator);
        return t;
      case '*':
      case '+':
      case '?':
        fail("Invalid atom character");
      case '{': {
        if (f_.unicode) fail("Invalid atom character");
        std::uint64_t mn;
        std::optional<std::uint64_t> mx;
        // A complete {n,m} with nothing before it is an error, while an incomplete one such as {x
        // starts with a literal brace. parse_braced has then put the position back, so the '{' is
        // consumed below.
        if (parse_braced(mn, mx)) fail("Invalid braced quantifier");
        ++pos_;
        t.node = literal('{');
        return t;
      }
      case '}':
      case ']':
        if (f_.unicode) fail("Invalid atom character");
        ++pos_;
        t.node = literal(std::uint32_t(c));
        return t;
      case '[':
        ++pos_;
        t.node = f_.unicode_sets ? parse_class_set_top() : parse_class();
        return t;
      case '(':
        ++pos_;
        return parse_group();
      case '\\':
        ++pos_;
        return parse_atom_escape();
      default:
        ++pos_;
        t.node = literal(std::uint32_t(c));
        return t;
    }
  }

  IrNodePtr group_body() {
    IrNodePtr body = parse_disjunction();
    if (!eat(')')) fail("Unbalanced parenthesis");
    return body;
  }

  // Starts at the unit after '('. The forms are told apart by looking ahead before anything is
  // consumed: lookarounds first, then (?:, then (?< for a name, and any other (? as a modifier
  // group.
  Term parse_group() {
    Term t;
    if (peek() == '?') {
      std::int64_t c1 = peek(1);
      bool ahead = c1 == '=' || c1 == '!';
      bool behind = c1 == '<' && (peek(2) == '=' || peek(2) == '!');
      if (ahead || behind) {
        // Must be read before the position moves, as peek counts from it.
        bool negate = (ahead ? c1 : peek(2)) == '!';
        pos_ += ahead ? 2 : 3;
        auto n = make_node(IrKind::LookaroundAssertion);
        n->start_group = std::uint16_t(captures_);
        n->body = group_body();
        n->end_group = std::uint16_t(captures_);
        n->negate = negate;
        n->backwards = behind;
        if (behind) lookbehind_seen_ = true;
        // Only a lookahead outside unicode mode may be repeated, as Annex B of ECMAScript allows.
        t.quantifiable = ahead && !f_.unicode;
        t.node = std::move(n);
        return t;
      }
      if (c1 == ':') {
        pos_ += 2;
        t.node = group_body();
        return t;
      }
      if (c1 != '<') {
        ++pos_;
        t.node = parse_modifier_group();
        return t;
      }
    }
    if (captures_ >= 65535) fail("Capture group count limit exceeded");
    auto n = make_node(IrKind::CaptureGroup);
    // The number is taken before the body is parsed, so an outer group comes before those inside
    // it: in ((a)b) the whole is group 0 and (a) is group 1.
    n->group = std::uint16_t(captures_++);
    if (eat('?')) {
      std::string name;
      if (!parse_group_name(name)) fail("Invalid token at named capture group identifier");
      n->name = std::make_unique<std::string>(std::move(name));
    }
    n->body = group_body();
    t.node = std::move(n);
    return t;
  }

  // Starts at the first unit after "(?". Each of i, m and s may appear once in total, on either
  // side of a single '-', and at least one must appear: (?i-s:x) turns icase on and dot_all off,
  // while (?i-i:x) and (?-:x) are refused.
  IrNodePtr parse_modifier_group() {
    bool seen[3] = {false, false, false}, on[3] = {false, false, false}, off[3] = {false, false, false};
    bool dash = false;
    int letters = 0;
    for (;;) {
      std::int64_t c = peek();
      int idx = c == 'i' ? 0 : c == 'm' ? 1 : c == 's' ? 2 : -1;
      if (idx >= 0) {
        if (seen[idx]) fail("Invalid group modifier");
        seen[idx] = true;
        (dash ? off : on)[idx] = true;
        ++letters;
        ++pos_;
      } else if (c == '-') {
        if (dash) fail("Invalid group modifier");
        dash = true;
        ++pos_;
      } else if (c == ':') {
        if (letters == 0) fail("Invalid group modifier");
        ++pos_;
        break;
      } else {
        fail("Invalid group modifier");
      }
    }
    // The three flags change only while the body is parsed. Nested modifier groups put back their
    // own changes first, so the values restored afterwards are those of this level.
    RegexFlags saved = f_;
    bool* fields[3] = {&f_.icase, &f_.multiline, &f_.dot_all};
    for (int k = 0; k < 3; ++k) {
      if (on[k]) *fields[k] = true;
      if (off[k]) *fields[k] = false;
    }
    IrNodePtr body = group_body();
    f_.icase = saved.icase;
    f_.multiline = saved.multiline;
    f_.dot_all = saved.dot_all;
    return body;
  }

  // ---- escapes ----

  std::optional<std::uint32_t> parse_hex4() {
    std::uint32_t v = 0;
    // Looks at all four digits before consuming any, so a failure leaves the position alone.
    for (std::size_t k = 0; k < 4; ++k) {
      int h = hex_value(peek(k));
      if (h < 0) return std::nullopt;
      v = v * 16 + std::uint32_t(h);
    }
    pos_ += 4;
    return v;
  }

  // After "\u". unicode: the forms of unicode mode (and of group names) are
  // taken too: a braced code point, and a lead and a trail surrogate escape
  // that make one code point. Elsewhere "\u{" is a "u" and a quantifier.
  std::optional<std::uint32_t> parse_unicode_escape(bool unicode) {
    std::size_t save = pos_;
    if (unicode && eat('{')) {
      std::uint32_t v = 0;
      bool any = false, over = false;
      while (hex_value(peek()) >= 0) {
        v = v * 16 + std::uint32_t(hex_value(peek()));
        // Held just above the limit, so that further digits cannot overflow 32 bits, while any
        // number of leading zeros is still accepted.
        if (v > kMaxCodePoint) {
          over = true;
          v = kMaxCodePoint + 1;
        }
        any = true;
        ++pos_;
      }
      if (any && !over && eat('}')) return v;
      pos_ = save;
      return std::nullopt;
    }
    auto v = parse_hex4();
    if (!v) {
      pos_ = save;
      return std::nullopt;
    }
    if (unicode && *v >= 0xD800 && *v <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
      std::size_t at = pos_;
      pos_ += 2;
      auto t = parse_hex4();
      if (t && *t >= 0xDC00 && *t <= 0xDFFF) return 0x10000 + ((*v - 0xD800) << 10) + (*t - 0xDC00);
      pos_ = at;
    }
    return v;
  }

  // Reads at most three digits and stays within 255, as a third is taken only when the first is at
  // most 3. \377 is 255, while \400 is \40, which is 32, followed by a literal 0.
  std::uint32_t legacy_octal(std::uint32_t first) {
    std::uint32_t v = first - '0';
    if (is_octal(peek())) {
      v = v * 8 + std::uint32_t(peek() - '0');
      ++pos_;
      if (first <= '3' && is_octal(peek())) {
        v = v * 8 + std::uint32_t(peek() - '0');
        ++pos_;
      }
    }
    return v;
  }

  // At the unit after the backslash.
  std::uint32_t parse_character_escape() {
    std::int64_t c = peek();
    // Callers rule out the end of the pattern first, with an error message of their own.
    if (c == kEnd) kelvo::fatal("Should have a character");
    ++pos_;
    switch (c) {
      case 'f': return 12;
      case 'n': return 10;
      case 'r': return 13;
      case 't': return 9;
      case 'v': return 11;
      case 'c':
        // The control character is the letter modulo 32, so \cJ and \cj both give 10.
        if (is_ascii_letter(peek())) return std::uint32_t(in_[pos_++] % 32);
        fail("Invalid character escape");
      case '0':
        if (!is_digit(peek())) return 0;
        if (f_.unicode) fail("Invalid character escape");
        return legacy_octal('0');
      case '1': case '2': case '3': case '4': case '5': case '6': case '7':
        if (f_.unicode) fail("Invalid character escape");
        return legacy_octal(std::uint32_t(c));
      case 'x': {
        int h1 = hex_value(peek()), h2 = hex_value(peek(1));
        if (h1 >= 0 && h2 >= 0) {
          pos_ += 2;
          return std::uint32_t(h1 * 16 + h2);
        }
        if (f_.unicode) fail("Invalid character escape");
        return 'x';
      }
      case 'u': {
        auto v = parse_unicode_escape(f_.unicode);
        if (v) return *v;
        if (f_.unicode) fail("Invalid unicode escape");
        return 'u';
      }
      default:
        // In unicode mode only a syntax character may be escaped to stand for itself; elsewhere
        // any character that reaches this point may.
        if (f_.unicode && !is_syntax_char(c)) fail("Invalid character escape");
        return std::uint32_t(c);
    }
  }

  CodePointSet builtin(std::int64_t letter, bool unicode_icase) {
    BuiltinClass kind = (letter == 'd' || letter == 'D')   ? BuiltinClass::Digit
                        : (letter == 's' || letter == 'S') ? BuiltinClass::Space
                                                           : BuiltinClass::Word;
    // Upper-case letters come before 'a' in ASCII, so the last argument asks for the complement.
    return builtin_class_set(kind, unicode_icase, letter < 'a');
  }

  static bool is_builtin_letter(std::int64_t c) {
    return c == 'd' || c == 'D' || c == 's' || c == 'S' || c == 'w' || c == 'W';
  }

  Term parse_atom_escape() {
    std::int64_t c = peek();
    Term t;
    if (c == kEnd) fail("Incomplete escape");
    if (c == 'b' || c == 'B') {
      ++pos_;
      t.node = make_node(IrKind::WordBoundary);
      t.node->invert = c == 'B';
      t.node->unicode_icase = f_.unicode && f_.icase;
      return t;
    }
    if (is_builtin_letter(c)) {
      ++pos_;
      t.node = make_bracket(builtin(c, f_.icase && f_.unicode), false);
      return t;
    }
    // Without the unicode flag \p is a plain "p", reached through parse_character_escape at the
    // end.
    if ((c == 'p' || c == 'P') && f_.unicode) {
      ++pos_;
      PropertyLookup r = parse_property_escape(f_.unicode_sets);
      if (r.found == PropertyLookup::Found::Strings) {
        if (c == 'P') fail("Invalid character escape");
        t.node = make_class_node(ClassSetValue{{}, std::move(r.strings)}, false, f_.icase);
      } else if (f_.icase) {
        // Unicode-sets mode complements the closed set, unicode mode closes the complement.
        if (f_.unicode_sets) close_under_case_folding(r.set);
        if (c == 'P') r.set = invert_set(r.set);
        close_under_case_folding(r.set);
        t.node = make_bracket(std::move(r.set), false);
      } else {
        t.node = make_bracket(std::move(r.set), c == 'P');
      }
      return t;
    }
    // Without the unicode flag \k is a backreference only if the pattern has a named group
    // somewhere, even later on; otherwise it is a plain "k".
    if (c == 'k' && (f_.unicode || !names_.empty())) {
      ++pos_;
      std::string name;
      if (!parse_group_name(name)) fail("Invalid named backreference syntax");
      auto it = names_.find(name);
      if (it == names_.end()) fail("Backreference to invalid named capture group: " + name);
      if (it->second.empty())
        kelvo::fatal("internal error: entered unreachable code: Should not have empty indices for group name");
      // A name borne by several groups refers to the one that took part. A reference
      // to a group that did not take part matches the empty text, so the references
      // follow one another: the unset ones pass and the one that took part compares.
      std::vector<IrNodePtr> refs;
      for (std::uint16_t idx : it->second) {
        auto r = make_node(IrKind::BackRef);
        r->ref_group = std::uint32_t(idx) + 1;
        r->icase = f_.icase;
        refs.push_back(std::move(r));
      }
      t.node = make_concat(std::move(refs));
      return t;
    }
    if (c >= '1' && c <= '9') {
      std::size_t save = pos_;
      std::uint64_t n = parse_decimal();
      // group_total_ comes from the scan, so a reference may point ahead to a later group.
      if (n <= group_total_) {
        t.node = make_node(IrKind::BackRef);
        t.node->ref_group = std::uint32_t(n);
        t.node->icase = f_.icase;
        return t;
      }
      if (f_.unicode) fail("Invalid character escape");
      // All the digits were consumed as one number, so they are read again as an escape: in a
      // pattern without groups \12 is octal for 10 and \8 is an "8".
      pos_ = save;
      t.node = literal(parse_character_escape());
      return t;
    }
    if (c == 'c' && !f_.unicode) {
      if (is_ascii_letter(peek(1))) {
        pos_ += 2;
        t.node = literal(in_[pos_ - 1] % 32);
        return t;
      }
      // "\c" stands for a backslash and a "c" read again as the next term.
      t.node = literal('\\');
      t.no_quantifier = true;
      return t;
    }
    t.node = literal(parse_character_escape());
    return t;
  }

  // ---- property escapes ----

  PropertyLookup parse_property_escape(bool allow_strings) {
    if (!eat('{')) fail("Invalid character at property escape start");
    std::string text;
    bool eq = false;
    PropertyKind kind = PropertyKind::Lone;
    for (;;) {
      std::int64_t c = peek();
      if (is_ascii_letter(c) || is_digit(c) || c == '_') {
        text += char(c);
        ++pos_;
      } else if (c == '=' && !eq) {
        // At the '=' the text so far is the property's name and is checked; it is then cleared to
        // gather the value. A second '=' ends in the error below.
        if (!property_name_kind(text, kind)) fail("Invalid property name");
        eq = true;
        text.clear();
        ++pos_;
      } else if (c == '}') {
        ++pos_;
        break;
      } else {
        fail("Invalid property name");
      }
    }
    PropertyLookup r = unicode_property_lookup(text, eq ? kind : PropertyKind::Lone, allow_strings);
    if (r.found == PropertyLookup::Found::None) fail("Invalid property name");
    return r;
  }

  // ---- classes of legacy and unicode mode ----

  struct ClassAtom {
    // End means that ']' or the end of the pattern comes next. It is not consumed, so parse_class
    // can take a '-' before it as a member and then close the class.
    enum class Kind { CodePoint, Set, End } kind = Kind::CodePoint;
    std::uint32_t cp = 0;
    CodePointSet set;
  };

  ClassAtom parse_class_atom() {
    ClassAtom a;
    std::int64_t c = peek();
    if (c == ']' || c == kEnd) {
      a.kind = ClassAtom::Kind::End;
      return a;
    }
    ++pos_;
    if (c != '\\') {
      a.cp = std::uint32_t(c);
      return a;
    }
    std::int64_t e = peek();
    if (e == kEnd) fail("Unterminated escape");
    if (e == 'b' || e == '-') {
      ++pos_;
      a.cp = e == 'b' ? 8 : '-';
      return a;
    }
    if (is_builtin_letter(e)) {
      ++pos_;
      a.kind = ClassAtom::Kind::Set;
      a.set = builtin(e, f_.icase && f_.unicode);
      return a;
    }
    if ((e == 'p' || e == 'P') && f_.unicode) {
      ++pos_;
      PropertyLookup r = parse_property_escape(true);
      if (r.found == PropertyLookup::Found::Strings) fail("Invalid property escape");
      a.kind = ClassAtom::Kind::Set;
      a.set = e == 'P' ? invert_set(r.set) : std::move(r.set);
      return a;
    }
    if (e == 'c' && !f_.unicode) {
      std::int64_t n = peek(1);
      if (is_ascii_letter(n) || is_digit(n) || n == '_') {
        // Inside a class digits and '_' are also taken after \c, unlike outside one: \c1 is 49 %
        // 32 = 17.
        pos_ += 2;
        a.cp = std::uint32_t(n % 32);
        return a;
      }
      a.cp = '\\';  // the "c" is read again as the next atom
      return a;
    }
    a.cp = parse_character_escape();
    return a;
  }

  // The intervals of a class atom, gathered unsorted.
  void gather_atom(std::vector<Interval>& out, const ClassAtom& a) {
    if (a.kind == ClassAtom::Kind::Set) {
      step(a.set.intervals.size());
      out.insert(out.end(), a.set.intervals.begin(), a.set.intervals.end());
    } else if (a.kind == ClassAtom::Kind::CodePoint) {
      out.push_back(Interval{a.cp, a.cp});
    }
  }

  IrNodePtr parse_class() {
    bool negated = eat('^');
    // The members are gathered and sorted once, so that a class of many
    // atoms in any order costs no more than its sort.
    std::vector<Interval> members;
    for (;;) {
      if (peek() == kEnd) fail("Unbalanced bracket");
      if (eat(']')) break;
      step(1);
      ClassAtom a = parse_class_atom();
      if (!eat('-')) {
        gather_atom(members, a);
        continue;
      }
      ClassAtom b = parse_class_atom();
      // In [a-] the '-' is a member; the ']' is still unread and ends the loop in the next round.
      if (b.kind == ClassAtom::Kind::End) {
        gather_atom(members, a);
        members.push_back(Interval{'-', '-'});
      } else if (a.kind == ClassAtom::Kind::CodePoint && b.kind == ClassAtom::Kind::CodePoint) {
        if (b.cp < a.cp) fail("Range values reversed, start char code is greater than end char code.");
        members.push_back(Interval{a.cp, b.cp});
      } else {
        // [\d-z] is an error in unicode mode and otherwise means the digits, '-' and 'z'.
        if (f_.unicode) fail("Invalid character range");
        gather_atom(members, a);
        members.push_back(Interval{'-', '-'});
        gather_atom(members, b);
      }
    }
    step(members.size());
    CodePointSet set = set_from_intervals(std::move(members));
    // The closure is applied to the set before the negation takes effect, so [^a] with icase
    // excludes "A" as well.
    if (f_.icase) {
      // The closure looks up every case pair in the set.
      step(set.intervals.size() + 256);
      if (f_.unicode) close_under_case_folding(set);
      else close_under_canonicalization(set);
    }
    return make_bracket(std::move(set), negated);
  }

  // ---- class-set expressions (unicode-sets mode) ----

  IrNodePtr parse_class_set_top() {
    bool negated = eat('^');
    // Counts the negated brackets around the current position. While it is above zero,
    // parse_class_set_operand_raw refuses properties of strings and \q strings that are not one
    // character long, so none is left once fold_single_strings has run.
    if (negated) ++negated_classes_;
    ClassSetValue v = parse_class_set_expression();
    if (negated) {
      --negated_classes_;
      fold_single_strings(v);
    }
    return make_class_node(std::move(v), negated, f_.icase);
  }

  // One-character strings are characters; a negated class complements them too.
  static void fold_single_strings(ClassSetValue& v) {
    for (const auto& s : v.strings)
      if (s.size() == 1) add_code_point(v.set, std::uint32_t(s[0]));
    std::erase_if(v.strings, [](const CodePointString& s) { return s.size() == 1; });
  }

  std::uint32_t parse_class_set_character() {
    std::int64_t c = peek();
    if (c == kEnd) fail("Incomplete class set character");
    if (c == '\\') {
      ++pos_;
      std::int64_t e = peek();
      if (e == kEnd) fail("Incomplete class set escape");
      // parse_character_escape would refuse these, as none of them is a syntax character and this
      // mode implies unicode mode.
      if (is_reserved_punctuator(e)) {
        ++pos_;
        return std::uint32_t(e);
      }
      if (e == 'b') {
        ++pos_;
        return 8;
      }
      return parse_character_escape();
    }
    switch (c) {
      case '(': case ')': case '-': case '/': case '{': case '|': case '}':
        fail("Invalid class set character");
      default:
        break;
    }
    if (is_double_punctuator_char(c) && peek(1) == c) fail("Invalid class set character");
    ++pos_;
    return std::uint32_t(c);
  }

  static Operand single(std::uint32_t cp) {
    Operand o;
    o.single = true;
    o.cp = cp;
    add_code_point(o.value.set, cp);
    return o;
  }

  // With icase every operand is closed under case folding before the set
  // operations, so that complements and differences keep case equivalents together.
  Operand parse_class_set_operand() {
    Operand o = parse_class_set_operand_raw();
    // The set operations and the folding read the operand's intervals and strings.
    step(1 + o.value.set.intervals.size() + o.value.strings.size());
    if (f_.icase) {
      // cp keeps the character as written, so that ranges are built from the written ends. Strings
      // are folded in place instead, which gives case variants of a string one spelling.
      close_under_case_folding(o.value.set);
      for (auto& s : o.value.strings)
        for (auto& ch : s) ch = char32_t(fold_unicode_case(std::uint32_t(ch)));
    }
    return o;
  }

  Operand parse_class_set_operand_raw() {
    std::int64_t c = peek();
    Operand o;
    if (c == kEnd) fail("Empty class set operand");
    if (c == '[') {
      if (depth_ > kMaxNesting) fail("Regular expression is too deeply nested");
      ++depth_;
      ++pos_;
      bool negated = eat('^');
      if (negated) ++negated_classes_;
      o.value = parse_class_set_expression();
      if (negated) {
        --negated_classes_;
        fold_single_strings(o.value);
        // A nested negation is applied to the set itself, since the enclosing expression goes on
        // to combine it; the outermost one becomes the invert flag of the node.
        o.value.set = invert_set(o.value.set);
      }
      --depth_;
      return o;
    }
    if (c == ']') fail("Invalid class set character");
    if (c != '\\') return single(parse_class_set_character());
    std::int64_t e = peek(1);
    if (e == kEnd) fail("Incomplete class set escape");
    if (is_builtin_letter(e)) {
      pos_ += 2;
      // This mode always has the unicode flag on, so icase alone decides here.
      o.value.set = builtin(e, f_.icase);
      return o;
    }
    if (e == 'p' || e == 'P') {
      pos_ += 2;
      PropertyLookup r = parse_property_escape(true);
      if (r.found == PropertyLookup::Found::Strings) {
        if (e == 'P' || negated_classes_ > 0) fail("Invalid character escape");
        o.value.strings = std::move(r.strings);
      } else {
        // Closed before it is inverted, so that a character whose other case has the property is
        // not left in the complement.
        if (e == 'P' && f_.icase) close_under_case_folding(r.set);
        o.value.set = e == 'P' ? invert_set(r.set) : std::move(r.set);
      }
      return o;
    }
    if (e == 'q') {
      pos_ += 2;
      if (!eat('{')) fail("Invalid class set escape: expected {");
      CodePointString cur;
      for (;;) {
        std::int64_t k = peek();
        if (k == kEnd) fail("Unbalanced class set string disjunction");
        if (k == '|' || k == '}') {
          ++pos_;
          // A negated class cannot hold strings other than single characters.
          if (negated_classes_ > 0 && cur.size() != 1) fail("Invalid character escape");
          if (!cur.empty()) o.value.strings.push_back(std::move(cur));
          // A moved-from string has an unspecified value, so it is emptied before the next one is
          // gathered.
          cur.clear();
          if (k == '}') break;
          continue;
        }
        if (k == '[' || k == ']') {
          ++pos_;
          cur.push_back(char32_t(k));
          continue;
        }
        cur.push_back(char32_t(parse_class_set_character()));
      }
      return o;
    }
    if (is_reserved_punctuator(e)) {
      pos_ += 2;
      return single(std::uint32_t(e));
    }
    if (e == 'b') {
      pos_ += 2;
      return single(8);
    }
    ++pos_;
    return single(parse_character_escape());
  }

  // The range from `a` to the operand after the "-", its intervals
  // gathered into `members`.
  void gather_range(std::vector<Interval>& members, const Operand& a) {
    Operand b = parse_class_set_operand();
    if (!a.single || !b.single || b.cp < a.cp) fail("Invalid class set range");
    CodePointSet range;
    add_interval(range, a.cp, b.cp);
    // The operands' own closures cover the two ends only; the characters between them are closed
    // here.
    if (f_.icase) close_under_case_folding(range);
    members.insert(members.end(), range.intervals.begin(), range.intervals.end());
  }

  // Starts after '[' and any '^', and consumes the closing ']'. What follows the first operand
  // decides the kind: "&&" means an intersection, "--" a subtraction, anything else a union. Kinds
  // do not mix at one level, so [a--b&&c] is refused while [[a--b]&&c] is accepted.
  ClassSetValue parse_class_set_expression() {
    if (eat(']')) return {};
    Operand first = parse_class_set_operand();
    std::int64_t c = peek();
    if (c == ']') {
      ++pos_;
      return std::move(first.value);
    }
    bool inter = c == '&' && peek(1) == '&';
    bool sub = c == '-' && peek(1) == '-';
    if (inter || sub) {
      ClassSetValue v = std::move(first.value);
      for (;;) {
        // Skips the two-character operator. The operands combine from left to right, so a--b--c
        // removes b and then c from a.
        pos_ += 2;
        Operand o = parse_class_set_operand();
        if (inter) intersect_class_set_value(v, o.value);
        else subtract_class_set_value(v, o.value);
        std::int64_t k = peek();
        if (k == ']') {
          ++pos_;
          return v;
        }
        std::uint32_t op = inter ? '&' : '-';
        if (k == op && peek(1) == op) continue;
        if (k == kEnd || (inter && k == '&')) fail("Unbalanced class set bracket");
        fail(inter ? "Unexpected character in class set intersection"
                   : "Unexpected character in class set subtraction");
      }
    }
    // A union's members are gathered and sorted once, as a class's are.
    ClassSetValue v;
    std::vector<Interval> members;
    auto gather = [&](ClassSetValue&& o) {
      members.insert(members.end(), o.set.intervals.begin(), o.set.intervals.end());
      for (auto& s : o.strings) v.strings.push_back(std::move(s));
    };
    if (c == '&') {
      ++pos_;
      gather(std::move(first.value));
      members.push_back(Interval{'&', '&'});
    } else if (c == '-') {
      ++pos_;
      gather_range(members, first);
    } else {
      gather(std::move(first.value));
    }
    for (;;) {
      std::int64_t k = peek();
      if (k == kEnd) fail("Unbalanced class set bracket");
      if (k == ']') {
        ++pos_;
        step(members.size());
        v.set = set_from_intervals(std::move(members));
        return v;
      }
      Operand o = parse_class_set_operand();
      if (eat('-')) gather_range(members, o);
      else gather(std::move(o.value));
    }
  }

  // ---- lookbehind bodies are held in reverse ----

  static void reverse_lookbehind_concats(IrNode& n, bool inside) {
    switch (n.kind) {
      case IrKind::Concat:
        if (inside) std::reverse(n.children.begin(), n.children.end());
        for (auto& ch : n.children) reverse_lookbehind_concats(*ch, inside);
        break;
      case IrKind::Alt:
        reverse_lookbehind_concats(*n.left, inside);
        reverse_lookbehind_concats(*n.right, inside);
        break;
      case IrKind::LookaroundAssertion:
        // The innermost assertion decides the direction, not the outer one: (?<=a(?=bc)d) is held
        // as d, the lookahead, a, with b and c still in reading order. StringAlternatives nodes
        // are left alone, as the emitter reverses their characters itself.
        reverse_lookbehind_concats(*n.body, n.backwards);
        break;
      case IrKind::CaptureGroup:
      case IrKind::Loop:
      case IrKind::Loop1CharBody:
        reverse_lookbehind_concats(*n.body, inside);
        break;
      default:
        break;
    }
  }
};

// Outside unicode mode the parser sees UTF-16 units, so U+1F600 becomes 0xD83D and 0xDE00. In
// unicode mode code points stay whole.
std::vector<std::uint32_t> to_units(const std::u32string& cps, bool unicode) {
  std::vector<std::uint32_t> out;
  out.reserve(cps.size());
  for (char32_t c : cps) {
    if (!unicode && c > 0xFFFF) {
      out.push_back(0xD800 + ((std::uint32_t(c) - 0x10000) >> 10));
      out.push_back(0xDC00 + ((std::uint32_t(c) - 0x10000) & 0x3FF));
    } else {
      out.push_back(std::uint32_t(c));
    }
  }
  return out;
}

}  // namespace

std::variant<RegexIr, ParseError> regexp_parse_to_ir(const std::uint8_t* pattern, std::size_t length,
                                                      std::uint8_t flag_byte, bool optimise,
                                                      RegexCompileTicker* ticker) {
  RegexCompileTicker none;
  // The parser always needs a ticker; when the caller passes none, a default-constructed one
  // stands in.
  RegexCompileTicker& tick = ticker != nullptr ? *ticker : none;
  if (regexp_nesting_depth(pattern, length) > kMaxNesting) return ParseError{"regular expression is nested too deeply"};
  RegexFlags flags;
  flags.icase = flag_byte & kFlagIgnoreCase;
  flags.multiline = flag_byte & kFlagMultiline;
  flags.dot_all = flag_byte & kFlagDotAll;
  // Unicode-sets mode implies unicode mode, so the parser can test unicode alone for what both
  // share.
  flags.unicode = flag_byte & (kFlagUnicode | kFlagUnicodeSets);
  flags.unicode_sets = flag_byte & kFlagUnicodeSets;
  RegexIr ir;
  ir.flags = flags;
  try {
    Parser p(to_units(wtf8_decode(pattern, length), flags.unicode), flags, tick);
    ir.node = p.parse();
  } catch (Fail& f) {
    return ParseError{std::move(f.message)};
  } catch (Stopped&) {
    return stopped_error();
  }
  if (optimise && !optimize_regex_ir(ir, &tick)) return stopped_error();
  return ir;
}

ParseResult regexp_compile_ir(RegexIr ir, RegexCompileTicker* ticker) {
  RegexProgram program;
  if (!assemble_regex_program(ir, program, ticker)) {
    // A failed assembly is read in one of two ways, told apart by the ticker: a stopped compile,
    // or a program past the instruction bound.
    if (ticker != nullptr && ticker->stopped()) return stopped_error();
    return ParseError{regex_too_large_message()};
  }
  return program;
}

ParseResult regexp_parse_pattern(const std::uint8_t* pattern, std::size_t length, std::uint8_t flags,
                                 const RegexCompileWatch* watch) {
  RegexCompileTicker ticker(watch);
  // One ticker serves the parser, the optimiser and the assembly, so their steps add up under one
  // watch.
  auto ir = regexp_parse_to_ir(pattern, length, flags, true, &ticker);
  if (auto* e = std::get_if<ParseError>(&ir)) return std::move(*e);
  ParseResult out = regexp_compile_ir(std::move(std::get<RegexIr>(ir)), &ticker);
  // The steps since the last poll are told too, and may stop it at its end.
  if (std::holds_alternative<RegexProgram>(out) && !ticker.flush()) return stopped_error();
  return out;
}

}  // namespace kelvo::rexil
