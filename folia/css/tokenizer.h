// CSS tokenizer: preprocessing, tokens with their kinds, texts and numbers,
// and tokens written back as text.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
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

// A token's source text in 16 bytes: up to 12 bytes inline (most tokens),
// a longer one in a heap block of its exact size. A sheet makes a token per
// few bytes, so the token's size is most of the tokenizer's memory traffic.
class CssRawText {
 public:
  CssRawText() = default;
  CssRawText(std::string_view s) { assign(s); }  // NOLINT: a text converts
  CssRawText(const CssRawText& o) { assign(o.view()); }
  CssRawText(CssRawText&& o) noexcept : size_(o.size_) {
    std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    o.size_ = 0;
  }
  CssRawText& operator=(const CssRawText& o) {
    if (this != &o) assign(o.view());
    return *this;
  }
  CssRawText& operator=(CssRawText&& o) noexcept {
    if (this != &o) {
      release();
      std::memcpy(bytes_, o.bytes_, sizeof bytes_);
      size_ = o.size_;
      o.size_ = 0;
    }
    return *this;
  }
  CssRawText& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  ~CssRawText() { release(); }

  CssRawText& operator+=(std::string_view s) {
    std::string joined(view());
    joined += s;
    assign(joined);
    return *this;
  }
  std::string_view view() const { return {data(), size_}; }
  operator std::string_view() const { return view(); }  // NOLINT
  operator std::string() const { return std::string(view()); }  // NOLINT
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::string substr(std::size_t pos, std::size_t n = std::string::npos) const {
    return std::string(view().substr(pos, n));
  }
  bool operator==(std::string_view s) const { return view() == s; }

 private:
  static constexpr std::size_t kInline = 12;
  const char* heap() const {
    const char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  const char* data() const { return size_ > kInline ? heap() : bytes_; }
  void release() {
    if (size_ > kInline) delete[] heap();
    size_ = 0;
  }
  // `s` may lie in this text, so it is read before the old text goes. A
  // short text is read and written as two overlapping words (or its bytes),
  // fixed-size moves rather than copy calls: a sheet makes one per token.
  void assign(std::string_view s) {
    static_assert(std::endian::native == std::endian::little, "a short text's first byte is its word's lowest");
    const std::size_t n = s.size();
    if (n > kInline) return assign_long(s);
    std::uint64_t head = 0;
    std::uint32_t tail = 0;
    if (n >= 8) {
      std::memcpy(&head, s.data(), 8);
      std::memcpy(&tail, s.data() + n - 4, 4);
    } else if (n >= 4) {
      std::uint32_t a;
      std::memcpy(&a, s.data(), 4);
      std::memcpy(&tail, s.data() + n - 4, 4);
      head = a;
    } else if (n == 1) {
      head = static_cast<unsigned char>(s[0]);
    } else if (n) {
      const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * i); };
      head = byte(0) | byte(n / 2) | byte(n - 1);
    }
    if (size_ > kInline) release();
    std::memcpy(bytes_, &head, 8);
    if (n >= 4) std::memcpy(bytes_ + n - 4, &tail, 4);
    size_ = static_cast<std::uint32_t>(n);
  }
  void assign_long(std::string_view s);
  char bytes_[kInline] = {};
  std::uint32_t size_ = 0;
};

struct CssToken {
  // Each field has its own default, so a new token is not zero-filled first
  // (the tokenizer makes one per few bytes of a sheet).
  CssToken() {}

  std::string name;                // names, string/url values, units; escapes resolved
  std::vector<CssToken> children;  // block and function contents
  CssRawText raw;                  // exact source text (empty for blocks and functions)
  float value = 0;
  std::int32_t kind = tok::kEof;
  std::uint8_t number_type = 0;  // 1 when the number had a fraction or exponent
  std::uint8_t hash_is_id = 0;
  std::uint8_t from_math = 0;  // 1 for a number folded from calc(), min(), max() or clamp()

  bool is_delim(char c) const { return kind == static_cast<unsigned char>(c); }
  bool is_block() const { return kind == tok::kParenBlock || kind == tok::kBracketBlock || kind == tok::kBraceBlock; }
};

using CssTokens = std::vector<CssToken>;

// CR LF, CR and FF become LF; NUL becomes U+FFFD.
std::string css_preprocess(std::string_view text);
// Tokenizes preprocessed text. Never fails.
CssTokens css_tokenize(std::string_view text);
// Tokenizes preprocessed text one token at a time (the same tokens as
// css_tokenize), for readers that need not hold them all. The text must
// outlive the reader.
class CssTokenReader {
 public:
  explicit CssTokenReader(std::string_view text) : text_(text) {}
  // Fills a fresh token; false at the end of the tokens.
  bool next(CssToken& token);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};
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
