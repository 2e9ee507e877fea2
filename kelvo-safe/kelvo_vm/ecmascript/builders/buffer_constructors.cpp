// %Array%, %TypedArray% and the eleven typed-array constructors, %ArrayBuffer%
// and %DataView%.
#include "kelvo-safe/kelvo_vm/ecmascript/builders/builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builders/intrinsic_table.h"

namespace kelvo {

namespace {

using namespace table;
namespace b = behaviours;

// "prototype" has a row kind of its own here, because %Array.prototype% is an array record and not
// one of the plain intrinsic objects that `object` rows name. The species getter returns its
// receiver, so a subclass of Array reports itself as the species.
constexpr Row kArrayRows[] = {
    method(key("from"), 1, &b::Array_from),
    method(key("isArray"), 1, &b::Array_isArray),
    method(key("of"), 0, &b::Array_of),
    array_prototype(key("prototype"), C::Locked),
    getter(sym(WellKnownSymbol::Species), "get [Symbol.species]", &b::return_this_value),
};

// "from" and "of" exist only on this base. The concrete constructors have no rows for them and
// find them through their prototype, which is this function.
constexpr Row kTypedArrayRows[] = {
    method(key("from"), 1, &b::TypedArray_from),
    method(key("of"), 0, &b::TypedArray_of),
    object(key("prototype"), IntrinsicObject::TypedArrayPrototype, C::Locked),
    getter(sym(WellKnownSymbol::Species), "get [Symbol.species]", &b::return_this_value),
};

// One line of the table below: what differs between the concrete constructors. Everything else,
// such as the length 3 and the parent, is supplied by the loop that reads the table.
struct TypedArrayConstructor {
  IntrinsicFunction function;
  ConstructorBehaviour behaviour;
  // The bits of the name's text word, turned back into a Value when the constructor is built.
  std::uint64_t name;
  // Exactly two rows per constructor: the element size and the link to its prototype object.
  Row rows[2];
};
// BYTES_PER_ELEMENT is the element width in bits divided by eight: 16-bit Int16Array has 2 and
// 64-bit Float64Array has 8. Uint8ClampedArray has 1 like Uint8Array, as clamping changes how a
// value is stored and not its width. A new element kind needs its function, behaviour, name, size
// and prototype kept together in one entry.
constexpr TypedArrayConstructor kTypedArrayConstructors[] = {
    {IntrinsicFunction::Int8Array, &b::Int8Array_constructor, text_word("Int8Array"),
     {integer(key("BYTES_PER_ELEMENT"), 1, C::Locked), object(key("prototype"), IntrinsicObject::Int8ArrayPrototype, C::Locked)}},
    {IntrinsicFunction::Uint8Array, &b::Uint8Array_constructor, text_word("Uint8Array"),
     {integer(key("BYTES_PER_ELEMENT"), 1, C::Locked), object(key("prototype"), IntrinsicObject::Uint8ArrayPrototype, C::Locked)}},
    {IntrinsicFunction::Uint8ClampedArray, &b::Uint8ClampedArray_constructor, text_word("Uint8ClampedArray"),
     {integer(key("BYTES_PER_ELEMENT"), 1, C::Locked), object(key("prototype"), IntrinsicObject::Uint8ClampedArrayPrototype, C::Locked)}},
    {IntrinsicFunction::Int16Array, &b::Int16Array_constructor, text_word("Int16Array"),
     {integer(key("BYTES_PER_ELEMENT"), 2, C::Locked), object(key("prototype"), IntrinsicObject::Int16ArrayPrototype, C::Locked)}},
    {IntrinsicFunction::Uint16Array, &b::Uint16Array_constructor, text_word("Uint16Array"),
     {integer(key("BYTES_PER_ELEMENT"), 2, C::Locked), object(key("prototype"), IntrinsicObject::Uint16ArrayPrototype, C::Locked)}},
    {IntrinsicFunction::Int32Array, &b::Int32Array_constructor, text_word("Int32Array"),
     {integer(key("BYTES_PER_ELEMENT"), 4, C::Locked), object(key("prototype"), IntrinsicObject::Int32ArrayPrototype, C::Locked)}},
    {IntrinsicFunction::Uint32Array, &b::Uint32Array_constructor, text_word("Uint32Array"),
     {integer(key("BYTES_PER_ELEMENT"), 4, C::Locked), object(key("prototype"), IntrinsicObject::Uint32ArrayPrototype, C::Locked)}},
    {IntrinsicFunction::BigInt64Array, &b::BigInt64Array_constructor, text_word("BigInt64Array"),
     {integer(key("BYTES_PER_ELEMENT"), 8, C::Locked), object(key("prototype"), IntrinsicObject::BigInt64ArrayPrototype, C::Locked)}},
    {IntrinsicFunction::BigUint64Array, &b::BigUint64Array_constructor, text_word("BigUint64Array"),
     {integer(key("BYTES_PER_ELEMENT"), 8, C::Locked), object(key("prototype"), IntrinsicObject::BigUint64ArrayPrototype, C::Locked)}},
    {IntrinsicFunction::Float32Array, &b::Float32Array_constructor, text_word("Float32Array"),
     {integer(key("BYTES_PER_ELEMENT"), 4, C::Locked), object(key("prototype"), IntrinsicObject::Float32ArrayPrototype, C::Locked)}},
    {IntrinsicFunction::Float64Array, &b::Float64Array_constructor, text_word("Float64Array"),
     {integer(key("BYTES_PER_ELEMENT"), 8, C::Locked), object(key("prototype"), IntrinsicObject::Float64ArrayPrototype, C::Locked)}},
};

// "isView" is a static method and takes the value to test. As with Array, the species getter hands
// back whatever constructor it is read from.
constexpr Row kArrayBufferRows[] = {
    method(key("isView"), 1, &b::ArrayBuffer_isView),
    object(key("prototype"), IntrinsicObject::ArrayBufferPrototype, C::Locked),
    getter(sym(WellKnownSymbol::Species), "get [Symbol.species]", &b::return_this_value),
};

// DataView has no static methods and no species getter, so the link to its prototype object is its
// whole table.
constexpr Row kDataViewRows[] = {object(key("prototype"), IntrinsicObject::DataViewPrototype, C::Locked)};

}  // namespace

// The last argument names %Function.prototype% as the parent outright, where the ArrayBuffer and
// DataView builders leave that argument out. The 1 before the rows is the function's "length".
void build_array_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  const RealmIntrinsics in = agent.heap.get(realm).intrinsics;
  table_build_constructor(agent, realm, IntrinsicFunction::Array, &b::Array_constructor,
                          QW_TEXT_WORD("Array"), 1, kArrayRows,
                          intrinsic_function(in, IntrinsicFunction::FunctionPrototype));
}

// Builds the abstract parent of the typed-array constructors. Its "length" is 0, while the
// concrete ones have 3.
void build_typed_array_base_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::TypedArray, &b::TypedArray_constructor,
                          QW_TEXT_WORD("TypedArray"), 0, kTypedArrayRows);
}

// Fills one reserved function record per table entry. Each gets %TypedArray% as its prototype, so
// `Int8Array.from` is found on the parent. Only the parent's handle is read from the realm here,
// not its contents.
void build_typed_array_constructors(Agent& agent, BaseIndex<RealmRecord> realm) {
  for (const TypedArrayConstructor& c : kTypedArrayConstructors) {
    // Copied anew on each pass, so no reference into the heap is kept while a constructor is being
    // written.
    const RealmIntrinsics in = agent.heap.get(realm).intrinsics;
    // The 3 stands for the parameters buffer, byteOffset and length. It is the same for each
    // element kind, so it is not part of the table.
    table_build_constructor(agent, realm, c.function, c.behaviour, Value::from_bits(c.name), 3, c.rows,
                            intrinsic_function(in, IntrinsicFunction::TypedArray));
  }
}

void build_array_buffer_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::ArrayBuffer, &b::ArrayBuffer_constructor,
                          QW_TEXT_WORD("ArrayBuffer"), 1, kArrayBufferRows);
}

// The "length" is 1 although a script may also pass an offset and a byte length, since only the
// buffer is required.
void build_data_view_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::DataView, &b::DataView_constructor,
                          QW_TEXT_WORD("DataView"), 1, kDataViewRows);
}

}  // namespace kelvo
