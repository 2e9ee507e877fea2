// Operations that root their operands across script calls: prototype walks,
// iterator lists, enumerable string keys and the object environment's full
// binding write. Under the collector's stress mode each call moves records.
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/globals.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo::testing_support {
namespace {

std::string message_of(Agent& a, Value error) {
  EXPECT_EQ(error.tag(), Tag::Error);
  return std::string(string_bytes(a.heap, a.heap.get(BaseIndex<ErrorRecord>::from_raw(error.handle())).message));
}

// An iterator's next: {value: n, done: false} for n = 1, 2, 3, then done;
// a non-object once `yield_primitive` is set.
int next_calls = 0;
bool yield_primitive = false;
Completion<Value> counting_next(Agent& a, Value, ArgumentsList) {
  if (yield_primitive) return Value::integer(1);
  ++next_calls;
  Object proto = realm_intrinsic_default_prototype(a.heap.get(agent_current_realm(a)).intrinsics,
                                                   PrototypeIntrinsicId::ObjectPrototype);
  BaseIndex<ObjectRecord> r = ordinary_object_create_empty(a, proto);
  Object o = Object::make(Tag::Object, r.raw());
  bool done = next_calls > 3;
  (void)property_storage_define(a, r, o, property_key_from_text(a.heap, "done"), done ? kTrue : kFalse, ElementDescriptor{});
  (void)property_storage_define(a, r, o, property_key_from_text(a.heap, "value"),
                                done ? Value::undefined() : Value::integer(next_calls), ElementDescriptor{});
  return o.value();
}

Completion<Value> throwing_trap(Agent& a, Value, ArgumentsList) {
  return Thrown{error_from_static_message(a, ErrorKind::RangeError, "trap threw")};
}

class RootedOperationsTest : public ObjectsTest {
 protected:
  Object function(PlainBehaviour b) {
    FunctionValue f = create_native_function(a, b, realm.realm);
    return Object::make(f.tag(), f.handle());
  }
};

// The tests root every object they use after a call and read it back, since
// any call may collect (and under stress move) the records.
TEST_F(RootedOperationsTest, PrototypeChainsAreWalkedUpToNullOrAThrowingTrap) {
  RootScope scope(a);
  auto get = [&](ScopedIndex s) { return scoped_object_get(a, s); };
  auto root = [&](Object o) { return scoped_root_object(a, o); };
  ScopedIndex base = root(obj(make()));
  ScopedIndex mid = root(obj(make(get(base))));
  ScopedIndex top = root(obj(make(get(mid))));
  auto contains = [&](ScopedIndex t, ScopedIndex s) {
    Completion<bool> r = prototype_chain_contains(a, get(t), get(s));
    EXPECT_FALSE(r.is_throw());
    return !r.is_throw() && r.value();
  };
  EXPECT_TRUE(contains(base, top));
  EXPECT_TRUE(contains(mid, top));
  EXPECT_FALSE(contains(top, top));
  EXPECT_FALSE(contains(root(obj(make())), top));

  // top -> proxy(mid) with a throwing getPrototypeOf.
  ScopedIndex handler = root(obj(make()));
  Object trap = function(throwing_trap);
  put(BaseIndex<ObjectRecord>::from_raw(get(handler).handle()), "getPrototypeOf", trap.value());
  Object proxy = Object::make(Tag::Proxy, heap.push(ProxyRecord{get(mid), get(handler)}).raw());
  ScopedIndex below = root(obj(make(proxy)));
  Completion<bool> r = prototype_chain_contains(a, get(base), get(below));
  ASSERT_TRUE(r.is_throw());
  EXPECT_EQ(message_of(a, r.error().value), "trap threw");
  // Without the trap the walk continues through the target.
  Object open = Object::make(Tag::Proxy, heap.push(ProxyRecord{get(mid), obj(make())}).raw());
  EXPECT_TRUE(contains(base, root(obj(make(open)))));
}

// Each prototype read is one step. A walk that brings the countdown down to
// 1 mid-chain takes the limits check there (which renews the countdown) and
// goes on to the same answer.
TEST_F(RootedOperationsTest, PrototypeWalksTakeOneStepPerPrototypeRead) {
  RootScope scope(a);
  std::vector<ScopedIndex> chain{scoped_root_object(a, obj(make()))};
  for (int i = 0; i < 5; ++i) chain.push_back(scoped_root_object(a, obj(make(scoped_object_get(a, chain.back())))));
  auto contains = [&](std::uint32_t countdown) {
    a.step_countdown = countdown;
    Completion<bool> r = prototype_chain_contains(a, scoped_object_get(a, chain[0]), scoped_object_get(a, chain[5]));
    return !r.is_throw() && r.value();
  };
  struct Case {
    std::uint32_t countdown;
    std::uint32_t after;
  };
  for (Case c : {Case{1000, 995}, Case{6, 1}, Case{3, kLimitsRenewal - 2}, Case{1, kLimitsRenewal - 4}}) {
    EXPECT_TRUE(contains(c.countdown)) << c.countdown;
    EXPECT_EQ(a.step_countdown, c.after) << c.countdown;
  }
}

TEST_F(RootedOperationsTest, IteratorToListCollectsEveryValueRooted) {
  next_calls = 0;
  yield_primitive = false;
  RootScope scope(a);
  ScopedIndex iterator = scoped_root_object(a, obj(make()));
  ScopedIndex next = scoped_root_object(a, function(counting_next));
  Completion<std::uint32_t> list =
      iterator_to_list(a, scoped_object_get(a, iterator), scoped_object_get(a, next).value());
  ASSERT_FALSE(list.is_throw());
  ASSERT_EQ(value_vec_len(a, list.value()), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(value_vec_get(a, list.value(), i), Value::integer(i + 1));

  yield_primitive = true;
  Completion<std::uint32_t> bad = iterator_to_list(a, scoped_object_get(a, iterator), scoped_object_get(a, next).value());
  yield_primitive = false;
  ASSERT_TRUE(bad.is_throw());
  EXPECT_EQ(message_of(a, bad.error().value), "The iterator result was not an object");
}

TEST_F(RootedOperationsTest, EnumerableStringKeysSkipSymbolsAndHiddenProperties) {
  BaseIndex<ObjectRecord> o = make();
  put(o, "b", Value::integer(1));
  ASSERT_FALSE(property_storage_define(a, o, obj(o), key("hidden"), Value::integer(1), ElementDescriptor{2, Value(), Value()}));
  ASSERT_FALSE(property_storage_define(a, o, obj(o), PropertyKey::from_value_unchecked(heap.create_symbol(Value())),
                                       Value::integer(1), ElementDescriptor{}));
  put(o, "1", Value::integer(1));
  RootScope scope(a);
  ScopedIndex rooted = scoped_root_object(a, obj(o));
  Completion<KeyVector> keys = enumerable_own_string_keys(a, rooted);
  ASSERT_FALSE(keys.is_throw());
  ASSERT_EQ(keys.value().size(), 2u);
  EXPECT_EQ(keys.value()[0], PropertyKey::integer(1));
  EXPECT_EQ(keys.value()[1], key("b"));

  // Through a proxy without traps: the same keys by the full forms.
  Object proxy = Object::make(Tag::Proxy, heap.push(ProxyRecord{obj(o), obj(make())}).raw());
  ScopedIndex rooted_proxy = scoped_root_object(a, proxy);
  Completion<KeyVector> through = enumerable_own_string_keys(a, rooted_proxy);
  ASSERT_FALSE(through.is_throw());
  ASSERT_EQ(through.value().size(), 2u);
  EXPECT_EQ(through.value()[1], key("b"));
}

TEST_F(RootedOperationsTest, ABindingTheObjectLostIsAnErrorOnlyInStrictCode) {
  // The binding calls may collect: the global object is rooted and read back.
  ScopedIndex global = scoped_root_object(a, heap.get(realm.realm).global_object);
  PropertyKey name = key("gone");
  Completion<void> strict =
      object_environment_set_mutable_binding_full(a, scoped_object_get(a, global), name, Value::integer(1), true);
  ASSERT_TRUE(strict.is_throw());
  Value error = strict.error().value;
  EXPECT_EQ(heap.get(BaseIndex<ErrorRecord>::from_raw(error.handle())).kind, ErrorKind::ReferenceError);
  EXPECT_EQ(message_of(a, error).rfind("Property 'gone' does not exist in ", 0), 0u) << message_of(a, error);

  Completion<void> sloppy =
      object_environment_set_mutable_binding_full(a, scoped_object_get(a, global), name, Value::integer(2), false);
  ASSERT_FALSE(sloppy.is_throw());
  Object g = scoped_object_get(a, global);
  Completion<Value> got = object_internal_get(a, g, key("gone"), g.value());
  ASSERT_FALSE(got.is_throw());
  EXPECT_EQ(got.value(), Value::integer(2));
}

}  // namespace
}  // namespace kelvo::testing_support
