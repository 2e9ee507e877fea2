// The record kinds of the script heap: 22 element-array classes and 53 record
// vectors, 75 kinds in all.
//
// Invariants the collector relies on:
// - `HeapKind` is declared in mark-bitmap range order, so a kind's value is
//   its range slot; `kQueuePosition` maps it to its work-queue position and is
//   a permutation of 0..74 (checked at compile time).
// - `QW_HEAP_RECORD_KINDS` is the one list of record vectors. Each row names
//   the kind, its record type, the `Heap` member holding the vector, the handle
//   name used in diagnostics and fatal stops, and the queue position. Adding a
//   kind means adding a row here; every table over kinds is generated from it.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo {

// X(kind, record type, heap member, handle name, queue position)
#define QW_HEAP_RECORD_KINDS(X)                                                                      \
  X(ArrayBuffers, ArrayBufferRecord, array_buffers, "ArrayBuffer", 0)                                \
  X(Arrays, ArrayRecord, arrays, "Array", 1)                                                         \
  X(ArrayIterators, ArrayIteratorRecord, array_iterators, "ArrayIterator", 2)                        \
  X(AsyncGenerators, AsyncGeneratorRecord, async_generators, "AsyncGenerator", 3)                    \
  X(AwaitReactions, AwaitReactionRecord, await_reactions, "AwaitReaction", 4)                        \
  X(BigInts, BigIntHeapData, bigints, "HeapBigInt", 5)                                               \
  X(BoundFunctions, BoundFunctionRecord, bound_functions, "BoundFunction", 6)                        \
  X(BuiltinConstructors, BuiltinConstructorRecord, builtin_constructors, "BuiltinConstructorFunction", 7) \
  X(BuiltinFunctions, BuiltinFunctionRecord, builtin_functions, "BuiltinFunction", 8)                \
  X(PropertyLookupCaches, PropertyLookupCacheRecord, caches, "PropertyLookupCache", 9)               \
  X(DataViews, DataViewRecord, data_views, "DataView", 10)                                           \
  X(Dates, DateRecord, dates, "Date", 11)                                                            \
  X(DeclarativeEnvironments, DeclarativeEnvironmentRecord, declarative_environments, "DeclarativeEnvironment", 12) \
  X(EcmascriptFunctions, ECMAScriptFunctionRecord, ecmascript_functions, "ECMAScriptFunction", 35)   \
  X(EmbedderObjects, EmbedderObjectRecord, embedder_objects, "EmbedderObject", 36)                   \
  X(Errors, ErrorRecord, errors, "Error", 38)                                                        \
  X(Executables, ExecutableRecord, executables, "Executable", 39)                                    \
  X(SourceCodes, SourceCodeRecord, source_codes, "SourceCode", 37)                                   \
  X(FinalizationRegistries, FinalizationRegistryRecord, finalization_registries, "FinalizationRegistry", 40) \
  X(FunctionEnvironments, FunctionEnvironmentRecord, function_environments, "FunctionEnvironment", 41) \
  X(Generators, GeneratorRecord, generators, "Generator", 42)                                        \
  X(GlobalEnvironments, GlobalEnvironmentRecord, global_environments, "GlobalEnvironment", 43)       \
  X(Maps, MapRecord, maps, "Map", 44)                                                                \
  X(MapIterators, MapIteratorRecord, map_iterators, "MapIterator", 45)                               \
  X(ModuleEnvironments, ModuleEnvironmentRecord, module_environments, "ModuleEnvironment", 46)       \
  X(ModuleNamespaces, ModuleNamespaceRecord, modules, "Module", 47)                                  \
  X(ModuleRequests, ModuleRequestRecord, module_requests, "ModuleRequest", 48)                       \
  X(HeapNumbers, NumberHeapData, numbers, "HeapNumber", 49)                                          \
  X(ObjectEnvironments, ObjectEnvironmentRecord, object_environments, "ObjectEnvironment", 50)       \
  X(ObjectShapes, ObjectShape, object_shapes, "ObjectShape", 52)                                     \
  X(OrdinaryObjects, ObjectRecord, objects, "OrdinaryObject", 51)                                    \
  X(PrimitiveObjects, PrimitiveObjectRecord, primitive_objects, "PrimitiveObject", 53)               \
  X(PrivateEnvironments, PrivateEnvironmentRecord, private_environments, "PrivateEnvironment", 54)   \
  X(PromiseReactions, PromiseReactionRecord, promise_reactions, "PromiseReaction", 56)               \
  X(PromiseResolvingFunctions, PromiseResolvingFunctionRecord, promise_resolving_functions, "BuiltinPromiseResolvingFunction", 57) \
  X(PromiseFinallyFunctions, PromiseFinallyFunctionRecord, promise_finally_functions, "BuiltinPromiseFinallyFunction", 58) \
  X(Promises, PromiseRecord, promises, "Promise", 55)                                                \
  X(PromiseGroups, PromiseGroupRecord, promise_groups, "PromiseGroup", 59)                           \
  X(Proxies, ProxyRecord, proxies, "Proxy", 60)                                                      \
  X(Realms, RealmRecord, realms, "Realm", 61)                                                        \
  X(RegExps, RegExpRecord, regexps, "RegExp", 62)                                                    \
  X(RegExpStringIterators, RegExpStringIteratorRecord, regexp_string_iterators, "RegExpStringIterator", 63) \
  X(Scripts, ScriptRecord, scripts, "Script", 64)                                                    \
  X(Sets, SetRecord, sets, "Set", 65)                                                                \
  X(SetIterators, SetIteratorRecord, set_iterators, "SetIterator", 66)                               \
  X(SourceTextModules, SourceTextModuleRecord, source_text_modules, "SourceTextModule", 67)          \
  X(StringIterators, StringIteratorRecord, string_iterators, "StringIterator", 68)                   \
  X(HeapStrings, StringRecord, strings, "HeapString", 69)                                            \
  X(Symbols, SymbolHeapData, symbols, "Symbol", 70)                                                  \
  X(TypedArrays, TypedArrayRecord, typed_arrays, "VoidArray", 71)                                    \
  X(WeakMaps, WeakMapRecord, weak_maps, "WeakMap", 72)                                               \
  X(WeakRefs, WeakRefRecord, weak_refs, "WeakRef", 73)                                               \
  X(WeakSets, WeakSetRecord, weak_sets, "WeakSet", 74)

// The element-array classes in range order: X(kind, queue position).
#define QW_ELEMENT_ARRAY_KINDS(X)                                                                    \
  X(ValueE1, 13) X(ValueE2, 14) X(ValueE3, 15) X(ValueE4, 16) X(ValueE6, 17) X(ValueE8, 18)          \
  X(KeyE1, 24) X(KeyE2, 25) X(KeyE3, 26) X(KeyE4, 27) X(KeyE6, 28) X(KeyE8, 29)                      \
  X(ValueE10, 19) X(ValueE12, 20) X(ValueE16, 21)                                                    \
  X(KeyE10, 30) X(KeyE12, 31) X(KeyE16, 32)                                                          \
  X(ValueE24, 22) X(ValueE32, 23)                                                                    \
  X(KeyE24, 33) X(KeyE32, 34)

enum class HeapKind : std::uint8_t {
#define QW_KIND_ENUM(kind, ...) kind,
  QW_ELEMENT_ARRAY_KINDS(QW_KIND_ENUM)
#define QW_RECORD_ENUM(kind, record, member, name, queue) kind,
  QW_HEAP_RECORD_KINDS(QW_RECORD_ENUM)
  // Not a kind: the heap kind of a tag whose values have no record.
  None = 0xFF,
#undef QW_RECORD_ENUM
#undef QW_KIND_ENUM
};

#define QW_COUNT_ONE(...) +1
inline constexpr std::size_t kHeapKindCount = 0 QW_ELEMENT_ARRAY_KINDS(QW_COUNT_ONE) QW_HEAP_RECORD_KINDS(QW_COUNT_ONE);
inline constexpr std::size_t kHeapRecordKindCount = 0 QW_HEAP_RECORD_KINDS(QW_COUNT_ONE);
#undef QW_COUNT_ONE
static_assert(kHeapKindCount == 75);
static_assert(kHeapRecordKindCount == 53);
static_assert(static_cast<int>(HeapKind::ArrayBuffers) == 22 && static_cast<int>(HeapKind::WeakSets) == 74);

// Work-queue position of every kind, indexed by range slot.
inline constexpr std::array<std::uint8_t, kHeapKindCount> kQueuePosition = {
#define QW_QUEUE_OF_CLASS(kind, queue) queue,
#define QW_QUEUE_OF_RECORD(kind, record, member, name, queue) queue,
    QW_ELEMENT_ARRAY_KINDS(QW_QUEUE_OF_CLASS) QW_HEAP_RECORD_KINDS(QW_QUEUE_OF_RECORD)
#undef QW_QUEUE_OF_CLASS
#undef QW_QUEUE_OF_RECORD
};

// Handle name of every kind (element classes included), indexed by range slot.
inline constexpr std::array<const char*, kHeapKindCount> kHeapKindName = {
#define QW_NAME_OF_CLASS(kind, queue) #kind,
#define QW_NAME_OF_RECORD(kind, record, member, name, queue) name,
    QW_ELEMENT_ARRAY_KINDS(QW_NAME_OF_CLASS) QW_HEAP_RECORD_KINDS(QW_NAME_OF_RECORD)
#undef QW_NAME_OF_CLASS
#undef QW_NAME_OF_RECORD
};

constexpr bool is_permutation_of_kinds(const std::array<std::uint8_t, kHeapKindCount>& order) {
  std::array<bool, kHeapKindCount> seen{};
  for (std::uint8_t v : order) {
    if (v >= kHeapKindCount || seen[v]) return false;
    seen[v] = true;
  }
  return true;
}
static_assert(is_permutation_of_kinds(kQueuePosition), "queue order must be a permutation of the kinds");

}  // namespace kelvo
