/*
 * Converts value words to object handles and to the rooted form, and turns rooted heap references
 * back into objects. A primitive gives Object::none(), while a tag outside the table ends in a
 * fatal stop.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"

#include <string>

#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

void fatal_absent_tag(std::uint8_t tag) { fatal_unreachable("value tag " + std::to_string(tag)); }

Object object_try_from_value(Value v) {
  if (!v.is_object()) {
    // The empty word (tag 0) is neither object nor primitive, so it stops here too.
    if (!v.is_primitive()) fatal_absent_tag(static_cast<std::uint8_t>(v.tag()));
    return Object::none();
  }
  return Object::make(v.tag(), v.handle());
}

RootRepr value_into_root_repr(Value v) {
  Tag t = v.tag();
  auto kind = static_cast<std::uint8_t>(t);
  switch (t) {
    case Tag::Undefined:
    case Tag::Null:
    case Tag::Boolean:
    case Tag::SmallString:
    case Tag::Integer:
    case Tag::SmallF64:
    case Tag::SmallBigInt:
      return RootRepr{true, kind, v.payload()};
    case Tag::Symbol:
      // Handles 1 to 13 become inline payloads 0 to 12; handle 14 stays a heap reference.
      if (v.handle() >= 1 && v.handle() <= 13) return RootRepr{true, kind, v.handle() - 1u};
      return RootRepr{false, kind, v.handle()};
    case Tag::BuiltinProxyRevokerFunction:
      return RootRepr{false, kind, 0};
    default:
      if (t == Tag::String || t == Tag::Number || t == Tag::BigInt || is_object_tag(t)) {
        return RootRepr{false, kind, v.handle()};
      }
      fatal_absent_tag(kind);
  }
}

Object object_try_from_heap_value(std::uint8_t kind, std::uint32_t handle) {
  // Inline kinds such as 8 (Integer) are not listed, so they reach the fatal stop below.
  if (kind == 0 || kind == 4 || kind == 6 || kind == 7 || kind == 10 || (kind >= 128 && kind <= 142)) {
    return Object::none();
  }
  Tag t = static_cast<Tag>(kind);
  if (is_object_tag(t)) return Object::make(t, handle);
  fatal_unreachable("heap reference of kind " + std::to_string(kind));
}

}  // namespace kelvo
