// Hash functions of the script heap.
//
// - SipHash-1-3 under the thread's two random hash keys derives every other
//   random quantity. The core makes no system call: the embedding seeds the
//   keys once per thread from the platform's random source
//   (`thread_hash_keys_seed`); tests seed fixed keys so that hashes and table
//   layouts are reproducible.
// - `StringHasher`: polynomial hash of byte strings modulo p = 2^61 - 1 with a
//   random base K, so that H(x ++ y) = H(x) * K^|y| + H(y) (mod p) and
//   concatenation derives joined hashes from its parts.
// - `KeyedHasher`: seed + odd multiplier, hashing by folded multiplication.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "cstd/cstd.h"

namespace kelvo {

// Sets the calling thread's random hash keys (k0, k1).
void thread_hash_keys_seed(std::uint64_t k0, std::uint64_t k1);
// Takes the thread's keys and increments k0, so the next heap draws others.
// A thread whose keys were never seeded is a fatal stop.
void thread_hash_keys_take(std::uint64_t& k0, std::uint64_t& k1);

// The tree's one SipHash-1-3.
using cstd::siphash13;
using cstd::siphash13_u64;

inline std::uint64_t fold_multiply(std::uint64_t a, std::uint64_t b) {
  unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}

inline constexpr std::uint64_t kHashPrime = 0x1FFFFFFFFFFFFFFFull;  // 2^61 - 1

class StringHasher {
 public:
  // Draws K and the seed from the thread's keys.
  StringHasher();
  // A hasher with a given base and seed (tests).
  StringHasher(std::uint64_t base, std::uint64_t seed);

  // H(acc, bytes) = acc * K^n + sum (b_i + 1) * K^(n-1-i) mod p, in [0, p).
  std::uint64_t hash_bytes(std::uint64_t acc, std::string_view bytes) const;
  // K^n mod p.
  std::uint64_t power(std::uint64_t n) const;
  // K^-n mod p (the inverse of K^n, as p is prime).
  std::uint64_t inverse_power(std::uint64_t n) const;
  // K^n for n up to 8 from the stored powers, else computed.
  std::uint64_t power_small_or_computed(std::uint64_t n) const { return n <= 8 ? powers_[n] : power(n); }
  // SplitMix64 finaliser of raw XOR seed: the intern table's hash.
  std::uint64_t intern_mix(std::uint64_t raw) const {
    std::uint64_t z = raw ^ seed_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  std::uint64_t base() const { return k_; }
  std::uint64_t seed() const { return seed_; }

 private:
  void build();
  std::uint64_t k_;
  std::uint64_t seed_;
  std::vector<std::uint64_t> tables_;  // 8 x 256
  std::uint64_t powers_[9];
  std::uint64_t k16_, k24_, k32_;
  std::uint64_t squares_[64];
  std::uint64_t inverse_squares_[64];  // K^-(2^i)
};

// (a - b) mod p for a, b < p.
std::uint64_t sub_mod_p(std::uint64_t a, std::uint64_t b);

// (a * b) mod p for a, b < p.
std::uint64_t mul_mod_p(std::uint64_t a, std::uint64_t b);
std::uint64_t add_mod_p(std::uint64_t a, std::uint64_t b);

struct KeyedHasher {
  std::uint64_t seed = 0;
  std::uint64_t multiplier = 1;

  // A fresh state from the thread's keyed-hasher base.
  static KeyedHasher fresh();

  // Incremental feeding; `s` is the running value, starting at seed.
  std::uint64_t feed_u64(std::uint64_t s, std::uint64_t x) const { return fold_multiply(s ^ x, multiplier); }
  std::uint64_t feed_bytes(std::uint64_t s, std::string_view bytes) const;
  // A text: its bytes, then the byte 0xFF.
  std::uint64_t feed_text(std::uint64_t s, std::string_view text) const;
  // An inline small-string payload: the integer 7, then its 7 bytes.
  std::uint64_t feed_small_string(std::uint64_t s, std::uint64_t payload56) const;
};

}  // namespace kelvo
