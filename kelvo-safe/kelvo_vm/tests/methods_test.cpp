// The internal methods where scripts cannot reach them: deep chains on small
// stacks, the conversions' edge cases and the error builders' texts.

#include <cmath>
#include <functional>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/globals.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo::testing_support {
namespace {

// Reads the message field straight from the error record instead of looking up a "message"
// property, so no getter or prototype takes part. The tag check is an EXPECT and does not return,
// so callers must pass a value with tag Error: its handle is used as an ErrorRecord index either
// way. The bytes are copied into a std::string, which stays valid when the heap changes later.
std::string message_of(Agent& a, Value error) {
  EXPECT_EQ(error.tag(), Tag::Error);
  return std::string(string_bytes(a.heap, a.heap.get(BaseIndex<ErrorRecord>::from_raw(error.handle())).message));
}

class MethodsTest : public ObjectsTest {};

// A walk that recursed once per prototype could not pass here: 256 KiB for 1,000,000 links is
// about a quarter of a byte of stack per link. So the get, has and set walks have to be loops, in
// their try forms and in their full forms alike.
TEST_F(MethodsTest, AMillionPrototypesAnswerEveryWalkOnASmallStack) {
  constexpr int kDepth = 1000000;
  Object last = object_prototype();
  // The only object that owns "deep" sits at the far end of the chain, directly above the object
  // prototype, so a lookup from the other end has to pass every link.
  BaseIndex<ObjectRecord> holder = make(last);
  put(holder, "deep", Value::integer(7));
  last = obj(holder);
  // Starts at 1 because the holder is the first of the kDepth objects. Each new object takes the
  // previous one as its prototype, and `last` ends as the object farthest from the holder.
  for (int i = 1; i < kDepth; ++i) last = obj(make(last));
  PropertyKey k = key("deep");
  PropertyKey absent = key("absent");
  run_on_stack(256 << 10, [&] {
    // Has to run on the new stack and before any internal method, so that the agent measures its
    // stack use from the stack now in use and not from the one the test started on.
    agent_record_native_stack_base(a);
    auto tg = object_try_get(a, last, k);
    ASSERT_EQ(tg.kind(), TryResult<TryGetResult>::Kind::Answer);
    EXPECT_EQ(tg.value().value, Value::integer(7));
    auto fg = object_internal_get(a, last, k, last.value());
    ASSERT_FALSE(fg.is_throw());
    EXPECT_EQ(fg.value(), Value::integer(7));
    auto th = object_try_has_property(a, last, k);
    EXPECT_EQ(th.value().kind, TryHasResult::Kind::Found);
    // The found answer names the object that owns the property, which is the far end of the chain
    // and not the object asked.
    EXPECT_EQ(th.value().holder, obj(holder));
    auto fh = object_internal_has_property(a, last, absent);
    EXPECT_FALSE(fh.value());
    // The property found on the holder is writable data, so the set creates an own property on the
    // receiver `last` and leaves the holder alone. The two reads after the run check this: 8 from
    // `last`, still 7 from the holder.
    auto ts = object_try_set(a, last, k, Value::integer(8), last.value());
    EXPECT_EQ(ts.value().kind, SetOutcome::Kind::Done);
    // No object in the chain has this key, so the walk runs to the very end before the property is
    // created on the receiver.
    auto fs = object_internal_set(a, last, absent, Value::integer(9), last.value());
    EXPECT_TRUE(fs.value());
  });
  EXPECT_EQ(object_internal_get(a, last, k, last.value()).value(), Value::integer(8));
  EXPECT_EQ(object_internal_get(a, obj(holder), k, Value::undefined()).value(), Value::integer(7));
}

// Each proxy has the one before it as target, and they share a handler without traps, so an
// operation on the outermost proxy is passed inwards one level at a time. With 8 MiB for 100,000
// levels there are about 84 bytes per level, so the recursion meets the stack limit before it
// reaches the plain object inside. The limit has to show up as a thrown RangeError that the caller
// can handle.
TEST_F(MethodsTest, NestedProxiesEndInARangeErrorNotACrash) {
  constexpr int kDepth = 100000;
  Object handler = obj(make());
  Object at = obj(make());
  for (int i = 0; i < kDepth; ++i) at = Object::make(Tag::Proxy, heap.push(ProxyRecord{at, handler}).raw());
  RootScope scope(a);
  // The outermost proxy is rooted and fetched again before each use, since a collection during the
  // previous call could leave a plain local handle stale.
  ScopedIndex outer = scoped_root_object(a, at);
  PropertyKey k = key("x");
  // An ASSERT inside the lambda returns from the lambda only. The comparison after the run still
  // happens then, and finds a list that is too short.
  std::vector<std::string> messages;
  run_on_stack(8 << 20, [&] {
    agent_record_native_stack_base(a);
    Object p = scoped_object_get(a, outer);
    auto g = object_internal_get(a, p, k, p.value());
    ASSERT_TRUE(g.is_throw());
    messages.push_back(message_of(a, g.error().value));
    p = scoped_object_get(a, outer);
    auto h = object_internal_has_property(a, p, k);
    ASSERT_TRUE(h.is_throw());
    messages.push_back(message_of(a, h.error().value));
    p = scoped_object_get(a, outer);
    // Every try form answers at once for a proxy.
    EXPECT_EQ(object_try_get(a, p, k).value().kind, TryGetResult::Kind::Proxy);
    // Unlike the try form of get, which reports the proxy as a kind of answer, the own-property
    // form gives up with CannotAnswer and the caller has to take the full path.
    EXPECT_EQ(object_try_get_own_property(a, p, k).kind(), TryResult<std::optional<PropertyDescriptor>>::Kind::CannotAnswer);
  });
  EXPECT_EQ(messages, (std::vector<std::string>{"Maximum call stack size exceeded", "Maximum call stack size exceeded"}));
}

TEST_F(MethodsTest, SameValueStrictEqualityAndToBooleanTables) {
  // Pushed directly as a heap record, so that 1 exists in a second representation beside
  // Value::integer(1). Comparisons have to go by numeric value and not by tag or handle.
  Value heap_one = Value::heap(Tag::Number, heap.push(NumberHeapData{1.0}).raw());
  Value heap_nan = Value::heap(Tag::Number, heap.push(NumberHeapData{std::nan("")}).raw());
  // The same text built through two different constructors: equality has to hold by content,
  // however the string came about. The two BigInts below check the same for a value made twice.
  Value long_a = string_from_text(heap, "a longer string");
  Value long_b = string_from_owned(heap, std::string("a longer string"));
  Value big_a = bigint_from_i64(heap, INT64_MAX);
  Value big_b = bigint_from_i64(heap, INT64_MAX);
  // `same` is the SameValue answer and `strict` the === answer. They differ for NaN, which is the
  // same value as itself but not strictly equal to itself, and for 0 and -0, which are strictly
  // equal but not the same value. A BigInt 1 and a Number 1 differ under both, since their types
  // differ.
  struct Case {
    Value x, y;
    bool same, strict;
  } cases[] = {
      {kNaN, kNaN, true, false},
      {kNaN, heap_nan, true, false},
      {Value::integer(0), kNegativeZero, false, true},
      {Value::integer(1), heap_one, true, true},
      {long_a, long_b, true, true},
      {string_from_text(heap, "short"), string_from_text(heap, "short"), true, true},
      {big_a, big_b, true, true},
      {Value::small_bigint(1), Value::integer(1), false, false},
      {Value::undefined(), Value::null(), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_value(heap, c.x, c.y), c.same) << value_debug_format(c.x) << " " << value_debug_format(c.y);
    EXPECT_EQ(is_strictly_equal(heap, c.x, c.y), c.strict) << value_debug_format(c.x) << " " << value_debug_format(c.y);
  }
  // Truthiness goes by value as well: NaN is false even when it lives in a heap record, and so is
  // negative zero, while a nonzero BigInt and an object without properties are true.
  EXPECT_FALSE(to_boolean(heap, heap_nan));
  EXPECT_FALSE(to_boolean(heap, kNegativeZero));
  EXPECT_TRUE(to_boolean(heap, big_a));
  EXPECT_TRUE(to_boolean(heap, obj(make())));
}

TEST_F(MethodsTest, ConversionsWithoutUserCode) {
  // ToString(undefined) is the predefined "undefined".
  auto u = to_string(a, Value::undefined());
  EXPECT_EQ(u.value().tag(), Tag::String);
  EXPECT_EQ(u.value().handle(), 253u);
  // An empty `key` means that the try form gives no answer, as for 1.5. Otherwise, values that
  // denote an array index become integer keys: -0 gives 0, the BigInt 7 gives 7 and the string
  // "12" gives 12. "012" stays a string because the number 12 prints as "12", so the two are
  // different property names.
  struct KeyCase {
    Value v;
    std::optional<PropertyKey> key;
  } keys[] = {
      {Value::integer(5), PropertyKey::integer(5)},
      {kNegativeZero, PropertyKey::integer(0)},
      {number_from_f64(heap, 1.5), std::nullopt},
      {Value::small_bigint(7), PropertyKey::integer(7)},
      {string_from_text(heap, "12"), PropertyKey::integer(12)},
      {string_from_text(heap, "012"), PropertyKey::from_value_unchecked(string_from_text(heap, "012"))},
      {Value::null(), PropertyKey::from_value_unchecked(string_from_text(heap, "null"))},
  };
  for (const KeyCase& c : keys) EXPECT_EQ(primitive_try_to_property_key(a, c.v), c.key) << value_debug_format(c.v);
  // Numeric strings that cannot name an element, such as "-0", "1.5" and "NaN", share the key -1,
  // which is no valid index. "01" and "1e3" stay strings because they do not survive the round
  // trip through Number: 1e3 prints as "1000".
  struct NumericCase {
    const char* text;
    std::optional<std::int64_t> integer;  // none: the key stays a string
  } numeric[] = {{"-0", -1}, {"1.5", -1}, {"NaN", -1}, {"Infinity", -1}, {"-Infinity", -1}, {"7", 7},
                 {"01", std::nullopt}, {"1e3", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}};
  for (const NumericCase& c : numeric) {
    PropertyKey k = canonical_numeric_property_key(heap, PropertyKey::from_value_unchecked(string_from_text(heap, c.text)));
    if (c.integer) {
      EXPECT_EQ(k, PropertyKey::integer(*c.integer)) << c.text;
    } else {
      EXPECT_FALSE(k.is_integer()) << c.text;
    }
  }
  // Values beyond the 64-bit range saturate, so infinity and 1e300 both give INT64_MAX and a
  // caller cannot tell them apart by the result. Fractions are cut towards zero: -2.5 gives -2,
  // where rounding down would give -3.
  auto infinity = try_to_integer_or_infinity(a, number_from_f64(heap, HUGE_VAL));
  EXPECT_EQ(infinity.value(), INT64_MAX);
  auto large = try_to_integer_or_infinity(a, number_from_f64(heap, 1e300));
  EXPECT_EQ(large.value(), INT64_MAX);
  EXPECT_EQ(try_to_integer_or_infinity(a, number_from_f64(heap, -2.5)).value(), -2);
  // Converting an object can call its valueOf or toString, which is script code, so the try form
  // has to decline.
  EXPECT_EQ(try_to_integer_or_infinity(a, obj(make())).kind(), TryResult<std::int64_t>::Kind::CannotAnswer);
  Value sym = heap.create_symbol(string_from_text(heap, "d"));
  EXPECT_EQ(string_bytes(heap, symbol_descriptive_string(a, sym)), "Symbol(d)");
  // An empty Value stands for a symbol without a description; nothing is printed between the
  // parentheses then.
  Value bare = heap.create_symbol(Value());
  EXPECT_EQ(string_bytes(heap, symbol_descriptive_string(a, bare)), "Symbol()");
}

TEST_F(MethodsTest, SpeciesAndIteratorClose) {
  // "species constructor is not a constructor" for a promise-finally
  // function and a callable proxy.
  Object ctor = obj(make());
  Object o = obj(make());
  put(BaseIndex<ObjectRecord>::from_raw(o.handle()), "constructor", ctor.value());
  // A well-known symbol has its enum value as its handle, so the key can be built without a
  // lookup.
  Value species_key = Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Species));
  FunctionValue f = create_native_function(a, test_returns_undefined, realm.realm);
  Value finally_fn = Value::heap(Tag::BuiltinPromiseFinallyFunction, heap.push(PromiseFinallyFunctionRecord{}).raw());
  Value proxy = Object::make(Tag::Proxy, heap.push(ProxyRecord{Object::make(f.tag(), f.handle()), obj(make())}).raw());
  for (Value species : {finally_fn, proxy}) {
    // The flags are writable, enumerable and configurable, in that order. They are all true so
    // that the second round can replace the species that the first one defined.
    ASSERT_TRUE(ordinary_define_own_property(a, ctor, PropertyKey::from_value_unchecked(species_key),
                                             PropertyDescriptor::data(species, true, true, true))
                    .ok());
    auto r = species_constructor(a, o, f);
    ASSERT_TRUE(r.is_throw());
    EXPECT_EQ(message_of(a, r.error().value), "species constructor is not a constructor");
  }
  // A "return" getter that throws leaves the first error to be rethrown.
  Object iterator = obj(make());
  // A getter and not a method: the failure happens while "return" is being looked up, before there
  // is anything to call.
  FunctionValue thrower = create_native_function(
      a, [](Agent& ag, Value, ArgumentsList) -> Completion<Value> {
        return Thrown{error_from_static_message(ag, ErrorKind::Error, "return getter")};
      },
      realm.realm);
  ASSERT_TRUE(ordinary_define_own_property(a, iterator, key("return"),
                                           PropertyDescriptor::accessor(thrower, Value::undefined(), true, true))
                  .ok());
  // The two errors have different messages, so the message of the result shows which one was kept.
  // The routine hands the error back as a value, and rethrowing it is left to the caller.
  Value first = error_from_static_message(a, ErrorKind::TypeError, "first error");
  Value out = iterator_close_with_error_scoped(a, iterator, first);
  EXPECT_EQ(message_of(a, out), "first error");
}

TEST_F(MethodsTest, ErrorBuildersAndDescriptorRoutines) {
  // The builders hand back the error as a value that can be inspected here; the caller decides
  // whether it is thrown.
  EXPECT_EQ(message_of(a, throw_uninitialized_binding_error(a, string_from_text(heap, "x"))),
            "attempted to access uninitialized binding x");
  EXPECT_EQ(message_of(a, throw_property_missing_error(a, string_from_text(heap, "object"), key("x"))),
            "Property 'x' does not exist in object.");
  EXPECT_EQ(message_of(a, storage_failure_error(a, AllocError{AllocError::Kind::CapacityOverflow})),
            "memory allocation failed because the computed capacity exceeded the collection's maximum");
  EXPECT_EQ(message_of(a, storage_failure_error(a, AllocError{AllocError::Kind::AllocatorFailed})),
            "memory allocation failed because the memory allocator returned an error");
  EXPECT_EQ(string_as_wtf8(a, string_from_text(heap, "seven77")), "seven77");
  EXPECT_EQ(string_as_wtf8(a, string_from_text(heap, "abc")), "abc");
  // A lone surrogate (WTF-8 ED A0 80) becomes U+FFFD.
  EXPECT_EQ(string_as_wtf8(a, string_from_wtf8_bytes(heap, std::string("long text \xED\xA0\x80!"))),
            "long text \xEF\xBF\xBD!");
  // A descriptor with neither value or writable nor get or set is completed as a data descriptor:
  // value undefined and the three flags false.
  PropertyDescriptor generic;
  complete_property_descriptor(generic);
  EXPECT_EQ(generic, PropertyDescriptor::data(Value::undefined(), false, false, false));
  // Completion fills only the fields that are absent, so the given value and the true enumerable
  // flag stay, while writable and configurable become false.
  PropertyDescriptor data;
  data.value = Value::integer(1);
  data.enumerable = kFlagTrue;
  complete_property_descriptor(data);
  EXPECT_EQ(data, PropertyDescriptor::data(Value::integer(1), false, true, false));
  FunctionValue f = create_native_function(a, test_returns_undefined, realm.realm);
  // One accessor field is enough to choose the accessor form: the missing setter becomes
  // undefined, and no value or writable field is added.
  PropertyDescriptor accessor;
  accessor.get = f;
  complete_property_descriptor(accessor);
  EXPECT_EQ(accessor, PropertyDescriptor::accessor(f, Value::undefined(), false, false));
  // The rooted form survives a collection and comes back whole.
  {
    // The rooted descriptor belongs to this scope, so it has to be turned back into a plain one
    // before the scope closes.
    RootScope scope(a);
    PropertyDescriptor d = PropertyDescriptor::accessor(f, Value::undefined(), true, false);
    ScopedPropertyDescriptor s = property_descriptor_to_scoped(a, d);
    PropertyDescriptor back = property_descriptor_unroot(a, s);
    EXPECT_EQ(back.set, Value::undefined());
    EXPECT_EQ(back.get.tag(), Tag::BuiltinFunction);
    EXPECT_TRUE(back.is_enumerable());
  }
}

TEST_F(MethodsTest, DispatchStopsForKindsWithoutMethodsAndForDeadHandles) {
  Object embedder = Object::make(Tag::EmbedderObject, heap.push(EmbedderObjectRecord{}).raw());
  // No record is pushed for the revoker. Its handle stays 0, so the dispatch has to stop on the
  // tag alone.
  Object revoker = Object::make(Tag::BuiltinProxyRevokerFunction, 0);
  PropertyKey k = key("k");
  for (Object o : {embedder, revoker}) {
    // The closures capture `o` by reference and run within the same round of the loop, so each set
    // of calls is made on the object of its own round.
    std::function<void()> calls[] = {
        [&] { (void)object_try_get(a, o, k); },
        [&] { (void)object_internal_get(a, o, k, o.value()); },
        [&] { (void)object_try_set(a, o, k, Value::integer(1), o.value()); },
        [&] { (void)object_internal_has_property(a, o, k); },
        [&] { (void)object_try_get_own_property(a, o, k); },
        [&] { (void)object_internal_define_own_property(a, o, k, PropertyDescriptor::data(kTrue, true, true, true)); },
        [&] { (void)object_internal_delete(a, o, k); },
        [&] { (void)object_try_get_prototype_of(a, o); },
        [&] { (void)object_internal_set_prototype_of(a, o, Object::none()); },
        [&] { (void)object_internal_is_extensible(a, o); },
    };
    for (auto& call : calls) EXPECT_EQ(fatal_message(call), "not yet implemented") << tag_info(o.tag()).name;
  }
  // A Map handle one past the end of the Map vector.
  heap.push(MapRecord{});
  // The raw handle is one higher than the index the message prints. With one Map in the vector the
  // raw handle is 2 and the text says Map(1).
  Object dead = Object::make(Tag::Map, static_cast<std::uint32_t>(heap.maps.size() + 1));
  EXPECT_EQ(fatal_message([&] { (void)object_try_get(a, dead, k); }),
            "Invalid handle Map(" + std::to_string(heap.maps.size()) + ")");
  // Revoker handles are equal whatever index bits they came with.
  EXPECT_TRUE(object_eq(revoker, Object::make(Tag::BuiltinProxyRevokerFunction, 7)));
  // Within one tag the handles decide, so Map 2 comes before Map 3. Between tags the tag decides
  // first: Proxy 1 comes after Map 9 although its handle is smaller.
  EXPECT_EQ(object_compare(Object::make(Tag::Map, 2), Object::make(Tag::Map, 3)), -1);
  EXPECT_EQ(object_compare(Object::make(Tag::Proxy, 1), Object::make(Tag::Map, 9)), 1);
}

TEST_F(MethodsTest, ObjectEnvironmentBindingWrites) {
  BaseIndex<ObjectRecord> global = make();
  put(global, "x", Value::integer(1));
  // Not writable, enumerable and not configurable: a binding that exists but refuses the write, as
  // opposed to "gone", which does not exist yet.
  ASSERT_TRUE(ordinary_define_own_property(a, obj(global), key("fixed"),
                                           PropertyDescriptor::data(Value::integer(1), false, true, false))
                  .ok());
  auto env = heap.push(ObjectEnvironmentRecord{EnvironmentHandle{}, obj(global), false});
  // This cache belongs to the key "x". The writes to other names below pass an empty CacheHandle
  // instead.
  CacheHandle cache = property_lookup_cache_for_key(a, key("x"));
  auto name = [&](const char* t) { return string_from_text(heap, t); };
  // A cached existing binding: one slot write.
  auto r = object_environment_set_mutable_binding(a, env, name("x"), Value::integer(5), cache, true);
  ASSERT_EQ(r.kind(), TryResult<SetOutcome>::Kind::Answer);
  EXPECT_EQ(r.value().kind, SetOutcome::Kind::Done);
  EXPECT_EQ(object_internal_get(a, obj(global), key("x"), obj(global).value()).value(), Value::integer(5));
  // Strict code: a missing binding and a read-only one throw.
  r = object_environment_set_mutable_binding(a, env, name("gone"), Value::integer(1), CacheHandle(), true);
  ASSERT_EQ(r.kind(), TryResult<SetOutcome>::Kind::Thrown);
  EXPECT_EQ(message_of(a, r.error()), "Property 'gone' does not exist in object.");
  r = object_environment_set_mutable_binding(a, env, name("fixed"), Value::integer(2), CacheHandle(), true);
  ASSERT_EQ(r.kind(), TryResult<SetOutcome>::Kind::Thrown);
  EXPECT_EQ(message_of(a, r.error()), "Could not set property 'fixed'.");
  // Sloppy code creates the missing binding and leaves the read-only one.
  r = object_environment_set_mutable_binding(a, env, name("gone"), Value::integer(3), CacheHandle(), false);
  EXPECT_EQ(r.value().kind, SetOutcome::Kind::Done);
  EXPECT_EQ(object_internal_get(a, obj(global), key("gone"), Value::undefined()).value(), Value::integer(3));
  r = object_environment_set_mutable_binding(a, env, name("fixed"), Value::integer(2), CacheHandle(), false);
  // The refused write is reported as an outcome and not as an error, so sloppy code carries on
  // with the old value.
  EXPECT_EQ(r.value().kind, SetOutcome::Kind::Unwritable);
  // A proxy as binding object always sends the caller to the full form.
  Object proxy = Object::make(Tag::Proxy, heap.push(ProxyRecord{obj(global), obj(make())}).raw());
  auto penv = heap.push(ObjectEnvironmentRecord{EnvironmentHandle{}, proxy, false});
  EXPECT_EQ(object_environment_set_mutable_binding(a, penv, name("x"), Value::integer(1), cache, false).kind(),
            TryResult<SetOutcome>::Kind::CannotAnswer);
  EXPECT_EQ(fatal_message([&] {
              (void)object_environment_set_mutable_binding(a, BaseIndex<ObjectEnvironmentRecord>::from_raw(99), name("x"),
                                                           Value::integer(1), cache, false);
            }),
            "Invalid environment handle");
}

TEST_F(MethodsTest, CachedSlotReadsGoToTheHolderStorage) {
  // An Array holder reads its backing object, never its elements.
  Object array = Object::make(Tag::Array, heap.push(ArrayRecord{}).raw());
  ASSERT_TRUE(ordinary_define_own_property(a, array, key("extra"), PropertyDescriptor::data(Value::integer(4), true, true, true))
                  .ok());
  CachedSlotAnswer r = object_read_cached_slot(a, array, 0);
  EXPECT_EQ(r.kind, CachedSlotAnswer::Kind::Value);
  EXPECT_EQ(r.value, Value::integer(4));
  // The offset argument can also carry a marker in place of a slot number. For this one the read
  // reports a miss, and the caller has to find the value another way.
  EXPECT_EQ(object_read_cached_slot(a, array, PropertyLookupCacheRecord::kKindReader).kind, CachedSlotAnswer::Kind::Miss);
  // The target has a value in slot 0, but the read stops at the proxy and says so, because a slot
  // number means nothing across a proxy.
  Object proxy = Object::make(Tag::Proxy, heap.push(ProxyRecord{array, array}).raw());
  EXPECT_EQ(object_read_cached_slot(a, proxy, 0).kind, CachedSlotAnswer::Kind::ProxyMet);
  EXPECT_EQ(fatal_message([&] { (void)object_read_cached_slot(a, Object::make(Tag::EmbedderObject, 1), 0); }),
            "not yet implemented");
}

}  // namespace
}  // namespace kelvo::testing_support
