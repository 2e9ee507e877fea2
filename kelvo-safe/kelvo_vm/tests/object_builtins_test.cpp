// The Object constructor's statics, the Object.prototype methods and
// DeletePropertyOrThrow, called as the intrinsic tables call them.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/object_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/map/map_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/prevent_extensions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

using testing_support::FullRealmTest;
namespace b = behaviours;

// The tests run builtins as plain C++ functions against the fixture's realm and get back a
// completion that holds either a value or a thrown error. Errors are compared as text from thrown:
// a number, a colon and the message, or "ok" when nothing was thrown. Several tests keep their
// calls in a table whose results are computed while the table is initialised, row by row, and the
// loop below only checks them. Setup must therefore come before such a table, and rows that share
// an object see what earlier rows did to it.
Object as_object(Value v) { return Object::make(v.tag(), v.handle()); }

// The agent, the heap and helpers such as object, put, str, thrown and own_keys come from the base
// fixture; this class adds the calling convention of the builtins and a few value makers.
class ObjectBuiltinsTest : public FullRealmTest {
 protected:
  // ArgumentsList is given a bare pointer and a length, so the arguments are first copied into a
  // vector that lives until f has returned. An empty brace list gives length zero, which is how
  // getPrototypeOf is called without an argument. A left-out this value is undefined.
  Completion<Value> call(PlainBehaviour f, std::initializer_list<Value> args, Value this_value = Value::undefined()) {
    std::vector<Value> list(args);
    return f(a, this_value, ArgumentsList(list.data(), list.size()));
  }
  // The enumerator's number is used directly as the symbol's heap handle, so no lookup in the
  // realm is needed. This holds only while the well-known symbols sit at the handles that their
  // enumerators give.
  Value symbol_iterator() { return Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Iterator)); }
  Value symbol_to_string_tag() {
    return Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::ToStringTag));
  }
  // {value: v} as a descriptor object.
  Value value_descriptor(Value v) {
    // The other fields are left absent, not set to false. CreateAndDefine depends on that to see
    // what a definition fills in by itself.
    Object d = object();
    put(d, "value", v);
    return d.value();
  }
  // A throw is recorded as a failure together with its error text, and the placeholder is returned
  // so that value() is not called on a completion that holds no value.
  std::string text_of(Completion<Value> c) {
    EXPECT_FALSE(c.is_throw()) << thrown(c);
    return c.is_throw() ? "<thrown>" : text(c.value());
  }
};

// Where conversion to a key calls this function, the text "3:key" proves that user code ran. Other
// tests need it only as a callable object, or as a getter whose call would be noticed.
Completion<Value> throw_range_error(Agent& agent, Value, ArgumentsList) {
  return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "key")};
}

// The leading 6 is the error kind and is part of each expectation; a RangeError from
// throw_range_error would show 3 instead. A row whose call does not throw yields "ok" and so fails
// under its own label.
TEST_F(ObjectBuiltinsTest, ErrorTextsNameTheValue) {
  Object target = object();
  Object props = object();
  // The usable descriptor comes first and the bad one second. An implementation that defined each
  // property as soon as it had read it would leave "a" on target before "b" throws, and the key
  // check after the loop would find it.
  put(props, "a", value_descriptor(Value::integer(1)));
  put(props, "b", Value::integer(5));
  // Some rows fix which argument is checked and when. create(x, null) gets past the prototype and
  // fails on the properties argument, since null does not count as absent there. setPrototypeOf(1,
  // undefined) shows that the prototype is checked before a primitive target is handed back,
  // because otherwise the call would succeed.
  struct Case {
    const char* what;
    Completion<Value> result;
    const char* error;
  } cases[] = {
      {"create(1)", call(&b::Object_create, {Value::integer(1)}), "6:1 is not an object or null"},
      {"create(undefined)", call(&b::Object_create, {Value::undefined()}), "6:undefined is not an object or null"},
      {"create(symbol)", call(&b::Object_create, {symbol_iterator()}),
       "6:Symbol(Symbol.iterator) is not an object or null"},
      {"create(x, null)", call(&b::Object_create, {object().value(), Value::null()}),
       "6:Argument cannot be converted into an object"},
      {"defineProperties(1)", call(&b::Object_defineProperties, {Value::integer(1), object().value()}),
       "6:1 is not an object"},
      {"defineProperties with b = 5", call(&b::Object_defineProperties, {target.value(), props.value()}),
       "6:Property descriptor must be an object, got '5'."},
      {"defineProperty(s)", call(&b::Object_defineProperty, {str("s"), str("k"), object().value()}),
       "6:s is not an object"},
      {"defineProperty with 5", call(&b::Object_defineProperty, {object().value(), str("k"), Value::integer(5)}),
       "6:Property descriptor must be an object"},
      {"getPrototypeOf(undefined)", call(&b::Object_getPrototypeOf, {}), "6:Argument cannot be converted into an object"},
      {"hasOwn(null)", call(&b::Object_hasOwn, {Value::null(), str("a")}),
       "6:Argument cannot be converted into an object"},
      {"setPrototypeOf(undefined, {})", call(&b::Object_setPrototypeOf, {Value::undefined(), object().value()}),
       "6:Argument cannot be converted into an object"},
      {"setPrototypeOf({}, 1)", call(&b::Object_setPrototypeOf, {object().value(), Value::integer(1)}),
       "6:1 is not an object or null"},
      {"setPrototypeOf(1, undefined)", call(&b::Object_setPrototypeOf, {Value::integer(1), Value::undefined()}),
       "6:undefined is not an object or null"},
      {"valueOf of null", call(&b::Object_prototype_valueOf, {}, Value::null()),
       "6:Argument cannot be converted into an object"},
  };
  for (const Case& c : cases) EXPECT_EQ(thrown(c.result), c.error) << c.what;
  // Every descriptor is validated before the first definition.
  EXPECT_EQ(own_keys(target), std::vector<std::string>{});
}

// One object runs through the whole test after the first check: "a" comes from create and 7 from
// defineProperty. The later expectations depend on both steps, so they cannot be reordered freely.
TEST_F(ObjectBuiltinsTest, CreateAndDefine) {
  // A null prototype argument is valid and ends up as no prototype object at all, which is why the
  // check asks for is_none instead of comparing with a null value.
  auto bare = call(&b::Object_create, {Value::null()});
  ASSERT_FALSE(bare.is_throw());
  EXPECT_TRUE(object_internal_prototype(a, as_object(bare.value())).is_none());

  Object props = object();
  put(props, "a", value_descriptor(Value::integer(1)));
  // The final false makes "hidden" non-enumerable on props. create takes descriptors only from
  // enumerable own properties, so the new object gets "a" alone, although the descriptor held by
  // "hidden" is well formed.
  put(props, "hidden", value_descriptor(Value::integer(2)), false);
  auto made = call(&b::Object_create, {object_prototype().value(), props.value()});
  ASSERT_FALSE(made.is_throw()) << thrown(made);
  Object o = as_object(made.value());
  EXPECT_EQ(own_keys(o), std::vector<std::string>{"a"});
  EXPECT_EQ(get_value(o, "a"), Value::integer(1));

  // defineProperty answers the object; absent fields default to false.
  auto defined = call(&b::Object_defineProperty, {o.value(), Value::integer(7), value_descriptor(Value::integer(3))});
  ASSERT_FALSE(defined.is_throw()) << thrown(defined);
  EXPECT_EQ(defined.value(), o.value());
  // The property is read through the internal method, so that its value and all three attributes
  // are compared at once. The integer 7 passed as an argument must have become the integer key 7.
  auto d = object_internal_get_own_property(a, o, PropertyKey::integer(7));
  ASSERT_TRUE(!d.is_throw() && d.value());
  EXPECT_EQ(*d.value(), PropertyDescriptor::data(Value::integer(3), false, false, false));
  // Property 7 is now neither writable nor configurable, so changing 3 to 4 is refused and the
  // static function turns the refusal into an error. Passing 3 again would prove nothing, since
  // the standard accepts a redefinition that changes nothing.
  EXPECT_EQ(thrown(call(&b::Object_defineProperty, {o.value(), Value::integer(7), value_descriptor(Value::integer(4))})),
            "6:Failed to defined property on object");

  // The descriptor objects and undefined for an absent key.
  auto described = call(&b::Object_getOwnPropertyDescriptor, {o.value(), str("a")});
  ASSERT_FALSE(described.is_throw());
  // The order of the fields is checked as well as their presence, because scripts can see it when
  // they enumerate the descriptor object.
  EXPECT_EQ(own_keys(as_object(described.value())),
            (std::vector<std::string>{"value", "writable", "enumerable", "configurable"}));
  auto absent = call(&b::Object_getOwnPropertyDescriptor, {o.value(), str("zz")});
  ASSERT_FALSE(absent.is_throw());
  EXPECT_TRUE(absent.value().is_undefined());
  auto all = call(&b::Object_getOwnPropertyDescriptors, {o.value()});
  ASSERT_FALSE(all.is_throw());
  // Integer keys are listed before string keys whatever their age, so 7 precedes "a" although "a"
  // was defined first.
  EXPECT_EQ(own_keys(as_object(all.value())), (std::vector<std::string>{"7", "a"}));
}

// Results are read back through ordinary property reads on the returned arrays, so their length
// and their elements are both checked.
TEST_F(ObjectBuiltinsTest, OwnKeyListsAndPrototypes) {
  Value elements[2] = {Value::integer(1), Value::integer(2)};
  Value array = create_array_from_list(a, elements);
  auto names = call(&b::Object_getOwnPropertyNames, {array});
  ASSERT_FALSE(names.is_throw());
  Object list = as_object(names.value());
  // Two elements and "length" make three names. Index keys have to be turned into strings on the
  // way out, which is why entry 1 is tested with is_string and not only by its text.
  EXPECT_EQ(get_value(list, "length"), Value::integer(3));
  EXPECT_EQ(text(get_value(list, "0")), "0");
  EXPECT_TRUE(get_value(list, "1").is_string());
  EXPECT_EQ(text(get_value(list, "2")), "length");

  Object o = object();
  put(o, "a", Value::integer(1));
  // The object now has one string key and one symbol key. The expected length of 1 therefore shows
  // that "a" was left out of the symbol list, not merely that the symbol was found.
  ASSERT_TRUE(ordinary_define_own_property(a, o, PropertyKey::from_value_unchecked(symbol_iterator()),
                                           PropertyDescriptor::data(Value::integer(1), true, true, true))
                  .ok());
  auto symbols = call(&b::Object_getOwnPropertySymbols, {o.value()});
  ASSERT_FALSE(symbols.is_throw());
  EXPECT_EQ(get_value(as_object(symbols.value()), "length"), Value::integer(1));
  EXPECT_EQ(get_value(as_object(symbols.value()), "0"), symbol_iterator());

  // A number is converted rather than refused, so the answer is the prototype that property
  // lookups on the number itself would use. Undefined has no such conversion and throws.
  auto number_proto = call(&b::Object_getPrototypeOf, {Value::integer(1)});
  ASSERT_FALSE(number_proto.is_throw());
  EXPECT_EQ(number_proto.value(), primitive_prototype(a, Value::integer(1)).value());

  // A cycle is refused; a primitive comes back unchanged.
  Object parent = object();
  // The child already inherits from parent, so giving parent the child as its prototype would
  // close a loop that a prototype walk could never leave.
  Object child = object(parent);
  EXPECT_EQ(thrown(call(&b::Object_setPrototypeOf, {parent.value(), child.value()})), "6:Could not set prototype");
  // Null is used because it passes the check on the prototype argument; the call then reaches the
  // step that returns a primitive target as it is.
  auto unchanged = call(&b::Object_setPrototypeOf, {Value::integer(1), Value::null()});
  ASSERT_FALSE(unchanged.is_throw());
  EXPECT_EQ(unchanged.value(), Value::integer(1));
  auto cleared = call(&b::Object_setPrototypeOf, {child.value(), Value::null()});
  ASSERT_FALSE(cleared.is_throw());
  EXPECT_TRUE(object_internal_prototype(a, child).is_none());
}

TEST_F(ObjectBuiltinsTest, ConstructorIsAndTests) {
  std::vector<Value> five = {Value::integer(5)};
  // The constructor takes one parameter more than the other builtins, so it does not fit call and
  // is invoked directly. An argument of 5 gives a wrapper object, while an empty list gives an
  // ordinary object that inherits from Object.prototype.
  auto wrapped = b::Object_constructor(a, Value::undefined(), ArgumentsList(five.data(), 1), Object::none());
  ASSERT_FALSE(wrapped.is_throw());
  EXPECT_EQ(wrapped.value().tag(), Tag::PrimitiveObject);
  auto plain = b::Object_constructor(a, Value::undefined(), ArgumentsList(), Object::none());
  ASSERT_FALSE(plain.is_throw());
  EXPECT_EQ(plain.value().tag(), Tag::Object);
  EXPECT_TRUE(object_eq(object_internal_prototype(a, as_object(plain.value())), object_prototype()));

  // Object.is differs from strict equality in the first two rows: NaN equals itself, and 0 differs
  // from -0. Primitives count as frozen, sealed and not extensible. An empty object has no
  // property that could break the frozen or sealed test, so its being extensible is what makes
  // both answers false. In the hasOwn row, index 1 lies inside the two characters of "ab".
  struct Case {
    const char* what;
    Completion<Value> result;
    bool answer;
  } cases[] = {
      {"is NaN NaN", call(&b::Object_is, {number_from_f64(heap, std::nan("")), number_from_f64(heap, std::nan(""))}), true},
      {"is 0 -0", call(&b::Object_is, {Value::integer(0), number_from_f64(heap, -0.0)}), false},
      {"is texts", call(&b::Object_is, {str("ab"), str("ab")}), true},
      {"isExtensible(1)", call(&b::Object_isExtensible, {Value::integer(1)}), false},
      {"isExtensible({})", call(&b::Object_isExtensible, {object().value()}), true},
      {"isFrozen(1)", call(&b::Object_isFrozen, {Value::integer(1)}), true},
      {"isSealed(1)", call(&b::Object_isSealed, {Value::integer(1)}), true},
      {"isFrozen({})", call(&b::Object_isFrozen, {object().value()}), false},
      {"isSealed({})", call(&b::Object_isSealed, {object().value()}), false},
      {"hasOwn of a string", call(&b::Object_hasOwn, {str("ab"), Value::integer(1)}), true},
      {"hasOwn inherited", call(&b::Object_hasOwn, {object().value(), str("toString")}), false},
  };
  // A throwing row ends the test here, before value() is read from a completion that has none.
  for (Case& c : cases) {
    ASSERT_FALSE(c.result.is_throw()) << c.what << " " << thrown(c.result);
    EXPECT_EQ(c.result.value(), Value::boolean(c.answer)) << c.what;
  }
}

// The plain rows must run while no string tag has been put on Object.prototype, so the step that
// adds one stands at the end.
TEST_F(ObjectBuiltinsTest, ToStringTags) {
  Value error = error_from_static_message(a, ErrorKind::Error, "e");
  Value elements[1] = {Value::integer(1)};
  auto wrapper = to_object(a, Value::boolean(true));
  ASSERT_FALSE(wrapper.is_throw());
  // This table holds only inputs, and the calls happen in the loop. Numbers appear both as an
  // integer value and as one made from a double, and both must give the same tag. By the standard
  // the symbol row gets its text from the tag property on Symbol.prototype, not from a built-in
  // tag as the Boolean and String rows do.
  struct Case {
    Value this_value;
    const char* tag;
  } cases[] = {
      {Value::undefined(), "[object Undefined]"}, {Value::null(), "[object Null]"},
      {Value::boolean(true), "[object Boolean]"}, {str("s"), "[object String]"},
      {Value::integer(1), "[object Number]"},     {number_from_f64(heap, 1.5), "[object Number]"},
      {object().value(), "[object Object]"},      {create_array_from_list(a, elements), "[object Array]"},
      {native(&throw_range_error).value(), "[object Function]"},
      {error, "[object Error]"},                  {wrapper.value().value(), "[object Boolean]"},
      {symbol_iterator(), "[object Symbol]"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(call(&b::Object_prototype_toString, {}, c.this_value)), c.tag) << c.tag;

  // A string tag replaces the built-in one. The same property is then redefined as 5, which is
  // possible because it was made configurable; a tag that is not a string is ignored, so the text
  // falls back to "Object".
  Object tagged = object();
  PropertyKey tag_key = PropertyKey::from_value_unchecked(symbol_to_string_tag());
  ASSERT_TRUE(ordinary_define_own_property(a, tagged, tag_key, PropertyDescriptor::data(str("X"), true, true, true)).ok());
  EXPECT_EQ(text_of(call(&b::Object_prototype_toString, {}, tagged.value())), "[object X]");
  ASSERT_TRUE(
      ordinary_define_own_property(a, tagged, tag_key, PropertyDescriptor::data(Value::integer(5), true, true, true)).ok());
  EXPECT_EQ(text_of(call(&b::Object_prototype_toString, {}, tagged.value())), "[object Object]");
  // A tag on Object.prototype is read for other objects, never for undefined.
  ASSERT_TRUE(ordinary_define_own_property(a, object_prototype(), tag_key,
                                           PropertyDescriptor::data(str("P"), true, true, true))
                  .ok());
  // The number 1 gave "[object Number]" above and now gives "[object P]", because its lookup goes
  // through Number.prototype to Object.prototype. Undefined is answered before there is an object
  // to look anything up on.
  EXPECT_EQ(text_of(call(&b::Object_prototype_toString, {}, object().value())), "[object P]");
  EXPECT_EQ(text_of(call(&b::Object_prototype_toString, {}, Value::integer(1))), "[object P]");
  EXPECT_EQ(text_of(call(&b::Object_prototype_toString, {}, Value::undefined())), "[object Undefined]");
}

TEST_F(ObjectBuiltinsTest, PrototypeMethodsConvertInOrder) {
  // hasOwnProperty converts its argument before the this value.
  Object key = object();
  // Both inputs are bad here: the key's toString throws kind 3, and the undefined this value would
  // throw kind 6. Seeing 3 proves which conversion came first. The local variable also hides the
  // fixture's key helper for the rest of this test.
  put(key, "toString", native(&throw_range_error).value());
  EXPECT_EQ(thrown(call(&b::Object_prototype_hasOwnProperty, {key.value()}, Value::undefined())), "3:key");
  // With a key that converts without trouble, the call gets as far as the this value and fails
  // there.
  EXPECT_EQ(thrown(call(&b::Object_prototype_hasOwnProperty, {str("a")}, Value::undefined())),
            "6:Argument cannot be converted into an object");

  Object base = object();
  // An unnamed object sits between child and base, so isPrototypeOf has to walk two steps to find
  // base; looking at the direct prototype alone would answer false.
  Object child = object(object(base));
  Object o = object();
  put(o, "shown", Value::integer(1));
  put(o, "hidden", Value::integer(1), false);
  // isPrototypeOf starts from the argument's prototype and not from the argument, so an object is
  // not its own prototype. In the last row the argument is a primitive, which settles the answer
  // as false before the undefined this value is converted; no error arises.
  struct Case {
    const char* what;
    Completion<Value> result;
    bool answer;
  } cases[] = {
      {"hasOwnProperty", call(&b::Object_prototype_hasOwnProperty, {str("shown")}, o.value()), true},
      {"hasOwnProperty inherited", call(&b::Object_prototype_hasOwnProperty, {str("toString")}, o.value()), false},
      {"hasOwnProperty of a string", call(&b::Object_prototype_hasOwnProperty, {str("length")}, str("ab")), true},
      {"propertyIsEnumerable", call(&b::Object_prototype_propertyIsEnumerable, {str("shown")}, o.value()), true},
      {"propertyIsEnumerable hidden", call(&b::Object_prototype_propertyIsEnumerable, {str("hidden")}, o.value()), false},
      {"propertyIsEnumerable absent", call(&b::Object_prototype_propertyIsEnumerable, {str("x")}, o.value()), false},
      {"isPrototypeOf chain", call(&b::Object_prototype_isPrototypeOf, {child.value()}, base.value()), true},
      {"isPrototypeOf self", call(&b::Object_prototype_isPrototypeOf, {base.value()}, base.value()), false},
      {"isPrototypeOf unrelated", call(&b::Object_prototype_isPrototypeOf, {o.value()}, base.value()), false},
      {"isPrototypeOf a primitive, undefined this",
       call(&b::Object_prototype_isPrototypeOf, {Value::integer(1)}, Value::undefined()), false},
  };
  for (Case& c : cases) {
    ASSERT_FALSE(c.result.is_throw()) << c.what << " " << thrown(c.result);
    EXPECT_EQ(c.result.value(), Value::boolean(c.answer)) << c.what;
  }
  // With an object as the argument the early answer no longer applies, so the same undefined this
  // value is now converted and throws.
  EXPECT_EQ(thrown(call(&b::Object_prototype_isPrototypeOf, {o.value()}, Value::undefined())),
            "6:Argument cannot be converted into an object");
  // valueOf returns the converted this value, so a number comes back as a wrapper object and not
  // as the primitive.
  auto boxed = call(&b::Object_prototype_valueOf, {}, Value::integer(1));
  ASSERT_FALSE(boxed.is_throw());
  EXPECT_EQ(boxed.value().tag(), Tag::PrimitiveObject);
}

TEST_F(ObjectBuiltinsTest, DeletePropertyOrThrowRefusesOnlyNonConfigurableProperties) {
  Object o = object();
  put(o, "open", Value::integer(1));
  // The flags of data stand for writable, enumerable and configurable, in that order, so only the
  // last one can block the deletion. ok and value are separate questions: whether the call itself
  // worked, and whether the definition was accepted.
  AllocResult<bool> fixed =
      ordinary_define_own_property(a, o, key("fixed"), PropertyDescriptor::data(Value::integer(2), true, true, false));
  ASSERT_TRUE(fixed.ok() && fixed.value());
  EXPECT_EQ(thrown(delete_property_or_throw(a, o, key("open"))), "ok");
  // Deleting a key that does not exist counts as success, so the caller cannot tell it from a real
  // deletion.
  EXPECT_EQ(thrown(delete_property_or_throw(a, o, key("absent"))), "ok");
  EXPECT_EQ(thrown(delete_property_or_throw(a, o, key("fixed"))), "6:Failed to delete property");
  EXPECT_EQ(own_keys(o), std::vector<std::string>{"fixed"});
}

// Every kind with a record keeps its extensibility on a backing object made
// on demand; typed arrays that can change length refuse.
TEST_F(ObjectBuiltinsTest, PreventExtensionsOverKinds) {
  Value list[2] = {Value::integer(1), Value::integer(2)};
  Object array = as_object(create_array_from_list(a, list));
  Object map = heap_create_map(heap, MapRecord{});
  Object function = as_object(native(&throw_range_error).value());
  // Makes a Uint8Array at offset 0 over a buffer of 8 bytes. A resizable buffer may grow to 16
  // bytes. A tracking view gets no length and follows the buffer, while the others get 8 elements
  // of one byte each and fill it exactly.
  auto typed = [&](bool resizable, bool tracking) {
    auto block = array_buffer_allocate(a, 8);
    // A fatal assertion returns without a value, which a lambda that returns an Object does not
    // allow, so a failed allocation is recorded with the non-fatal form.
    EXPECT_FALSE(block.is_throw());
    Object buffer = heap_create_array_buffer(
        heap, ArrayBufferRecord{std::move(block).value(), resizable ? 16 : kArrayBufferFixedLength, BackingSlot()});
    Object t = heap_create_typed_array(heap, Tag::Uint8Array);
    typed_array_initialize(a, t, buffer, 0, tracking ? std::nullopt : std::optional<std::uint64_t>(8));
    return t;
  };
  // The rows only make the objects; the loop changes them. A view of fixed length over a resizable
  // buffer is refused as well, because shrinking the buffer could take elements away from it.
  struct Case {
    const char* what;
    Object o;
    bool answer;
  } cases[] = {
      {"plain object", object(), true},       {"array", array, true},
      {"function", function, true},           {"map", map, true},
      {"array iterator", heap_create_array_iterator(heap, array, IterationKind::Values), true},
      {"fixed typed array", typed(false, false), true},
      {"typed array over a resizable buffer", typed(true, false), false},
      {"length-tracking typed array", typed(true, true), false},
  };
  for (const Case& c : cases) {
    // The internal operation reports a refusal as false and does not throw. Turning false into an
    // error is left to the static functions checked after the loop.
    auto r = object_prevent_extensions(a, c.o);
    ASSERT_FALSE(r.is_throw()) << c.what;
    EXPECT_EQ(r.value(), c.answer) << c.what;
    // Success must make the object non-extensible and a refusal must leave it extensible, so this
    // answer is the opposite of the previous one.
    auto extensible = object_internal_is_extensible(a, c.o);
    ASSERT_FALSE(extensible.is_throw()) << c.what;
    EXPECT_EQ(extensible.value(), !c.answer) << c.what;
    // Plain objects are skipped, since the question of a separate backing object concerns the
    // other kinds. For those, a refused call must not leave one behind.
    if (c.o.tag() != Tag::Object) {
      EXPECT_EQ(object_get_backing_object(a, c.o).has_value(), c.answer) << c.what;
    }
  }
  EXPECT_EQ(thrown(call(&b::Object_preventExtensions, {typed(true, false).value()})),
            "6:Could not prevent extensions");
  EXPECT_EQ(thrown(call(&b::Object_freeze, {typed(true, true).value()})), "6:Could not freeze object");
}

// Descriptors of plain data answer without user code; a getter field or a
// proxy leaves the question to the full form.
TEST_F(ObjectBuiltinsTest, TryToPropertyDescriptor) {
  // The mere presence of "get" makes this an accessor descriptor, even with undefined as its
  // value. Together with the data field "writable" it is contradictory.
  Object over = object();
  put(over, "get", Value::undefined());
  put(over, "writable", Value::boolean(true));
  // Reading "value" would run a function that throws. The expected kind is CannotAnswer and not
  // Thrown, which shows that the attempt stopped without calling the getter.
  Object with_getter = object();
  put_getter(with_getter, "value", native(&throw_range_error));
  Object plain = object();
  put(plain, "value", Value::integer(3));
  // The field holds the number 1, not a boolean, so the result also shows that flags are converted
  // by truthiness.
  put(plain, "enumerable", Value::integer(1));
  using K = TryResult<PropertyDescriptor>::Kind;
  auto r = try_to_property_descriptor(a, plain.value());
  ASSERT_EQ(r.kind(), K::Answer);
  EXPECT_EQ(r.value().value, Value::integer(3));
  EXPECT_EQ(r.value().enumerable, kFlagTrue);
  // Fields the object lacks stay absent and do not become false. A later definition needs the
  // difference, since an absent field leaves an existing attribute alone.
  EXPECT_FALSE(r.value().has_writable() || r.value().has_configurable() || r.value().has_get());
  EXPECT_EQ(try_to_property_descriptor(a, with_getter.value()).kind(), K::CannotAnswer);
  auto over_defined = try_to_property_descriptor(a, over.value());
  ASSERT_EQ(over_defined.kind(), K::Thrown);
  // The attempt hands back the bare error value, so it is wrapped in a throw completion again
  // before thrown can turn it into text.
  EXPECT_EQ(thrown(Completion<Value>(Thrown{over_defined.error()})), "6:Over-defined property descriptor");
  auto primitive = try_to_property_descriptor(a, Value::integer(5));
  ASSERT_EQ(primitive.kind(), K::Thrown);
  EXPECT_EQ(thrown(Completion<Value>(Thrown{primitive.error()})), "6:Property descriptor must be an object");
}

}  // namespace
}  // namespace kelvo
