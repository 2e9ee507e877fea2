// The interpreter's reference record: typed makers and readers over its
// kind byte and three payload words. Bit 0 of the kind is the strict form.
//
// | kind  | variant            | a              | b                   | c          |
// |-------|--------------------|----------------|---------------------|------------|
// | 0/1   | Unresolvable       | name           |                     |            |
// | 2/3   | Variable           | name           | environment         | cache, hint|
// | 4/5   | Property           | base           | key                 |            |
// | 12/13 | PropertyExpression | base           | key value           |            |
// | 20/21 | Super              | base           | key                 | this value |
// | 28/29 | SuperExpression    | base           | key value           | this value |
//
// An environment word is the kind byte in bits 0-7 and the handle in bits
// 32-63.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/environment_handle.h"
#include "kelvo-safe/kelvo_vm/heap/shape_word.h"

namespace kelvo {

// A resolved reference: the kind byte (bit 0 strict; 30 none) and three words
// whose meaning depends on the kind.
struct Reference {
  static constexpr std::uint8_t kNone = 30;
  std::uint8_t kind = kNone;
  std::uint64_t a = 0, b = 0, c = 0;
  bool is_none() const { return kind == kNone; }
};

enum class ReferenceVariant : std::uint8_t {
  Unresolvable = 0,
  Variable = 2,
  Property = 4,
  PropertyExpression = 12,
  Super = 20,
  SuperExpression = 28,
};

inline ReferenceVariant reference_variant(const Reference& r) { return static_cast<ReferenceVariant>(r.kind & ~1u); }
inline bool reference_is_strict(const Reference& r) { return (r.kind & 1) != 0; }
inline bool reference_is(const Reference& r, ReferenceVariant v) { return !r.is_none() && reference_variant(r) == v; }

inline std::uint64_t environment_word(EnvironmentHandle env) { return env.kind | (std::uint64_t(env.handle) << 32); }
inline EnvironmentHandle environment_from_word(std::uint64_t w) {
  return EnvironmentHandle{static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint32_t>(w >> 32)};
}

inline Reference make_reference(ReferenceVariant v, bool strict, std::uint64_t a, std::uint64_t b = 0,
                                std::uint64_t c = 0) {
  return Reference{static_cast<std::uint8_t>(static_cast<std::uint8_t>(v) | (strict ? 1 : 0)), a, b, c};
}
inline Reference make_unresolvable_reference(Value name, bool strict) {
  return make_reference(ReferenceVariant::Unresolvable, strict, name.bits());
}
inline Reference make_variable_reference(Value name, EnvironmentHandle base, CacheHandle cache, bool strict) {
  return make_reference(ReferenceVariant::Variable, strict, name.bits(), environment_word(base), cache.raw());
}
inline Reference make_property_reference(Value base, PropertyKey key, bool strict) {
  return make_reference(ReferenceVariant::Property, strict, base.bits(), key.bits());
}
inline Reference make_property_expression_reference(Value base, Value key, bool strict) {
  return make_reference(ReferenceVariant::PropertyExpression, strict, base.bits(), key.bits());
}
inline Reference make_super_reference(Value base, PropertyKey key, Value this_value, bool strict) {
  return make_reference(ReferenceVariant::Super, strict, base.bits(), key.bits(), this_value.bits());
}
inline Reference make_super_expression_reference(Value base, Value key, Value this_value, bool strict) {
  return make_reference(ReferenceVariant::SuperExpression, strict, base.bits(), key.bits(), this_value.bits());
}

// Unresolvable and Variable: the referenced name.
inline Value reference_name(const Reference& r) { return Value::from_bits(r.a); }
// Variable.
inline EnvironmentHandle reference_environment(const Reference& r) { return environment_from_word(r.b); }
inline CacheHandle reference_cache(const Reference& r) {
  return CacheHandle::from_raw(static_cast<std::uint32_t>(r.c));
}
// Variable, made through a binding site: the binding's position in its
// record's table plus one in the cache word's upper half (0: none). A hint
// only, checked against the entry's name where it is used; the collector's
// rewrite of the reference drops it.
inline std::uint32_t reference_binding_position_hint(const Reference& r) {
  return static_cast<std::uint32_t>(r.c >> 32);
}
inline void reference_set_binding_position_hint(Reference& r, std::uint32_t position) {
  r.c = static_cast<std::uint32_t>(r.c) | (std::uint64_t{position + 1u} << 32);
}
// Property, PropertyExpression, Super, SuperExpression.
inline Value reference_base(const Reference& r) { return Value::from_bits(r.a); }
inline PropertyKey reference_key(const Reference& r) { return PropertyKey::from_bits(r.b); }
inline Value reference_key_value(const Reference& r) { return Value::from_bits(r.b); }
inline Value reference_super_this(const Reference& r) { return Value::from_bits(r.c); }

// The handles the record holds, by variant: the collector's mark and
// rewrite of a reference.
template <class V>
void visit_reference(Reference& r, V& v) {
  if (r.is_none()) return;
  auto value_word = [&](std::uint64_t& w) {
    Value x = Value::from_bits(w);
    v.value(x);
    w = x.bits();
  };
  auto key_word = [&](std::uint64_t& w) {
    PropertyKey k = PropertyKey::from_bits(w);
    v.key(k);
    w = k.bits();
  };
  switch (reference_variant(r)) {
    case ReferenceVariant::Unresolvable:
      value_word(r.a);
      return;
    case ReferenceVariant::Variable: {
      value_word(r.a);
      EnvironmentHandle env = reference_environment(r);
      v.environment(env);
      r.b = environment_word(env);
      CacheHandle cache = reference_cache(r);
      v.cache(cache);
      r.c = cache.raw();
      return;
    }
    case ReferenceVariant::Property:
    case ReferenceVariant::Super:
      value_word(r.a);
      key_word(r.b);
      if (reference_variant(r) == ReferenceVariant::Super) value_word(r.c);
      return;
    case ReferenceVariant::PropertyExpression:
    case ReferenceVariant::SuperExpression:
      value_word(r.a);
      value_word(r.b);
      if (reference_variant(r) == ReferenceVariant::SuperExpression) value_word(r.c);
      return;
  }
  fatal_unreachable();
}

}  // namespace kelvo
