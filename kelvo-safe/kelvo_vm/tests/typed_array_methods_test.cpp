// The typed arrays' internal methods over their views: element keys in the
// try forms, the metered key list, and the arguments object's cached load.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace {

int value_of_calls = 0;
Completion<Value> counting_value_of(Agent&, Value, ArgumentsList) {
  ++value_of_calls;
  return Value::integer(7);
}

class TypedArrayMethodsTest : public FullRealmTest {
 protected:
  Object typed(Tag tag, std::uint64_t length) {
    std::uint64_t bytes = length * typed_array_element_size(tag);
    auto block = array_buffer_allocate(a, bytes);
    EXPECT_FALSE(block.is_throw());
    Object b = heap_create_array_buffer(heap, ArrayBufferRecord{std::move(block).value(), bytes, kArrayBufferFixedLength,
                                                                BackingSlot()});
    Object t = heap_create_typed_array(heap, tag);
    typed_array_initialize(a, t, b, 0, length);
    return t;
  }
  std::uint8_t* bytes(Object t) {
    return heap.get(BaseIndex<ArrayBufferRecord>::from_raw(typed_array_buffer(heap, t).handle())).data.get();
  }
  Object prototype_of(Object t) { return object_internal_prototype(a, t); }
  // An object whose valueOf counts its calls.
  Object counting_object() {
    Object o = object();
    put(o, "valueOf", native(counting_value_of).value());
    return o;
  }
};

// The try [[Get]]: an element index is answered by the element or not
// found, never by the prototype; other keys take the ordinary lookup.
TEST_F(TypedArrayMethodsTest, TryGetAnswersElementIndicesAlone) {
  Object t = typed(Tag::Int8Array, 2);
  bytes(t)[1] = 0xFE;
  Object proto = prototype_of(t);
  put(proto, "2", str("proto"));
  put(proto, "1.5", str("proto"));
  put(proto, "x", str("proto"));
  struct Case {
    const char* key;
    TryGetResult::Kind kind;
    Value value;
  } cases[] = {
      {"1", TryGetResult::Kind::Value, Value::integer(-2)},
      {"2", TryGetResult::Kind::Unset, Value()},
      {"1.5", TryGetResult::Kind::Unset, Value()},
      {"-0", TryGetResult::Kind::Unset, Value()},
      {"x", TryGetResult::Kind::Value, str("proto")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto r = object_try_get(a, t, key(c.key));
    ASSERT_EQ(r.kind(), TryResult<TryGetResult>::Kind::Answer);
    EXPECT_EQ(r.value().kind, c.kind);
    if (c.kind == TryGetResult::Kind::Value) {
      EXPECT_EQ(r.value().value, c.value);
    }
  }
  // An ordinary object whose prototype is the typed array reads through it.
  Object child = object(t);
  EXPECT_EQ(get_value(child, "1"), Value::integer(-2));
  EXPECT_EQ(get_value(child, "2"), Value::undefined());
}

// The try forms of a store take primitives (converting them without user
// code) and leave object values to the full form before converting anything.
TEST_F(TypedArrayMethodsTest, TryStoresConvertPrimitivesAndDeclineObjects) {
  Object f = typed(Tag::Float64Array, 1);
  auto defined = object_try_define_own_property(a, f, PropertyKey::integer(0), PropertyDescriptor::data(str("2.5"), true, true, true));
  ASSERT_EQ(defined.kind(), TryResult<bool>::Kind::Answer);
  EXPECT_TRUE(defined.value());
  EXPECT_EQ(get_value(f, "0"), number_from_f64(heap, 2.5));

  value_of_calls = 0;
  Object v = counting_object();
  PropertyDescriptor with_object = PropertyDescriptor::data(v.value(), true, true, true);
  EXPECT_EQ(object_try_define_own_property(a, f, PropertyKey::integer(0), with_object).kind(),
            TryResult<bool>::Kind::CannotAnswer);
  EXPECT_EQ(object_try_set(a, f, PropertyKey::integer(0), v.value(), f.value()).kind(),
            TryResult<SetOutcome>::Kind::CannotAnswer);
  EXPECT_EQ(value_of_calls, 0);
  // The full forms convert (once each) and write; the conversion may
  // collect, so the array is read back from its root.
  RootScope scope(a);
  ScopedIndex f_root = scoped_root_object(a, f);
  auto full = object_internal_define_own_property(a, f, PropertyKey::integer(0), with_object);
  ASSERT_FALSE(full.is_throw());
  EXPECT_TRUE(full.value());
  EXPECT_EQ(value_of_calls, 1);
  f = scoped_object_get(a, f_root);
  EXPECT_EQ(get_value(f, "0"), Value::integer(7));

  // A symbol is the Number conversion's TypeError; an invalid index with
  // another receiver is taken without a write.
  auto symbol = object_try_set(a, f, PropertyKey::integer(0), heap.create_symbol(Value()), f.value());
  EXPECT_EQ(symbol.kind(), TryResult<SetOutcome>::Kind::Thrown);
  Object receiver = object();
  auto ignored = object_try_set(a, f, PropertyKey::integer(5), Value::integer(1), receiver.value());
  ASSERT_EQ(ignored.kind(), TryResult<SetOutcome>::Kind::Answer);
  EXPECT_EQ(ignored.value().kind, SetOutcome::Kind::Done);
  EXPECT_EQ(own_keys(receiver), std::vector<std::string>{});
  // A valid index with another receiver defines on the receiver.
  auto forwarded = object_internal_set(a, f, PropertyKey::integer(0), Value::integer(3), receiver.value());
  ASSERT_FALSE(forwarded.is_throw());
  EXPECT_EQ(own_keys(receiver), std::vector<std::string>{"0"});
  EXPECT_EQ(get_value(f, "0"), Value::integer(7));
}

// The key list is checked against the heap limit as it grows: a list the
// limit has no room for throws the allocation error in both forms.
TEST_F(TypedArrayMethodsTest, KeyListsPastTheHeapLimitThrow) {
  Object t = typed(Tag::Uint8Array, 1'000'000);
  put(t, "name", Value::integer(1));
  a.heap_limit = 1ull << 40;
  hooks.usage = a.heap_limit - 4'000'000;
  a.retained_bytes = a.heap_limit - 4'000'000;
  EXPECT_EQ(thrown(object_internal_own_property_keys(a, t)), "3:Out of memory: allocation over the heap limit");
  auto r = object_try_own_property_keys(a, t);
  EXPECT_EQ(r.kind(), TryResult<KeyVector>::Kind::Thrown);
  EXPECT_EQ(thrown(enumerable_own_properties(a, t)), "3:Out of memory: allocation over the heap limit");

  hooks.usage = a.heap_limit - 9'000'000;
  a.retained_bytes = a.heap_limit - 9'000'000;
  auto keys = object_internal_own_property_keys(a, t);
  ASSERT_FALSE(keys.is_throw());
  ASSERT_EQ(keys.value().size(), 1'000'001u);
  EXPECT_EQ(keys.value()[999'999], PropertyKey::integer(999'999));
  EXPECT_EQ(keys.value()[1'000'000], key("name"));
}

// The cached load answers an arguments object's own plain index data and
// leaves accessors and missing indices to the general path.
TEST_F(TypedArrayMethodsTest, CachedLoadReadsArgumentsIndices) {
  Object args = Object::make(Tag::Arguments, ordinary_object_create_empty(a, object_prototype()).raw());
  put(args, "0", str("first"));
  put_getter(args, "1", native(counting_value_of));
  EXPECT_EQ(typed_array_cached_element_load(a, args, 0), str("first"));
  EXPECT_FALSE(typed_array_cached_element_load(a, args, 1).has_value());
  EXPECT_FALSE(typed_array_cached_element_load(a, args, 2).has_value());
  EXPECT_FALSE(typed_array_cached_element_load(a, object(), 0).has_value());
}

}  // namespace
}  // namespace kelvo::testing_support
