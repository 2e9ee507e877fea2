// Builtin function records: the appender of fresh records, the fast-path ids
// of the behaviours the interpreter calls directly, and the builder of
// functions that own a backing object (constructors and a few others).
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/builders/ordinary_object_builder.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

// The fast-path id of functions without one.
inline constexpr std::uint8_t kNoFastPathId = 44;

// The id of a behaviour: 0-43 for the routines the interpreter may call
// directly, 44 for every other. Depends only on the routine's identity.
std::uint8_t builtin_behaviour_id(StoredBehaviour behaviour);

// Appends a fresh record (plain, the behaviour of %Function.prototype%, no
// name, realm all ones, no backing object, id 44, length 0) and answers its
// handle. Its creator writes every field before anything can reach it.
BaseIndex<BuiltinFunctionRecord> builtin_function_alloc(Agent& agent);

// Writes a record in full: behaviour, name, realm, backing object, the
// behaviour's fast-path id and the length. Answers the id.
std::uint8_t builtin_function_write(Agent& agent, BaseIndex<BuiltinFunctionRecord> function, StoredBehaviour behaviour,
                                    Value name, BaseIndex<RealmRecord> realm, BackingSlot backing, std::uint8_t length);

// One builtin function with a backing object, built in a reserved record:
// `with_property_capacity(n)` starts its list with "length" and "name"
// (read-only, configurable; "length" whole even above 255, which the
// record's byte cannot hold) and room for n more; `with_prototype` names a
// prototype other than %Function.prototype%; `build` writes the backing
// object and the record and answers the fast-path id.
class BuiltinFunctionBuilder {
 public:
  BuiltinFunctionBuilder(Agent& agent, BaseIndex<RealmRecord> realm, BaseIndex<BuiltinFunctionRecord> function,
                         StoredBehaviour behaviour, Value name, std::uint32_t length,
                         BackingSlot backing = BackingSlot());
  BuiltinFunctionBuilder& with_prototype(Object prototype);
  BuiltinFunctionBuilder& with_property_capacity(std::uint32_t n);
  BuiltinFunctionBuilder& push(const IntrinsicPropertyEntry& entry);
  std::uint8_t build();

  Agent& agent() { return agent_; }
  BaseIndex<RealmRecord> realm() const { return realm_; }

 private:
  Agent& agent_;
  BaseIndex<RealmRecord> realm_;
  BaseIndex<BuiltinFunctionRecord> function_;
  StoredBehaviour behaviour_;
  Value name_;
  std::uint32_t length_;  // the record keeps at most 255, the backing object's "length" the whole
  BackingSlot backing_;
  Object prototype_;  // none: %Function.prototype% of the realm
  std::optional<PropertyList> properties_;
};

std::uint8_t build_builtin_function(BuiltinFunctionBuilder& builder);

}  // namespace kelvo
