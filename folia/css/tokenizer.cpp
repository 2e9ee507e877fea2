#include "folia/css/tokenizer.h"

#include <algorithm>
#include <array>

#include "kelvo-safe/wtf8/wtf8.h"

#include "cstd/cstd.h"

namespace folia {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool is_digit(std::uint32_t c) { return c >= '0' && c <= '9'; }
bool is_hex(std::uint32_t c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_ws(std::uint32_t c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_name_start(std::uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool is_name(std::uint32_t c) { return is_name_start(c) || is_digit(c) || c == '-'; }
bool valid_escape(std::uint32_t a, std::uint32_t b) { return a == '\\' && b != '\n'; }
bool starts_ident(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  if (a == '-') return is_name_start(b) || b == '-' || valid_escape(b, c);
  if (is_name_start(a)) return true;
  return valid_escape(a, b);
}

// A sign, at most 15 digits with an optional fraction and no exponent: the
// digits as an integer and one division by a power of ten are both exact or
// correctly rounded in a double, the same double a full conversion gives, so
// only longer forms take the library's reading.
constexpr int kExactDigits = 15;
float exact_number(std::uint64_t mantissa, int fraction, bool negative) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  double d = static_cast<double>(mantissa);
  if (fraction > 0) d /= kPowers[fraction];
  return static_cast<float>(negative ? -d : d);
}

class Tokenizer {
  static constexpr std::size_t kSampleFrom = std::size_t{64} << 10, kWindows = 16, kWindow = 2048;

 public:
  explicit Tokenizer(std::string_view text, std::size_t pos = 0) : text_(text), pos_(pos) {}
  std::size_t position() const { return pos_; }

  // The next token, as run() makes it; false at the end of the tokens.
  bool next_token(CssToken& t) {
    if (pos_ < text_.size() && text_[pos_] == '/') skip_comments();
    if (at_end()) return false;
    const std::size_t start = pos_;
    token(t);
    t.raw = std::string_view(text_.data() + start, pos_ - start);
    return true;
  }

  // The tokens of the text, counted without keeping them.
  std::size_t count() {
    std::size_t n = 0;
    CssToken t;
    for (;;) {
      skip_comments();
      if (at_end()) return n;
      t.name.clear();
      token(t);
      ++n;
    }
  }

  CssTokens run() {
    CssTokens out;
    // Room for a token per 8 bytes of a short sheet: one of long names or
    // strings, which makes few tokens, reserves about 13 times its size at
    // the most. A long sheet is sampled instead (evenly spaced windows
    // tokenized and counted), so that a dense one (about 3 bytes a token) is
    // not moved once it holds most of its tokens. A sheet that outgrows the
    // room gets room for the tokens the rest of it will make at the rate seen
    // so far, and at least twice its size, so that a sheet denser at its end
    // still grows it only a few times.
    out.reserve(text_.size() > kSampleFrom ? sampled_estimate() : text_.size() / 8 + 1);
    // The tokens made and the room for them, counted here rather than
    // computed from the list's ends for each token.
    std::size_t made = 0, room = out.capacity();
    while (true) {
      if (pos_ < text_.size() && text_[pos_] == '/') skip_comments();
      if (at_end()) break;
      std::size_t start = pos_;
      if (made == room && start > 0) {
        const double rate = static_cast<double>(made) / static_cast<double>(start);
        const auto rest = static_cast<std::size_t>(rate * static_cast<double>(text_.size() - start) * 1.125);
        out.reserve(made + std::max(rest + 16, made));
        room = out.capacity();
      }
      // A fresh token only gets the fields of its kind, so it is moved in
      // whole: the same as a kind-wise copy, without the copy.
      CssToken& t = out.emplace_back();
      ++made;
      token(t);
      t.raw = std::string_view(text_.data() + start, pos_ - start);
    }
    return out;
  }

 private:
  // css_next_code_point with ASCII (other than NUL) read inline.
  std::uint32_t read_at(std::size_t& p) const {
    if (p < text_.size()) {
      auto b = static_cast<unsigned char>(text_[p]);
      if (b != 0 && b < 0x80) {
        ++p;
        return b;
      }
    }
    return css_next_code_point(text_, p);
  }
  std::uint32_t next() {
    mark_ = pos_;
    return read_at(pos_);
  }
  void reconsume() { pos_ = mark_; }
  // The code point `ahead` positions after the current one (0-based).
  std::uint32_t peek(int ahead = 0) const {
    std::size_t p = pos_;
    std::uint32_t c = 0;
    for (int i = 0; i <= ahead; ++i) c = read_at(p);
    return c;
  }
  char byte_at(std::size_t p) const { return p < text_.size() ? text_[p] : '\0'; }

  void skip_comments() {
    while (pos_ + 1 < text_.size() && text_[pos_] == '/' && text_[pos_ + 1] == '*') {
      std::size_t end = text_.find("*/", pos_ + 2);
      pos_ = end == std::string_view::npos ? text_.size() : end + 2;
    }
  }

  // True where reading a code point gives 0: the end of the text, a NUL or
  // a malformed sequence that decodes to 0, each of which ends the tokens.
  bool at_end() const {
    if (pos_ >= text_.size() || text_[pos_] == '\0') return true;
    if (static_cast<unsigned char>(text_[pos_]) < 0x80) return false;
    std::size_t p = pos_;
    return css_next_code_point(text_, p) == 0;
  }

  // How a token's first byte decides it: the common kinds are told by the
  // byte alone, the rest go through the full dispatch.
  enum ByteClass : std::uint8_t { kOther, kSpace, kSimpleDelim, kDigit, kNameStart };
  static constexpr std::array<ByteClass, 256> kFirstByte = [] {
    std::array<ByteClass, 256> t{};
    for (int b = 1; b < 0x80; ++b) t[static_cast<std::size_t>(b)] = kSimpleDelim;
    for (char b : std::string_view("\"'#+.-<@\\/")) t[static_cast<unsigned char>(b)] = kOther;
    for (char b : std::string_view(" \t\n")) t[static_cast<unsigned char>(b)] = kSpace;
    for (int b = '0'; b <= '9'; ++b) t[static_cast<std::size_t>(b)] = kDigit;
    for (int b = 'a'; b <= 'z'; ++b) t[static_cast<std::size_t>(b)] = t[static_cast<std::size_t>(b - 32)] = kNameStart;
    t['_'] = kNameStart;
    return t;
  }();

  // Consumes the token at the position (not at the end).
  void token(CssToken& t) {
    const auto b = static_cast<unsigned char>(text_[pos_]);
    switch (kFirstByte[b]) {
      case kSpace:
        skip_ws_from(pos_ + 1);
        t.kind = tok::kWhitespace;
        return;
      case kSimpleDelim:
        ++pos_;
        t.kind = b;
        return;
      case kDigit:
        numeric(t);
        return;
      case kNameStart:
        ident_like(t);
        return;
      case kOther:
        break;
    }
    dispatch(next(), t);
  }

  void skip_ws_from(std::size_t p) {
    while (p < text_.size() && is_ws(static_cast<unsigned char>(text_[p]))) ++p;
    pos_ = p;
  }

  // Whether the text at the position starts an identifier; a plain name
  // byte other than a digit or '-' decides it alone.
  bool ident_starts_here() const {
    const auto b = static_cast<unsigned char>(byte_at(pos_));
    if (b == '-' || b == '\\' || b >= 0x80) return starts_ident(peek(), peek(1), peek(2));
    return kFirstByte[b] == kNameStart;
  }

  void dispatch(std::uint32_t c, CssToken& t) {
    if (is_ws(c)) {
      while (pos_ < text_.size() && is_ws(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      t.kind = tok::kWhitespace;
    } else if (c == '"' || c == '\'') {
      string_token(c, t);
    } else if (c == '#') {
      if (plain_name_byte(static_cast<unsigned char>(byte_at(pos_))) || is_name(peek()) ||
          valid_escape(peek(), peek(1))) {
        t.kind = tok::kHash;
        t.hash_is_id = ident_starts_here() ? 1 : 0;
        consume_name(t.name);
      } else {
        t.kind = '#';
      }
    } else if (c == '+' || c == '.') {
      if (is_digit(peek()) || (c == '+' && peek() == '.' && is_digit(peek(1)))) {
        reconsume();
        numeric(t);
      } else {
        t.kind = static_cast<std::int32_t>(c);
      }
    } else if (c == '-') {
      if (is_digit(peek()) || (peek() == '.' && is_digit(peek(1)))) {
        reconsume();
        numeric(t);
      } else if (peek() == '-' && peek(1) == '>') {
        pos_ += 2;
        t.kind = tok::kCdc;
      } else if (starts_ident(c, peek(), peek(1))) {
        reconsume();
        ident_like(t);
      } else {
        t.kind = '-';
      }
    } else if (c == '<') {
      if (text_.substr(pos_, 3) == "!--") {
        pos_ += 3;
        t.kind = tok::kCdo;
      } else {
        t.kind = '<';
      }
    } else if (c == '@') {
      if (ident_starts_here()) {
        t.kind = tok::kAtKeyword;
        consume_name(t.name);
      } else {
        t.kind = '@';
      }
    } else if (c == '\\') {
      if (byte_at(pos_) == '\n') {
        t.kind = '\\';
      } else {
        reconsume();
        ident_like(t);
      }
    } else if (is_digit(c)) {
      reconsume();
      numeric(t);
    } else if (is_name_start(c)) {
      reconsume();
      ident_like(t);
    } else {
      t.kind = static_cast<std::int32_t>(c);
    }
  }

  std::uint32_t consume_escape() {
    std::uint32_t c = next();
    if (c == 0) return kReplacement;
    if (!is_hex(c)) return c;
    std::uint32_t v = 0;
    auto hex_value = [](std::uint32_t h) -> std::uint32_t {
      if (is_digit(h)) return h - '0';
      return (h | 0x20) - 'a' + 10;
    };
    v = hex_value(c);
    for (int i = 0; i < 5 && is_hex(peek()); ++i) v = v * 16 + hex_value(next());
    if (is_ws(static_cast<unsigned char>(byte_at(pos_)))) ++pos_;
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return kReplacement;
    return v;
  }

  // True for the ASCII bytes a name holds as they are.
  static constexpr std::array<bool, 256> kPlainNameByte = [] {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b)
      t[static_cast<std::size_t>(b)] =
          (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_';
    return t;
  }();
  static bool plain_name_byte(unsigned char b) { return kPlainNameByte[b]; }
  // True for the ASCII bytes an unquoted url holds as they are: not
  // whitespace, a quote, a parenthesis, a backslash or a control.
  static constexpr std::array<bool, 256> kPlainUrlByte = [] {
    std::array<bool, 256> t{};
    for (int b = 0x21; b < 0x7F; ++b) t[static_cast<std::size_t>(b)] = true;
    for (char b : std::string_view("\"'()\\")) t[static_cast<unsigned char>(b)] = false;
    return t;
  }();

  // Appends the name at the position to `name` (a fresh token's, so that it
  // is built where it stays).
  void consume_name(std::string& name) {
    while (true) {
      // A run of plain ASCII name bytes is taken in one go.
      std::size_t run = pos_;
      while (run < text_.size() && plain_name_byte(static_cast<unsigned char>(text_[run]))) ++run;
      if (run > pos_) {
        name.append(text_.data() + pos_, run - pos_);
        pos_ = run;
      }
      // Any other ASCII byte but a backslash (and NUL) ends the name.
      if (run < text_.size()) {
        const auto b = static_cast<unsigned char>(text_[run]);
        if (b < 0x80 && b != '\\' && b != 0) break;
      }
      std::uint32_t c = next();
      if (c == 0) break;
      if (is_name(c)) {
        css_append_code_point(name, c);
      } else if (valid_escape(c, peek())) {
        css_append_code_point(name, consume_escape());
      } else {
        reconsume();
        break;
      }
    }
  }

  void string_token(std::uint32_t quote, CssToken& t) {
    t.kind = tok::kString;
    while (true) {
      // A run of ASCII bytes other than the quote, a backslash, a line feed and
      // NUL is taken in one go.
      std::size_t run = pos_;
      while (run < text_.size()) {
        unsigned char b = static_cast<unsigned char>(text_[run]);
        if (b >= 0x80 || b == quote || b == '\\' || b == '\n' || b == 0) break;
        ++run;
      }
      if (run > pos_) {
        t.name.append(text_.data() + pos_, run - pos_);
        pos_ = run;
      }
      std::uint32_t c = next();
      if (c == 0 || c == quote) return;
      if (c == '\n') {
        reconsume();
        t.kind = tok::kBadString;
        t.name.clear();
        return;
      }
      if (c == '\\') {
        if (pos_ >= text_.size()) continue;
        if (text_[pos_] == '\n') {
          ++pos_;
          continue;
        }
        css_append_code_point(t.name, consume_escape());
        continue;
      }
      css_append_code_point(t.name, c);
    }
  }

  void numeric(CssToken& t) {
    std::size_t start = pos_;
    auto digit_at = [&](std::size_t p) { return p < text_.size() && is_digit(static_cast<unsigned char>(text_[p])); };
    // The digits are gathered as they are passed, so that a short plain
    // number needs no second reading.
    std::uint64_t mantissa = 0;
    int digits = 0;
    auto take_digits = [&] {
      for (; pos_ < text_.size(); ++pos_) {
        const unsigned d = static_cast<unsigned char>(text_[pos_]) - unsigned{'0'};
        if (d > 9) break;
        mantissa = mantissa * 10 + d;
        ++digits;
      }
    };
    const bool negative = byte_at(pos_) == '-';
    if (negative || byte_at(pos_) == '+') ++pos_;
    take_digits();
    std::uint8_t type = 0;
    int fraction = 0;
    if (byte_at(pos_) == '.' && digit_at(pos_ + 1)) {
      pos_ += 1;
      const int whole = digits;
      take_digits();
      fraction = digits - whole;
      type = 1;
    }
    bool exponent = false;
    char e = byte_at(pos_);
    if (e == 'e' || e == 'E') {
      std::size_t p = pos_ + 1;
      if (byte_at(p) == '+' || byte_at(p) == '-') ++p;
      if (digit_at(p)) {
        pos_ = p;
        while (digit_at(pos_)) ++pos_;
        type = 1;
        exponent = true;
      }
    }
    t.value = !exponent && digits <= kExactDigits ? exact_number(mantissa, fraction, negative)
                                                  : css_number_from_text(text_.substr(start, pos_ - start));
    t.number_type = type;
    if (ident_starts_here()) {
      t.kind = tok::kDimension;
      consume_name(t.name);
    } else if (byte_at(pos_) == '%') {
      ++pos_;
      t.kind = tok::kPercentage;
      t.number_type = 0;
    } else {
      t.kind = tok::kNumber;
    }
  }

  void ident_like(CssToken& t) {
    consume_name(t.name);
    if (byte_at(pos_) != '(') {
      t.kind = tok::kIdent;
      return;
    }
    ++pos_;
    const std::string& n = t.name;
    bool is_url = n.size() == 3 && (n[0] | 0x20) == 'u' && (n[1] | 0x20) == 'r' && (n[2] | 0x20) == 'l';
    if (!is_url) {
      t.kind = tok::kFunctionToken;
      return;
    }
    while (pos_ < text_.size() && is_ws(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    char q = byte_at(pos_);
    if (q == '"' || q == '\'') {
      if (is_ws(static_cast<unsigned char>(text_[pos_ - 1]))) --pos_;
      t.kind = tok::kFunctionToken;
      return;
    }
    url_token(t);
  }

  void url_token(CssToken& t) {
    t.name.clear();
    t.kind = tok::kUrl;
    while (true) {
      // A run of ASCII bytes a url holds as they are is taken in one go.
      std::size_t run = pos_;
      while (run < text_.size() && kPlainUrlByte[static_cast<unsigned char>(text_[run])]) ++run;
      if (run > pos_) {
        t.name.append(text_.data() + pos_, run - pos_);
        pos_ = run;
      }
      std::uint32_t c = next();
      if (c == ')' || c == 0) return;
      if (is_ws(c)) {
        while (pos_ < text_.size() && is_ws(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        std::uint32_t d = next();
        if (d == ')' || d == 0) return;
        bad_url(t);
        return;
      }
      if (c == '"' || c == '\'' || c == '(' || c <= 8 || c == 11 || (c >= 14 && c <= 31) || c == 127) {
        bad_url(t);
        return;
      }
      if (c == '\\') {
        if (valid_escape(c, peek())) {
          css_append_code_point(t.name, consume_escape());
          continue;
        }
        bad_url(t);
        return;
      }
      css_append_code_point(t.name, c);
    }
  }

  void bad_url(CssToken& t) {
    while (true) {
      std::uint32_t c = next();
      if (c == 0 || c == ')') break;
      if (valid_escape(c, peek())) consume_escape();
    }
    t.kind = tok::kBadUrl;
    t.name.clear();
    t.value = 0;
  }

  // The tokens of a long text, from the rate in its sampled windows (a token
  // cut at a window's edge only blurs it), with a sixteenth more for the
  // difference between windows.
  std::size_t sampled_estimate() const {
    const std::size_t stride = text_.size() / kWindows;
    std::size_t tokens = 0;
    for (std::size_t w = 0; w < kWindows; ++w) tokens += Tokenizer(text_.substr(w * stride, kWindow)).count();
    const double rate = static_cast<double>(tokens) / static_cast<double>(kWindows * kWindow);
    return static_cast<std::size_t>(rate * static_cast<double>(text_.size()) * 1.0625) + 16;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t mark_ = 0;
};

}  // namespace

std::uint32_t css_next_code_point(std::string_view text, std::size_t& pos) {
  if (pos >= text.size() || text[pos] == '\0') return 0;
  auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  int more;
  std::uint32_t cp;
  if ((b & 0xE0) == 0xC0) {
    more = 1;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    more = 2;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    more = 3;
    cp = b & 0x07;
  } else {
    ++pos;
    return kReplacement;
  }
  ++pos;
  for (int i = 0; i < more && pos < text.size() && text[pos] != '\0'; ++i, ++pos) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[pos]) & 0x3F);
  }
  return cp;
}

void css_append_code_point(std::string& out, std::uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
  kelvo::wtf8_push_code_point(out, cp);
}

std::string css_ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool css_ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

float css_number_from_text(std::string_view text) {
  std::size_t i = 0, n = text.size();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t mantissa = 0;
  int digits = 0, fraction = -1;
  for (; i < n; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++digits;
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  if (i == n && digits > 0 && digits <= kExactDigits && fraction != 0)
    return exact_number(mantissa, fraction, negative);
  return cstd::cstd_strtod(text.data(), text.size()).value;
}

std::string css_preprocess(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back('\n');
    } else if (c == '\f') {
      out.push_back('\n');
    } else if (c == '\0') {
      out += "\xEF\xBF\xBD";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void CssRawText::assign_long(std::string_view s) {
  char* p = new char[s.size()];
  std::memcpy(p, s.data(), s.size());
  release();
  std::memcpy(bytes_, &p, sizeof p);
  size_ = static_cast<std::uint32_t>(s.size());
}

CssTokens css_tokenize(std::string_view text) { return Tokenizer(text).run(); }

bool CssTokenReader::next(CssToken& token) {
  Tokenizer tokenizer(text_, pos_);
  const bool made = tokenizer.next_token(token);
  pos_ = tokenizer.position();
  return made;
}

CssToken css_token_clone(const CssToken& token) {
  CssToken t;
  t.kind = token.kind;
  t.name = token.name;
  t.raw = token.raw;
  switch (token.kind) {
    case tok::kFunction:
    case tok::kParenBlock:
    case tok::kBracketBlock:
    case tok::kBraceBlock:
      t.children.reserve(token.children.size());
      for (const CssToken& c : token.children) t.children.push_back(css_token_clone(c));
      break;
    case tok::kHash:
      t.hash_is_id = token.hash_is_id;
      break;
    case tok::kNumber:
    case tok::kPercentage:
    case tok::kDimension:
      t.value = token.value;
      t.number_type = token.number_type;
      break;
    default:
      break;
  }
  return t;
}

std::string css_token_to_text(const CssToken& token, bool spaced) {
  auto closer = [](std::int32_t kind) {
    return kind == tok::kParenBlock ? ')' : kind == tok::kBracketBlock ? ']' : '}';
  };
  if (token.kind == tok::kFunction) return token.name + "(" + css_tokens_to_text(token.children, -1, spaced) + ")";
  if (token.is_block()) {
    std::string s(1, static_cast<char>(-100 - token.kind));
    s += css_tokens_to_text(token.children, -1, spaced);
    s.push_back(closer(token.kind));
    return s;
  }
  return token.raw;
}

std::string css_tokens_to_text(const CssTokens& tokens, long count, bool spaced) {
  std::size_t n = count < 0 ? tokens.size() : std::min<std::size_t>(static_cast<std::size_t>(count), tokens.size());
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += css_token_to_text(tokens[i], spaced);
    if (spaced && i + 1 < n) out.push_back(' ');
  }
  return out;
}

}  // namespace folia
