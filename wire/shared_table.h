// The numbering of shared records inside one block: records are keyed by
// identity (the same object, not equal contents) and numbered 1, 2, 3... in
// order of first appearance.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "wire/le.h"

namespace wire {

class SharedTable {
 public:
  // Writes the record's number when it was seen before and answers false;
  // otherwise numbers it, writes 0 (an inline record follows) and answers true.
  bool put_reference(std::string& out, const void* record) {
    auto [it, fresh] = numbers_.try_emplace(record, static_cast<std::uint32_t>(numbers_.size() + 1));
    put_u32(out, fresh ? 0 : it->second);
    return fresh;
  }

  std::size_t size() const { return numbers_.size(); }
  // Forgets the records numbered after n (those of a record rolled back; rare,
  // so a walk over the table).
  void truncate(std::size_t n) {
    if (numbers_.size() <= n) return;
    std::erase_if(numbers_, [n](const auto& entry) { return entry.second > n; });
  }

 private:
  std::unordered_map<const void*, std::uint32_t> numbers_;
};

// Writes each value whose field is present, setting its bit from first_bit on.
template <typename Word, std::size_t N>
void put_nonzero_values(std::string& out, const std::array<std::uint32_t, N>& values, Word& presence,
                        unsigned first_bit) {
  for (std::size_t i = 0; i < N; ++i) {
    if (values[i] == 0) continue;
    presence |= Word{1} << (first_bit + i);
    put_u32(out, values[i]);
  }
}

template <std::size_t N>
bool any_nonzero(const std::array<std::uint32_t, N>& values) {
  for (std::uint32_t v : values)
    if (v != 0) return true;
  return false;
}

template <std::size_t N>
void put_values(std::string& out, const std::array<std::uint32_t, N>& values) {
  for (std::uint32_t v : values) put_u32(out, v);
}

template <std::size_t N>
bool same_bits(const std::array<float, N>& a, const std::array<float, N>& b) {
  for (std::size_t i = 0; i < N; ++i)
    if (!same_bits(a[i], b[i])) return false;
  return true;
}

}  // namespace wire
