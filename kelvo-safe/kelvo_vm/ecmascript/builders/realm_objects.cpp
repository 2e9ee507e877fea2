// The objects realm creation builds from its own lists, and the fixed order
// in which every reserved intrinsic record is filled.
#include "kelvo-safe/kelvo_vm/ecmascript/builders/builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builders/intrinsic_table.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"

namespace kelvo {

namespace {

using namespace table;
namespace b = behaviours;
using F = IntrinsicFunction;
using O = IntrinsicObject;
using W = WellKnownSymbol;

// --- Property lists ----------------------------------------------------------------

constexpr Row kGlobalFunctions[] = {
    intrinsic(key("eval"), F::GlobalEval, 1, &b::eval),
    intrinsic(key("isFinite"), F::GlobalIsFinite, 1, &b::isFinite),
    intrinsic(key("isNaN"), F::GlobalIsNaN, 1, &b::isNaN),
    intrinsic(key("parseFloat"), F::GlobalParseFloat, 1, &b::parseFloat),
    intrinsic(key("parseInt"), F::GlobalParseInt, 2, &b::parseInt),
    intrinsic(key("decodeURI"), F::GlobalDecodeURI, 1, &b::decodeURI),
    intrinsic(key("decodeURIComponent"), F::GlobalDecodeURIComponent, 1, &b::decodeURIComponent),
    intrinsic(key("encodeURI"), F::GlobalEncodeURI, 1, &b::encodeURI),
    intrinsic(key("encodeURIComponent"), F::GlobalEncodeURIComponent, 1, &b::encodeURIComponent),
    intrinsic(key("escape"), F::GlobalEscape, 1, &b::escape),
    intrinsic(key("unescape"), F::GlobalUnescape, 1, &b::unescape),
};

// The two row forms here matter to later edits. A function row carries just the number of a
// function whose record is filled elsewhere, as Object is by build_object_constructor, while an
// intrinsic row brings a number together with a length and a behaviour. toString has a number of
// its own, so other code can name this function as F::ObjectPrototype_toString.
constexpr Row kObjectPrototype[] = {
    function(key("constructor"), F::Object),
    method(key("hasOwnProperty"), 1, &b::Object_prototype_hasOwnProperty),
    method(key("isPrototypeOf"), 1, &b::Object_prototype_isPrototypeOf),
    method(key("propertyIsEnumerable"), 1, &b::Object_prototype_propertyIsEnumerable),
    method(key("toLocaleString"), 0, &b::Object_prototype_toLocaleString),
    intrinsic(key("toString"), F::ObjectPrototype_toString, 0, &b::Object_prototype_toString),
    method(key("valueOf"), 0, &b::Object_prototype_valueOf),
};

// These rows go onto the backing object, not onto the wrapper that scripts see as
// Boolean.prototype. set_boolean_prototype joins the two afterwards.
constexpr Row kBooleanPrototype[] = {
    function(key("constructor"), F::Boolean),
    method(key("toString"), 0, &b::Boolean_prototype_toString),
    method(key("valueOf"), 0, &b::Boolean_prototype_valueOf),
};

// Symbol.toPrimitive runs the same behaviour as valueOf but is a row of its own with length 1 and
// the read-only code Fixed. A getter row spells out its function name with the "get " prefix,
// because that name differs from the property key.
constexpr Row kSymbolPrototype[] = {
    function(key("constructor"), F::Symbol),
    getter(key("description"), "get description", &b::get_Symbol_prototype_description),
    method(key("toString"), 0, &b::Symbol_prototype_toString),
    method(key("valueOf"), 0, &b::Symbol_prototype_valueOf),
    method(sym(W::ToPrimitive), 1, &b::Symbol_prototype_valueOf, C::Fixed),
    text(sym(W::ToStringTag), "Symbol", C::Fixed),
};

// C::Method on the message and name rows is just the attribute code: writable and configurable but
// not enumerable. It does not make the values functions.
constexpr Row kErrorPrototype[] = {
    function(key("constructor"), F::Error),
    text(key("message"), "", C::Method),
    text(key("name"), "Error", C::Method),
    method(key("toString"), 0, &b::Error_prototype_toString),
};

// One argument yields three things that must agree: the array name, the constructor number and the
// name text. EvalError gives kEvalErrorPrototype, F::EvalError and "EvalError". There is no
// toString row, since the steps below give these objects ErrorPrototype as their prototype and the
// method is inherited from there.
#define QW_NATIVE_ERROR_PROTOTYPE(Name)                   \
  constexpr Row k##Name##Prototype[] = {                  \
      function(key("constructor"), F::Name),              \
      text(key("message"), "", C::Method),                \
      text(key("name"), #Name, C::Method),                \
  };
// The argument must be spelled exactly like an IntrinsicFunction enumerator, or the expansion does
// not compile. AggregateError shares the row layout, but its constructor is built by a separate
// step from the other six.
QW_NATIVE_ERROR_PROTOTYPE(EvalError)
QW_NATIVE_ERROR_PROTOTYPE(RangeError)
QW_NATIVE_ERROR_PROTOTYPE(ReferenceError)
QW_NATIVE_ERROR_PROTOTYPE(SyntaxError)
QW_NATIVE_ERROR_PROTOTYPE(TypeError)
QW_NATIVE_ERROR_PROTOTYPE(URIError)
QW_NATIVE_ERROR_PROTOTYPE(AggregateError)
#undef QW_NATIVE_ERROR_PROTOTYPE

constexpr Row kNumberPrototype[] = {
    function(key("constructor"), F::Number),
    method(key("toExponential"), 1, &b::Number_prototype_toExponential),
    method(key("toFixed"), 1, &b::Number_prototype_toFixed),
    method(key("toLocaleString"), 0, &b::Number_prototype_toLocaleString),
    method(key("toPrecision"), 1, &b::Number_prototype_toPrecision),
    method(key("toString"), 1, &b::Number_prototype_toString),
    method(key("valueOf"), 0, &b::Number_prototype_valueOf),
};

// Unlike Boolean and Number, BigInt has no backing object in the steps: these rows are built
// straight into O::BigIntPrototype, as the Symbol rows are into O::SymbolPrototype.
constexpr Row kBigIntPrototype[] = {
    function(key("constructor"), F::BigInt),
    method(key("toLocaleString"), 0, &b::BigInt_prototype_toLocaleString),
    method(key("toString"), 0, &b::BigInt_prototype_toString),
    method(key("valueOf"), 0, &b::BigInt_prototype_valueOf),
    text(sym(W::ToStringTag), "BigInt", C::Fixed),
};

// There is no Symbol.iterator row here. The object is built on IteratorPrototype, whose
// Symbol.iterator method returns the receiver, so string iterators are iterable by inheritance.
// The same holds for the other iterator prototypes built on it below.
constexpr Row kStringIteratorPrototype[] = {
    method(key("next"), 0, &b::StringIteratorPrototype_next),
    text(sym(W::ToStringTag), "String Iterator", C::Fixed),
};

// exec is an intrinsic row, so its function has a fixed number that other code can refer to,
// whereas test and the symbol methods are reachable just as properties. The flag properties are
// getters without a setter and live on the prototype, not on the single RegExp object.
constexpr Row kRegExpPrototype[] = {
    function(key("constructor"), F::RegExp),
    intrinsic(key("exec"), F::RegExpPrototype_exec, 1, &b::RegExp_prototype_exec),
    getter(key("dotAll"), "get dotAll", &b::get_RegExp_prototype_dotAll),
    getter(key("flags"), "get flags", &b::get_RegExp_prototype_flags),
    getter(key("global"), "get global", &b::get_RegExp_prototype_global),
    getter(key("hasIndices"), "get hasIndices", &b::get_RegExp_prototype_hasIndices),
    getter(key("ignoreCase"), "get ignoreCase", &b::get_RegExp_prototype_ignoreCase),
    getter(key("source"), "get source", &b::get_RegExp_prototype_source),
    getter(key("sticky"), "get sticky", &b::get_RegExp_prototype_sticky),
    method(key("test"), 1, &b::RegExp_prototype_test),
    method(key("toString"), 0, &b::RegExp_prototype_toString),
    getter(key("unicode"), "get unicode", &b::get_RegExp_prototype_unicode),
    getter(key("unicodeSets"), "get unicodeSets", &b::get_RegExp_prototype_unicodeSets),
    method(sym(W::Match), 1, &b::RegExp_prototype_Symbol_match),
    method(sym(W::MatchAll), 1, &b::RegExp_prototype_Symbol_matchAll),
    getter(key("multiline"), "get multiline", &b::get_RegExp_prototype_multiline),
    method(sym(W::Replace), 2, &b::RegExp_prototype_Symbol_replace),
    method(sym(W::Search), 1, &b::RegExp_prototype_Symbol_search),
    method(sym(W::Split), 2, &b::RegExp_prototype_Symbol_split),
    method(key("compile"), 2, &b::RegExp_prototype_compile),
};
// The count is 10 getters, 8 methods, the constructor link and exec, which makes 20. Adding or
// dropping a row stops the build until this number is changed with it.
static_assert(std::size(kRegExpPrototype) == 20);

constexpr Row kRegExpStringIteratorPrototype[] = {
    method(key("next"), 0, &b::RegExpStringIteratorPrototype_next),
    text(sym(W::ToStringTag), "RegExp String Iterator", C::Fixed),
};

// next is an intrinsic row here, while the string, RegExp, map and set iterators use a plain
// method row, so this function can be named by number as F::ArrayIteratorPrototype_next.
constexpr Row kArrayIteratorPrototype[] = {
    intrinsic(key("next"), F::ArrayIteratorPrototype_next, 0, &b::ArrayIteratorPrototype_next),
    text(sym(W::ToStringTag), "Array Iterator", C::Fixed),
};

// entries is filled by its intrinsic row, and the Symbol.iterator row links to the same number.
// Both keys therefore hold one function object, as ECMAScript requires. A second method row would
// create a distinct function and break that identity.
constexpr Row kMapPrototype[] = {
    method(key("clear"), 0, &b::Map_prototype_clear),
    function(key("constructor"), F::Map),
    method(key("delete"), 1, &b::Map_prototype_delete),
    intrinsic(key("entries"), F::MapPrototype_entries, 0, &b::Map_prototype_entries),
    method(key("forEach"), 1, &b::Map_prototype_forEach),
    method(key("get"), 1, &b::Map_prototype_get),
    method(key("has"), 1, &b::Map_prototype_has),
    method(key("keys"), 0, &b::Map_prototype_keys),
    method(key("set"), 2, &b::Map_prototype_set),
    getter(key("size"), "get size", &b::get_Map_prototype_size),
    method(key("values"), 0, &b::Map_prototype_values),
    function(sym(W::Iterator), F::MapPrototype_entries),
    text(sym(W::ToStringTag), "Map", C::Fixed),
};

constexpr Row kMapIteratorPrototype[] = {
    method(key("next"), 0, &b::MapIteratorPrototype_next),
    text(sym(W::ToStringTag), "Map Iterator", C::Fixed),
};

// keys, values and Symbol.iterator share the single function F::SetPrototype_values. The keys row
// comes before the intrinsic row that fills it, which works because a function row needs the
// reserved number and not a finished record. Keep exactly one intrinsic row for that number and
// make further aliases function rows.
constexpr Row kSetPrototype[] = {
    method(key("add"), 1, &b::Set_prototype_add),
    method(key("clear"), 0, &b::Set_prototype_clear),
    function(key("constructor"), F::Set),
    method(key("delete"), 1, &b::Set_prototype_delete),
    method(key("entries"), 0, &b::Set_prototype_entries),
    method(key("forEach"), 1, &b::Set_prototype_forEach),
    method(key("has"), 1, &b::Set_prototype_has),
    function(key("keys"), F::SetPrototype_values),
    getter(key("size"), "get size", &b::get_Set_prototype_size),
    intrinsic(key("values"), F::SetPrototype_values, 0, &b::Set_prototype_values),
    function(sym(W::Iterator), F::SetPrototype_values),
    text(sym(W::ToStringTag), "Set", C::Fixed),
};

constexpr Row kSetIteratorPrototype[] = {
    method(key("next"), 0, &b::SetIteratorPrototype_next),
    text(sym(W::ToStringTag), "Set Iterator", C::Fixed),
};

// The list has no size, no iteration methods and no clear, because weakly held entries must not be
// observable through enumeration.
constexpr Row kWeakMapPrototype[] = {
    function(key("constructor"), F::WeakMap),
    method(key("delete"), 1, &b::WeakMap_prototype_delete),
    method(key("get"), 1, &b::WeakMap_prototype_get),
    method(key("has"), 1, &b::WeakMap_prototype_has),
    method(key("set"), 2, &b::WeakMap_prototype_set),
    text(sym(W::ToStringTag), "WeakMap", C::Fixed),
};

constexpr Row kWeakSetPrototype[] = {
    method(key("add"), 1, &b::WeakSet_prototype_add),
    function(key("constructor"), F::WeakSet),
    method(key("delete"), 1, &b::WeakSet_prototype_delete),
    method(key("has"), 1, &b::WeakSet_prototype_has),
    text(sym(W::ToStringTag), "WeakSet", C::Fixed),
};

// The four state properties are getters without setters, so a script cannot assign a length. Size
// changes go through resize and the transfer methods.
constexpr Row kArrayBufferPrototype[] = {
    getter(key("byteLength"), "get byteLength", &b::get_ArrayBuffer_prototype_byteLength),
    function(key("constructor"), F::ArrayBuffer),
    getter(key("detached"), "get detached", &b::get_ArrayBuffer_prototype_detached),
    getter(key("maxByteLength"), "get maxByteLength", &b::get_ArrayBuffer_prototype_maxByteLength),
    getter(key("resizable"), "get resizable", &b::get_ArrayBuffer_prototype_resizable),
    method(key("resize"), 1, &b::ArrayBuffer_prototype_resize),
    method(key("slice"), 2, &b::ArrayBuffer_prototype_slice),
    method(key("transfer"), 0, &b::ArrayBuffer_prototype_transfer),
    method(key("transferToFixedLength"), 0, &b::ArrayBuffer_prototype_transferToFixedLength),
    text(sym(W::ToStringTag), "ArrayBuffer", C::Fixed),
};

// Lengths count required parameters. A getter such as getInt16 has 1 for the byte offset and
// setInt16 has 2 for offset and value; the optional little-endian argument is not counted.
constexpr Row kDataViewPrototype[] = {
    getter(key("buffer"), "get buffer", &b::get_DataView_prototype_buffer),
    getter(key("byteLength"), "get byteLength", &b::get_DataView_prototype_byteLength),
    getter(key("byteOffset"), "get byteOffset", &b::get_DataView_prototype_byteOffset),
    function(key("constructor"), F::DataView),
    method(key("getBigInt64"), 1, &b::DataView_prototype_getBigInt64),
    method(key("getBigUint64"), 1, &b::DataView_prototype_getBigUint64),
    method(key("getFloat32"), 1, &b::DataView_prototype_getFloat32),
    method(key("getFloat64"), 1, &b::DataView_prototype_getFloat64),
    method(key("getInt8"), 1, &b::DataView_prototype_getInt8),
    method(key("getInt16"), 1, &b::DataView_prototype_getInt16),
    method(key("getInt32"), 1, &b::DataView_prototype_getInt32),
    method(key("getUint8"), 1, &b::DataView_prototype_getUint8),
    method(key("getUint16"), 1, &b::DataView_prototype_getUint16),
    method(key("getUint32"), 1, &b::DataView_prototype_getUint32),
    method(key("setBigInt64"), 2, &b::DataView_prototype_setBigInt64),
    method(key("setBigUint64"), 2, &b::DataView_prototype_setBigUint64),
    method(key("setFloat32"), 2, &b::DataView_prototype_setFloat32),
    method(key("setFloat64"), 2, &b::DataView_prototype_setFloat64),
    method(key("setInt8"), 2, &b::DataView_prototype_setInt8),
    method(key("setInt16"), 2, &b::DataView_prototype_setInt16),
    method(key("setInt32"), 2, &b::DataView_prototype_setInt32),
    method(key("setUint8"), 2, &b::DataView_prototype_setUint8),
    method(key("setUint16"), 2, &b::DataView_prototype_setUint16),
    method(key("setUint32"), 2, &b::DataView_prototype_setUint32),
    text(sym(W::ToStringTag), "DataView", C::Fixed),
};

// JSON is a namespace object, so it has no constructor row and no constructor step accompanies it
// in the list below.
constexpr Row kJson[] = {
    method(key("parse"), 2, &b::JSON_parse),
    method(key("stringify"), 3, &b::JSON_stringify),
    text(sym(W::ToStringTag), "JSON", C::Fixed),
};

constexpr Row kWeakRefPrototype[] = {
    function(key("constructor"), F::WeakRef),
    method(key("deref"), 0, &b::WeakRef_prototype_deref),
    text(sym(W::ToStringTag), "WeakRef", C::Fixed),
};

// register declares length 2, for target and held value; its third argument, the unregister token,
// is optional and so not counted.
constexpr Row kFinalizationRegistryPrototype[] = {
    function(key("constructor"), F::FinalizationRegistry),
    method(key("register"), 2, &b::FinalizationRegistry_prototype_register),
    method(key("unregister"), 1, &b::FinalizationRegistry_prototype_unregister),
    text(sym(W::ToStringTag), "FinalizationRegistry", C::Fixed),
};

constexpr Row kIteratorPrototype[] = {
    method(sym(W::Iterator), 0, &b::return_this_value),
    method(key("every"), 1, &b::Iterator_prototype_every),
    method(key("find"), 1, &b::Iterator_prototype_find),
    method(key("forEach"), 1, &b::Iterator_prototype_forEach),
    method(key("some"), 1, &b::Iterator_prototype_some),
    method(key("reduce"), 1, &b::Iterator_prototype_reduce),
    method(key("toArray"), 0, &b::Iterator_prototype_toArray),
    getter_setter(sym(W::ToStringTag), "get [Symbol.toStringTag]", &b::get_Iterator_prototype_Symbol_toStringTag,
                  "set [Symbol.toStringTag]", &b::set_Iterator_prototype_Symbol_toStringTag),
};

// The async counterpart of the row above: AsyncGeneratorPrototype is built on this object and gets
// its Symbol.asyncIterator from here.
constexpr Row kAsyncIteratorPrototype[] = {
    method(sym(W::AsyncIterator), 0, &b::return_this_value),
};

constexpr Row kPromisePrototype[] = {
    method(key("catch"), 1, &b::Promise_prototype_catch),
    function(key("constructor"), F::Promise),
    method(key("finally"), 1, &b::Promise_prototype_finally),
    method(key("then"), 2, &b::Promise_prototype_then),
    text(sym(W::ToStringTag), "Promise", C::Fixed),
};

// The prototype row links to O::GeneratorPrototype, which a later step fills, and that object
// links back through its constructor row. The cycle is possible because both rows hold reserved
// object numbers. Fixed makes these links read-only but still configurable.
constexpr Row kGeneratorFunctionPrototype[] = {
    function(key("constructor"), F::GeneratorFunction, C::Fixed),
    object(key("prototype"), O::GeneratorPrototype, C::Fixed),
    text(sym(W::ToStringTag), "GeneratorFunction", C::Fixed),
};

constexpr Row kAsyncGeneratorFunctionPrototype[] = {
    function(key("constructor"), F::AsyncGeneratorFunction, C::Fixed),
    object(key("prototype"), O::AsyncGeneratorPrototype, C::Fixed),
    text(sym(W::ToStringTag), "AsyncGeneratorFunction", C::Fixed),
};

// The constructor here is an object row, not a function row: it points to the
// GeneratorFunctionPrototype object, as the language defines it. Changing it to
// F::GeneratorFunction would alter what scripts see.
constexpr Row kGeneratorPrototype[] = {
    object(key("constructor"), O::GeneratorFunctionPrototype, C::Fixed),
    intrinsic(key("next"), F::GeneratorPrototype_next, 1, &b::GeneratorPrototype_next),
    method(key("return"), 1, &b::GeneratorPrototype_return),
    method(key("throw"), 1, &b::GeneratorPrototype_throw),
    text(sym(W::ToStringTag), "Generator", C::Fixed),
};

// next is a plain method row here, whereas the synchronous generator's next has an intrinsic
// number.
constexpr Row kAsyncGeneratorPrototype[] = {
    object(key("constructor"), O::AsyncGeneratorFunctionPrototype, C::Fixed),
    method(key("next"), 1, &b::AsyncGeneratorPrototype_next),
    method(key("return"), 1, &b::AsyncGeneratorPrototype_return),
    method(key("throw"), 1, &b::AsyncGeneratorPrototype_throw),
    text(sym(W::ToStringTag), "AsyncGenerator", C::Fixed),
};

constexpr Row kAsyncFunctionPrototype[] = {
    function(key("constructor"), F::AsyncFunction, C::Fixed),
    text(sym(W::ToStringTag), "AsyncFunction", C::Fixed),
};

// Lengths again leave out optional arguments: get has 2 and set has 3, without the receiver, and
// construct has 2, without the new target.
constexpr Row kReflect[] = {
    method(key("apply"), 3, &b::Reflect_apply),
    method(key("construct"), 2, &b::Reflect_construct),
    method(key("defineProperty"), 3, &b::Reflect_defineProperty),
    method(key("deleteProperty"), 2, &b::Reflect_deleteProperty),
    method(key("get"), 2, &b::Reflect_get),
    method(key("getOwnPropertyDescriptor"), 2, &b::Reflect_getOwnPropertyDescriptor),
    method(key("getPrototypeOf"), 1, &b::Reflect_getPrototypeOf),
    method(key("has"), 2, &b::Reflect_has),
    method(key("isExtensible"), 1, &b::Reflect_isExtensible),
    method(key("ownKeys"), 1, &b::Reflect_ownKeys),
    method(key("preventExtensions"), 1, &b::Reflect_preventExtensions),
    method(key("set"), 3, &b::Reflect_set),
    method(key("setPrototypeOf"), 2, &b::Reflect_setPrototypeOf),
    text(sym(W::ToStringTag), "Reflect", C::Fixed),
};

// The position of a pair is its contract with kPopulateSteps, which picks pairs by literal index.
// Int16Array, for example, is pair 3 with element size 2. Reordering one side alone still compiles
// but would give a prototype the wrong size and constructor. BYTES_PER_ELEMENT is Locked, so it
// can be neither written nor reconfigured.
constexpr Row kTypedArrayPrototypes[11][2] = {
#define QW_TYPED_PROTOTYPE(Name, size) \
  {integer(key("BYTES_PER_ELEMENT"), size, C::Locked), function(key("constructor"), F::Name)},
    QW_TYPED_PROTOTYPE(Int8Array, 1) QW_TYPED_PROTOTYPE(Uint8Array, 1) QW_TYPED_PROTOTYPE(Uint8ClampedArray, 1)
    QW_TYPED_PROTOTYPE(Int16Array, 2) QW_TYPED_PROTOTYPE(Uint16Array, 2) QW_TYPED_PROTOTYPE(Int32Array, 4)
    QW_TYPED_PROTOTYPE(Uint32Array, 4) QW_TYPED_PROTOTYPE(BigInt64Array, 8) QW_TYPED_PROTOTYPE(BigUint64Array, 8)
    QW_TYPED_PROTOTYPE(Float32Array, 4) QW_TYPED_PROTOTYPE(Float64Array, 8)
#undef QW_TYPED_PROTOTYPE
};

// --- Steps ---------------------------------------------------------------------

void create_root_shapes(Agent& agent, BaseIndex<RealmRecord> realm) {
  // This has to run before any step that pushes a shape, because the four root shapes must land
  // exactly on the numbers reserved from shapes_base.
  Heap& heap = agent.heap;
  // The intrinsics are copied, so the pushes below do not depend on a reference into the realm
  // record.
  const RealmIntrinsics in = heap.get(realm).intrinsics;
  // The order fixes the shape numbers: shapes_base + 0 is for ObjectPrototype, + 1 for the array
  // prototype, + 2 for NumberPrototype and + 3 for StringPrototype. The last two are the primitive
  // wrappers, not their backing objects. The objects need not be filled yet, as a shape just
  // stores the reference.
  const Object prototypes[4] = {intrinsic_object(in, O::ObjectPrototype), intrinsic_array_prototype(in),
                                intrinsic_primitive(in, IntrinsicPrimitive::NumberPrototype),
                                intrinsic_primitive(in, IntrinsicPrimitive::StringPrototype)};
  for (std::uint32_t i = 0; i < 4; ++i) {
    // The count after the push must stay below 2^31. With 0x7FFFFFFE shapes the push still goes
    // ahead; with 0x7FFFFFFF the sum reaches 0x80000000 and the engine stops.
    if (heap.object_shapes.size() + 1 >= 0x80000000ull) engine_fatal("ObjectShape count overflowed");
    // A root shape has a prototype but no keys and the Empty element class, so it describes an
    // object without properties.
    BaseIndex<ObjectShape> s =
        heap_push_object_shape(heap, ObjectShape{prototypes[i], 0, KeyArrayRef{}, ElementArrayClass::Empty}, ShapeWord());
    // If shapes_base is 10, the pushes must return 10, 11, 12 and 13. Any other number would mean
    // that code relying on the fixed offsets finds the wrong shape, so this is a fatal stop.
    if (s.raw() != in.shapes_base.index() + i) engine_fatal("assertion failed: root shapes follow the shape base");
  }
}

// The rows are used here for their functions alone: the records are filled by number and no object
// receives the properties. That is why this goes through table_fill_intrinsic and not
// table_build_object.
void fill_global_functions(Agent& agent, BaseIndex<RealmRecord> realm) {
  for (const Row& row : kGlobalFunctions) {
    // row.name holds the raw bits of a value, so it is turned back into a Value before it is
    // passed on as the function's name.
    table_fill_intrinsic(agent, realm, row.number, row.behaviour, Value::from_bits(row.name), row.length);
  }
}

// The primitive prototypes: wrapper k gets its value and backing object.
void set_primitive(Agent& agent, BaseIndex<RealmRecord> realm, IntrinsicPrimitive k, Value value, O backing) {
  // The wrapper and the backing object are both found from the realm's reserved numbers; nothing
  // is allocated here.
  const RealmIntrinsics in = agent.heap.get(realm).intrinsics;
  BaseIndex<PrimitiveObjectRecord> wrapper = intrinsic_primitive_index(in, static_cast<std::uint32_t>(k));
  // The wrapper is written by hand and not through table_build_object, so it has to be marked as
  // filled here.
  intrinsic_mark_filled(agent.heap, HeapKind::PrimitiveObjects, wrapper.raw());
  // auto&& binds whether get returns a reference or a temporary accessor object, and the two
  // writes below go through it.
  auto&& r = agent.heap.get(wrapper);
  r.value = value;
  // The backing object is linked by index. In the steps it has been built just before, so the
  // wrapper has its methods as soon as this returns.
  r.backing = intrinsic_object_index(in, backing);
}
// The language defines Boolean.prototype as itself a Boolean object with the value false.
void set_boolean_prototype(Agent& agent, BaseIndex<RealmRecord> realm) {
  set_primitive(agent, realm, IntrinsicPrimitive::BooleanPrototype, kFalse, O::BooleanPrototypeBacking);
}
// Number.prototype wraps zero, stored in the integer form. As with Boolean, the rows were built
// onto the backing object by the preceding step.
void set_number_prototype(Agent& agent, BaseIndex<RealmRecord> realm) {
  set_primitive(agent, realm, IntrinsicPrimitive::NumberPrototype, Value::integer(0), O::NumberPrototypeBacking);
}

// One step: build object k from rows with a prototype (an intrinsic object,
// %Function.prototype% or null), or call a builder.
struct Step {
  // FunctionPrototype needs a case of its own because %Function.prototype% is an intrinsic
  // function, numbered by F, and cannot be named in the proto_object field, which holds an O.
  enum class Proto : std::uint8_t { Null, Object, FunctionPrototype };
  // A non-null pointer decides the kind of step: the builder is called and the remaining fields
  // are not read.
  IntrinsicBuilder call = nullptr;
  O object = O::ObjectPrototype;
  Proto proto = Proto::Object;
  // Read just when proto is Object; for the other two kinds it is a filler.
  O proto_object = O::ObjectPrototype;
  // A view, not a copy. The rows must outlive the step, which holds for the constexpr arrays
  // above.
  std::span<const Row> rows;
};
// The object and prototype given here are placeholders that populate_realm_intrinsics skips for a
// call step.
constexpr Step call(IntrinsicBuilder f) { return Step{f, O::ObjectPrototype, Step::Proto::Object, O::ObjectPrototype, {}}; }
// The row array converts to a span with its length, so a step needs no separate count.
constexpr Step build(O k, O proto, std::span<const Row> rows) {
  return Step{nullptr, k, Step::Proto::Object, proto, rows};
}
// Used for ObjectPrototype, the end of the prototype chain.
constexpr Step build_null(O k, std::span<const Row> rows) {
  return Step{nullptr, k, Step::Proto::Null, O::ObjectPrototype, rows};
}
// Used for the prototypes of generator, async generator and async functions, so that functions of
// those kinds still inherit from %Function.prototype%.
constexpr Step build_on_function_prototype(O k, std::span<const Row> rows) {
  return Step{nullptr, k, Step::Proto::FunctionPrototype, O::ObjectPrototype, rows};
}

// Every step in order. A step only names records it fills or numbers it
// links to; it never reads a record a later step fills.
constexpr Step kPopulateSteps[] = {
    call(create_root_shapes),
    call(fill_global_functions),
    build_null(O::ObjectPrototype, kObjectPrototype),
    call(build_object_constructor),
    call(build_function_prototype),
    call(build_function_constructor),
    build(O::BooleanPrototypeBacking, O::ObjectPrototype, kBooleanPrototype),
    call(set_boolean_prototype),
    call(build_boolean_constructor),
    build(O::SymbolPrototype, O::ObjectPrototype, kSymbolPrototype),
    call(build_symbol_constructor),
    call(build_error_constructor),
    build(O::ErrorPrototype, O::ObjectPrototype, kErrorPrototype),
    build(O::EvalErrorPrototype, O::ErrorPrototype, kEvalErrorPrototype),
    build(O::RangeErrorPrototype, O::ErrorPrototype, kRangeErrorPrototype),
    build(O::ReferenceErrorPrototype, O::ErrorPrototype, kReferenceErrorPrototype),
    build(O::SyntaxErrorPrototype, O::ErrorPrototype, kSyntaxErrorPrototype),
    build(O::TypeErrorPrototype, O::ErrorPrototype, kTypeErrorPrototype),
    build(O::URIErrorPrototype, O::ErrorPrototype, kURIErrorPrototype),
    call(build_native_error_constructors),
    build(O::AggregateErrorPrototype, O::ErrorPrototype, kAggregateErrorPrototype),
    call(build_aggregate_error_constructor),
    build(O::NumberPrototypeBacking, O::ObjectPrototype, kNumberPrototype),
    call(set_number_prototype),
    call(build_number_constructor),
    build(O::BigIntPrototype, O::ObjectPrototype, kBigIntPrototype),
    call(build_bigint_constructor),
    call(build_math_object),
    call(build_date_prototype),
    call(build_date_constructor),
    call(build_string_prototype),
    call(build_string_constructor),
    build(O::StringIteratorPrototype, O::IteratorPrototype, kStringIteratorPrototype),
    build(O::RegExpPrototype, O::ObjectPrototype, kRegExpPrototype),
    call(build_regexp_constructor),
    build(O::RegExpStringIteratorPrototype, O::IteratorPrototype, kRegExpStringIteratorPrototype),
    call(build_array_prototype),
    call(build_array_constructor),
    build(O::ArrayIteratorPrototype, O::IteratorPrototype, kArrayIteratorPrototype),
    call(build_typed_array_prototype),
    call(build_typed_array_base_constructor),
#define QW_TYPED_PROTOTYPE_STEP(Name, i) build(O::Name##Prototype, O::TypedArrayPrototype, kTypedArrayPrototypes[i]),
    QW_TYPED_PROTOTYPE_STEP(Int8Array, 0) QW_TYPED_PROTOTYPE_STEP(Uint8Array, 1)
    QW_TYPED_PROTOTYPE_STEP(Uint8ClampedArray, 2) QW_TYPED_PROTOTYPE_STEP(Int16Array, 3)
    QW_TYPED_PROTOTYPE_STEP(Uint16Array, 4) QW_TYPED_PROTOTYPE_STEP(Int32Array, 5)
    QW_TYPED_PROTOTYPE_STEP(Uint32Array, 6) QW_TYPED_PROTOTYPE_STEP(BigInt64Array, 7)
    QW_TYPED_PROTOTYPE_STEP(BigUint64Array, 8) QW_TYPED_PROTOTYPE_STEP(Float32Array, 9)
    QW_TYPED_PROTOTYPE_STEP(Float64Array, 10)
#undef QW_TYPED_PROTOTYPE_STEP
    call(build_typed_array_constructors),
    build(O::MapPrototype, O::ObjectPrototype, kMapPrototype),
    call(build_map_constructor),
    build(O::MapIteratorPrototype, O::IteratorPrototype, kMapIteratorPrototype),
    build(O::SetPrototype, O::ObjectPrototype, kSetPrototype),
    call(build_set_constructor),
    build(O::SetIteratorPrototype, O::IteratorPrototype, kSetIteratorPrototype),
    build(O::WeakMapPrototype, O::ObjectPrototype, kWeakMapPrototype),
    call(build_weak_map_constructor),
    build(O::WeakSetPrototype, O::ObjectPrototype, kWeakSetPrototype),
    call(build_weak_set_constructor),
    build(O::ArrayBufferPrototype, O::ObjectPrototype, kArrayBufferPrototype),
    call(build_array_buffer_constructor),
    build(O::DataViewPrototype, O::ObjectPrototype, kDataViewPrototype),
    call(build_data_view_constructor),
    build(O::JSON, O::ObjectPrototype, kJson),
    build(O::WeakRefPrototype, O::ObjectPrototype, kWeakRefPrototype),
    call(build_weak_ref_constructor),
    build(O::FinalizationRegistryPrototype, O::ObjectPrototype, kFinalizationRegistryPrototype),
    call(build_finalization_registry_constructor),
    build(O::IteratorPrototype, O::ObjectPrototype, kIteratorPrototype),
    build(O::AsyncIteratorPrototype, O::ObjectPrototype, kAsyncIteratorPrototype),
    build(O::PromisePrototype, O::ObjectPrototype, kPromisePrototype),
    call(build_promise_constructor),
    build_on_function_prototype(O::GeneratorFunctionPrototype, kGeneratorFunctionPrototype),
    call(build_generator_function_constructor),
    build_on_function_prototype(O::AsyncGeneratorFunctionPrototype, kAsyncGeneratorFunctionPrototype),
    call(build_async_generator_function_constructor),
    build(O::GeneratorPrototype, O::IteratorPrototype, kGeneratorPrototype),
    build(O::AsyncGeneratorPrototype, O::AsyncIteratorPrototype, kAsyncGeneratorPrototype),
    build_on_function_prototype(O::AsyncFunctionPrototype, kAsyncFunctionPrototype),
    call(build_async_function_constructor),
    build(O::Reflect, O::ObjectPrototype, kReflect),
    call(build_proxy_constructor),
    call(build_iterator_constructor),
};

}  // namespace

// Expects a realm whose intrinsic records are already reserved, since the steps look up numbers
// and fill them. It should run once per realm: create_root_shapes insists that its shapes land
// directly on shapes_base, which a second run could not satisfy.
void populate_realm_intrinsics(Agent& agent, BaseIndex<RealmRecord> realm) {
  (void)agent.heap.get(realm);
  // The array order is the execution order, so a new step must be placed after whatever it reads.
  for (const Step& step : kPopulateSteps) {
    if (step.call) {
      step.call(agent, realm);
      continue;
    }
    // Fetched again for each build step as a copy, so no reference into the heap is held while a
    // builder adds to it.
    const RealmIntrinsics in = agent.heap.get(realm).intrinsics;
    Object prototype;
    // Null leaves the default-constructed Object, which stands for no prototype.
    switch (step.proto) {
      case Step::Proto::Null: break;
      // This yields a reference from the number alone, so the prototype may still be unfilled.
      // StringIteratorPrototype, for instance, is built on IteratorPrototype many steps before
      // that object gets its own rows.
      case Step::Proto::Object: prototype = intrinsic_object(in, step.proto_object); break;
      case Step::Proto::FunctionPrototype: prototype = intrinsic_function(in, F::FunctionPrototype); break;
    }
    // The rows, the target number and the prototype are all the table builder needs; constructors
    // and other special cases are call steps instead.
    table_build_object(agent, realm, step.object, prototype, step.rows);
  }
}

}  // namespace kelvo
