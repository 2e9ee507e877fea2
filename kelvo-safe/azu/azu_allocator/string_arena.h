// The store that owns every text the parser creates (cooked strings, names
// with escapes, numbers without separators, BigInt digits). Texts keep their
// addresses until the arena is dropped; nothing is deduplicated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kelvo::azu {

class StringArena {
 public:
  static constexpr int kBuckets = 40;
  static constexpr uint64_t kCapacity = (uint64_t{1} << 46) - 64;

  StringArena() = default;
  StringArena(const StringArena&) = delete;
  StringArena& operator=(const StringArena&) = delete;
  ~StringArena();

  // Stores a finished buffer; an empty one uses no entry.
  std::string_view store(std::string&& buffer);
  std::string_view store(std::string_view text) { return store(std::string(text)); }
  // Stores an owned text of `len` bytes in the next entry.
  std::string_view intern(std::unique_ptr<char[]> text, size_t len);

  uint64_t count() const { return count_; }
  uint64_t total_bytes() const { return bytes_; }
  // Number of buckets allocated so far, and the entry count of bucket k.
  int buckets_allocated() const;
  static uint64_t bucket_capacity(int k) { return uint64_t{64} << k; }

  // Test hook: pretend `n` strings were stored already (capacity checks).
  void set_count_for_test(uint64_t n) { count_ = n; }

 private:
  struct Entry {
    char* ptr;
    size_t len;
  };
  Entry* buckets_[kBuckets] = {};
  uint64_t count_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace kelvo::azu
