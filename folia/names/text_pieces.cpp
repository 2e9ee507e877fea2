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
// itself, so the pieces are slices of the text.
struct AsciiText {
  AsciiText(std::string_view bytes, const PieceSink& to) : text(bytes), sink(to) {}
  std::string_view text;
  const PieceSink& sink;
  std::size_t read = 0;  // bytes handed to the walk
  std::size_t at = 0;    // the byte of the code point being placed
  std::size_t word_start = 0;
  bool in_word = false;

  std::uint32_t next() { return read < text.size() ? static_cast<unsigned char>(text[read++]) : 0; }
  void add(std::uint32_t) {
    if (!in_word) word_start = at;
    in_word = true;
    ++at;
  }
  void flush() {
    if (in_word) sink(text.substr(word_start, at - word_start), false);
    in_word = false;
  }
  void single(std::uint32_t, bool space) {
    sink(text.substr(at, 1), space);
    ++at;
  }
};

bool plain_ascii(std::string_view text) {
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == 0 || b >= 0x80) return false;
  }
  return true;
}

}  // namespace

void split_text_into_pieces(std::string_view text, const PieceSink& sink, bool ascii_slices) {
  if (ascii_slices && plain_ascii(text)) {
    AsciiText t(text, sink);
    walk_pieces(t);
    return;
  }
  EncodedText t(text, sink);
  walk_pieces(t);
}

}  // namespace folia
