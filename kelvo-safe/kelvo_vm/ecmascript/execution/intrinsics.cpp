/*
 * Turns the number of an intrinsic into a handle by adding it to the base of its run in the realm.
 * The sums go through one checked addition, so a bad base stops the engine instead of yielding a
 * wrong handle.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"

#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

std::uint32_t intrinsic_handle_sum(std::uint32_t base, std::uint32_t k) {
  // The sum is made in 64 bits so that a carry stays visible. Base 0xFFFFFFF0 plus 0x10 stops as
  // an overflow, while plus 0xF gives all ones and stops at the second test.
  std::uint64_t sum = std::uint64_t(base) + k;
  if (sum > 0xFFFFFFFFull) engine_fatal("attempt to add with overflow");
  if (sum == 0xFFFFFFFFull) engine_fatal("assertion failed: index != u32::MAX");
  return static_cast<std::uint32_t>(sum);
}

BaseIndex<ObjectRecord> intrinsic_object_index(const RealmIntrinsics& in, std::uint32_t k) {
  return BaseIndex<ObjectRecord>::from_raw(intrinsic_handle_sum(in.objects_base.raw(), k));
}
BaseIndex<BuiltinFunctionRecord> intrinsic_function_index(const RealmIntrinsics& in, std::uint32_t k) {
  return BaseIndex<BuiltinFunctionRecord>::from_raw(intrinsic_handle_sum(in.builtin_functions_base.raw(), k));
}
BaseIndex<PrimitiveObjectRecord> intrinsic_primitive_index(const RealmIntrinsics& in, std::uint32_t k) {
  return BaseIndex<PrimitiveObjectRecord>::from_raw(intrinsic_handle_sum(in.primitive_objects_base.raw(), k));
}
// The array run is used through its base handle alone, so there is no number to add.
Object intrinsic_array_prototype(const RealmIntrinsics& in) { return Object::make(Tag::Array, in.array.raw()); }

BaseIndex<BuiltinFunctionRecord> intrinsic_id_of_object(std::uint32_t function_base, PrototypeIntrinsicId kind) {
  std::uint32_t n = kPrototypeIntrinsics[static_cast<std::uint8_t>(kind)].constructor;
  if (n == kNoConstructor) engine_fatal("internal error: entered unreachable code");
  return BaseIndex<BuiltinFunctionRecord>::from_raw(intrinsic_handle_sum(function_base, n));
}

Object realm_intrinsic_constructor(const Heap& heap, BaseIndex<RealmRecord> realm, PrototypeIntrinsicId id) {
  const RealmIntrinsics& in = heap.get(realm).intrinsics;
  std::uint32_t n = kPrototypeIntrinsics[static_cast<std::uint8_t>(id)].constructor;
  // A prototype without a constructor is an ordinary answer here, whereas intrinsic_id_of_object
  // stops the engine for it.
  if (n == kNoConstructor) return Object::none();
  return Object::make(Tag::BuiltinFunction, intrinsic_function_index(in, n).raw());
}

}  // namespace kelvo
