#include "folia/names/text_pieces.h"

#include <algorithm>
#include <cstdint>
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

}  // namespace

void split_text_into_pieces(std::string_view text, const std::function<void(std::string_view, bool space)>& sink) {
  LenientReader reader{text};
  // The word gathered so far, already encoded; `in_word` tells a word whose
  // code points were all left out from no word.
  std::string word;
  bool in_word = false;
  std::string piece;
  auto hand_over = [&](std::string& bytes, bool space) {
    sink(std::string_view(bytes.data(), std::min(bytes.find('\0'), bytes.size())), space);
    bytes.clear();
  };
  auto flush = [&] {
    if (in_word) hand_over(word, false);
    in_word = false;
  };
  // The code point before (0 at the start), this one and the next (0 at the end).
  std::uint32_t p = 0;
  std::uint32_t c = reader.next();
  std::uint32_t n = c != 0 ? reader.next() : 0;
  for (; c != 0; p = c, c = n, n = c != 0 ? reader.next() : 0) {
    bool hyphen = (c == 0x2D || c == 0x2010) && is_letter(p) && is_letter(n);
    bool question = c == 0x3F && p > 0x20 && n > 0x20;
    if (hyphen || question) {
      encode(word, c);
      in_word = true;
      flush();
    } else if (is_ideograph(c) || is_white(c)) {
      flush();
      encode(piece, c);
      hand_over(piece, is_white(c));
    } else {
      encode(word, c);
      in_word = true;
    }
  }
  flush();
}

}  // namespace folia
