// Inline call frames: a call from bytecode to a script function that
// qualifies runs in the caller's loop. Entry saves the caller's state in a
// pooled frame record and switches the `Vm` to the callee's executable; exit
// switches back and applies the call form's return rule.
//
// The value stack is one vector for every frame: the callee's frame base is
// its first argument's slot (a fixed argument count keeps the arguments in
// place, padded or cut to that count) or, for other callees, the height
// after the consumed call operands, with the arguments in a pooled vector
// read through a slice iterator.
#include <algorithm>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/arguments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable_dump.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/instruction/instruction.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/argument_count.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_calls.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"

namespace kelvo {

namespace {

// Room for `n` more values on the stack; the growth out of line (most calls
// find the room there).
[[gnu::always_inline]] inline void reserve_stack_room(MeterVec<Value>& stack, std::uint64_t n) {
  if (stack.capacity() - stack.size() < n) [[unlikely]] stack.reserve_for(stack.size() + n);
}

const ECMAScriptFunctionRecord& function_record(Agent& agent, Value f) {
  return agent.heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(f.handle()));
}

const ExecutableRecord& executable_of(Agent& agent, std::uint32_t handle) {
  return agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(handle));
}

// The first call operand's position and the callee, by call form.
struct CallShape {
  std::uint64_t consumed_from = 0;  // first consumed stack entry
  std::uint64_t arguments_from = 0;
  Value callee;
  Value this_value;
};

// Puts `v` at `position`, moving what lies above it up by one.
void insert_value(MeterVec<Value>& stack, std::uint64_t position, Value v) {
  stack.push_back(v);
  for (std::uint64_t i = stack.size() - 1; i > position; --i) stack[i] = stack[i - 1];
  stack[position] = v;
}

// PrepareForOrdinaryCall and OrdinaryCallBindThis for the callee; answers
// the function environment for the construct kinds that bind this later.
std::uint32_t push_callee_context(Agent& agent, Value callee, const ECMAScriptFunctionRecord& r,
                                  std::uint8_t environment_need, std::uint8_t return_kind, Value this_value,
                                  OptionalObject new_target) {
  EnvironmentHandle env = r.environment;
  const bool lexical_this = r.this_mode == ThisMode::Lexical;
  const ThisMode this_mode = r.this_mode;
  const BaseIndex<RealmRecord> realm = r.realm;
  // Read before the environment below is allocated.
  const ExecutionContext::CodeState code{env, env, r.private_environment, r.strict, r.source_code};
  const ScriptOrModule script_or_module = r.script_or_module;
  auto push = [&](EnvironmentHandle lexical) -> ExecutionContext& {
    return vm_push_callee_context(agent, callee, realm, script_or_module, code, lexical);
  };
  if (environment_need != 0) {
    if (environment_need == 1) env = new_declarative_environment(agent.heap, env);
    ExecutionContext& context = push(env);
    if (!lexical_this) {
      // The this shortcut: the value itself; a sloppy callee's undefined or
      // null stays empty and reads the global this value when first used.
      context.this_environment = env;
      if (this_mode == ThisMode::Global) {
        if (this_value.is_object()) {
          // ToObject of an object (a construct's new object) is the object.
          agent.execution_contexts[agent.execution_contexts.size() - 1].cached_this = this_value;
        } else if (!this_value.is_undefined() && !this_value.is_null()) {
          Completion<Object> wrapped = to_object(agent, this_value);
          if (wrapped.is_throw()) fatal_unreachable();
          agent.execution_contexts[agent.execution_contexts.size() - 1].cached_this = wrapped.value().value();
        }
      } else {
        context.cached_this = this_value;
      }
    }
    return 0;
  }
  EnvironmentHandle function_env = new_function_environment_record(agent.heap, callee, new_target, env, lexical_this);
  if (function_env.kind != 2) {
    fatal_unreachable("PrepareForOrdinaryCall made no Function Environment Record");
  }
  push(function_env);
  if (return_kind == InlineCallFrame::DerivedConstruct || return_kind == InlineCallFrame::SuperDerived) {
    return function_env.handle;
  }
  ordinary_call_bind_this(agent, static_cast<std::uint8_t>(this_mode), realm, function_env, this_value);
  return 0;
}

// Steps 3-10 of entry for a callee whose call operands start at
// `shape.consumed_from`, its arguments at `shape.arguments_from`.
std::uint32_t enter_frame(Agent& agent, Vm& vm, ScopedIndex caller_root, CallerCode caller_code, const CallShape& shape,
                          std::uint8_t return_kind, OptionalObject new_target) {
  vm_ensure_compiled(agent, function_record(agent, shape.callee).executable);
  const ECMAScriptFunctionRecord& r = function_record(agent, shape.callee);
  const std::uint32_t callee_executable = r.executable;
  const ExecutableRecord& exe = executable_of(agent, callee_executable);
  const std::uint64_t argc = vm.stack.size() - shape.arguments_from;

  InlineCallFrame& frame = vm_take_frame_record(agent);

  std::optional<MeterVec<Value>> copied;
  std::uint64_t frame_base = shape.arguments_from;
  if (exe.direct_arguments == kDirectArguments) {
    const std::uint64_t n = exe.direct_argument_count;
    if (argc != n) vm_fit_direct_arguments(vm, shape.arguments_from, argc, n);
  } else if (exe.direct_arguments == kKeptArguments) {
    frame_base = vm_keep_arguments(vm, shape.arguments_from, exe.direct_argument_count);
  } else {
    MeterVec<Value> arguments = agent.value_vector_pool.take();
    arguments.reserve_for(argc);
    for (std::uint64_t i = shape.arguments_from; i < vm.stack.size(); ++i) arguments.push_back(vm.stack[i]);
    vm.stack.truncate(shape.arguments_from);
    if (argc != 0) copied = std::move(arguments);
    else agent.value_vector_pool.give(std::move(arguments));
  }

  if (caller_code.executable == 0) caller_code = vm_caller_of_root(agent, caller_root);
  vm_save_caller(agent, vm, frame, caller_code, shape.consumed_from, frame_base, return_kind);

  frame.function_environment =
      push_callee_context(agent, shape.callee, r, exe.environment_need, return_kind, shape.this_value, new_target);

  if (copied) {
    std::uint32_t position = scoped_collection_push_arguments(agent, std::move(*copied));
    vm.iterator_stack.push_back(VmIteratorRecord::slice(position));
  } else if (exe.direct_arguments == 0) {
    // No arguments: an exhausted record, so that the callee's parameter
    // code steps and pops a record of its own, never its caller's.
    vm.iterator_stack.push_back(VmIteratorRecord{});
  }
  vm_root_frame_executable(agent, frame, callee_executable);
  if (VmCounters* c = agent.vm_counters) {
    ++c->inline_calls;
    c->max_depth = std::max<std::uint64_t>(c->max_depth, vm.depth);
  }
  if (vm_tracing(agent)) executable_dump(agent, callee_executable);
  return callee_executable;
}

bool below_context_bound(const Agent& agent) { return agent.execution_contexts.size() <= kMaxExecutionContexts; }

// The most bound arguments a bound function called inline may have.
constexpr std::uint32_t kInlineBoundArguments = 8;

// The shape of `target.apply(this_value, list)` when the target is a script
// function that runs inline and the list is null, undefined, an array whose
// elements read without script code (CreateListFromArrayLike's array path)
// or an arguments object whose elements do: the list's elements (holes read
// as undefined) replace the call's arguments, each copied once onto the
// stack. Anything else, a list too long included, is the builtin's to
// answer, with nothing changed.
std::optional<CallShape> apply_shape(Agent& agent, Vm& vm, CallShape shape, Value target, Value this_value,
                                     Value list) {
  if (target.tag() != Tag::ECMAScriptFunction) return std::nullopt;
  const ECMAScriptFunctionRecord& r = function_record(agent, target);
  if (!vm_callable_inline(r) || r.constructor_kind >= ConstructorKind::BaseClass) return std::nullopt;
  std::optional<ArrayElements> array;
  std::optional<std::uint32_t> arguments_length;
  if (list.tag() == Tag::Arguments) {
    // An arguments object whose elements read without script code: the
    // call's own list, taken from its slots.
    arguments_length = arguments_plain_length(agent.heap, list);
    if (!arguments_length) return std::nullopt;
  } else if (!list.is_undefined() && !list.is_null()) {
    if (list.tag() != Tag::Array) return std::nullopt;
    const Object a = Object::make(Tag::Array, list.handle());
    // The elements are read once: an array of plain values without holes
    // needs neither guard below. Nothing allocates before they are copied.
    array = array_elements(agent.heap, a);
    if (array->vector.length > kMaxCallArguments) return std::nullopt;
    bool plain = array->descriptors == nullptr && array->slots.size() == array->vector.length;
    for (std::size_t i = 0; plain && i < array->slots.size(); ++i) plain = !array->slots[i].is_empty();
    if (!plain && (!array_has_no_accessor_elements(agent, a) || !array_holes_read_undefined(agent, a))) {
      return std::nullopt;
    }
  }
  shape.callee = target;
  shape.this_value = this_value;
  vm.stack.truncate(shape.arguments_from);
  if (arguments_length) {
    const BaseIndex<ObjectRecord> o = BaseIndex<ObjectRecord>::from_raw(list.handle());
    reserve_stack_room(vm.stack, *arguments_length);
    for (std::uint32_t i = 0; i < *arguments_length; ++i) {
      vm.stack.push_back_in_room(plain_slot_read(agent.heap, o, 3 + i, 0));
    }
  } else if (array) {
    const ArrayElements& e = *array;
    reserve_stack_room(vm.stack, e.vector.length);
    for (Value v : e.slots) vm.stack.push_back_in_room(v.is_empty() ? Value::undefined() : v);
    for (std::uint64_t i = e.slots.size(); i < e.vector.length; ++i) vm.stack.push_back_in_room(Value::undefined());
  }
  return shape;
}

// The callee of a call form, or none when it does not run inline. A bound
// function with up to eight bound arguments runs its target with the bound
// this, the bound arguments moved onto the stack in front of the call's;
// Function.prototype.call called on a script function runs that function.
std::optional<CallShape> call_shape(Agent& agent, Vm& vm, Op op, std::uint64_t argc) {
  std::uint64_t below = argc + 1 + (op == Op::EvaluateCallOnThis ? 1 : 0);
  if (vm.stack.size() < vm.frame_base + below) return std::nullopt;
  CallShape shape;
  shape.arguments_from = vm.stack.size() - argc;
  shape.callee = vm.stack[shape.arguments_from - 1];
  shape.consumed_from = vm.stack.size() - below;
  if (shape.callee.tag() == Tag::BoundFunction) {
    const BoundFunctionRecord& b = agent.heap.get(BaseIndex<BoundFunctionRecord>::from_raw(shape.callee.handle()));
    const std::uint32_t bound_count = b.bound_arguments.length;
    if (bound_count > kInlineBoundArguments || argc + bound_count > kMaxCallArguments ||
        b.target.tag() != Tag::ECMAScriptFunction) {
      return std::nullopt;
    }
    Value target = b.target.value();
    Value bound_this = b.bound_this;
    if (!vm_callable_inline(function_record(agent, target)) ||
        function_record(agent, target).constructor_kind >= ConstructorKind::BaseClass) {
      return std::nullopt;
    }
    if (bound_count != 0) {
      // The bound arguments go in front of the call's, where the target
      // reads its arguments.
      Value bound[kInlineBoundArguments];
      std::span<const Value> from = elements_get(agent.heap.elements, b.bound_arguments);
      for (std::uint32_t i = 0; i < bound_count; ++i) bound[i] = from[i];
      for (std::uint32_t i = 0; i < bound_count; ++i) vm.stack.push_back(Value::undefined());
      for (std::uint64_t i = vm.stack.size() - 1; i >= shape.arguments_from + bound_count; --i) {
        vm.stack[i] = vm.stack[i - bound_count];
      }
      for (std::uint32_t i = 0; i < bound_count; ++i) vm.stack[shape.arguments_from + i] = bound[i];
    }
    shape.callee = target;
    shape.this_value = bound_this;
    return shape;
  }
  if (op == Op::EvaluateCallOnThis && vm_callee_is_function_call(agent, shape.callee)) {
    // `f.call(thisArg, ...args)` of a script function that runs inline: f
    // is the call's this value, its first argument (left below the frame
    // base) the callee's this, the rest the callee's arguments.
    const Value target = vm.stack[shape.consumed_from];
    if (target.tag() != Tag::ECMAScriptFunction) return std::nullopt;
    const ECMAScriptFunctionRecord& r = function_record(agent, target);
    if (!vm_callable_inline(r) || r.constructor_kind >= ConstructorKind::BaseClass) return std::nullopt;
    shape.callee = target;
    shape.this_value = argc == 0 ? Value::undefined() : vm.stack[shape.arguments_from];
    if (argc != 0) ++shape.arguments_from;
    return shape;
  }
  if (op == Op::EvaluateCallOnThis && vm_callee_is_function_apply(agent, shape.callee)) {
    // `f.apply(thisArg, list)`: f is the call's this value.
    return apply_shape(agent, vm, shape, vm.stack[shape.consumed_from],
                       argc == 0 ? Value::undefined() : vm.stack[shape.arguments_from],
                       argc < 2 ? Value::undefined() : vm.stack[shape.arguments_from + 1]);
  }
  if (shape.callee.tag() != Tag::ECMAScriptFunction) return std::nullopt;
  const ECMAScriptFunctionRecord& r = function_record(agent, shape.callee);
  if (!vm_callable_inline(r) || r.constructor_kind >= ConstructorKind::BaseClass) return std::nullopt;
  switch (op) {
    case Op::EvaluateCallOnThis:
      shape.this_value = vm.stack[shape.consumed_from];
      break;
    case Op::PopReferenceAndEvaluateCall:
      if (vm.reference_stack.empty()) return std::nullopt;
      shape.this_value = vm_call_this_value(agent, vm.reference_stack.back());
      break;
    default:
      shape.this_value = vm_call_this_value(agent, vm.reference);
      break;
  }
  return shape;
}

// A spread call (`f(...xs)`, `o.m(...xs)`) of a script function that runs
// inline, its argument count in the result register and its count slot
// below the arguments: the slot is taken out and the count answered, so
// that the call enters as one with a fixed count would. Any other callee, a
// count of 65,535 or more (the general path's to refuse) or a call form
// without its operands leaves everything as it was.
std::optional<std::uint16_t> spread_as_fixed_count(Agent& agent, Vm& vm, Op op) {
  if (op != Op::EvaluateCall && op != Op::PopReferenceAndEvaluateCall && op != Op::EvaluateCallOnThis) {
    return std::nullopt;
  }
  const Value n = vm.result;
  if (n.tag() != Tag::Integer || n.int_payload() < 0 || n.int_payload() >= kDynamicArgumentCount) return std::nullopt;
  const std::uint64_t count = static_cast<std::uint64_t>(n.int_payload());
  const std::uint64_t height = vm.stack.size();
  if (height < vm.frame_base + count + 2 + (op == Op::EvaluateCallOnThis ? 1 : 0)) return std::nullopt;
  if (op == Op::PopReferenceAndEvaluateCall && vm.reference_stack.empty()) return std::nullopt;
  const Value callee = vm.stack[height - count - 2];
  if (callee.tag() != Tag::ECMAScriptFunction) return std::nullopt;
  const ECMAScriptFunctionRecord& r = function_record(agent, callee);
  if (!vm_callable_inline(r) || r.constructor_kind >= ConstructorKind::BaseClass) return std::nullopt;
  for (std::uint64_t i = height - count - 1; i + 1 < height; ++i) vm.stack[i] = vm.stack[i + 1];
  vm.stack.truncate(height - 1);
  vm.result = Value();
  return static_cast<std::uint16_t>(count);
}

// A base constructor's new object: an ordinary object whose prototype is
// the callee's "prototype" when that reads without script code as an
// object; none otherwise.
std::optional<Object> new_object_without_user_code(Agent& agent, Value constructor) {
  return ordinary_create_for_constructor_without_user_code(agent, Object::make(constructor.tag(), constructor.handle()));
}

std::uint32_t enter_construct(Agent& agent, Vm& vm, ScopedIndex caller_root, CallerCode caller, std::uint64_t argc) {
  if (vm.stack.size() < vm.frame_base + argc + 1) return 0;
  std::uint64_t callee_at = vm.stack.size() - argc - 1;
  Value callee = vm.stack[callee_at];
  if (callee.tag() != Tag::ECMAScriptFunction) return 0;
  const ECMAScriptFunctionRecord& r = function_record(agent, callee);
  if (r.constructor_kind == ConstructorKind::None || !vm_callable_inline(r)) return 0;
  vm_ensure_compiled(agent, r.executable);
  std::uint8_t need = executable_of(agent, r.executable).environment_need;
  bool derived = r.constructor_kind == ConstructorKind::Derived;
  if (derived != (need == 0)) return 0;
  CallShape shape;
  shape.callee = callee;
  if (derived) {
    shape.consumed_from = callee_at;
    shape.arguments_from = callee_at + 1;
    return enter_frame(agent, vm, caller_root, caller, shape, InlineCallFrame::DerivedConstruct, Object::make(callee.tag(), callee.handle()));
  }
  std::optional<Object> made = new_object_without_user_code(agent, callee);
  if (!made) return 0;
  // The new object waits below the callee until the frame returns.
  insert_value(vm.stack, callee_at, made->value());
  shape.consumed_from = callee_at + 1;
  shape.arguments_from = callee_at + 2;
  shape.this_value = made->value();
  return enter_frame(agent, vm, caller_root, caller, shape, InlineCallFrame::Construct, Object::make(callee.tag(), callee.handle()));
}

std::uint32_t enter_super(Agent& agent, Vm& vm, ScopedIndex caller_root, CallerCode caller, std::uint64_t argc) {
  if (vm.stack.size() < vm.frame_base + argc) return 0;
  EnvironmentHandle env = get_this_environment(agent);
  if (env.kind != 2) return 0;
  OptionalObject new_target = vm_new_target_of(agent, env);
  if (new_target.is_none()) return 0;
  Value parent = vm_super_constructor(agent, env);
  if (parent.tag() != Tag::ECMAScriptFunction) return 0;
  const ECMAScriptFunctionRecord& r = function_record(agent, parent);
  if (r.constructor_kind == ConstructorKind::None || !vm_callable_inline(r)) return 0;
  // As for a construct: the parent's kind decides, and a base constructor
  // that needs a full environment (one that uses `arguments`, say) takes
  // the general path.
  vm_ensure_compiled(agent, r.executable);
  std::uint8_t need = executable_of(agent, r.executable).environment_need;
  bool derived = r.constructor_kind == ConstructorKind::Derived;
  if (derived != (need == 0)) return 0;
  std::uint64_t at = vm.stack.size() - argc;
  CallShape shape;
  shape.callee = parent;
  if (derived) {
    insert_value(vm.stack, at, parent);
    shape.consumed_from = at;
    shape.arguments_from = at + 1;
    return enter_frame(agent, vm, caller_root, caller, shape, InlineCallFrame::SuperDerived, new_target);
  }
  std::optional<Object> made = new_object_without_user_code(agent, new_target.value());
  if (!made) return 0;
  insert_value(vm.stack, at, parent);
  insert_value(vm.stack, at, made->value());
  shape.consumed_from = at + 1;
  shape.arguments_from = at + 2;
  shape.this_value = made->value();
  return enter_frame(agent, vm, caller_root, caller, shape, InlineCallFrame::SuperBase, new_target);
}

// The new object a construct or base super frame left below its callee.
Value pop_new_object(Vm& vm, std::uint64_t caller_stack_top) {
  if (caller_stack_top == 0 || caller_stack_top > vm.stack.size()) panic_pop_empty_stack();
  Value made = vm.stack[caller_stack_top - 1];
  vm.stack.truncate(caller_stack_top - 1);
  return made;
}

}  // namespace

const std::optional<EnvironmentHandle> kClosureThisEnvironments[2] = {EnvironmentHandle{}, std::nullopt};
const std::optional<ExecutionContext::CodeState> kClosureCodeState = ExecutionContext::CodeState{};

void vm_grow_execution_contexts(Agent& agent) {
  agent.execution_contexts.reserve_for(agent.execution_contexts.size() + 1);
}

bool vm_find_slot_only_code(ExecutableRecord& exe) {
  const std::uint8_t* code = exe.bytes();
  const std::uint32_t length = exe.stream_length();
  bool only = code != nullptr && length != 0;
  for (std::uint32_t ip = 0; only && ip < length;) {
    const std::uint8_t op = code[ip];
    switch (static_cast<Op>(op)) {
      case Op::GetValueFromIndex:
      case Op::LoadFromIndex:
      case Op::LoadFromIndexLoadFromIndex:
      case Op::LoadConstant:
      case Op::Load:
      case Op::Return:
        break;
      default:
        only = false;
        break;
    }
    ip += 1 + kOperandSize[op];
    if (ip > length) only = false;
  }
  exe.slot_only = only ? 2 : 1;
  return only;
}

void vm_enter_fresh_environment(Agent& agent, ExecutionContext& context, bool this_binding) {
  vm_enter_fresh_environment(agent, context, context.code->lexical, this_binding);
}

void vm_enter_fresh_environment(Agent& agent, ExecutionContext& context, EnvironmentHandle outer,
                                bool this_binding) {
  const EnvironmentHandle env = new_declarative_environment(agent.heap, outer);
  vm_store_environment(context.code->lexical, env);
  vm_store_environment(context.code->variable, env);
  // The closure's push set the this environment (engaged) when it binds this.
  if (this_binding) {
    if (context.this_environment) [[likely]] {
      vm_store_environment(*context.this_environment, env);
    } else {
      context.this_environment = env;
    }
  }
}

void vm_push_pending_context(Agent& agent, Vm& vm) {
  InlineCallFrame& frame = agent.pools.frames[agent.pools.frames_in_use - 1];
  frame.context_pending = false;
  // A deferring frame is a plain call: its callee lies just below its region.
  if (frame.caller_stack_top >= vm.stack.size()) fatal_unreachable("the callee of a frame is on the stack");
  const Value callee = vm.stack[frame.caller_stack_top];
  const ECMAScriptFunctionRecord& r = function_record(agent, callee);
  vm_push_closure_context(agent, callee, r, vm_closure_cached_this(r, Value::undefined(), false));
}

CallerCode vm_caller_of_root(Agent& agent, ScopedIndex caller_root) {
  const std::uint32_t executable = vm_frame_executable(agent, caller_root);
  return CallerCode{executable, &executable_of(agent, executable).code->view};
}

std::uint32_t vm_frame_executable(Agent& agent, ScopedIndex root) {
  if (root.position != InlineCallFrame::kUnrooted) return scoped_get_single(agent, root, 0x80);
  const VmPools& pools = agent.pools;
  if (pools.frames_in_use == 0) fatal_unreachable("an unrooted frame is active");
  return pools.frames[pools.frames_in_use - 1].callee_executable;
}


void vm_fit_direct_arguments(Vm& vm, std::uint64_t arguments_from, std::uint64_t argc, std::uint64_t n) {
  if (argc > n) vm.stack.truncate(arguments_from + n);
  for (std::uint64_t i = argc; i < n; ++i) vm.stack.push_back(Value::undefined());
}

namespace {

// The running frame's kept arguments: their count lies at the frame base,
// the arguments below it.
[[gnu::always_inline]] inline std::span<const Value> kept_arguments_of(const Vm& vm) {
  const std::uint64_t base = vm.frame_base;
  const Value count = base < vm.stack.size() ? vm.stack[base] : Value();
  if (count.tag() != Tag::Integer || count.int_payload() < 0 || static_cast<std::uint64_t>(count.int_payload()) > base)
      [[unlikely]] {
    engine_fatal("a body that keeps its arguments runs without them");
  }
  const std::uint64_t argc = static_cast<std::uint64_t>(count.int_payload());
  return std::span<const Value>(vm.stack.data() + (base - argc), argc);
}

}  // namespace

std::uint64_t vm_keep_arguments(Vm& vm, std::uint64_t arguments_from, std::uint64_t n) {
  const std::uint64_t argc = vm.stack.size() - arguments_from;
  reserve_stack_room(vm.stack, 1 + n);
  vm.stack.push_back_in_room(Value::integer(static_cast<std::int64_t>(argc)));
  for (std::uint64_t i = 0; i < n; ++i) {
    vm.stack.push_back_in_room(i < argc ? vm.stack[arguments_from + i] : Value::undefined());
  }
  return arguments_from + argc;
}

std::span<const Value> vm_kept_arguments(const Vm& vm) { return kept_arguments_of(vm); }

Completion<std::uint16_t> vm_forward_arguments(Agent& agent, Vm& vm, std::uint16_t slot) {
  const std::uint64_t height = vm.stack.size();
  if (height < vm.frame_base + std::uint64_t{slot} + 4) fatal_unreachable("the operands of a forwarded apply");
  const std::uint64_t at = vm.frame_base + slot;
  const std::span<const Value> kept = kept_arguments_of(vm);
  const Value f = vm.stack[height - 3];
  if (vm.stack[at].is_undefined() && kept.size() < kDynamicArgumentCount && f.is_callable() &&
      vm_callee_is_function_apply(agent, vm.stack[height - 2])) {
    // [f, apply, thisArg] becomes [thisArg, f, the kept arguments...].
    const std::uint64_t argc = kept.size();
    const std::uint64_t from = vm.frame_base - argc;
    vm.stack[height - 3] = vm.stack[height - 1];
    vm.stack[height - 2] = f;
    vm.stack.truncate(height - 1);
    reserve_stack_room(vm.stack, argc);
    for (std::uint64_t i = 0; i < argc; ++i) vm.stack.push_back_in_room(vm.stack[from + i]);
    return static_cast<std::uint16_t>(argc);
  }
  if (vm.stack[at].is_undefined()) {
    Completion<void> done = create_unmapped_arguments_object_of(agent, vm, kept);
    if (done.is_throw()) return done.error();
    vm.stack[at] = vm.result;
  }
  vm.stack.push_back(vm.stack[at]);
  return std::uint16_t{2};
}

void vm_grow_frame_pool(Agent& agent) {
  VmPools& pools = agent.pools;
  MeterVec<InlineCallFrame>& frames = pools.frames;
  if (frames.size() < pools.frames_written && frames.size() < frames.capacity()) {
    // The records the cut left in the buffer: idle, as those below the cut
    // are, so all of them come back at once (a recursion as deep as an
    // earlier one calls here once, not at every level).
    frames.extend_in_room(std::min(pools.frames_written, frames.capacity()) - frames.size());
  } else {
    frames.push_back(InlineCallFrame{});
    pools.frames_written = frames.size();
  }
  pools.frames_past_kept = pools.frames.size() > VmPools::kKeptFrames;
}

InlineCallFrame& vm_take_frame_record(Agent& agent) {
  VmPools& pools = agent.pools;
  if (pools.frames_in_use == pools.frames.size()) vm_grow_frame_pool(agent);
  // Nothing of an earlier call survives into the new frame.
  InlineCallFrame& frame = pools.frames[pools.frames_in_use];
  frame = InlineCallFrame{};
  return frame;
}

namespace {

// Whether the plain entry of the script function `r` runs inline with the
// this value `this_value` (a sloppy callee's primitive this needs ToObject,
// which allocates: the general entry converts it).
[[gnu::always_inline]] inline bool plain_entry_takes(Heap& heap, ECMAScriptFunctionRecord& r, Value this_value) {
  const PlainCallEntry entry =
      r.plain_entry == PlainCallEntry::Unknown ? vm_work_out_plain_entry(heap, r) : r.plain_entry;
  if (entry < PlainCallEntry::Inline) return false;
  return r.this_mode != ThisMode::Global || this_value.is_object() || this_value.is_undefined() ||
         this_value.is_null();
}

// Enters the script function `target` (its record `r`, whose plain entry
// takes `this_value`) as the loop enters a method call's frame, with the
// arguments that lie on the stack from `arguments_from` and every operand
// from `consumed_from` consumed when the frame returns. Nothing collects.
[[gnu::always_inline]] inline std::uint32_t enter_plain_target(Agent& agent, Vm& vm, ScopedIndex caller_root,
                                                               CallerCode caller, Value target,
                                                               ECMAScriptFunctionRecord& r, Value this_value,
                                                               std::uint64_t consumed_from,
                                                               std::uint64_t arguments_from) {
  if (caller.executable == 0) caller = vm_caller_of_root(agent, caller_root);
  const std::uint64_t passed = vm.stack.size() - arguments_from;
  const std::uint32_t callee_executable = r.executable;
  const std::uint64_t n = r.plain_argument_count;
  VmPools& pools = agent.pools;
  const std::size_t index = pools.frames_in_use;
  if (index == pools.frames.size()) vm_grow_frame_pool(agent);
  std::uint64_t frame_base = arguments_from;
  if (r.plain_keeps_arguments) {
    frame_base = vm_keep_arguments(vm, arguments_from, n);
  } else if (passed != n) {
    vm_fit_direct_arguments(vm, arguments_from, passed, n);
  }
  // The fields a plain frame's return reads, as the loop's own entries
  // write them (the others keep what an earlier frame left).
  InlineCallFrame& frame = pools.frames[index];
  vm_save_caller(agent, vm, frame, caller, consumed_from, frame_base, InlineCallFrame::Plain);
  frame.context_pending = false;
  frame.callee_executable_root = InlineCallFrame::kUnrooted;
  frame.callee_executable = callee_executable;
  frame.frame_root_length = frame.saved_root_length;
  frame.frame_collections_bytes = frame.saved_collections_bytes;
  vm_push_closure_context(agent, target, r, vm_closure_cached_this(r, this_value, this_value.is_object()));
  if (VmCounters* c = agent.vm_counters) {
    ++c->inline_calls;
    c->max_depth = std::max<std::uint64_t>(c->max_depth, vm.depth);
  }
  return callee_executable;
}

// The apply form of the entry below, once f and the this value qualify:
// the list is copied over the call's arguments as the general entry copies
// it (none when the list is of a kind it does not read).
[[gnu::noinline]] std::uint32_t enter_listed_apply(Agent& agent, Vm& vm, ScopedIndex caller_root,
                                                   CallerCode caller, std::uint64_t argc, Value target,
                                                   Value this_value) {
  const std::uint64_t callee_at = vm.stack.size() - argc - 1;
  CallShape shape;
  shape.arguments_from = callee_at + 1;
  shape.consumed_from = callee_at - 1;
  const Value list = argc < 2 ? Value::undefined() : vm.stack[callee_at + 2];
  std::optional<CallShape> listed = apply_shape(agent, vm, shape, target, this_value, list);
  if (!listed) return 0;
  return enter_plain_target(agent, vm, caller_root, caller, target,
                            agent.heap.get_inlined(BaseIndex<ECMAScriptFunctionRecord>::from_raw(target.handle())),
                            this_value, listed->consumed_from, listed->arguments_from);
}

// `f.call(thisArg, ...args)` and `f.apply(thisArg, list)` (EvaluateCallOnThis
// of a Function.prototype.call or apply) of a script function f whose plain
// entry runs inline: f's frame is entered as the loop enters a method
// call's, the builtin's own steps (its context, a general call) skipped.
// call's operands [f, call, thisArg, args...] stay where they are (the
// arguments after thisArg are f's); apply's list is copied over its
// operands as the general entry copies it. A traced run dumps the callee's
// code: the general entry takes it. 0 with nothing changed when it does not
// apply.
std::uint32_t enter_call_or_apply(Agent& agent, Vm& vm, ScopedIndex caller_root, CallerCode caller,
                                  std::uint64_t argc, bool apply) {
  MeterVec<Value>& stack = vm.stack;
  const std::uint64_t height = stack.size();
  if (agent.call_shortcuts_disabled || height < vm.frame_base + argc + 2 || vm_tracing(agent)) return 0;
  const std::uint64_t callee_at = height - argc - 1;
  const Value target = stack[callee_at - 1];
  if (target.tag() != Tag::ECMAScriptFunction) return 0;
  ECMAScriptFunctionRecord& r =
      agent.heap.get_inlined(BaseIndex<ECMAScriptFunctionRecord>::from_raw(target.handle()));
  const Value this_value = argc == 0 ? Value::undefined() : stack[callee_at + 1];
  if (!plain_entry_takes(agent.heap, r, this_value)) return 0;
  if (apply) [[unlikely]] return enter_listed_apply(agent, vm, caller_root, caller, argc, target, this_value);
  return enter_plain_target(agent, vm, caller_root, caller, target, r, this_value, callee_at - 1,
                            argc == 0 ? height : callee_at + 2);
}

}  // namespace

bool vm_enter_inline_frame(Agent& agent, Vm& vm, ScopedIndex caller_root, Op op, std::uint16_t argc) {
  return vm_enter_call_frame(agent, vm, caller_root, CallerCode{}, op, argc) != 0;
}

std::uint32_t vm_enter_call_frame(Agent& agent, Vm& vm, ScopedIndex caller_root, CallerCode caller, Op op,
                                  std::uint16_t argc) {
  if (!below_context_bound(agent)) return 0;
  if (argc == kDynamicArgumentCount) {
    const std::optional<std::uint16_t> fixed = spread_as_fixed_count(agent, vm, op);
    if (!fixed) return 0;
    argc = *fixed;
  }
  switch (op) {
    case Op::EvaluateCall:
    case Op::PopReferenceAndEvaluateCall:
    case Op::EvaluateCallOnThis: {
      if (op == Op::EvaluateCallOnThis && vm.stack.size() > std::uint64_t{argc} + 1) {
        const Value callee = vm.stack[vm.stack.size() - argc - 1];
        const bool call = vm_callee_is_function_call(agent, callee);
        if (call || vm_callee_is_function_apply(agent, callee)) {
          if (const std::uint32_t entered = enter_call_or_apply(agent, vm, caller_root, caller, argc, !call)) {
            return entered;
          }
        }
      }
      std::optional<CallShape> shape = call_shape(agent, vm, op, argc);
      if (!shape) return 0;
      if (op == Op::PopReferenceAndEvaluateCall) vm.reference_stack.pop_back();
      return enter_frame(agent, vm, caller_root, caller, *shape, InlineCallFrame::Plain, Object::none());
    }
    case Op::EvaluateNew:
      return enter_construct(agent, vm, caller_root, caller, argc);
    case Op::EvaluateSuper:
      return enter_super(agent, vm, caller_root, caller, argc);
    default:
      return 0;
  }
}

bool vm_enter_accessor_frame(Agent& agent, Vm& vm, ScopedIndex caller_root, bool setter) {
  if (!below_context_bound(agent)) return false;
  std::optional<CallShape> shape = call_shape(agent, vm, Op::EvaluateCall, setter ? 1 : 0);
  if (!shape) return false;
  enter_frame(agent, vm, caller_root, CallerCode{}, *shape, setter ? InlineCallFrame::Setter : InlineCallFrame::Plain, Object::none());
  if (VmCounters* c = agent.vm_counters) ++c->inline_accessor_calls;
  return true;
}

Value vm_leave_inline_frame(Agent& agent, Vm& vm, bool unwinding) {
  VmPools& pools = agent.pools;
  if (vm.depth == 0 || pools.frames_in_use == 0) fatal_unreachable("an inline frame is active");
  InlineCallFrame& frame = pools.frames[pools.frames_in_use - 1];
  if (frame.return_kind == InlineCallFrame::Poisoned) engine_fatal("a stale call frame was read");
  if (frame.caller_view == nullptr) engine_fatal("the frame of the calling code is in use");
  // The record goes idle first: the return rule below may run script code,
  // which may enter frames of its own.
  const std::uint8_t kind = frame.return_kind;
  const std::uint64_t caller_stack_top = frame.caller_stack_top;
  const EnvironmentHandle function_env{2, frame.function_environment};
  const bool reference_flag = frame.reference_flag;
  const bool next_call = kind == InlineCallFrame::Generator && frame.next_call;
  if (kind == InlineCallFrame::Generator) generator_mark_completed(agent.heap, vm_end_generator_frame(agent, frame));
  // A completed generator ends the step that resumed it: the step's target,
  // with the register empty.
  const bool step_done = kind == InlineCallFrame::Generator && frame.step_done_ip != 0 && !unwinding;
  const std::uint64_t resume_ip = step_done ? std::uint64_t{frame.step_done_ip} : frame.return_ip;
  vm_restore_caller(agent, vm, frame);
  vm.ip = resume_ip;
  if (reference_flag) {
    // A resumption by an iterator step hands the step's reference back.
    if (vm.reference_stack.empty()) panic_pop_empty_stack();
    vm.reference = std::move(vm.reference_stack.back());
    vm.reference_stack.pop_back();
  }

  Value error;
  if (kind == InlineCallFrame::Setter || step_done) {
    vm.result = Value();
  } else if (next_call && !unwinding) {
    // A generator resumed by a call of next ends with its result object.
    Status made = vm_generator_call_result(agent, vm, vm.result.is_empty() ? Value::undefined() : vm.result, true);
    if (made.is_thrown()) error = made.thrown;
  } else if (kind == InlineCallFrame::Construct || kind == InlineCallFrame::SuperBase) {
    Value made = pop_new_object(vm, caller_stack_top);
    if (vm.result.is_empty() || !vm.result.is_object()) vm.result = made;
  } else if ((kind == InlineCallFrame::DerivedConstruct || kind == InlineCallFrame::SuperDerived) && !unwinding) {
    Value v = vm.result;
    if (v.is_object()) {
    } else if (!v.is_empty() && !v.is_undefined()) {
      std::string text = vm_park_and_run(vm, agent, [&] { return value_message_text(agent, v); });
      error = error_from_owned_message(agent, ErrorKind::TypeError, "derived class constructor returned invalid value " + text);
    } else {
      Completion<Value> bound = get_this_binding(agent, function_env);
      if (bound.is_throw()) error = bound.error().value;
      else vm.result = bound.value();
    }
  }
  if (error.is_empty() && !unwinding && (kind == InlineCallFrame::SuperBase || kind == InlineCallFrame::SuperDerived)) {
    Completion<void> bound = vm_super_call_complete(agent, vm, vm.result);
    if (bound.is_throw()) error = bound.error().value;
  }
  if (!error.is_empty()) vm.result = Value();
  return error;
}

void vm_leave_every_inline_frame(Agent& agent, Vm& vm) {
  while (vm.depth > 0) (void)vm_leave_inline_frame(agent, vm, true);
}


}  // namespace kelvo
