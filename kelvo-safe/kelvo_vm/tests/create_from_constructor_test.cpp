// Objects made for a constructor: the intrinsic constructor of each default
// prototype, GetPrototypeFromConstructor, the prototype write of a new object
// and the fresh objects of each kind.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

using P = PrototypeIntrinsicId;
using testing_support::fatal_message;

// Stands in for a "prototype" property whose read fails. thrown() renders its error as the kind
// number, a colon and the text: "6:no prototype".
Completion<Value> throwing_getter(Agent& agent, Value, ArgumentsList) {
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "no prototype")};
}

// Shorthands over a full realm. fn, intrinsic and proto give Object handles, so results can be
// compared with == against the realm's own functions and prototypes.
class CreateFromConstructorTest : public testing_support::FullRealmTest {
 protected:
  Object fn(FunctionValue f) { return Object::make(f.tag(), f.handle()); }
  Object intrinsic(IntrinsicFunction f) { return intrinsic_function(in(), f); }
  Object proto(P id) { return realm_intrinsic_default_prototype(in(), id); }
  // A constructor whose "prototype" is `v`.
  Object constructor_with(Value v) {
    // The property is defined directly as a data property, so reading it back later runs no
    // JavaScript code. The getter case is built separately, with put_getter.
    Object c = fn(native(testkit::test_returns_undefined));
    EXPECT_EQ(thrown(create_data_property_or_throw(a, c, key("prototype"), v)), "ok");
    return c;
  }
  // For kinds such as Map the tests read this as the sign of a non-default prototype: a Map left
  // on the default has no backing object, one given another prototype does.
  bool has_backing(Object o) { return object_get_backing_object(a, o).has_value(); }
  Object prototype_of(Object o) { return object_internal_prototype(a, o); }
  // Object::none() is a real answer here and means "use the default of `id`". A throw also gives
  // none, but only after the EXPECT has recorded a failure.
  Object prototype_for(Object constructor, P id) {
    Completion<Object> r = get_prototype_from_constructor(a, constructor, id);
    EXPECT_FALSE(r.is_throw());
    return r.is_throw() ? Object::none() : r.value();
  }
};

// nullopt marks the prototypes that have no intrinsic constructor, such as those of iterators and
// generators. The lookup must then answer none and not some related function.
TEST_F(CreateFromConstructorTest, IntrinsicConstructorOfEachDefaultPrototype) {
  struct Case {
    P id;
    std::optional<IntrinsicFunction> constructor;
  } cases[] = {
      {P::ObjectPrototype, IntrinsicFunction::Object},
      {P::ArrayIteratorPrototype, std::nullopt},
      {P::AggregateErrorPrototype, IntrinsicFunction::AggregateError},
      {P::FunctionPrototype, IntrinsicFunction::Function},
      {P::MapPrototype, IntrinsicFunction::Map},
      {P::PromisePrototype, IntrinsicFunction::Promise},
      {P::IteratorPrototype, IntrinsicFunction::Iterator},
      {P::GeneratorPrototype, std::nullopt},
      {P::AsyncGeneratorPrototype, std::nullopt},
      {P::GeneratorFunctionPrototype, IntrinsicFunction::GeneratorFunction},
      {P::RegExpStringIteratorPrototype, std::nullopt},
      {P::WeakSetPrototype, IntrinsicFunction::WeakSet},
  };
  for (const Case& c : cases) {
    Object got = realm_intrinsic_constructor(heap, realm, c.id);
    if (!c.constructor) {
      EXPECT_TRUE(got.is_none()) << static_cast<int>(c.id);
      continue;
    }
    EXPECT_EQ(got, intrinsic(*c.constructor)) << static_cast<int>(c.id);
  }
  // Each constructor's "prototype" is the identifier's default prototype.
  for (std::uint8_t i = 0; i < kPrototypeIntrinsics.size(); ++i) {
    Object c = realm_intrinsic_constructor(heap, realm, static_cast<P>(i));
    // Identifiers without a constructor have nothing to compare. Function is left out of this loop
    // as well; its constructor is covered by the table above.
    if (c.is_none() || static_cast<P>(i) == P::FunctionPrototype) continue;
    EXPECT_EQ(get_value(c, "prototype"), proto(static_cast<P>(i)).value()) << kPrototypeIntrinsics[i].name;
  }
  // A realm handle that names no realm is fatal and does not answer none. The message prints the
  // raw index less one, so raw 99 is reported as 98.
  EXPECT_EQ(fatal_message([&] { (void)realm_intrinsic_constructor(heap, BaseIndex<RealmRecord>::from_raw(99), P::MapPrototype); }),
            "Invalid handle Realm(98)");
}

// None tells the caller that no prototype has to be written. A caller therefore cannot tell from
// it whether "prototype" was unusable or was already the default.
TEST_F(CreateFromConstructorTest, DefaultPrototypeAnswersNone) {
  // The intrinsic constructor itself: no property is read.
  EXPECT_TRUE(prototype_for(intrinsic(IntrinsicFunction::Map), P::MapPrototype).is_none());
  // "prototype" a number or the realm's own default.
  EXPECT_TRUE(prototype_for(constructor_with(Value::integer(7)), P::MapPrototype).is_none());
  EXPECT_TRUE(prototype_for(constructor_with(proto(P::MapPrototype).value()), P::MapPrototype).is_none());
  // The default of another identifier is an ordinary prototype here.
  EXPECT_EQ(prototype_for(constructor_with(proto(P::SetPrototype).value()), P::MapPrototype), proto(P::SetPrototype));

  // Creating with none leaves the Map without a backing object, and its prototype is still
  // reported as the realm's Map.prototype.
  Object map = ordinary_create_from_constructor(a, P::MapPrototype, Object::none());
  EXPECT_EQ(map.tag(), Tag::Map);
  EXPECT_FALSE(has_backing(map));
  EXPECT_EQ(prototype_of(map), proto(P::MapPrototype));
}

// A prototype other than the default has to be stored somewhere, so the Map gets a backing object.
// The object used as prototype also moves to a private shape: its shape is shared before the Map
// is made and private afterwards.
TEST_F(CreateFromConstructorTest, SubclassPrototypeGivesBackingObjectAndPrivateShape) {
  Object p = object(proto(P::MapPrototype));
  EXPECT_FALSE(shape_is_private(heap, heap.get(BaseIndex<ObjectRecord>::from_raw(p.handle())).shape));
  Object c = constructor_with(p.value());
  // The try form can answer here because "prototype" is a plain data property. With a getter it
  // gives CannotAnswer, as the throwing getter test shows.
  TryResult<Object> t = get_prototype_from_constructor_try(a, c, P::MapPrototype);
  ASSERT_EQ(t.kind(), TryResult<Object>::Kind::Answer);
  EXPECT_EQ(t.value(), p);

  Object map = ordinary_create_from_constructor(a, P::MapPrototype, t.value());
  EXPECT_TRUE(has_backing(map));
  EXPECT_EQ(prototype_of(map), p);
  EXPECT_TRUE(shape_is_private(heap, heap.get(BaseIndex<ObjectRecord>::from_raw(p.handle())).shape));

  // The same through the prototype write of an object made beforehand.
  Object later = ordinary_create_from_constructor(a, P::MapPrototype, Object::none());
  // Does the lookup and the write in one call, for an object that had to exist before its new
  // target was examined. The result must match creation with the prototype known up front.
  EXPECT_EQ(thrown(set_prototype_from_new_target(a, later, c, P::MapPrototype)), "ok");
  EXPECT_EQ(prototype_of(later), p);
  Object plain = ordinary_create_from_constructor(a, P::MapPrototype, Object::none());
  // With the intrinsic Map as new target the lookup answers none, so nothing is written and the
  // Map stays without a backing object.
  EXPECT_EQ(thrown(set_prototype_from_new_target(a, plain, intrinsic(IntrinsicFunction::Map), P::MapPrototype)), "ok");
  EXPECT_FALSE(has_backing(plain));
}

TEST_F(CreateFromConstructorTest, ThrowingPrototypeGetterLeavesTheDefault) {
  RootScope scope(a);
  Object c = fn(native(testkit::test_returns_undefined));
  put_getter(c, "prototype", native(throwing_getter));
  // Running the getter and building its error may collect. `c` is used directly up to the first
  // call that runs the getter, and is read back from this root after that.
  ScopedIndex c_root = scoped_root_object(a, c);
  // The try form gives up without calling the getter; the full form on the next line calls it and
  // passes its error on.
  EXPECT_EQ(get_prototype_from_constructor_try(a, c, P::MapPrototype).kind(), TryResult<Object>::Kind::CannotAnswer);
  EXPECT_EQ(thrown(get_prototype_from_constructor(a, c, P::MapPrototype)), "6:no prototype");

  // The Map is made before the failing call and rooted across it, so that its state can be
  // inspected afterwards. The lookup throws before any write, which leaves the default prototype
  // and no backing object.
  ScopedIndex map_root = scoped_root_object(a, ordinary_create_from_constructor(a, P::MapPrototype, Object::none()));
  Completion<void> r =
      set_prototype_from_new_target(a, scoped_object_get(a, map_root), scoped_object_get(a, c_root), P::MapPrototype);
  EXPECT_EQ(thrown(r), "6:no prototype");
  Object map = scoped_object_get(a, map_root);
  EXPECT_FALSE(has_backing(map));
  EXPECT_EQ(prototype_of(map), proto(P::MapPrototype));
}

TEST_F(CreateFromConstructorTest, ConstructorOfAnotherRealmGivesThatRealmsDefault) {
  BaseIndex<RealmRecord> running = agent_current_realm(a);
  auto other = create_realm(a);
  ASSERT_FALSE(other.is_throw());
  BaseIndex<RealmRecord> second = other.value().get();
  // Back in the first realm.
  while (agent_current_realm(a) != running) a.execution_contexts.pop_back();
  const RealmIntrinsics& them = heap.get(second).intrinsics;
  Object their_map_prototype = realm_intrinsic_default_prototype(them, P::MapPrototype);
  ASSERT_NE(their_map_prototype, proto(P::MapPrototype));

  Object their_map = intrinsic_function(them, IntrinsicFunction::Map);
  // The other realm's default comes back as an explicit object, not as none. None would make the
  // creation use the running realm's Map.prototype, which is a different object.
  EXPECT_EQ(prototype_for(their_map, P::MapPrototype), their_map_prototype);
  // A function that belongs to the second realm but has a number as "prototype". The fallback
  // follows the constructor's realm and not the running one.
  Object theirs = fn(create_native_function(a, testkit::test_returns_undefined, second));
  EXPECT_EQ(thrown(create_data_property_or_throw(a, theirs, key("prototype"), Value::integer(1))), "ok");
  EXPECT_EQ(prototype_for(theirs, P::MapPrototype), their_map_prototype);

  // The explicit answer carries over into creation: a Map made while the first realm runs has the
  // second realm's prototype.
  Object map = ordinary_create_from_constructor(a, P::MapPrototype, prototype_for(theirs, P::MapPrototype));
  EXPECT_EQ(prototype_of(map), their_map_prototype);
}

// Several identifiers can share a tag: RangeErrorPrototype and URIErrorPrototype both give
// Tag::Error. With no backing object present, the tag alone cannot tell their prototypes apart, so
// the prototype check matters for these rows.
TEST_F(CreateFromConstructorTest, FreshObjectsOfEachKind) {
  struct Case {
    P id;
    Tag tag;
  } cases[] = {
      {P::ArrayBufferPrototype, Tag::ArrayBuffer},     {P::ArrayIteratorPrototype, Tag::ArrayIterator},
      {P::MapIteratorPrototype, Tag::MapIterator},     {P::SetIteratorPrototype, Tag::SetIterator},
      {P::StringIteratorPrototype, Tag::StringIterator}, {P::RegExpPrototype, Tag::RegExp},
      {P::Uint8ClampedArrayPrototype, Tag::Uint8ClampedArray}, {P::Float64ArrayPrototype, Tag::Float64Array},
      {P::RangeErrorPrototype, Tag::Error},            {P::URIErrorPrototype, Tag::Error},
  };
  for (const Case& c : cases) {
    Object o = ordinary_create_from_constructor(a, c.id, Object::none());
    EXPECT_EQ(o.tag(), c.tag) << kPrototypeIntrinsics[static_cast<int>(c.id)].name;
    EXPECT_FALSE(has_backing(o));
    EXPECT_EQ(prototype_of(o), proto(c.id)) << kPrototypeIntrinsics[static_cast<int>(c.id)].name;
  }
  Object buffer = ordinary_create_from_constructor(a, P::ArrayBufferPrototype, Object::none());
  EXPECT_FALSE(heap.get(BaseIndex<ArrayBufferRecord>::from_raw(buffer.handle())).detached());
  Object error = ordinary_create_from_constructor(a, P::EvalErrorPrototype, Object::none());
  const ErrorRecord& e = heap.get(BaseIndex<ErrorRecord>::from_raw(error.handle()));
  // The error's kind follows from the prototype identifier, and message and cause start out empty.
  EXPECT_EQ(e.kind, ErrorKind::EvalError);
  EXPECT_TRUE(e.message.is_empty());
  EXPECT_TRUE(e.cause.is_empty());

  // Primitive wrappers hold their kind's initial primitive.
  struct Wrapped {
    P id;
    Value primitive;
  } wrapped[] = {
      {P::BooleanPrototype, Value::boolean(false)},  {P::NumberPrototype, Value::integer(0)},
      {P::StringPrototype, Value::empty_string()},   {P::BigIntPrototype, Value::small_bigint(0)},
      {P::SymbolPrototype, Value::heap(Tag::Symbol, 1)},
  };
  for (const Wrapped& w : wrapped) {
    Object o = ordinary_create_from_constructor(a, w.id, Object::none());
    // All five wrapper kinds share Tag::PrimitiveObject. What separates them is the primitive in
    // the record, for example integer 0 for Number and a small bigint 0 for BigInt.
    ASSERT_EQ(o.tag(), Tag::PrimitiveObject);
    EXPECT_EQ(heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(o.handle())).value, w.primitive);
    EXPECT_EQ(prototype_of(o), proto(w.id));
  }
}

// A plain object keeps its shape in its own record and begins on the root shape of its prototype.
// Objects with the same prototype thus start from the same shape.
TEST_F(CreateFromConstructorTest, PlainObjectsStartOnTheirPrototypesRootShape) {
  Object plain = ordinary_create_from_constructor(a, P::ObjectPrototype, Object::none());
  EXPECT_EQ(plain.tag(), Tag::Object);
  EXPECT_EQ(heap.get(BaseIndex<ObjectRecord>::from_raw(plain.handle())).shape,
            shape_root_for_prototype(a, proto(P::ObjectPrototype)));
  Object iterator = ordinary_create_from_constructor(a, P::IteratorPrototype, Object::none());
  EXPECT_EQ(prototype_of(iterator), proto(P::IteratorPrototype));

  Object p = object();
  // An explicit prototype takes the place of the identifier's default: the new object starts on
  // the root shape of `p`, and `p` ends up with a private shape.
  Object made = ordinary_create_from_constructor(a, P::ObjectPrototype, p);
  EXPECT_EQ(prototype_of(made), p);
  EXPECT_EQ(heap.get(BaseIndex<ObjectRecord>::from_raw(made.handle())).shape, shape_root_for_prototype(a, p));
  EXPECT_TRUE(shape_is_private(heap, heap.get(BaseIndex<ObjectRecord>::from_raw(p.handle())).shape));
}

// These identifiers must stop with a fatal message and not return a half-made object.
TEST_F(CreateFromConstructorTest, KindsWithoutTheirRecordsStop) {
  for (P id : {P::PromisePrototype, P::GeneratorPrototype, P::FunctionPrototype,
               P::RegExpStringIteratorPrototype}) {
    EXPECT_EQ(fatal_message([&] { (void)ordinary_create_from_constructor(a, id, Object::none()); }),
              "not yet implemented")
        << kPrototypeIntrinsics[static_cast<int>(id)].name;
  }
  // rfind with position 0 can only match at the start, so this is a prefix test. The text after
  // the prefix is not compared.
  EXPECT_EQ(fatal_message([&] { (void)ordinary_create_from_constructor(a, P::ArrayPrototype, Object::none()); })
                .rfind("internal error: entered unreachable code", 0),
            0u);
  // With no execution context there is no running realm to take a default prototype from. The
  // contexts are set aside for this one check and put back before the test ends.
  auto saved = std::move(a.execution_contexts);
  // A moved-from container is valid but its contents are unspecified; clearing it makes sure that
  // it is empty.
  a.execution_contexts.clear();
  EXPECT_EQ(fatal_message([&] { (void)ordinary_create_from_constructor(a, P::ObjectPrototype, Object::none()); }),
            "Agent is corrupted");
  a.execution_contexts = std::move(saved);
}

}  // namespace
}  // namespace kelvo
