#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"

namespace kelvo {

std::uint32_t intrinsic_handle_sum(std::uint32_t base, std::uint32_t k) {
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
Object intrinsic_array_prototype(const RealmIntrinsics& in) { return Object::make(Tag::Array, in.array.raw()); }

BaseIndex<BuiltinFunctionRecord> intrinsic_id_of_object(std::uint32_t function_base, PrototypeIntrinsicId kind) {
  using P = PrototypeIntrinsicId;
  using F = IntrinsicFunction;
  F n = F::Object;
  switch (kind) {
    case P::ArrayBufferPrototype: n = F::ArrayBuffer; break;
    case P::AsyncFunctionPrototype: n = F::AsyncFunction; break;
    case P::AsyncGeneratorPrototype:
    case P::AsyncGeneratorFunctionPrototype: n = F::AsyncGeneratorFunction; break;
    case P::BigIntPrototype: n = F::BigInt; break;
    case P::BigInt64ArrayPrototype: n = F::BigInt64Array; break;
    case P::BigUint64ArrayPrototype: n = F::BigUint64Array; break;
    case P::BooleanPrototype: n = F::Boolean; break;
    case P::DataViewPrototype: n = F::DataView; break;
    case P::DatePrototype: n = F::Date; break;
    case P::ErrorPrototype: n = F::Error; break;
    case P::EvalErrorPrototype: n = F::EvalError; break;
    case P::FinalizationRegistryPrototype: n = F::FinalizationRegistry; break;
    case P::Float32ArrayPrototype: n = F::Float32Array; break;
    case P::Float64ArrayPrototype: n = F::Float64Array; break;
    case P::FunctionPrototype: n = F::Function; break;
    case P::GeneratorPrototype:
    case P::GeneratorFunctionPrototype: n = F::GeneratorFunction; break;
    case P::Int16ArrayPrototype: n = F::Int16Array; break;
    case P::Int32ArrayPrototype: n = F::Int32Array; break;
    case P::Int8ArrayPrototype: n = F::Int8Array; break;
    case P::IteratorPrototype: n = F::Iterator; break;
    case P::MapPrototype: n = F::Map; break;
    case P::NumberPrototype: n = F::Number; break;
    case P::ObjectPrototype: n = F::Object; break;
    case P::PromisePrototype: n = F::Promise; break;
    case P::RangeErrorPrototype: n = F::RangeError; break;
    case P::ReferenceErrorPrototype: n = F::ReferenceError; break;
    case P::RegExpPrototype: n = F::RegExp; break;
    case P::SetPrototype: n = F::Set; break;
    case P::StringPrototype: n = F::String; break;
    case P::SymbolPrototype: n = F::Symbol; break;
    case P::SyntaxErrorPrototype: n = F::SyntaxError; break;
    case P::TypeErrorPrototype: n = F::TypeError; break;
    case P::Uint16ArrayPrototype: n = F::Uint16Array; break;
    case P::Uint32ArrayPrototype: n = F::Uint32Array; break;
    case P::Uint8ArrayPrototype: n = F::Uint8Array; break;
    case P::Uint8ClampedArrayPrototype: n = F::Uint8ClampedArray; break;
    // Never asked for; answered by their constructors all the same.
    case P::AggregateErrorPrototype: n = F::AggregateError; break;
    case P::ArrayPrototype: n = F::Array; break;
    case P::URIErrorPrototype: n = F::URIError; break;
    case P::WeakMapPrototype: n = F::WeakMap; break;
    case P::WeakRefPrototype: n = F::WeakRef; break;
    case P::WeakSetPrototype: n = F::WeakSet; break;
    case P::ArrayIteratorPrototype:
    case P::MapIteratorPrototype:
    case P::SetIteratorPrototype:
    case P::StringIteratorPrototype:
    case P::RegExpStringIteratorPrototype:
      engine_fatal("internal error: entered unreachable code");
  }
  return BaseIndex<BuiltinFunctionRecord>::from_raw(intrinsic_handle_sum(function_base, static_cast<std::uint32_t>(n)));
}

}  // namespace kelvo
