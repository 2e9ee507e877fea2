/*
 * Derives hash state from per-thread keys and computes two kinds of hash: a polynomial one modulo
 * 2^61 - 1 and a folded-multiply one. Seeding must come first on a thread; after that, a default
 * StringHasher and the thread's first KeyedHasher::fresh each draw the keys and change them. A
 * StringHasher fills its tables once in build, and its hashing methods then only read them.
 */
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"

#include <cstring>

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo {

namespace {

struct ThreadHashKeys {
  bool seeded = false;
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
  bool has_keyed_base = false;
  std::uint64_t keyed_base = 0;
};

thread_local ThreadHashKeys tls_keys;

constexpr char kStringHasherDomain[4] = {'q', 's', 'h', '1'};
constexpr char kKeyedHasherDomain[4] = {'q', 'k', 'h', '1'};

std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t(p[i]) << (8 * i);
  return v;
}

// Since 2^61 is 1 modulo p, the bits from 61 up can be added to the low ones: 2^61 gives 0 + 1 =
// 1. Once x fits 64 bits, one fold leaves at most p + 7, so one subtraction is enough.
std::uint64_t reduce128(unsigned __int128 x) {
  while ((x >> 64) != 0) x = (x & kHashPrime) + (x >> 61);
  std::uint64_t r = static_cast<std::uint64_t>(x);
  r = (r & kHashPrime) + (r >> 61);
  if (r >= kHashPrime) r -= kHashPrime;
  return r;
}

}  // namespace

// Resetting the whole struct also drops the keyed base, so the next fresh derives it again from
// the new keys.
void thread_hash_keys_seed(std::uint64_t k0, std::uint64_t k1) {
  tls_keys = ThreadHashKeys{};
  tls_keys.seeded = true;
  tls_keys.k0 = k0;
  tls_keys.k1 = k1;
}

void thread_hash_keys_take(std::uint64_t& k0, std::uint64_t& k1) {
  // The embedding seeds every script thread from the platform's random source
  // before it creates an engine; fixed keys would make hashes predictable.
  if (!tls_keys.seeded) fatal("the hash keys of this thread are not seeded");
  k0 = tls_keys.k0;
  k1 = tls_keys.k1;
  tls_keys.k0 += 1;
}

std::uint64_t mul_mod_p(std::uint64_t a, std::uint64_t b) {
  return reduce128(static_cast<unsigned __int128>(a) * b);
}

std::uint64_t add_mod_p(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = a + b;
  r = (r & kHashPrime) + (r >> 61);
  if (r >= kHashPrime) r -= kHashPrime;
  return r;
}

std::uint64_t sub_mod_p(std::uint64_t a, std::uint64_t b) { return add_mod_p(a, kHashPrime - b); }

StringHasher::StringHasher() {
  std::uint64_t k0, k1;
  thread_hash_keys_take(k0, k1);
  std::uint64_t r[3];
  for (int i = 0; i < 3; ++i) {
    char msg[5];
    std::memcpy(msg, kStringHasherDomain, 4);
    msg[4] = static_cast<char>(i);
    r[i] = siphash13(k0, k1, std::string_view(msg, 5));
  }
  unsigned __int128 wide = (static_cast<unsigned __int128>(r[0]) << 64) | r[1];
  // The remainder is 0 to p - 4, so K lies in 2 to p - 2 and is never 0, 1 or p - 1.
  k_ = 2 + static_cast<std::uint64_t>(wide % (kHashPrime - 3));
  seed_ = r[2];
  build();
}

StringHasher::StringHasher(std::uint64_t base, std::uint64_t seed) : k_(base), seed_(seed) { build(); }

// Order matters: power reads squares_, so these are filled before the first inverse is computed,
// and the byte tables need powers_.
void StringHasher::build() {
  powers_[0] = 1;
  for (int i = 1; i <= 8; ++i) powers_[i] = mul_mod_p(powers_[i - 1], k_);
  k16_ = mul_mod_p(powers_[8], powers_[8]);
  k24_ = mul_mod_p(k16_, powers_[8]);
  k32_ = mul_mod_p(k16_, k16_);
  squares_[0] = k_;
  for (int i = 1; i < 64; ++i) squares_[i] = mul_mod_p(squares_[i - 1], squares_[i - 1]);
  // K^(p - 2) is K's inverse (Fermat).
  inverse_squares_[0] = power(kHashPrime - 2);
  for (int i = 1; i < 64; ++i) inverse_squares_[i] = mul_mod_p(inverse_squares_[i - 1], inverse_squares_[i - 1]);
  tables_.assign(8 * 256, 0);
  for (int j = 0; j < 8; ++j) {
    // Table j weighs its byte by K^(7 - j). The + 1 makes zero bytes count, so they are not lost
    // from the sum.
    for (int b = 0; b < 256; ++b) tables_[j * 256 + b] = mul_mod_p(std::uint64_t(b + 1), powers_[7 - j]);
  }
}

std::uint64_t StringHasher::hash_bytes(std::uint64_t acc, std::string_view bytes) const {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  const std::uint64_t* t = tables_.data();
  auto block = [t](const unsigned char* q) {
    // Eight entries below 2^61 sum to less than 2^64, so this cannot overflow.
    return t[0 * 256 + q[0]] + t[1 * 256 + q[1]] + t[2 * 256 + q[2]] + t[3 * 256 + q[3]] + t[4 * 256 + q[4]] +
           t[5 * 256 + q[5]] + t[6 * 256 + q[6]] + t[7 * 256 + q[7]];
  };
  acc = reduce128(acc);
  std::size_t i = 0;
  using U = unsigned __int128;
  for (; i + 32 <= n; i += 32) {
    U sum = U(acc) * k32_ + U(reduce128(block(p + i))) * k24_ + U(reduce128(block(p + i + 8))) * k16_ +
            U(reduce128(block(p + i + 16))) * powers_[8] + U(block(p + i + 24));
    acc = reduce128(sum);
  }
  for (; i + 8 <= n; i += 8) acc = reduce128(U(acc) * powers_[8] + U(block(p + i)));
  std::size_t c = n - i;
  if (c > 0) {
    std::uint64_t v = 0;
    // The tail uses the last c tables: with c = 3 these are 5, 6 and 7, for K^2, K and 1.
    for (std::size_t j = 0; j < c; ++j) v += t[(8 - c + j) * 256 + p[i + j]];
    acc = reduce128(U(acc) * powers_[c] + U(v));
  }
  return acc;
}

// Multiplies the stored squares picked by the bits of n: n = 5 gives K * K^4, and n = 0 gives 1.
std::uint64_t StringHasher::power(std::uint64_t n) const {
  std::uint64_t r = 1;
  for (int i = 0; n != 0; ++i, n >>= 1) {
    if (n & 1) r = mul_mod_p(r, squares_[i]);
  }
  return r;
}

std::uint64_t StringHasher::inverse_power(std::uint64_t n) const {
  std::uint64_t r = 1;
  for (int i = 0; n != 0; ++i, n >>= 1) {
    if (n & 1) r = mul_mod_p(r, inverse_squares_[i]);
  }
  return r;
}

// The thread's base is drawn once and then stepped by a constant, so later calls take no more keys
// yet start from another base. The | 1 keeps the multiplier odd.
KeyedHasher KeyedHasher::fresh() {
  if (!tls_keys.has_keyed_base) {
    std::uint64_t k0, k1;
    thread_hash_keys_take(k0, k1);
    tls_keys.keyed_base = siphash13(k0, k1, std::string_view(kKeyedHasherDomain, 4));
    tls_keys.has_keyed_base = true;
  }
  std::uint64_t b = tls_keys.keyed_base;
  KeyedHasher h;
  h.seed = fold_multiply(b ^ 0x243f6a8885a308d3ull, 0x13198a2e03707345ull);
  h.multiplier = fold_multiply(b ^ 0xa4093822299f31d0ull, 0x82efa98ec4e6c89ull) | 1;
  tls_keys.keyed_base = b + 0x9e3779b97f4a7c15ull;
  return h;
}

std::uint64_t KeyedHasher::feed_bytes(std::uint64_t s, std::string_view bytes) const {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) s = fold_multiply(s ^ load_le(p + i, 8), multiplier);
  std::size_t t = n - i;
  // A tail of 1 to 7 bytes fills at most bits 0 to 55, so its length fits above them at bit 59 and
  // tells a tail "a" from "a" plus a zero byte. Empty input returns s unchanged.
  if (t > 0) s = fold_multiply(s ^ load_le(p + i, t) ^ (std::uint64_t(t) << 59), multiplier);
  return s;
}

std::uint64_t KeyedHasher::feed_text(std::uint64_t s, std::string_view text) const {
  // The text's bytes followed by 0xFF, fed as one byte run.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) s = fold_multiply(s ^ load_le(p + i, 8), multiplier);
  // t counts the added 0xFF, so it is 1 to 8. At 8 the word is full and goes in without a length,
  // as whole words do in feed_bytes. A text of 8 bytes feeds one word, then 0xFF alone with t = 1.
  std::size_t t = n - i + 1;
  std::uint64_t v = load_le(p + i, n - i) | (std::uint64_t(0xFF) << (8 * (n - i)));
  if (t == 8) return fold_multiply(s ^ v, multiplier);
  return fold_multiply(s ^ v ^ (std::uint64_t(t) << 59), multiplier);
}

// Gives the same result as feeding the integer 7 and then the 7 bytes through feed_bytes, whose
// tail of 7 carries the same 7 << 59.
std::uint64_t KeyedHasher::feed_small_string(std::uint64_t s, std::uint64_t payload56) const {
  s = feed_u64(s, 7);
  return fold_multiply(s ^ (payload56 & 0xFFFFFFFFFFFFFFull) ^ (std::uint64_t(7) << 59), multiplier);
}

}  // namespace kelvo
