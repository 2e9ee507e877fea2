// Function objects from compiled code: arrow functions and function
// expressions (InstantiateArrowFunctionExpression,
// InstantiateOrdinaryFunctionExpression), the method-creation routine of
// object literals and classes, and the running of a function's body by kind.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/declarative_environment.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/property_descriptor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_calls.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_functions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"

namespace kelvo {

namespace {

const PropertyKey kPrototypeKey = PropertyKey::from_value_unchecked(Value::heap(Tag::String, kStrPrototype));
constexpr PropertyKey kEmptyName = small_key("");

// The entry `index` of a function table (out of range is a broken
// compiler invariant).
template <class Entry>
Entry table_entry(const CompactVec<Entry>& table, std::uint16_t index, std::string_view name) {
  if (index >= table.size()) panic_index_out_of_bounds(name, index, table.size());
  return table[index];
}

// The definition record of a table entry, as the creator takes it, closing
// over `environment` (none: the running lexical environment) and the
// running private environment.
template <class Entry>
OrdinaryFunctionParams params_of(Agent& agent, const Entry& e, bool lexical_this,
                                 EnvironmentHandle environment = EnvironmentHandle{}) {
  const ExecutionContext::CodeState& code = agent_running_code_state(agent);
  OrdinaryFunctionParams p;
  p.environment = environment.is_none() ? code.lexical : environment;
  p.private_environment = code.private_environment;
  p.source_start = e.span_start;
  p.source_end = e.span_end;
  p.expected_argument_count = e.expected_arguments;
  p.executable = e.executable;
  p.kind = static_cast<ECMAScriptFunctionKind>(e.kind);
  p.strict = e.strict != 0;
  p.lexical_this = lexical_this;
  return p;
}

// The name value of name source 0 (the result register, taken) or 1 (the
// stack top, read), as a property key: without script code when the value
// is a primitive that converts at once, else with the `Vm` parked.
Completion<PropertyKey> supplied_name(Agent& agent, Vm& vm, std::uint8_t source) {
  Value v;
  if (source == 0) {
    v = vm_take_result(vm);
  } else {
    if (vm.stack.size() <= vm.frame_base) panic_get_empty_stack();
    v = vm.stack.back();
  }
  return vm_property_key_of(agent, vm, v);
}

}  // namespace

namespace {

bool is_generator_kind(ECMAScriptFunctionKind k) { return (static_cast<std::uint8_t>(k) & 6) == 2; }
bool is_async_kind(ECMAScriptFunctionKind k) {
  auto code = static_cast<std::uint8_t>(k);
  return code < 7 && ((0x4A >> code) & 1) != 0;
}

void define_generator_prototype_in(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, ECMAScriptFunctionKind kind,
                                   BaseIndex<RealmRecord> realm) {
  const RealmIntrinsics& in = realm_intrinsics(agent, realm);
  Object parent = intrinsic_object(in, kind == ECMAScriptFunctionKind::Generator ? IntrinsicObject::GeneratorPrototype
                                                                                  : IntrinsicObject::AsyncGeneratorPrototype);
  Object prototype = Object::make(Tag::Object, ordinary_object_create_empty(agent, parent).raw());
  AllocResult<bool> done = ordinary_define_own_property(agent, ecmascript_function_object(f), kPrototypeKey,
                                                        PropertyDescriptor::data(prototype.value(), true, false, false));
  if (!done.ok() || !done.value()) fatal_unreachable("a new function defines its \"prototype\"");
}

}  // namespace

void vm_define_generator_prototype(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, ECMAScriptFunctionKind kind) {
  define_generator_prototype_in(agent, f, kind, agent_current_realm(agent));
}

namespace {

// Whether a function of this kind gets a "prototype" when it is made.
bool gets_prototype(ECMAScriptFunctionKind kind) { return is_generator_kind(kind) || !is_async_kind(kind); }

// The function is a constructor from the start (a generator is none); only
// its "prototype" object and backing object wait. The function's realm is
// the running one here, which the pending generator prototype takes later.
void leave_prototype_pending(ECMAScriptFunctionRecord& r) {
  if (!is_generator_kind(r.function_kind)) r.constructor_kind = ConstructorKind::Base;
  r.prototype_pending = true;
}

// Works out a closure's plain call entry as it is made, rather than at its
// first call: it follows from the code (whose scan is done once per
// executable) and from the record's kind and constructor kind, all set now.
void give_plain_entry(Heap& heap, ECMAScriptFunctionRecord& r) {
  if (r.executable != 0) vm_work_out_plain_entry(heap, r);
}

}  // namespace

void vm_define_function_prototype(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, ECMAScriptFunctionKind kind) {
  if (!gets_prototype(kind)) return;
  ECMAScriptFunctionRecord& r = agent.heap.get(f);
  if (agent.eager_function_prototypes || !r.backing_slot.is_none()) {
    if (is_generator_kind(kind)) {
      vm_define_generator_prototype(agent, f, kind);
    } else {
      function_prototype_create(agent, f);
    }
    return;
  }
  leave_prototype_pending(r);
}

BackingSlot ecmascript_function_make_pending_prototype(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f) {
  ECMAScriptFunctionRecord& r = agent.heap.get(f);
  // Cleared first: the creators below read the backing slot themselves.
  r.prototype_pending = false;
  const ECMAScriptFunctionKind kind = r.function_kind;
  if (is_generator_kind(kind)) {
    define_generator_prototype_in(agent, f, kind, r.realm);
  } else {
    function_prototype_create(agent, f);
  }
  return agent.heap.get(f).backing_slot;
}

namespace {

// An arrow function of the running code (its arrow-table entry) named
// `name`, a string. Neither runs script code nor collects.
Value make_arrow_function(Agent& agent, const ArrowFunctionRecord& entry, Value name) {
  const OrdinaryFunctionParams p = params_of(agent, entry, true);
  if (p.expected_argument_count < 256) {
    // No backing object: the name is only the record's.
    const MadeFunctionRecord made = ordinary_function_record(agent, p);
    made.record.name = name;
    give_plain_entry(agent.heap, made.record);
    return ecmascript_function_object(made.handle).value();
  }
  BaseIndex<ECMAScriptFunctionRecord> f = ordinary_function_create(agent, p);
  set_function_name_string(agent, f, name);
  return ecmascript_function_object(f).value();
}

// The closure of a function expression or declaration of the running code
// (its function-table entry), named `name`, a string: a named expression's
// own name binds in a scope of its own, immutable but not strict (an
// assignment to it in sloppy code is ignored), so that the body sees itself
// through it. Neither runs script code nor collects.
Value make_function_expression(Agent& agent, const FunctionTableEntry& entry, Value name) {
  EnvironmentHandle env = agent_running_code_state(agent).lexical;
  EnvironmentHandle own_scope;
  if (entry.name_state >= 2 && entry.name.is_string() && entry.node_flag != 0) {
    own_scope = new_declarative_environment(agent.heap, env);
    declarative_env_insert_binding(declarative_env_bindings(agent.heap, own_scope), entry.name, Value(),
                                   BindingFlags{false, false, false});
    env = own_scope;
  }
  const OrdinaryFunctionParams p = params_of(agent, entry, false, env);
  BaseIndex<ECMAScriptFunctionRecord> f = BaseIndex<ECMAScriptFunctionRecord>::from_raw(0);
  if (p.expected_argument_count < 256 && !agent.eager_function_prototypes) {
    // No backing object: the record is named and made a constructor while
    // it is written, its "prototype" left to wait.
    const MadeFunctionRecord made = ordinary_function_record(agent, p);
    made.record.name = name;
    if (gets_prototype(p.kind)) leave_prototype_pending(made.record);
    give_plain_entry(agent.heap, made.record);
    f = made.handle;
  } else {
    f = ordinary_function_create(agent, p);
    set_function_name_string(agent, f, name);
    vm_define_function_prototype(agent, f, p.kind);
  }
  if (!own_scope.is_none()) {
    declarative_env_initialize_binding(declarative_env_bindings(agent.heap, own_scope), entry.name,
                                       ecmascript_function_object(f).value());
  }
  return ecmascript_function_object(f).value();
}

// The contextual name a table entry's name state points at: state 0 the
// result register's value `result`, 1 the stack top (empty when the frame's
// stack is empty), 2 none (empty).
Value contextual_name(const Vm& vm, Value result, std::uint8_t state) {
  if (state == 0) return result;
  if (state == 1 && vm.stack.size() > vm.frame_base) return vm.stack[vm.stack.size() - 1];
  return Value();
}

// The name a function made from a table entry gets without converting
// anything: with a contextual name (name state 0 or 1) that name when it is
// a string, else empty (a key to convert); without one the function's own
// name (an arrow has none), else the empty string.
Value name_without_conversion(const FunctionTableEntry& entry, Value contextual) {
  if (entry.name_state < 2) return contextual.is_string() ? contextual : Value();
  return entry.name.is_string() ? entry.name : kEmptyName.as_value();
}
Value name_without_conversion(const ArrowFunctionRecord& entry, Value contextual) {
  if (entry.name_state < 2) return contextual.is_string() ? contextual : Value();
  return kEmptyName.as_value();
}

// The instruction's general path over the table entry `entry_of` reads: a
// contextual name that is no string converts to a key first (which may run
// script code and collect, so the entry is read again after it), and names
// by it.
template <class EntryOf, class Make>
Status instantiate(Agent& agent, Vm& vm, EntryOf entry_of, Make make) {
  auto entry = entry_of();
  Value name = name_without_conversion(entry, contextual_name(vm, vm.result, entry.name_state));
  if (name.is_empty()) {
    Completion<PropertyKey> key = supplied_name(agent, vm, entry.name_state);
    if (key.is_throw()) return Status::raise(key.error().value);
    // A key converted on the stack top (the computed key of an object
    // literal's property) stays there converted: the instruction defining
    // the property takes it as it is, so the key converts only once.
    if (entry.name_state == 1) vm.stack[vm.stack.size() - 1] = key.value().as_value();
    name = function_name_value(agent, key.value());
    entry = entry_of();
  } else if (entry.name_state == 0) {
    vm.result = Value();
  }
  vm.result = make(agent, entry, name);
  return Status::ok();
}

}  // namespace

Value vm_closure_without_conversion(Agent& agent, const Vm& vm, Value result, const ExecutableRecord& exe, Op op,
                                    std::uint16_t index) {
  if (op == Op::InstantiateArrowFunctionExpression) {
    if (index >= exe.arrows.size()) return Value();
    const ArrowFunctionRecord entry = exe.arrows[index];
    const Value name = name_without_conversion(entry, contextual_name(vm, result, entry.name_state));
    return name.is_empty() ? name : make_arrow_function(agent, entry, name);
  }
  if (op != Op::InstantiateOrdinaryFunctionExpression || index >= exe.functions.size()) return Value();
  const FunctionTableEntry entry = exe.functions[index];
  const Value name = name_without_conversion(entry, contextual_name(vm, result, entry.name_state));
  return name.is_empty() ? name : make_function_expression(agent, entry, name);
}

BaseIndex<ECMAScriptFunctionRecord> create_method_function(Agent& agent, ScopedIndex executable, std::uint16_t index,
                                                           Object prototype) {
  FunctionTableEntry entry = table_entry(vm_executable(agent, executable).functions, index, "function table");
  OrdinaryFunctionParams p = params_of(agent, entry, false);
  p.prototype = prototype;
  return ordinary_function_create(agent, p);
}

Completion<Value> ordinary_call_evaluate_body(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f,
                                              ArgumentsList arguments) {
  const ECMAScriptFunctionRecord& r = agent.heap.get(f);
  if (r.executable == 0) engine_fatal("ECMAScript functions are created with their compiled code");
  if (is_generator_kind(r.function_kind)) return generator_function_body(agent, f, arguments);
  if (is_async_kind(r.function_kind)) return async_function_body(agent, f, arguments);
  RootScope scope(agent);
  ScopedIndex executable = scoped_root_heap_record(agent, r.executable);
  return completion_of_run(vm_execute_executable(agent, executable, arguments));
}

std::optional<Status> op_function(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  switch (insn.op) {
    case Op::InstantiateArrowFunctionExpression:
      return instantiate(
          agent, vm, [&] { return table_entry(vm_executable(agent, executable).arrows, insn.a, "arrow function table"); },
          make_arrow_function);
    case Op::InstantiateOrdinaryFunctionExpression:
      return instantiate(
          agent, vm, [&] { return table_entry(vm_executable(agent, executable).functions, insn.a, "function table"); },
          make_function_expression);
    default:
      return std::nullopt;
  }
}

}  // namespace kelvo
