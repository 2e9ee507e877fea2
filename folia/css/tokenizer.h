// CSS tokenizer: preprocessing, tokens with their kinds, texts and numbers,
// and tokens written back as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace folia {

// Token and component-value kinds. A single-character delimiter is coded as
// its own character (0 and above).
namespace tok {
inline constexpr std::int32_t kEof = -1;
inline constexpr std::int32_t kWhitespace = 32;
inline constexpr std::int32_t kCdc = -8;
inline constexpr std::int32_t kCdo = -9;
inline constexpr std::int32_t kDimension = -10;
inline constexpr std::int32_t kPercentage = -11;
inline constexpr std::int32_t kNumber = -12;
inline constexpr std::int32_t kBadUrl = -13;
inline constexpr std::int32_t kUrl = -14;
inline constexpr std::int32_t kBadString = -15;
inline constexpr std::int32_t kString = -16;
inline constexpr std::int32_t kHash = -17;
inline constexpr std::int32_t kAtKeyword = -18;
inline constexpr std::int32_t kFunctionToken = -19;
inline constexpr std::int32_t kIdent = -20;
// Component values built from tokens.
inline constexpr std::int32_t kFunction = -100;
inline constexpr std::int32_t kParenBlock = -100 - '(';
inline constexpr std::int32_t kBracketBlock = -100 - '[';
inline constexpr std::int32_t kBraceBlock = -100 - '{';
}  // namespace tok

struct CssToken {
  std::string name;                // names, string/url values, units; escapes resolved
  std::vector<CssToken> children;  // block and function contents
  std::string raw;                 // exact source text (empty for blocks and functions)
  float value = 0;
  std::uint8_t number_type = 0;  // 1 when the number had a fraction or exponent
  std::int32_t kind = tok::kEof;
  std::uint8_t hash_is_id = 0;

  bool is_delim(char c) const { return kind == static_cast<unsigned char>(c); }
  bool is_block() const { return kind == tok::kParenBlock || kind == tok::kBracketBlock || kind == tok::kBraceBlock; }
};

using CssTokens = std::vector<CssToken>;

// CR LF, CR and FF become LF; NUL becomes U+FFFD.
std::string css_preprocess(std::string_view text);
// Tokenizes preprocessed text. Never fails.
CssTokens css_tokenize(std::string_view text);
// A copy holding only the fields the token's kind uses.
CssToken css_token_clone(const CssToken& token);
std::string css_token_to_text(const CssToken& token, bool spaced = false);
// count -1 means the whole list.
std::string css_tokens_to_text(const CssTokens& tokens, long count = -1, bool spaced = false);

// Reads one code point at `pos` (advancing it); 0 at the end or at a NUL.
// Malformed UTF-8 is read leniently but never past the end of `text`.
std::uint32_t css_next_code_point(std::string_view text, std::size_t& pos);
// Appends a code point as UTF-8; surrogates and values above 0x10FFFF are
// skipped.
void css_append_code_point(std::string& out, std::uint32_t cp);
// ASCII case folding, as CSS compares names.
std::string css_ascii_lower(std::string_view s);
bool css_ascii_iequal(std::string_view a, std::string_view b);

// Moves `pos` past whitespace tokens.
inline void css_skip_whitespace(const CssTokens& list, std::size_t& pos) {
  while (pos < list.size() && list[pos].kind == tok::kWhitespace) ++pos;
}

// The number conversion of CSS syntax, rounded to a 32-bit float.
float css_number_from_text(std::string_view text);

}  // namespace folia
