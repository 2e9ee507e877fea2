/*
 * Makes bound function records and runs their [[Call]] and [[Construct]] by forwarding to the
 * target. Creation copies the bound arguments into the heap's element storage; a call joins them
 * with its own arguments in a vector from the agent's pool and gives the vector back whether the
 * target returned or threw. Both entries begin with the call-depth guard, since a chain of bound
 * functions recurses natively.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/bound_function.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/property_access.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/argument_count.h"

namespace kelvo {

namespace {

// The bound arguments followed by the call's, in a pooled vector the caller
// gives back; none with the RangeError of an over-long list.
Completion<MeterVec<Value>> joined_arguments(Agent& agent, const BoundFunctionRecord& r, ArgumentsList arguments) {
  // The sum is taken in 64 bits, so it cannot wrap, and checked before the pool is touched, so the
  // throwing path has no vector to give back.
  if (auto e = check_argument_count(agent, std::uint64_t(r.bound_arguments.length) + arguments.size())) {
    return Thrown{*e};
  }
  MeterVec<Value> all = agent.value_vector_pool.take();
  all.reserve_for(r.bound_arguments.length + arguments.size());
  for (Value v : elements_get(agent.heap.elements, r.bound_arguments)) all.push_back(v);
  for (Value v : arguments) all.push_back(v);
  return all;
}

}  // namespace

FunctionValue bound_function_create(Agent& agent, FunctionValue target, Value bound_this,
                                    std::span<const Value> bound_arguments) {
  Heap& heap = agent.heap;
  Object prototype = function_try_get_prototype_of(agent, target);
  // The record keeps the length in 32 bits; this check keeps the cast below from truncating it.
  if (bound_arguments.size() > 0xFFFFFFFFull) engine_fatal("too many bound arguments");
  BoundFunctionRecord r;
  r.bound_this = bound_this;
  r.target = target;
  std::uint32_t n = static_cast<std::uint32_t>(bound_arguments.size());
  ElementArrayClass cls = class_for_length(n);
  auto index = elements_allocate_with_contents(heap.elements, cls, bound_arguments, std::nullopt);
  if (!index.ok()) engine_fatal("Failed to allocate the bound arguments");
  r.bound_arguments = ElementsVector{n, index.value(), cls, true};
  heap.charge(kBoundFunctionRecordBytes + 8 * std::uint64_t(n));
  BaseIndex<BoundFunctionRecord> h = heap.push(std::move(r));
  Object f = Object::make(Tag::BoundFunction, h.raw());
  // Until a prototype is set, the new function reads as having its kind's default, so the setter
  // runs only when the target's differs. A refusal on an object this new is a broken invariant.
  if (prototype != object_default_prototype(agent, f) && !ordinary_set_prototype_of(agent, f, prototype)) {
    fatal_unreachable();
  }
  return FunctionValue::unchecked(f.value());
}

Completion<Value> bound_function_call(Agent& agent, BaseIndex<BoundFunctionRecord> f, ArgumentsList arguments) {
  if (auto e = call_depth_guard(agent)) return Thrown{*e};
  const BoundFunctionRecord& r = agent.heap.get(f);
  FunctionValue target = r.target;
  Value bound_this = r.bound_this;
  // With nothing bound, the call's own arguments go on as they are, without a pooled vector.
  if (r.bound_arguments.length == 0) return call_function_checked(agent, target, bound_this, arguments);
  QW_TRY(all, joined_arguments(agent, r, arguments));
  Completion<Value> result = call_function_checked(agent, target, bound_this, all);
  agent.value_vector_pool.give(std::move(all));
  return result;
}

Completion<Value> bound_function_construct(Agent& agent, BaseIndex<BoundFunctionRecord> f, ArgumentsList arguments,
                                           Object new_target) {
  if (auto e = call_depth_guard(agent)) return Thrown{*e};
  const BoundFunctionRecord& r = agent.heap.get(f);
  FunctionValue target = r.target;
  // Being a constructor is a precondition here, so a target that is none is fatal and not a
  // TypeError.
  if (!function_is_constructor(agent, target)) fatal_unreachable();
  // With b bound to F, `new b()` arrives with new target b and goes on with F; another new target,
  // as Reflect.construct can give, passes unchanged.
  if (new_target == Object::make(Tag::BoundFunction, f.raw())) new_target = Object::make(target.tag(), target.handle());
  QW_TRY(all, joined_arguments(agent, agent.heap.get(f), arguments));
  Completion<Value> result = construct_value(agent, target, all, new_target);
  agent.value_vector_pool.give(std::move(all));
  return result;
}

}  // namespace kelvo
