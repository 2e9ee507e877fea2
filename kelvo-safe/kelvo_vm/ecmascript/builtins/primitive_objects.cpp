/*
 * Answers property lookups for wrapped and bare primitives. A wrapper holds its primitive in its
 * record and its ordinary properties in an optional backing object, so both wrapper functions
 * combine a string's own keys with whatever the backing holds. A bare primitive has no backing:
 * what a string does not answer itself is read from the prototype.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/primitive_objects.h"

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// The caller vouches that `o` is a wrapper: its handle is used as a PrimitiveObjectRecord index
// with no look at the tag.
const PrimitiveObjectRecord& wrapper_record(Heap& heap, Object o) {
  return heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(o.handle()));
}

}  // namespace

OwnLookup primitive_object_get_own_property(Agent& agent, Object o, PropertyKey key, CacheHandle cache) {
  Heap& heap = agent.heap;
  const PrimitiveObjectRecord& r = wrapper_record(heap, o);
  Value wrapped = r.value;
  BackingSlot b = r.backing;
  if (wrapped.is_string()) {
    if (auto p = string_get_own_property(heap, wrapped, key)) {
      return OwnLookup{PropertyDescriptor::data(p->value, p->writable, p->enumerable, p->configurable), 0};
    }
  }
  // Without a backing object the wrapper has no ordinary own properties, so the empty lookup
  // reports the key as absent.
  if (b.is_none()) return OwnLookup{};
  return storage_own(agent, o, b.get(), key, cache);
}

KeyVector primitive_object_own_property_keys(Agent& agent, Object o) {
  Heap& heap = agent.heap;
  const PrimitiveObjectRecord& r = wrapper_record(heap, o);
  Value wrapped = r.value;
  KeyVector backing;
  if (!r.backing.is_none()) backing = ordinary_own_property_keys(agent, r.backing.get());
  if (!wrapped.is_string()) return backing;
  // The length is in UTF-16 units, so a surrogate pair takes two indices. For "ab" with backing
  // keys 5 and "x", n is 2, room is made for 2 + 1 + 2 keys, and the result is 0, 1, 5, "length",
  // "x".
  std::uint64_t n = string_utf16_len(heap, wrapped);
  KeyVector out;
  out.reserve_exact(n + 1 + backing.size());
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(PropertyKey::integer(static_cast<std::int64_t>(i)));
  // The backing object's leading integer keys (all at or above n) come
  // before "length", its other keys after it.
  std::size_t i = 0;
  for (; i < backing.size() && array_index_of(backing[i]); ++i) out.push_back(backing[i]);
  out.push_back(kLengthKey);
  for (; i < backing.size(); ++i) out.push_back(backing[i]);
  return out;
}

TryResult<TryGetResult> primitive_base_try_get(Agent& agent, PropertyKey key, Value base) {
  using R = TryResult<TryGetResult>;
  // Tested ahead of undefined and null, so a private read on undefined gets this message and not
  // the one below.
  if (key.is_private_name()) {
    return R::thrown(error_from_static_message(agent, ErrorKind::TypeError,
                                               "can't access private field or method: object is not the right class"));
  }
  if (base.is_undefined() || base.is_null()) {
    return R::thrown(error_from_owned_message(agent, ErrorKind::TypeError,
                                              "Cannot read property '" + property_key_display(agent.heap, key) + "' of " +
                                                  (base.is_undefined() ? "undefined" : "null") + "."));
  }
  // A miss, such as index 5 of "ab" or a method name, falls through to the prototype read.
  if (base.is_string()) {
    if (auto own = string_get_own_value(agent.heap, base, key)) {
      TryGetResult g;
      g.kind = TryGetResult::Kind::Value;
      g.value = *own;
      return R::answer(g);
    }
  }
  return object_try_get(agent, primitive_prototype(agent, base), key);
}

// The buffer is extended, not cleared. If it ends in ED A0 BD and the text starts with ED B8 80,
// the two halves become F0 9F 98 80.
void string_value_to_wtf8(Heap& heap, Value s, std::string& buffer) { wtf8_push_wtf8(buffer, string_bytes(heap, s)); }

}  // namespace kelvo
