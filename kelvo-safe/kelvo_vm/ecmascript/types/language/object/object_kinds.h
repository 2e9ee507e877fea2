// The object kinds: every object tag with its record, how it comes by an
// ordinary backing object and where its default prototype comes from.
//
// `QW_OBJECT_KINDS(X)` is the one list every dispatch over object kinds is
// generated from. Rows: X(tag, record type, backing mode, prototype
// selector, prototype identifier). Backing modes:
// - Self: the handle already names an `ObjectRecord`;
// - Lazy: the record has a backing slot filled on first need;
// - NeverCreated: the record has a slot, but it must be filled where the
//   object is made; creating one later is a broken invariant;
// - Never: the kind never has one (Proxy, Module);
// - NotImplemented: the kind has no implementation here.
// Prototype selectors: Fixed (the identifier), FunctionKind, WrappedValue
// and ErrorKind (chosen from the record), ArrayRun (the realm's array run),
// None (the kind always has a shape, or always null).
#pragma once

#include <cstdint>
#include <type_traits>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

enum class BackingMode : std::uint8_t { Self, Lazy, NeverCreated, Never, NotImplemented };
enum class ProtoSelector : std::uint8_t { Fixed, FunctionKind, WrappedValue, ErrorKind, ArrayRun, None };

// The record type of the revoker, which has no record.
struct NoRecord {};

#define QW_OBJECT_KINDS(X)                                                                                    \
  X(Object, ObjectRecord, Self, None, ObjectPrototype)                                                        \
  X(BoundFunction, BoundFunctionRecord, Lazy, Fixed, FunctionPrototype)                                       \
  X(BuiltinFunction, BuiltinFunctionRecord, Lazy, Fixed, FunctionPrototype)                                   \
  X(ECMAScriptFunction, ECMAScriptFunctionRecord, Lazy, FunctionKind, FunctionPrototype)                      \
  X(BuiltinConstructorFunction, BuiltinConstructorRecord, NeverCreated, Fixed, FunctionPrototype)             \
  X(BuiltinPromiseResolvingFunction, PromiseResolvingFunctionRecord, Lazy, Fixed, FunctionPrototype)          \
  X(BuiltinPromiseFinallyFunction, PromiseFinallyFunctionRecord, Lazy, Fixed, FunctionPrototype)              \
  X(BuiltinProxyRevokerFunction, NoRecord, NotImplemented, None, FunctionPrototype)                           \
  X(PrimitiveObject, PrimitiveObjectRecord, Lazy, WrappedValue, ObjectPrototype)                              \
  X(Arguments, ObjectRecord, Self, None, ObjectPrototype)                                                     \
  X(Array, ArrayRecord, Lazy, ArrayRun, ArrayPrototype)                                                       \
  X(Date, DateRecord, Lazy, Fixed, DatePrototype)                                                             \
  X(Error, ErrorRecord, Lazy, ErrorKind, ErrorPrototype)                                                      \
  X(FinalizationRegistry, FinalizationRegistryRecord, Lazy, Fixed, FinalizationRegistryPrototype)             \
  X(Map, MapRecord, Lazy, Fixed, MapPrototype)                                                                \
  X(Promise, PromiseRecord, Lazy, Fixed, PromisePrototype)                                                    \
  X(Proxy, ProxyRecord, Never, None, ObjectPrototype)                                                         \
  X(RegExp, RegExpRecord, Lazy, Fixed, RegExpPrototype)                                                       \
  X(Set, SetRecord, Lazy, Fixed, SetPrototype)                                                                \
  X(WeakMap, WeakMapRecord, Lazy, Fixed, WeakMapPrototype)                                                    \
  X(WeakRef, WeakRefRecord, Lazy, Fixed, WeakRefPrototype)                                                    \
  X(WeakSet, WeakSetRecord, Lazy, Fixed, WeakSetPrototype)                                                    \
  X(ArrayBuffer, ArrayBufferRecord, Lazy, Fixed, ArrayBufferPrototype)                                        \
  X(DataView, DataViewRecord, Lazy, Fixed, DataViewPrototype)                                                 \
  X(Int8Array, TypedArrayRecord, Lazy, Fixed, Int8ArrayPrototype)                                             \
  X(Uint8Array, TypedArrayRecord, Lazy, Fixed, Uint8ArrayPrototype)                                           \
  X(Uint8ClampedArray, TypedArrayRecord, Lazy, Fixed, Uint8ClampedArrayPrototype)                             \
  X(Int16Array, TypedArrayRecord, Lazy, Fixed, Int16ArrayPrototype)                                           \
  X(Uint16Array, TypedArrayRecord, Lazy, Fixed, Uint16ArrayPrototype)                                         \
  X(Int32Array, TypedArrayRecord, Lazy, Fixed, Int32ArrayPrototype)                                           \
  X(Uint32Array, TypedArrayRecord, Lazy, Fixed, Uint32ArrayPrototype)                                         \
  X(BigInt64Array, TypedArrayRecord, Lazy, Fixed, BigInt64ArrayPrototype)                                     \
  X(BigUint64Array, TypedArrayRecord, Lazy, Fixed, BigUint64ArrayPrototype)                                   \
  X(Float32Array, TypedArrayRecord, Lazy, Fixed, Float32ArrayPrototype)                                       \
  X(Float64Array, TypedArrayRecord, Lazy, Fixed, Float64ArrayPrototype)                                       \
  X(AsyncGenerator, AsyncGeneratorRecord, Lazy, Fixed, AsyncGeneratorPrototype)                               \
  X(ArrayIterator, ArrayIteratorRecord, Lazy, Fixed, ArrayIteratorPrototype)                                  \
  X(SetIterator, SetIteratorRecord, Lazy, Fixed, SetIteratorPrototype)                                        \
  X(MapIterator, MapIteratorRecord, Lazy, Fixed, MapIteratorPrototype)                                        \
  X(StringIterator, StringIteratorRecord, Lazy, Fixed, StringIteratorPrototype)                               \
  X(RegExpStringIterator, RegExpStringIteratorRecord, Lazy, Fixed, RegExpStringIteratorPrototype)             \
  X(Generator, GeneratorRecord, Lazy, Fixed, GeneratorPrototype)                                              \
  X(Module, ModuleNamespaceRecord, Never, None, ObjectPrototype)                                              \
  X(EmbedderObject, EmbedderObjectRecord, NotImplemented, None, ObjectPrototype)

template <Tag T>
struct ObjectKind;

#define QW_OBJECT_KIND_TRAITS(tag, record, mode, selector, id)                               \
  template <>                                                                                \
  struct ObjectKind<Tag::tag> {                                                              \
    using Record = record;                                                                   \
    static constexpr Tag kTag = Tag::tag;                                                    \
    static constexpr BackingMode kMode = BackingMode::mode;                                  \
    static constexpr ProtoSelector kSelector = ProtoSelector::selector;                      \
    static constexpr PrototypeIntrinsicId kPrototype = PrototypeIntrinsicId::id;             \
  };
QW_OBJECT_KINDS(QW_OBJECT_KIND_TRAITS)
#undef QW_OBJECT_KIND_TRAITS

namespace detail {
// Every object tag of the value table is a row, and every row an object tag.
constexpr bool object_kinds_match_tags() {
  std::array<bool, 256> row{};
  int rows = 0;
#define QW_MARK_ROW(tag, ...) row[static_cast<std::uint8_t>(Tag::tag)] = true, ++rows;
  QW_OBJECT_KINDS(QW_MARK_ROW)
#undef QW_MARK_ROW
  int tags = 0;
  for (int t = 0; t < 256; ++t) {
    bool object = is_object_tag(static_cast<Tag>(t));
    if (object) ++tags;
    if (object != row[t]) return false;
  }
  return rows == 44 && tags == 44;
}
}  // namespace detail
static_assert(detail::object_kinds_match_tags(), "QW_OBJECT_KINDS must list exactly the object tags");

// The record of an object of kind K, looked up with the handle checks.
template <class K>
HeapRow<typename K::Record> kind_record(Heap& heap, Object o) {
  return heap.get(BaseIndex<typename K::Record>::from_raw(o.handle()));
}

// Calls f(ObjectKind<T>{}) for the object's tag; an absent tag traps.
template <class F>
decltype(auto) dispatch_object_kind(Tag tag, F&& f) {
  switch (tag) {
#define QW_KIND_CASE(t, ...) \
  case Tag::t:               \
    return f(ObjectKind<Tag::t>{});
    QW_OBJECT_KINDS(QW_KIND_CASE)
#undef QW_KIND_CASE
    default:
      __builtin_trap();
  }
}

// The Module answer of the entries that a module namespace cannot serve.
struct ModuleHasNoSlot {};
inline constexpr ModuleHasNoSlot module_has_no_slot{};

// The frame the slot entries share: `on_self(k)` for the kinds that are
// their own ordinary object, `on_module()` for Module, `on_slot(k)` for the
// kinds with a backing slot; a Proxy has no slots and the unimplemented
// kinds stop.
template <class Result, class OnSelf, class OnModule, class OnSlot>
Result dispatch_slot_entry(Tag tag, OnSelf&& on_self, OnModule&& on_module, OnSlot&& on_slot) {
  return dispatch_object_kind(tag, [&](auto k) -> Result {
    using K = decltype(k);
    if constexpr (K::kMode == BackingMode::Self) {
      return on_self(k);
    } else if constexpr (K::kTag == Tag::Module) {
      if constexpr (std::is_same_v<std::decay_t<OnModule>, ModuleHasNoSlot>) {
        fatal_unreachable();
      } else {
        return on_module();
      }
    } else if constexpr (K::kTag == Tag::Proxy) {
      fatal_unreachable();
    } else if constexpr (K::kMode == BackingMode::NotImplemented) {
      fatal_not_implemented();
    } else {
      return on_slot(k);
    }
  });
}

}  // namespace kelvo
