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

#include "kelvo-safe/kelvo_vm/heap/element_array_class.h"

namespace kelvo {

// X(kind, record type, heap member, handle name, queue position, drain
// position, sweep position, estimated bytes per record, layout, shrink rule,
// numbering, permanent prefix)
#define QW_HEAP_RECORD_KINDS(X)                                                                      \
  X(ArrayBuffers, ArrayBufferRecord, array_buffers, "ArrayBuffer", 0, 10, 1, 32, Plain, Shrink, OneBased, 0) \
  X(Arrays, ArrayRecord, arrays, "Array", 1, 9, 2, 16, SoA, Never, OneBased, 0) \
  X(ArrayIterators, ArrayIteratorRecord, array_iterators, "ArrayIterator", 2, 11, 3, 24, Plain, Shrink, OneBased, 0) \
  X(AsyncGenerators, AsyncGeneratorRecord, async_generators, "AsyncGenerator", 3, 12, 4, 216, Plain, Shrink, OneBased, 0) \
  X(AwaitReactions, AwaitReactionRecord, await_reactions, "AwaitReaction", 4, 13, 5, 184, Plain, Shrink, OneBased, 0) \
  X(BigInts, BigIntHeapData, bigints, "HeapBigInt", 5, 14, 6, 32, Plain, Shrink, OneBased, 0) \
  X(BoundFunctions, BoundFunctionRecord, bound_functions, "BoundFunction", 6, 15, 7, 44, Plain, Shrink, OneBased, 0) \
  X(BuiltinConstructors, BuiltinConstructorRecord, builtin_constructors, "BuiltinConstructorFunction", 7, 20, 8, 48, Plain, Shrink, OneBased, 0) \
  X(BuiltinFunctions, BuiltinFunctionRecord, builtin_functions, "BuiltinFunction", 8, 21, 9, 40, Plain, Shrink, OneBased, 0) \
  X(PropertyLookupCaches, PropertyLookupCacheRecord, caches, "PropertyLookupCache", 9, 22, 0, 0, Parallel2, Shrink, OneBased, 0) \
  X(DataViews, DataViewRecord, data_views, "DataView", 10, 23, 10, 16, Plain, Shrink, OneBased, 0) \
  X(Dates, DateRecord, dates, "Date", 11, 24, 11, 0, Plain, Shrink, OneBased, 0) \
  X(DeclarativeEnvironments, DeclarativeEnvironmentRecord, declarative_environments, "DeclarativeEnvironment", 12, 3, 12, 128, Plain, KeepRoom, OneBased, 0) \
  X(EcmascriptFunctions, ECMAScriptFunctionRecord, ecmascript_functions, "ECMAScriptFunction", 35, 16, 47, 72, Plain, KeepRoom, OneBased, 0) \
  X(EmbedderObjects, EmbedderObjectRecord, embedder_objects, "EmbedderObject", 36, 25, 13, 0, Plain, Shrink, OneBased, 0) \
  X(Errors, ErrorRecord, errors, "Error", 38, 17, 14, 24, Plain, Shrink, OneBased, 0) \
  X(Executables, ExecutableRecord, executables, "Executable", 39, 18, 48, 112, Plain, Shrink, OneBased, 0) \
  X(SourceCodes, SourceCodeRecord, source_codes, "SourceCode", 37, 19, 52, 0, Plain, Shrink, OneBased, 0) \
  X(FinalizationRegistries, FinalizationRegistryRecord, finalization_registries, "FinalizationRegistry", 40, 26, 15, 0, SoA, Never, OneBased, 0) \
  X(FunctionEnvironments, FunctionEnvironmentRecord, function_environments, "FunctionEnvironment", 41, 4, 16, 40, Plain, KeepRoom, OneBased, 0) \
  X(Generators, GeneratorRecord, generators, "Generator", 42, 27, 17, 24, Plain, Shrink, OneBased, 0) \
  X(GlobalEnvironments, GlobalEnvironmentRecord, global_environments, "GlobalEnvironment", 43, 5, 18, 64, Plain, Shrink, OneBased, 0) \
  X(Maps, MapRecord, maps, "Map", 44, 36, 20, 64, SoA, Never, OneBased, 0) \
  X(MapIterators, MapIteratorRecord, map_iterators, "MapIterator", 45, 37, 21, 24, Plain, Shrink, OneBased, 0) \
  X(ModuleEnvironments, ModuleEnvironmentRecord, module_environments, "ModuleEnvironment", 46, 6, 19, 56, Plain, Shrink, OneBased, 0) \
  X(ModuleNamespaces, ModuleNamespaceRecord, modules, "Module", 47, 0, 22, 0, Plain, Shrink, OneBased, 0) \
  X(ModuleRequests, ModuleRequestRecord, module_requests, "ModuleRequest", 48, 38, 23, 0, Plain, Shrink, OneBased, 0) \
  X(HeapNumbers, NumberHeapData, numbers, "HeapNumber", 49, 39, 24, 8, Plain, KeepRoom, OneBased, 0) \
  X(ObjectEnvironments, ObjectEnvironmentRecord, object_environments, "ObjectEnvironment", 50, 7, 25, 20, Plain, Shrink, OneBased, 0) \
  X(ObjectShapes, ObjectShape, object_shapes, "ObjectShape", 52, 28, 27, 20, Parallel2, Shrink, OneBased, 1) \
  X(OrdinaryObjects, ObjectRecord, objects, "OrdinaryObject", 51, 29, 28, 8, ObjectVec, Never, OneBased, 0) \
  X(PrimitiveObjects, PrimitiveObjectRecord, primitive_objects, "PrimitiveObject", 53, 40, 29, 12, Plain, Shrink, OneBased, 0) \
  X(PrivateEnvironments, PrivateEnvironmentRecord, private_environments, "PrivateEnvironment", 54, 8, 26, 96, Plain, Shrink, OneBased, 0) \
  X(PromiseReactions, PromiseReactionRecord, promise_reactions, "PromiseReaction", 56, 31, 30, 24, Plain, Shrink, OneBased, 0) \
  X(PromiseResolvingFunctions, PromiseResolvingFunctionRecord, promise_resolving_functions, "BuiltinPromiseResolvingFunction", 57, 33, 31, 16, Plain, Shrink, OneBased, 0) \
  X(PromiseFinallyFunctions, PromiseFinallyFunctionRecord, promise_finally_functions, "BuiltinPromiseFinallyFunction", 58, 34, 32, 24, Plain, Shrink, OneBased, 0) \
  X(Promises, PromiseRecord, promises, "Promise", 55, 30, 33, 64, Plain, Shrink, OneBased, 0) \
  X(PromiseGroups, PromiseGroupRecord, promise_groups, "PromiseGroup", 59, 32, 34, 0, Plain, Shrink, OneBased, 0) \
  X(Proxies, ProxyRecord, proxies, "Proxy", 60, 35, 35, 16, Plain, Shrink, OneBased, 0) \
  X(Realms, RealmRecord, realms, "Realm", 61, 2, 49, 0, Plain, Shrink, OneBased, kWholeVector) \
  X(RegExps, RegExpRecord, regexps, "RegExp", 62, 41, 36, 88, Plain, KeepRoom, OneBased, 0) \
  X(RegExpStringIterators, RegExpStringIteratorRecord, regexp_string_iterators, "RegExpStringIterator", 63, 42, 37, 0, Plain, Shrink, OneBased, 0) \
  X(Scripts, ScriptRecord, scripts, "Script", 64, 1, 50, 0, Plain, Shrink, OneBased, 0) \
  X(Sets, SetRecord, sets, "Set", 65, 43, 38, 64, SoA, Never, OneBased, 0) \
  X(SetIterators, SetIteratorRecord, set_iterators, "SetIterator", 66, 44, 39, 0, Plain, Shrink, OneBased, 0) \
  X(SourceTextModules, SourceTextModuleRecord, source_text_modules, "SourceTextModule", 67, 45, 51, 0, Plain, Shrink, ZeroBased, 0) \
  X(StringIterators, StringIteratorRecord, string_iterators, "StringIterator", 68, 46, 40, 24, Plain, Shrink, OneBased, 0) \
  X(HeapStrings, StringRecord, strings, "HeapString", 69, 47, 41, 64, Plain, KeepRoom, OneBased, 260) \
  X(Symbols, SymbolHeapData, symbols, "Symbol", 70, 48, 42, 8, Plain, Shrink, OneBased, 13) \
  X(TypedArrays, TypedArrayRecord, typed_arrays, "VoidArray", 71, 49, 43, 20, Plain, Shrink, OneBased, 0) \
  X(WeakMaps, WeakMapRecord, weak_maps, "WeakMap", 72, 50, 44, 0, Plain, Shrink, OneBased, 0) \
  X(WeakRefs, WeakRefRecord, weak_refs, "WeakRef", 73, 51, 45, 0, Plain, Shrink, OneBased, 0) \
  X(WeakSets, WeakSetRecord, weak_sets, "WeakSet", 74, 52, 46, 0, Plain, Shrink, OneBased, 0)

// The element-array classes in range order: X(kind, queue position, drain
// position).
#define QW_ELEMENT_ARRAY_KINDS(X)                                                                    \
  X(ValueE1, 13, 53) X(ValueE2, 14, 54) X(ValueE3, 15, 55) X(ValueE4, 16, 56) X(ValueE6, 17, 57)     \
  X(ValueE8, 18, 58)                                                                                 \
  X(KeyE1, 24, 65) X(KeyE2, 25, 66) X(KeyE3, 26, 67) X(KeyE4, 27, 64) X(KeyE6, 28, 68)               \
  X(KeyE8, 29, 69)                                                                                   \
  X(ValueE10, 19, 59) X(ValueE12, 20, 60) X(ValueE16, 21, 61)                                        \
  X(KeyE10, 30, 70) X(KeyE12, 31, 71) X(KeyE16, 32, 72)                                              \
  X(ValueE24, 22, 62) X(ValueE32, 23, 63)                                                            \
  X(KeyE24, 33, 73) X(KeyE32, 34, 74)

// How a record vector is stored: a plain vector, a column store, a vector
// with a parallel side vector (shapes and their transitions, caches and
// their holders), or the ordinary objects (whose values class lives in the
// shape).
enum class KindLayout : std::uint8_t { Plain, SoA, Parallel2, ObjectVec };
// Whether the sweep gives spare capacity back after compacting. KeepRoom:
// as Shrink, but keeping room for a cycle like the last one (the Numbers,
// made and dropped by the million in numeric loops, the environments and
// closures of calls, and the RegExps a literal makes at each evaluation: a
// block given back is only grown again, touching fresh pages and moving
// every record at each doubling).
enum class ShrinkRule : std::uint8_t { Shrink, Never, ShrinkEvenEmpty, KeepRoom };
// How handles of the kind are stored: 1-based, or as a 0-based index.
enum class Numbering : std::uint8_t { OneBased, ZeroBased };
// A permanent prefix covering the whole vector (every realm survives).
inline constexpr std::uint32_t kWholeVector = 0xFFFFFFFFu;

enum class HeapKind : std::uint8_t {
#define QW_KIND_ENUM(kind, ...) kind,
  QW_ELEMENT_ARRAY_KINDS(QW_KIND_ENUM)
#define QW_RECORD_ENUM(kind, ...) kind,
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
#define QW_QUEUE_OF_CLASS(kind, queue, drain) queue,
#define QW_QUEUE_OF_RECORD(kind, record, member, name, queue, ...) queue,
    QW_ELEMENT_ARRAY_KINDS(QW_QUEUE_OF_CLASS) QW_HEAP_RECORD_KINDS(QW_QUEUE_OF_RECORD)
#undef QW_QUEUE_OF_CLASS
#undef QW_QUEUE_OF_RECORD
};

// Handle name of every kind (element classes included), indexed by range slot.
inline constexpr std::array<const char*, kHeapKindCount> kHeapKindName = {
#define QW_NAME_OF_CLASS(kind, ...) #kind,
#define QW_NAME_OF_RECORD(kind, record, member, name, ...) name,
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

// Drain position of every kind (the order in which the mark phase empties
// the queues), indexed by range slot.
inline constexpr std::array<std::uint8_t, kHeapKindCount> kDrainPosition = {
#define QW_DRAIN_OF_CLASS(kind, queue, drain) drain,
#define QW_DRAIN_OF_RECORD(kind, record, member, name, queue, drain, ...) drain,
    QW_ELEMENT_ARRAY_KINDS(QW_DRAIN_OF_CLASS) QW_HEAP_RECORD_KINDS(QW_DRAIN_OF_RECORD)
#undef QW_DRAIN_OF_CLASS
#undef QW_DRAIN_OF_RECORD
};
static_assert(is_permutation_of_kinds(kDrainPosition), "drain order must be a permutation of the kinds");

// The element-array class and storage (values or keys) of the first 22 kinds.
struct ElementClassOfKind {
  ElementArrayClass cls;
  bool keys;
};
inline constexpr std::array<ElementClassOfKind, 22> kElementClassOfKind = [] {
  std::array<ElementClassOfKind, 22> t{};
  // Range order: value/key runs of classes 2-7, 8-10, 11-12.
  constexpr std::uint8_t runs[3][2] = {{2, 7}, {8, 10}, {11, 12}};
  std::size_t at = 0;
  for (const auto& run : runs) {
    for (int keys = 0; keys < 2; ++keys) {
      for (std::uint8_t c = run[0]; c <= run[1]; ++c) t[at++] = {static_cast<ElementArrayClass>(c), keys == 1};
    }
  }
  return t;
}();
// The kind of a class's value or key arrays (classes 2-12).
constexpr HeapKind element_class_kind(ElementArrayClass cls, bool keys) {
  for (std::size_t k = 0; k < 22; ++k) {
    if (kElementClassOfKind[k].cls == cls && kElementClassOfKind[k].keys == keys) return static_cast<HeapKind>(k);
  }
  return HeapKind::None;
}
static_assert(element_class_kind(ElementArrayClass::E8, true) == HeapKind::KeyE8 &&
              element_class_kind(ElementArrayClass::E16, false) == HeapKind::ValueE16 &&
              element_class_kind(ElementArrayClass::E32, true) == HeapKind::KeyE32);

// Per record kind, indexed by record slot (range slot - 22).
#define QW_RECORD_COLUMN(column, type, ...)                                              \
  inline constexpr std::array<type, kHeapRecordKindCount> column = {                   \
      QW_HEAP_RECORD_KINDS(__VA_ARGS__)};
#define QW_SWEEP_OF(kind, record, member, name, queue, drain, sweep, ...) sweep,
#define QW_BYTES_OF(kind, record, member, name, queue, drain, sweep, bytes, ...) bytes,
#define QW_LAYOUT_OF(kind, record, member, name, queue, drain, sweep, bytes, layout, ...) KindLayout::layout,
#define QW_SHRINK_OF(kind, record, member, name, queue, drain, sweep, bytes, layout, shrink, ...) ShrinkRule::shrink,
#define QW_NUMBERING_OF(kind, record, member, name, queue, drain, sweep, bytes, layout, shrink, numbering, ...) \
  Numbering::numbering,
#define QW_PREFIX_OF(kind, record, member, name, queue, drain, sweep, bytes, layout, shrink, numbering, prefix) prefix,
// Sweep position: 0 is the lookup caches (swept with the heap tables), the
// rest the record vectors in the order the sweep compacts them.
QW_RECORD_COLUMN(kSweepPosition, std::uint8_t, QW_SWEEP_OF)
QW_RECORD_COLUMN(kEstimateBytes, std::uint32_t, QW_BYTES_OF)
QW_RECORD_COLUMN(kKindLayout, KindLayout, QW_LAYOUT_OF)
QW_RECORD_COLUMN(kShrinkRule, ShrinkRule, QW_SHRINK_OF)
QW_RECORD_COLUMN(kNumbering, Numbering, QW_NUMBERING_OF)
QW_RECORD_COLUMN(kPermanentPrefix, std::uint32_t, QW_PREFIX_OF)
#undef QW_SWEEP_OF
#undef QW_BYTES_OF
#undef QW_LAYOUT_OF
#undef QW_SHRINK_OF
#undef QW_NUMBERING_OF
#undef QW_PREFIX_OF
#undef QW_RECORD_COLUMN

constexpr std::size_t record_slot(HeapKind k) { return static_cast<std::size_t>(k) - 22; }
constexpr bool is_element_class_kind(HeapKind k) { return static_cast<std::size_t>(k) < 22; }

// The permanent prefix of every kind (element classes have none), indexed by
// range slot: handles 1..P keep their number for the heap's life.
inline constexpr std::array<std::uint32_t, kHeapKindCount> kHandlePrefix = [] {
  std::array<std::uint32_t, kHeapKindCount> t{};
  for (std::size_t k = 0; k < kHeapRecordKindCount; ++k) t[k + 22] = kPermanentPrefix[k];
  return t;
}();

// The one handle-to-slot rule. Handles 1..P name the permanent slots 0..P-1;
// past the prefix, slot s >= P has the handle s + 1 + base, where `base`
// moves up with every stress collection to the old base plus the old length.
// Every handle given before is then at most the base, so it wraps to a slot
// past every vector (as raw 0 does); bases stay below 2^30.
constexpr std::uint32_t handle_slot(std::uint32_t raw, std::uint32_t prefix, std::uint32_t base) {
  if (prefix == 0) return raw - 1u - base;
  return raw <= prefix ? raw - 1u : raw - 1u - base;
}
// The handle of slot s (the inverse).
constexpr std::uint32_t slot_handle(std::uint64_t slot, std::uint32_t prefix, std::uint32_t base) {
  return static_cast<std::uint32_t>(slot < prefix ? slot + 1 : slot + 1 + base);
}
// Whether a handle that does not name a slot is stale (rather than past the
// end or 0).
constexpr bool handle_is_stale(std::uint32_t raw, std::uint32_t prefix, std::uint32_t base) {
  return raw > prefix && raw - 1u - prefix < base;
}
// Stress collections keep handles below this (shape words keep bit 31, and
// 0-based indexes must stay apart from the marker values).
inline constexpr std::uint32_t kHandleSpaceLimit = 1u << 30;
static_assert(handle_slot(253, 260, 5000) == 252 && handle_slot(261 + 5000, 260, 5000) == 260 &&
              handle_slot(300, 260, 5000) > 0xFFFF0000u && handle_slot(5000, 0, 5000) > 0xFFFF0000u &&
              handle_slot(0, 0, 7) > 0xFFFF0000u && handle_is_stale(300, 260, 5000) && !handle_is_stale(5261, 260, 5000) &&
              slot_handle(handle_slot(9000, 260, 5000), 260, 5000) == 9000);

constexpr bool sweep_order_is_valid() {
  std::array<bool, kHeapRecordKindCount> seen{};
  for (std::uint8_t v : kSweepPosition) {
    if (v >= kHeapRecordKindCount || seen[v]) return false;
    seen[v] = true;
  }
  // Objects read their compacted shape's values class.
  return kSweepPosition[record_slot(HeapKind::ObjectShapes)] < kSweepPosition[record_slot(HeapKind::OrdinaryObjects)] &&
         kSweepPosition[record_slot(HeapKind::PropertyLookupCaches)] == 0;
}
static_assert(sweep_order_is_valid(), "sweep order must be a permutation with shapes before objects");

}  // namespace kelvo
