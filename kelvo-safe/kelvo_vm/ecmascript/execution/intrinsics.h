// The numbering of a realm's intrinsics (intrinsics.def) and the checked
// handle arithmetic that turns a run's base and a number into a handle.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.def"

namespace kelvo {

class Heap;

#define QW_INTRINSIC_ENUM(id, name, number) id = number,
enum class IntrinsicObject : std::uint32_t { QW_INTRINSIC_OBJECTS(QW_INTRINSIC_ENUM) };
enum class IntrinsicFunction : std::uint32_t { QW_INTRINSIC_FUNCTIONS(QW_INTRINSIC_ENUM) };
enum class IntrinsicPrimitive : std::uint32_t { QW_INTRINSIC_PRIMITIVES(QW_INTRINSIC_ENUM) };
enum class IntrinsicRootShape : std::uint32_t { QW_INTRINSIC_ROOT_SHAPES(QW_INTRINSIC_ENUM) };
#undef QW_INTRINSIC_ENUM

struct IntrinsicName {
  std::string_view name;
  std::uint32_t number;
};
#define QW_INTRINSIC_NAME(id, name, number) IntrinsicName{name, number},
inline constexpr IntrinsicName kIntrinsicObjectNames[] = {QW_INTRINSIC_OBJECTS(QW_INTRINSIC_NAME)};
inline constexpr IntrinsicName kIntrinsicFunctionNames[] = {QW_INTRINSIC_FUNCTIONS(QW_INTRINSIC_NAME)};
inline constexpr IntrinsicName kIntrinsicPrimitiveNames[] = {QW_INTRINSIC_PRIMITIVES(QW_INTRINSIC_NAME)};
inline constexpr IntrinsicName kIntrinsicRootShapeNames[] = {QW_INTRINSIC_ROOT_SHAPES(QW_INTRINSIC_NAME)};
#undef QW_INTRINSIC_NAME

namespace detail {
template <std::size_t N>
constexpr bool numbered_in_order(const IntrinsicName (&names)[N], std::uint32_t count) {
  if (N != count) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i].number != i) return false;
  }
  return true;
}
// The number a display name has in a run, or all ones.
template <std::size_t N>
constexpr std::uint32_t number_of(const IntrinsicName (&names)[N], std::string_view name) {
  for (const IntrinsicName& n : names) {
    if (n.name == name) return n.number;
  }
  return 0xFFFFFFFFu;
}
// The prototype table of the object model agrees with this numbering.
constexpr bool prototype_table_matches() {
  for (const PrototypeIntrinsic& p : kPrototypeIntrinsics) {
    std::uint32_t n = 0xFFFFFFFFu;
    switch (p.run) {
      case IntrinsicRun::Objects: n = number_of(kIntrinsicObjectNames, p.name); break;
      case IntrinsicRun::PrimitiveObjects: n = number_of(kIntrinsicPrimitiveNames, p.name); break;
      case IntrinsicRun::BuiltinFunctions: n = number_of(kIntrinsicFunctionNames, p.name); break;
      case IntrinsicRun::Arrays: n = p.name == "%Array.prototype%" ? 0 : 0xFFFFFFFFu; break;
    }
    if (n != p.position) return false;
  }
  return true;
}
// The constructor of "%X.prototype%" is "%X%"; a prototype named otherwise
// has none.
constexpr std::uint32_t constructor_by_name(std::string_view prototype) {
  constexpr std::string_view suffix = ".prototype%";
  if (prototype.size() <= suffix.size() || prototype.substr(prototype.size() - suffix.size()) != suffix) {
    return kNoConstructor;
  }
  std::string_view stem = prototype.substr(0, prototype.size() - suffix.size());
  for (const IntrinsicName& n : kIntrinsicFunctionNames) {
    if (n.name.size() == stem.size() + 1 && n.name.substr(0, stem.size()) == stem && n.name.back() == '%') {
      return n.number;
    }
  }
  return kNoConstructor;
}
constexpr bool constructor_column_matches() {
  for (const PrototypeIntrinsic& p : kPrototypeIntrinsics) {
    if (p.constructor != constructor_by_name(p.name)) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::numbered_in_order(kIntrinsicObjectNames, kRealmIntrinsicCounts.objects));
static_assert(detail::numbered_in_order(kIntrinsicFunctionNames, kRealmIntrinsicCounts.builtin_functions));
static_assert(detail::numbered_in_order(kIntrinsicPrimitiveNames, kRealmIntrinsicCounts.primitive_objects));
static_assert(detail::numbered_in_order(kIntrinsicRootShapeNames, kRealmIntrinsicCounts.shapes));
static_assert(detail::prototype_table_matches(), "kPrototypeIntrinsics must follow intrinsics.def");
static_assert(detail::constructor_column_matches(), "kPrototypeIntrinsics' constructors must follow intrinsics.def");

// base + k: a sum past 32 bits stops with "attempt to add with overflow",
// a sum of all ones with the all-ones handle assertion.
std::uint32_t intrinsic_handle_sum(std::uint32_t base, std::uint32_t k);

BaseIndex<ObjectRecord> intrinsic_object_index(const RealmIntrinsics& in, std::uint32_t k);
BaseIndex<BuiltinFunctionRecord> intrinsic_function_index(const RealmIntrinsics& in, std::uint32_t k);
BaseIndex<PrimitiveObjectRecord> intrinsic_primitive_index(const RealmIntrinsics& in, std::uint32_t k);

inline BaseIndex<ObjectRecord> intrinsic_object_index(const RealmIntrinsics& in, IntrinsicObject k) {
  return intrinsic_object_index(in, static_cast<std::uint32_t>(k));
}
inline BaseIndex<BuiltinFunctionRecord> intrinsic_function_index(const RealmIntrinsics& in, IntrinsicFunction k) {
  return intrinsic_function_index(in, static_cast<std::uint32_t>(k));
}
// The same as object values.
inline Object intrinsic_object(const RealmIntrinsics& in, IntrinsicObject k) {
  return Object::make(Tag::Object, intrinsic_object_index(in, k).raw());
}
inline Object intrinsic_function(const RealmIntrinsics& in, IntrinsicFunction k) {
  return Object::make(Tag::BuiltinFunction, intrinsic_function_index(in, k).raw());
}
// Whether `v` is the intrinsic builtin function `k`, tested inline for the
// interpreter's hot paths: a realm's runs are summed with the overflow
// tests when it is made, so the sum here needs none.
inline bool is_intrinsic_function(const RealmIntrinsics& in, IntrinsicFunction k, Value v) {
  return v == Object::make(Tag::BuiltinFunction, in.builtin_functions_base.raw() + static_cast<std::uint32_t>(k)).value();
}
inline Object intrinsic_primitive(const RealmIntrinsics& in, IntrinsicPrimitive k) {
  return Object::make(Tag::PrimitiveObject, intrinsic_primitive_index(in, static_cast<std::uint32_t>(k)).raw());
}
Object intrinsic_array_prototype(const RealmIntrinsics& in);

// The realm's intrinsic constructor whose "prototype" is the default
// prototype `id` (a builtin function), or none for the iterator and
// generator prototypes. An invalid realm handle is a fatal stop.
Object realm_intrinsic_constructor(const Heap& heap, BaseIndex<RealmRecord> realm, PrototypeIntrinsicId id);

// The same from a function base (function base + n); asking for a prototype
// without a constructor is a fatal stop.
BaseIndex<BuiltinFunctionRecord> intrinsic_id_of_object(std::uint32_t function_base, PrototypeIntrinsicId kind);

}  // namespace kelvo
