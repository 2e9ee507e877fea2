/*
 * Turns values and texts into property keys and back, and hashes weak keys. Text that spells a
 * canonical integer becomes an Integer key, so "7" and 7 name the same property; other text
 * becomes a string key. No key is an ordinary answer that sends the caller to a more general path.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"

#include <charconv>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"

namespace kelvo {

PropertyKey canonical_index_from_string(std::string_view t) {
  if (t.empty()) return PropertyKey::no_key();
  char c0 = t[0];
  // Every byte of an index's text is a digit (after a leading '-'), which
  // the digit loop checks: a text of any other bytes, valid UTF-8 or not, is
  // refused there, so it needs no separate validation of the whole text.
  if (c0 != '-' && (c0 < '0' || c0 > '9')) return PropertyKey::no_key();
  // Zero is taken here because the test below wants a first digit of 1 to 9. That test refuses
  // "01" and "-0", which stay string keys.
  if (t == "0") return PropertyKey::integer(0);
  bool negative = c0 == '-';
  std::string_view digits = negative ? t.substr(1) : t;
  // The largest accepted number, 9007199254740991, has 16 digits; with no more than that, the sum
  // below cannot overflow 64 bits.
  if (digits.empty() || digits[0] < '1' || digits[0] > '9' || digits.size() > 16) return PropertyKey::no_key();
  std::int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return PropertyKey::no_key();
    v = v * 10 + (c - '0');
  }
  if (v > kMaxSafeInteger) return PropertyKey::no_key();
  return PropertyKey::integer(negative ? -v : v);
}

PropertyKey value_to_property_key(Heap& heap, Value v) {
  switch (v.tag()) {
    case Tag::Undefined:
      // At nine bytes this text is too long for an inline string, which holds seven, so the
      // built-in heap string is used.
      return PropertyKey::from_value_unchecked(Value::heap(Tag::String, kStrUndefined));
    case Tag::Null:
      return PropertyKey::from_value_unchecked(Value::small_string(*SmallString::from_text("null")));
    case Tag::Boolean:
      return PropertyKey::from_value_unchecked(
          Value::small_string(*SmallString::from_text(v.boolean_value() ? "true" : "false")));
    case Tag::String:
    case Tag::SmallString: {
      PropertyKey k = canonical_index_from_string(string_bytes(heap, v));
      if (!k.is_no_key()) return k;
      // Interning gives equal heap texts one handle, so their keys match by bits.
      return PropertyKey::from_value_unchecked(
          v.tag() == Tag::String ? Value::heap(Tag::String, heap.interned_string(v.handle())) : v);
    }
    case Tag::Symbol:
      return PropertyKey::from_value_unchecked(v);
    case Tag::Integer:
      return PropertyKey::integer(v.int_payload());
    case Tag::SmallF64:
      // The mask drops the sign bit and the tag byte, so 0 and -0 both give key 0, unlike the text
      // "-0".
      if ((v.bits() & ~0x80000000000000FFull) == 0) return PropertyKey::integer(0);
      return PropertyKey::no_key();
    case Tag::SmallBigInt:
      if (v.int_payload() >= -kMaxSafeInteger && v.int_payload() <= kMaxSafeInteger) {
        return PropertyKey::integer(v.int_payload());
      }
      return PropertyKey::no_key();
    default:
      return PropertyKey::no_key();
  }
}

Value property_key_into_value(Heap& heap, PropertyKey key) {
  switch (key.tag_byte()) {
    case 4:
      return Value::heap(Tag::String, key.handle());
    case 5:
    case 6:
      return key.as_value();
    case 8: {
      // A signed 64-bit number takes at most 20 characters, so the conversion cannot run out of
      // room.
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, key.integer_value());
      return string_from_text(heap, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
    }
    default:
      fatal_unreachable("a private name or no key turned into a value");
  }
}

PropertyKey property_key_from_text(Heap& heap, std::string_view text) {
  PropertyKey k = canonical_index_from_string(text);
  if (!k.is_no_key()) return k;
  return PropertyKey::from_value_unchecked(string_from_static(heap, text));
}

std::uint64_t value_hash(const KeyedHasher& hasher, std::uint8_t kind, std::uint32_t payload) {
  auto fold = [&](std::uint64_t x) { return fold_multiply(x, hasher.multiplier); };
  if (kind == 6) return fold(fold(hasher.seed ^ 6) ^ (payload - 1u));
  if (is_object_tag(static_cast<Tag>(kind))) {
    // The kind is folded in before the payload, so equal payloads of different kinds start from
    // different states.
    std::uint64_t r = fold(hasher.seed ^ kind);
    // Keys of this kind hash alike under one hasher, whatever their payload.
    if (kind == 19) return r;
    return fold(r ^ payload);
  }
  fatal_unreachable("weak key of a kind other than symbol or object");
}

}  // namespace kelvo
