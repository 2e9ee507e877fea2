// Digit storage of BigUint: inline digit, heap buffers from the meter, normalisation.
#include <algorithm>
#include <cstring>

#include "kelvo-safe/kelvo_meter/meter.h"
#include "kelvo-safe/numerus/internal.h"

namespace kelvo::numerus {

namespace {

// Largest digit count whose byte size the meter accepts.
constexpr std::size_t kMaxCapacity = (std::size_t{1} << 60) - 4;

// The limit keeps the multiplication from wrapping, which would otherwise yield a buffer far
// smaller than the capacity recorded for it.
std::size_t byte_size(std::size_t capacity) {
  if (capacity > kMaxCapacity) detail::fail(detail::kCapacityOverflow);
  return capacity * sizeof(Digit);
}

// The digits come back uninitialised, so callers must write them before counting them in the
// length. Failure does not return, hence no caller tests for null.
Digit* allocate(std::size_t capacity) {
  std::size_t bytes = byte_size(capacity);
  void* p = kelvo::meter_alloc(alignof(Digit), bytes);
  if (!p) kelvo::fatal_allocation_failure(bytes);
  return static_cast<Digit*>(p);
}

Digit* allocate_zeroed(std::size_t capacity) {
  std::size_t bytes = byte_size(capacity);
  void* p = kelvo::meter_alloc_zeroed(bytes);
  if (!p) kelvo::fatal_allocation_failure(bytes);
  return static_cast<Digit*>(p);
}

}  // namespace

// The three words have two layouts. With kInlineMarker in w_[0], w_[1] is the length (0 or 1) and
// w_[2] the digit itself; otherwise w_[0] is the capacity, w_[1] the buffer address and w_[2] the
// length. The source is reset to an empty inline value so that only one object owns the buffer.
BigUint::BigUint(BigUint&& other) noexcept : w_{other.w_[0], other.w_[1], other.w_[2]} {
  other.w_[0] = kInlineMarker;
  other.w_[1] = 0;
  other.w_[2] = 0;
}

BigUint& BigUint::operator=(const BigUint& other) {
  if (this != &other) *this = BigUint(other);
  return *this;
}

// The old buffer is released before the words are overwritten. Without the self test, release()
// would wipe the value about to be copied.
BigUint& BigUint::operator=(BigUint&& other) noexcept {
  if (this != &other) {
    release();
    std::memcpy(w_, other.w_, sizeof w_);
    other.w_[0] = kInlineMarker;
    other.w_[1] = 0;
    other.w_[2] = 0;
  }
  return *this;
}

// The inline pointer points into the object itself, and the heap one goes stale when the buffer is
// reallocated, so fetch it again after anything that may grow, shrink or move the number.
const Digit* BigUint::data() const {
  return is_inline() ? &w_[2] : reinterpret_cast<const Digit*>(w_[1]);
}

Digit* BigUint::data() { return is_inline() ? &w_[2] : reinterpret_cast<Digit*>(w_[1]); }

BigUint BigUint::from_slice(DigitSlice digits) {
  BigUint v;
  if (digits.size() == 1) {
    v.w_[1] = 1;
    v.w_[2] = digits[0];
  } else if (digits.size() >= 2) {
    v = heap_copy(digits);
  }
  return v;
}

// The result is in heap form even for zero or one digit, unlike from_slice. An empty slice gives
// capacity 0 and a null buffer, so the copy is skipped.
BigUint BigUint::heap_copy(DigitSlice digits) {
  BigUint v = with_capacity(digits.size());
  if (!digits.empty()) std::memcpy(v.data(), digits.data(), digits.size() * sizeof(Digit));
  v.w_[2] = digits.size();
  return v;
}

BigUint BigUint::with_capacity(std::size_t capacity) {
  BigUint v;
  v.w_[0] = capacity;
  v.w_[1] = capacity ? reinterpret_cast<std::uint64_t>(allocate(capacity)) : 0;
  v.w_[2] = 0;
  return v;
}

BigUint BigUint::zeroed(std::size_t count) {
  BigUint v;
  v.w_[0] = count;
  v.w_[1] = count ? reinterpret_cast<std::uint64_t>(allocate_zeroed(count)) : 0;
  v.w_[2] = count;
  return v;
}

// Capacity 0 means there is no buffer to reallocate, so the first growth allocates afresh.
void BigUint::grow_to(std::size_t capacity) {
  // Heap form only; capacity larger than the current one.
  std::size_t old = w_[0];
  Digit* p;
  if (old == 0) {
    p = allocate(capacity);
  } else {
    std::size_t bytes = byte_size(capacity);
    void* q = kelvo::meter_realloc(reinterpret_cast<void*>(w_[1]), old * sizeof(Digit), bytes);
    if (!q) kelvo::fatal_allocation_failure(bytes);
    p = static_cast<Digit*>(q);
  }
  w_[0] = capacity;
  w_[1] = reinterpret_cast<std::uint64_t>(p);
}

void BigUint::reserve(std::size_t additional) {
  std::size_t len = size();
  // Checking additional by itself first keeps the sum from wrapping past the limit.
  if (additional > kMaxCapacity || len + additional > kMaxCapacity) detail::fail(detail::kCapacityOverflow);
  std::size_t need = len + additional;
  if (is_inline()) {
    if (need <= 1) return;
    Digit d = w_[2];
    BigUint v = with_capacity(need);
    if (len == 1) v.data()[0] = d;
    v.w_[2] = len;
    *this = std::move(v);
    return;
  }
  if (need <= w_[0]) return;
  // Doubling keeps repeated growth cheap: with capacity 4 and 4 digits, one more digit asks for
  // max(5, 8) = 8.
  grow_to(std::max(need, w_[0] * 2));
}

void BigUint::push(Digit d) {
  if (is_inline()) {
    if (w_[1] == 0) {
      w_[1] = 1;
      w_[2] = d;
      return;
    }
    // The inline slot holds a single digit, so a second one forces the move to a heap buffer.
    Digit old = w_[2];
    BigUint v = with_capacity(2);
    v.data()[0] = old;
    v.data()[1] = d;
    v.w_[2] = 2;
    *this = std::move(v);
    return;
  }
  // An empty heap form starts at 4 digits, since doubling 0 would give no room.
  if (w_[2] == w_[0]) grow_to(std::max<std::size_t>(w_[0] * 2, 4));
  data()[w_[2]++] = d;
}

void BigUint::append(DigitSlice digits) {
  std::size_t n = digits.size();
  if (n == 0) return;
  if (is_inline()) {
    std::size_t len = w_[1];
    // One digit added to an empty inline value still fits inline; any other nonempty append needs
    // a buffer.
    if (len == 0 && n == 1) {
      w_[1] = 1;
      w_[2] = digits[0];
      return;
    }
    BigUint v = with_capacity(len + n);
    if (len == 1) v.data()[0] = w_[2];
    std::memcpy(v.data() + len, digits.data(), n * sizeof(Digit));
    v.w_[2] = len + n;
    *this = std::move(v);
    return;
  }
  reserve(n);
  std::memmove(data() + w_[2], digits.data(), n * sizeof(Digit));
  w_[2] += n;
}

void BigUint::resize(std::size_t count) {
  std::size_t len = size();
  if (is_inline()) {
    if (count == 0) {
      w_[1] = 0;
    } else if (count == 1) {
      // A cleared inline value may still carry its old digit in w_[2], which would reappear as the
      // new digit if not zeroed.
      if (len == 0) w_[2] = 0;
      w_[1] = 1;
    } else {
      BigUint v = with_capacity(count);
      std::memset(v.data(), 0, count * sizeof(Digit));
      if (len == 1) v.data()[0] = w_[2];
      v.w_[2] = count;
      *this = std::move(v);
    }
    return;
  }
  if (count <= len) {
    w_[2] = count;
    return;
  }
  // reserve() leaves the added space uninitialised, so the new upper digits are zeroed before the
  // length covers them.
  reserve(count - len);
  std::memset(data() + len, 0, (count - len) * sizeof(Digit));
  w_[2] = count;
}

void BigUint::truncate(std::size_t count) {
  if (count < size()) set_size(count);
}

void BigUint::clear() { set_size(0); }

// Changes the length alone: nothing is checked, zeroed or freed. The count must be at most 1
// inline, or within the capacity on the heap, and the digits it covers must already be written.
void BigUint::set_size(std::size_t count) {
  if (is_inline()) {
    w_[1] = count;
  } else {
    w_[2] = count;
  }
}

// The number must not be empty; on the heap a length of 0 would wrap.
Digit BigUint::pop() {
  if (is_inline()) {
    w_[1] = 0;
    return w_[2];
  }
  return data()[--w_[2]];
}

// The byte count handed back is derived from w_[0], so the capacity must match the allocation
// exactly. The reset to an empty inline value makes a second call do nothing.
void BigUint::release() {
  if (!is_inline() && w_[0] > 0) {
    kelvo::meter_dealloc(reinterpret_cast<void*>(w_[1]), w_[0] * sizeof(Digit), alignof(Digit));
  }
  w_[0] = kInlineMarker;
  w_[1] = 0;
  w_[2] = 0;
}

void BigUint::shrink_to(std::size_t capacity) {
  // A request that would not shrink the buffer, or would cut off digits in use, is ignored.
  if (is_inline() || capacity >= w_[0] || capacity < w_[2]) return;
  std::size_t bytes = capacity * sizeof(Digit);
  void* q = kelvo::meter_realloc(reinterpret_cast<void*>(w_[1]), w_[0] * sizeof(Digit), bytes);
  if (!q) kelvo::fatal_allocation_failure(bytes);
  w_[0] = capacity;
  w_[1] = reinterpret_cast<std::uint64_t>(q);
}

void BigUint::move_inline() {
  if (is_inline()) return;
  std::size_t len = w_[2];
  // The digit has to be read before release() frees the buffer. Only the lowest digit survives, so
  // the length must be 0 or 1 on entry.
  Digit d = len ? data()[0] : 0;
  release();
  w_[1] = len ? 1 : 0;
  w_[2] = d;
}

// Drops zero top digits, so that zero has length 0 and the length can stand for magnitude in
// biguint_cmp.
void biguint_normalize(BigUint& v) {
  if (v.is_inline()) {
    if (v.size() == 1 && v[0] == 0) v.set_size(0);
    return;
  }
  std::size_t len = v.size();
  const Digit* d = v.data();
  if (len && d[len - 1] == 0) {
    while (len && d[len - 1] == 0) --len;
    v.set_size(len);
  }
  std::size_t cap = v.capacity();
  // Memory is given back only when under half the capacity is used. Capacity 8 with 3 digits
  // shrinks to 4, leaving one spare digit; capacity 2 with 1 digit stays on the heap, as 1 < 1
  // fails.
  if (len < cap / 2) {
    if (len <= 1) {
      v.move_inline();
    } else {
      v.shrink_to(len + 1);
    }
  }
}

BigUint biguint_from_u64(std::uint64_t value) {
  BigUint v;
  if (value) v.push(value);
  return v;
}

BigUint biguint_from_u128(std::uint64_t low, std::uint64_t high) {
  BigUint v;
  if (high == 0) {
    if (low) v.push(low);
    return v;
  }
  v = BigUint::with_capacity(2);
  // A zero low digit must be pushed too, because it holds the position: low = 0, high = 1 becomes
  // {0, 1}, which is 2^64.
  v.push(low);
  v.push(high);
  return v;
}

// Both slices must be free of zero top digits, because a longer one counts as larger: {5, 0} would
// rank above {7}.
std::strong_ordering biguint_cmp(DigitSlice a, DigitSlice b) {
  if (a.size() != b.size()) return a.size() <=> b.size();
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] <=> b[i];
  }
  return std::strong_ordering::equal;
}

std::uint64_t biguint_bit_length(const BigUint& v) {
  std::size_t n = v.size();
  if (n == 0) return 0;
  // The top digit must be nonzero, as __builtin_clzll is undefined for 0. For {0, 1} this gives 64
  // * 1 + (64 - 63) = 65.
  return 64 * (n - 1) + (64 - static_cast<unsigned>(__builtin_clzll(v[n - 1])));
}

}  // namespace kelvo::numerus
