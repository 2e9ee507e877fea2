// UTF-8 input reader: code points with line, column and byte offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "folia/tansy/html_parse.h"

namespace folia::tansy {

struct InputReader {
  const char* text = nullptr;
  std::size_t end = 0;
  std::size_t offset = 0;
  std::size_t mark = 0;
  SourcePosition mark_position;
  std::uint32_t width = 0;
  std::int32_t current = -1;
  SourcePosition position{1, 1, 0};
  std::uint32_t tab_stop = 8;
  HtmlErrorList* errors = nullptr;
  // Input errors are recorded once per byte offset, however often a rewind
  // makes the reader decode the same bytes again.
  std::size_t error_high_water = 0;
};

// Sets up the reader on the text and reads the first character.
void input_init(InputReader& r, const char* text, std::size_t length, HtmlErrorList* errors);
// Decodes the character at the offset: printable ASCII inline, the rest in
// input_read_char_slow.
void input_read_char_slow(InputReader& r);
inline void input_read_char(InputReader& r) {
  if (r.offset < r.end) {
    auto b = static_cast<unsigned char>(r.text[r.offset]);
    if (b >= 0x20 && b < 0x7F) {
      r.width = 1;
      r.current = b;
      return;
    }
  }
  input_read_char_slow(r);
}
// Moves past the current character: printable ASCII inline, the rest in
// input_next_slow.
void input_next_slow(InputReader& r);
inline void input_next(InputReader& r) {
  std::int32_t c = r.current;
  if (c >= 0x20 && c < 0x7F && r.tab_stop != 0) {
    r.position.offset += 1;
    r.position.column += 1;
    r.offset += 1;
    input_read_char(r);
    return;
  }
  input_next_slow(r);
}
// Moves n characters on when at least n bytes remain (n > 0).
void input_skip(InputReader& r, std::size_t n);
// Moves past n bytes of ASCII holding no CR (n > 0), which the caller has
// already read as n characters: the positions advance as n input_next calls
// would move them. `spaced`: the bytes may hold tabs and line feeds.
void input_advance_ascii_slow(InputReader& r, std::size_t n, bool spaced);
inline void input_advance_ascii(InputReader& r, std::size_t n, bool spaced) {
  if (spaced || r.tab_stop == 0) return input_advance_ascii_slow(r, n, spaced);
  r.position.column += static_cast<std::uint32_t>(n);
  r.position.offset += static_cast<std::uint32_t>(n);
  r.offset += n;
  input_read_char(r);
}
// Consumes the literal when the next bytes equal it (A-Z folded when not case-sensitive).
bool input_match(InputReader& r, const char* literal, std::size_t length, bool case_sensitive);
inline void input_set_mark(InputReader& r) {
  r.mark = r.offset;
  r.mark_position = r.position;
}
inline void input_rewind(InputReader& r) {
  r.offset = r.mark;
  r.position = r.mark_position;
  input_read_char(r);
}

}  // namespace folia::tansy
