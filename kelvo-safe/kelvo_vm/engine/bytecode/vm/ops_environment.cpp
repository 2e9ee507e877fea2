// The environment instructions (entering and leaving block, with, function-body,
// class static element and private environments) and the super references.
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/executable_reads.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

// Moves the running code state's lexical, variable and private environment fields from scope to
// scope, one instruction at a time. Entering links a new record to the current one and stores its
// handle in the field; leaving follows the record's outer link back, so enters and exits must pair
// up in compiled order. Leaving the variable environment moves only that field, and the lexical
// one is left by its own instruction. Super references change no scope: they combine the `this`
// binding, the home object and a key into the `Vm`'s reference register. Broken compiler
// invariants are fatal, while script errors come back as a raised `Status`.
void count_environment(Agent& agent) {
  if (agent.vm_counters != nullptr) ++agent.vm_counters->environments;
}

// Block scopes and function-body scopes are both made here so that the counter sees each one;
// object and function environment records call count_environment themselves.
EnvironmentHandle new_counted_declarative(Agent& agent, EnvironmentHandle outer) {
  count_environment(agent);
  return new_declarative_environment(agent.heap, outer);
}

Status initialize_variable_environment(Agent& agent, Vm& vm, std::uint16_t count, std::uint16_t strict) {
  if (strict > 1) engine_fatal("Second argument was not a boolean");
  ExecutionContext::CodeState& code = agent_running_code_state(agent);
  // The outer link is the lexical environment, not the old variable one, so the body still sees
  // scopes opened since that one.
  EnvironmentHandle var_env = new_counted_declarative(agent, code.lexical);
  agent_running_code_state(agent).variable = var_env;
  BindingTable& table = declarative_env_bindings(agent.heap, var_env);
  // Each name lies above its value, so the last pair pushed binds first: with count 2 and a stack
  // of v0, n0, v1, n1, n1 takes v1 and then n0 takes v0.
  for (std::uint16_t i = 0; i < count; ++i) {
    Value name = vm_pop(vm);
    if (!name.is_string()) engine_fatal("assertion failed: binding name is a string");
    Value value = vm_pop(vm);
    declarative_env_create_mutable_binding(table, name, false);
    declarative_env_initialize_binding(table, name, value);
  }
  // Sloppy code gets a second scope inside the variable one, strict code shares a single scope.
  // Leaving the lexical side therefore takes two steps out in sloppy code and one in strict code.
  agent_running_code_state(agent).lexical = strict == 0 ? new_counted_declarative(agent, var_env) : var_env;
  return Status::ok();
}

Status enter_class_static_element_environment(Agent& agent, Vm& vm) {
  // Without the frame base check an empty frame would read a value belonging to the frame below.
  // The function is only read, and stays on the stack.
  if (vm.stack.size() <= vm.frame_base) panic_get_empty_stack();
  Value f = vm.stack.back();
  if (!is_function_tag(f.tag())) engine_fatal("assertion failed: class static element of a function");
  ExecutionContext::CodeState& code = agent_running_code_state(agent);
  count_environment(agent);
  EnvironmentHandle env = push_function_environment_record(agent.heap, f, f, Object::make(f.tag(), f.handle()),
                                                           code.lexical);
  // The new record's outer is the lexical environment, which may be a block inside the variable
  // one. With variable V and lexical L, following the outer link on exit would make L the variable
  // environment, so V is kept here.
  function_env_record(agent.heap, env).saved_variable_environment = code.variable;
  code.lexical = env;
  code.variable = env;
  return Status::ok();
}

Status enter_private_environment(Agent& agent, std::uint16_t count) {
  ExecutionContext::CodeState& code = agent_running_code_state(agent);
  Completion<std::uint32_t> env = new_private_environment(agent, count, code.private_environment);
  // A throw returns before the field is written, so the running code keeps its previous private
  // environment.
  if (env.is_throw()) return Status::raise(env.error().value);
  agent_running_code_state(agent).private_environment = env.value();
  return Status::ok();
}

Status exit_variable_environment(Agent& agent) {
  ExecutionContext::CodeState& code = agent_running_code_state(agent);
  EnvironmentHandle env = code.variable;
  EnvironmentHandle to;
  // Only a class static element's entry here saves a variable environment; without a saved one the
  // outer link leads back.
  if (env.kind == 2 && !function_env_record(agent.heap, env).saved_variable_environment.is_none()) {
    to = function_env_record(agent.heap, env).saved_variable_environment;
  } else {
    to = environment_outer(agent.heap, env);
  }
  if (to.is_none()) engine_fatal("called `Option::unwrap()` on a `None` value");
  code.variable = to;
  return Status::ok();
}

Status make_super_reference(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  EnvironmentHandle env = get_this_environment(agent);
  // The `this` binding is read before the key leaves the result register, so its error comes ahead
  // of the missing home object's.
  Completion<Value> actual_this = get_this_binding(agent, env);
  if (actual_this.is_throw()) return Status::raise(actual_this.error().value);
  const bool expression = insn.op == Op::MakeSuperPropertyReferenceWithExpressionKey;
  Value key_value;
  PropertyKey key;
  if (expression) {
    // The key goes into the reference as a plain value; no conversion, and so no script code for
    // it, runs here.
    key_value = vm_take_result(vm);
  } else {
    key = executable_constant_property_key(agent, executable, insn.a);
  }
  const bool strict = agent_running_code_state(agent).strict;
  // Only a function record with a home object has a super base: a class
  // element environment names it, a call's is its function's.
  bool has_home = false;
  if (env.kind == 2) {
    const FunctionEnvironmentRecord& r = function_env_record(agent.heap, env);
    // The field serves two purposes, so it is read as a home object only when class_element is
    // set.
    if (r.class_element) {
      has_home = !r.new_target_or_home.is_none();
    } else if (r.function.tag() == Tag::ECMAScriptFunction) {
      has_home = !agent.heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(r.function.handle())).home_object.is_none();
    }
  }
  // Checked before get_super_base, which is thus reached only with a home object present.
  if (!has_home) return Status::raise(throw_new_target_or_super_unavailable_error(agent));
  Value base = get_super_base(agent, env);
  vm.reference = expression ? make_super_expression_reference(base, key_value, actual_this.value(), strict)
                            : make_super_reference(base, key, actual_this.value(), strict);
  return Status::ok();
}

}  // namespace

std::optional<Status> op_environment(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  switch (insn.op) {
    case Op::InitializeVariableEnvironment:
      return initialize_variable_environment(agent, vm, insn.a, insn.b);
    case Op::EnterDeclarativeEnvironment: {
      ExecutionContext::CodeState& code = agent_running_code_state(agent);
      code.lexical = new_counted_declarative(agent, code.lexical);
      return Status::ok();
    }
    case Op::EnterObjectEnvironment: {
      // A with statement's body: the object in the result register (already
      // converted) binds the names first.
      Value object = vm_take_result(vm);
      if (!object.is_object()) engine_fatal("assertion failed: with object is an object");
      count_environment(agent);
      agent.heap.charge(sizeof(ObjectEnvironmentRecord));
      ExecutionContext::CodeState& code = agent_running_code_state(agent);
      code.lexical = new_object_environment(agent.heap, Object::make(object.tag(), object.handle()), code.lexical, true);
      return Status::ok();
    }
    case Op::EnterClassStaticElementEnvironment:
      return enter_class_static_element_environment(agent, vm);
    case Op::EnterPrivateEnvironment:
      return enter_private_environment(agent, insn.a);
    case Op::ExitDeclarativeEnvironment: {
      ExecutionContext::CodeState& code = agent_running_code_state(agent);
      EnvironmentHandle outer = environment_outer(agent.heap, code.lexical);
      if (outer.is_none()) engine_fatal("called `Option::unwrap()` on a `None` value");
      code.lexical = outer;
      return Status::ok();
    }
    case Op::ExitVariableEnvironment:
      return exit_variable_environment(agent);
    case Op::ExitPrivateEnvironment: {
      ExecutionContext::CodeState& code = agent_running_code_state(agent);
      // Index 0 means no private environment, so there is no record to read an outer from.
      if (code.private_environment == 0) engine_fatal("called `Option::unwrap()` on a `None` value");
      code.private_environment = private_env_record(agent.heap, code.private_environment).outer;
      return Status::ok();
    }
    case Op::MakeSuperPropertyReferenceWithExpressionKey:
    case Op::MakeSuperPropertyReferenceWithIdentifierKey:
      return make_super_reference(agent, vm, executable, insn);
    default:
      // No value tells the caller that the instruction belongs to another group; nothing has been
      // changed by then.
      return std::nullopt;
  }
}

}  // namespace kelvo
