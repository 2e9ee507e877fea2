// Arbitrary-precision unsigned integers.
//
// A BigUint is a little-endian sequence of 64-bit digits (digit 0 least
// significant), held in three words: either a heap buffer (capacity, pointer,
// length) or, without any allocation, one inline digit (marker, length 0 or 1,
// digit). Every digit buffer comes from the memory meter. Values returned by
// the operations below are normalised (no zero top digit); zero is length 0.
//
// Operations borrow their operands (const references, digit slices) or consume
// them (rvalue references): a consumed operand's buffer is reused for the
// result where it can be, or released before the operation returns.
//
// Broken preconditions (subtracting a larger value, dividing by zero, ...) are
// fatal stops through kelvo::fatal; nothing here fails recoverably.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kelvo::numerus {

using Digit = std::uint64_t;
using DigitSlice = std::span<const Digit>;
using MutDigitSlice = std::span<Digit>;

class BigUint {
 public:
  // Word 0 of the inline form.
  static constexpr std::uint64_t kInlineMarker = 0x8000000000000000ull;

  // The canonical zero: inline, length 0, digit 0.
  BigUint() noexcept : w_{kInlineMarker, 0, 0} {}
  // Copying clones: no digit gives the inline empty value, one digit the inline
  // digit, more digits a heap buffer whose capacity equals the length.
  BigUint(const BigUint& other) : BigUint(from_slice(other.digits())) {}
  // Moving takes the storage over and leaves the canonical zero behind.
  BigUint(BigUint&& other) noexcept;
  BigUint& operator=(const BigUint& other);
  BigUint& operator=(BigUint&& other) noexcept;
  ~BigUint() { release(); }

  // Clone rule applied to a slice (not normalised).
  static BigUint from_slice(DigitSlice digits);
  // A heap value holding a copy of the digits, capacity equal to their count.
  static BigUint heap_copy(DigitSlice digits);
  // An empty heap value with room for `capacity` digits (0 owns no buffer).
  static BigUint with_capacity(std::size_t capacity);
  // A heap value of `count` zero digits from the zeroing allocation; capacity = length = count.
  static BigUint zeroed(std::size_t count);

  bool is_inline() const { return w_[0] == kInlineMarker; }
  std::size_t size() const { return is_inline() ? w_[1] : w_[2]; }
  // Inline counts as 1.
  std::size_t capacity() const { return is_inline() ? 1 : w_[0]; }
  bool is_zero() const { return size() == 0; }
  const Digit* data() const;
  Digit* data();
  DigitSlice digits() const { return {data(), size()}; }
  MutDigitSlice digits_mut() { return {data(), size()}; }
  Digit operator[](std::size_t i) const { return data()[i]; }
  Digit& operator[](std::size_t i) { return data()[i]; }
  // The three words as stored (for diagnostics and tests).
  const std::uint64_t* words() const { return w_; }

  // Store operations; every digit enters or leaves through these.
  void push(Digit d);
  void append(DigitSlice digits);
  // Grows with zero digits or truncates.
  void resize(std::size_t count);
  void truncate(std::size_t count);
  // Length 0; a heap buffer stays allocated.
  void clear();
  // Removes and returns the top digit; the value must not be empty.
  Digit pop();
  // Room for `additional` more digits (an inline value moves to the heap with exactly that room).
  void reserve(std::size_t additional);
  // Returns a heap buffer to the meter; the value becomes the canonical zero.
  void release();
  // Sets the length; must not exceed the capacity.
  void set_size(std::size_t count);
  // Reallocates a heap buffer to `capacity` digits (at least the length).
  void shrink_to(std::size_t capacity);
  // Moves a heap value of length 0 or 1 into the inline form, releasing its buffer.
  void move_inline();

 private:
  void grow_to(std::size_t capacity);
  std::uint64_t w_[3];
};

// An operand that is either consumed (its buffer may be reused) or borrowed
// (copied only when it must be changed).
class BigUintOperand {
 public:
  BigUintOperand(BigUint&& owned) noexcept : owned_(static_cast<BigUint&&>(owned)), borrowed_(nullptr) {}
  BigUintOperand(const BigUint& borrowed) noexcept : borrowed_(&borrowed) {}
  BigUintOperand(BigUintOperand&&) noexcept = default;
  BigUintOperand(const BigUintOperand&) = delete;
  BigUintOperand& operator=(const BigUintOperand&) = delete;

  bool is_owned() const { return borrowed_ == nullptr; }
  const BigUint& get() const { return borrowed_ ? *borrowed_ : owned_; }
  // The owned value, or a clone of the borrowed one.
  BigUint take() { return borrowed_ ? BigUint(*borrowed_) : static_cast<BigUint&&>(owned_); }

 private:
  BigUint owned_;
  const BigUint* borrowed_;
};

struct DivRem {
  BigUint quotient;
  BigUint remainder;
};

struct DivRemDigit {
  BigUint quotient;
  Digit remainder;
};

struct SplitParts {
  BigUint high;
  BigUint low;
};

// Construction and shape.
BigUint biguint_from_u64(std::uint64_t value);
BigUint biguint_from_u128(std::uint64_t low, std::uint64_t high);
void biguint_normalize(BigUint& value);
// Normalised slices ordered by length, then digits from the most significant.
std::strong_ordering biguint_cmp(DigitSlice a, DigitSlice b);
inline std::strong_ordering biguint_cmp(const BigUint& a, const BigUint& b) { return biguint_cmp(a.digits(), b.digits()); }
inline bool operator==(const BigUint& a, const BigUint& b) { return biguint_cmp(a, b) == 0; }
inline std::strong_ordering operator<=>(const BigUint& a, const BigUint& b) { return biguint_cmp(a, b); }
std::uint64_t biguint_bit_length(const BigUint& value);

// Addition.
Digit biguint_add_into(MutDigitSlice destination, DigitSlice source);
void biguint_add_assign(BigUint& self, const BigUint& other);
BigUint biguint_add_ref(const BigUint& a, const BigUint& b);
BigUint biguint_add_owned(BigUint&& a, BigUint&& b);
BigUint biguint_add_u64(BigUint&& a, std::uint64_t d);
void biguint_increment_assign(BigUint& value);
BigUint biguint_increment(BigUint&& value);

// Subtraction; a larger subtrahend is a fatal stop.
void biguint_sub_slices(MutDigitSlice a, DigitSlice b);
void biguint_sub_assign(BigUint& self, const BigUint& other);
BigUint biguint_sub_owned_ref(BigUint&& a, const BigUint& b);
// a - b written into b's storage.
BigUint biguint_sub_from_ref(const BigUint& a, BigUint&& b);

// Multiplication.
// Whether multiplication may use the processor's MULX/ADCX/ADOX kernel where
// it has one (the default); the plain kernel gives the same digits.
void biguint_allow_carry_chain_kernels(bool allowed);
// Adds b * c into the accumulator, which must hold at least len(b) + len(c) digits.
void mul_accumulate(MutDigitSlice accumulator, DigitSlice b, DigitSlice c);
BigUint biguint_mul(const BigUint& a, const BigUint& b);
BigUint biguint_mul_owned(BigUint&& a, BigUint&& b);
BigUint biguint_mul_slices(DigitSlice a, DigitSlice b);
void biguint_mul_u64(BigUint& a, std::uint64_t d);
BigUint biguint_pow(BigUint&& base, std::uint32_t exponent);

// Division; a zero divisor is a fatal stop.
DivRem biguint_div_rem(BigUintOperand dividend, BigUintOperand divisor);
DivRemDigit biguint_div_rem_digit(BigUint&& dividend, Digit divisor);
// Dividend larger than the divisor, divisor of two or more digits with its top bit set.
DivRem biguint_div_rem_core(BigUintOperand dividend, const BigUint& divisor);
// (value >> 64k, value mod B^k).
SplitParts biguint_split(BigUint&& value, std::size_t k);
// high * B^n + low; low must have at most n digits.
BigUint biguint_join(const BigUint& high, BigUint&& low, std::size_t n);

// Shifts by 64 * digits + bits (bits 0 to 63).
BigUint biguint_shift_left(BigUintOperand value, std::uint64_t digits, unsigned bits);
BigUint biguint_shift_right(BigUintOperand value, std::uint64_t digits, unsigned bits);

// Bitwise OR of magnitudes; a is reused.
BigUint biguint_or_owned(BigUint&& a, const BigUint& b);

}  // namespace kelvo::numerus
