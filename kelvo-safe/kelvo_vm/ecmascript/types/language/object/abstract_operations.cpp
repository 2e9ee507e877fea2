#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"

#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

bool to_boolean(Heap& heap, Value v) {
  switch (v.tag()) {
    case Tag::Undefined:
    case Tag::Null:
      return false;
    case Tag::Boolean:
      return v.boolean_value();
    case Tag::Integer:
      return v.int_payload() != 0;
    case Tag::SmallF64:
    case Tag::Number: {
      double d = number_to_f64(heap, v);
      return !(d == 0 || std::isnan(d));
    }
    case Tag::SmallString:
    case Tag::String:
      return string_byte_len(heap, v) != 0;
    case Tag::SmallBigInt:
      return v.int_payload() != 0;
    case Tag::BigInt:
      return !bigint_value(heap, v).is_zero();
    default:
      return true;  // symbols and objects
  }
}

bool is_strictly_equal(Heap& heap, Value x, Value y) {
  if (x.is_number() && y.is_number()) {
    if (x.tag() == Tag::Integer && y.tag() == Tag::Integer) return x == y;
    return number_to_f64(heap, x) == number_to_f64(heap, y);
  }
  if (x.is_string() && y.is_string()) {
    if (x == y) return true;
    return string_bytes(heap, x) == string_bytes(heap, y);
  }
  if (x.is_bigint() && y.is_bigint()) {
    // Canonical forms: a value that fits the small form is always small.
    if (x.tag() != y.tag()) return false;
    if (x.tag() == Tag::SmallBigInt) return x == y;
    return x == y || bigint_value(heap, x) == bigint_value(heap, y);
  }
  return x == y;
}

}  // namespace kelvo
