// Component values (functions and blocks nested from tokens), raw rules and
// rule lists, and typed reading of one component value.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "folia/css/length.h"
#include "folia/css/tokenizer.h"

namespace folia {

// Tokens taken one by one from the front of a list, or read from text as
// they are taken (so a sheet's tokens are never all held at once); the end
// yields an end-of-input token.
class CssTokenStream {
 public:
  explicit CssTokenStream(CssTokens tokens) : tokens_(std::move(tokens)) {}
  // Preprocessed text, which must outlive the stream.
  explicit CssTokenStream(std::string_view text) : reader_(text), reading_(true) { read_ahead(); }
  CssTokenStream(std::string&&) = delete;  // the text would not outlive the stream
  const CssToken& peek() const {
    if (reading_) return has_ahead_ ? ahead_ : eof_;
    return pos_ < tokens_.size() ? tokens_[pos_] : eof_;
  }
  CssToken take() {
    if (reading_) {
      if (!has_ahead_) return CssToken{};
      CssToken t = std::move(ahead_);
      read_ahead();
      return t;
    }
    return pos_ < tokens_.size() ? std::move(tokens_[pos_++]) : CssToken{};
  }
  bool at_end() const { return reading_ ? !has_ahead_ : pos_ >= tokens_.size(); }
  std::int32_t nesting = 0;

 private:
  void read_ahead() {
    ahead_ = CssToken{};
    has_ahead_ = reader_.next(ahead_);
  }
  CssTokens tokens_;
  std::size_t pos_ = 0;
  CssTokenReader reader_{{}};
  CssToken ahead_;
  bool reading_ = false;
  bool has_ahead_ = false;
  CssToken eof_;
};

struct CssRawRule {
  std::string name;  // at-keyword name; empty for a qualified rule
  CssTokens prelude;
  CssToken block;  // the "{" block; kind -1 for an at-rule without one
  std::uint8_t is_at_rule = 0;
};

inline constexpr std::int32_t kCssMaxNesting = 128;

CssToken css_consume_component_value(CssTokenStream& stream);
CssToken css_consume_simple_block(CssTokenStream& stream, char opening);
CssToken css_consume_function(CssTokenStream& stream, std::string name);
void css_skip_block(CssTokenStream& stream, std::int32_t closer);
CssTokens css_build_component_values(CssTokens tokens);
// Removes whitespace at every depth; with `keep_rule` a whitespace between
// "<" or ">" and "=" stays.
void css_drop_whitespace(CssTokens& list, bool keep_rule);
CssRawRule css_consume_at_rule(CssTokenStream& stream);
std::optional<CssRawRule> css_consume_qualified_rule(CssTokenStream& stream);
std::vector<CssRawRule> css_consume_rule_list(CssTokenStream& stream, bool top_level);
// The same rules handed to `rule` one at a time as each is consumed, so only
// one rule's values are held at once.
void css_consume_rules(CssTokenStream& stream, bool top_level, const std::function<void(CssRawRule&)>& rule);

// Modes of css_parse_component_values (bits): 1 nest functions and blocks,
// 2 drop whitespace at every depth.
namespace parse_mode {
inline constexpr int kTokens = 0;
inline constexpr int kNested = 1;
inline constexpr int kNestedNoWhitespace = 3;
}  // namespace parse_mode
// Preprocesses and tokenizes a text, then nests and drops whitespace as
// `mode` asks.
CssTokens css_parse_component_values(std::string_view text, int mode);

// An identifier's name ASCII-lowercased ("--" names kept as written); empty
// for any other kind.
std::string css_token_ident_text(const CssToken& token);
// Whether the token is an identifier whose text (as above) is `text`.
inline bool css_is_ident(const CssToken& token, std::string_view text) { return css_token_ident_text(token) == text; }

// A keyword list: lower-case texts in order.
using KeywordList = std::span<const std::string_view>;
// Splits a ";"-separated list into its words (views into `text`).
std::vector<std::string_view> css_keyword_list(std::string_view text);

struct KeywordIndex {
  bool found = false;
  std::int32_t value = 0;
};
KeywordIndex token_keyword_index(const CssToken& token, KeywordList keywords, std::int32_t base = 0);

// Allowed kinds of css_value_from_tokens.
namespace value_flag {
inline constexpr int kLength = 1, kPercentage = 2, kNumber = 4, kInteger = 8, kNonNegative = 16;
}
bool css_value_from_tokens(CssLength& target, const CssToken& token, int flags, KeywordList keywords = {});

bool css_tokens_have_var(const CssTokens& list);

// Splits at top-level "," delimiters; an empty list gives one empty group.
std::vector<CssTokens> css_split_at_commas(const CssTokens& tokens);

}  // namespace folia
