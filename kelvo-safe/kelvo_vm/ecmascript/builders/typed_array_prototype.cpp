// %TypedArray.prototype%: the methods and getters the typed-array
// prototypes inherit.
#include "kelvo-safe/kelvo_vm/ecmascript/builders/builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builders/intrinsic_table.h"

namespace kelvo {

namespace {

using namespace table;
namespace b = behaviours;

// Lays out the properties of %TypedArray.prototype% as a constant table and hands it, with the
// object's identity and parent, to the shared table builder. Each row pairs a key with a method, a
// getter or a reference to an intrinsic function. The number in a method row is the function's
// "length", not a limit on its arguments: fill has 1 though it also takes a start and an end.
// "values" is tied to an intrinsic id that the Symbol.iterator row names again, so both keys hold
// one function object, as the language requires; "toString" likewise reuses the function of
// Array.prototype.
constexpr Row kTypedArrayPrototypeRows[] = {
    method(key("at"), 1, &b::TypedArray_prototype_at),
    getter(key("buffer"), "get buffer", &b::get_TypedArray_prototype_buffer),
    getter(key("byteLength"), "get byteLength", &b::get_TypedArray_prototype_byteLength),
    getter(key("byteOffset"), "get byteOffset", &b::get_TypedArray_prototype_byteOffset),
    function(key("constructor"), IntrinsicFunction::TypedArray),
    method(key("copyWithin"), 2, &b::TypedArray_prototype_copyWithin),
    method(key("entries"), 0, &b::TypedArray_prototype_entries),
    method(key("every"), 1, &b::TypedArray_prototype_every),
    method(key("fill"), 1, &b::TypedArray_prototype_fill),
    method(key("filter"), 1, &b::TypedArray_prototype_filter),
    method(key("find"), 1, &b::TypedArray_prototype_find),
    method(key("findIndex"), 1, &b::TypedArray_prototype_findIndex),
    method(key("findLast"), 1, &b::TypedArray_prototype_findLast),
    method(key("findLastIndex"), 1, &b::TypedArray_prototype_findLastIndex),
    method(key("forEach"), 1, &b::TypedArray_prototype_forEach),
    method(key("includes"), 1, &b::TypedArray_prototype_includes),
    method(key("indexOf"), 1, &b::TypedArray_prototype_indexOf),
    method(key("join"), 1, &b::TypedArray_prototype_join),
    method(key("keys"), 0, &b::TypedArray_prototype_keys),
    method(key("lastIndexOf"), 1, &b::TypedArray_prototype_lastIndexOf),
    getter(key("length"), "get length", &b::get_TypedArray_prototype_length),
    method(key("map"), 1, &b::TypedArray_prototype_map),
    method(key("reduce"), 1, &b::TypedArray_prototype_reduce),
    method(key("reduceRight"), 1, &b::TypedArray_prototype_reduceRight),
    method(key("reverse"), 0, &b::TypedArray_prototype_reverse),
    method(key("set"), 1, &b::TypedArray_prototype_set),
    method(key("slice"), 2, &b::TypedArray_prototype_slice),
    method(key("some"), 1, &b::TypedArray_prototype_some),
    method(key("sort"), 1, &b::TypedArray_prototype_sort),
    method(key("subarray"), 2, &b::TypedArray_prototype_subarray),
    method(key("toLocaleString"), 0, &b::TypedArray_prototype_toLocaleString),
    method(key("toReversed"), 0, &b::TypedArray_prototype_toReversed),
    method(key("toSorted"), 1, &b::TypedArray_prototype_toSorted),
    function(key("toString"), IntrinsicFunction::ArrayPrototype_toString),
    intrinsic(key("values"), IntrinsicFunction::TypedArrayPrototype_values, 0, &b::TypedArray_prototype_values),
    method(key("with"), 2, &b::TypedArray_prototype_with),
    getter(sym(WellKnownSymbol::ToStringTag), "get [Symbol.toStringTag]", &b::get_TypedArray_prototype_Symbol_toStringTag),
    function(sym(WellKnownSymbol::Iterator), IntrinsicFunction::TypedArrayPrototype_values),
};
// Adding or removing a row must change this number too, or the build stops. It checks the count
// alone: a wrong key, a duplicate or a changed order passes.
static_assert(std::size(kTypedArrayPrototypeRows) == 38);

}  // namespace

void build_typed_array_prototype(Agent& agent, BaseIndex<RealmRecord> realm) {
  // Held by value, so the lookup below reads this copy and not the realm's record in the heap.
  const RealmIntrinsics in = agent.heap.get(realm).intrinsics;
  // The parent is this realm's own %Object.prototype%, which must already have its place in the
  // intrinsics when this runs.
  table_build_object(agent, realm, IntrinsicObject::TypedArrayPrototype,
                     intrinsic_object(in, IntrinsicObject::ObjectPrototype), kTypedArrayPrototypeRows);
}

}  // namespace kelvo
