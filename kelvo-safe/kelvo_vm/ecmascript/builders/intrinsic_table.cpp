/*
 * Turns constexpr property rows into property entries and feeds them to an object or constructor
 * builder. Each row passes through row_entry, which creates or fills a function, looks up an
 * existing intrinsic of the realm, or takes over a constant. The entries then go, in row order,
 * into a PropertyList or a BuiltinFunctionBuilder sized to the number of rows. Rows that refer to
 * other intrinsics use their reserved indexes, so this code does not look into the records they
 * point to.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builders/intrinsic_table.h"

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"

namespace kelvo {

// Allocates a new record on each call, so two rows with the same behaviour still give two distinct
// function objects. The empty BackingSlot leaves the function without a backing object.
Object table_new_function(Agent& agent, BaseIndex<RealmRecord> realm, PlainBehaviour behaviour, Value name,
                          std::uint8_t length) {
  BaseIndex<BuiltinFunctionRecord> f = builtin_function_alloc(agent);
  builtin_function_write(agent, f, stored_plain(behaviour), name, realm, BackingSlot(), length);
  return Object::make(Tag::BuiltinFunction, f.raw());
}

// Writes into the record already reserved under this number instead of allocating, so entries that
// refer to the function by its index reach the filled record.
Object table_fill_intrinsic(Agent& agent, BaseIndex<RealmRecord> realm, std::uint32_t number, PlainBehaviour behaviour,
                            Value name, std::uint8_t length) {
  BaseIndex<BuiltinFunctionRecord> f = intrinsic_function_index(agent.heap.get(realm).intrinsics, number);
  builtin_function_write(agent, f, stored_plain(behaviour), name, realm, BackingSlot(), length);
  return Object::make(Tag::BuiltinFunction, f.raw());
}

namespace {

// Works in two stages: kinds that need a function made or filled return from the first switch, the
// rest pick a value in the second and share one data entry at the end.
IntrinsicPropertyEntry row_entry(Agent& agent, BaseIndex<RealmRecord> realm, const table::Row& row) {
  using table::RowKind;
  PropertyKey key = PropertyKey::from_bits(row.key);
  auto code = static_cast<PropertyAttributeCode>(row.code);
  Value name = Value::from_bits(row.name);
  switch (row.kind) {
    case RowKind::Method:
      return data_entry(key, table_new_function(agent, realm, row.behaviour, name, row.length), code);
    case RowKind::Intrinsic:
      return data_entry(key, table_fill_intrinsic(agent, realm, row.number, row.behaviour, name, row.length), code);
    case RowKind::Getter:
      return getter_entry(key, table_new_function(agent, realm, row.behaviour, name, 0), code);
    case RowKind::GetterSetter: {
      // Getter before setter fixes the order in which their records are allocated. The getter has
      // length 0 and the setter 1, for the assigned value.
      Object get = table_new_function(agent, realm, row.behaviour, name, 0);
      Object set = table_new_function(agent, realm, row.second, Value::from_bits(row.second_name), 1);
      return accessor_entry(key, get, set, code);
    }
    default:
      break;
  }
  const RealmIntrinsics in = agent.heap.get(realm).intrinsics;
  Value value;
  switch (row.kind) {
    case RowKind::Function:
      value = Object::make(Tag::BuiltinFunction, intrinsic_function_index(in, row.number).raw());
      break;
    case RowKind::Object:
      value = Object::make(Tag::Object, intrinsic_object_index(in, row.number).raw());
      break;
    case RowKind::Primitive:
      value = Object::make(Tag::PrimitiveObject, intrinsic_primitive_index(in, row.number).raw());
      break;
    case RowKind::ArrayPrototype:
      value = intrinsic_array_prototype(in);
      break;
    case RowKind::Double:
      // Making the Number takes the heap, so the row can carry just the double.
      value = number_from_f64(agent.heap, row.number_value);
      break;
    default:
      // Word rows land here: strings, symbols and inline integers that were encoded while
      // compiling.
      value = Value::from_bits(row.word);
      break;
  }
  return data_entry(key, value, code);
}

}  // namespace

void table_append_rows(Agent& agent, BaseIndex<RealmRecord> realm, std::span<const table::Row> rows,
                       PropertyList& list) {
  for (const table::Row& row : rows) list.push(row_entry(agent, realm, row));
}

void table_append_rows(BuiltinFunctionBuilder& builder, std::span<const table::Row> rows) {
  for (const table::Row& row : rows) builder.push(row_entry(builder.agent(), builder.realm(), row));
}

void table_build_object(Agent& agent, BaseIndex<RealmRecord> realm, IntrinsicObject object, Object prototype,
                        std::span<const table::Row> rows) {
  // Sized to the rows exactly, since build_intrinsic_object stops fatally on a list that is not
  // full.
  PropertyList list(static_cast<std::uint32_t>(rows.size()));
  table_append_rows(agent, realm, rows, list);
  build_intrinsic_object(agent, intrinsic_object_index(agent.heap.get(realm).intrinsics, object), prototype, list);
}

void table_build_constructor(Agent& agent, BaseIndex<RealmRecord> realm, IntrinsicFunction function,
                             ConstructorBehaviour behaviour, Value name, std::uint8_t length,
                             std::span<const table::Row> rows, Object prototype) {
  const RealmIntrinsics in = agent.heap.get(realm).intrinsics;
  // The backing slot follows from the function's number by a fixed offset of 53: function 3 would
  // use object 56. Reordering either numbering breaks this link.
  BuiltinFunctionBuilder builder(agent, realm, intrinsic_function_index(in, function), stored_constructor(behaviour),
                                 name, length, intrinsic_object_index(in, constructor_backing(function)));
  builder.with_property_capacity(static_cast<std::uint32_t>(rows.size()));
  // Without a prototype argument the builder keeps its default parent.
  if (!prototype.is_none()) builder.with_prototype(prototype);
  table_append_rows(builder, rows);
  builder.build();
}

}  // namespace kelvo
