// %Array.prototype%: the realm's prototype array, its methods on the backing
// object, and the unscopables object.
#include "kelvo-safe/kelvo_vm/ecmascript/builders/builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builders/intrinsic_table.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"

namespace kelvo {

namespace {

using namespace table;
namespace b = behaviours;

// Every row but the last (the unscopables object, made by the builder).
constexpr Row kArrayPrototypeRows[] = {
    method(key("at"), 1, &b::Array_prototype_at),
    method(key("concat"), 1, &b::Array_prototype_concat),
    function(key("constructor"), IntrinsicFunction::Array),
    method(key("copyWithin"), 2, &b::Array_prototype_copyWithin),
    method(key("entries"), 0, &b::Array_prototype_entries),
    method(key("every"), 1, &b::Array_prototype_every),
    method(key("fill"), 1, &b::Array_prototype_fill),
    method(key("filter"), 1, &b::Array_prototype_filter),
    method(key("find"), 1, &b::Array_prototype_find),
    method(key("findIndex"), 1, &b::Array_prototype_findIndex),
    method(key("findLast"), 1, &b::Array_prototype_findLast),
    method(key("findLastIndex"), 1, &b::Array_prototype_findLastIndex),
    method(key("flat"), 0, &b::Array_prototype_flat),
    method(key("flatMap"), 1, &b::Array_prototype_flatMap),
    method(key("forEach"), 1, &b::Array_prototype_forEach),
    method(key("includes"), 1, &b::Array_prototype_includes),
    method(key("indexOf"), 1, &b::Array_prototype_indexOf),
    method(key("join"), 1, &b::Array_prototype_join),
    method(key("keys"), 0, &b::Array_prototype_keys),
    method(key("lastIndexOf"), 1, &b::Array_prototype_lastIndexOf),
    method(key("map"), 1, &b::Array_prototype_map),
    method(key("pop"), 0, &b::Array_prototype_pop),
    method(key("push"), 1, &b::Array_prototype_push),
    method(key("reduce"), 1, &b::Array_prototype_reduce),
    method(key("reduceRight"), 1, &b::Array_prototype_reduceRight),
    method(key("reverse"), 0, &b::Array_prototype_reverse),
    method(key("shift"), 0, &b::Array_prototype_shift),
    method(key("slice"), 2, &b::Array_prototype_slice),
    method(key("some"), 1, &b::Array_prototype_some),
    intrinsic(key("sort"), IntrinsicFunction::ArrayPrototype_sort, 1, &b::Array_prototype_sort),
    method(key("splice"), 2, &b::Array_prototype_splice),
    method(key("toLocaleString"), 0, &b::Array_prototype_toLocaleString),
    method(key("toReversed"), 0, &b::Array_prototype_toReversed),
    method(key("toSorted"), 1, &b::Array_prototype_toSorted),
    method(key("toSpliced"), 2, &b::Array_prototype_toSpliced),
    intrinsic(key("toString"), IntrinsicFunction::ArrayPrototype_toString, 0, &b::Array_prototype_toString),
    method(key("unshift"), 1, &b::Array_prototype_unshift),
    intrinsic(key("values"), IntrinsicFunction::ArrayPrototype_values, 0, &b::Array_prototype_values),
    method(key("with"), 2, &b::Array_prototype_with),
    function(sym(WellKnownSymbol::Iterator), IntrinsicFunction::ArrayPrototype_values),
};
// The builder below reserves one slot more than this count, so 40 rows give a list of 41 entries.
// A row added to or dropped from the table stops compilation until the number here is changed too.
static_assert(std::size(kArrayPrototypeRows) == 40);

// A `with` statement skips a name on its object when this table maps the name to true, so scripts
// that use such words as outer variables keep working when the object is an array. Older methods
// such as "concat" or "push" are absent and stay visible inside `with`. The method "with" is
// absent as well, because a reserved word can never be looked up as a variable.
constexpr Row kUnscopablesRows[] = {
    word(key("at"), kTrue, C::Plain),
    word(key("copyWithin"), kTrue, C::Plain),
    word(key("entries"), kTrue, C::Plain),
    word(key("fill"), kTrue, C::Plain),
    word(key("find"), kTrue, C::Plain),
    word(key("findIndex"), kTrue, C::Plain),
    word(key("findLast"), kTrue, C::Plain),
    word(key("findLastIndex"), kTrue, C::Plain),
    word(key("flat"), kTrue, C::Plain),
    word(key("flatMap"), kTrue, C::Plain),
    word(key("includes"), kTrue, C::Plain),
    word(key("keys"), kTrue, C::Plain),
    word(key("toReversed"), kTrue, C::Plain),
    word(key("toSorted"), kTrue, C::Plain),
    word(key("toSpliced"), kTrue, C::Plain),
    word(key("values"), kTrue, C::Plain),
};
static_assert(std::size(kUnscopablesRows) == 16);

}  // namespace

// Collects the method entries, builds the unscopables object and appends it as the last entry,
// then writes the backing object and attaches it to the realm's prototype array.
void build_array_prototype(Agent& agent, BaseIndex<RealmRecord> realm) {
  // Taken by value, because the handles are still needed at the end, after the rows and a new
  // object have been added to the heap.
  const RealmIntrinsics in = agent.heap.get(realm).intrinsics;
  // The extra slot is for the Symbol.unscopables entry pushed further down.
  PropertyList list(static_cast<std::uint32_t>(std::size(kArrayPrototypeRows)) + 1);
  table_append_rows(agent, realm, kArrayPrototypeRows, list);

  // Unlike the prototype array and its backing object, this object has no slot among the realm's
  // intrinsics, so its record is appended here and reached through the property that holds it.
  BaseIndex<ObjectRecord> unscopables = heap_push_object_record(agent.heap);
  PropertyList unscopables_list(static_cast<std::uint32_t>(std::size(kUnscopablesRows)));
  table_append_rows(agent, realm, kUnscopablesRows, unscopables_list);
  // No prototype is passed, so a lookup in this object cannot find a name inherited from
  // %Object.prototype%. The object is finished before its handle goes into the list.
  build_intrinsic_object(agent, unscopables, Object::none(), unscopables_list);
  // Its position after the 40 table rows makes this the 41st entry and fills the list exactly.
  list.push(data_entry(PropertyKey::from_bits(sym(WellKnownSymbol::Unscopables).bits),
                       Object::make(Tag::Object, unscopables.raw()), PropertyAttributeCode::Fixed));

  BaseIndex<ObjectRecord> backing = intrinsic_object_index(in, IntrinsicObject::ArrayPrototypeBacking);
  // The backing object, not the array record, receives %Object.prototype% and the named
  // properties.
  build_intrinsic_object(agent, backing, intrinsic_object(in, IntrinsicObject::ObjectPrototype), list);
  // Two reserved records are completed here: this marks the array itself, which is separate from
  // the backing object built just above.
  intrinsic_mark_filled(agent.heap, HeapKind::Arrays, in.array.raw());
  // Without this link the array would have no way to its methods, since they are stored only in
  // the backing object.
  agent.heap.get(BaseIndex<ArrayRecord>::from_raw(in.array.raw())).backing = backing;
}

}  // namespace kelvo
