// The builder of intrinsic objects: a complete property list written into a
// reserved object record in one step (one key array, one shape, one value
// array with its descriptors), so intrinsics never make transition chains.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

// The attribute code of a property: the element descriptor kind of the
// element arrays (0-23), 24 for a plain writable, enumerable, configurable
// data property (no descriptor stored); 25 marks the end of a list.
enum class PropertyAttributeCode : std::uint8_t {
  Method = 2,        // data, writable, configurable
  Fixed = 6,         // data, read-only, configurable
  Locked = 7,        // data, read-only, not configurable
  Getter = 14,       // getter only, configurable
  GetterSetter = 22, // getter and setter, configurable
  Plain = 24,
  End = 25,
};

// One property of a list: its code, its getter or setter (kind tag and
// index; the setter of a setter-only accessor is the first), its key and its
// data value.
struct IntrinsicPropertyEntry {
  std::uint8_t attributes = 24;
  std::uint8_t first_kind = 0;
  std::uint32_t first_index = 0;
  std::uint8_t second_kind = 0;
  std::uint32_t second_index = 0;
  PropertyKey key;
  Value value;
};

// A list of entries with the capacity its creator declared; a push beyond
// it is a fatal stop with the list's message.
class PropertyList {
 public:
  explicit PropertyList(std::uint32_t capacity,
                        const char* overflow_message = "PropertyList capacity exceeded");
  void push(const IntrinsicPropertyEntry& entry);
  std::uint32_t capacity() const { return capacity_; }
  std::uint32_t size() const { return static_cast<std::uint32_t>(entries_.size()); }
  const IntrinsicPropertyEntry& operator[](std::uint32_t i) const { return entries_[i]; }

 private:
  MeterVec<IntrinsicPropertyEntry> entries_;
  std::uint32_t capacity_;
  const char* overflow_message_;
};

// Entries of the common forms.
IntrinsicPropertyEntry data_entry(PropertyKey key, Value value, PropertyAttributeCode code);
IntrinsicPropertyEntry getter_entry(PropertyKey key, Object getter, PropertyAttributeCode code = PropertyAttributeCode::Getter);
IntrinsicPropertyEntry accessor_entry(PropertyKey key, Object getter, Object setter,
                                      PropertyAttributeCode code = PropertyAttributeCode::GetterSetter);

// Writes the reserved record `object` (still {shape 1, values 1}) from the
// list, with the prototype (none: null) and the extensible flag. Every
// failure is a fatal stop.
void build_intrinsic_object(Agent& agent, BaseIndex<ObjectRecord> object, Object prototype, const PropertyList& list,
                            bool extensible = true);

// The debug form of a key, as the duplicate check names it.
std::string intrinsic_key_debug_text(Agent& agent, PropertyKey key);

}  // namespace kelvo
