// The call instructions' general path: taking the arguments, the this value
// of a call, `new`, `super(...)`, direct eval and the new target. Each call
// parks the `Vm` around the call machinery, which may run script code.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_function.h"

#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/global_object/eval.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/builtin_call_steps.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/argument_count.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_calls.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

constexpr PropertyKey kEvalKey = small_key("eval");

Status status_of_call(Vm& vm, Completion<Value> done) {
  if (done.is_throw()) return Status::raise(done.error().value);
  vm.result = done.value();
  return Status::ok();
}

// Calls through the call machinery with the `Vm` parked; the argument
// vector goes back to the pool afterwards.
Status general_call(Agent& agent, Vm& vm, Value callee, Value this_value, MeterVec<Value> arguments) {
  Completion<Value> done = vm_park_and_run(vm, agent, [&] {
    return call_function(agent, callee, this_value, std::span<Value>(arguments.data(), arguments.size()));
  });
  agent.value_vector_pool.give(std::move(arguments));
  return status_of_call(vm, std::move(done));
}

Status general_construct(Agent& agent, Vm& vm, FunctionValue f, MeterVec<Value> arguments, OptionalObject new_target) {
  Completion<Value> done = vm_park_and_run(vm, agent, [&] {
    return construct_value(agent, f, std::span<Value>(arguments.data(), arguments.size()), new_target);
  });
  agent.value_vector_pool.give(std::move(arguments));
  return status_of_call(vm, std::move(done));
}

// The constructor a value is, or none: bound functions answer for their
// target, builtins and script functions by their constructor status.
std::optional<FunctionValue> constructor_of(Agent& agent, Value v) {
  std::optional<FunctionValue> f = value_to_function(v);
  if (!f || !function_is_constructor(agent, *f)) return std::nullopt;
  return f;
}

Status take_arguments_or_raise(Agent& agent, Vm& vm, std::uint16_t argc, MeterVec<Value>& out) {
  if (std::optional<Value> error = vm_take_arguments(agent, vm, argc, out)) return Status::raise(*error);
  return Status::ok();
}

Status evaluate_call(Agent& agent, Vm& vm, Op op, std::uint16_t argc) {
  Value this_value;
  if (op == Op::EvaluateCallOnThis) {
    vm.reference = Reference{};
  } else if (op == Op::PopReferenceAndEvaluateCall) {
    if (vm.reference_stack.empty()) engine_fatal("Expected a reference on the reference stack");
    this_value = vm_call_this_value(agent, vm.reference_stack.back());
    vm.reference_stack.pop_back();
  } else {
    this_value = vm_call_this_value(agent, vm.reference);
    vm.reference = Reference{};
  }
  MeterVec<Value> arguments;
  Status taken = take_arguments_or_raise(agent, vm, argc, arguments);
  if (taken.is_thrown()) return taken;
  Value callee = vm_pop(vm);
  if (op == Op::EvaluateCallOnThis) this_value = vm_pop(vm);
  if (const Value fast =
          vm_offer_fast_call(agent, callee, this_value, std::span<const Value>(arguments.data(), arguments.size()));
      !fast.is_empty()) {
    agent.value_vector_pool.give(std::move(arguments));
    vm.result = fast;
    return Status::ok();
  }
  if (callee.tag() == Tag::BuiltinFunction) {
    // What call_function does for a builtin callee, without its dispatch.
    Completion<Value> done = vm_park_and_run(vm, agent, [&] {
      RootScope scope(agent);
      return builtin_function_call(agent, FunctionValue::unchecked(callee), this_value,
                                   std::span<Value>(arguments.data(), arguments.size()), Object::none());
    });
    agent.value_vector_pool.give(std::move(arguments));
    return status_of_call(vm, std::move(done));
  }
  return general_call(agent, vm, callee, this_value, std::move(arguments));
}

// Whether `new` of this callee runs as a builtin constructor in place: a
// builtin function with a constructor behaviour, unless the call shortcuts
// are off or hot paths are declined. The new target of the instruction is
// the callee itself.
bool constructs_in_place(Agent& agent, Value callee) {
  return callee.tag() == Tag::BuiltinFunction && !agent.call_shortcuts_disabled &&
         (agent.vm_counters == nullptr || !agent.vm_counters->decline_hot_paths) &&
         agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(callee.handle())).behaviour_kind !=
             static_cast<std::uint64_t>(BehaviourKind::Plain);
}

// The most slots an array made at once reserves: as many as an unchecked
// growth, so that no heap limit check is due.
constexpr std::int64_t kLargestArrayMadeAtOnce = static_cast<std::int64_t>(kArrayUncheckedGrowth);

// `new Array()` or `new Array(n)` (n an Integer from 0 to the limit above)
// of the running realm's own Array: the array its behaviour makes (holes
// over storage reserved whole, the realm's Array.prototype), made in the
// running realm as the behaviour's context would make it; the empty word
// declines. An allocation failure throws what the behaviour throws.
Completion<Value> array_made_at_once(Agent& agent, Value callee, std::span<const Value> arguments) {
  const BuiltinFunctionRecord& r = agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(callee.handle()));
  if (r.behaviour != stored_constructor(&behaviours::Array_constructor).routine || arguments.size() > 1 ||
      agent.array_direct_paths_disabled) {
    return Value();
  }
  std::int64_t length = 0;
  if (arguments.size() == 1) {
    if (arguments[0].tag() != Tag::Integer) return Value();
    length = arguments[0].int_payload();
    if (length < 0 || length > kLargestArrayMadeAtOnce) return Value();
  }
  // The depth refusal, the realm and the constructor's identity stay with
  // the behaviour.
  if (call_depth_exceeded(agent) || r.realm != agent_current_realm(agent) ||
      realm_intrinsic_constructor(agent.heap, r.realm, PrototypeIntrinsicId::ArrayPrototype).value() != callee) {
    return Value();
  }
  const auto n = static_cast<std::uint64_t>(length);
  return array_create(agent, n, n);
}

// `new F(...args)` of a builtin constructor with a fixed argument count:
// its behaviour runs in its context with the callee as the new target and
// the arguments read in place on the parked stack (the running realm's own
// Array may make its array at once); then the operands are popped and the
// new object is the result.
Status construct_builtin_in_place(Agent& agent, Vm& vm, std::uint16_t argc) {
  const std::uint64_t height = vm.stack.size();
  if (height < vm.frame_base + argc + 1) [[unlikely]] panic_pop_empty_stack();
  const Value callee = vm.stack[height - argc - 1];
  Completion<Value> done =
      array_made_at_once(agent, callee, std::span<const Value>(vm.stack.data() + (height - argc), argc));
  if (!done.is_throw() && done.value().is_empty()) {
    // The callee and arguments stay on the parked stack, which the
    // collector visits, until the behaviour is done (as for a call in place).
    done = vm_park_and_run(vm, agent, [&] {
      RootScope scope(agent);
      return builtin_call_steps(agent, FunctionValue::unchecked(callee), Value::undefined(),
                                std::span<Value>(vm.stack.data() + (height - argc), argc),
                                Object::make(callee.tag(), callee.handle()));
    });
    if (vm.stack.size() != height) [[unlikely]] panic_vm_stack_misused();
    if (!done.is_throw() && !done.value().is_object()) [[unlikely]] {
      engine_fatal("a builtin constructor answered a value that is not an object");
    }
  }
  vm.stack.truncate(height - argc - 1);
  return status_of_call(vm, std::move(done));
}

Status evaluate_new(Agent& agent, Vm& vm, std::uint16_t argc) {
  if (argc != kDynamicArgumentCount && vm.stack.size() > vm.frame_base + argc &&
      constructs_in_place(agent, vm.stack[vm.stack.size() - argc - 1])) {
    return construct_builtin_in_place(agent, vm, argc);
  }
  MeterVec<Value> arguments;
  Status taken = take_arguments_or_raise(agent, vm, argc, arguments);
  if (taken.is_thrown()) return taken;
  Value callee = vm_pop(vm);
  std::optional<FunctionValue> f = constructor_of(agent, callee);
  if (!f) {
    agent.value_vector_pool.give(std::move(arguments));
    return Status::raise(vm_not_a_constructor_error(agent, vm, callee));
  }
  return general_construct(agent, vm, *f, std::move(arguments), Object::make(f->tag(), f->handle()));
}

// The this environment of a super call or new.target: a function
// environment, else the SyntaxError of the code that has none.
std::optional<EnvironmentHandle> function_this_environment(Agent& agent) {
  EnvironmentHandle env = get_this_environment(agent);
  if (env.kind != 2) return std::nullopt;
  return env;
}

Status evaluate_super(Agent& agent, Vm& vm, std::uint16_t argc) {
  std::optional<EnvironmentHandle> env = function_this_environment(agent);
  if (!env || vm_new_target_of(agent, *env).is_none()) {
    return Status::raise(throw_new_target_or_super_unavailable_error(agent));
  }
  MeterVec<Value> arguments;
  Status taken = take_arguments_or_raise(agent, vm, argc, arguments);
  if (taken.is_thrown()) return taken;
  Value parent = vm_super_constructor(agent, *env);
  std::optional<FunctionValue> f = constructor_of(agent, parent);
  if (!f) {
    agent.value_vector_pool.give(std::move(arguments));
    return Status::raise(vm_not_a_constructor_error(agent, vm, parent));
  }
  OptionalObject new_target = vm_new_target_of(agent, *env);
  Completion<Value> done = vm_park_and_run(vm, agent, [&] {
    return construct_value(agent, *f, std::span<Value>(arguments.data(), arguments.size()), new_target);
  });
  agent.value_vector_pool.give(std::move(arguments));
  if (done.is_throw()) return Status::raise(done.error().value);
  Completion<void> completed = vm_super_call_complete(agent, vm, done.value());
  if (completed.is_throw()) return Status::raise(completed.error().value);
  return Status::ok();
}

Status direct_eval_call(Agent& agent, Vm& vm, std::uint16_t argc) {
  // The callee is the binding `eval` resolves to here: the compiler pushes
  // the arguments only and leaves the reference register to this instruction.
  // A spread's count waits in the result register meanwhile.
  Value count = vm.result;
  vm.result = Value();
  Status resolved = vm_resolve_binding(agent, vm, kEvalKey.as_value(), CacheHandle());
  if (resolved.is_thrown()) return resolved;
  Status got = vm_get_value(agent, vm, CacheHandle(), false);
  if (got.is_thrown()) return got;
  Value callee = vm_take_result(vm);
  vm.reference = Reference{};
  vm.result = count;
  MeterVec<Value> arguments;
  Status taken = take_arguments_or_raise(agent, vm, argc, arguments);
  if (taken.is_thrown()) return taken;
  Value eval = intrinsic_function(realm_intrinsics(agent, agent_current_realm(agent)), IntrinsicFunction::GlobalEval)
                   .value();
  if (!same_value(agent.heap, callee, eval)) {
    return general_call(agent, vm, callee, Value::undefined(), std::move(arguments));
  }
  bool none = arguments.empty();
  Value source = none ? Value::undefined() : arguments[0];
  agent.value_vector_pool.give(std::move(arguments));
  if (none) {
    vm.result = Value::undefined();
    return Status::ok();
  }
  const ExecutionContext& running = agent.execution_contexts.back();
  bool strict = running.code && running.code->strict;
  Completion<Value> result = vm_park_and_run(vm, agent, [&] { return perform_eval(agent, source, true, strict); });
  if (result.is_throw()) return Status::raise(result.error().value);
  vm.result = result.value();
  return Status::ok();
}

Status get_new_target(Agent& agent, Vm& vm) {
  std::optional<EnvironmentHandle> env = function_this_environment(agent);
  if (!env) return Status::raise(throw_new_target_or_super_unavailable_error(agent));
  OptionalObject target = vm_new_target_of(agent, *env);
  vm.result = target.is_none() ? Value::undefined() : target.value();
  return Status::ok();
}

}  // namespace

namespace {

// `f.call(thisArg, ...args)` in place, with f (the call's this value) a
// builtin: f's steps at once, with its arguments in place after thisArg, as
// the call builtin would reach them (its step charged). Out of line: the
// other builtin calls in place pay only the tests that lead here.
[[gnu::noinline]] Status builtin_target_in_place(Agent& agent, Vm& vm, Value this_value, std::uint16_t argc) {
  const std::uint64_t height = vm.stack.size();
  Value* args = vm.stack.data() + (height - argc);
  const Value call_this = argc > 0 ? args[0] : Value::undefined();
  const std::span<Value> call_arguments(args + (argc > 0 ? 1 : 0), argc > 0 ? argc - 1 : 0);
  Completion<Value> done = vm_park_and_run(vm, agent, [&]() -> Completion<Value> {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    return builtin_call_steps(agent, FunctionValue::unchecked(this_value), call_this, call_arguments, Object::none());
  });
  if (vm.stack.size() != height) [[unlikely]] panic_vm_stack_misused();
  vm.stack.truncate(height - argc - 2);
  return status_of_call(vm, std::move(done));
}

}  // namespace

std::optional<Value> vm_take_arguments(Agent& agent, Vm& vm, std::uint16_t argc, MeterVec<Value>& out) {
  bool dynamic = argc == kDynamicArgumentCount;
  std::uint64_t count = argc;
  if (dynamic) {
    Value n = vm.result;
    if (n.tag() != Tag::Integer) engine_fatal("Expected the number of function arguments to be an integer");
    if (n.int_payload() < 0) engine_fatal("Expected the number of function arguments to be an integer");
    vm.result = Value();
    count = static_cast<std::uint64_t>(n.int_payload());
    if (std::optional<Value> error = check_argument_count(agent, count)) return error;
  }
  if (vm.stack.size() < vm.frame_base + count) panic_pop_empty_stack();
  out = agent.value_vector_pool.take();
  std::size_t from = vm.stack.size() - count;
  for (std::size_t i = from; i < vm.stack.size(); ++i) out.push_back(vm.stack[i]);
  vm.stack.truncate(from);
  // A spread call's count slot lies below its arguments.
  if (dynamic) (void)vm_pop(vm);
  return std::nullopt;
}

void vm_count_fast_call(Agent& agent) { ++agent.vm_counters->fast_calls; }

Status vm_call_builtin_in_place(Agent& agent, Vm& vm, Op op, std::uint16_t argc, const BuiltinFunctionRecord& record) {
  const bool on_this = op == Op::EvaluateCallOnThis;
  const bool popped = op == Op::PopReferenceAndEvaluateCall;
  const std::uint64_t height = vm.stack.size();
  const std::uint64_t below = on_this ? 2 : 1;
  if (height < vm.frame_base + argc + below) [[unlikely]] panic_pop_empty_stack();
  Value this_value;
  if (on_this) {
    vm.reference = Reference{};
    this_value = vm.stack[height - argc - 2];
  } else if (popped) {
    if (vm.reference_stack.empty()) engine_fatal("Expected a reference on the reference stack");
    this_value = vm_call_this_value(agent, vm.reference_stack.back());
    vm.reference_stack.pop_back();
  } else {
    this_value = vm.reference.is_none() ? Value::undefined() : vm_call_this_value(agent, vm.reference);
    vm.reference = Reference{};
  }
  const Value callee = vm.stack[height - argc - 1];
  if (on_this && record.fast_path_id == kFunctionCallFastPathId && !agent.fast_paths_disabled) {
    // `f.call(thisArg, ...args)` of a builtin `f` with a fast path
    // (`hasOwnProperty.call(o, k)`): its answer, as the call would give it.
    if (vm_fast_call_may_answer(agent, this_value)) {
      const Value* args = vm.stack.data() + (height - argc);
      const Value fast =
          vm_offer_fast_call(agent, this_value, argc > 0 ? args[0] : Value::undefined(),
                             std::span<const Value>(args + (argc > 0 ? 1 : 0), argc > 0 ? argc - 1 : 0));
      if (!fast.is_empty()) {
        vm.stack.truncate(height - argc - below);
        vm.result = fast;
        return Status::ok();
      }
    }
    if (this_value.tag() == Tag::BuiltinFunction && !agent.call_shortcuts_disabled) {
      return builtin_target_in_place(agent, vm, this_value, argc);
    }
  }
  // The callee, this value and arguments stay on the parked stack, which
  // the collector visits, until the call is done: the behaviour reads its
  // arguments where the caller pushed them. Nothing pushes onto a parked
  // stack, so the span stays put.
  Completion<Value> done = vm_park_and_run(vm, agent, [&] {
    return builtin_call_steps_of(agent, FunctionValue::unchecked(callee), record, this_value,
                                 std::span<Value>(vm.stack.data() + (height - argc), argc), Object::none());
  });
  if (vm.stack.size() != height) [[unlikely]] panic_vm_stack_misused();
  vm.stack.truncate(height - argc - below);
  return status_of_call(vm, std::move(done));
}

Value vm_call_this_value(Agent& agent, const Reference& r) {
  if (r.is_none()) return Value::undefined();
  switch (reference_variant(r)) {
    case ReferenceVariant::Unresolvable:
      return Value::undefined();
    case ReferenceVariant::Variable: {
      EnvironmentHandle env = reference_environment(r);
      if (env.kind == 5) {
        const ObjectEnvironmentRecord& o = object_env_record(agent.heap, env);
        if (o.is_with_environment) return o.binding_object.value();
      }
      return Value::undefined();
    }
    case ReferenceVariant::Property:
    case ReferenceVariant::PropertyExpression:
      return reference_base(r);
    case ReferenceVariant::Super:
    case ReferenceVariant::SuperExpression:
      return reference_super_this(r);
  }
  fatal_unreachable();
}

Value vm_not_a_constructor_error(Agent& agent, Vm& vm, Value callee) {
  // The text may run script code (ToString of an object).
  std::string text = vm_park_and_run(vm, agent, [&] { return value_message_text(agent, callee); });
  return error_from_owned_message(agent, ErrorKind::TypeError, "'" + text + "' is not a constructor.");
}

OptionalObject vm_new_target_of(Agent& agent, EnvironmentHandle env) {
  const FunctionEnvironmentRecord& r = function_env_record(agent.heap, env);
  return r.class_element ? Object::none() : r.new_target_or_home;
}

Value vm_super_constructor(Agent& agent, EnvironmentHandle env) {
  Value active = function_env_record(agent.heap, env).function;
  if (!active.is_object()) fatal_unreachable("a super call's function environment has its function");
  Object parent = function_kind_get_prototype_of(agent, Object::make(active.tag(), active.handle()));
  return parent.is_none() ? Value::null() : parent.value();
}

Completion<void> vm_super_call_complete(Agent& agent, Vm& vm, Value object) {
  EnvironmentHandle env = get_this_environment(agent);
  QW_TRY_VOID(bind_this_value(agent, env, object));
  vm.result = object;
  // The running constructor's instance fields (a script constructor's).
  if (function_env_record(agent.heap, env).function.tag() != Tag::ECMAScriptFunction || !object.is_object()) return {};
  return ecmascript_function_initialize_instance_fields(agent, vm, Object::make(object.tag(), object.handle()));
}

std::optional<Status> op_call(Agent& agent, Vm& vm, const Insn& insn) {
  switch (insn.op) {
    case Op::EvaluateCall:
    case Op::PopReferenceAndEvaluateCall:
    case Op::EvaluateCallOnThis:
      return evaluate_call(agent, vm, insn.op, insn.a);
    case Op::EvaluateApplyOfArguments: {
      Completion<std::uint16_t> argc = vm_forward_arguments(agent, vm, insn.a);
      if (argc.is_throw()) return Status::raise(argc.error().value);
      return evaluate_call(agent, vm, Op::EvaluateCallOnThis, argc.value());
    }
    case Op::EvaluateNew:
      return evaluate_new(agent, vm, insn.a);
    case Op::EvaluateSuper:
      return evaluate_super(agent, vm, insn.a);
    case Op::DirectEvalCall:
      return direct_eval_call(agent, vm, insn.a);
    case Op::GetNewTarget:
      return get_new_target(agent, vm);
    case Op::ImportCall: {
      Value options = vm.result;
      Value specifier = vm_pop(vm);
      vm.result = vm_park_and_run(vm, agent, [&] { return evaluate_import_call(agent, specifier, options); });
      return Status::ok();
    }
    case Op::ImportMeta:
      vm.result = vm_park_and_run(vm, agent, [&] { return evaluate_import_meta(agent); });
      return Status::ok();
    default:
      return std::nullopt;
  }
}

}  // namespace kelvo
