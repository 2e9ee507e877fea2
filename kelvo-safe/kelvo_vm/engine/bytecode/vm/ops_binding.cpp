// The binding instructions: name resolution, reads and writes through the
// reference register, binding creation and initialization, the reference
// stack and the this binding. Each runs the short forms first and parks the
// machine for a full form that may run script code.
#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/executable_reads.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/property_cache.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/reference_ops.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

Status status_of(const Completion<void>& c) { return c.is_throw() ? Status::raise(c.error().value) : Status::ok(); }

}  // namespace

Status vm_resolve_binding(Agent& agent, Vm& vm, Value name, CacheHandle cache) {
  if (std::optional<Reference> quick = resolve_binding(agent, name, cache)) {
    vm.reference = *quick;
    return Status::ok();
  }
  const ExecutionContext::CodeState code = agent_running_code_state(agent);
  Completion<Reference> full =
      vm_park_and_run(vm, agent, [&] { return resolve_binding_full(agent, code.lexical, name, cache, code.strict); });
  if (full.is_throw()) return Status::raise(full.error().value);
  vm.reference = full.value();
  return Status::ok();
}

Status vm_get_value(Agent& agent, Vm& vm, CacheHandle cache, bool keep) {
  if (vm.reference.is_none()) panic_empty_reference();
  Reference r = vm.reference;
  FastReferenceOutcome fast = reference_get_value(agent, r, cache);
  Value v;
  if (fast.kind == FastReferenceOutcome::Kind::Thrown) return Status::raise(fast.value);
  if (fast.kind == FastReferenceOutcome::Kind::Value) {
    v = fast.value;
  } else {
    Completion<Value> full = vm_park_and_run(vm, agent, [&] { return get_value(agent, r); });
    if (full.is_throw()) return Status::raise(full.error().value);
    v = full.value();
  }
  vm.result = v;
  if (!keep) vm.reference = Reference{};
  return Status::ok();
}

Status vm_put_value(Agent& agent, Vm& vm, CacheHandle cache) {
  if (vm.reference.is_none()) panic_empty_reference();
  Value value = vm_take_result(vm);
  Reference r = vm.reference;
  // A named property of an ordinary object, with the site's cache: the
  // cached write of the hot path (an own slot, or a key the cache shows
  // absent along the chain appended), the cache filled first.
  if (!cache.is_none() && reference_is(r, ReferenceVariant::Property) && !agent.set_shortcuts_disabled) {
    const Value base = reference_base(r);
    const PropertyKey key = reference_key(r);
    if (base.tag() == Tag::Object && !key.is_private_name()) {
      vm_cached_fill(agent, base, key, cache);
      const auto object = BaseIndex<ObjectRecord>::from_raw(base.handle());
      const CachedSet set = ordinary_cached_set(agent, object, cache, value);
      bool done = set == CachedSet::Written;
      if (set == CachedSet::Absent) {
        AllocResult<bool> added = ordinary_cached_define(agent, key, value, cache, object);
        done = added.ok() && added.value();
      }
      if (done) {
        vm.reference = Reference{};
        return Status::ok();
      }
    }
  }
  FastReferenceOutcome fast = reference_put_value(agent, r, value, cache);
  if (fast.kind == FastReferenceOutcome::Kind::Thrown) return Status::raise(fast.value);
  if (fast.kind == FastReferenceOutcome::Kind::NeedsFull) {
    vm.reference = r;
    Completion<void> full = vm_park_and_run(vm, agent, [&] {
      // The machine's registers are parked and traced; the full form roots
      // what it needs before it may collect.
      return put_value(agent, r, value);
    });
    if (full.is_throw()) return Status::raise(full.error().value);
  }
  vm.reference = Reference{};
  return Status::ok();
}

Status vm_typeof_operand(Agent& agent, Vm& vm, Value& out) {
  if (vm.reference.is_none()) {
    out = vm_take_result(vm);
    return Status::ok();
  }
  if (reference_is(vm.reference, ReferenceVariant::Unresolvable)) {
    vm.reference = Reference{};
    vm.result = Value();
    out = Value::undefined();
    return Status::ok();
  }
  Status s = vm_get_value(agent, vm, CacheHandle(), false);
  if (s.code == Status::Continue) out = vm_take_result(vm);
  return s;
}

namespace {

// Binding creation by compiled code: declaration instantiation has ruled
// out every failure.
void create_binding(Agent& agent, Value name, bool immutable) {
  EnvironmentHandle env = agent_running_code_state(agent).lexical;
  // Only the counters ask whether the binding built the table's index.
  const bool counted = env.kind == 1 && agent.vm_counters != nullptr;
  const bool had_index = counted && declarative_env_bindings(agent.heap, env).index.has_value();
  TryResult<Done> r = immutable ? environment_create_immutable_binding_try(agent, env, name)
                                : environment_create_mutable_binding_try(agent, env, name, false);
  if (r.kind() != TryResult<Done>::Kind::Answer) fatal_unreachable();
  if (counted && !had_index && declarative_env_bindings(agent.heap, env).index) ++agent.vm_counters->binding_indexes;
}

// Whether the opcode makes a binding of a binding run.
bool is_entry_binding_op(std::uint8_t op) {
  return op == static_cast<std::uint8_t>(Op::CreateInitializedBinding) ||
         op == static_cast<std::uint8_t>(Op::CreateBindingFromIndex) ||
         op == static_cast<std::uint8_t>(Op::CreateMutableBinding) ||
         op == static_cast<std::uint8_t>(Op::CreateImmutableBinding);
}

// Works out the binding run from its first instruction at `start`: binding
// instructions and the constant pushes between them, up to the last binding
// instruction. A run that names a constant that is no string, or a name
// twice, is none: its instructions run one by one.
std::unique_ptr<EntryBindingRun> work_out_binding_run(const ExecutableCode& code, std::uint32_t start) {
  auto made = std::make_unique<EntryBindingRun>();
  EntryBindingRun& run = *made;
  run.start = start;
  const ExecutableView& view = code.view;
  std::uint32_t pos = start, end = start, bindings = 0;
  std::size_t kept = 0;
  while (pos < view.end) {
    const std::uint8_t op = view.code[pos];
    const bool push = op == static_cast<std::uint8_t>(Op::LoadConstant);
    if (!push && !is_entry_binding_op(op)) break;
    const std::uint32_t size = kOperandSize[op];
    if (pos + 1 + size > view.end) break;
    const Insn insn = decode_present_instruction(view.code, pos);
    if (insn.a >= view.constant_count || (!push && !view.constants[insn.a].is_string())) break;
    EntryBindingStep step;
    step.constant = insn.a;
    step.push = push;
    if (op == static_cast<std::uint8_t>(Op::CreateBindingFromIndex)) step.slot = insn.b;
    if (step.slot == EntryBindingStep::kNoEntrySlot && op == static_cast<std::uint8_t>(Op::CreateBindingFromIndex)) break;
    step.uninitialized = op == static_cast<std::uint8_t>(Op::CreateMutableBinding) ||
                         op == static_cast<std::uint8_t>(Op::CreateImmutableBinding);
    step.immutable = op == static_cast<std::uint8_t>(Op::CreateImmutableBinding);
    run.steps.push_back(step);
    pos = insn.next();
    if (!push) {
      ++bindings;
      end = pos;
      kept = run.steps.size();
    }
  }
  run.steps.truncate(kept);
  if (bindings == 0 || bindings > 0xFFFF) return made;
  for (std::size_t i = 0; i < run.steps.size(); ++i) {
    if (run.steps[i].push) continue;
    const std::uint64_t key = name_key_of(view.constants[run.steps[i].constant]);
    for (std::size_t j = 0; j < i; ++j) {
      if (!run.steps[j].push && name_key_of(view.constants[run.steps[j].constant]) == key) return made;
    }
  }
  run.end = end;
  run.bindings = bindings;
  run.image.reserve_for(std::max<std::size_t>(bindings, NameEntries::kInline));
  for (EntryBindingStep& step : run.steps) {
    step.binding = static_cast<std::uint16_t>(run.image.size());
    if (step.push || step.slot != EntryBindingStep::kNoEntrySlot) run.after_image.push_back(step);
    if (step.push) continue;
    const Value name = view.constants[step.constant];
    if (name.tag() == Tag::String) run.image_names_heap_strings = true;
    NameEntry entry;
    if (step.uninitialized) {
      // As CreateMutableBinding (not deletable) and CreateImmutableBinding
      // (strict) make them, holding no value.
      entry = make_binding(name, Value::from_bits(0), {step.immutable, !step.immutable, false});
      run.has_uninitialized = true;
    } else {
      set_mutable_binding_entry(entry, name_key_of(name), Value::undefined());
    }
    run.image.push_back(entry);
  }
  // Room for a table's entries in place, copied whole.
  while (run.image.size() < NameEntries::kInline) run.image.push_back(NameEntry{});
  run.state = EntryBindingRun::State::Run;
  return made;
}

// The code's run from `start`, worked out when first met; null past the
// chain's bound.
EntryBindingRun* binding_run_at(ExecutableCode& code, std::uint32_t start) {
  std::unique_ptr<EntryBindingRun>* link = &code.entry_bindings;
  std::uint32_t count = 0;
  for (; *link != nullptr; link = &(*link)->next, ++count) {
    if ((*link)->start == start) return link->get();
  }
  if (count >= EntryBindingRun::kMaxRuns) return nullptr;
  *link = work_out_binding_run(code, start);
  code.entry_state = EntryBindingRun::State::Run;
  return link->get();
}

// The image's keys again from the names, after a collection may have moved
// the heap strings among them.
void renew_entry_binding_keys(EntryBindingRun& run, const Value* constants) {
  std::size_t at = 0;
  for (const EntryBindingStep& step : run.steps) {
    if (!step.push) run.image[at++].key = name_key_of(constants[step.constant]);
  }
}

// The running environment's table, when it is a declarative record or a
// function record's declarative part.
BindingTable* running_declarative_table(Agent& agent) {
  const EnvironmentHandle env = agent_running_code_state(agent).lexical;
  if (env.kind == 1) {
    // In line: the entry of every call that binds names of its own asks.
    Heap& heap = agent.heap;
    const std::uint32_t slot = heap.slot_of(HeapKind::DeclarativeEnvironments, env.handle);
    if (env.handle != 0 && slot < heap.declarative_environments.size()) return &heap.declarative_environments[slot].bindings;
    return &declarative_env_bindings(heap, env);
  }
  if (env.kind == 2) return &function_env_bindings(agent.heap, env);
  return nullptr;
}

void count_binding_index(Agent& agent, bool built) {
  if (built && agent.vm_counters != nullptr) ++agent.vm_counters->binding_indexes;
}

// The value of a captured parameter's binding: its argument slot.
Value entry_slot_value(const Vm& vm, std::uint32_t slot) {
  if (vm.frame_base + slot >= vm.stack.size()) engine_fatal("assertion failed: slot below the stack depth");
  return vm.stack[vm.frame_base + slot];
}

// The whole entry binding run from its first instruction, into the
// running table: false (nothing done) when the instruction at `pos` starts
// no run, or hot paths are declined or traced.
[[gnu::always_inline]] inline bool run_entry_bindings(Agent& agent, Vm& vm, ExecutableCode* code, BindingTable& table,
                                                      std::uint32_t pos) {
  if (agent.vm_counters != nullptr && agent.vm_counters->decline_hot_paths) return false;
  if (vm_tracing(agent)) return false;
  if (code == nullptr) return false;
  EntryBindingRun* const found =
      code->entry_bindings != nullptr && code->entry_bindings->start == pos ? code->entry_bindings.get()
                                                                            : binding_run_at(*code, pos);
  if (found == nullptr || found->state != EntryBindingRun::State::Run) return false;
  EntryBindingRun& run = *found;
  const Value* constants = code->view.constants;
  if (run.image_names_heap_strings && run.image_epoch != agent.heap.collection_epoch) {
    renew_entry_binding_keys(run, constants);
    run.image_epoch = agent.heap.collection_epoch;
  }
  const std::size_t first = table.entries.size();
  if (first != 0 && run.has_uninitialized) {
    // An uninitialised name the table holds already is left to the steps
    // one by one.
    for (const EntryBindingStep& s : run.steps) {
      if (!s.push && s.uninitialized && name_list_find(table, constants[s.constant])) return false;
    }
  }
  const NameEntry* image = run.image.data();
  bool built = false;
  if (first == 0 && !table.entries.allocated() && !table.index && run.bindings <= NameEntries::kInline) {
    // A call's fresh environment: its table is the image.
    table.entries.fill_in_place(image, run.bindings);
  } else {
    built = declarative_env_append_new_bindings(table, run.bindings, [&](NameEntry& entry) { entry = *image++; });
  }
  // The pushes and slot reads in the run's order, each captured
  // parameter's value put into its entry, now in place.
  for (const EntryBindingStep& s : run.after_image) {
    if (s.push) {
      vm.stack.push_back(constants[s.constant]);
    } else {
      binding_set_value(table.entries[first + s.binding], entry_slot_value(vm, s.slot));
    }
  }
  count_binding_index(agent, built);
  vm.ip = run.end;
  return true;
}

}  // namespace

void panic_empty_reference() { engine_fatal("assertion failed: the reference register holds a reference"); }

std::optional<Status> op_binding(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  switch (insn.op) {
    case Op::ResolveBinding:
      return vm_resolve_binding(agent, vm, executable_constant_string(agent, executable, insn.a), CacheHandle());
    case Op::ResolveBindingWithCache:
      return status_of(resolve_binding_with_cache(agent, executable, vm, insn.a | (std::uint32_t(insn.b) << 16)));
    case Op::GetValue:
      return vm_get_value(agent, vm, CacheHandle(), false);
    case Op::GetValueKeepReference:
      return vm_get_value(agent, vm, CacheHandle(), true);
    case Op::GetValueWithCache:
      return vm_get_value(agent, vm, executable_lookup_cache(agent, executable, insn.a), false);
    case Op::GetValueWithCacheKeepReference:
      return vm_get_value(agent, vm, executable_lookup_cache(agent, executable, insn.a), true);
    case Op::PutValue:
      return vm_put_value(agent, vm, CacheHandle());
    case Op::PutValueWithCache:
      return vm_put_value(agent, vm, executable_lookup_cache(agent, executable, insn.a));
    case Op::ResolveVariableBinding: {
      // The name in the running code's variable environment, whatever binds
      // it nearer.
      const ExecutionContext::CodeState& code = agent_running_code_state(agent);
      vm.reference = make_variable_reference(executable_constant_string(agent, executable, insn.a), code.variable,
                                             CacheHandle(), false);
      return Status::ok();
    }
    case Op::CreateInitializedBinding:
    case Op::CreateBindingFromIndex: {
      // The compiler emits these only for names new to the running
      // environment: a function's vars and captured parameters, a static
      // block's vars. The entry's run of them is made in one step.
      BindingTable* table = running_declarative_table(agent);
      if (table != nullptr && run_entry_bindings(agent, vm, vm_executable(agent, executable).code.get(), *table, insn.pos)) {
        return Status::ok();
      }
      Value name = executable_constant_string(agent, executable, insn.a);
      Value value = insn.op == Op::CreateBindingFromIndex ? entry_slot_value(vm, insn.b) : Value::undefined();
      if (table != nullptr) {
        const bool had_index = table->index.has_value();
        declarative_env_append_new_binding(*table, name, value);
        count_binding_index(agent, !had_index && table->index.has_value());
        return Status::ok();
      }
      create_binding(agent, name, false);
      const EnvironmentHandle env = agent_running_code_state(agent).lexical;
      if (environment_initialize_binding_try(agent, env, name, value).kind() != TryResult<Done>::Kind::Answer) {
        fatal_unreachable();
      }
      return Status::ok();
    }
    case Op::CreateCatchParameterBinding: {
      Value name = executable_constant_string(agent, executable, insn.a);
      create_binding(agent, name, false);
      BindingTable& table = declarative_env_bindings(agent.heap, agent_running_code_state(agent).lexical);
      std::optional<std::uint32_t> at = name_list_find(table, name);
      if (!at) fatal_unreachable();
      table.entries[*at].owner[2] |= kBindingCatchParameterBit;
      return Status::ok();
    }
    case Op::ResolveThisBinding: {
      Completion<Value> v = resolve_this_binding(agent);
      if (v.is_throw()) return Status::raise(v.error().value);
      vm.result = v.value();
      return Status::ok();
    }
    default:
      return std::nullopt;
  }
}

std::uint32_t vm_entry_bindings_in_loop(Agent& agent, Vm& vm, const ExecutableRecord& exe, std::uint32_t pos) {
  BindingTable* table = running_declarative_table(agent);
  if (table == nullptr || !run_entry_bindings(agent, vm, exe.code.get(), *table, pos)) return 0;
  return static_cast<std::uint32_t>(vm.ip);
}

Status op_create_binding(Agent& agent, Vm& vm, ScopedIndex executable, std::uint16_t name, bool immutable) {
  // The run of binding instructions this one starts, made in one step; the
  // loop steps past this instruction from the position before the run's end.
  if (BindingTable* table = running_declarative_table(agent);
      table != nullptr && run_entry_bindings(agent, vm, vm_executable(agent, executable).code.get(), *table,
                                             static_cast<std::uint32_t>(vm.ip))) {
    vm.ip -= 1 + kOperandSize[static_cast<std::uint8_t>(Op::CreateMutableBinding)];
    return Status::ok();
  }
  create_binding(agent, executable_constant_string(agent, executable, name), immutable);
  return Status::ok();
}

Status op_initialize_referenced_binding(Agent& agent, Vm& vm) {
  if (!reference_is(vm.reference, ReferenceVariant::Variable)) panic_empty_reference();
  Value value = vm_take_result(vm);
  const Reference r = vm.reference;
  if (const std::uint32_t hint = reference_binding_position_hint(r);
      hint != 0 && environment_initialize_binding_at(agent.heap, reference_environment(r), reference_name(r), value, hint - 1)) {
    vm.reference = Reference{};
    return Status::ok();
  }
  TryResult<Done> done = environment_initialize_binding_try(agent, reference_environment(r), reference_name(r), value);
  if (done.kind() == TryResult<Done>::Kind::Thrown) fatal_unreachable();
  if (done.kind() == TryResult<Done>::Kind::CannotAnswer) {
    Completion<void> full = vm_park_and_run(vm, agent, [&] {
      return environment_initialize_binding(agent, reference_environment(r), reference_name(r), value);
    });
    if (full.is_throw()) fatal_unreachable();
  }
  vm.reference = Reference{};
  return Status::ok();
}

void op_push_reference(Vm& vm) {
  if (vm.reference.is_none()) panic_empty_reference();
  vm.reference_stack.push_back(vm.reference);
  vm.reference = Reference{};
}

void op_pop_reference(Vm& vm) {
  if (vm.reference_stack.empty()) engine_fatal("assertion failed: the reference stack is not empty");
  vm.reference = vm.reference_stack.back();
  vm.reference_stack.pop_back();
}

}  // namespace kelvo
