/*
 * Decodes, joins, repairs, prints and compares text held as WTF-8 bytes. Two kinds of reader work
 * side by side: the wtf8_ functions go by the lead byte and rely on well-formed input, while
 * utf8_valid_prefix and utf8_decode_step check the bytes they accept. The conversions to UTF-8
 * keep the valid prefix as it is and do slower work from the first fault on. No state is kept
 * between calls; positions are byte offsets, and the decoding functions need them to lie on the
 * start of a code point.
 */
#include "kelvo-safe/wtf8/wtf8.h"

#include <cstring>

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo {

namespace {

const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Reads three bytes at p without checking them. The lead byte ED contributes 0xD000: for ED A0 BD
// the rest is 0x20 << 6 | 0x3D, giving 0xD83D.
std::uint16_t surrogate_value(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(0xD000 | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
}

// Goes by the first byte alone, so a scan using it stays in step just when it starts on a code
// point.
std::uint32_t class_length(std::uint8_t b) {
  if (b < 0x80) return 1;
  if (b < 0xE0) return 2;
  if (b >= 0xF0) return 4;
  return 3;
}

// Appends the UTF-16 units of the code point at `at`; answers the byte length.
std::uint32_t units_at(std::string_view text, std::size_t at, std::uint16_t out[2], int& count) {
  Wtf8CodePoint cp = wtf8_decode_at(text, at);
  if (cp.code_point >= 0x10000) {
    // For 0x1F600 the offset is 0xF600: the upper ten bits 0x3D give D83D, the lower ten 0x200
    // give DE00.
    std::uint32_t c = cp.code_point - 0x10000;
    out[0] = static_cast<std::uint16_t>(0xD800 + (c >> 10));
    out[1] = static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF));
    count = 2;
  } else {
    out[0] = static_cast<std::uint16_t>(cp.code_point);
    count = 1;
  }
  return cp.length;
}

}  // namespace

bool wtf8_ends_with_lead(std::string_view text) {
  return text.size() >= 3 && wtf8_is_lead_seq(bytes_of(text) + text.size() - 3);
}

bool wtf8_starts_with_trail(std::string_view text) {
  return text.size() >= 3 && wtf8_is_trail_seq(bytes_of(text));
}

// `at` must be below the text's size, as the first byte is read at once. Continuation bytes are
// masked, not checked. A lead with too few bytes after it fails its own length test and those of
// the longer forms too, and so reaches the fatal stop.
Wtf8CodePoint wtf8_decode_at(std::string_view text, std::size_t at) {
  const std::uint8_t* p = bytes_of(text) + at;
  std::size_t avail = text.size() - at;
  std::uint8_t b0 = p[0];
  if (b0 < 0x80) return {b0, 1};
  if (b0 < 0xE0 && avail >= 2) return {static_cast<std::uint32_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F)), 2};
  if (b0 < 0xF0 && avail >= 3) {
    return {static_cast<std::uint32_t>(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)), 3};
  }
  if (avail >= 4) {
    return {static_cast<std::uint32_t>(((b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) |
                                       (p[3] & 0x3F)),
            4};
  }
  fatal("WTF-8 text ends inside a code point");
}

// `bytes` must not view `buffer` itself, because the joining path shrinks and may reallocate the
// buffer before it reads the rest of `bytes`.
void wtf8_push_wtf8(std::string& buffer, std::string_view bytes) {
  if (wtf8_ends_with_lead(buffer) && wtf8_starts_with_trail(bytes)) {
    std::uint32_t lead = surrogate_value(bytes_of(buffer) + buffer.size() - 3);
    std::uint32_t trail = surrogate_value(bytes_of(bytes));
    // The lead gives the upper ten bits and the trail the lower ten, so results run from 0x10000
    // (D800, DC00) to 0x10FFFF (DBFF, DFFF).
    std::uint32_t c = 0x10000 + ((lead - 0xD800) << 10) + (trail - 0xDC00);
    if (c < 0x10000 || c > 0x10FFFF) fatal("a surrogate pair decodes to a supplementary char");
    buffer.resize(buffer.size() - 3);
    buffer.reserve(buffer.size() + 4 + bytes.size() - 3);
    wtf8_push_code_point(buffer, c);
    buffer.append(bytes.substr(3));
    return;
  }
  buffer.append(bytes);
}

// Picks the shortest form by value and fills it with six bits per continuation byte: 0xE9 becomes
// 0xC0 | 3 and 0x80 | 0x29, that is C3 A9. The value is not range-checked.
void wtf8_push_code_point(std::string& buffer, std::uint32_t c) {
  char out[4];
  std::size_t n;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    n = 1;
  } else if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    n = 2;
  } else if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    n = 3;
  } else {
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    n = 4;
  }
  buffer.append(out, n);
}

std::optional<std::pair<std::size_t, std::uint16_t>> wtf8_next_surrogate(std::string_view text,
                                                                         std::size_t from) {
  const std::uint8_t* p = bytes_of(text);
  std::size_t i = from;
  while (i < text.size()) {
    // After ED, second bytes 80 to 9F encode D000 to D7FF, ordinary characters; from A0 on the
    // sequence is a surrogate.
    if (p[i] == 0xED && i + 2 < text.size() && p[i + 1] >= 0xA0) {
      return std::make_pair(i, surrogate_value(p + i));
    }
    i += class_length(p[i]);
  }
  return std::nullopt;
}

std::size_t utf8_valid_prefix(std::string_view text) {
  const std::uint8_t* p = bytes_of(text);
  std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      // The mask tests the top bit of all eight bytes at once, so the byte order of the machine
      // does not matter. The word holding a non-ASCII byte is then walked singly.
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    std::uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    // These bounds apply to the second byte only. The raised lower bounds after E0 and F0 reject
    // overlong forms, and the lowered upper bound after F4 rejects values past 0x10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // surrogates are not UTF-8
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    // Must come before the reads below, which go up to p[i + len - 1].
    if (i + len > n) return i;
    if (p[i + 1] < lo || p[i + 1] > hi) return i;
    for (std::size_t k = 2; k < len; ++k) {
      if (!wtf8_is_continuation(p[i + k])) return i;
    }
    i += len;
  }
  return n;
}

bool utf8_is_valid(std::string_view text) { return utf8_valid_prefix(text) == text.size(); }

// `at` must be below the text's size. `need` counts the continuation bytes still expected after
// the lead.
Utf8Step utf8_decode_step(std::string_view text, std::size_t at) {
  const std::uint8_t* p = bytes_of(text) + at;
  const std::size_t avail = text.size() - at;
  const std::uint8_t b0 = p[0];
  if (b0 < 0x80) return {b0, 1, true, false};
  std::uint32_t need;
  std::uint32_t cp;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0Fu;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // surrogates are not UTF-8
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07u;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return {0xFFFD, 1, false, false};
  }
  for (std::uint32_t i = 1; i <= need; ++i) {
    // The length i covers the bytes accepted so far: for E2 82 at the end of the text, i reaches 2
    // and both bytes become one U+FFFD.
    if (i >= avail) return {0xFFFD, i, false, true};
    const std::uint8_t b = p[i];
    // The offending byte is not consumed, so the next step starts on it: E2 41 gives U+FFFD of
    // length 1 and then "A".
    if (b < lo || b > hi) return {0xFFFD, i, false, false};
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return {cp, need + 1, true, false};
}

std::string utf8_replace_invalid(std::string_view text) {
  std::size_t v = utf8_valid_prefix(text);
  if (v == text.size()) return std::string(text);
  std::string out;
  // A single bad byte grows to three, so the result can be longer than the input; the reserve is a
  // first guess, not a limit.
  out.reserve(text.size() + 8);
  out.append(text.substr(0, v));
  for (std::size_t i = v; i < text.size();) {
    const Utf8Step step = utf8_decode_step(text, i);
    if (step.valid) out.append(text.substr(i, step.length));
    else out.append("\xEF\xBF\xBD");
    i += step.length;
  }
  return out;
}

// A borrowed result views the caller's text, which has to outlive it. Surrogates are replaced
// before the general repair, because utf8_replace_invalid would turn the three bytes of one
// surrogate into three U+FFFD.
LossyUtf8 wtf8_to_string_lossy(std::string_view text) {
  std::size_t v = utf8_valid_prefix(text);
  if (v == text.size()) return LossyUtf8(text);
  std::string out;
  out.reserve(text.size());
  out.append(text.substr(0, v));
  std::size_t pos = v;
  // Starting at v is sound for the scan, since a valid prefix ends on a code-point boundary.
  // U+FFFD takes three bytes like the surrogate it replaces, so the text keeps its length here.
  while (true) {
    auto s = wtf8_next_surrogate(text, pos);
    if (!s) break;
    out.append(text.substr(pos, s->first - pos));
    out.append("\xEF\xBF\xBD");
    pos = s->first + 3;
  }
  out.append(text.substr(pos));
  // Faults other than surrogates are still present at this point and need a second pass.
  if (!utf8_is_valid(out)) return LossyUtf8(utf8_replace_invalid(out));
  return LossyUtf8(std::move(out));
}

// Appends to `out` without clearing it; wtf8_slice_fail relies on this to put the text in the
// middle of its message.
void wtf8_debug_format(std::string_view text, std::string& out) {
  static const char kHex[] = "0123456789ABCDEF";
  out.push_back('"');
  std::size_t pos = 0;
  while (true) {
    auto s = wtf8_next_surrogate(text, pos);
    std::size_t end = s ? s->first : text.size();
    out.append(utf8_replace_invalid(text.substr(pos, end - pos)));
    if (!s) break;
    out.append("\\u{");
    char digits[4];
    int n = 0;
    std::uint16_t v = s->second;
    // Digits come out lowest first and are then pushed in reverse. Four places are enough for a
    // 16-bit value.
    do {
      digits[n++] = kHex[v & 0xF];
      v >>= 4;
    } while (v != 0);
    while (n > 0) out.push_back(digits[--n]);
    out.push_back('}');
    pos = s->first + 3;
  }
  out.push_back('"');
}

std::string wtf8_debug_string(std::string_view text) {
  std::string out;
  wtf8_debug_format(text, out);
  return out;
}

int wtf8_compare_utf16(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  while (i + 8 <= n && std::memcmp(a.data() + i, b.data() + i, 8) == 0) i += 8;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) {
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
  }
  std::uint8_t x = static_cast<std::uint8_t>(a[i]);
  std::uint8_t y = static_cast<std::uint8_t>(b[i]);
  // Below ED, byte order and UTF-16 order agree: such leads start code points under the surrogate
  // range, and continuation bytes that differ follow the same lead. From ED on, a four-byte form
  // has to sort by its surrogate units, below E000 to FFFF.
  if (x < 0xED && y < 0xED) return x < y ? -1 : 1;
  // Back to the start of the code point holding the first difference (the
  // common prefix is the same in both texts).
  while (i > 0 && wtf8_is_continuation(static_cast<std::uint8_t>(a[i]))) --i;
  std::size_t ia = i, ib = i;
  std::uint16_t ua[2], ub[2];
  int na = 0, nb = 0, ka = 0, kb = 0;
  while (true) {
    // Each side refills its one or two units when they are used up, so the texts advance
    // independently by bytes but in step by units. A count of 0 after the refill marks the end of
    // that text.
    if (ka == na) {
      if (ia >= a.size()) {
        na = 0;
      } else {
        ia += units_at(a, ia, ua, na);
      }
      ka = 0;
    }
    if (kb == nb) {
      if (ib >= b.size()) {
        nb = 0;
      } else {
        ib += units_at(b, ib, ub, nb);
      }
      kb = 0;
    }
    bool a_end = na == 0;
    bool b_end = nb == 0;
    if (a_end || b_end) {
      if (a_end && b_end) return 0;
      return a_end ? -1 : 1;
    }
    if (ua[ka] != ub[kb]) return ua[ka] < ub[kb] ? -1 : 1;
    ++ka;
    ++kb;
  }
}

void wtf8_slice_fail(std::string_view text, std::size_t begin, std::size_t end) {
  if (begin > end) fatal("assertion failed: begin <= end");
  std::string message = "index " + std::to_string(begin) + " and/or " + std::to_string(end) + " in ";
  wtf8_debug_format(text, message);
  message += " do not lie on character boundary";
  fatal(message);
}

}  // namespace kelvo
