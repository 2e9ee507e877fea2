#include "folia/names/text_pieces.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kelvo-safe/wtf8/wtf8.h"

namespace folia {

namespace {

// Lenient UTF-8, one code point at a time: continuation bytes are not
// checked and overlong forms are kept; a missing continuation byte (end or
// NUL) contributes nothing. A zero code point ends the text, and every read
// after the end gives 0.
struct LenientReader {
  std::string_view text;
  std::size_t i = 0;
  bool done = false;

  std::uint32_t next() {
    if (done || i >= text.size()) {
      done = true;
      return 0;
    }
    auto b = static_cast<unsigned char>(text[i++]);
    std::uint32_t cp;
    int follow;
    if (b < 0x80) {
      cp = b;
      follow = 0;
    } else if (b >= 0xC0 && b <= 0xDF) {
      cp = b & 0x1F;
      follow = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      cp = b & 0x0F;
      follow = 2;
    } else if (b >= 0xF0 && b <= 0xF7) {
      cp = b & 0x07;
      follow = 3;
    } else {
      cp = 0xFFFD;
      follow = 0;
    }
    for (int k = 0; k < follow; ++k) {
      if (i >= text.size() || text[i] == '\0') break;
      cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    if (cp == 0) done = true;
    return cp;
  }
};

bool is_letter(std::uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x1FFF && c != 0xD7 && c != 0xF7);
}

bool is_white(std::uint32_t c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

bool is_ideograph(std::uint32_t c) { return c >= 0x4E00 && c <= 0x9FCC; }

// Surrogates and values above U+10FFFF are left out.
void encode(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return;
  }
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return;
  kelvo::wtf8_push_code_point(out, cp);
}

// The walk shared by both readings of a text: `t` gives the code points
// (0 at the end) and gathers words and single pieces.
template <class Text>
void walk_pieces(Text& t) {
  // The code point before (0 at the start), this one and the next (0 at the end).
  std::uint32_t p = 0;
  std::uint32_t c = t.next();
  std::uint32_t n = c != 0 ? t.next() : 0;
  for (; c != 0; p = c, c = n, n = c != 0 ? t.next() : 0) {
    bool hyphen = (c == 0x2D || c == 0x2010) && is_letter(p) && is_letter(n);
    bool question = c == 0x3F && p > 0x20 && n > 0x20;
    if (hyphen || question) {
      t.add(c);
      t.flush();
    } else if (is_ideograph(c) || is_white(c)) {
      t.flush();
      t.single(c, is_white(c));
    } else {
      t.add(c);
    }
  }
  t.flush();
}

using PieceSink = std::function<void(std::string_view, bool space)>;

// Decoded leniently, each piece encoded again into a buffer.
struct EncodedText {
  EncodedText(std::string_view text, const PieceSink& to) : reader{text}, sink(to) {}
  LenientReader reader;
  const PieceSink& sink;
  // The word gathered so far, already encoded; `in_word` tells a word whose
  // code points were all left out from no word.
  std::string word;
  bool in_word = false;
  std::string piece;

  std::uint32_t next() { return reader.next(); }
  void hand_over(std::string& bytes, bool space) {
    sink(std::string_view(bytes.data(), std::min(bytes.find('\0'), bytes.size())), space);
    bytes.clear();
  }
  void add(std::uint32_t c) {
    encode(word, c);
    in_word = true;
  }
  void flush() {
    if (in_word) hand_over(word, false);
    in_word = false;
  }
  void single(std::uint32_t c, bool space) {
    encode(piece, c);
    hand_over(piece, space);
  }
};

// A text of bytes 1 to 127 only: each byte is its code point and encodes as
// itself, so the pieces are slices of the text. The walk's rules read on
// bytes: a run of bytes that only extend a word is passed over at once, and
// the code points before and after a breaker are the bytes beside it.
enum AsciiClass : std::uint8_t { kWordByte, kWhiteByte, kHyphenByte, kQuestionByte };

constexpr std::array<std::uint8_t, 128> ascii_classes() {
  std::array<std::uint8_t, 128> table{};
  for (unsigned char c : {'\t', '\n', '\f', '\r', ' '}) table[c] = kWhiteByte;
  table['-'] = kHyphenByte;
  table['?'] = kQuestionByte;
  return table;
}
constexpr std::array<std::uint8_t, 128> kAsciiClass = ascii_classes();

bool ascii_letter(unsigned c) { return ((c | 0x20u) - 'a') < 26u; }

void split_ascii(std::string_view text, const PieceSink& sink) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t word = 0;  // the first byte of the word being gathered; none while it equals i
  std::size_t i = 0;
  for (;;) {
    while (i < n && kAsciiClass[s[i]] == kWordByte) ++i;
    if (i == n) break;
    const std::uint8_t cls = kAsciiClass[s[i]];
    if (cls == kWhiteByte) {
      if (i > word) sink(text.substr(word, i - word), false);
      sink(text.substr(i, 1), true);
      word = ++i;
      continue;
    }
    const unsigned before = i > 0 ? s[i - 1] : 0;
    const unsigned after = i + 1 < n ? s[i + 1] : 0;
    const bool ends_word =
        cls == kHyphenByte ? ascii_letter(before) && ascii_letter(after) : before > 0x20 && after > 0x20;
    ++i;
    if (ends_word) {
      sink(text.substr(word, i - word), false);
      word = i;
    }
  }
  if (n > word) sink(text.substr(word, n - word), false);
}

// Whether every byte lies in 1 to 127; eight bytes at a time.
bool plain_ascii(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  const char* p = text.data();
  std::size_t left = text.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    // A byte with its high bit set, or a zero byte (whose decrement borrows).
    if (((x - kOnes) | x) & kHigh) return false;
  }
  for (; left > 0; ++p, --left) {
    const auto b = static_cast<unsigned char>(*p);
    if (b == 0 || b >= 0x80) return false;
  }
  return true;
}

}  // namespace

void split_text_into_pieces(std::string_view text, const PieceSink& sink, bool ascii_slices) {
  if (ascii_slices && plain_ascii(text)) {
    split_ascii(text, sink);
    return;
  }
  EncodedText t(text, sink);
  walk_pieces(t);
}

}  // namespace folia
