// The lexer: turns the UTF-8 source into tokens on the parser's request.
//
// It never copies the source; texts that differ from the source (cooked
// strings, names with escapes) go to the string arena and are found through
// side tables keyed by the token's start. Lexical errors are collected and
// never stop the parse by themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kelvo-safe/azu/azu_allocator/string_arena.h"
#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/azu/azu_parser/diagnostic.h"
#include "kelvo-safe/azu/azu_parser/token.h"

namespace kelvo::azu {

inline constexpr uint32_t kEndOfInput = 0x110000;

// The host's "should the parse stop?" question; a null ops means none.
struct InterruptOps {
  bool (*call)(void* ctx);
};
struct InterruptHook {
  void* ctx = nullptr;
  const InterruptOps* ops = nullptr;
};

// Read cursor over the source bytes.
class Source {
 public:
  Source() = default;
  Source(const uint8_t* text, size_t len) : text_(text), len_(len) {}

  size_t position() const { return pos_; }
  size_t length() const { return len_; }
  bool at_end() const { return pos_ >= len_; }
  size_t remaining() const { return len_ - pos_; }
  int peek_byte() const { return pos_ < len_ ? text_[pos_] : -1; }
  int peek_byte_at(size_t offset) const { return pos_ + offset < len_ ? text_[pos_ + offset] : -1; }
  uint32_t peek_char() const;
  uint32_t next_char();
  void advance(size_t n) { pos_ += n; }
  void set_position(size_t pos);
  void jump_to_end() { pos_ = len_; }
  std::string_view slice(size_t start, size_t end) const {
    return {reinterpret_cast<const char*>(text_) + start, end - start};
  }
  const uint8_t* data() const { return text_; }
  // Encoded length of the character at the position (1 at the end).
  size_t char_len() const;

 private:
  const uint8_t* text_ = nullptr;
  size_t len_ = 0;
  size_t pos_ = 0;
};

// Comments, irregular whitespace and comment attachment.
class TriviaBuilder {
 public:
  std::vector<Comment> comments;
  std::vector<Span> irregular_whitespaces;
  size_t processed = 0;
  bool saw_newline = false;
  bool newline_before_comment = false;
  TokenKind previous_kind = TokenKind::Eof;
  std::optional<uint32_t> pure_comment;
  bool has_no_side_effects_comment = false;

  void start_token() {
    pure_comment.reset();
    has_no_side_effects_comment = false;
  }
  void add_comment(Comment comment, std::string_view source);
  void handle_newline();
  void handle_token(const Token& token);
};

CommentAnnotation classify_comment(std::string_view text, CommentKind kind);

struct LexerSnapshot {
  size_t position = 0;
  Token token;
  std::optional<uint32_t> pure_comment;
  bool has_no_side_effects_comment = false;
  size_t error_count = 0;
  size_t undo_count = 0;
};

struct RegExpScan {
  Token token;
  uint8_t flags = 0;
  uint32_t pattern_end = 0;  // offset just past the closing slash
};

class Lexer {
 public:
  Lexer(std::string_view source, uint8_t goal, StringArena& strings, InterruptHook interrupt);

  Token next_token();
  // The first token of the parse: same dispatch, the countdown is not charged.
  Token first_token();
  // Reads the hashbang line at offset 0 (the caller checked for "#!").
  Token hashbang_token();
  Token lookahead();
  LexerSnapshot snapshot() const;
  void restore(const LexerSnapshot& snapshot);

  // Re-scans from a `}` that ends a template substitution.
  std::optional<Token> template_continuation(const Token& current);
  // Markup, read only to be refused. A child token straight from the source
  // at `from`: the end, `<`, `{`, or text up to the next `<`, `>`, `{`, `}`
  // (a `>` or `}` in text records its diagnostic and reads as the end).
  Token jsx_child(uint32_t from);
  // The attribute value after `=`: a quoted string without escapes, or the
  // ordinary next token.
  Token jsx_attribute_value();
  // A name token extended over a following run of `-` and identifier parts.
  Token jsx_extend_name(const Token& current);
  RegExpScan rescan_regexp(const Token& current);
  Token rescan_right_angle(const Token& current);
  // `<=`, `<<` or `<<=` re-read as `<` (type arguments).
  Token rescan_left_angle(const Token& current);

  // Value text of a string, identifier or private-name token.
  std::string_view string_value(const Token& token) const;
  // Cooked text of a template piece that needed cooking (absent = invalid escape).
  std::optional<std::string_view> template_cooked(uint32_t start) const;

  // Lexical errors. Appends only; the parser can take the last one over
  // (`take_last_error`), which snapshots can undo in O(1).
  DiagList errors;
  void error(DiagPtr diagnostic) { errors.push_back(std::move(diagnostic)); }
  DiagPtr take_last_error();

  void jump_to_end() { source_.jump_to_end(); }
  bool interrupted() const { return interrupted_; }
  size_t position() const { return source_.position(); }
  std::string_view text() const { return source_.slice(0, source_.length()); }
  StringArena& strings() { return strings_; }

  TriviaBuilder trivia;

  // For tests: the number of interrupt polls that called the host.
  uint32_t interrupt_calls = 0;

 private:
  friend struct LexerHandlers;
  struct Undo {
    size_t length_after_pop;
    DiagPtr diagnostic;
  };

  Token finish(TokenKind kind);
  TokenKind read_token_kind();
  void poll_interrupt();

  // scanners (each starts with the cursor on the token's first byte)
  TokenKind scan_punctuator(int b);
  TokenKind scan_line_terminator();
  TokenKind scan_line_comment(size_t opener_start);
  TokenKind scan_block_comment();
  TokenKind scan_non_ascii();
  TokenKind scan_invalid_character();
  TokenKind scan_identifier(bool keyword_letter);
  TokenKind scan_escaped_identifier(std::string buffer, bool first_is_escape, bool keyword_letter);
  TokenKind scan_private_identifier();
  TokenKind scan_string(uint8_t quote);
  TokenKind scan_number_zero();
  TokenKind scan_decimal();
  TokenKind scan_fraction();
  TokenKind scan_exponent();
  TokenKind scan_radix(int radix, TokenKind kind, TokenKind bigint_kind);
  TokenKind after_number(TokenKind kind);
  bool decimal_digits();
  void separator_error();
  TokenKind scan_template_piece(bool continuation);
  bool read_escape(std::string& buffer, bool in_template);
  std::optional<uint32_t> read_unicode_escape(bool allow_pair, bool* lone, bool* pair = nullptr);
  std::optional<uint32_t> read_hex4();
  void append_code_point(std::string& buffer, uint32_t cp);
  void mark_lone_surrogates(std::string& buffer);
  std::string_view char_text_at(size_t pos) const;

  Source source_;
  uint8_t goal_ = 0;
  StringArena& strings_;
  Token token_;
  std::unordered_map<uint32_t, std::string_view> escaped_strings_;
  std::unordered_map<uint32_t, std::optional<std::string_view>> escaped_templates_;
  std::vector<Undo> undo_;
  InterruptHook interrupt_;
  uint32_t interrupt_countdown_ = 4096;
  uint32_t interrupt_threshold_ = 65536;
  bool interrupted_ = false;
  uint64_t tokens_handed_ = 0;
};

// UTF-8 encoding of a code point.
void append_utf8(std::string& out, uint32_t cp);

// Keyword kind of a name, or Ident.
TokenKind match_keyword(std::string_view name);

// Values of numeric tokens.
struct NumberValue {
  double value = 0;
  NumberBase base = NumberBase::Decimal;
  bool ok = true;
};
NumberValue numeric_literal_value(TokenKind kind, std::string_view text, bool has_separator);
struct BigIntValue {
  std::string_view value;
  BigIntBase base = BigIntBase::Decimal;
};
BigIntValue bigint_literal_value(TokenKind kind, std::string_view text, bool has_separator, StringArena& strings);

}  // namespace kelvo::azu
