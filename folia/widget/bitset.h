// A set of element indexes as bits (bit i for element i), in 64-bit words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace folia {

struct ElementBitSet {
  std::vector<std::uint64_t> words;

  bool test(std::size_t i) const { return i / 64 < words.size() && (words[i / 64] >> (i % 64) & 1) != 0; }
  void set(std::size_t i) {
    if (i / 64 >= words.size()) words.resize(i / 64 + 1);
    words[i / 64] |= std::uint64_t{1} << (i % 64);
  }
};

// Sets bit i, growing the set with zero words as needed.
inline void bitset_insert(ElementBitSet& set, std::uint32_t i) { set.set(i); }
inline bool bitset_test(const ElementBitSet& set, std::uint32_t i) { return set.test(i); }

}  // namespace folia
