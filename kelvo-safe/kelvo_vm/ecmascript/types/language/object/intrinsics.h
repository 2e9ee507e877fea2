// The intrinsic prototypes of a realm by identifier.
//
// `QW_PROTOTYPE_INTRINSICS(X)` lists them in identifier order (0-48): the
// identifier's name, the intrinsic's display name, the run of the realm's
// intrinsics it sits in, its position there, and the position of the
// intrinsic constructor whose "prototype" it is among the realm's builtin
// functions (the iterator and generator prototypes have none). An intrinsic
// is its run's first handle plus its position; the handle has the run's kind.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kelvo-safe/kelvo_vm/heap/records.h"

namespace kelvo {

enum class IntrinsicRun : std::uint8_t { Objects, PrimitiveObjects, Arrays, BuiltinFunctions };

// X(identifier, display name, run, position, constructor position)
#define QW_PROTOTYPE_INTRINSICS(X)                                                  \
  X(AggregateErrorPrototype, "%AggregateError.prototype%", Objects, 42, 38)            \
  X(ArrayPrototype, "%Array.prototype%", Arrays, 0, 11)                                \
  X(ArrayBufferPrototype, "%ArrayBuffer.prototype%", Objects, 24, 28)                  \
  X(ArrayIteratorPrototype, "%ArrayIteratorPrototype%", Objects, 30, kNoConstructor)   \
  X(AsyncFunctionPrototype, "%AsyncFunction.prototype%", Objects, 40, 36)              \
  X(AsyncGeneratorPrototype, "%AsyncGeneratorPrototype%", Objects, 39, kNoConstructor) \
  X(AsyncGeneratorFunctionPrototype, "%AsyncGeneratorFunction.prototype%", Objects, 37, 35) \
  X(BigIntPrototype, "%BigInt.prototype%", Objects, 3, 7)                              \
  X(BigInt64ArrayPrototype, "%BigInt64Array.prototype%", Objects, 16, 20)              \
  X(BigUint64ArrayPrototype, "%BigUint64Array.prototype%", Objects, 17, 21)            \
  X(BooleanPrototype, "%Boolean.prototype%", PrimitiveObjects, 0, 3)                   \
  X(DataViewPrototype, "%DataView.prototype%", Objects, 25, 29)                        \
  X(DatePrototype, "%Date.prototype%", Objects, 5, 8)                                  \
  X(ErrorPrototype, "%Error.prototype%", Objects, 2, 5)                                \
  X(EvalErrorPrototype, "%EvalError.prototype%", Objects, 43, 39)                      \
  X(FinalizationRegistryPrototype, "%FinalizationRegistry.prototype%", Objects, 28, 31) \
  X(Float32ArrayPrototype, "%Float32Array.prototype%", Objects, 18, 22)                \
  X(Float64ArrayPrototype, "%Float64Array.prototype%", Objects, 19, 23)                \
  X(FunctionPrototype, "%Function.prototype%", BuiltinFunctions, 2, 1)                 \
  X(GeneratorPrototype, "%GeneratorPrototype%", Objects, 38, kNoConstructor)           \
  X(GeneratorFunctionPrototype, "%GeneratorFunction.prototype%", Objects, 36, 34)      \
  X(Int16ArrayPrototype, "%Int16Array.prototype%", Objects, 12, 16)                    \
  X(Int32ArrayPrototype, "%Int32Array.prototype%", Objects, 14, 18)                    \
  X(Int8ArrayPrototype, "%Int8Array.prototype%", Objects, 9, 13)                       \
  X(IteratorPrototype, "%Iterator.prototype%", Objects, 29, 32)                        \
  X(MapPrototype, "%Map.prototype%", Objects, 20, 24)                                  \
  X(MapIteratorPrototype, "%MapIteratorPrototype%", Objects, 32, kNoConstructor)       \
  X(NumberPrototype, "%Number.prototype%", PrimitiveObjects, 1, 6)                     \
  X(ObjectPrototype, "%Object.prototype%", Objects, 0, 0)                              \
  X(PromisePrototype, "%Promise.prototype%", Objects, 34, 33)                          \
  X(RangeErrorPrototype, "%RangeError.prototype%", Objects, 44, 40)                    \
  X(ReferenceErrorPrototype, "%ReferenceError.prototype%", Objects, 45, 41)            \
  X(RegExpPrototype, "%RegExp.prototype%", Objects, 6, 10)                             \
  X(SetPrototype, "%Set.prototype%", Objects, 21, 25)                                  \
  X(SetIteratorPrototype, "%SetIteratorPrototype%", Objects, 33, kNoConstructor)       \
  X(StringPrototype, "%String.prototype%", PrimitiveObjects, 2, 9)                     \
  X(StringIteratorPrototype, "%StringIteratorPrototype%", Objects, 35, kNoConstructor) \
  X(RegExpStringIteratorPrototype, "%RegExpStringIteratorPrototype%", Objects, 49, kNoConstructor) \
  X(SymbolPrototype, "%Symbol.prototype%", Objects, 1, 4)                              \
  X(SyntaxErrorPrototype, "%SyntaxError.prototype%", Objects, 46, 42)                  \
  X(TypeErrorPrototype, "%TypeError.prototype%", Objects, 47, 43)                      \
  X(Uint16ArrayPrototype, "%Uint16Array.prototype%", Objects, 13, 17)                  \
  X(Uint32ArrayPrototype, "%Uint32Array.prototype%", Objects, 15, 19)                  \
  X(Uint8ArrayPrototype, "%Uint8Array.prototype%", Objects, 10, 14)                    \
  X(Uint8ClampedArrayPrototype, "%Uint8ClampedArray.prototype%", Objects, 11, 15)      \
  X(URIErrorPrototype, "%URIError.prototype%", Objects, 48, 44)                        \
  X(WeakMapPrototype, "%WeakMap.prototype%", Objects, 22, 26)                          \
  X(WeakRefPrototype, "%WeakRef.prototype%", Objects, 27, 30)                          \
  X(WeakSetPrototype, "%WeakSet.prototype%", Objects, 23, 27)

enum class PrototypeIntrinsicId : std::uint8_t {
#define QW_PROTO_ID(id, name, run, position, constructor) id,
  QW_PROTOTYPE_INTRINSICS(QW_PROTO_ID)
#undef QW_PROTO_ID
};

// The constructor position of a prototype without an intrinsic constructor.
inline constexpr std::uint32_t kNoConstructor = 0xFFFFFFFFu;

struct PrototypeIntrinsic {
  std::string_view name;
  IntrinsicRun run;
  std::uint32_t position;
  std::uint32_t constructor;
};

inline constexpr std::array<PrototypeIntrinsic, 49> kPrototypeIntrinsics = {{
#define QW_PROTO_ROW(id, name, run, position, constructor) {name, IntrinsicRun::run, position, constructor},
    QW_PROTOTYPE_INTRINSICS(QW_PROTO_ROW)
#undef QW_PROTO_ROW
}};
static_assert(static_cast<int>(PrototypeIntrinsicId::WeakSetPrototype) == 48);

// The intrinsic prototype `id` of a realm, as a handle of its run's kind.
Object realm_intrinsic_default_prototype(const RealmIntrinsics& intrinsics, PrototypeIntrinsicId id);
// %Object.prototype%, the first handle of the objects run, read inline.
inline Object realm_intrinsic_object_prototype(const RealmIntrinsics& intrinsics) {
  static_assert(kPrototypeIntrinsics[static_cast<std::uint8_t>(PrototypeIntrinsicId::ObjectPrototype)].run ==
                    IntrinsicRun::Objects &&
                kPrototypeIntrinsics[static_cast<std::uint8_t>(PrototypeIntrinsicId::ObjectPrototype)].position == 0);
  return Object::make(Tag::Object, intrinsics.objects_base.raw());
}
// Plain intrinsic objects at fixed positions of the objects run.
Object realm_intrinsic_math(const RealmIntrinsics& intrinsics);
Object realm_intrinsic_json(const RealmIntrinsics& intrinsics);
Object realm_intrinsic_reflect(const RealmIntrinsics& intrinsics);

// The realm's intrinsic shape at `position` (0 %Object.prototype%'s root, 1
// %Array.prototype%'s, 2 %Number.prototype%'s, 3 %String.prototype%'s).
ShapeWord realm_intrinsic_shape(const RealmIntrinsics& intrinsics, std::uint32_t position);

}  // namespace kelvo
