// A fixture for the object-model tests: an agent with one test realm
// entered, and short forms for keys and plain objects.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo::testing_support {

// Each test gets its own agent with one realm already entered, and builds objects by writing
// straight into property storage instead of going through script-level operations. Objects are
// handled as typed record indexes, and obj turns such an index into the general Object form where
// an operation asks for that.
class ObjectsTest : public ::testing::Test {
 protected:
  ObjectsTest() { enter_realm(a, realm.realm); }

  // Text that spells an array index becomes an integer key, so key("3") equals
  // PropertyKey::integer(3); other text gives a string key.
  PropertyKey key(const std::string& text) { return value_to_property_key(heap, string_from_text(heap, text)); }
  Object proto(PrototypeIntrinsicId id) { return realm_intrinsic_default_prototype(heap.get(realm.realm).intrinsics, id); }
  Object object_prototype() { return proto(PrototypeIntrinsicId::ObjectPrototype); }
  static Object obj(BaseIndex<ObjectRecord> o) { return Object::make(Tag::Object, o.raw()); }
  BaseIndex<ObjectRecord> make(Object prototype) { return ordinary_object_create_empty(a, prototype); }
  BaseIndex<ObjectRecord> make() { return make(object_prototype()); }
  void put(BaseIndex<ObjectRecord> o, const std::string& k, Value v) {
    // A fatal assertion in a helper leaves only the helper, so the calling test carries on after a
    // failed put.
    ASSERT_FALSE(property_storage_define(a, o, obj(o), key(k), v, ElementDescriptor{}));
  }
  ShapeWord shape(BaseIndex<ObjectRecord> o) { return heap.get(o).shape; }
  const ObjectShape& shape_record(BaseIndex<ObjectRecord> o) { return heap_shape(heap, shape(o)); }

  // The order of these members matters: a refers into owner, heap into a, and realm is built from
  // a. All four are ready before the constructor's body enters the realm.
  std::unique_ptr<Agent> owner = make_test_agent();
  Agent& a = *owner;
  Heap& heap = a.heap;
  TestRealm realm = make_test_realm(a);
};

}  // namespace kelvo::testing_support
