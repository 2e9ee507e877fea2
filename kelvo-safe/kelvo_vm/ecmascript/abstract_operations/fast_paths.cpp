/*
 * Tries operators and object operations on operands that need no user-visible conversion, and
 * hands the rest back to the caller. The decline takes the form of the return type: 2, false, an
 * empty Value or nullopt. primitive_binary_op_fast sends relational opcodes to is_less_than and
 * addition to string_concat_fast, while numeric_binary_op_fast covers the remaining number
 * operators it accepts. The property store and the own-key test work from the object's shape,
 * through the lookup cache and the own-key memo.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/fast_paths.h"

#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"

namespace kelvo {

namespace {

constexpr std::uint8_t kAdd = 0x6D;
constexpr std::uint8_t kRemainder = 0x71;
constexpr std::uint8_t kShiftLeft = 0x73;
constexpr std::uint8_t kBitwiseAnd = 0x78;
constexpr std::uint8_t kGreaterThan = 0x8B;
constexpr std::uint8_t kGreaterThanEquals = 0x8C;
constexpr std::uint8_t kLessThan = 0x9B;
constexpr std::uint8_t kLessThanEquals = 0x9C;

bool is_relational(std::uint8_t op) {
  return op == kGreaterThan || op == kGreaterThanEquals || op == kLessThan || op == kLessThanEquals;
}

// The answer of `op` for an ordering of left against right (-1, 0, 1).
bool answer_for_order(std::uint8_t op, int order) {
  switch (op) {
    case kGreaterThan:
      return order > 0;
    case kGreaterThanEquals:
      return order >= 0;
    case kLessThan:
      return order < 0;
    // Stands for LessThanEquals. An opcode that is not relational would land here too, so callers
    // must check is_relational first.
    default:
      return order <= 0;
  }
}

// 2^53 - 1, or 9007199254740991: up to this magnitude a double represents each integer exactly and
// distinctly.
constexpr std::int64_t kIntegerLimit = (std::int64_t(1) << 53) - 1;

// base ** e by squaring in 64-bit arithmetic; none on overflow or outside
// the safe-integer range.
std::optional<std::int64_t> integer_power(std::int64_t base, std::uint64_t e) {
  // For 3 ** 5 the exponent is binary 101: result becomes 3, b goes to 9 and then 81, and the last
  // bit gives 3 * 81 = 243. An exponent of 0 leaves the result at 1.
  std::int64_t result = 1;
  std::int64_t b = base;
  for (;;) {
    if (e & 1) {
      if (__builtin_mul_overflow(result, b, &result)) return std::nullopt;
      if (result > kIntegerLimit || result < -kIntegerLimit) return std::nullopt;
    }
    e >>= 1;
    // Leaving before the next squaring avoids a needless overflow: 2^40 ** 1 is already done,
    // while squaring 2^40 would not fit in 64 bits. When squaring does overflow further on, a set
    // exponent bit remains, so the power itself is out of range.
    if (e == 0) break;
    if (__builtin_mul_overflow(b, b, &b)) return std::nullopt;
  }
  return result;
}

}  // namespace

std::uint8_t is_less_than(Heap& heap, std::uint8_t op, Value l, Value r) {
  if (!is_relational(op)) return 2;
  if (l.is_number() && r.is_number()) {
    // NaN is decided here and not declined: each of the four comparisons is false for it. The
    // operators are therefore evaluated directly, since NaN > 1 and NaN <= 1 are both false and
    // neither can be derived by negating the other.
    double x = number_to_f64(heap, l), y = number_to_f64(heap, r);
    switch (op) {
      case kGreaterThan:
        return x > y;
      case kGreaterThanEquals:
        return x >= y;
      case kLessThan:
        return x < y;
      default:
        return x <= y;
    }
  }
  if (l.is_string() && r.is_string()) {
    // Strings compare by code units, so "10" is less than "9".
    return answer_for_order(op, string_compare_code_units(heap, l, r)) ? 1 : 0;
  }
  return 2;
}

bool exponentiate(Heap& heap, MeterVec<Value>& stack, Value& result) {
  if (stack.empty() || result.is_empty()) return false;
  Value base = stack.back();
  Value exponent = result;
  if (!base.is_number() || !exponent.is_number()) return false;
  Value power;
  // A negative exponent generally gives a fraction, so it goes to the general path, as do
  // exponents above 2^32 - 1.
  if (base.tag() == Tag::Integer && exponent.tag() == Tag::Integer && exponent.int_payload() >= 0 &&
      exponent.int_payload() <= 0xFFFFFFFFll) {
    if (auto p = integer_power(base.int_payload(), static_cast<std::uint64_t>(exponent.int_payload()))) {
      power = Value::integer(*p);
    }
  }
  // Also reached when the integer attempt gives up: 2 ** 53 is one above the limit and is computed
  // here instead.
  if (power.is_empty()) power = number_exponentiate(heap, base, exponent);
  // The stack and the result register change only once the power is known, so a decline leaves
  // both operands in place.
  stack.pop_back();
  result = power;
  return true;
}

bool bitwise_not(Heap& heap, Value& result) {
  // For 2^32 + 5 the low 32 bits are 5, and the result is -6.
  if (result.tag() == Tag::Integer) {
    // ToInt32 of an integer keeps its low 32 bits.
    result = Value::integer(~static_cast<std::int32_t>(static_cast<std::uint32_t>(result.int_payload())));
    return true;
  }
  if (result.is_number()) {
    result = Value::integer(~number_to_int32_bits(heap, result));
    return true;
  }
  return false;
}

Value numeric_binary_op_fast(Heap& heap, Value l, Value r, std::uint8_t op) {
  if (!l.is_number() || !r.is_number()) return Value();
  // Accepts 0x71 and the range 0x73 to 0x78. The value 0x72 lies between them and is declined, so
  // the test depends on the numeric order of the opcodes.
  if (op < kRemainder || op > kBitwiseAnd || (op != kRemainder && op < kShiftLeft)) return Value();
  return number_binary_op(heap, op, l, r);
}

Value primitive_binary_op_fast(Agent& agent, std::uint8_t op, Value l, Value r) {
  if (is_relational(op)) {
    std::uint8_t answer = is_less_than(agent.heap, op, l, r);
    if (answer == 2) return Value();
    return answer == 1 ? kTrue : kFalse;
  }
  if (op == kAdd) return string_concat_fast(agent, l, r);
  return Value();
}

Value string_concat_fast(Agent& agent, Value l, Value r) {
  if (!l.is_string() || !r.is_string()) {
    bool primitives = !l.is_object() && !r.is_object() && !l.is_empty() && !r.is_empty();
    // Converting a Symbol to a string throws and an object may run user code, so both are left to
    // the full operator.
    if (!primitives || l.tag() == Tag::Symbol || r.tag() == Tag::Symbol) return Value();
    // With no String on either side, addition is numeric or needs other conversions: 1 + 2 must
    // not become "12".
    if (!l.is_string() && !r.is_string()) return Value();
    Completion<Value> ls = to_string_primitive(agent, l);
    if (ls.is_throw()) return Value();
    l = ls.value();
    Completion<Value> rs = to_string_primitive(agent, r);
    if (rs.is_throw()) return Value();
    r = rs.value();
  }
  // A true result means the joined string would break a limit, and the full operator then deals
  // with it.
  if (string_concat_check_length(agent, l, r)) return Value();
  return string_concat(agent.heap, l, r);
}

std::uint8_t cached_property_set(Agent& agent, BaseIndex<ObjectRecord> object, CacheHandle cache, Value value) {
  using CacheRecord = PropertyLookupCacheRecord;
  Heap& heap = agent.heap;
  // Raw handles count from 1. A raw value of 0 wraps to the largest unsigned number when 1 is
  // subtracted, so a single comparison rejects both it and handles past the end.
  if (cache.is_none() || object.raw() - 1u >= heap.objects.size()) return 2;
  ObjectRecord r = heap.get(object);
  CacheEntryRef e = property_lookup_cache_probe(heap, cache, r.shape);
  if (!e.found()) return 2;
  const CacheRecord& entry = heap.get(e.record());
  std::uint16_t flags = entry.flags[e.entry];
  if ((flags & CacheRecord::kAbsent) != 0) return 1;
  // A prototype's writable data property is shadowed by an own add.
  if ((flags & CacheRecord::kPrototype) != 0) return cache_entry_shadows_writable_data(heap, e) ? 1 : 2;
  // A holder kind's special slot is no row of ordinary values.
  if ((flags & CacheRecord::kKindReader) != 0) return 2;
  std::uint32_t slot = flags & CacheRecord::kSlotMask;
  const ObjectShape& shape = heap_shape(heap, r.shape);
  // A class of 0 in the entry means that it names none, and the shape's own values class applies.
  ElementArrayClass cls = entry.classes[e.entry] == 0 ? shape.values_class
                                                       : static_cast<ElementArrayClass>(entry.classes[e.entry]);
  // The store can still be refused for this value, in which case the caller takes the full path.
  return elements_try_set(heap.elements, cls, r.values, shape.key_count, slot, value) ? 0 : 2;
}

std::optional<Value> has_own_property_fast(Agent& agent, Value this_value, std::span<const Value> args) {
  if (!this_value.is_object() || args.empty()) return std::nullopt;
  // A key the own-key memo holds was a primitive that names a key of the
  // object's shape: the answer needs no conversion of the key.
  if (this_value.tag() == Tag::Object) {
    const ShapeWord shape = agent.heap.get(BaseIndex<ObjectRecord>::from_raw(this_value.handle())).shape;
    if (own_key_memo_position(agent.heap, shape, args[0].bits())) return kTrue;
  }
  // A key that cannot be converted without running user code, such as an object, gives none here.
  std::optional<PropertyKey> key = primitive_try_to_property_key(agent, args[0]);
  if (!key) return std::nullopt;
  if (this_value.tag() == Tag::Object) {
    // An ordinary object keeps every own key in its shape: the key list
    // answers without a descriptor being built.
    const auto record = BaseIndex<ObjectRecord>::from_raw(this_value.handle());
    const ShapeWord shape = agent.heap.get(record).shape;
    const KeyPosition at = shape_find_key(agent.heap, record, *key);
    if (!at.found) return kFalse;
    // Only hits are noted. An absent key is looked up in the shape again next time.
    own_key_memo_note(agent.heap, shape, args[0].bits(), *key, at.position);
    return kTrue;
  }
  Object o = Object::make(this_value.tag(), this_value.handle());
  auto own = object_try_get_own_property(agent, o, *key);
  // A throw or an undecided try both decline, so the builtin runs and produces the outcome itself.
  if (own.kind() != TryResult<std::optional<PropertyDescriptor>>::Kind::Answer) return std::nullopt;
  return own.value().has_value() ? kTrue : kFalse;
}

}  // namespace kelvo
