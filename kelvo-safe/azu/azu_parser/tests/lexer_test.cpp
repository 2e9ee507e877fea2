/*
 * Checks how source text becomes tokens, from single characters and identifier tables up to cooked
 * strings, number values, comments and polling for interruption. A table of sources is compared
 * with a printed dump of kinds, byte offsets and errors, and the later tests drive a Lexer
 * directly to see what a dump leaves out. Such a test calls first_token once, then next_token
 * until Eof, and hands tokens back to the lexer when their meaning depends on context: a closing
 * brace in a template, a slash, a right angle. Decoded text and comments are kept by the lexer and
 * looked up through it, so it must still be alive when they are checked. The last tests cover
 * stopping early and rewinding through a snapshot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "kelvo-safe/azu/azu_ast/dump.h"
#include "kelvo-safe/azu/azu_parser/debug_dump.h"
#include "kelvo-safe/azu/azu_parser/lexer/lexer.h"
#include "kelvo-safe/azu/azu_parser/lexer/unicode.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo::azu {
namespace {

// Ties the numeric value of a token kind to its name and spelling, so reordering or inserting an
// enumerator without updating the data file fails here.
TEST(TokenKinds, TextsAndNamesMatchTheTable) {
  std::ifstream in(QM_SOURCE_DIR "/kelvo-safe/azu/azu_parser/tests/data/token_kinds.txt");
  ASSERT_TRUE(in);
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    int number;
    std::string name;
    row >> number >> name;
    std::string text;
    // Takes the rest of the row, not one word, so a spelling may be empty or contain spaces. What
    // remains still begins with the separator after the name, which the erase below removes;
    // erasing from an empty string is harmless.
    std::getline(row, text);
    text.erase(0, 1);
    auto kind = static_cast<TokenKind>(number);
    EXPECT_EQ(token_kind_name(kind), name) << number;
    EXPECT_EQ(token_kind_text(kind), text) << number;
    ++rows;
  }
  // Without this count, a truncated or empty data file would pass, because the loop would simply
  // check fewer rows.
  EXPECT_EQ(rows, 169);
  EXPECT_TRUE(is_operand_start_kind(TokenKind::Null));
  EXPECT_FALSE(is_operand_start_kind(TokenKind::In));
  EXPECT_FALSE(is_operand_start_kind(TokenKind::TemplateHead));
  EXPECT_TRUE(is_operand_start_kind(TokenKind::RegExp));
}

TEST(Source, CursorOverMultiByteCharacters) {
  std::string_view text = "\xF0\x9F\x98\x80x";  // U+1F600 x
  Source s(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_EQ(s.peek_char(), 0x1F600u);
  // Peeking decodes the whole character but leaves the position alone; next_char then moves by its
  // four UTF-8 bytes, not by one.
  EXPECT_EQ(s.position(), 0u);
  EXPECT_EQ(s.next_char(), 0x1F600u);
  EXPECT_EQ(s.position(), 4u);
  s.next_char();
  // Reading at the end yields the sentinel and does not advance, so the position stays at 5, the
  // length of the text.
  EXPECT_EQ(s.next_char(), kEndOfInput);
  EXPECT_EQ(s.position(), 5u);
  kelvo::FatalBoundary boundary;
  // Offset 1 falls inside the four-byte character. Accepting it would let later reads start in the
  // middle of a UTF-8 sequence, so it has to raise a fatal error.
  EXPECT_THROW(s.set_position(1), kelvo::FatalError);
}

// Sums the bool results over the full code point range, so one wrong entry changes a total. The
// totals belong to one Unicode version and must change together with the tables.
TEST(Unicode, IdentifierTablesAreUnicode17) {
  uint32_t start = 0, cont = 0;
  for (uint32_t cp = 0; cp < 0x110000; ++cp) {
    start += is_id_start(cp);
    cont += is_id_continue(cp);
  }
  EXPECT_EQ(start, 141269u);
  EXPECT_EQ(cont, 144541u);
  // U+2118 and U+309B may start an identifier although their general category is not a letter, and
  // U+00B7 may continue one but not start one. They are easily lost when tables are built from
  // categories alone.
  EXPECT_TRUE(is_id_start(0x2118));
  EXPECT_TRUE(is_id_start(0x309B));
  EXPECT_FALSE(is_id_start(0xB7));
  EXPECT_TRUE(is_id_continue(0xB7));
  // The is_identifier_* functions apply the language's rule on top of the Unicode property: the
  // joiners U+200C and U+200D may appear inside a name but not begin it.
  EXPECT_FALSE(is_identifier_start(0x200C));
  EXPECT_TRUE(is_identifier_part(0x200D));
}

struct TokenCase {
  const char* source;
  const char* tokens;
  // With 1 the text is lexed as a module: a line that begins with --> gives ordinary tokens, and
  // <!-- at the start of a line is still skipped as a comment but reports an error. With 0 both
  // are comments there.
  uint8_t goal = 0;
};

class TokenGolden : public ::testing::TestWithParam<TokenCase> {};

// A dump line holds the kind and the half-open byte range, then "nl" if a line break came before
// the token, "esc" with the decoded text if that was recorded, and "sep" for a number with
// underscores. Errors follow the Eof line.
TEST_P(TokenGolden, Dump) {
  EXPECT_EQ(dump_tokens(GetParam().source, GetParam().goal), GetParam().tokens) << GetParam().source;
}

// Ranges count bytes: in the row with E2 80 A8 between a and b, that separator takes three bytes,
// so b is 4..5 and carries nl. Several malformed numbers, such as 0_1, produce no token at all,
// while 1_ and 1e keep theirs beside the error. The dump never resumes a template after its
// closing brace, so the last backtick of `$5 ${a}` opens a new, unterminated one. Literals are
// split after some \x escapes because a following hex digit would otherwise join the escape.
INSTANTIATE_TEST_SUITE_P(
    Lexer, TokenGolden,
    ::testing::Values(
        TokenCase{"", "Eof 0..0\n"}, TokenCase{" ", "Eof 1..1\n"}, TokenCase{"a ", "Ident 0..1\nEof 2..2\n"},
        // line terminators
        TokenCase{"a\n/*\n*/b", "Ident 0..1\nIdent 7..8 nl\nEof 8..8\n"},
        TokenCase{"a /*\xE2\x80\xA8*/ b", "Ident 0..1\nIdent 10..11 nl\nEof 11..11\n"},
        TokenCase{"a\xE2\x80\xA8" "b", "Ident 0..1\nIdent 4..5 nl\nEof 5..5\n"},
        TokenCase{"/* open", "Eof 7..7\nerror: Unterminated multiline comment\n"},
        // HTML-like comments
        TokenCase{"a\n--> c\nb", "Ident 0..1\nIdent 8..9 nl\nEof 9..9\n"},
        TokenCase{"--> first line\nb", "Ident 15..16 nl\nEof 16..16\n"},
        TokenCase{"a --> b", "Ident 0..1\nMinus2 2..4\nRAngle 4..5\nIdent 6..7\nEof 7..7\n"},
        TokenCase{"a\n--> c", "Ident 0..1\nMinus2 2..4 nl\nRAngle 4..5\nIdent 6..7\nEof 7..7\n", 1},
        TokenCase{"a\n<!-- c\nb", "Ident 0..1\nIdent 9..10 nl\nEof 10..10\n"},
        TokenCase{"a\n<!-- c\nb",
                  "Ident 0..1\nIdent 9..10 nl\nEof 10..10\nerror: HTML comments are not allowed in modules\n", 1},
        TokenCase{"a <!--b", "Ident 0..1\nLAngle 2..3\nBang 3..4\nMinus2 4..6\nIdent 6..7\nEof 7..7\n", 1},
        // invalid and irregular characters
        TokenCase{"\xC2\xA0" "a\xEF\xBB\xBF", "Ident 2..3\nEof 6..6\n"},
        TokenCase{"a \xEF\xBF\xBD b", "Ident 0..1\nEof 7..7\nerror: File appears to be binary.\n"},
        // punctuators
        TokenCase{"a?.5:b", "Ident 0..1\nQuestion 1..2\nFloat 2..4\nColon 4..5\nIdent 5..6\nEof 6..6\n"},
        TokenCase{"a?.b", "Ident 0..1\nQuestionDot 1..3\nIdent 3..4\nEof 4..4\n"},
        TokenCase{"...a..b", "Dot3 0..3\nIdent 3..4\nDot 4..5\nDot 5..6\nIdent 6..7\nEof 7..7\n"},
        TokenCase{"a>>=b", "Ident 0..1\nRAngle 1..2\nRAngle 2..3\nEq 3..4\nIdent 4..5\nEof 5..5\n"},
        TokenCase{"a?\?=b**=c", "Ident 0..1\nQuestion2Eq 1..4\nIdent 4..5\nStar2Eq 5..8\nIdent 8..9\nEof 9..9\n"},
        // identifiers and keywords
        TokenCase{"yield let static implements Yield $let",
                  "Yield 0..5\nLet 6..9\nStatic 10..16\nImplements 17..27\nIdent 28..33\nIdent 34..38\nEof 38..38\n"},
        TokenCase{"\\u0061wait", "Await 0..10 esc \"await\"\nEof 10..10\n"},
        TokenCase{"\\u0030x", "Ident 0..7 esc \"x\"\nEof 7..7\nerror: Invalid Character `0`\n"},
        TokenCase{"a\\uD83D\\uDE00", "Ident 0..13 esc \"a\"\nEof 13..13\nerror: Invalid Unicode escape sequence\n"},
        TokenCase{"\\u{0000000061}", "Ident 0..14 esc \"a\"\nEof 14..14\n"},
        TokenCase{"a\\u{110000}",
                  "Ident 0..10 esc \"a0\"\nRCurly 10..11\nEof 11..11\nerror: Invalid Unicode escape sequence\n"},
        TokenCase{"a\xE2\x80\x8C" "b \xE2\x80\x8C", "Ident 0..5\nUndetermined 6..9\nEof 9..9\nerror: Invalid Character `\xE2\x80\x8C`\n"},
        TokenCase{"\xC3\xA9t\xC3\xA9", "Ident 0..5\nEof 5..5\n"},
        TokenCase{"#1 x", "Eof 4..4\nerror: Invalid Character `1`\n"},
        TokenCase{"#", "Undetermined 0..1\nEof 1..1\nerror: Unexpected end of file\n"},
        TokenCase{"#\\u0078", "PrivateIdentifier 0..7 esc \"x\"\nEof 7..7\n"},
        // numbers
        TokenCase{"1_000 1__0", "Decimal 0..5 sep\nEof 10..10\nerror: Invalid Character `_`\nerror: Invalid characters after number\n"},
        TokenCase{"1_", "Decimal 0..2 sep\nEof 2..2\nerror: Unexpected end of file\n"},
        TokenCase{"0_1", "Eof 3..3\nerror: Invalid characters after number\n"},
        TokenCase{"3in x", "Eof 5..5\nerror: Invalid characters after number\n"},
        TokenCase{"0b12", "Eof 4..4\nerror: Invalid characters after number\n"},
        TokenCase{"0x", "Eof 2..2\nerror: Unexpected end of file\n"},
        TokenCase{"0xg", "Eof 3..3\nerror: Invalid Character `g`\n"},
        TokenCase{"1e;", "PositiveExponential 0..2\nSemicolon 2..3\nEof 3..3\nerror: Invalid Character `;`\n"},
        TokenCase{"1.5n", "Eof 4..4\nerror: Invalid characters after number\n"},
        TokenCase{"5..a", "Float 0..2\nDot 2..3\nIdent 3..4\nEof 4..4\n"},
        TokenCase{"017 019 08.5 09e1 1e-1 0x1Fn .5",
                  "Octal 0..3\nDecimal 4..7\nFloat 8..12\nPositiveExponential 13..17\nNegativeExponential 18..22\n"
                  "HexBigInt 23..28\nFloat 29..31\nEof 31..31\n"},
        // strings
        TokenCase{"\"'\" '\"'", "Str 0..3\nStr 4..7\nEof 7..7\n"},
        TokenCase{"'a\\\nb' 'c\\\r\nd'", "Str 0..6 esc \"ab\"\nStr 7..14 esc \"cd\"\nEof 14..14\n"},
        TokenCase{"'ab\nc", "Undetermined 0..4\nIdent 4..5\nEof 5..5\nerror: Unterminated string\n"},
        TokenCase{"'\\x41' '\\x4'", "Str 0..6 esc \"A\"\nStr 7..12 esc \"\"\nEof 12..12\nerror: Invalid escape sequence\n"},
        TokenCase{"'\\101' '\\401' '\\08'", "Str 0..6 esc \"A\"\nStr 7..13 esc \" 1\"\nStr 14..19 esc \"\\x008\"\nEof 19..19\n"},
        TokenCase{"'\\", "Undetermined 0..2\nEof 2..2\nerror: Unterminated string\nerror: Unterminated string\n"},
        // templates
        TokenCase{"``", "NoSubstitutionTemplate 0..2\nEof 2..2\n"},
        TokenCase{"`$5 ${a}`", "TemplateHead 0..6\nIdent 6..7\nRCurly 7..8\nUndetermined 8..9\nEof 9..9\nerror: Unterminated string\n"},
        TokenCase{"`ab", "Undetermined 0..3\nEof 3..3\nerror: Unterminated string\n"},
        // comments before the only token
        TokenCase{"// c\n/* d */ x", "Ident 13..14 nl\nEof 14..14\n"}));

TEST(Lexer, NulIsAnInvalidCharacterAndLexingGoesOn) {
  // The explicit length keeps the NUL in the string; a plain C string would end before it, which
  // is also why this case cannot be a TokenCase. The expected text gets its NUL appended as a char
  // for the same reason.
  std::string src("\0a", 2);
  std::string expected = "Undetermined 0..1\nIdent 1..2\nEof 2..2\nerror: Invalid Character `";
  expected += '\0';
  expected += "`\n";
  EXPECT_EQ(dump_tokens(src, 0), expected);
}

// Lexes a whole text and returns the lexer for inspection.
struct Lexed {
  // The arena and the text are declared before the lexer built on them. Members are destroyed in
  // reverse order, so both outlive it.
  StringArena strings;
  std::string text;
  std::unique_ptr<Lexer> lexer;
  std::vector<Token> tokens;
  explicit Lexed(std::string src, InterruptHook hook = {}) : text(std::move(src)) {
    // Built on the member text, not on the parameter src, which has been moved from and ends with
    // the constructor.
    lexer = std::make_unique<Lexer>(text, 0, strings, hook);
    Token t = lexer->first_token();
    // The first token is stored before the loop, so tokens is never empty and tokens[0] is valid
    // even for empty input, where it is Eof. An interrupted lexer also returns Eof, so the loop
    // ends then too.
    tokens.push_back(t);
    while (t.kind != TokenKind::Eof) tokens.push_back(t = lexer->next_token());
  }
};

TEST(Lexer, LoneSurrogateEncoding) {
  struct Case {
    const char* src;
    std::string cooked;
    bool lone;
  } cases[] = {
      {"'\\uD800'", "\xEF\xBF\xBD" "d800", true},
      {"'\xEF\xBF\xBD\\uD800'", "\xEF\xBF\xBD" "fffd\xEF\xBF\xBD" "d800", true},
      {"'\\uD800\xEF\xBF\xBD'", "\xEF\xBF\xBD" "d800\xEF\xBF\xBD" "fffd", true},
      {"'\\uD83D\\uDE00'", "\xF0\x9F\x98\x80", false},
      {"'\\uD83D\\x41'", "\xEF\xBF\xBD" "d83dA", true},
      {"'\\u{D83D}\\u{DE00}'", "\xEF\xBF\xBD" "d83d\xEF\xBF\xBD" "de00", true},
      {"'\\uFFFD'", "\xEF\xBF\xBD", false},
  };
  for (const auto& c : cases) {
    Lexed l(c.src);
    ASSERT_EQ(l.tokens[0].kind, TokenKind::Str) << c.src;
    EXPECT_EQ(l.lexer->string_value(l.tokens[0]), c.cooked) << c.src;
    EXPECT_EQ(l.tokens[0].lone_surrogates, c.lone) << c.src;
  }
  // The reverse direction, to UTF-16: a marker with its four digits becomes one unit, "fffd" gives
  // back a real U+FFFD, and ordinary text is converted as usual, so U+1F600 becomes the pair D83D
  // DE00.
  std::u16string units = decode_lone_surrogate_text("\xEF\xBF\xBD" "fffd\xEF\xBF\xBD" "d800" "a\xF0\x9F\x98\x80");
  EXPECT_EQ(units, (std::u16string{0xFFFD, 0xD800, u'a', 0xD83D, 0xDE00}));
}

// An invalid escape in a template yields no cooked value instead of a wrong one, since a tagged
// template may legally contain it. \0 is valid, but \01 is not, because a digit follows the zero.
TEST(Lexer, TemplateCooking) {
  struct Case {
    const char* src;
    std::optional<std::string> cooked;  // nullopt: invalid escape
    // True also when nothing is escaped but the cooked text differs from the source: CR and CRLF
    // both become LF, so those rows are marked, while a plain LF is not.
    bool escaped = true;
  } cases[] = {
      {"`a\r\nb`", "a\nb"},      {"`a\rb`", "a\nb"},  {"`a\nb`", "a\nb", false},
      {"`\\1`", std::nullopt},   {"`\\01`", std::nullopt}, {"`\\xg`", std::nullopt},
      {"`\\0`", std::string("\0", 1)}, {"`\\u{41}`", "A"},
  };
  for (const auto& c : cases) {
    Lexed l(c.src);
    const Token& t = l.tokens[0];
    ASSERT_EQ(t.kind, TokenKind::NoSubstitutionTemplate) << c.src;
    EXPECT_EQ(t.escaped, c.escaped) << c.src;
    if (c.escaped) {
      auto cooked = l.lexer->template_cooked(t.start);
      EXPECT_EQ(cooked.has_value(), c.cooked.has_value()) << c.src;
      // Both optionals must hold a value before they are dereferenced; a mismatch between them has
      // already been reported by the check above.
      if (cooked && c.cooked) {
        EXPECT_EQ(*cooked, *c.cooked) << c.src;
      }
    }
  }
}

// Drives a template by hand, as a parser would: read the head, read the expression's tokens, then
// ask for the continuation at the closing brace. The surrogate flag belongs to one piece, so a
// lone surrogate in the tail leaves the head unmarked.
TEST(Lexer, TemplateContinuationAndLoneSurrogatePiece) {
  StringArena strings;
  std::string text = "`a${x}\\uD800`";
  Lexer lexer(text, 0, strings, {});
  Token head = lexer.first_token();
  EXPECT_EQ(head.kind, TokenKind::TemplateHead);
  EXPECT_FALSE(lexer.template_continuation(head));  // not at `}`
  lexer.next_token();                                // x
  Token close = lexer.next_token();
  ASSERT_EQ(close.kind, TokenKind::RCurly);
  // Dereferenced directly because close was just asserted to be the brace; for another token the
  // result is empty, as the head showed above.
  Token tail = *lexer.template_continuation(close);
  EXPECT_EQ(tail.kind, TokenKind::TemplateTail);
  // The tail begins at the brace itself, byte 5 after `a${x, and that start is the key under which
  // its cooked text is found below.
  EXPECT_EQ(tail.start, 5u);
  EXPECT_TRUE(tail.lone_surrogates);
  EXPECT_FALSE(head.lone_surrogates);
  EXPECT_EQ(*lexer.template_cooked(5), "\xEF\xBF\xBD" "d800");
}

// A slash is first read as an ordinary token and is scanned again as a regular expression on
// request. A slash inside a class or after a backslash does not end the pattern, and the = in /=a/
// belongs to it. Each flag has its own bit: g is 1, and the eight flags together give 255. A
// repeated or unknown flag is reported and leaves the bits already set unchanged.
TEST(Lexer, RegExpRescan) {
  struct Case {
    const char* src;
    const char* pattern;
    uint8_t flags;
    std::vector<std::string> errors;
  } cases[] = {
      {"/[/]/g", "[/]", 1, {}},
      {"/\\//", "\\/", 0, {}},
      {"/=a/", "=a", 0, {}},
      {"/a/gg", "a", 1, {"Flag g is mentioned twice in regular expression literal"}},
      {"/a/x", "a", 0, {"Unexpected flag x in regular expression literal"}},
      {"/a/g1", "a", 1, {"Unexpected flag 1 in regular expression literal"}},
      {"/a/gimsuydv", "a", 255, {}},
      {"/a\nb", "", 0, {"Unterminated regular expression"}},
      {"/a\\\nb", "", 0, {"Unterminated regular expression"}},
  };
  for (const auto& c : cases) {
    StringArena strings;
    std::string text = c.src;
    Lexer lexer(text, 0, strings, {});
    Token slash = lexer.first_token();
    RegExpScan r = lexer.rescan_regexp(slash);
    EXPECT_EQ(r.token.kind, TokenKind::RegExp);
    EXPECT_EQ(r.flags, c.flags) << c.src;
    std::vector<std::string> errors;
    for (auto& d : lexer.errors) errors.emplace_back(d->text());
    EXPECT_EQ(errors, c.errors) << c.src;
    // Rows with an error but nonzero flags, like /a/gg, did reach the closing slash, so their
    // pattern can still be checked. The remaining rows have flags 0.
    if (c.errors.empty() || c.flags) {
      // pattern_end lies one past the closing slash. For /[/]/g it is 5, so 5 - 2 = 3 characters
      // starting at 1 give [/].
      EXPECT_EQ(text.substr(1, r.pattern_end - 2), c.pattern) << c.src;
      EXPECT_EQ(r.token.end, text.size()) << c.src;
    } else {
      // After an unterminated pattern, lexing stops: the b on the next line is not returned as a
      // token.
      EXPECT_EQ(lexer.next_token().kind, TokenKind::Eof) << c.src;
    }
  }
}

// The lexer returns > one at a time, so nested type arguments can be closed singly. Where an
// operator is possible, the rescan extends the token over the bytes directly after it; the space
// in "a> >b" stops that, and the result stays RAngle.
TEST(Lexer, RightAngleRescanJoinsOnlyAdjacentBytes) {
  for (auto [src, kind] : {std::pair{"a>>>=b", TokenKind::ShiftRight3Eq}, {"a>>>b", TokenKind::ShiftRight3},
                           {"a>>=b", TokenKind::ShiftRightEq}, {"a>=b", TokenKind::GtEq}, {"a> >b", TokenKind::RAngle}}) {
    StringArena strings;
    Lexer lexer(src, 0, strings, {});
    lexer.first_token();
    Token gt = lexer.next_token();
    EXPECT_EQ(lexer.rescan_right_angle(gt).kind, kind) << src;
  }
}

// A leading zero means octal only while the digits allow it: 017 is 1 * 8 + 7 = 15, but 019 is
// decimal 19. For exponent forms the base depends on the value: 1E+1 is whole and gives Decimal,
// while 0.1 and infinity give Float. 1.5e3 is Float although its value is whole. 9007199254740993
// is 2^53 + 1, which a double cannot hold, and it rounds to the even neighbour 2^53, as does its
// hex form.
TEST(Lexer, NumericValues) {
  struct Case {
    const char* text;
    TokenKind kind;
    double value;
    NumberBase base;
  } cases[] = {
      {"0", TokenKind::Decimal, 0, NumberBase::Decimal},
      {"017", TokenKind::Octal, 15, NumberBase::Octal},
      {"019", TokenKind::Decimal, 19, NumberBase::Decimal},
      {"08.5", TokenKind::Float, 8.5, NumberBase::Float},
      {"09e1", TokenKind::PositiveExponential, 90, NumberBase::Decimal},
      {"1E+1", TokenKind::PositiveExponential, 10, NumberBase::Decimal},
      {"1e-1", TokenKind::NegativeExponential, 0.1, NumberBase::Float},
      {"1.5e3", TokenKind::Float, 1500, NumberBase::Float},
      {"1_000_000", TokenKind::Decimal, 1000000, NumberBase::Decimal},
      {"9007199254740993", TokenKind::Decimal, 9007199254740992.0, NumberBase::Decimal},
      {"0x20000000000001", TokenKind::Hex, 9007199254740992.0, NumberBase::Hex},
      {"0b11", TokenKind::Binary, 3, NumberBase::Binary},
      {"0o17", TokenKind::Octal, 15, NumberBase::Octal},
      {"1e400", TokenKind::PositiveExponential, HUGE_VAL, NumberBase::Float},
      {"1e-400", TokenKind::NegativeExponential, 0, NumberBase::Decimal},
      {"123456789012345678901234567890", TokenKind::Decimal, 1.2345678901234568e29, NumberBase::Decimal},
  };
  for (const auto& c : cases) {
    Lexed l(c.text);
    EXPECT_EQ(l.tokens[0].kind, c.kind) << c.text;
    // The separator flag comes from the token that was just lexed, so the 1_000_000 row also tests
    // that the lexer sets it for the conversion.
    NumberValue v = numeric_literal_value(c.kind, c.text, l.tokens[0].has_separator);
    EXPECT_TRUE(v.ok) << c.text;
    EXPECT_EQ(v.value, c.value) << c.text;
    EXPECT_EQ(v.base, c.base) << c.text;
  }
  // The lexer does produce a token for an exponent without digits, along with an error, so the
  // conversion has to report failure through ok.
  EXPECT_FALSE(numeric_literal_value(TokenKind::PositiveExponential, "1e", false).ok);
  // More than 16 hex digits fold digit by digit in double arithmetic.
  double folded = numeric_literal_value(TokenKind::Hex, "0x58589EAFF309CAD68", false).value;
  // Compared exactly, because folding and correct rounding differ only in the last digits here; a
  // tolerance would accept either result.
  EXPECT_EQ(folded, 1.0185620082915466e+20);
  EXPECT_NE(folded, 1.0185620082915467e+20);  // the correctly rounded value
}

// The value comes back as decimal digits whatever the source base, without the n or the
// underscores: 0o7_7n is 7 * 8 + 7 = 63. Twenty F digits make 2^80 - 1, which would overflow a
// 64-bit integer.
TEST(Lexer, BigIntValues) {
  StringArena strings;
  struct Case {
    const char* text;
    TokenKind kind;
    bool sep;
    const char* value;
    BigIntBase base;
  } cases[] = {
      {"10n", TokenKind::DecimalBigInt, false, "10", BigIntBase::Decimal},
      {"0x10n", TokenKind::HexBigInt, false, "16", BigIntBase::Hex},
      {"0b0n", TokenKind::BinaryBigInt, false, "0", BigIntBase::Binary},
      {"1_0n", TokenKind::DecimalBigInt, true, "10", BigIntBase::Decimal},
      {"0o7_7n", TokenKind::OctalBigInt, true, "63", BigIntBase::Octal},
      {"0xFFFFFFFFFFFFFFFFFFFFn", TokenKind::HexBigInt, false, "1208925819614629174706175", BigIntBase::Hex},
  };
  for (const auto& c : cases) {
    BigIntValue v = bigint_literal_value(c.kind, c.text, c.sep, strings);
    EXPECT_EQ(v.value, c.value) << c.text;
    EXPECT_EQ(v.base, c.base) << c.text;
  }
}

TEST(Trivia, CommentClassification) {
  struct Case {
    const char* text;
    CommentKind kind;
    CommentAnnotation content;
  } cases[] = {
      {"*", CommentKind::BlockOneLine, CommentAnnotation::Plain},
      {"* doc", CommentKind::BlockOneLine, CommentAnnotation::DocBlock},
      {"* @license MIT", CommentKind::BlockOneLine, CommentAnnotation::DocBlockLicense},
      {"! keep", CommentKind::LineComment, CommentAnnotation::License},
      {" #__PURE__ ", CommentKind::BlockOneLine, CommentAnnotation::PureCall},
      {" @__NO_SIDE_EFFECTS__ ", CommentKind::BlockOneLine, CommentAnnotation::SideEffectFree},
      {" __PURE__ ", CommentKind::BlockOneLine, CommentAnnotation::Plain},
      {" webpackChunkName: x", CommentKind::BlockOneLine, CommentAnnotation::WebpackHint},
      {" webpackchunk", CommentKind::BlockOneLine, CommentAnnotation::Plain},
      {" @vite-ignore", CommentKind::BlockOneLine, CommentAnnotation::ViteHint},
      {" istanbul ignore next", CommentKind::LineComment, CommentAnnotation::CoverageHint},
      {" v8 ignore", CommentKind::LineComment, CommentAnnotation::CoverageHint},
      {" text @preserve", CommentKind::LineComment, CommentAnnotation::License},
      {" @license", CommentKind::LineComment, CommentAnnotation::License},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_comment(c.text, c.kind), c.content) << c.text;
}

TEST(Trivia, AttachmentAndRereading) {
  Lexed a("a\n/* c */ b");
  ASSERT_EQ(a.lexer->trivia.comments.size(), 1u);
  const Comment& c = a.lexer->trivia.comments[0];
  EXPECT_EQ(c.kind, CommentKind::BlockOneLine);
  EXPECT_EQ(c.position, CommentPosition::Leading);
  // The comment belongs to the token that follows it, identified by its start: b is at byte 10.
  // Just the Leading bit is set, since the line break is before the comment and a space comes
  // after it.
  EXPECT_EQ(c.attached_to, 10u);
  EXPECT_EQ(c.newlines, comment_newlines::Leading);

  // A comment on the same line as the token before it, with a line break after it, trails that
  // token.
  Lexed b("a // t\nb");
  EXPECT_EQ(b.lexer->trivia.comments[0].position, CommentPosition::Trailing);
  EXPECT_TRUE(b.lexer->trivia.comments[0].newlines & comment_newlines::Trailing);

  // After = the same layout leads instead: the comment attaches to the operand b at byte 9 on the
  // next line.
  Lexed e("a = // t\nb");
  EXPECT_EQ(e.lexer->trivia.comments[0].position, CommentPosition::Leading);
  EXPECT_EQ(e.lexer->trivia.comments[0].attached_to, 9u);

  // A rewind re-reads the same comment without duplicating it.
  StringArena strings;
  std::string text = "x /*#__PURE__*/ f()";
  Lexer lexer(text, 0, strings, {});
  lexer.first_token();
  // Taken after x but before the comment has been read, so the next token passes over the comment
  // both before and after the restore.
  LexerSnapshot s = lexer.snapshot();
  Token f = lexer.next_token();
  EXPECT_TRUE(lexer.trivia.pure_comment.has_value());
  lexer.restore(s);
  EXPECT_EQ(lexer.next_token().start, f.start);
  EXPECT_EQ(lexer.trivia.comments.size(), 1u);
  EXPECT_EQ(lexer.trivia.comments[0].attached_to, f.start);
}

// Counts how often the lexer polls and answers true from the call numbered answer_true_on onwards;
// the default 1 stops at the first poll. The callback is static and reaches its object through
// ctx, so one operations table serves several hooks, and a hook must outlive the lexer that polls
// it.
struct CountingInterrupt {
  int calls = 0;
  int answer_true_on = 1;
  static bool call(void* ctx) {
    auto* self = static_cast<CountingInterrupt*>(ctx);
    return ++self->calls >= self->answer_true_on;
  }
};
const InterruptOps kCountingOps{&CountingInterrupt::call};

TEST(Lexer, InterruptAfter4096Tokens) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "a ";
  CountingInterrupt hook;
  Lexed l(text, {&hook, &kCountingOps});
  // The first token is not charged; the 4096th call of next_token polls.
  EXPECT_EQ(l.tokens.size(), 1u + 4095u + 1u);
  EXPECT_EQ(l.tokens.back().kind, TokenKind::Eof);
  // The Eof above does not mean the text ended: about 900 names are still unread. interrupted()
  // tells the two apart, and afterwards next_token keeps returning Eof without polling again.
  EXPECT_TRUE(l.lexer->interrupted());
  EXPECT_EQ(l.lexer->next_token().kind, TokenKind::Eof);
  EXPECT_EQ(hook.calls, 1);
}

TEST(Lexer, InterruptPollsAfter64KiB) {
  // A comment of 70000 bytes exceeds 65536 while the text has just three names, so the poll can
  // come from the distance covered and not from the token count.
  std::string text = "a /*" + std::string(70000, 'x') + "*/ b c";
  CountingInterrupt hook;
  Lexed l(text, {&hook, &kCountingOps});
  // b starts the first call 64 KiB past the last poll; the call after it polls.
  ASSERT_EQ(l.tokens.size(), 3u);
  EXPECT_EQ(l.tokens[1].kind, TokenKind::Ident);
  EXPECT_EQ(l.tokens[2].kind, TokenKind::Eof);
  EXPECT_EQ(hook.calls, 1);

  CountingInterrupt never;
  // Should a poll happen by mistake, it would answer false and lexing would finish normally; the
  // call count is what exposes it. The thousand spaces and one name stay below both limits.
  never.answer_true_on = 1000;
  std::string short_text(1000, ' ');
  Lexed quiet(short_text + "a", {&never, &kCountingOps});
  EXPECT_EQ(never.calls, 0);
}

// Covers a speculative parse that takes an error away and then gives up. The restore must undo two
// changes: put back the error that was taken, and drop the one added by the second unterminated
// string. Comparing sizes would not reveal a change, as the list holds one error both before and
// after.
TEST(Lexer, SnapshotUndoesTakeOverOfErrors) {
  StringArena strings;
  std::string text = "'a\n'b\n";
  Lexer lexer(text, 0, strings, {});
  lexer.first_token();
  ASSERT_EQ(lexer.errors.size(), 1u);
  LexerSnapshot s = lexer.snapshot();
  DiagPtr taken = lexer.take_last_error();
  EXPECT_EQ(taken->text(), "Unterminated string");
  EXPECT_TRUE(lexer.errors.empty());
  lexer.next_token();
  EXPECT_EQ(lexer.errors.size(), 1u);
  lexer.restore(s);
  ASSERT_EQ(lexer.errors.size(), 1u);
  EXPECT_EQ(lexer.errors[0]->text(), "Unterminated string");
}

}  // namespace
}  // namespace kelvo::azu
