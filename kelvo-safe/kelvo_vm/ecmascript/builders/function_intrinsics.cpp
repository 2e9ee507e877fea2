// %Function.prototype% with %ThrowTypeError%, and %Function%.
#include "kelvo-safe/kelvo_vm/ecmascript/builders/builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builders/intrinsic_table.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"

namespace kelvo {

namespace {

using namespace table;
namespace b = behaviours;

// These six rows plus the two accessors that build_function_prototype pushes by hand make up the
// property list, so adding a row here means raising the capacity there. The constructor row only
// refers to %Function% by its reserved number and neither creates nor fills a function.
constexpr Row kFunctionPrototypeRows[] = {
    method(key("apply"), 2, &b::Function_prototype_apply),
    method(key("bind"), 1, &b::Function_prototype_bind),
    method(key("call"), 1, &b::Function_prototype_call),
    function(key("constructor"), IntrinsicFunction::Function),
    method(key("toString"), 0, &b::Function_prototype_toString),
    method(sym(WellKnownSymbol::HasInstance), 1, &b::Function_prototype_Symbol_hasInstance, C::Locked),
};

// The prototype is itself a function record, hence a function row and not an object row.
constexpr Row kFunctionRows[] = {
    function(key("prototype"), IntrinsicFunction::FunctionPrototype, C::Locked),
};

PropertyEntry locked_entry(std::string_view text, Value value) {
  PropertyEntry e;
  e.writable = false;
  e.enumerable = false;
  e.configurable = false;
  // The text has to fit an inline small string of at most 7 bytes, since the result is
  // dereferenced without a check; "length" takes 6 and "name" 4.
  e.key = PropertyKey::from_value_unchecked(Value::small_string(*SmallString::from_text(text)));
  e.value = value;
  return e;
}

// %ThrowTypeError%'s backing object: "length" 0 and "name" "", both locked,
// on two transitions from %Function.prototype%'s root; not extensible.
BaseIndex<ObjectRecord> throw_type_error_backing(Agent& agent, Object function_prototype) {
  PropertyEntry entries[2] = {locked_entry("length", Value::integer(0)), locked_entry("name", kEmptyString)};
  ShapeWord shape = shape_root_for_prototype(agent, function_prototype);
  // Each step moves to the shape with one more key, so the shape ends up holding length, then
  // name, in the same order as the entries handed over with it below.
  for (const PropertyEntry& e : entries) {
    auto next = shape_add_key(agent.heap, shape, e.key);
    if (!next.ok()) engine_fatal("Should perform GC here");
    shape = next.value();
  }
  BaseIndex<ObjectRecord> backing = ordinary_object_create(agent, shape, entries);
  auto&& record = agent.heap.get(backing);
  // The flag marks the object as not extensible. It is set in this record's own shape word, after
  // creation.
  record.shape = record.shape.with_flag(true);
  return backing;
}

}  // namespace

// Fills the thrower first without a backing object, then builds the prototype around it, and last
// attaches the thrower's backing. The accessors need just the thrower's handle, which exists from
// the start, while the backing needs the finished prototype.
void build_function_prototype(Agent& agent, BaseIndex<RealmRecord> realm) {
  const RealmIntrinsics in = agent.heap.get(realm).intrinsics;
  Object function_prototype = intrinsic_function(in, IntrinsicFunction::FunctionPrototype);
  BaseIndex<BuiltinFunctionRecord> thrower = intrinsic_function_index(in, IntrinsicFunction::ThrowTypeError);
  builtin_function_write(agent, thrower, stored_plain(&b::throw_type_error), kEmptyString, realm, BackingSlot(), 0);
  Object thrower_object = Object::make(Tag::BuiltinFunction, thrower.raw());

  BuiltinFunctionBuilder builder(agent, realm, intrinsic_function_index(in, IntrinsicFunction::FunctionPrototype),
                                 stored_plain(&b::function_prototype_returns_undefined), kEmptyString, 0,
                                 intrinsic_object_index(in, IntrinsicObject::FunctionPrototypeBacking));
  // Eight is two accessors plus six rows. The prototype is named explicitly because the default
  // would be %Function.prototype%, the very object being built.
  builder.with_property_capacity(8).with_prototype(intrinsic_object(in, IntrinsicObject::ObjectPrototype));
  // One function object serves as getter and setter of both keys, so reading and writing either
  // one reach the same behaviour.
  builder.push(accessor_entry(PropertyKey::from_bits(key("caller").bits), thrower_object, thrower_object));
  builder.push(accessor_entry(PropertyKey::from_bits(key("arguments").bits), thrower_object, thrower_object));
  table_append_rows(builder, kFunctionPrototypeRows);
  builder.build();
  // The backing object's root shape is that of %Function.prototype%, read
  // only now that it is built.
  agent.heap.get(thrower).backing = throw_type_error_backing(agent, function_prototype);
}

void build_function_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::Function, &b::Function_constructor,
                          QW_TEXT_WORD("Function"), 1, kFunctionRows);
}

}  // namespace kelvo
