// The property descriptor record: six fields, each of which may be absent.
//
// - value: a Value word; the empty word (tag 0) is absent.
// - writable, enumerable, configurable: 0 false, 1 true, 2 absent.
// - get, set: the empty word is absent; undefined is present without a
//   function; otherwise a function word (one of the accessor function kinds).
// The record holds handles only and is copied by value.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"

namespace kelvo {

inline constexpr std::uint8_t kFlagFalse = 0;
inline constexpr std::uint8_t kFlagTrue = 1;
inline constexpr std::uint8_t kFlagAbsent = 2;

struct PropertyDescriptor {
  Value value;
  std::uint8_t writable = kFlagAbsent;
  Value get;
  Value set;
  std::uint8_t enumerable = kFlagAbsent;
  std::uint8_t configurable = kFlagAbsent;

  static constexpr std::uint8_t flag(bool b) { return b ? kFlagTrue : kFlagFalse; }
  static PropertyDescriptor data(Value v, bool writable, bool enumerable, bool configurable) {
    PropertyDescriptor d;
    d.value = v;
    d.writable = flag(writable);
    d.enumerable = flag(enumerable);
    d.configurable = flag(configurable);
    return d;
  }
  static PropertyDescriptor accessor(Value getter, Value setter, bool enumerable, bool configurable) {
    PropertyDescriptor d;
    d.get = getter;
    d.set = setter;
    d.enumerable = flag(enumerable);
    d.configurable = flag(configurable);
    return d;
  }

  bool has_value() const { return !value.is_empty(); }
  bool has_writable() const { return writable != kFlagAbsent; }
  bool has_get() const { return !get.is_empty(); }
  bool has_set() const { return !set.is_empty(); }
  bool has_enumerable() const { return enumerable != kFlagAbsent; }
  bool has_configurable() const { return configurable != kFlagAbsent; }
  bool is_data_descriptor() const { return has_value() || has_writable(); }
  bool is_accessor_descriptor() const { return has_get() || has_set(); }
  bool is_generic_descriptor() const { return !is_data_descriptor() && !is_accessor_descriptor(); }
  bool has_fields() const {
    return has_value() || has_writable() || has_get() || has_set() || has_enumerable() || has_configurable();
  }
  std::optional<bool> is_writable() const {
    if (!has_writable()) return std::nullopt;
    return writable == kFlagTrue;
  }
  bool is_enumerable() const { return enumerable == kFlagTrue; }
  bool is_configurable() const { return configurable == kFlagTrue; }

  friend bool operator==(const PropertyDescriptor&, const PropertyDescriptor&) = default;
};

// The rooted form: the value as a root word (bits 0 when absent), each
// accessor absent, undefined, or a rooted function.
struct ScopedPropertyDescriptor {
  enum class Accessor : std::uint8_t { Absent, Undefined, Function };
  std::optional<RootWord> value;
  std::uint8_t writable = kFlagAbsent;
  Accessor get_state = Accessor::Absent;
  ScopedIndex get;
  Accessor set_state = Accessor::Absent;
  ScopedIndex set;
  std::uint8_t enumerable = kFlagAbsent;
  std::uint8_t configurable = kFlagAbsent;
};

class Agent;

// ToPropertyDescriptor: reads enumerable, configurable, value, writable, get
// and set (each a [[HasProperty]] before its [[Get]]) of an object.
Completion<PropertyDescriptor> to_property_descriptor(Agent& agent, Value object);
// FromPropertyDescriptor: an ordinary object with the fields present, in
// the order value, writable, get, set, enumerable, configurable (equal field
// sets share one shape).
Object from_property_descriptor(Agent& agent, const PropertyDescriptor& descriptor);

}  // namespace kelvo
