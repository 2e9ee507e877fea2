#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/arguments_list.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_calls.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"

namespace kelvo {

namespace {

// Data descriptor kinds: writable adds 0 (else 4), enumerable 0 (else 2),
// configurable 0 (else 1).
constexpr ElementDescriptor kReadonlyConfigurable{6, Value(), Value()};

ScriptOrModule innermost_script_or_module(const Agent& agent) {
  for (std::size_t i = agent.execution_contexts.size(); i-- > 0;) {
    const ScriptOrModule& s = agent.execution_contexts[i].script_or_module;
    if (s.kind != 0) return s;
  }
  return ScriptOrModule{};
}

std::string_view prefix_text(FunctionNamePrefix prefix) {
  switch (prefix) {
    case FunctionNamePrefix::Get:
      return "get ";
    case FunctionNamePrefix::Set:
      return "set ";
    case FunctionNamePrefix::Bound:
      return "bound ";
    case FunctionNamePrefix::None:
      break;
  }
  return "";
}

}  // namespace

std::string function_base_name(Agent& agent, PropertyKey key) {
  Heap& heap = agent.heap;
  if (key.is_integer()) return std::to_string(key.integer_value());
  if (key.is_private_name()) {
    std::uint32_t env = agent.execution_contexts.empty() || !agent.execution_contexts.back().code
                            ? 0
                            : agent.execution_contexts.back().code->private_environment;
    std::optional<Value> description = env == 0 ? std::nullopt : private_env_name_description(agent, env, key.handle());
    if (!description) engine_fatal("Should always find PrivateName in scope when calling SetFunctionName");
    // Private names are kept without their '#', which a function name shows.
    return "#" + std::string(string_bytes(heap, *description));
  }
  Value v = key.as_value();
  if (v.tag() == Tag::Symbol) {
    Value description = heap.get(BaseIndex<SymbolHeapData>::from_raw(v.handle())).description;
    if (!description.is_string()) return std::string();
    return "[" + std::string(string_bytes(heap, description)) + "]";
  }
  return std::string(string_bytes(heap, v));
}

namespace {

// A fresh value stack has room for this many values.
constexpr std::size_t kFreshValueStack = 32;

// Gives the stacks of a finished run back to the pools (a suspended run has
// moved them away already).
void vm_release_stacks(Agent& agent, Vm& vm) { release_vm_stacks(agent, vm); }

// A simple parameter list's arguments: exactly `slots` values on the value
// stack, undefined for the missing ones.
[[gnu::always_inline]] inline void push_direct_arguments(Vm& vm, std::size_t slots, std::span<const Value> args) {
  vm.stack.reserve_for(vm.stack.size() + slots);
  const std::size_t given = std::min(slots, args.size());
  vm.stack.append_in_room(args.data(), given);
  for (std::size_t i = given; i < slots; ++i) vm.stack.push_back_in_room(Value::undefined());
}

// The arguments of a body that finds them on the stack (`kind`
// kDirectArguments or kKeptArguments, `count` parameters), on an empty
// stack: `count` slots, or every argument kept below the frame.
void push_stack_arguments(Vm& vm, std::uint16_t kind, std::size_t count, std::span<const Value> args) {
  if (kind == kKeptArguments) {
    push_direct_arguments(vm, args.size(), args);
    vm.frame_base = vm_keep_arguments(vm, 0, count);
  } else {
    push_direct_arguments(vm, count, args);
  }
}

ExecutionOutcome run_and_release(Agent& agent, Vm& vm, ScopedIndex executable) {
  ExecutionOutcome outcome = vm_execute(vm, agent, executable);
  vm_release_stacks(agent, vm);
  return outcome;
}

// The callee context of a call (its function, realm, script or module and
// code state taken from the record), popped on every way out.
void fill_callee_context(ExecutionContext& c, const ECMAScriptFunctionRecord& r, BaseIndex<ECMAScriptFunctionRecord> f,
                         EnvironmentHandle env) {
  c.function = ecmascript_function_object(f).value();
  c.script_or_module = r.script_or_module;
  c.code.emplace();
  c.code->lexical = env;
  c.code->variable = env;
  c.code->private_environment = r.private_environment;
  c.code->strict = r.strict;
  c.code->source_code = r.source_code;
}

class CalleeContext {
 public:
  CalleeContext(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, EnvironmentHandle env) : agent_(agent) {
    const ECMAScriptFunctionRecord& r = agent.heap.get(f);
    // Made in its place on the stack, not moved there.
    fill_callee_context(agent.execution_contexts.emplace_back(r.realm), r, f, env);
  }
  // A copy of a context made as above.
  CalleeContext(Agent& agent, const ExecutionContext& made) : agent_(agent) { agent.execution_contexts.push_back(made); }
  ~CalleeContext() { agent_.execution_contexts.pop_back(); }
  CalleeContext(const CalleeContext&) = delete;
  CalleeContext& operator=(const CalleeContext&) = delete;
  ExecutionContext& get() { return agent_.execution_contexts.back(); }

 private:
  Agent& agent_;
};

// The this binding of a call that runs without a function environment, in
// the running (callee) context: none for lexical this, the this value as is
// for strict functions; for the others undefined and null leave the global
// this value and primitives are wrapped.
void bind_this_without_function_environment(Agent& agent, ThisMode mode, EnvironmentHandle env, Value this_argument) {
  if (mode == ThisMode::Lexical) return;
  ExecutionContext& c = agent.execution_contexts.back();
  c.this_environment = env;
  if (mode == ThisMode::Strict || this_argument.is_object()) {
    c.cached_this = this_argument;
    return;
  }
  if (this_argument.is_undefined() || this_argument.is_null()) return;
  Completion<Object> wrapped = to_object(agent, this_argument);
  if (wrapped.is_throw()) fatal_unreachable();
  agent.execution_contexts.back().cached_this = wrapped.value().value();
}

// PrepareForOrdinaryCall's environment: a function environment over the
// closure's.
EnvironmentHandle new_call_environment(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, Object new_target) {
  const ECMAScriptFunctionRecord& r = agent.heap.get(f);
  return new_function_environment_record(agent.heap, ecmascript_function_object(f).value(), new_target, r.environment,
                                         r.this_mode == ThisMode::Lexical);
}

// The instance field initialiser compiled apart from a constructor's body
// (0: none).
std::uint32_t field_initialiser_of(const Heap& heap, BaseIndex<ECMAScriptFunctionRecord> f) {
  return heap.get(BaseIndex<ExecutableRecord>::from_raw(heap.get(f).executable)).derived_constructor_initialiser;
}

// Runs a constructor's field initialiser on `object` in a function
// environment of its own (this the object, home the constructor's), so that
// the fields' code sees neither the constructor's arguments nor its
// new.target, and a direct eval there knows it is in a field initialiser.
ExecutionOutcome run_field_initialiser(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, Value object,
                                       ScopedIndex initialiser) {
  Heap& heap = agent.heap;
  const ECMAScriptFunctionRecord& r = heap.get(f);
  EnvironmentHandle env =
      push_function_environment_record(heap, ecmascript_function_object(f).value(), object, r.home_object, r.environment);
  CalleeContext context(agent, f, env);
  context.get().code->strict = true;
  ExecutionOutcome outcome = vm_execute_executable(agent, initialiser);
  if (outcome.kind == ExecutionOutcome::Kind::Await || outcome.kind == ExecutionOutcome::Kind::Yield) {
    engine_fatal("Unexpected yield or await");
  }
  return outcome;
}

// Empties a state after a run for the next one, as a fresh state is; the
// stacks keep their storage.
[[gnu::always_inline]] inline void vm_clear_for_reuse(Vm& vm) {
  vm.stack.clear();
  vm.reference_stack.clear();
  vm.iterator_stack.clear();
  vm.exception_handler_stack.clear();
  vm.ip = 0;
  vm.result = Value();
  vm.reference = Reference{};
  vm.depth = 0;
  vm.handler_base = 0;
  vm.limit = 0;
  vm.counted_from = 0;
  vm.frame_base = 0;
}

// The interpreter state of one plain call from native code: the agent's
// spare state when it is idle, else one from the pool. Given back on every
// way out: the spare emptied (or, grown past the pool's bound, its storage
// released), a pooled one to the pool.
class OneCallVm {
 public:
  explicit OneCallVm(Agent& agent) : agent_(agent) {
    if (!agent.one_call_vm_busy) [[likely]] {
      agent.one_call_vm_busy = true;
      if (!agent.one_call_vm) [[unlikely]] agent.one_call_vm = std::make_unique<Vm>();
      vm_ = agent.one_call_vm.get();
      if (vm_->stack.capacity() == 0) [[unlikely]] vm_->stack.reserve_for(kFreshValueStack);
    } else {
      own_.emplace(vm_state_from_pool(agent));
      vm_ = &*own_;
    }
  }
  ~OneCallVm() {
    if (own_) {
      vm_release_stacks(agent_, *vm_);
      return;
    }
    Vm& vm = *vm_;
    if (vm.stack.capacity() > VmPools::kMaxBufferCapacity || vm.reference_stack.capacity() > VmPools::kMaxBufferCapacity ||
        vm.iterator_stack.capacity() > VmPools::kMaxBufferCapacity ||
        vm.exception_handler_stack.capacity() > VmPools::kMaxBufferCapacity) [[unlikely]] {
      vm.iterator_stack.clear();
      vm = Vm();
    } else {
      vm_clear_for_reuse(vm);
    }
    agent_.one_call_vm_busy = false;
  }
  OneCallVm(const OneCallVm&) = delete;
  OneCallVm& operator=(const OneCallVm&) = delete;
  Vm& get() { return *vm_; }

 private:
  Agent& agent_;
  Vm* vm_;
  std::optional<Vm> own_;
};

// [[Call]] of a function whose plain call runs inline in the interpreter
// (a plain function, method or arrow with a simple parameter list whose code
// needs no environment of its own), from native code: the general call's
// context, this binding and run without its second look at the record, its
// own root scope or a state moved out of the pool and back. The caller's
// root scope holds the code's root.
Completion<Value> plain_function_call(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f,
                                      const ECMAScriptFunctionRecord& r, Value this_argument, ArgumentsList arguments) {
  const ThisMode mode = r.this_mode;
  const EnvironmentHandle env = r.environment;
  const bool fresh = r.plain_fresh_environment;
  const std::size_t slots = r.plain_argument_count;
  ScopedIndex executable = scoped_root_heap_record(agent, r.executable);
  CalleeContext context(agent, f, env);
  bind_this_without_function_environment(agent, mode, env, this_argument);
  if (fresh) vm_enter_fresh_environment(agent, agent.execution_contexts.back(), mode != ThisMode::Lexical);
  OneCallVm state(agent);
  Vm& vm = state.get();
  // The parameters' slots on the empty stack; the caller's words then
  // belong to the run.
  push_stack_arguments(vm, r.plain_keeps_arguments ? kKeptArguments : kDirectArguments, slots, arguments);
  for (Value& v : arguments) v = Value::undefined();
  return completion_of_run(vm_execute(vm, agent, executable));
}

}  // namespace

Completion<Value> ecmascript_function_call(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, Value this_argument,
                                           ArgumentsList arguments) {
  if (call_depth_exceeded(agent)) [[unlikely]] return Thrown{throw_stack_overflow_error(agent)};
  if (agent.execution_contexts.empty()) panic_agent_corrupted();
  Heap& heap = agent.heap;
  ECMAScriptFunctionRecord& r = heap.get(f);
  if (r.executable == 0) engine_fatal("ECMAScript functions are created with their compiled code");
  vm_ensure_compiled(agent, r.executable);
  PlainCallEntry entry = r.plain_entry;
  if (entry == PlainCallEntry::Unknown) [[unlikely]] entry = vm_work_out_plain_entry(heap, r);
  if (entry >= PlainCallEntry::Inline) [[likely]] return plain_function_call(agent, f, r, this_argument, arguments);
  std::uint8_t need = heap.get(BaseIndex<ExecutableRecord>::from_raw(r.executable)).environment_need;
  ThisMode mode = r.this_mode;
  if ((r.constructor_kind == ConstructorKind::None || r.constructor_kind == ConstructorKind::Base) &&
      (need == 1 || need == 2)) {
    EnvironmentHandle env = need == 1 ? new_declarative_environment(heap, r.environment) : r.environment;
    CalleeContext context(agent, f, env);
    bind_this_without_function_environment(agent, mode, env, this_argument);
    return ordinary_call_evaluate_body(agent, f, arguments);
  }
  EnvironmentHandle env = new_call_environment(agent, f, Object::none());
  CalleeContext context(agent, f, env);
  const ECMAScriptFunctionRecord& callee = heap.get(f);
  if (callee.constructor_kind == ConstructorKind::BaseClass || callee.constructor_kind == ConstructorKind::Derived) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "class constructors must be invoked with 'new'")};
  }
  if (env.kind != 2) engine_fatal("localEnv is not a Function Environment Record");
  ordinary_call_bind_this(agent, static_cast<std::uint8_t>(callee.this_mode), callee.realm, env, this_argument);
  return ordinary_call_evaluate_body(agent, f, arguments);
}

Completion<Value> ecmascript_function_construct(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f,
                                                ArgumentsList arguments, Object new_target) {
  Heap& heap = agent.heap;
  if (heap.get(f).executable != 0) vm_ensure_compiled(agent, heap.get(f).executable);
  RootScope scope(agent);
  bool derived = heap.get(f).constructor_kind == ConstructorKind::Derived;
  RootWord f_root = scoped_root_value_word(agent, ecmascript_function_object(f).value());
  RootWord new_target_root = scoped_root_value_word(agent, new_target.value());
  std::optional<RootWord> this_root;
  if (!derived) {
    Completion<Object> prototype = with_scoped(agent, arguments, [&](ScopedArgumentsIndex) {
      return get_prototype_from_constructor(agent, new_target, PrototypeIntrinsicId::ObjectPrototype);
    });
    if (prototype.is_throw()) return prototype.error();
    Object this_object = ordinary_create_from_constructor(agent, PrototypeIntrinsicId::ObjectPrototype, prototype.value());
    this_root = scoped_root_value_word(agent, this_object.value());
    f = BaseIndex<ECMAScriptFunctionRecord>::from_raw(scoped_value_get(agent, f_root).handle());
    Value nt = scoped_value_get(agent, new_target_root);
    new_target = Object::make(nt.tag(), nt.handle());
  }
  EnvironmentHandle env = new_call_environment(agent, f, new_target);
  if (env.kind != 2) engine_fatal("constructorEnv is not a Function Environment Record");
  ScopedIndex env_root = scoped_root_environment(agent, env);
  Completion<Value> result = [&]() -> Completion<Value> {
    CalleeContext context(agent, f, env);
    if (!derived) {
      const ECMAScriptFunctionRecord& r = heap.get(f);
      ordinary_call_bind_this(agent, static_cast<std::uint8_t>(r.this_mode), r.realm, env,
                              scoped_value_get(agent, *this_root));
      // A base class's fields compiled apart run before the parameters bind.
      if (std::uint32_t init = field_initialiser_of(heap, f); init != 0) {
        ScopedIndex init_root = scoped_root_heap_record(agent, init);
        ExecutionOutcome outcome = with_scoped(agent, arguments, [&](ScopedArgumentsIndex) {
          return run_field_initialiser(agent, f, scoped_value_get(agent, *this_root), init_root);
        });
        if (outcome.kind == ExecutionOutcome::Kind::Throw) return Thrown{outcome.value};
        f = BaseIndex<ECMAScriptFunctionRecord>::from_raw(scoped_value_get(agent, f_root).handle());
      }
    }
    return ordinary_call_evaluate_body(agent, f, arguments);
  }();
  if (result.is_throw()) return result;
  if (result.value().is_object()) return result;
  if (!derived) return scoped_value_get(agent, *this_root);
  if (!result.value().is_undefined()) {
    std::string text = value_message_text(agent, result.value());
    return Thrown{error_from_owned_message(agent, ErrorKind::TypeError,
                                           "derived class constructor returned invalid value " + text)};
  }
  return get_this_binding(agent, scoped_environment_get(agent, env_root));
}

Completion<void> ecmascript_function_initialize_instance_fields(Agent& agent, Vm& vm, Object object) {
  Heap& heap = agent.heap;
  EnvironmentHandle this_env = get_this_environment(agent);
  if (this_env.kind != 2) return Thrown{throw_new_target_or_super_unavailable_error(agent)};
  if (Completion<Value> bound = get_this_binding(agent, this_env); bound.is_throw()) return bound.error();
  Value function = function_env_record(heap, this_env).function;
  if (function.tag() != Tag::ECMAScriptFunction) fatal_unreachable();
  BaseIndex<ECMAScriptFunctionRecord> f = BaseIndex<ECMAScriptFunctionRecord>::from_raw(function.handle());
  std::uint32_t init = field_initialiser_of(heap, f);
  if (init != 0) {
    RootScope scope(agent);
    RootWord object_root = scoped_root_value_word(agent, object.value());
    ScopedIndex init_root = scoped_root_heap_record(agent, init);
    std::size_t height = agent.vm_stack.size();
    vm_park(vm, agent);
    ExecutionOutcome outcome = run_field_initialiser(agent, f, object.value(), init_root);
    vm_unpark(vm, agent, height);
    if (outcome.kind == ExecutionOutcome::Kind::Throw) return Thrown{outcome.value};
    vm.result = scoped_value_get(agent, object_root);
    return {};
  }
  vm.result = object.value();
  return {};
}

Vm vm_state_from_pool(Agent& agent) {
  Vm vm;
  MeterVec<VmPools::ValueBuffers>& pool = agent.pools.value_buffers;
  if (!pool.empty()) {
    vm.stack = std::move(pool.back().values);
    vm.iterator_stack = std::move(pool.back().iterators);
    pool.pop_back();
  } else {
    vm.stack.reserve_for(kFreshValueStack);
  }
  return vm;
}

void panic_unexpected_suspension() { engine_fatal("Unexpected yield or await"); }

ExecutionOutcome vm_execute_executable(Agent& agent, ScopedIndex executable, std::optional<std::span<Value>> arguments) {
  Vm vm = vm_state_from_pool(agent);
  const ExecutableRecord& record =
      agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(scoped_get_single(agent, executable, 0x80)));
  if (!arguments) return run_and_release(agent, vm, executable);
  std::span<Value> args = *arguments;
  if (record.direct_arguments == kDirectArguments || record.direct_arguments == kKeptArguments) {
    push_stack_arguments(vm, record.direct_arguments, record.direct_argument_count, args);
    for (Value& v : args) v = Value::undefined();
    return run_and_release(agent, vm, executable);
  }
  ScopedArgumentsIndex entry = arguments_list_push_scoped(agent, args);
  vm.iterator_stack.push_back(VmIteratorRecord::slice(entry.index));
  ExecutionOutcome outcome = run_and_release(agent, vm, executable);
  arguments_list_pop_scoped(agent, entry, args);
  return outcome;
}

MadeFunctionRecord ordinary_function_record(Agent& agent, const OrdinaryFunctionParams& p) {
  if (agent.execution_contexts.empty()) panic_agent_corrupted();
  const ExecutionContext& running = agent.execution_contexts.back();
  if (p.source_code == 0 && !running.code) panic_agent_corrupted();
  Heap& heap = agent.heap;
  heap.charge(kECMAScriptFunctionRecordBytes);
  const BaseIndex<ECMAScriptFunctionRecord> made = heap.push_default<ECMAScriptFunctionRecord>();
  ECMAScriptFunctionRecord& r = heap.ecmascript_functions.back();
  if (p.source_code != 0) {
    r.source_code = p.source_code;
    r.strict = p.strict;
  } else {
    r.source_code = running.code->source_code;
    r.strict = p.strict || running.code->strict;
  }
  r.this_mode = p.lexical_this ? ThisMode::Lexical : r.strict ? ThisMode::Strict : ThisMode::Global;
  // The running context's own script or module is the innermost one when
  // it has one (script code always does).
  r.script_or_module = running.script_or_module.kind != 0 ? running.script_or_module : innermost_script_or_module(agent);
  r.realm = running.realm;
  r.private_environment = p.private_environment;
  r.environment = p.environment;
  r.source_start = p.source_start;
  r.source_end = p.source_end;
  r.function_kind = p.kind;
  r.executable = p.executable;
  r.length = p.expected_argument_count < 255 ? static_cast<std::uint8_t>(p.expected_argument_count) : 255;
  return MadeFunctionRecord{made, r};
}

BaseIndex<ECMAScriptFunctionRecord> ordinary_function_create(Agent& agent, const OrdinaryFunctionParams& p) {
  const auto [made, r] = ordinary_function_record(agent, p);
  // Without a prototype given the realm's %Function.prototype% is the
  // function's, which needs no backing object: the lookup is skipped.
  Heap& heap = agent.heap;
  const bool own_prototype =
      !p.prototype.is_none() &&
      p.prototype != intrinsic_function(heap.get(r.realm).intrinsics, IntrinsicFunction::FunctionPrototype);
  if (own_prototype || p.expected_argument_count >= 256) {
    const Object prototype = p.prototype.is_none()
                                 ? intrinsic_function(heap.get(r.realm).intrinsics, IntrinsicFunction::FunctionPrototype)
                                 : p.prototype;
    PropertyEntry length;
    length.writable = false;
    length.enumerable = false;
    length.key = property_key_from_text(heap, "length");
    length.value = number_from_u64(heap, p.expected_argument_count);
    ShapeWord shape = shape_root_for_prototype(agent, prototype);
    auto next = shape_add_key(heap, shape, length.key);
    if (!next.ok()) engine_fatal("Should perform GC here");
    // The object's creation may move the function records: the new one is
    // read again by its handle.
    const BaseIndex<ObjectRecord> backing =
        ordinary_object_create(agent, next.value(), std::span<const PropertyEntry>(&length, 1));
    heap.get(made).backing_slot = backing;
  }
  return made;
}

Value function_name_value(Agent& agent, PropertyKey key, FunctionNamePrefix prefix) {
  const Value key_value = key.as_value();
  // A string key is the name as it is: strings are immutable, so the key's
  // own value serves instead of a copy of its text.
  if (prefix == FunctionNamePrefix::None && !key.is_integer() && !key.is_private_name() && key_value.is_string()) {
    return key_value;
  }
  std::string text(prefix_text(prefix));
  text += function_base_name(agent, key);
  return string_from_owned(agent.heap, std::move(text));
}

void set_function_name(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, PropertyKey key,
                       FunctionNamePrefix prefix) {
  set_function_name_string(agent, f, function_name_value(agent, key, prefix));
}

void set_function_name_string(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, Value name) {
  Heap& heap = agent.heap;
  ECMAScriptFunctionRecord& r = heap.get(f);
  if (!r.name.is_empty()) engine_fatal("assertion failed: the function already has a name");
  r.name = name;
  if (r.backing_slot.is_none()) return;
  if (property_storage_define(agent, r.backing_slot.get(), ecmascript_function_object(f),
                              property_key_from_text(heap, "name"), name, kReadonlyConfigurable)) {
    engine_fatal("Failed to allocate memory for the function name");
  }
}

namespace {

void share_equal_descriptors(Heap& heap, BaseIndex<ObjectRecord> object) {
  const ObjectRecord r = heap.get(object);
  const ElementArrayClass cls = heap_shape(heap, r.shape).values_class;
  if (static_cast<std::uint8_t>(cls) < 2) return;  // no values array
  elements_share_equal_descriptors(heap.elements.values(cls), r.values);
}

}  // namespace

void function_prototype_create(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, bool writable_prototype,
                               OptionalIndex<ObjectRecord> prototype) {
  Heap& heap = agent.heap;
  heap.get(f).constructor_kind = ConstructorKind::Base;
  Object function = ecmascript_function_object(f);
  const PropertyKey prototype_key = PropertyKey::from_value_unchecked(Value::heap(Tag::String, kStrPrototype));
  // A plain function with no own properties yet gets a fresh prototype and
  // a backing object whose shapes the previous such function of the same
  // prototypes found: the same transitions, taken from the memo (shapes and
  // interned keys stay put until the next collection).
  Heap::FunctionPrototypeMemo& memo = heap.function_prototype_memo;
  const bool plain = prototype.is_none() && heap.get(f).backing_slot.is_none();
  Object object_prototype;
  Object function_prototype;
  bool memo_holds = false;
  if (plain) {
    object_prototype = realm_intrinsic_default_prototype(heap.get(heap.get(f).realm).intrinsics,
                                                         PrototypeIntrinsicId::ObjectPrototype);
    function_prototype = object_default_prototype(agent, function);
    memo_holds = memo.filled && memo.epoch == heap.collection_epoch && memo.object_prototype == object_prototype &&
                 memo.function_prototype == function_prototype;
  }
  constexpr ElementArrayClass kPrototypeClass = class_for_length(1);
  constexpr ElementArrayClass kBackingClass = class_for_length(3);
  if (memo_holds && memo.prototype_kept != nullptr && memo.backing_kept != nullptr &&
      memo.kept_writable == writable_prototype &&
      heap.elements.values(kPrototypeClass).kept_descriptors.get() == memo.prototype_kept &&
      heap.elements.values(kBackingClass).kept_descriptors.get() == memo.backing_kept) {
    // The same two objects as below, whose descriptors the previous such
    // function found equal to their classes' kept sets: made from their
    // values alone, sharing those sets.
    const Value prototype_values[1] = {function.value()};
    const BaseIndex<ObjectRecord> made_prototype =
        ordinary_object_create_sharing_kept(agent, memo.prototype_shape, prototype_values, 1);
    const ECMAScriptFunctionRecord& r = heap.get(f);
    const Value backing_values[3] = {Value::integer(r.length), r.name.is_empty() ? kEmptyString : r.name,
                                     Object::make(Tag::Object, made_prototype.raw()).value()};
    const BaseIndex<ObjectRecord> made_backing =
        ordinary_object_create_sharing_kept(agent, memo.backing_shape, backing_values, 3);
    heap.get(f).backing_slot = made_backing;
    return;
  }
  OptionalIndex<ObjectRecord> proto_record = prototype;
  if (proto_record.is_none()) {
    PropertyEntry constructor;
    constructor.writable = writable_prototype;
    constructor.enumerable = false;
    constructor.key = PropertyKey::from_value_unchecked(Value::heap(Tag::String, kStrConstructor));
    constructor.value = function;
    if (!plain) {
      object_prototype = realm_intrinsic_default_prototype(heap.get(heap.get(f).realm).intrinsics,
                                                           PrototypeIntrinsicId::ObjectPrototype);
    }
    const std::span<const PropertyEntry> entries(&constructor, 1);
    ShapeWord shape;
    if (memo_holds) {
      shape = memo.prototype_shape;
    } else {
      auto found = shape_of_property_list(agent, object_prototype, entries);
      if (!found.ok()) engine_fatal("Failed to allocate memory for constructor");
      shape = found.value();
    }
    proto_record = ordinary_object_create(agent, shape, entries);
  }
  if (heap.get(f).backing_slot.is_none()) {
    // Length and name from the record, then "prototype", made at once
    // instead of grown by a key.
    PropertyEntry entry;
    entry.key = prototype_key;
    entry.value = Object::make(Tag::Object, proto_record.raw()).value();
    entry.writable = writable_prototype;
    entry.enumerable = false;
    entry.configurable = false;
    if (memo_holds) {
      ecmascript_function_create_backing_with_shape(agent, function, memo.backing_shape, memo.length_key,
                                                    memo.name_key, entry);
    } else {
      const BaseIndex<ObjectRecord> made = object_create_backing_object_with(agent, function, entry);
      if (plain) {
        const ShapeWord backing_shape = heap.get(made).shape;
        const ObjectShape& s = heap_shape(heap, backing_shape);
        PropertyStorageRef keys = shape_keys(heap, made);
        if (s.key_count == 3 && !backing_shape.not_extensible()) {
          memo.filled = true;
          memo.epoch = heap.collection_epoch;
          memo.object_prototype = object_prototype;
          memo.function_prototype = function_prototype;
          memo.prototype_shape = heap.get(proto_record.get()).shape;
          memo.backing_shape = backing_shape;
          memo.length_key = keys.keys[0];
          memo.name_key = keys.keys[1];
        }
      }
    }
  } else {
    ElementDescriptor d{static_cast<std::uint8_t>(writable_prototype ? 3 : 7), Value(), Value()};
    if (property_storage_define(agent, heap.get(f).backing_slot.get(), function, prototype_key,
                                Object::make(Tag::Object, proto_record.raw()), d)) {
      engine_fatal("Failed to allocate memory for constructor");
    }
  }
  const BaseIndex<ObjectRecord> backing = heap.get(f).backing_slot.get();
  // Every function made here has the same attributes, and so does every
  // fresh prototype: they share one kept descriptor set per values class.
  share_equal_descriptors(heap, backing);
  if (prototype.is_none()) share_equal_descriptors(heap, proto_record.get());
  if (plain && memo.filled && memo.epoch == heap.collection_epoch && memo.object_prototype == object_prototype &&
      memo.function_prototype == function_prototype && heap.get(backing).shape == memo.backing_shape &&
      heap.get(proto_record.get()).shape == memo.prototype_shape) {
    // Whether the two objects share their classes' kept sets, for the next
    // such function.
    ValueClassStorage& ps = heap.elements.values(kPrototypeClass);
    ValueClassStorage& bs = heap.elements.values(kBackingClass);
    const auto first_kept = [](const ValueClassStorage& s, std::uint32_t values) -> const ElementDescriptorSet* {
      const ElementDescriptorSet* set = elements_descriptor_set(s, values);
      return set == s.kept_descriptors.get() ? set : nullptr;
    };
    memo.prototype_kept = first_kept(ps, heap.get(proto_record.get()).values);
    memo.backing_kept = first_kept(bs, heap.get(backing).values);
    memo.kept_writable = writable_prototype;
  }
}

PreparedCall::~PreparedCall() {
  if (frame_) vm_release_stacks(agent_, *frame_);
}

PreparedCall prepare_callback_call(Agent& agent, ScopedIndex callee) {
  CallableValue f = scoped_callable_get(agent, callee);
  PreparedCall call(agent, callee);
  Heap& heap = agent.heap;
  if (f.tag() == Tag::BuiltinFunction) {
    const BuiltinFunctionRecord& b = heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(f.handle()));
    call.plain_builtin_ =
        b.behaviour != nullptr && b.behaviour_kind == static_cast<std::uint64_t>(BehaviourKind::Plain);
    if (call.plain_builtin_) call.read_plain_builtin();
    return call;
  }
  if (f.tag() != Tag::ECMAScriptFunction) return call;
  const ECMAScriptFunctionRecord& r = heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(f.handle()));
  switch (r.function_kind) {
    case ECMAScriptFunctionKind::Async:
    case ECMAScriptFunctionKind::Generator:
    case ECMAScriptFunctionKind::AsyncGenerator:
    case ECMAScriptFunctionKind::AsyncArrow:
      return call;
    case ECMAScriptFunctionKind::Normal:
    case ECMAScriptFunctionKind::ClassConstructor:
    case ECMAScriptFunctionKind::Arrow:
      break;
  }
  if (r.constructor_kind != ConstructorKind::None && r.constructor_kind != ConstructorKind::Base) return call;
  if (r.executable == 0) return call;
  vm_ensure_compiled(agent, r.executable);
  std::uint32_t executable = r.executable;
  const ExecutableRecord& e = heap.get(BaseIndex<ExecutableRecord>::from_raw(executable));
  if (e.direct_arguments != kDirectArguments || (e.environment_need != 1 && e.environment_need != 2)) return call;
  call.parameter_count_ = e.direct_argument_count;
  call.fresh_declarative_environment_ = e.environment_need == 1;
  call.function_ = scoped_root_ecmascript_function(agent, f.handle());
  call.executable_ = scoped_root_heap_record(agent, executable);
  call.frame_ = std::make_unique<Vm>(vm_state_from_pool(agent));
  return call;
}

void PreparedCall::read_context() {
  const auto f = BaseIndex<ECMAScriptFunctionRecord>::from_raw(scoped_get_single(agent_, function_, 15));
  const ECMAScriptFunctionRecord& r = agent_.heap.get(f);
  context_.emplace(r.realm);
  fill_callee_context(*context_, r, f, r.environment);
  this_mode_ = r.this_mode;
  closure_environment_ = r.environment;
  context_read_at_ = agent_.collection_count;
  bound_this_ = false;
}

void PreparedCall::read_plain_builtin() {
  if (!agent_has_running_context(agent_)) panic_agent_corrupted();
  FunctionValue f = scoped_function_get(agent_, callee_);
  const BuiltinFunctionRecord& b = agent_.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(f.handle()));
  builtin_value_ = f.value();
  builtin_behaviour_ = reinterpret_cast<PlainBehaviour>(b.behaviour);
  builtin_realm_ = b.realm.raw();
  builtin_read_at_ = agent_.collection_count;
}

Completion<Value> call_prepared_callback(Agent& agent, PreparedCall& call, Value this_value, ArgumentsList arguments) {
  if (call.plain_builtin_ && agent.gc_stress.options.period == 0) [[likely]] {
    // call_function_checked's work for a plain builtin: one step, the call
    // guard, the builtin's context around its behaviour (the running
    // context, the caller's, stays below for the whole loop); the roots and
    // collections the behaviour left are cut afterwards, as the checked
    // call's root scope does, but only when there are any.
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    if (call.builtin_read_at_ != agent.collection_count) [[unlikely]] call.read_plain_builtin();
    if (auto e = call_depth_guard(agent)) return Thrown{*e};
    std::size_t roots = agent.scoped_roots.height();
    std::size_t collections = agent.scoped_collections.height();
    Completion<Value> result = [&] {
      BuiltinContextScope context(agent, call.builtin_value_, BaseIndex<RealmRecord>::from_raw(call.builtin_realm_));
      return call.builtin_behaviour_(agent, this_value, arguments);
    }();
    if (agent.scoped_roots.height() > roots && agent.scoped_roots.flag.is_free()) agent.scoped_roots.cut_to(roots);
    if (agent.scoped_collections.height() > collections && agent.scoped_collections.flag.is_free()) {
      agent.scoped_collections.cut_to(collections);
    }
    return result;
  }
  if (!call.prepared()) return call_function_checked(agent, scoped_callable_get(agent, call.callee_), this_value, arguments);
  // call_depth_guard's test, in line.
  if (agent.execution_contexts.size() > kMaxExecutionContexts || agent_native_stack_exhausted(agent)) [[unlikely]] {
    return Thrown{throw_stack_overflow_error(agent)};
  }
  if (call.context_read_at_ != agent.collection_count || !call.context_) [[unlikely]] call.read_context();
  EnvironmentHandle env = call.closure_environment_;
  if (call.fresh_declarative_environment_) env = new_declarative_environment(agent.heap, env);
  Vm& frame = *call.frame_;
  ExecutionOutcome outcome = [&] {
    CalleeContext context(agent, *call.context_);
    if (call.fresh_declarative_environment_) {
      context.get().code->lexical = env;
      context.get().code->variable = env;
    }
    if (!call.bound_this_ || call.bound_this_value_ != this_value) {
      // Bound afresh from the unbound state (the copy may hold another
      // value's binding).
      context.get().this_environment.reset();
      context.get().cached_this = Value();
      bind_this_without_function_environment(agent, call.this_mode_, env, this_value);
      // The binding kept in the copied context for the next calls with the
      // same this value, unless it is made per call: a fresh environment,
      // or a primitive wrapped for a sloppy function.
      if (!call.fresh_declarative_environment_ &&
          (call.this_mode_ != ThisMode::Global || this_value.is_object() || this_value.is_undefined() ||
           this_value.is_null())) {
        call.context_->this_environment = context.get().this_environment;
        call.context_->cached_this = context.get().cached_this;
        call.bound_this_ = true;
        call.bound_this_value_ = this_value;
      }
    }
    push_direct_arguments(frame, call.parameter_count_, arguments);
    ExecutionOutcome o = vm_execute(frame, agent, call.executable_);
    // Empty for the next call, as a fresh record is.
    vm_clear_for_reuse(frame);
    return o;
  }();
  return completion_of_run(outcome);
}

}  // namespace kelvo
