// Record types of the heap's vectors.
//
// The record contract (every kind): nothrow move and swap (the sweep moves
// records), release of owned storage in the destructor (the sweep's drop),
// `visit_handles(R&, V&)` naming every handle-bearing field once, and
// `estimate_extra(const R&)` giving the out-of-record bytes (0 spelled out).
// Kinds owned by later subsystems are placeholders here; those subsystems add
// their fields together with the visitor and estimate.
//
// Whoever defines a record kind or adds a handle field writes its
// `visit_handles` entry in the right form, its `estimate_extra` (0 spelled
// out) and its census sample in the same change. Until a kind's own tracing
// lands, every handle field is visited in its strong form: that may keep
// more alive, never less, and rewrites every handle.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <tuple>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/data_block.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environment_records.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"
#include "kelvo-safe/kelvo_vm/heap/base_index.h"
#include "kelvo-safe/kelvo_vm/heap/element_array.h"
#include "kelvo-safe/kelvo_vm/heap/element_array_class.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"
#include "kelvo-safe/kelvo_vm/heap/shape_word.h"
#include "kelvo-safe/kelvo_vm/heap/soa_vec.h"
#include "kelvo-safe/kelvo_vm/heap/weak_collections.h"
#include "kelvo-safe/kelvo_vm/table/engine_table.h"
#include "kelvo-safe/kelvo_vm/table/keyed_table.h"
#include "kelvo-safe/kelvo_vm/table/property_key_table.h"
#include "kelvo-safe/numerus/bigint.h"

namespace kelvo {

namespace rexil {
struct RegexProgram;
}

struct ObjectRecord;
struct RealmRecord;
struct RealmIntrinsics;
struct FinalizationRegistryCells;

// A visitor that does nothing: the contract check uses it. One overload per
// handle form a record can hold:
// - `value`, `key`, `object`, `function`: value-shaped words;
// - `shape` (strong) and `weak_shape` (a shape that does not keep its
//   target alive: transition children, cache entries);
// - `cache`: a lookup cache handle; `object_record`: a backing-object slot;
// - `object_values(record)`: an object record's values index, whose class is
//   its shape's values class; `keys`: a shape's key array; `elements`: a
//   value array with its own class;
// - `realm`, `realm_index`: realm handles; `intrinsics`: a realm's block of
//   intrinsics (marked whole, rewritten through its bases);
// - `environment`: an environment handle of kind 1-5; `private_environment`:
//   a private environment (0 none); `source_text_module`: a 0-based module
//   index; `ecmascript_function_index`: an ECMAScript function (0 none);
// - `record_handle(kind, h)`: a 1-based handle of a record kind that is not
//   a value (promise reactions, await reactions, promise groups), 0 none;
// - `weak_ref_target(key, kept)`: a WeakRef's target, strong while `kept`;
//   `weak_entries`: a WeakMap's entries (ephemerons: a value lives while its
//   key does); `weak_members`: a WeakSet's members (weak keys);
// - `keyed_entries(entries, needs_rehash)`: a keyed collection's entry list
//   (tag 0: a deleted entry), whose position index goes stale when an
//   object or symbol entry moves;
// - `registry_cells(cells, pending)`: a finalization registry's tables (held
//   values strong, targets and tokens weak); a cell whose target died moves
//   its held value to `pending`;
// - `array_buffer`: an ArrayBuffer handle, all ones for none.
//
// The collector's visitors (heap/gc_visit.h) have the same members; a record
// naming a form they lack does not compile.
struct NullVisitor {
  void value(Value&) {}
  void key(PropertyKey&) {}
  void object(Object&) {}
  // Executables and heap strings named by index (1-based, 0 none).
  void executable(std::uint32_t&) {}
  void string_handle(std::uint32_t&) {}
  void substring_parent(std::uint32_t&) {}
  void function(FunctionValue&) {}
  void shape(ShapeWord&) {}
  void weak_shape(ShapeWord&) {}
  void cache(CacheHandle&) {}
  void object_record(OptionalIndex<ObjectRecord>&) {}
  void object_values(ObjectRecord&) {}
  void keys(KeyArrayRef&) {}
  void elements(ElementsVector&) {}
  void realm(BaseIndex<RealmRecord>&) {}
  void realm_index(OptionalIndex<RealmRecord>&) {}
  void environment(EnvironmentHandle&) {}
  void private_environment(std::uint32_t&) {}
  void source_text_module(std::uint32_t&) {}
  // Scripts and source codes by 1-based handle, 0 none.
  void script(std::uint32_t&) {}
  void source_code(std::uint32_t&) {}
  void record_handle(HeapKind, std::uint32_t&) {}
  void ecmascript_function_index(std::uint32_t&) {}
  void intrinsics(RealmIntrinsics&) {}
  void weak_ref_target(WeakKey&, bool) {}
  void weak_entries(WeakEntryTable&, KeyedHasher&) {}
  void weak_members(WeakKeySet&, KeyedHasher&) {}
  void keyed_entries(MeterVec<Value>&, std::uint8_t&) {}
  void registry_cells(FinalizationRegistryCells&, MeterVec<Value>&) {}
  void array_buffer(std::uint32_t&) {}
};

// The backing-object slot of every kind that gets an ordinary object for its
// properties on first need: 0 until then, never cleared after.
using BackingSlot = OptionalIndex<ObjectRecord>;

template <class R>
concept HeapRecord = std::is_nothrow_move_constructible_v<R> && std::is_nothrow_swappable_v<R> &&
                     requires(R& r, const R& cr, NullVisitor& v) {
                       visit_handles(r, v);
                       { estimate_extra(cr) } -> std::same_as<std::uint64_t>;
                     };

// One symbol: its optional description (a String word, or tag 3 with payload
// 0 for none) and a 64-bit id that never changes, so that tables hashing
// symbol keys stay valid when the collector renumbers symbols.
struct SymbolHeapData {
  Value description;
  std::uint64_t id = 0;
};
template <class V>
void visit_handles(SymbolHeapData& r, V& v) {
  v.value(r.description);
}
inline std::uint64_t estimate_extra(const SymbolHeapData&) { return 0; }

struct NumberHeapData {
  double value = 0;
};
// The heap's Numbers vector grows without copying (it is the one a loop of
// number arithmetic or comparator calls fills fastest).
template <>
struct HeapVectorFor<NumberHeapData> {
  using type = PlainMeterVec<NumberHeapData>;
};
template <class V>
void visit_handles(NumberHeapData&, V&) {}
inline std::uint64_t estimate_extra(const NumberHeapData&) { return 0; }

// A heap BigInt: always a value outside the SmallBigInt range, so its
// magnitude is non-zero and its sign Minus or Plus. Never changed after its
// push.
struct BigIntHeapData {
  numerus::SignedBigInt value;
};
template <class V>
void visit_handles(BigIntHeapData&, V&) {}
inline std::uint64_t estimate_extra(const BigIntHeapData& r) {
  return r.value.magnitude.is_inline() ? 0 : r.value.magnitude.capacity() * 8;
}

template <class V>
void visit_handles(StringRecord& r, V& v) {
  if (SubstringText* w = r.substring_text()) v.substring_parent(w->parent);
}
inline std::uint64_t estimate_extra(const StringRecord& r) {
  const std::uint64_t index = r.cell.table ? r.cell.table->memory_bytes() : 0;
  return index + (r.kind() == StringRecord::Text::Owned || r.kind() == StringRecord::Text::Concatenated ? r.owned_capacity() : 0);
}

// Error kinds as the throw routines pass them.
enum class ErrorKind : std::uint8_t {
  Error = 0, AggregateError = 1, EvalError = 2, RangeError = 3, ReferenceError = 4, SyntaxError = 5,
  TypeError = 6, UriError = 7,
};

// The error object's record as far as the throw routines and the object
// model need it.
struct ErrorRecord {
  ErrorKind kind = ErrorKind::Error;
  Value message;  // String or empty
  Value cause;    // empty: none
  BackingSlot backing;
  // The realm whose error prototypes it starts from: the running one when it
  // was made (none: the realm running when it is read).
  OptionalIndex<RealmRecord> realm;
};
template <class V>
void visit_handles(ErrorRecord& r, V& v) {
  v.value(r.message);
  v.value(r.cause);
  v.object_record(r.backing);
  v.realm_index(r.realm);
}
inline std::uint64_t estimate_extra(const ErrorRecord&) { return 0; }

// Proxy: the object model adds the rest; typeof reads whether it is callable.
struct ProxyRecord {
  Object target;
  Object handler;
};
template <class V>
void visit_handles(ProxyRecord& r, V& v) {
  v.object(r.target);
  v.object(r.handler);
}
inline std::uint64_t estimate_extra(const ProxyRecord&) { return 0; }

// The function records, as far as the object model reads them: the realm,
// "length" and "name" (a String word, or empty for none) that the record
// answers until the function has a backing object. The rest of each record
// belongs to the function objects' subsystem.
//
// A builtin function: its behaviour kind (0 plain, 1 constructor) and native
// routine (stored type-erased, read by the kind), its name, realm (all ones
// in a fresh record, which is written before anything can reach it), backing
// object, fast-path id (44 none) and "length".
struct BuiltinFunctionRecord {
  std::uint64_t behaviour_kind = 0;
  void (*behaviour)() = nullptr;
  Value name;
  BaseIndex<RealmRecord> realm = BaseIndex<RealmRecord>::from_raw(0xFFFFFFFFu);
  BackingSlot backing;
  std::uint8_t fast_path_id = 44;
  std::uint8_t length = 0;
};
static_assert(sizeof(BuiltinFunctionRecord) == 40);
template <class V>
void visit_handles(BuiltinFunctionRecord& r, V& v) {
  v.realm(r.realm);
  v.value(r.name);
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const BuiltinFunctionRecord&) { return 0; }

// A bound function: its bound this, target, name (empty until bind sets it),
// backing object, bound arguments (an element array) and "length" below 255
// (255: a backing object, when there is one, holds the value).
struct BoundFunctionRecord {
  Value bound_this;
  FunctionValue target = FunctionValue::unchecked(Value::heap(Tag::BuiltinFunction, 0));
  Value name;
  BackingSlot backing;
  ElementsVector bound_arguments;
  std::uint8_t length = 0;
};
template <class V>
void visit_handles(BoundFunctionRecord& r, V& v) {
  v.value(r.name);
  v.function(r.target);
  v.object_record(r.backing);
  v.value(r.bound_this);
  v.elements(r.bound_arguments);
}
// The fixed heap charge of one bound function record.
inline constexpr std::uint64_t kBoundFunctionRecordBytes = 44;
inline std::uint64_t estimate_extra(const BoundFunctionRecord&) { return 0; }

// What kind of function source text made an ECMAScript function; it picks
// the function's default prototype. 4 (a class constructor body) behaves as
// Normal.
enum class ECMAScriptFunctionKind : std::uint8_t {
  Normal = 0,
  Async = 1,
  Generator = 2,
  AsyncGenerator = 3,
  ClassConstructor = 4,
  Arrow = 5,
  AsyncArrow = 6
};

// How a call binds `this`: lexical (arrow functions), strict (the this
// argument as is), global (undefined and null mean the global this value,
// primitives are wrapped).
enum class ThisMode : std::uint8_t { Lexical = 0, Strict = 1, Global = 2 };

struct ExecutableView;

// 0 not a constructor, 1 an ordinary function made a constructor, 2 a base
// class constructor, 3 a derived class constructor. Only 0 -> 1 (making a
// constructor) or the class definition's 2 and 3 are ever written.
enum class ConstructorKind : std::uint8_t { None = 0, Base = 1, BaseClass = 2, Derived = 3 };
// How the plain call form `f(...)` enters a script function, worked out by
// the interpreter on the first such call from the fields that decide it
// (kind, constructor kind, compiled code and the code's argument and
// environment needs), which no call can observe changing: the general call
// machinery, or an inline frame in its closure environment (or a fresh
// declarative one over it) with a fixed argument count, whose code may also
// defer its execution context.
enum class PlainCallEntry : std::uint8_t { Unknown = 0, General = 1, Inline = 2, InlineSlotOnly = 3 };

// The script (kind 1, 1-based handle) or module (kind 2, 0-based index) whose
// code is running or created a function; kind 0 none.
struct ScriptOrModule {
  std::uint8_t kind = 0;
  std::uint32_t index = 0;
  friend bool operator==(const ScriptOrModule&, const ScriptOrModule&) = default;
};
template <class V>
void visit_script_or_module(ScriptOrModule& s, V& v) {
  if (s.kind == 1) v.script(s.index);
  if (s.kind == 2) v.source_text_module(s.index);
}

// One entry of the execution-context stack: the one context struct of the
// engine, which the interpreter and realm creation extend with their fields.
struct ExecutionContext {
  explicit ExecutionContext(BaseIndex<RealmRecord> r) : realm(r) {}
  BaseIndex<RealmRecord> realm;
  // The running function (a function value), empty for none.
  Value function;
  // The script or module of the code (kind 0 none).
  ScriptOrModule script_or_module;
  // The environment that binds `this` and the this value read from it last
  // (tag 0: not read yet).
  std::optional<EnvironmentHandle> this_environment;
  Value cached_this;
  // The state of ECMAScript code; contexts of builtins have none.
  struct CodeState {
    EnvironmentHandle lexical, variable;
    std::uint32_t private_environment = 0;  // 1-based, 0 none
    bool strict = false;
    std::uint32_t source_code = 0;  // 1-based, 0 none
  };
  std::optional<CodeState> code;
};

// The one execution-context struct: its realm, function, this shortcut and
// environments.
template <class V>
void visit_handles(ExecutionContext& c, V& v) {
  v.realm(c.realm);
  v.value(c.function);
  visit_script_or_module(c.script_or_module, v);
  if (c.this_environment && !c.this_environment->is_none()) v.environment(*c.this_environment);
  if (!c.cached_this.is_empty()) v.value(c.cached_this);
  if (c.code) {
    if (!c.code->lexical.is_none()) v.environment(c.code->lexical);
    if (!c.code->variable.is_none()) v.environment(c.code->variable);
    v.private_environment(c.code->private_environment);
    v.source_code(c.code->source_code);
  }
}

// A function written in script source. Executables, source codes and
// private environments are 1-based handles, 0 none; the environment is the
// closure's [[Environment]]. `length` is the function's "length" below 255;
// at 255 a backing object, when there is one, holds the value.
struct ECMAScriptFunctionRecord {
  ScriptOrModule script_or_module;
  EnvironmentHandle environment;
  Object home_object;
  std::uint32_t source_start = 0, source_end = 0;
  BaseIndex<RealmRecord> realm = BaseIndex<RealmRecord>::from_raw(0);
  std::uint32_t source_code = 0;
  std::uint32_t private_environment = 0;
  bool strict = false;
  ThisMode this_mode = ThisMode::Global;
  ConstructorKind constructor_kind = ConstructorKind::None;
  ECMAScriptFunctionKind function_kind = ECMAScriptFunctionKind::Normal;
  Value name;  // empty until the function is named
  // The backing object, or none. While `prototype_pending` is set the slot
  // is none and the function's "prototype" is still to be made: readers go
  // through `ecmascript_function_backing` (backing.h), which makes it first.
  BackingSlot backing_slot;
  std::uint32_t executable = 0;
  std::uint8_t length = 0;
  PlainCallEntry plain_entry = PlainCallEntry::Unknown;
  bool prototype_pending = false;
  // Worked out with `plain_entry` and read only while it says Inline or
  // InlineSlotOnly: whether the code binds names of its own (closures
  // capture them), so that each call runs it in a fresh declarative
  // environment over the closure's, the callee's fixed argument count and
  // its code's view (which stays put while the executable this record holds
  // lives), so that a plain call reads this record and no executable record.
  bool plain_fresh_environment = false;
  // Its code keeps the call's arguments below its frame (kKeptArguments).
  bool plain_keeps_arguments = false;
  std::uint16_t plain_argument_count = 0;
  const ExecutableView* plain_view = nullptr;
};
template <class V>
void visit_handles(ECMAScriptFunctionRecord& r, V& v) {
  v.object_record(r.backing_slot);
  v.executable(r.executable);
  v.value(r.name);
  visit_environment_handle(r.environment, v);
  v.private_environment(r.private_environment);
  v.realm(r.realm);
  visit_script_or_module(r.script_or_module, v);
  v.object(r.home_object);
  v.source_code(r.source_code);
}
inline std::uint64_t estimate_extra(const ECMAScriptFunctionRecord&) { return 0; }
// The fixed heap charge of one function record.
inline constexpr std::uint64_t kECMAScriptFunctionRecordBytes = 72;

// The constructor of a class without an explicit constructor method: its
// name, the class environment (kind byte and handle), a word that is 0, its
// realm, source code, backing object (made with the record: "length",
// "name", "prototype"), instance-field initialiser and private environment
// (1-based, 0 none), and flags (bit 0: derived).
struct BuiltinConstructorRecord {
  static constexpr std::uint8_t kDerived = 1;
  Value name;
  std::uint8_t environment_kind = 0;  // 0: none (a record made outside a class body)
  std::uint32_t environment = 0;
  std::uint64_t word = 0;
  BaseIndex<RealmRecord> realm = BaseIndex<RealmRecord>::from_raw(0xFFFFFFFFu);
  std::uint32_t source_code = 0;
  BackingSlot backing;
  std::uint32_t field_initializer = 0;  // an executable
  std::uint32_t private_environment = 0;
  std::uint8_t flags = 0;
  bool is_derived() const { return (flags & kDerived) != 0; }
};
template <class V>
void visit_handles(BuiltinConstructorRecord& r, V& v) {
  v.realm(r.realm);
  v.object_record(r.backing);
  visit_environment_index(r.environment_kind, r.environment, v);
  v.private_environment(r.private_environment);
  v.source_code(r.source_code);
  v.executable(r.field_initializer);
  v.value(r.name);
}
inline std::uint64_t estimate_extra(const BuiltinConstructorRecord&) { return 0; }

// A function of a promise's finally steps: kind 0 then-finally and 1
// catch-finally hold the on-finally callback and the promise constructor;
// kind 2 (value thunk) and 3 (thrower) hold one value in `first`.
struct PromiseFinallyFunctionRecord {
  enum class Kind : std::uint32_t { ThenFinally = 0, CatchFinally = 1, ValueThunk = 2, Thrower = 3 };
  Kind kind = Kind::ValueThunk;
  Value first;
  Value second;
  std::uint32_t word = 0;
  BackingSlot backing;
};
template <class V>
void visit_handles(PromiseFinallyFunctionRecord& r, V& v) {
  v.object_record(r.backing);
  // Then- and catch-finally hold two functions; a thunk or thrower its one
  // value (its second word is unused).
  switch (r.kind) {
    case PromiseFinallyFunctionRecord::Kind::ThenFinally:
    case PromiseFinallyFunctionRecord::Kind::CatchFinally:
      v.value(r.first);
      v.value(r.second);
      break;
    case PromiseFinallyFunctionRecord::Kind::ValueThunk:
    case PromiseFinallyFunctionRecord::Kind::Thrower:
      v.value(r.first);
      break;
  }
}
inline std::uint64_t estimate_extra(const PromiseFinallyFunctionRecord&) { return 0; }

// Column-store records come with a row reference (a struct of references
// with the same field names); their visitors take either form.
//
// A finalization registry's weak tables: its cells (target -> held value,
// one cell per target) and its unregistration tokens (token -> target; the
// value word is the target's, held weakly too), each with its hash state.
struct FinalizationRegistryCells {
  WeakEntryTable cells;
  KeyedHasher cells_hasher;
  WeakEntryTable tokens;
  KeyedHasher tokens_hasher;
};
// Its cleanup part: the held values of targets that died (kept while the
// registry lives, since the host never runs the callback), the cleanup
// callback, its realm, and whether a cleanup job was handed to the host
// (set once, never cleared here).
struct FinalizationRegistryCleanup {
  MeterVec<Value> pending_held_values;
  FunctionValue cleanup_callback = FunctionValue::unchecked(Value::heap(Tag::BuiltinFunction, 0));
  BaseIndex<RealmRecord> realm = BaseIndex<RealmRecord>::from_raw(0);
  std::uint8_t cleanup_pending = 0;
};
struct FinalizationRegistryRecord {
  FinalizationRegistryCells cells;
  FinalizationRegistryCleanup cleanup;
  BackingSlot backing;
};
struct FinalizationRegistryRecordRef {
  FinalizationRegistryCells& cells;
  FinalizationRegistryCleanup& cleanup;
  BackingSlot& backing;
};
QW_SOA_RECORD(FinalizationRegistryRecord, &FinalizationRegistryRecord::cells, &FinalizationRegistryRecord::cleanup,
              &FinalizationRegistryRecord::backing)
template <class R, class V>
  requires std::same_as<R, FinalizationRegistryRecord> || std::same_as<R, FinalizationRegistryRecordRef>
void visit_handles(R& r, V& v) {
  v.function(r.cleanup.cleanup_callback);
  v.realm(r.cleanup.realm);
  for (Value& held : r.cleanup.pending_held_values) v.value(held);
  v.object_record(r.backing);
  // Last: a cell whose target died adds its held value to the pending list.
  v.registry_cells(r.cells, r.cleanup.pending_held_values);
}
inline std::uint64_t estimate_extra(const FinalizationRegistryRecord& r) {
  return (r.cells.cells.group_count() + r.cells.tokens.group_count()) * sizeof(WeakEntryTable::Group) +
         r.cleanup.pending_held_values.capacity() * 8;
}

// A Set: the position index of its members, the members (tag 0: deleted),
// its backing object, and whether the index must be rebuilt from the
// members before the next lookup (the collector raises it when an object
// or symbol member moved; the Set clears it when it rebuilds).
struct SetRecord {
  KeyedTable map_data;
  MeterVec<Value> values;
  BackingSlot backing;
  std::uint8_t needs_rehash = 0;
};
struct SetRecordRef {
  KeyedTable& map_data;
  MeterVec<Value>& values;
  BackingSlot& backing;
  std::uint8_t& needs_rehash;
};
QW_SOA_RECORD(SetRecord, &SetRecord::map_data, &SetRecord::values, &SetRecord::backing, &SetRecord::needs_rehash)
template <class R, class V>
  requires std::same_as<R, SetRecord> || std::same_as<R, SetRecordRef>
void visit_handles(R& r, V& v) {
  v.keyed_entries(r.values, r.needs_rehash);
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const SetRecord& r) {
  return r.map_data.group_count() * sizeof(KeyedTable::Group) + r.values.capacity() * 8;
}

// An ordinary object (and the backing object of every other kind): its shape
// word and the index of its values array, whose length is the shape's key
// count and whose class is the shape's values class.
struct ObjectRecord {
  ShapeWord shape = ShapeWord::from_bits(1);
  std::uint32_t values = 1;
};
static_assert(sizeof(ObjectRecord) == 8);
template <class V>
void visit_handles(ObjectRecord& r, V& v) {
  v.shape(r.shape);
  v.object_values(r);
}
inline std::uint64_t estimate_extra(const ObjectRecord&) { return 0; }

// An object shape: the prototype and the key array its objects use (the
// first `key_count` keys of `keys`), and the class of its objects' value
// arrays. Its transitions live beside it in the heap's `shape_transitions`
// (same position).
struct ObjectShape {
  Object prototype;
  std::uint32_t key_count = 0;
  KeyArrayRef keys;
  ElementArrayClass values_class = ElementArrayClass::Empty;
};
template <class V>
void visit_handles(ObjectShape& r, V& v) {
  v.object(r.prototype);
  v.keys(r.keys);
}
inline std::uint64_t estimate_extra(const ObjectShape&) { return 0; }

// A shape's children by added key, and its parent shape word (none for a
// root or a private shape). Keys keep their strings alive; children are
// weak: a child nobody uses is dropped with its entry.
struct ObjectShapeTransitions {
  PropertyKeyTable transitions;
  ShapeWord parent;
};
template <class V>
void visit_handles(ObjectShapeTransitions& r, V& v) {
  v.shape(r.parent);
  r.transitions.for_each_live_mut([&](KeyValueSlot& s) {
    v.key(s.key);
    ShapeWord child = ShapeWord::from_bits(s.value);
    v.weak_shape(child);
    s.value = child.bits();
  });
}
inline std::uint64_t estimate_extra(const ObjectShapeTransitions& r) { return r.transitions.table().group_count() * (8 * 16 + 8); }

// One record of a key's lookup cache chain: four entries (values class byte,
// receiver shape word, flags) and the next record. A shape word of 0 marks a
// free entry. Flags: bits 0-12 the slot, 0x2000 absent, 0x4000 read through
// the holder kind's cached-slot reader, 0x8000 prototype hit. The class byte
// is the own hit's values class, or 0 when it must be read from the shape.
struct PropertyLookupCacheRecord {
  static constexpr std::uint16_t kAbsent = 0x2000;
  static constexpr std::uint16_t kKindReader = 0x4000;
  static constexpr std::uint16_t kPrototype = 0x8000;
  static constexpr std::uint16_t kSlotMask = 0x1FFF;
  std::uint8_t classes[4] = {0, 0, 0, 0};
  ShapeWord shapes[4];
  std::uint16_t flags[4] = {0, 0, 0, 0};
  CacheHandle next;
};
template <class V>
void visit_handles(PropertyLookupCacheRecord& r, V& v) {
  for (ShapeWord& s : r.shapes) v.weak_shape(s);
  v.cache(r.next);
}
inline std::uint64_t estimate_extra(const PropertyLookupCacheRecord&) { return 0; }

// Parallel to the cache records: the holder of each entry's prototype hit.
struct PropertyLookupCacheHolders {
  Object holders[4];
};
template <class V>
void visit_handles(PropertyLookupCacheHolders& r, V& v) {
  for (Object& o : r.holders) v.object(o);
}
inline std::uint64_t estimate_extra(const PropertyLookupCacheHolders&) { return 0; }

// A primitive wrapper object (tag 20): the wrapped primitive and, once it
// has own properties, its backing ordinary object.
struct PrimitiveObjectRecord {
  Value value;
  BackingSlot backing;
};
template <class V>
void visit_handles(PrimitiveObjectRecord& r, V& v) {
  v.value(r.value);
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const PrimitiveObjectRecord&) { return 0; }

// An Array: its elements and backing object, in two columns; the rest
// belongs to the arrays' subsystem.
struct ArrayRecord {
  ElementsVector elements;
  BackingSlot backing;
};
struct ArrayRecordRef {
  ElementsVector& elements;
  BackingSlot& backing;
};
QW_SOA_RECORD(ArrayRecord, &ArrayRecord::elements, &ArrayRecord::backing)
template <class R, class V>
  requires std::same_as<R, ArrayRecord> || std::same_as<R, ArrayRecordRef>
void visit_handles(R& r, V& v) {
  v.elements(r.elements);
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const ArrayRecord&) { return 0; }

// The first handle of each run of a realm's intrinsics (0 until realm
// creation fills them) and the first of its intrinsic shapes.
struct RealmIntrinsics {
  OptionalIndex<ObjectRecord> objects_base;
  ShapeWord shapes_base;
  OptionalIndex<PrimitiveObjectRecord> primitive_objects_base;
  OptionalIndex<ArrayRecord> array;
  OptionalIndex<BuiltinFunctionRecord> builtin_functions_base;
};
// The sizes of a realm's intrinsic runs, shared by realm creation and marking.
struct RealmIntrinsicCounts {
  std::uint32_t objects, primitive_objects, builtin_functions, arrays, shapes;
};
inline constexpr RealmIntrinsicCounts kRealmIntrinsicCounts = {98, 3, 70, 1, 4};

// One entry of a realm's entry list: eight pairs of heap handles and a word.
// Nothing adds entries yet; their users give the pairs their kinds.
struct RealmEntry {
  std::uint32_t pairs[16] = {};
  std::uint64_t word = 0;
};

// A realm: its entry list (empty at creation), a word (0), the global object
// (none until realm creation makes it), optional host data, the bases of
// its intrinsic runs and its global environment (0: not created).
struct RealmRecord {
  MeterVec<RealmEntry> entries;  // gc: empty until their users give the pairs kinds
  std::uint64_t word = 0;
  Object global_object;
  void* host_defined = nullptr;  // gc: host data, not a heap handle
  RealmIntrinsics intrinsics;
  std::uint32_t global_environment = 0;
};
template <class V>
void visit_handles(RealmRecord& r, V& v) {
  v.intrinsics(r.intrinsics);
  visit_environment_index(3, r.global_environment, v);
  v.object(r.global_object);
}
inline std::uint64_t estimate_extra(const RealmRecord&) { return 0; }

#define QW_PLACEHOLDER_RECORD(Name)                         \
  struct Name {};                                           \
  template <class V>                                        \
  void visit_handles(Name&, V&) {}                          \
  inline std::uint64_t estimate_extra(const Name&) { return 0; }

// Kinds whose records the object model reads only for their backing object;
// their owners add the rest.
#define QW_BACKING_ONLY_RECORD(Name)                        \
  struct Name {                                             \
    BackingSlot backing;                                    \
  };                                                        \
  template <class V>                                        \
  void visit_handles(Name& r, V& v) {                       \
    v.object_record(r.backing);                             \
  }                                                         \
  inline std::uint64_t estimate_extra(const Name&) { return 0; }

QW_BACKING_ONLY_RECORD(EmbedderObjectRecord)
#undef QW_BACKING_ONLY_RECORD

// A DataView: the viewed buffer (an ArrayBuffer handle, all ones for none),
// its backing object, and its byte length and offset. A length or offset
// that does not fit 32 bits is `kInSideTable` here and lives in the heap's
// `data_view_byte_lengths` / `data_view_byte_offsets` under the view's
// handle.
struct DataViewRecord {
  static constexpr std::uint32_t kNoBuffer = 0xFFFFFFFFu;
  static constexpr std::uint32_t kInSideTable = 0xFFFFFFFFu;
  std::uint32_t buffer = kNoBuffer;
  BackingSlot backing;
  std::uint32_t byte_length = 0;
  std::uint32_t byte_offset = 0;
};
static_assert(sizeof(DataViewRecord) == 16);
template <class V>
void visit_handles(DataViewRecord& r, V& v) {
  v.object_record(r.backing);
  v.array_buffer(r.buffer);
}
inline std::uint64_t estimate_extra(const DataViewRecord&) { return 0; }

// A Date: its time value (milliseconds since the epoch; kInvalid for an
// invalid date) and its backing object.
struct DateRecord {
  static constexpr std::int64_t kInvalid = INT64_MAX;
  std::int64_t time_value = kInvalid;
  BackingSlot backing;
};
template <class V>
void visit_handles(DateRecord& r, V& v) {
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const DateRecord&) { return 0; }

// A RegExp string iterator: the iterated string (a String word), the
// regular expression and the backing object.
struct RegExpStringIteratorRecord {
  Value string;
  Object regexp;
  BackingSlot backing;
  std::uint8_t global = 0;
  std::uint8_t full_unicode = 0;
  std::uint8_t done = 0;
};
template <class V>
void visit_handles(RegExpStringIteratorRecord& r, V& v) {
  v.object_record(r.backing);
  v.object(r.regexp);
  v.value(r.string);
}
inline std::uint64_t estimate_extra(const RegExpStringIteratorRecord&) { return 0; }

// A Map, stored as five columns: the position index of its keys (the
// keyed collections' own table), its keys and values (in insertion order,
// parallel; an empty key marks a deleted pair), its backing object and
// whether the index must be rebuilt from the keys before its next lookup
// (raised by the collector when an object or symbol key moved, cleared by
// the rebuild).
struct MapRecord {
  KeyedTable index;
  MeterVec<Value> keys;
  MeterVec<Value> values;
  BackingSlot backing;
  std::uint8_t needs_rehash = 0;
};
struct MapRecordRef {
  KeyedTable& index;
  MeterVec<Value>& keys;
  MeterVec<Value>& values;
  BackingSlot& backing;
  std::uint8_t& needs_rehash;
};
QW_SOA_RECORD(MapRecord, &MapRecord::index, &MapRecord::keys, &MapRecord::values, &MapRecord::backing,
              &MapRecord::needs_rehash)
template <class R, class V>
  requires std::same_as<R, MapRecord> || std::same_as<R, MapRecordRef>
void visit_handles(R& r, V& v) {
  v.keyed_entries(r.keys, r.needs_rehash);
  for (Value& x : r.values) v.value(x);
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const MapRecord& r) {
  return r.index.group_count() * sizeof(KeyedTable::Group) +
         (r.keys.capacity() + r.values.capacity()) * sizeof(Value);
}

// Owned bytes on the metered allocator (a stored compile error's message).
struct MeterString {
  MeterVec<char> bytes;
  static MeterString from(std::string_view text) {
    MeterString s;
    s.bytes.reserve_exact(text.size());
    for (char c : text) s.bytes.push_back(c);
    return s;
  }
  std::string_view view() const { return std::string_view(bytes.data(), bytes.size()); }
};

// The matcher of a RegExp: not compiled yet, the compiled program (shared by
// the records cloned from one literal; its count is atomic), or the message
// of the compile error the first use reports.
struct RegExpNotCompiled {};
using RegExpMatcher = std::variant<RegExpNotCompiled, std::shared_ptr<const rexil::RegexProgram>, MeterString>;

// RegExp flag bits, in the order of their letters "gimsuydv".
enum RegExpFlag : std::uint8_t {
  kRegExpGlobal = 0x01,
  kRegExpIgnoreCase = 0x02,
  kRegExpMultiline = 0x04,
  kRegExpDotAll = 0x08,
  kRegExpUnicode = 0x10,
  kRegExpSticky = 0x20,
  kRegExpHasIndices = 0x40,
  kRegExpUnicodeSets = 0x80,
};
// lastIndex matters under g or y; full-Unicode matching under u or v.
inline constexpr std::uint8_t kRegExpUsesLastIndex = kRegExpGlobal | kRegExpSticky;
inline constexpr std::uint8_t kRegExpFullUnicode = kRegExpUnicode | kRegExpUnicodeSets;
// A lastIndex not held by the record (undefined, or the backing object's).
inline constexpr std::uint32_t kRegExpLastIndexElsewhere = 0xFFFFFFFFu;

// A RegExp: the UTF-16 form of the last subject a match ran on, the matcher,
// the pattern source (a String), that last subject (undefined: none), the
// cost charged to the external bytes, the backing object, lastIndex while it
// is a 32-bit unsigned integer, and the flags.
struct RegExpRecord {
  MeterVec<std::uint16_t> utf16;
  RegExpMatcher matcher;
  Value source = Value::undefined();
  Value last_subject = Value::undefined();
  std::uint64_t cost = 0;
  BackingSlot backing;
  std::uint32_t last_index = 0;
  std::uint8_t flags = 0;
};
template <class V>
void visit_handles(RegExpRecord& r, V& v) {
  v.value(r.source);
  v.value(r.last_subject);
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const RegExpRecord& r) {
  std::uint64_t n = r.utf16.capacity() * sizeof(std::uint16_t);
  if (const MeterString* e = std::get_if<MeterString>(&r.matcher)) n += e->bytes.capacity();
  return n;
}

// An ArrayBuffer: its data block (absent when detached; it holds exactly
// the byte length), its maximum byte length (all ones: fixed length) and
// its backing object. The block is released with the record.
inline constexpr std::uint64_t kArrayBufferFixedLength = ~std::uint64_t(0);
struct ArrayBufferRecord {
  DataBlock block;
  std::uint64_t max_byte_length = kArrayBufferFixedLength;
  BackingSlot backing;

  bool detached() const { return block.absent(); }
  bool resizable() const { return max_byte_length != kArrayBufferFixedLength; }
  // The current byte length, 0 when detached.
  std::uint64_t byte_length() const { return block.byte_length(); }
  // The first byte; null when detached.
  std::uint8_t* bytes() const { return block.data(); }
};
template <class V>
void visit_handles(ArrayBufferRecord& r, V& v) {
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const ArrayBufferRecord& r) { return r.byte_length(); }

// A typed array (one vector for every element kind; the object's tag is the
// element kind): its viewed buffer, its backing object, and its byte length,
// byte offset and length in elements. A length of all ones is AUTO (the view
// tracks its buffer); all ones minus one, for either length or the offset
// (all ones for the offset), means the value lives in the heap's side table.
inline constexpr std::uint32_t kTypedArrayAuto = 0xFFFFFFFFu;
inline constexpr std::uint32_t kTypedArrayLengthInTable = 0xFFFFFFFEu;
inline constexpr std::uint32_t kTypedArrayOffsetInTable = 0xFFFFFFFFu;
struct TypedArrayRecord {
  Object buffer;
  BackingSlot backing;
  std::uint32_t byte_length = kTypedArrayAuto;
  std::uint32_t byte_offset = 0;
  std::uint32_t array_length = kTypedArrayAuto;
};
template <class V>
void visit_handles(TypedArrayRecord& r, V& v) {
  v.object(r.buffer);
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const TypedArrayRecord&) { return 0; }

// What an iterator answers: 0 keys, 1 values, 2 entries.
enum class IterationKind : std::uint8_t { Keys = 0, Values = 1, Entries = 2 };

// An Array iterator: the iterated object (none once exhausted), the next
// index, its backing object and its kind.
struct ArrayIteratorRecord {
  Object iterated;
  std::uint64_t next_index = 0;
  BackingSlot backing;
  IterationKind kind = IterationKind::Values;
};
template <class V>
void visit_handles(ArrayIteratorRecord& r, V& v) {
  v.object(r.iterated);
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const ArrayIteratorRecord&) { return 0; }

// A Set or Map iterator: the next entry position, its backing object, the
// iterated collection (none once exhausted) and its kind.
#define QW_COLLECTION_ITERATOR_RECORD(Name)                 \
  struct Name {                                             \
    std::uint64_t next_index = 0;                           \
    BackingSlot backing;                                    \
    Object collection;                                      \
    IterationKind kind = IterationKind::Values;             \
  };                                                        \
  template <class V>                                        \
  void visit_handles(Name& r, V& v) {                       \
    v.object_record(r.backing);                             \
    v.object(r.collection);                                 \
  }                                                         \
  inline std::uint64_t estimate_extra(const Name&) { return 0; }
QW_COLLECTION_ITERATOR_RECORD(SetIteratorRecord)
QW_COLLECTION_ITERATOR_RECORD(MapIteratorRecord)
#undef QW_COLLECTION_ITERATOR_RECORD

// A String iterator: the iterated string, the next position (in code
// units) and its backing object.
struct StringIteratorRecord {
  Value string = Value::undefined();
  std::uint64_t position = 0;
  BackingSlot backing;
};
template <class V>
void visit_handles(StringIteratorRecord& r, V& v) {
  v.value(r.string);
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const StringIteratorRecord&) { return 0; }

// The boxed run of a suspended generator or async generator: its phase,
// saved interpreter state, execution context and executable
// (`GeneratorSuspension`, suspension.h; the box keeps this header free of
// the interpreter's types). Visited by `visit_generator_suspension`.
struct GeneratorSuspension;
struct GeneratorSuspensionDeleter {
  void operator()(GeneratorSuspension* s) const noexcept;
};
using GeneratorSuspensionBox = std::unique_ptr<GeneratorSuspension, GeneratorSuspensionDeleter>;
template <class V>
void visit_generator_suspension(GeneratorSuspension& s, V& v);
std::uint64_t estimate_generator_suspension(const GeneratorSuspension& s);

// A generator: its boxed run (none until the generator function's call
// stores its suspended start) and its backing object.
struct GeneratorRecord {
  GeneratorSuspensionBox suspension;
  BackingSlot backing;
};
template <class V>
void visit_handles(GeneratorRecord& r, V& v) {
  if (r.suspension) visit_generator_suspension(*r.suspension, v);
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const GeneratorRecord& r) {
  return r.suspension ? estimate_generator_suspension(*r.suspension) : 0;
}

// Which settlement of a promise a reaction answers.
enum class ReactionType : std::uint8_t { Fulfil = 0, Reject = 1 };

// The settlement a continuation's owner holds while its job waits: the
// owner waits on one settlement at a time, so the job roots the owner alone.
struct WaitingJob {
  Value argument = Value::undefined();
  ReactionType type{};
  bool pending = false;
};
template <class V>
void visit_handles(WaitingJob& w, V& v) {
  v.value(w.argument);
}

// An async generator: its state, its boxed run (kept while it waits on an
// await too), its queue of pending requests in arrival order and its
// backing object. A request is a completion (0 normal, 1 throw, 2 return),
// its value and whom it answers. The queue is first in,
// first out: requests before `head` are answered and no longer held; the
// live part is compacted to the front when the buffer would grow.
// `TakenOut` marks the state while a transition is under way.
enum class AsyncGeneratorState : std::uint8_t {
  SuspendedStart = 0, SuspendedYield = 1, Executing = 2, DrainingQueue = 3, Completed = 4, NotInitialized = 5,
  ExecutingAwaiting = 6, TakenOut = 7,
};
// Whom a request's answer goes to: a promise (which honours its
// already-resolved mark or not), nothing yet (a request of the engine's own
// for-await, its next called directly and awaited at once, before its loop
// waits on it), or the loop's continuation once it waits: an await
// reaction or an async generator. One handle, read by kind.
class AsyncGeneratorRequestTarget {
 public:
  enum class Kind : std::uint8_t {
    Promise = 0, HonouringPromise = 1, Direct = 2, DirectAwait = 3, DirectGenerator = 4,
  };
  AsyncGeneratorRequestTarget() = default;
  static AsyncGeneratorRequestTarget promise(std::uint32_t promise, bool honours_already_resolved) {
    return {promise, honours_already_resolved ? Kind::HonouringPromise : Kind::Promise};
  }
  static AsyncGeneratorRequestTarget direct() { return {0, Kind::Direct}; }
  static AsyncGeneratorRequestTarget await_reaction(std::uint32_t reaction) { return {reaction, Kind::DirectAwait}; }
  static AsyncGeneratorRequestTarget generator(std::uint32_t generator) { return {generator, Kind::DirectGenerator}; }
  Kind kind() const { return kind_; }
  // A request of the engine's own for-await, waited on or not.
  bool is_direct() const { return kind_ >= Kind::Direct; }
  // The promise (0 when none) and whether it honours its mark.
  std::uint32_t promise() const { return is_direct() ? 0 : handle_; }
  bool honours_already_resolved() const { return kind_ == Kind::HonouringPromise; }
  // The waiting continuation's owner (await reaction or async generator).
  std::uint32_t continuation_owner() const { return kind_ >= Kind::DirectAwait ? handle_ : 0; }
  template <class V>
  void visit(V& v) {
    if (handle_ == 0) return;
    if (kind_ == Kind::DirectAwait) {
      v.record_handle(HeapKind::AwaitReactions, handle_);
      return;
    }
    Object o = Object::make(kind_ == Kind::DirectGenerator ? Tag::AsyncGenerator : Tag::Promise, handle_);
    v.object(o);
    handle_ = o.handle();
  }

 private:
  AsyncGeneratorRequestTarget(std::uint32_t handle, Kind kind) : handle_(handle), kind_(kind) {}
  std::uint32_t handle_ = 0;
  Kind kind_ = Kind::Promise;
};
struct AsyncGeneratorRequest {
  std::uint32_t completion = 0;
  Value value = Value::undefined();
  AsyncGeneratorRequestTarget target;
};
static_assert(sizeof(AsyncGeneratorRequest) == 24, "a request stays three words");
// `waiting` holds the settlement of its continuation job while that waits.
struct AsyncGeneratorRecord {
  AsyncGeneratorState state = AsyncGeneratorState::NotInitialized;
  GeneratorSuspensionBox suspension;
  MeterVec<AsyncGeneratorRequest> queue;
  std::uint32_t head = 0;
  BackingSlot backing;
  WaitingJob waiting;
  // The promise that settled a direct request answered before its loop
  // waited on it, until the direct call takes it.
  std::uint32_t direct_answer = 0;
};
template <class V>
void visit_handles(AsyncGeneratorRecord& r, V& v) {
  if (r.suspension) visit_generator_suspension(*r.suspension, v);
  visit_handles(r.waiting, v);
  if (r.direct_answer != 0) {
    Object o = Object::make(Tag::Promise, r.direct_answer);
    v.object(o);
    r.direct_answer = o.handle();
  }
  for (std::size_t i = r.head; i < r.queue.size(); ++i) {
    AsyncGeneratorRequest& q = r.queue[i];
    v.value(q.value);
    q.target.visit(v);
  }
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const AsyncGeneratorRecord& r) {
  return (r.suspension ? estimate_generator_suspension(*r.suspension) : 0) + 20 * r.queue.capacity();
}

// A promise's resolve or reject function: its backing object, the promise
// (none once used), whether either of the pair has already run, which of
// the two it is, and the other function of its pair (none once either ran),
// which it marks when it runs.
struct PromiseResolvingFunctionRecord {
  enum class Kind : std::uint8_t { Resolve = 0, Reject = 1 };
  BackingSlot backing;
  Object promise;
  bool already_resolved = false;
  Kind kind = Kind::Resolve;
  Object partner;
};
template <class V>
void visit_handles(PromiseResolvingFunctionRecord& r, V& v) {
  v.object_record(r.backing);
  v.object(r.promise);
  v.object(r.partner);
}
inline std::uint64_t estimate_extra(const PromiseResolvingFunctionRecord&) { return 0; }

// A WeakMap: its entries (weak key -> value) with their hash state, and its
// backing object.
struct WeakMapRecord {
  WeakEntryTable entries;
  KeyedHasher hasher;
  BackingSlot backing;
};
template <class V>
void visit_handles(WeakMapRecord& r, V& v) {
  v.weak_entries(r.entries, r.hasher);
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const WeakMapRecord& r) { return r.entries.group_count() * sizeof(WeakEntryTable::Group); }

// A WeakSet: its members (weak keys) with their hash state, and its backing
// object.
struct WeakSetRecord {
  WeakKeySet members;
  KeyedHasher hasher;
  BackingSlot backing;
};
template <class V>
void visit_handles(WeakSetRecord& r, V& v) {
  v.weak_members(r.members, r.hasher);
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const WeakSetRecord& r) { return r.members.group_count() * sizeof(WeakKeySet::Group); }

// A WeakRef: its target (the empty key when absent), its backing object,
// and whether the target is kept alive until the kept objects are cleared.
struct WeakRefRecord {
  WeakKey target = WeakKey::empty();
  BackingSlot backing;
  bool kept_alive = false;
};
template <class V>
void visit_handles(WeakRefRecord& r, V& v) {
  v.object_record(r.backing);
  v.weak_ref_target(r.target, r.kept_alive);
}
inline std::uint64_t estimate_extra(const WeakRefRecord&) { return 0; }

// The reactions of one kind a pending promise holds, in registration order:
// none, one held inline, or a vector (capacity 2 when the second arrives).
// Handles are PromiseReaction handles.
struct PromiseReactionList {
  std::uint32_t single = 0;  // 0: none, or the vector is in use
  MeterVec<std::uint32_t> many;
  bool empty() const { return single == 0 && many.empty(); }
  std::size_t size() const { return single != 0 ? 1 : many.size(); }
  void append(std::uint32_t reaction) {
    if (single == 0 && many.empty()) {
      single = reaction;
      return;
    }
    if (single != 0) {
      many.reserve_exact(2);
      many.push_back(single);
      single = 0;
    }
    many.push_back(reaction);
  }
  template <class F>
  void for_each(F&& f) {
    if (single != 0) f(single);
    for (std::uint32_t& h : many) f(h);
  }
};

// A promise: pending (two reaction lists and the already-resolved mark),
// fulfilled (its value) or rejected (its reason and whether a handler was
// ever attached); settled once, never changed again.
struct PromisePending {
  PromiseReactionList fulfil_reactions;
  PromiseReactionList reject_reactions;
  bool already_resolved = false;
};
struct PromiseFulfilled {
  Value value;
};
struct PromiseRejected {
  Value reason;
  bool is_handled = false;
};
struct PromiseRecord {
  std::variant<PromisePending, PromiseFulfilled, PromiseRejected> state;
  BackingSlot backing;
};
template <class V>
void visit_handles(PromiseRecord& r, V& v) {
  if (auto* p = std::get_if<PromisePending>(&r.state)) {
    p->fulfil_reactions.for_each([&](std::uint32_t& h) { v.record_handle(HeapKind::PromiseReactions, h); });
    p->reject_reactions.for_each([&](std::uint32_t& h) { v.record_handle(HeapKind::PromiseReactions, h); });
  } else if (auto* f = std::get_if<PromiseFulfilled>(&r.state)) {
    v.value(f->value);
  } else {
    v.value(std::get<PromiseRejected>(r.state).reason);
  }
  v.object_record(r.backing);
}
inline std::uint64_t estimate_extra(const PromiseRecord& r) {
  if (const auto* p = std::get_if<PromisePending>(&r.state)) {
    return (p->fulfil_reactions.many.capacity() + p->reject_reactions.many.capacity()) * sizeof(std::uint32_t);
  }
  return 0;
}

// The handler kinds of a promise reaction, in the job runner's order.
enum class ReactionHandlerKind : std::uint8_t {
  JobCallback = 0,
  AwaitReaction = 1,
  AsyncGenerator = 2,
  AsyncFromSyncIteratorUnwrap = 3,
  AsyncFromSyncIteratorClose = 4,
  AsyncModule = 5,
  PromiseGroupElement = 6,
  NoHandler = 7,
};

// One reaction of a promise: the derived promise it settles (flag 2: no
// capability), its handler and which of the promise's lists it came from.
// Handler payloads: `value` holds the callback (JobCallback), the sync
// iterator (AsyncFromSyncIteratorClose) or the async generator
// (AsyncGenerator); `handle` the await reaction, the module (0-based) or
// the promise group; `word` the done flag or the group element's index.
struct PromiseReactionRecord {
  static constexpr std::uint8_t kNoCapability = 2;
  std::uint32_t capability_promise = 0;
  std::uint8_t capability_flag = kNoCapability;  // 0 / 1: honours the already-resolved mark
  ReactionHandlerKind kind = ReactionHandlerKind::NoHandler;
  ReactionType type = ReactionType::Fulfil;
  // A record that stands in both lists of a pending promise for a callback
  // on the side of its type and no handler on the other, whose run passes
  // the settlement through.
  bool passes_through = false;
  Value value = Value::undefined();
  std::uint32_t handle = 0;
  std::uint32_t word = 0;
  // While its job waits: the argument and the realm it runs in, held here
  // so that the job roots the reaction alone.
  Value job_argument = Value::undefined();
  OptionalIndex<RealmRecord> job_realm;
  bool has_capability() const { return capability_flag != kNoCapability; }
};
template <class V>
void visit_handles(PromiseReactionRecord& r, V& v) {
  if (r.has_capability()) {
    Object p = Object::make(Tag::Promise, r.capability_promise);
    v.object(p);
    r.capability_promise = p.handle();
  }
  v.value(r.job_argument);
  v.realm_index(r.job_realm);
  switch (r.kind) {
    // The callback, the async generator and the sync iterator to close.
    case ReactionHandlerKind::JobCallback:
    case ReactionHandlerKind::AsyncGenerator:
    case ReactionHandlerKind::AsyncFromSyncIteratorClose:
      v.value(r.value);
      break;
    case ReactionHandlerKind::AwaitReaction:
      v.record_handle(HeapKind::AwaitReactions, r.handle);
      break;
    case ReactionHandlerKind::AsyncModule:
      v.source_text_module(r.handle);
      break;
    case ReactionHandlerKind::PromiseGroupElement:
      v.record_handle(HeapKind::PromiseGroups, r.handle);
      break;
    default:
      break;
  }
}
inline std::uint64_t estimate_extra(const PromiseReactionRecord&) { return 0; }

// The continuation of an async function (or module body) waiting at an
// await: its saved interpreter state and execution context (both taken out
// while it runs), what it resumes (an ECMAScript function, or a 0-based
// module; kind 0 none), the capability its outcome settles and the
// settlement of its continuation job while that waits.
struct AwaitReactionRecord {
  enum class Owner : std::uint8_t { None = 0, Function = 1, Module = 2 };
  std::unique_ptr<SuspendedVmState> state;
  Owner owner_kind = Owner::None;
  std::uint32_t owner = 0;
  std::optional<ExecutionContext> context;
  std::uint32_t return_promise = 0;
  bool honours_already_resolved = false;
  WaitingJob waiting;
};
template <class V>
void visit_handles(AwaitReactionRecord& r, V& v) {
  if (r.state) visit_handles(*r.state, v);
  visit_handles(r.waiting, v);
  if (r.owner_kind == AwaitReactionRecord::Owner::Function) v.ecmascript_function_index(r.owner);
  if (r.owner_kind == AwaitReactionRecord::Owner::Module) v.source_text_module(r.owner);
  if (r.context) visit_handles(*r.context, v);
  Object p = Object::make(Tag::Promise, r.return_promise);
  if (r.return_promise != 0) v.object(p);
  r.return_promise = r.return_promise != 0 ? p.handle() : 0;
}
inline std::uint64_t estimate_extra(const AwaitReactionRecord& r) { return r.state ? estimate_stack_bytes(*r.state) : 0; }

#undef QW_PLACEHOLDER_RECORD

// A module namespace object: its module (0-based) and the names it
// exports, sorted by their bytes.
struct ModuleNamespaceRecord {
  std::uint32_t module = 0;
  MeterVec<Value> exports;
};
template <class V>
void visit_handles(ModuleNamespaceRecord& r, V& v) {
  v.source_text_module(r.module);
  for (Value& name : r.exports) v.value(name);
}
inline std::uint64_t estimate_extra(const ModuleNamespaceRecord& r) { return r.exports.capacity() * sizeof(Value); }

// One import attribute of a module request: key and value strings.
struct ImportAttributeEntry {
  Value key;
  Value value;
};

// A module specifier with its import attributes (sorted by key bytes) and
// a keyed hash of both. Never changed after creation.
struct ModuleRequestRecord {
  Value specifier;
  MeterVec<ImportAttributeEntry> attributes;
  std::uint64_t hash = 0;
};
template <class V>
void visit_handles(ModuleRequestRecord& r, V& v) {
  v.value(r.specifier);
  for (ImportAttributeEntry& a : r.attributes) {
    v.value(a.key);
    v.value(a.value);
  }
}
inline std::uint64_t estimate_extra(const ModuleRequestRecord& r) {
  return r.attributes.capacity() * sizeof(ImportAttributeEntry);
}

// One Promise.all / allSettled / any call: its result array (one slot per
// input, in input order), the promise it settles, the elements not settled
// yet (plus one while the input is being iterated) and its kind (0 all,
// 1 allSettled, 2 any).
struct PromiseGroupRecord {
  std::uint32_t values = 0;
  std::uint32_t promise = 0;
  std::uint32_t remaining = 0;
  std::uint8_t kind = 0;
};
template <class V>
void visit_handles(PromiseGroupRecord& r, V& v) {
  Object values = Object::make(Tag::Array, r.values);
  v.object(values);
  r.values = values.handle();
  Object promise = Object::make(Tag::Promise, r.promise);
  v.object(promise);
  r.promise = promise.handle();
}
inline std::uint64_t estimate_extra(const PromiseGroupRecord&) { return 0; }

// The remembered text of compiled code: a heap string of valid UTF-8, and
// whether it is a script or Function-constructor body (1) rather than eval
// code or module text (0). Never changed after creation.
struct SourceCodeRecord {
  Value source;
  std::uint8_t global_code = 0;
};
template <class V>
void visit_handles(SourceCodeRecord& r, V& v) {
  v.value(r.source);
}
inline std::uint64_t estimate_extra(const SourceCodeRecord&) { return 0; }

// What a function object is made from: its source span, expected argument
// count (saturating), the executable of its body, its kind and strictness.
struct FunctionData {
  std::uint32_t span_start = 0, span_end = 0, expected_argument_count = 0, executable = 0;
  std::uint8_t kind = 0, strict = 0;
};

// A top-level function declaration of a script: its name, generator (bit 0)
// and async (bit 1) flags and the compiled function.
struct FunctionToInitialize {
  MeterString name;
  std::uint8_t kind_flags = 0;
  FunctionData data;
};

// A top-level lexical declaration; an entry without a name stands for
// "*default*".
struct LexicalDeclaration {
  std::optional<MeterString> name;
  bool constant = false;
};

// A compiled classic script with everything its global declaration
// instantiation needs; the executable becomes 0 once it has run.
struct ScriptRecord {
  // Empty until scripts can load modules (the module records keep no
  // requests yet).
  MeterVec<std::uint32_t> loaded_modules;
  MeterVec<MeterString> lexically_declared_names;
  MeterVec<MeterString> var_declared_names;
  // From the last declaration in the text to the first.
  MeterVec<FunctionToInitialize> functions_to_initialize;
  // Duplicates kept; the sloppy block functions hoisted to the script follow.
  MeterVec<MeterString> var_declaration_names;
  MeterVec<LexicalDeclaration> lexical_declarations;
  BaseIndex<RealmRecord> realm = BaseIndex<RealmRecord>::from_raw(0);
  std::uint32_t source_code = 0;
  std::uint32_t executable = 0;
  bool strict = false;
};
template <class V>
void visit_handles(ScriptRecord& r, V& v) {
  v.realm(r.realm);
  v.executable(r.executable);
  for (FunctionToInitialize& f : r.functions_to_initialize) v.executable(f.data.executable);
  v.source_code(r.source_code);
}
inline std::uint64_t script_name_bytes(const MeterVec<MeterString>& names) {
  std::uint64_t n = names.capacity() * sizeof(MeterString);
  for (const MeterString& s : names) n += s.bytes.capacity();
  return n;
}
inline std::uint64_t estimate_extra(const ScriptRecord& r) {
  std::uint64_t n = script_name_bytes(r.lexically_declared_names) + script_name_bytes(r.var_declared_names) +
                    script_name_bytes(r.var_declaration_names) + r.loaded_modules.capacity() * sizeof(std::uint32_t);
  n += r.functions_to_initialize.capacity() * sizeof(FunctionToInitialize);
  for (const FunctionToInitialize& f : r.functions_to_initialize) n += f.name.bytes.capacity();
  n += r.lexical_declarations.capacity() * sizeof(LexicalDeclaration);
  for (const LexicalDeclaration& d : r.lexical_declarations) n += d.name ? d.name->bytes.capacity() : 0;
  return n;
}

// Opaque data a host attaches to a module (the shell: the file's path).
class ModuleHostDefined {
 public:
  virtual ~ModuleHostDefined() = default;
};

// The states of a module through loading, linking and evaluation.
enum class CyclicModuleRecordStatus : std::uint8_t {
  New,
  Unlinked,
  Linking,
  Linked,
  Evaluating,
  EvaluatingAsync,
  Evaluated
};

// An import: the local name, the imported name (a non-string value for
// `* as ns`) and the request (1-based).
struct ImportEntry {
  Value local_name;
  Value import_name;
  std::uint32_t module_request = 0;
};
struct LocalExportEntry {
  Value export_name;
  Value local_name;
};
// A re-export; a non-string import name stands for `export * as name`.
struct IndirectExportEntry {
  Value export_name;
  Value import_name;
  std::uint32_t module_request = 0;
};
// A top-level lexical declaration of a module; function declarations carry
// their compiled function.
struct ModuleLexicalDeclaration {
  std::optional<MeterString> function_name;
  std::optional<FunctionData> function;
  MeterString binding_name;
  bool is_const = false;
};
// One loaded module: the request (1-based) and the module (0-based).
struct LoadedModuleSlot {
  std::uint32_t request = 0;
  std::uint32_t module = ~0u;
};
struct LoadedModuleTraits {
  using Slot = LoadedModuleSlot;
  static Slot vacant() { return Slot{}; }
  static bool is_vacant(const Slot& s) { return s.request == 0; }
};
// A top-level promise capability of an evaluation.
struct ModuleCapability {
  std::uint32_t promise = 0;
  bool honours_already_resolved = false;
};

// A source text module: what its text imports and exports, its compiled
// body and the state loading, linking and evaluation keep on it.
struct SourceTextModuleRecord {
  EngineTable<LoadedModuleTraits> loaded_modules;
  MeterVec<std::uint32_t> async_parent_modules;
  std::optional<std::uint32_t> dfs_index;
  std::optional<std::uint32_t> dfs_ancestor_index;
  std::optional<std::uint32_t> cycle_root;
  std::optional<std::uint32_t> async_evaluation_order;
  std::optional<std::uint32_t> pending_async_dependencies;
  std::optional<ModuleCapability> top_level_capability;
  // Empty: none.
  Value evaluation_error;
  MeterVec<std::uint32_t> requested_modules;
  bool has_tla = false;
  CyclicModuleRecordStatus status = CyclicModuleRecordStatus::New;
  MeterVec<MeterString> var_declared_names;
  MeterVec<ModuleLexicalDeclaration> lexical_declarations;
  bool has_default_export = false;
  MeterVec<ImportEntry> import_entries;
  MeterVec<LocalExportEntry> local_export_entries;
  MeterVec<IndirectExportEntry> indirect_export_entries;
  MeterVec<std::uint32_t> star_export_entries;
  std::shared_ptr<ModuleHostDefined> host_defined;
  // 0: none.
  std::uint32_t environment = 0;
  // A Module namespace handle, 0 none.
  std::uint32_t namespace_object = 0;
  BaseIndex<RealmRecord> realm = BaseIndex<RealmRecord>::from_raw(0);
  std::uint32_t source_code = 0;
  std::uint32_t executable = 0;
  std::uint32_t suspended_executable = 0;
  // Undefined: none.
  Value import_meta = Value::undefined();
};
template <class V>
void visit_handles(SourceTextModuleRecord& r, V& v) {
  r.loaded_modules.for_each_live_mut([&](LoadedModuleSlot& s) {
    v.record_handle(HeapKind::ModuleRequests, s.request);
    v.source_text_module(s.module);
  });
  for (std::uint32_t& m : r.async_parent_modules) v.source_text_module(m);
  if (r.cycle_root) v.source_text_module(*r.cycle_root);
  if (r.top_level_capability) {
    Object p = Object::make(Tag::Promise, r.top_level_capability->promise);
    v.object(p);
    r.top_level_capability->promise = p.handle();
  }
  if (!r.evaluation_error.is_empty()) v.value(r.evaluation_error);
  for (std::uint32_t& q : r.requested_modules) v.record_handle(HeapKind::ModuleRequests, q);
  for (ModuleLexicalDeclaration& d : r.lexical_declarations) {
    if (d.function) v.executable(d.function->executable);
  }
  for (ImportEntry& e : r.import_entries) {
    v.value(e.local_name);
    v.value(e.import_name);
    v.record_handle(HeapKind::ModuleRequests, e.module_request);
  }
  for (LocalExportEntry& e : r.local_export_entries) {
    v.value(e.export_name);
    v.value(e.local_name);
  }
  for (IndirectExportEntry& e : r.indirect_export_entries) {
    v.value(e.export_name);
    v.value(e.import_name);
    v.record_handle(HeapKind::ModuleRequests, e.module_request);
  }
  for (std::uint32_t& q : r.star_export_entries) v.record_handle(HeapKind::ModuleRequests, q);
  visit_environment_index(4, r.environment, v);
  if (r.namespace_object != 0) {
    Object ns = Object::make(Tag::Module, r.namespace_object);
    v.object(ns);
    r.namespace_object = ns.handle();
  }
  v.realm(r.realm);
  v.source_code(r.source_code);
  v.executable(r.executable);
  v.executable(r.suspended_executable);
  v.value(r.import_meta);
}
inline std::uint64_t estimate_extra(const SourceTextModuleRecord& r) {
  std::uint64_t n = r.async_parent_modules.capacity() * 4 + r.requested_modules.capacity() * 4 +
                    r.star_export_entries.capacity() * 4 + r.import_entries.capacity() * sizeof(ImportEntry) +
                    r.local_export_entries.capacity() * sizeof(LocalExportEntry) +
                    r.indirect_export_entries.capacity() * sizeof(IndirectExportEntry) +
                    r.loaded_modules.group_count() * 8 * sizeof(LoadedModuleSlot);
  for (const MeterString& s : r.var_declared_names) n += sizeof(MeterString) + s.bytes.capacity();
  for (const ModuleLexicalDeclaration& d : r.lexical_declarations) {
    n += sizeof(ModuleLexicalDeclaration) + d.binding_name.bytes.capacity() +
         (d.function_name ? d.function_name->bytes.capacity() : 0);
  }
  return n;
}

}  // namespace kelvo
