// OrdinaryCreateFromConstructor over the built-in kinds, and the prototype
// write of objects their constructors made before reading new.target.
#include <memory>

#include <cstring>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/data_view/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/map/map_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/set/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"

namespace kelvo {

namespace {

// A prototype about to be written into a new object gets a private shape
// once, so that its later changes never multiply shapes.
void make_prototype_private(Agent& agent, Object prototype) {
  // A proxy or module is left alone. prototype_walk_is_private in lookup_cache.cpp refuses to
  // cross either of them, so no cached prototype hit counts on such a link having a private shape.
  if (prototype.tag() == Tag::Proxy || prototype.tag() == Tag::Module) return;
  BaseIndex<ObjectRecord> backing = object_get_or_create_backing_object(agent, prototype);
  // A true answer means the private shape could not be made, which is a fatal stop here and is not
  // reported to the caller.
  if (ordinary_make_shape_private(agent.heap, backing)) engine_fatal("Should perform GC here");
}

Object error_of_kind(Agent& agent, ErrorKind kind) {
  return Object::make(Tag::Error,
                      create_error_object(agent.heap, error_record_in_running_realm(agent, kind, Value())).handle());
}

// Makes an object without properties of its own. `root` matters only when no prototype is given:
// it then picks the intrinsic of the current realm.
Object plain_object(Agent& agent, PrototypeIntrinsicId root, Object prototype) {
  if (!prototype.is_none()) {
    // Straight onto the given prototype's root shape: the same object as one
    // made on the default root and moved there.
    make_prototype_private(agent, prototype);
    return Object::make(Tag::Object, ordinary_object_create_empty(agent, prototype).raw());
  }
  Object proto = realm_intrinsic_default_prototype(agent.heap.get(agent_current_realm(agent)).intrinsics, root);
  return Object::make(Tag::Object, ordinary_object_create_empty(agent, proto).raw());
}

// The fresh object of the kind `id` names, with the kind's default prototype.
Object create_of_kind(Agent& agent, PrototypeIntrinsicId id) {
  using P = PrototypeIntrinsicId;
  // The switch has no default label, so a compiler can warn about an enumerator that is not
  // handled. The cases build the object alone; a prototype chosen by the caller is written
  // afterwards by ordinary_create_from_constructor.
  Heap& heap = agent.heap;
  switch (id) {
    case P::ArrayBufferPrototype: {
      ArrayBufferRecord r;
      r.block = DataBlock::empty();  // empty, not detached
      return heap_create_array_buffer(heap, std::move(r));
    }
    case P::ArrayIteratorPrototype:
      // There is nothing to iterate over yet, hence Object::none() here and for the map and set
      // iterators.
      return heap_create_array_iterator(heap, Object::none(), IterationKind::Values);
    case P::MapIteratorPrototype:
      return heap_create_map_iterator(heap, Object::none(), IterationKind::Values);
    case P::SetIteratorPrototype:
      return heap_create_set_iterator(heap, Object::none(), IterationKind::Values);
    case P::StringIteratorPrototype:
      return heap_create_string_iterator(heap, Value::empty_string());
    case P::BigIntPrototype:
      return heap_push_primitive_object(heap, Value::small_bigint(0));
    case P::BooleanPrototype:
      return heap_push_primitive_object(heap, Value::boolean(false));
    case P::NumberPrototype:
      return heap_push_primitive_object(heap, Value::integer(0));
    case P::StringPrototype:
      return heap_push_primitive_object(heap, Value::empty_string());
    case P::SymbolPrototype:
      return heap_push_primitive_object(heap, Value::heap(Tag::Symbol, 1));
    case P::ErrorPrototype:
      return error_of_kind(agent, ErrorKind::Error);
    case P::EvalErrorPrototype:
      return error_of_kind(agent, ErrorKind::EvalError);
    case P::RangeErrorPrototype:
      return error_of_kind(agent, ErrorKind::RangeError);
    case P::ReferenceErrorPrototype:
      return error_of_kind(agent, ErrorKind::ReferenceError);
    case P::SyntaxErrorPrototype:
      return error_of_kind(agent, ErrorKind::SyntaxError);
    case P::TypeErrorPrototype:
      return error_of_kind(agent, ErrorKind::TypeError);
    case P::URIErrorPrototype:
      return error_of_kind(agent, ErrorKind::UriError);
    case P::MapPrototype:
      return heap_create_map(heap, MapRecord{});
    case P::SetPrototype:
      return heap_create_set(heap, SetRecord{});
    case P::WeakMapPrototype:
      return Object::make(Tag::WeakMap, heap_push_counted(heap, WeakMapRecord{}, 64, "WeakMap").raw());
    case P::WeakSetPrototype:
      return Object::make(Tag::WeakSet, heap_push_counted(heap, WeakSetRecord{}, 64, "WeakSet").raw());
    case P::DatePrototype:
      return heap_create_date(heap);
    case P::RegExpPrototype:
      return heap_create_regexp(heap, RegExpRecord{});
    case P::Int8ArrayPrototype:
      return heap_create_typed_array(heap, Tag::Int8Array);
    case P::Uint8ArrayPrototype:
      return heap_create_typed_array(heap, Tag::Uint8Array);
    case P::Uint8ClampedArrayPrototype:
      return heap_create_typed_array(heap, Tag::Uint8ClampedArray);
    case P::Int16ArrayPrototype:
      return heap_create_typed_array(heap, Tag::Int16Array);
    case P::Uint16ArrayPrototype:
      return heap_create_typed_array(heap, Tag::Uint16Array);
    case P::Int32ArrayPrototype:
      return heap_create_typed_array(heap, Tag::Int32Array);
    case P::Uint32ArrayPrototype:
      return heap_create_typed_array(heap, Tag::Uint32Array);
    case P::BigInt64ArrayPrototype:
      return heap_create_typed_array(heap, Tag::BigInt64Array);
    case P::BigUint64ArrayPrototype:
      return heap_create_typed_array(heap, Tag::BigUint64Array);
    case P::Float32ArrayPrototype:
      return heap_create_typed_array(heap, Tag::Float32Array);
    case P::Float64ArrayPrototype:
      return heap_create_typed_array(heap, Tag::Float64Array);
    case P::FinalizationRegistryPrototype:
      heap.charge(64);
      return Object::make(Tag::FinalizationRegistry, heap.push(FinalizationRegistryRecord{}).raw());
    case P::WeakRefPrototype:
      heap.charge(16);
      return Object::make(Tag::WeakRef, heap.push(WeakRefRecord{}).raw());
    // Kinds whose records have no push yet.
    case P::DataViewPrototype:
      return heap_create_data_view(heap);
    // The labels from here down to RegExpStringIteratorPrototype share one fatal stop, while
    // DataView above does return an object.
    case P::AsyncGeneratorPrototype:
    case P::GeneratorPrototype:
    case P::PromisePrototype:
    // No caller makes these through here.
    case P::AsyncFunctionPrototype:
    case P::AsyncGeneratorFunctionPrototype:
    case P::FunctionPrototype:
    case P::GeneratorFunctionPrototype:
    case P::RegExpStringIteratorPrototype:
      fatal_not_implemented();
    // ordinary_create_from_constructor hands these two kinds to plain_object before it calls here,
    // so the break runs into the fatal stop after the switch.
    case P::IteratorPrototype:
    case P::ObjectPrototype:
      break;
    case P::AggregateErrorPrototype:
    case P::ArrayPrototype:
      fatal_unreachable("arrays and aggregate errors are made by their own operations");
  }
  fatal_unreachable();
}

constexpr PropertyKey kPrototypeKey = PropertyKey::from_value_unchecked(Value::heap(Tag::String, kStrPrototype));

// Packs the whole record, shape word and values index together, into one integer, so that a single
// comparison notices a change of either. The assertion keeps the copy exact: a record that grew
// past eight bytes would otherwise be compared in part.
std::uint64_t record_word(const ObjectRecord& r) {
  static_assert(sizeof(ObjectRecord) == sizeof(std::uint64_t));
  std::uint64_t w;
  std::memcpy(&w, &r, sizeof w);
  return w;
}

// The table is direct-mapped: handle 1 takes entry 0, and handles that differ by a multiple of
// kConstructMemoEntries share an entry and overwrite each other. A reader must therefore compare
// m.function before using what it finds.
Heap::ConstructMemo& construct_memo_slot(Heap& heap, std::uint32_t function) {
  return heap.construct_memo[(function - 1u) % Heap::kConstructMemoEntries];
}

// The value at the memo's position of the constructor's backing object when
// the memo still describes it.
const Value* construct_memo_prototype_slot(Heap& heap, const Heap::ConstructMemo& m, std::uint32_t function) {
  // The layout counter is needed besides the record word below. Deleting a key from a private
  // shape moves later slots in place and can leave both the shape word and the values index as
  // they were, so only the counter, which delete.cpp raises in that case, shows that `position` is
  // out of date.
  if (m.function != function || m.epoch != heap.collection_epoch ||
      m.layout_change_counter != heap.layout_change_counter) {
    return nullptr;
  }
  const BaseIndex<ObjectRecord> backing = BaseIndex<ObjectRecord>::from_raw(m.backing);
  const ObjectRecord r = heap.get(backing);
  // An object that took another shape, or whose values went to another index, no longer matches,
  // and m.position and m.values_class must not be used on it.
  if (record_word(r) != m.record) return nullptr;
  // The slot is read afresh because assigning to "prototype" can change the value without changing
  // the record word. Callers that depend on the same object being there compare the result with
  // m.prototype.
  return elements_try_read(heap.elements, m.values_class, r.values, m.position);
}

// Records where the constructor keeps "prototype" and the root shape of the
// object found there, when it is an own data property of its backing object.
void construct_memo_note(Heap& heap, const ECMAScriptFunctionRecord& f, std::uint32_t function, Value prototype,
                         ShapeWord root) {
  // Without a backing object there is no stored slot to point at, so nothing is noted and the
  // entry keeps its former content.
  if (f.backing_slot.is_none()) return;
  const BaseIndex<ObjectRecord> backing = f.backing_slot.get();
  const KeyPosition at = shape_find_key(heap, backing, kPrototypeKey);
  if (!at.found) return;
  const ObjectRecord r = heap.get(backing);
  const ElementArrayClass values_class = heap_shape(heap, r.shape).values_class;
  const Value* v = elements_try_read(heap.elements, values_class, r.values, at.position);
  // The slot must hold the very value the caller got by its own read. If the two differ, the
  // position does not stand for that read and is not recorded.
  if (v == nullptr || *v != prototype) return;
  Heap::ConstructMemo& m = construct_memo_slot(heap, function);
  m.epoch = heap.collection_epoch;
  m.layout_change_counter = heap.layout_change_counter;
  m.function = function;
  m.backing = backing.raw();
  m.record = record_word(r);
  m.position = at.position;
  m.values_class = values_class;
  m.prototype = prototype.bits();
  m.root = root;
  // The new note says nothing yet about Symbol.hasInstance. A realm left from the entry's former
  // function would wrongly vouch for this one; construct_memo_note_has_instance sets it after its
  // own checks.
  m.has_instance_realm = 0;
}

}  // namespace

// Answers the live "prototype" slot, or null when the memo cannot vouch for it. A realm of 0 asks
// for the slot alone; another value also requires that the Symbol.hasInstance check was noted for
// that same realm.
const Value* construct_memo_prototype_of(Heap& heap, Object function, std::uint32_t realm) {
  if (function.tag() != Tag::ECMAScriptFunction) return nullptr;
  const Heap::ConstructMemo& m = construct_memo_slot(heap, function.handle());
  if (realm != 0 && m.has_instance_realm != realm) return nullptr;
  return construct_memo_prototype_slot(heap, m, function.handle());
}

void construct_memo_note_has_instance(Heap& heap, Object function, std::uint32_t realm, Object function_prototype,
                                      Value prototype) {
  constexpr PropertyKey kHasInstanceKey = PropertyKey::from_value_unchecked(
      Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::HasInstance)));
  if (construct_memo_prototype_of(heap, function) == nullptr) {
    // A function tested but not constructed since the last collection gets
    // a memo without a root shape: instanceof alone relies on it.
    if (function.tag() != Tag::ECMAScriptFunction) return;
    const auto f = BaseIndex<ECMAScriptFunctionRecord>::from_raw(function.handle());
    construct_memo_note(heap, heap.get(f), function.handle(), prototype, ShapeWord{});
    // construct_memo_note may return without writing, for instance when the function has no
    // backing object, so the entry is tested again before it is marked.
    if (construct_memo_prototype_of(heap, function) == nullptr) return;
  }
  Heap::ConstructMemo& m = construct_memo_slot(heap, function.handle());
  const BaseIndex<ObjectRecord> backing = BaseIndex<ObjectRecord>::from_raw(m.backing);
  // The mark is set only if the function inherits straight from function_prototype and has no own
  // Symbol.hasInstance key, so a lookup of that key passes the function itself and goes on to
  // function_prototype.
  if (!(heap_shape(heap, heap.get(backing).shape).prototype == function_prototype)) return;
  if (shape_find_key(heap, backing, kHasInstanceKey).found) return;
  m.has_instance_realm = realm;
}

namespace {

// The read of "prototype" and the memo's note, for a constructor the memo
// does not answer. Out of line: its try forms need a frame the memo's path
// does without.
[[gnu::noinline]] std::optional<Object> create_for_constructor_by_read(Agent& agent, Object constructor) {
  Heap& heap = agent.heap;
  // Both reads are the try forms, which give up where the full operation would have to run user
  // code. A script function has its own reader for "prototype"; other constructors go through the
  // general property read.
  TryResult<TryGetResult> p = constructor.tag() == Tag::ECMAScriptFunction
                                  ? ecmascript_function_try_get_prototype(agent, constructor, CacheHandle())
                                  : object_try_get(agent, constructor, kPrototypeKey);
  // A throw, an unanswered try and a result that is not a plain value, such as a getter, all end
  // in nullopt, with no object made.
  if (p.kind() != TryResult<TryGetResult>::Kind::Answer || p.value().kind != TryGetResult::Kind::Value) {
    return std::nullopt;
  }
  Value proto = p.value().value;
  // A "prototype" that is not an object calls for a default prototype, which this path does not
  // choose; the caller gets nullopt instead.
  if (!proto.is_object()) return std::nullopt;
  const Object prototype = Object::make(proto.tag(), proto.handle());
  const BaseIndex<ObjectRecord> made = ordinary_object_create_empty(agent, prototype);
  if (constructor.tag() == Tag::ECMAScriptFunction) {
    const ObjectRecord r = heap.get(made);
    const ObjectShape& s = heap_shape(heap, r.shape);
    // The memo path later pushes a record with this root shape and a values index of 1. Only a new
    // object that has just that form, with no keys, may be noted, or later objects would differ
    // from the first.
    if (s.key_count == 0 && static_cast<std::uint8_t>(s.values_class) < 2 && r.values == 1) {
      const auto function = BaseIndex<ECMAScriptFunctionRecord>::from_raw(constructor.handle());
      construct_memo_note(heap, heap.get(function), constructor.handle(), proto, r.shape);
    }
  }
  return Object::make(Tag::Object, made.raw());
}

}  // namespace

std::optional<Object> ordinary_create_for_constructor_without_user_code(Agent& agent, Object constructor) {
  Heap& heap = agent.heap;
  if (constructor.tag() == Tag::ECMAScriptFunction) {
    // The constructor's "prototype" read again where the memo says it is:
    // while it holds the same object, that object's root shape is the new
    // object's shape, and the record (with no values yet) is all there is
    // to make.
    const Heap::ConstructMemo& m = construct_memo_slot(heap, constructor.handle());
    const Value* v = construct_memo_prototype_slot(heap, m, constructor.handle());
    // All three tests are needed: the slot is still where it was, it holds the same object, and
    // the memo has a root shape. After `F.prototype = other` the bits differ, so the slower read
    // runs and may note the new prototype. A memo made for instanceof alone has a zero root and
    // also goes to the slower read.
    if (v != nullptr && v->bits() == m.prototype && m.root.bits() != 0) [[likely]] {
      return Object::make(Tag::Object, heap_push_object_record_with_values(heap, m.root, 1).raw());
    }
  }
  return create_for_constructor_by_read(agent, constructor);
}

// Creates the object of kind `id`; Object::none() as the prototype means the default one. Array
// and aggregate error kinds must not be passed, since create_of_kind stops on them.
Object ordinary_create_from_constructor(Agent& agent, PrototypeIntrinsicId id, Object prototype) {
  if (id == PrototypeIntrinsicId::ObjectPrototype || id == PrototypeIntrinsicId::IteratorPrototype) {
    return plain_object(agent, id, prototype);
  }
  Object o = create_of_kind(agent, id);
  if (prototype.is_none()) return object_made_in_running_realm(agent, o);
  // This precedes the prototype write so that the object is never linked to a prototype that still
  // has a shared shape. Lookups record prototype hits only across private shapes, as
  // prototype_walk_is_private checks.
  make_prototype_private(agent, prototype);
  object_internal_set_prototype(agent, o, prototype);
  return o;
}

// Gives an object that already exists the prototype that new.target asks for. A throw is passed on
// before the object is changed.
Completion<void> set_prototype_from_new_target(Agent& agent, Object object, Object new_target, PrototypeIntrinsicId id) {
  // The try form comes first because it needs no rooting; only when it cannot answer does the full
  // read run.
  TryResult<Object> t = get_prototype_from_constructor_try(agent, new_target, id);
  Object proto;
  switch (t.kind()) {
    case TryResult<Object>::Kind::Thrown:
      return Thrown{t.error()};
    case TryResult<Object>::Kind::Answer:
      proto = t.value();
      break;
    case TryResult<Object>::Kind::CannotAnswer: {
      // The full read can run user code and with it a collection, so the object is held by a root
      // meanwhile and taken back from it afterwards. The handle from before the call must not be
      // used again.
      RootScope scope(agent);
      ScopedIndex object_root = scoped_root_object(agent, object);
      QW_TRY(full, get_prototype_from_constructor(agent, new_target, id));
      proto = full;
      object = scoped_object_take(agent, object_root);
      break;
    }
  }
  // No prototype to write means that the object keeps the one it was created with.
  if (proto.is_none()) return {};
  make_prototype_private(agent, proto);
  object_internal_set_prototype(agent, object, proto);
  return {};
}

}  // namespace kelvo
