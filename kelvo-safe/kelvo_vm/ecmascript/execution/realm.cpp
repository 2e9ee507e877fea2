/*
 * Reserves a realm's intrinsics as blocks of placeholder records, one block per kind, so that the
 * handle of each is known before any is filled in. The realm record carries the bases of these
 * blocks; the population step finds them through the realm's handle and fills the placeholders
 * with no collection allowed. After that the realm's context is pushed, the global object and its
 * environment are made, and the default globals are defined from a constant table. This order is
 * needed: the global object's prototype is an intrinsic, and the bindings go to the realm of the
 * running context.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"

#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/builders/builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builders/builtin_function_builder.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builders/intrinsic_table.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// Stops the engine when a kind would reach 0xFFFFFFFF records; 0xFFFFFFFE is the largest count
// that passes. Callers hand in the size as it will be after the reservation, so the test comes
// before the first push.
template <class R>
void check_handle_room(std::size_t count) {
  if (count >= 0xFFFFFFFFull) fatal_index_out_of_bounds<R>();
}

// The default global properties in their order: data properties with
// their writable flag, the global functions and constructors (writable,
// configurable) and the three namespace objects.
enum class GlobalValue : std::uint8_t { GlobalThis, Infinity, NaN, Undefined, Function, Object };
// One row of the table. `number` means something for two kinds of value: for Function it is the
// function's place among the intrinsic functions, for Object the place among the intrinsic
// objects. The other rows hold 0, which is not read.
struct GlobalBinding {
  std::uint64_t key;
  GlobalValue value;
  std::uint32_t number;
};
using table::text_word;
using F = IntrinsicFunction;
// The text and the enumerator are separate arguments because they can differ: "eval" goes with
// F::GlobalEval, while "Array" goes with F::Array.
#define QW_FN(name, k) GlobalBinding{text_word(name), GlobalValue::Function, static_cast<std::uint32_t>(F::k)}
// The binding loop walks the rows from the top, so moving a row changes the order in which the
// global object gets its properties. The key words are computed at compile time.
constexpr GlobalBinding kGlobalBindings[] = {
    {text_word("globalThis"), GlobalValue::GlobalThis, 0},
    {text_word("Infinity"), GlobalValue::Infinity, 0},
    {text_word("NaN"), GlobalValue::NaN, 0},
    {text_word("undefined"), GlobalValue::Undefined, 0},
    QW_FN("eval", GlobalEval), QW_FN("isFinite", GlobalIsFinite), QW_FN("isNaN", GlobalIsNaN),
    QW_FN("parseFloat", GlobalParseFloat), QW_FN("parseInt", GlobalParseInt), QW_FN("decodeURI", GlobalDecodeURI),
    QW_FN("decodeURIComponent", GlobalDecodeURIComponent), QW_FN("encodeURI", GlobalEncodeURI),
    QW_FN("encodeURIComponent", GlobalEncodeURIComponent), QW_FN("escape", GlobalEscape),
    QW_FN("unescape", GlobalUnescape),
    QW_FN("AggregateError", AggregateError), QW_FN("Array", Array), QW_FN("ArrayBuffer", ArrayBuffer),
    QW_FN("BigInt", BigInt), QW_FN("BigInt64Array", BigInt64Array), QW_FN("BigUint64Array", BigUint64Array),
    QW_FN("Boolean", Boolean), QW_FN("DataView", DataView), QW_FN("Date", Date), QW_FN("Error", Error),
    QW_FN("EvalError", EvalError), QW_FN("FinalizationRegistry", FinalizationRegistry),
    QW_FN("Float32Array", Float32Array), QW_FN("Float64Array", Float64Array), QW_FN("Function", Function),
    QW_FN("Int8Array", Int8Array), QW_FN("Int16Array", Int16Array), QW_FN("Int32Array", Int32Array),
    QW_FN("Iterator", Iterator), QW_FN("Map", Map), QW_FN("Number", Number), QW_FN("Object", Object),
    QW_FN("Promise", Promise), QW_FN("Proxy", Proxy), QW_FN("RangeError", RangeError),
    QW_FN("ReferenceError", ReferenceError), QW_FN("RegExp", RegExp), QW_FN("Set", Set), QW_FN("String", String),
    QW_FN("Symbol", Symbol), QW_FN("SyntaxError", SyntaxError), QW_FN("TypeError", TypeError),
    QW_FN("Uint8Array", Uint8Array), QW_FN("Uint8ClampedArray", Uint8ClampedArray),
    QW_FN("Uint16Array", Uint16Array), QW_FN("Uint32Array", Uint32Array), QW_FN("URIError", URIError),
    QW_FN("WeakMap", WeakMap), QW_FN("WeakRef", WeakRef), QW_FN("WeakSet", WeakSet),
    {text_word("JSON"), GlobalValue::Object, static_cast<std::uint32_t>(IntrinsicObject::JSON)},
    {text_word("Math"), GlobalValue::Object, static_cast<std::uint32_t>(IntrinsicObject::Math)},
    {text_word("Reflect"), GlobalValue::Object, static_cast<std::uint32_t>(IntrinsicObject::Reflect)},
};
#undef QW_FN
// 4 plain values, 11 global functions, 40 constructors and 3 namespace objects. A row added or
// dropped must change this number, and the count in the header's comment with it.
static_assert(std::size(kGlobalBindings) == 58);

}  // namespace

Completion<OptionalIndex<RealmRecord>> create_realm(Agent& agent) {
  Heap& heap = agent.heap;
  // The test is on the realms already there: with 255 the 256th is still made, with 256 the engine
  // stops.
  if (heap.realms.size() >= kMaxRealms) engine_fatal("too many realms");
  check_handle_room<ObjectRecord>(heap.objects.size() + kRealmIntrinsicCounts.objects);
  check_handle_room<PrimitiveObjectRecord>(heap.primitive_objects.size() + kRealmIntrinsicCounts.primitive_objects);
  check_handle_room<BuiltinFunctionRecord>(heap.builtin_functions.size() + kRealmIntrinsicCounts.builtin_functions);
  if (heap.object_shapes.size() + 1 >= 0x80000000ull) engine_fatal("ObjectShape count overflowed");
  if (heap.arrays.size() >= 0xFFFFFFFFull) engine_fatal("Failed to allocate");

  // Each block's base is the handle its first record gets: after a
  // collection has renumbered a kind, that is not the vector's length + 1.
  RealmIntrinsics in;
  // The base is read before the loop, and the loop pushes nothing else of this kind, so the block
  // is contiguous and an intrinsic is found by base and number. With a base of 101, the first
  // three records get 101, 102 and 103.
  in.objects_base = heap.next_handle<ObjectRecord>();
  for (std::uint32_t i = 0; i < kRealmIntrinsicCounts.objects; ++i) heap_push_object_record(heap);
  in.primitive_objects_base = heap.next_handle<PrimitiveObjectRecord>();
  for (std::uint32_t i = 0; i < kRealmIntrinsicCounts.primitive_objects; ++i) {
    // A false value without backing merely fills the slot until the population writes the real
    // record.
    heap.push(PrimitiveObjectRecord{kFalse, BackingSlot()});
  }
  in.builtin_functions_base = heap.next_handle<BuiltinFunctionRecord>();
  for (std::uint32_t i = 0; i < kRealmIntrinsicCounts.builtin_functions; ++i) builtin_function_alloc(agent);
  in.array = heap.push(ArrayRecord{});
  // No shape is reserved here. The base is the handle that the next shape will get, so a shape
  // pushed between this line and the population would take that handle.
  in.shapes_base = ShapeWord::make(heap.next_handle<ObjectShape>().raw());

  RealmRecord record;
  record.intrinsics = in;
  // The record must be in the heap with its bases set before the population, which is handed the
  // realm's handle and not the local table.
  BaseIndex<RealmRecord> realm = heap.push(std::move(record));
  heap.charge(80);
  // Counts 0, 1, then "more than one": the first realm makes it 1, the second 2, and it stays at 2
  // from there on.
  agent.realm_count_state = agent.realm_count_state == 0 ? 1 : 2;

  {
    // Placeholders hold raw handles and an invalid realm until their step.
    NoGcGuard guard(heap);
#ifndef NDEBUG
    // No step may read a placeholder before the step that fills it.
    IntrinsicFillWatch watch;
    // Makes the watch of one reserved block: its kind, its first handle and one flag per record,
    // false until that record is filled.
    auto watch_run = [](HeapKind kind, std::uint32_t first, std::uint32_t count) {
      IntrinsicFillWatch::Run r;
      r.kind = kind;
      r.first = first;
      r.filled.assign(count, false);
      return r;
    };
    watch.runs = {watch_run(HeapKind::OrdinaryObjects, in.objects_base.raw(), kRealmIntrinsicCounts.objects),
                  watch_run(HeapKind::PrimitiveObjects, in.primitive_objects_base.raw(),
                            kRealmIntrinsicCounts.primitive_objects),
                  watch_run(HeapKind::BuiltinFunctions, in.builtin_functions_base.raw(),
                            kRealmIntrinsicCounts.builtin_functions),
                  watch_run(HeapKind::Arrays, in.array.raw(), 1)};
    heap.intrinsic_fill_watch = &watch;
#endif
    populate_realm_intrinsics(agent, realm);
#ifndef NDEBUG
    // The watch is a local of this block, so the heap must let go of the pointer before the block
    // ends.
    heap.intrinsic_fill_watch = nullptr;
#endif
  }

  // Pushed before the bindings are defined, since the realm they are defined in is taken from the
  // running context below. Nothing here pops it, also when a binding throws.
  agent.execution_contexts.push_back(ExecutionContext{realm});
  BaseIndex<ObjectRecord> global =
      ordinary_object_create_empty(agent, intrinsic_object(in, IntrinsicObject::ObjectPrototype));
  // The bindings read the global object back from the record, so it has to be stored before they
  // run.
  heap.get(realm).global_object = Object::make(Tag::Object, global.raw());
  heap.get(realm).global_environment =
      new_global_environment(heap, Object::make(Tag::Object, global.raw())).handle;

  BaseIndex<RealmRecord> running = agent_current_realm(agent);
  Completion<Value> bound = set_default_global_bindings(agent, running);
  if (bound.is_throw()) return bound.error();
  return OptionalIndex<RealmRecord>(realm);
}

// Stops at the first definition that throws or is refused; the properties defined before it stay
// on the object.
Completion<Value> set_default_global_bindings(Agent& agent, BaseIndex<RealmRecord> realm) {
  Heap& heap = agent.heap;
  RootScope scope(agent);
  // Rooted because the definitions below can allocate, and a collection may renumber the object's
  // handle.
  ScopedIndex global = scoped_root_object(agent, heap.get(realm).global_object);
  global_env_record(heap, realm_global_environment_handle(agent, realm));
  for (const GlobalBinding& g : kGlobalBindings) {
    // Copied anew in each round: a collection during an earlier definition may have renumbered the
    // intrinsics, and a copy made before the loop would then hold old handles.
    const RealmIntrinsics in = heap.get(realm).intrinsics;
    Value value;
    bool writable = true;
    bool configurable = true;
    switch (g.value) {
      case GlobalValue::GlobalThis:
        value = scoped_object_get(agent, global);
        break;
      // Infinity, NaN and undefined are fixed by the language: a script can neither assign, delete
      // nor redefine them. The other rows keep both flags true, so a script may replace Array or
      // globalThis.
      case GlobalValue::Infinity:
        value = number_from_f64(heap, std::numeric_limits<double>::infinity());
        writable = configurable = false;
        break;
      case GlobalValue::NaN:
        value = number_from_f64(heap, std::numeric_limits<double>::quiet_NaN());
        writable = configurable = false;
        break;
      case GlobalValue::Undefined:
        value = Value::undefined();
        writable = configurable = false;
        break;
      case GlobalValue::Function:
        value = Object::make(Tag::BuiltinFunction, intrinsic_function_index(in, g.number).raw());
        break;
      case GlobalValue::Object:
        value = Object::make(Tag::Object, intrinsic_object_index(in, g.number).raw());
        break;
    }
    Object object = scoped_object_get(agent, global);
    PropertyKey key = PropertyKey::from_bits(g.key);
    // The third argument is the enumerable flag, false for each row, so a for-in loop over the
    // global object does not list the defaults.
    Completion<bool> defined = object_internal_define_own_property(
        agent, object, key, PropertyDescriptor::data(value, writable, false, configurable));
    if (defined.is_throw()) return defined.error();
    // A refused definition answers false without throwing. It is turned into a TypeError here so
    // that the caller has one failure to test for.
    if (!defined.value()) {
      return Thrown{error_from_owned_message(agent, ErrorKind::TypeError,
                                             "Cannot define property " + property_key_display(heap, key))};
    }
  }
  return Value::undefined();
}

Object realm_global_object(Agent& agent, BaseIndex<RealmRecord> realm) { return agent.heap.get(realm).global_object; }
std::uint32_t realm_global_environment(Agent& agent, BaseIndex<RealmRecord> realm) {
  return agent.heap.get(realm).global_environment;
}
// The reference leads into the realm's heap record. Code that goes on to allocate should copy the
// table, as the binding loop does.
const RealmIntrinsics& realm_intrinsics(Agent& agent, BaseIndex<RealmRecord> realm) {
  return agent.heap.get(realm).intrinsics;
}

}  // namespace kelvo
