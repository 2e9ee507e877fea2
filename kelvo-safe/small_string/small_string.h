// Texts of up to 7 WTF-8 bytes held inline in a value word.
//
// The bytes after the text are 0xFF, which never occurs in WTF-8, so the
// length is the count of bytes before the first 0xFF. The empty text is seven
// 0xFF bytes. The seven bytes are bytes 1..7 of the value word.
#pragma once

#include <array>
#include <bit>
#include <type_traits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace kelvo {

class SmallString {
 public:
  static constexpr std::size_t kCapacity = 7;

  constexpr SmallString() { bytes_.fill(static_cast<char>(0xFF)); }
  // None when the text is longer than 7 bytes.
  static constexpr std::optional<SmallString> from_text(std::string_view text) {
    if (text.size() > kCapacity) return std::nullopt;
    SmallString s;
    if (std::is_constant_evaluated()) {
      for (std::size_t i = 0; i < text.size(); ++i) s.bytes_[i] = text[i];
    } else if (!text.empty()) {
      std::memcpy(s.bytes_.data(), text.data(), text.size());
    }
    return s;
  }
  // The 56-bit payload: byte 0 of the text in bits 0-7.
  static constexpr SmallString from_payload(std::uint64_t payload) {
    SmallString s;
    if (std::is_constant_evaluated() || std::endian::native != std::endian::little) {
      for (std::size_t i = 0; i < kCapacity; ++i) s.bytes_[i] = static_cast<char>((payload >> (8 * i)) & 0xFF);
    } else {
      const std::uint64_t word = (payload & kPayloadMask) | kStopByte;
      std::memcpy(s.bytes_.data(), &word, sizeof word);
    }
    return s;
  }
  constexpr std::uint64_t payload() const {
    std::uint64_t p = 0;
    if (std::is_constant_evaluated() || std::endian::native != std::endian::little) {
      for (std::size_t i = 0; i < kCapacity; ++i) p |= std::uint64_t(static_cast<std::uint8_t>(bytes_[i])) << (8 * i);
    } else {
      std::memcpy(&p, bytes_.data(), sizeof p);
      p &= kPayloadMask;
    }
    return p;
  }
  // Byte length: payload bytes before the first 0xFF (the first zero byte
  // of the complemented word, with an 0xFF stop in byte 7).
  constexpr std::size_t len() const {
    if (std::is_constant_evaluated() || std::endian::native != std::endian::little) {
      std::size_t n = 0;
      while (n < kCapacity && static_cast<std::uint8_t>(bytes_[n]) != 0xFF) ++n;
      return n;
    }
    std::uint64_t word;
    std::memcpy(&word, bytes_.data(), sizeof word);
    return len_of_payload(word);
  }
  // The byte length of the text a 56-bit payload holds, read from the word
  // itself (string values take it from their bits without a copy).
  static constexpr std::size_t len_of_payload(std::uint64_t payload) {
    const std::uint64_t x = ~(payload | kStopByte);
    const std::uint64_t zero_bytes = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
    return static_cast<std::size_t>(std::countr_zero(zero_bytes) / 8);
  }
  constexpr std::string_view text() const { return std::string_view(bytes_.data(), len()); }
  constexpr bool is_empty() const { return static_cast<std::uint8_t>(bytes_[0]) == 0xFF; }
  bool is_ascii() const;

  std::size_t utf16_len() const;
  // The code unit at UTF-16 index i (below the UTF-16 length).
  std::uint16_t code_unit_at(std::size_t i) const;
  // The code point holding UTF-16 index i and whether i is its second unit.
  std::pair<std::uint32_t, bool> unit_code_point(std::size_t i) const;
  // codePointAt: the whole code point at its first unit, the trail at its second.
  std::uint32_t code_point_at(std::size_t i) const;
  // Byte index of UTF-16 index i; none at or past the length or on a second unit.
  std::optional<std::size_t> utf8_index(std::size_t i) const;
  // UTF-16 index of byte index b (on a character boundary, at most the length).
  std::size_t utf16_index(std::size_t b) const;

  friend constexpr bool operator==(const SmallString& a, const SmallString& b) { return a.bytes_ == b.bytes_; }

 private:
  static constexpr std::uint64_t kPayloadMask = 0x00FFFFFFFFFFFFFFull;
  static constexpr std::uint64_t kStopByte = 0xFFull << 56;
  // The text, 0xFF after it, and an 0xFF stop in byte 7: the whole word is
  // written and read as one, so that a value's inline string is taken apart
  // without partial stores and reloads.
  std::array<char, kCapacity + 1> bytes_{};
};

}  // namespace kelvo
