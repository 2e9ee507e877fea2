// The keyed hash of every map whose keys a widget chooses: SipHash-1-3 under
// keys of the map's own, drawn when the map is made from one process-wide
// source. The helper seeds the source once from the platform's random bytes;
// tests seed fixed keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace cstd {

// Seeds the process-wide source; every KeyedHash made afterwards draws fresh
// keys from it.
void keyed_hash_seed(std::uint64_t k0, std::uint64_t k1);

struct KeyedHash {
  KeyedHash();
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const;
  std::size_t operator()(std::uint64_t value) const;  // its eight little-endian bytes
  std::uint64_t k0 = 0, k1 = 0;
};

// Hashed maps and sets over widget-chosen keys (texts or integers), looked up
// by views without a copy.
template <class Key, class Value>
using KeyedMap = std::unordered_map<Key, Value, KeyedHash, std::equal_to<>>;
template <class Key>
using KeyedSet = std::unordered_set<Key, KeyedHash, std::equal_to<>>;

}  // namespace cstd
