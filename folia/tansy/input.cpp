/*
 * Decodes UTF-8 one character at a time, keeping the current code point, its byte width and its
 * position together in an InputReader. After input_init has read the first character, input_next
 * steps past the current one and decodes the next, and the inline versions in the header send
 * whatever is not plain printable ASCII to the slow versions here. A value of -1 in current marks
 * the end. Bad input is replaced by U+FFFD and recorded in the error list, if there is one.
 */
#include "folia/tansy/input.h"

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace folia::tansy {

// A negative limit means no limit, and testing it first keeps it out of the unsigned cast. With a
// limit of 2 the third record is dropped and false is returned.
bool parse_error_append(HtmlErrorList& list, HtmlParseError record) {
  if (list.limit < 0 || list.records.size() < static_cast<std::uint64_t>(list.limit)) {
    list.records.push_back(std::move(record));
    return true;
  }
  return false;
}

namespace {

// Tab, LF, form feed, CR and also 0 pass. The last test catches the final two code points of each
// plane: 0x1FFFF & 0xFFFE is 0xFFFE.
bool disallowed(std::uint32_t cp) {
  return (cp >= 1 && cp <= 8) || cp == 11 || (cp >= 14 && cp <= 31) || (cp >= 127 && cp <= 159) ||
         (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

void input_error(InputReader& r, std::uint32_t kind) {
  if (!r.errors || r.offset < r.error_high_water) return;
  r.error_high_water = r.offset + 1;
  std::uint64_t raw = 0;
  // Packs the raw bytes with the first one highest, so E2 82 becomes 0xE282. The caller must have
  // set r.width before.
  for (std::uint32_t i = 0; i < r.width; ++i) raw = (raw << 8) | static_cast<unsigned char>(r.text[r.offset + i]);
  HtmlParseError e;
  e.source_offset = r.offset;
  e.detail = CodePointDetail{raw};
  e.kind = kind;
  e.position = r.position;
  parse_error_append(*r.errors, std::move(e));
}

}  // namespace

void input_init(InputReader& r, const char* text, std::size_t length, HtmlErrorList* errors) {
  r.text = text;
  r.end = length;
  r.offset = 0;
  r.mark = 0;
  r.mark_position = {1, 1, 0};
  r.position = {1, 1, 0};
  r.errors = errors;
  r.error_high_water = 0;
  input_read_char(r);
}

void input_read_char_slow(InputReader& r) {
  if (r.offset >= r.end) {
    r.current = -1;
    r.width = 0;
    return;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(r.text) + r.offset;
  std::size_t left = r.end - r.offset;
  unsigned b0 = p[0];
  if (b0 >= 0x20 && b0 < 0x7F) {  // printable ASCII, the common case
    r.width = 1;
    r.current = static_cast<std::int32_t>(b0);
    return;
  }
  if (b0 < 0x80) {
    r.width = 1;
    std::uint32_t cp = b0;
    if (cp == 13) {
      cp = 10;
      // In "a\r\nb" the reader steps from offset 1 to 2 and reports one LF there; a mark set now
      // points at the LF and decodes the same way after a rewind.
      if (left > 1 && p[1] == 10) {
        // A CR LF pair is one line break: the reader moves onto the LF.
        r.offset += 1;
        r.position.offset += 1;
      }
    }
    r.current = static_cast<std::int32_t>(cp);
    if (disallowed(cp)) {
      input_error(r, 0);
      r.current = 0xFFFD;
    }
    return;
  }
  // Multi-byte sequences by the Encoding standard's decoder: an ill-formed one
  // is one U+FFFD for its maximal subpart (kind 1 when the text ends in it).
  const kelvo::Utf8Step step = kelvo::utf8_decode_step(std::string_view(r.text + r.offset, left), 0);
  r.width = step.length;
  if (!step.valid) {
    r.current = 0xFFFD;
    input_error(r, step.cut ? 1 : 0);
    return;
  }
  const std::uint32_t cp = step.code_point;
  r.current = static_cast<std::int32_t>(cp);
  if (disallowed(cp)) {
    input_error(r, 0);
    r.current = 0xFFFD;
  }
}

void input_next_slow(InputReader& r) {
  if (r.current < 0) return;
  if (r.tab_stop == 0) kelvo::fatal("division by zero: tab stop 0");
  r.position.offset += r.width;
  if (r.current == 10) {
    r.position.line += 1;
    r.position.column = 1;
  } else if (r.current == 9) {
    // Moves to the next multiple of tab_stop: with 8, column 5 becomes 8 and column 8 becomes 16.
    r.position.column = (r.position.column / r.tab_stop + 1) * r.tab_stop;
  } else {
    r.position.column += 1;
  }
  r.offset += r.width;
  input_read_char(r);
}

void input_advance_ascii_slow(InputReader& r, std::size_t n, bool spaced) {
  if (r.tab_stop == 0) kelvo::fatal("division by zero: tab stop 0");
  const char* p = r.text + r.offset;
  std::uint32_t line = r.position.line, column = r.position.column;
  if (!spaced) column += static_cast<std::uint32_t>(n);
  for (std::size_t i = 0; spaced && i < n; ++i) {
    char c = p[i];
    if (c == '\n') {
      line += 1;
      column = 1;
    } else if (c == '\t') {
      column = (column / r.tab_stop + 1) * r.tab_stop;
    } else {
      column += 1;
    }
  }
  r.position.line = line;
  r.position.column = column;
  r.position.offset += static_cast<std::uint32_t>(n);
  r.offset += n;
  input_read_char(r);
}

void input_skip(InputReader& r, std::size_t n) {
  if (n == 0 || r.offset > r.end || r.end - r.offset < n) return;
  for (std::size_t i = 0; i < n; ++i) input_next(r);
}

bool input_match(InputReader& r, const char* literal, std::size_t length, bool case_sensitive) {
  if (r.offset > r.end || r.end - r.offset < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char a = static_cast<unsigned char>(r.text[r.offset + i]);
    unsigned char b = static_cast<unsigned char>(literal[i]);
    if (!case_sensitive) {
      if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
      if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    }
    if (a != b) return false;
  }
  // Consumes only after a full match, one character per literal byte, so the literal has to be
  // ASCII.
  for (std::size_t i = 0; i < length; ++i) input_next(r);
  return true;
}

}  // namespace folia::tansy
