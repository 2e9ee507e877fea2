// Record types of the heap's vectors.
//
// The record contract (every kind): nothrow move and swap (the sweep moves
// records), release of owned storage in the destructor (the sweep's drop),
// `visit_handles(R&, V&)` naming every handle-bearing field once, and
// `estimate_extra(const R&)` giving the out-of-record bytes (0 spelled out).
// Kinds owned by later subsystems are placeholders here; those subsystems add
// their fields together with the visitor and estimate.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"
#include "kelvo-safe/kelvo_vm/heap/element_array_class.h"
#include "kelvo-safe/kelvo_vm/table/property_key_table.h"
#include "kelvo-safe/numerus/bigint.h"

namespace kelvo {

// A visitor that does nothing: the contract check uses it.
struct NullVisitor {
  void value(Value&) {}
  void key(PropertyKey&) {}
  void object(Object&) {}
  // Handles that are not values: executables, shapes, lookup caches and heap
  // strings named by index (all 1-based, 0 none).
  void executable(std::uint32_t&) {}
  void shape(std::uint32_t&) {}
  void cache(std::uint32_t&) {}
  void string_handle(std::uint32_t&) {}
};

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
void visit_handles(StringRecord&, V&) {}
inline std::uint64_t estimate_extra(const StringRecord& r) {
  return r.kind() == StringRecord::Text::Owned || r.kind() == StringRecord::Text::Concatenated ? r.owned_capacity() : 0;
}

// Error kinds as the throw routines pass them.
enum class ErrorKind : std::uint8_t {
  Error = 0, AggregateError = 1, EvalError = 2, RangeError = 3, ReferenceError = 4, SyntaxError = 5,
  TypeError = 6, UriError = 7,
};

// The error object's record as far as the throw routines need it; the object
// model adds its backing object.
struct ErrorRecord {
  ErrorKind kind = ErrorKind::Error;
  Value message;  // String or empty
  Value cause;    // empty: none
};
template <class V>
void visit_handles(ErrorRecord& r, V& v) {
  v.value(r.message);
  v.value(r.cause);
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

// A builtin function. Until function objects exist it holds only its native
// behaviour (a `NativeBehaviour` of limits.h, stored type-erased here).
struct BuiltinFunctionRecord {
  void (*behaviour)() = nullptr;
};
template <class V>
void visit_handles(BuiltinFunctionRecord&, V&) {}
inline std::uint64_t estimate_extra(const BuiltinFunctionRecord&) { return 0; }

// A finalization registry: the realm it belongs to (a 1-based realm handle);
// the rest arrives with the registry's builtins.
struct FinalizationRegistryRecord {
  std::uint32_t realm = 0;  // gc: not a handle the value visitor knows yet; realms are a permanent prefix
};
template <class V>
void visit_handles(FinalizationRegistryRecord&, V&) {}
inline std::uint64_t estimate_extra(const FinalizationRegistryRecord&) { return 0; }

// An object shape: the prototype and the key array its objects use (the
// first `key_count` keys of (key_class, keys)), and the class of its
// objects' value arrays. Its transitions live beside it in the heap's
// `shape_transitions` (same position).
struct ObjectShape {
  Object prototype;
  std::uint32_t key_count = 0;
  std::uint32_t keys = 1;  // PropertyKeyIndex within key_class
  ElementArrayClass key_class = ElementArrayClass::Empty;
  ElementArrayClass values_class = ElementArrayClass::Empty;
};
template <class V>
void visit_handles(ObjectShape& r, V& v) {
  v.object(r.prototype);
}
inline std::uint64_t estimate_extra(const ObjectShape&) { return 0; }

// A shape's children by added key, and its parent shape word (0 for a root
// or a shape-private shape).
struct ObjectShapeTransitions {
  PropertyKeyTable transitions;
  std::uint32_t parent = 0;
};

// A primitive wrapper object (tag 20): the wrapped primitive and, once it
// has own properties, its backing ordinary object.
struct PrimitiveObjectRecord {
  Value value;
  Object backing;
};
template <class V>
void visit_handles(PrimitiveObjectRecord& r, V& v) {
  v.value(r.value);
  v.object(r.backing);
}
inline std::uint64_t estimate_extra(const PrimitiveObjectRecord&) { return 0; }

#define QW_PLACEHOLDER_RECORD(Name)                         \
  struct Name {};                                           \
  template <class V>                                        \
  void visit_handles(Name&, V&) {}                          \
  inline std::uint64_t estimate_extra(const Name&) { return 0; }

QW_PLACEHOLDER_RECORD(ArrayBufferRecord)
QW_PLACEHOLDER_RECORD(ArrayRecord)
QW_PLACEHOLDER_RECORD(ArrayIteratorRecord)
QW_PLACEHOLDER_RECORD(AsyncGeneratorRecord)
QW_PLACEHOLDER_RECORD(AwaitReactionRecord)
QW_PLACEHOLDER_RECORD(BoundFunctionRecord)
QW_PLACEHOLDER_RECORD(BuiltinConstructorRecord)
QW_PLACEHOLDER_RECORD(PropertyLookupCacheRecord)
QW_PLACEHOLDER_RECORD(DataViewRecord)
QW_PLACEHOLDER_RECORD(DateRecord)
QW_PLACEHOLDER_RECORD(DeclarativeEnvironmentRecord)
QW_PLACEHOLDER_RECORD(ECMAScriptFunctionRecord)
QW_PLACEHOLDER_RECORD(EmbedderObjectRecord)
QW_PLACEHOLDER_RECORD(SourceCodeRecord)
QW_PLACEHOLDER_RECORD(FunctionEnvironmentRecord)
QW_PLACEHOLDER_RECORD(GeneratorRecord)
QW_PLACEHOLDER_RECORD(GlobalEnvironmentRecord)
QW_PLACEHOLDER_RECORD(MapRecord)
QW_PLACEHOLDER_RECORD(MapIteratorRecord)
QW_PLACEHOLDER_RECORD(ModuleEnvironmentRecord)
QW_PLACEHOLDER_RECORD(ModuleNamespaceRecord)
QW_PLACEHOLDER_RECORD(ModuleRequestRecord)
QW_PLACEHOLDER_RECORD(ObjectEnvironmentRecord)
QW_PLACEHOLDER_RECORD(ObjectRecord)
QW_PLACEHOLDER_RECORD(PrivateEnvironmentRecord)
QW_PLACEHOLDER_RECORD(PromiseReactionRecord)
QW_PLACEHOLDER_RECORD(PromiseResolvingFunctionRecord)
QW_PLACEHOLDER_RECORD(PromiseFinallyFunctionRecord)
QW_PLACEHOLDER_RECORD(PromiseRecord)
QW_PLACEHOLDER_RECORD(PromiseGroupRecord)
QW_PLACEHOLDER_RECORD(RealmRecord)
QW_PLACEHOLDER_RECORD(RegExpRecord)
QW_PLACEHOLDER_RECORD(RegExpStringIteratorRecord)
QW_PLACEHOLDER_RECORD(ScriptRecord)
QW_PLACEHOLDER_RECORD(SetRecord)
QW_PLACEHOLDER_RECORD(SetIteratorRecord)
QW_PLACEHOLDER_RECORD(SourceTextModuleRecord)
QW_PLACEHOLDER_RECORD(StringIteratorRecord)
QW_PLACEHOLDER_RECORD(TypedArrayRecord)
QW_PLACEHOLDER_RECORD(WeakMapRecord)
QW_PLACEHOLDER_RECORD(WeakRefRecord)
QW_PLACEHOLDER_RECORD(WeakSetRecord)
#undef QW_PLACEHOLDER_RECORD

}  // namespace kelvo
