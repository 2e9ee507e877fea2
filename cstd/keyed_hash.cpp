#include "cstd/keyed_hash.h"

#include <atomic>
#include <mutex>

#include "cstd/cstd.h"

namespace cstd {

namespace {

// The process-wide source: the seeded key and a count of the keys drawn. An
// unseeded source draws from the zero key (tests and tools); the helper seeds
// it before it makes its first map.
struct KeySource {
  std::mutex lock;
  std::uint64_t k0 = 0, k1 = 0;
  std::uint64_t drawn = 0;
};

KeySource& source() {
  static KeySource s;
  return s;
}

std::uint64_t draw(KeySource& s, char which) {
  char message[9];
  for (int i = 0; i < 8; ++i) message[i] = static_cast<char>(s.drawn >> (8 * i));
  message[8] = which;
  return cstd::siphash13(s.k0, s.k1, std::string_view(message, sizeof message));
}

}  // namespace

void keyed_hash_seed(std::uint64_t k0, std::uint64_t k1) {
  KeySource& s = source();
  std::lock_guard<std::mutex> guard(s.lock);
  s.k0 = k0;
  s.k1 = k1;
  s.drawn = 0;
}

KeyedHash::KeyedHash() {
  KeySource& s = source();
  std::lock_guard<std::mutex> guard(s.lock);
  k0 = draw(s, 'a');
  k1 = draw(s, 'b');
  ++s.drawn;
}

std::size_t KeyedHash::operator()(std::string_view text) const {
  return static_cast<std::size_t>(cstd::siphash13(k0, k1, text));
}

std::size_t KeyedHash::operator()(std::uint64_t value) const {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return static_cast<std::size_t>(cstd::siphash13(k0, k1, std::string_view(bytes, 8)));
}

}  // namespace cstd
