// WTF-8 text primitives.
//
// Script text is WTF-8: UTF-8 extended by the three-byte forms of the
// surrogate code points. Every producer keeps the normal form in which a lead
// surrogate sequence (ED A0..AF xx) is never directly followed by a trail
// surrogate sequence (ED B0..BF xx); such a pair is always joined into the
// four-byte form of its supplementary character. Byte equality of two texts in
// normal form is therefore equality of their UTF-16 code-unit sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kelvo {

inline bool wtf8_is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Lead surrogate sequence at p (three bytes must be readable).
inline bool wtf8_is_lead_seq(const std::uint8_t* p) {
  return p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xAF;
}
inline bool wtf8_is_trail_seq(const std::uint8_t* p) {
  return p[0] == 0xED && p[1] >= 0xB0 && p[1] <= 0xBF;
}
// The text ends with a lead surrogate / starts with a trail surrogate.
bool wtf8_ends_with_lead(std::string_view text);
bool wtf8_starts_with_trail(std::string_view text);
// A concatenation of the two texts joins a surrogate pair at the seam.
inline bool wtf8_seam_joins(std::string_view left, std::string_view right) {
  return wtf8_ends_with_lead(left) && wtf8_starts_with_trail(right);
}

// One decoded code point: its value and its byte length (1-4). Surrogates decode
// to their own value (three bytes).
struct Wtf8CodePoint {
  std::uint32_t code_point;
  std::uint32_t length;
};
// Decodes the code point starting at byte `at` (which must start a code point).
Wtf8CodePoint wtf8_decode_at(std::string_view text, std::size_t at);

// Appends WTF-8 bytes, joining a lead surrogate at the end of `buffer` with a
// trail surrogate at the start of `bytes`.
void wtf8_push_wtf8(std::string& buffer, std::string_view bytes);
// Appends one code point (0..0x10FFFF) as it is; surrogates are never joined.
void wtf8_push_code_point(std::string& buffer, std::uint32_t code_point);
// The first surrogate at or after byte `from`: its position and 16-bit value.
std::optional<std::pair<std::size_t, std::uint16_t>> wtf8_next_surrogate(std::string_view text,
                                                                         std::size_t from);

// One step of UTF-8 decoding by the Encoding standard. A well-formed
// sequence gives its code point and byte length; an ill-formed one gives
// U+FFFD for its maximal subpart: the lead byte and the continuation bytes
// that could still have begun a valid sequence (at least one byte). `cut` is
// set when the subpart ran into the end of the text.
struct Utf8Step {
  std::uint32_t code_point;
  std::uint32_t length;
  bool valid;
  bool cut;
};
Utf8Step utf8_decode_step(std::string_view text, std::size_t at);
// The text with one U+FFFD in place of each maximal subpart of an ill-formed
// sequence (the input itself when it is valid UTF-8).
std::string utf8_replace_invalid(std::string_view text);

bool utf8_is_valid(std::string_view text);
// Length of the longest valid UTF-8 prefix.
std::size_t utf8_valid_prefix(std::string_view text);

// UTF-8 text of WTF-8 bytes: the input itself when it is valid UTF-8, else an
// owned copy with every lone surrogate replaced by U+FFFD.
class LossyUtf8 {
 public:
  explicit LossyUtf8(std::string_view borrowed) : view_(borrowed) {}
  explicit LossyUtf8(std::string owned) : owned_(std::move(owned)), is_owned_(true) {}
  std::string_view text() const { return is_owned_ ? std::string_view(owned_) : view_; }
  bool borrowed() const { return !is_owned_; }

 private:
  std::string_view view_;
  std::string owned_;
  bool is_owned_ = false;
};
LossyUtf8 wtf8_to_string_lossy(std::string_view text);

// Diagnostic form: the text in double quotes, surrogates as \u{XXXX}.
void wtf8_debug_format(std::string_view text, std::string& out);
std::string wtf8_debug_string(std::string_view text);

// Orders two texts by their UTF-16 code units: -1, 0 or 1.
int wtf8_compare_utf16(std::string_view a, std::string_view b);

// The fatal stop for a slice that does not lie on code-point boundaries.
[[noreturn]] void wtf8_slice_fail(std::string_view text, std::size_t begin, std::size_t end);

}  // namespace kelvo

namespace kelvo {

// The canonical composition of a pair of code points (Unicode normalisation),
// or 0x110000 when the pair does not compose.
inline constexpr std::uint32_t kNoComposition = 0x110000;
std::uint32_t canonical_compose_pair(std::uint32_t first, std::uint32_t second);

}  // namespace kelvo
