// The agent, test realm and helpers the object-model benchmarks share.
#pragma once

#include <memory>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo::bench {

// Member order matters: owner makes the agent, a refers to it, and realm is built through a. The
// constructor body then enters that realm, so a new world is ready for use.
struct BenchWorld {
  std::unique_ptr<Agent> owner = testkit::make_test_agent();
  Agent& a = *owner;
  testkit::TestRealm realm = testkit::make_test_realm(a);
  BenchWorld() { testkit::enter_realm(a, realm.realm); }
  // Goes through an engine string first, so the key gets the same conversion as any string value.
  PropertyKey key(const std::string& t) { return value_to_property_key(a.heap, string_from_text(a.heap, t)); }
  Object object_prototype() {
    return realm_intrinsic_default_prototype(a.heap.get(realm.realm).intrinsics, PrototypeIntrinsicId::ObjectPrototype);
  }
};

}  // namespace kelvo::bench
