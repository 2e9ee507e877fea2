/*
 * Turns Map and Set key words into 64-bit hashes and decides whether two such words are the same
 * key. keyed_value_hash takes a short path for integers, heap strings and objects; other kinds go
 * through keyed_value_hash_write, which appends the key's bytes to a buffer that is then hashed.
 * keyed_value_equal settles what the hash leaves open, since different keys may share one. Both
 * expect keys that have been through keyed_key_normalise, and keys that compare equal must yield
 * equal bytes.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value_hash.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

namespace {

// Appends in host byte order, so the resulting hashes are not portable between machines of
// different endianness.
void put_u64(std::string& out, std::uint64_t v) {
  char b[8];
  std::memcpy(b, &v, 8);
  out.append(b, 8);
}

constexpr std::uint64_t kInlineNaNPattern = 0x7FF8000000000000ull;

double heap_number(const Heap& heap, Value v) { return heap.get(BaseIndex<NumberHeapData>::from_raw(v.handle())).value; }

const numerus::SignedBigInt& heap_bigint(const Heap& heap, Value v) {
  return heap.get(BaseIndex<BigIntHeapData>::from_raw(v.handle())).value;
}

// The view borrows the text, so use it before anything can move or free the record.
std::string_view heap_string_bytes(const Heap& heap, Value v) {
  return heap.get(BaseIndex<StringRecord>::from_raw(v.handle())).bytes();
}

}  // namespace

void keyed_value_hash_write(Value key, const Heap& heap, KeyedHashState& state) {
  std::string& out = state.bytes;
  switch (key.tag()) {
    case Tag::Undefined:
      out.push_back(1);
      return;
    case Tag::Null:
      out.push_back(2);
      return;
    case Tag::Boolean:
      out.push_back(3);
      out.push_back(key.boolean_value() ? 1 : 0);
      return;
    case Tag::String:
      // No kind byte is written here, so a string can collide with a number; the equality check
      // separates them.
      put_u64(out, heap.record_raw_hash(heap.get(BaseIndex<StringRecord>::from_raw(key.handle()))));
      return;
    case Tag::SmallString: {
      SmallString s = key.small_string_value();
      out.append(s.text());
      out.push_back(static_cast<char>(0xFE));
      return;
    }
    case Tag::Symbol:
      out.push_back(6);
      put_u64(out, heap.get(BaseIndex<SymbolHeapData>::from_raw(key.handle())).id);
      return;
    case Tag::Number: {
      double d = heap_number(heap, key);
      // NaNs with different payloads compare equal below, so they must all contribute one pattern.
      put_u64(out, std::isnan(d) ? kInlineNaNPattern : std::bit_cast<std::uint64_t>(d));
      return;
    }
    case Tag::Integer:
    case Tag::SmallBigInt:
      // Integer 5 and SmallBigInt 5 give the same eight bytes; the hash alone does not tell them
      // apart.
      put_u64(out, static_cast<std::uint64_t>(key.int_payload()));
      return;
    case Tag::SmallF64:
      // Clears the low byte of the word. A negative zero would keep its sign bit and hash apart
      // from Integer 0, which is why normalising comes first.
      put_u64(out, key.bits() & ~0xFFull);
      return;
    case Tag::BigInt: {
      const numerus::SignedBigInt& b = heap_bigint(heap, key);
      put_u64(out, static_cast<std::uint64_t>(b.sign));
      // Zero ends after its sign word; a one-digit value writes three words: sign, count, digit.
      if (b.is_zero()) return;
      std::size_t n = b.magnitude.size();
      put_u64(out, n);
      const auto* digits = b.magnitude.data();
      for (std::size_t i = 0; i < n; ++i) put_u64(out, digits[i]);
      return;
    }
    default: {
      out.push_back(static_cast<char>(key.tag()));
      std::uint32_t h = key.handle();
      char b[4];
      std::memcpy(b, &h, 4);
      out.append(b, 4);
      return;
    }
  }
}

std::uint64_t keyed_value_hash(const Heap& heap, Value key) {
  // The common kinds without building a string.
  char buf[9];
  std::size_t n = 0;
  switch (key.tag()) {
    case Tag::Integer:
      return siphash13_u64(heap.sip_k0, heap.sip_k1, static_cast<std::uint64_t>(key.int_payload()));
    case Tag::String:
      return siphash13_u64(heap.sip_k0, heap.sip_k1,
                           heap.record_raw_hash(heap.get(BaseIndex<StringRecord>::from_raw(key.handle()))));
    default:
      if (!key.is_object()) break;
      {
        // These five bytes must match the default branch of keyed_value_hash_write, or the two
        // routes would disagree on an object's hash.
        buf[0] = static_cast<char>(key.tag());
        std::uint32_t h = key.handle();
        std::memcpy(buf + 1, &h, 4);
        n = 5;
      }
      break;
  }
  if (n != 0) return siphash13(heap.sip_k0, heap.sip_k1, std::string_view(buf, n));
  KeyedHashState state;
  keyed_value_hash_write(key, heap, state);
  return siphash13(heap.sip_k0, heap.sip_k1, state.bytes);
}

bool keyed_string_equal(const Heap& heap, Value a, Value b) {
  if (a == b) return true;
  // Inline texts hold at most 7 bytes, heap texts at least 8.
  if (a.tag() != Tag::String || b.tag() != Tag::String) return false;
  return heap_string_bytes(heap, a) == heap_string_bytes(heap, b);
}

bool keyed_value_equal(const Heap& heap, Value a, Value b) {
  if (a == b) return true;
  if (a.tag() == Tag::String && b.tag() == Tag::String) return keyed_string_equal(heap, a, b);
  if (a.is_number() && b.is_number()) {
    auto to_f64 = [&](Value v) {
      switch (v.tag()) {
        case Tag::Integer: return static_cast<double>(v.int_payload());
        case Tag::SmallF64: return v.small_f64_value();
        default: return heap_number(heap, v);
      }
    };
    double x = to_f64(a), y = to_f64(b);
    // NaN is unequal to itself under ==, hence the second test.
    return x == y || (std::isnan(x) && std::isnan(y));
  }
  if (a.tag() == Tag::BigInt && b.tag() == Tag::BigInt) {
    const numerus::SignedBigInt& x = heap_bigint(heap, a);
    const numerus::SignedBigInt& y = heap_bigint(heap, b);
    if (x.sign != y.sign || x.magnitude.size() != y.magnitude.size()) return false;
    // The sizes are known to match here, so the length fits both operands.
    return std::memcmp(x.magnitude.data(), y.magnitude.data(), x.magnitude.size() * sizeof(*x.magnitude.data())) == 0;
  }
  // Objects and symbols with different words end here, as identity is their only equality.
  return false;
}

}  // namespace kelvo
