// Destructuring groups: a begin instruction runs the whole pattern, reading
// its element instructions itself at the `Vm`'s `ip` (which ends past the
// group), so the main loop never dispatches them. Object patterns read
// properties through the no-script [[Get]] first; array patterns take values
// from the iterator on top of the iterator stack.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/spread.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/executable_reads.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/iterators.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_iteration.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// Runs one destructuring pattern from its begin instruction to the instruction that ends it.
// op_binding_pattern builds a Pattern, which every helper shares, and hands it to the object or
// array runner; each runner loops over read_instruction until a finish, a rest element or a throw.
// Values come from read_property or next_value and leave through the reference register, a `Vm`
// slot, or run_nested, which calls back into the runners. Work that may run script goes through
// vm_park_and_run, so values needed afterwards are held in roots or on the reference stack.
Object as_object(Value v) { return Object::make(v.tag(), v.handle()); }

// What one whole group shares, nested patterns included: they are run with the same Pattern, so
// the mode and the environment chosen at the outermost begin instruction hold at every depth.
struct Pattern {
  Agent& agent;
  Vm& vm;
  ScopedIndex executable;
  // True when targets are declared bindings to initialise, false when they are assigned through
  // PutValue. While it is false, `environment` keeps its default index and resolve returns before
  // reading it.
  bool initialise = false;
  ScopedIndex environment;  // the captured environment when initialising
};

// The next instruction of the group; `ip` moves past it.
Insn read_instruction(Pattern& p) {
  // The record is looked up again through its scoped index for each instruction, so no reference
  // to it is held while an element runs script.
  const ExecutableRecord& exe = vm_executable(p.agent, p.executable);
  Insn in = decode_instruction(exe.bytes(), exe.stream_length(), static_cast<std::uint32_t>(p.vm.ip));
  if (vm_tracing(p.agent)) vm_trace_instruction(p.agent, in.op);
  // Moved before the element is acted on: a get-value instruction relies on this, since run_nested
  // reads the following instruction as the nested begin.
  p.vm.ip = in.next();
  return in;
}


// ResolveBinding of the identifier into the reference register.
Status resolve(Pattern& p, std::uint16_t identifier) {
  Value name = executable_constant_string(p.agent, p.executable, identifier);
  // An assignment pattern resolves as ordinary code does; only the initialising form below starts
  // from the captured environment.
  if (!p.initialise) return vm_resolve_binding(p.agent, p.vm, name, CacheHandle());
  EnvironmentHandle env = scoped_environment_get(p.agent, p.environment);
  bool strict = agent_running_code_state(p.agent).strict;
  // An empty answer means the lookup could not be settled here, and the full resolution is then
  // run with the `Vm` parked.
  if (std::optional<Reference> quick = resolve_binding_from(p.agent, env, name, CacheHandle(), strict)) {
    p.vm.reference = *quick;
    return Status::ok();
  }
  Completion<Reference> full =
      vm_park_and_run(p.vm, p.agent, [&] { return resolve_binding_full(p.agent, env, name, CacheHandle(), strict); });
  if (full.is_throw()) return Status::raise(full.error().value);
  p.vm.reference = full.value();
  return Status::ok();
}

// Binds the value through the reference register: initialisation of a
// declared binding, or PutValue.
Status bind_value(Pattern& p, Value value) {
  // Neither call below is handed the value: both get only the agent and the `Vm`, so it has to be
  // in the result register first.
  p.vm.result = value;
  if (p.initialise) {
    // A declared name must have resolved to an environment binding. Any other kind of reference
    // means the instructions and the mode disagree, which is fatal and not a script error.
    if (!reference_is(p.vm.reference, ReferenceVariant::Variable)) {
      fatal_unreachable("a pattern's initialised target is an environment binding");
    }
    return op_initialize_referenced_binding(p.agent, p.vm);
  }
  return vm_put_value(p.agent, p.vm, CacheHandle());
}

// Resolves, then binds (the order of array patterns).
Status resolve_and_bind(Pattern& p, std::uint16_t identifier, Value value) {
  RootScope scope(p.agent);
  // Resolving may run script and so collect; the value is rooted first and read back from the root
  // for the binding, because the `value` parameter may be stale by then.
  RootWord value_root = scoped_root_value_word(p.agent, value);
  Status s = resolve(p, identifier);
  if (s.is_thrown()) return s;
  return bind_value(p, scoped_value_get(p.agent, value_root));
}

// [[Get]](source, key): the no-script form, else the full one parked.
Completion<Value> read_property(Pattern& p, RootWord source, PropertyKey key) {
  Object o = as_object(scoped_value_get(p.agent, source));
  TryResult<TryGetResult> quick = object_try_get(p.agent, o, key);
  // Only a plain value is taken from the quick read. Any other answer, such as one that would need
  // a getter call, falls through to the full read.
  if (quick.kind() == TryResult<TryGetResult>::Kind::Answer && quick.value().kind == TryGetResult::Kind::Value) {
    Value v = quick.value().value;
    // The empty marker is internal and must not reach a binding, so it is turned into undefined.
    return v.is_empty() ? Value::undefined() : v;
  }
  if (quick.kind() == TryResult<TryGetResult>::Kind::Thrown) return Thrown{quick.error()};
  return vm_park_and_run(p.vm, p.agent, [&] { return get(p.agent, o, key); });
}

// Declared ahead because run_nested calls both and both call run_nested. Each level of nesting in
// the pattern is a level of native recursion.
Status run_object_pattern(Pattern& p, Value source);
Status run_array_pattern(Pattern& p);

// The nested pattern after a get-value instruction, on `value`.
Status run_nested(Pattern& p, Value value) {
  // The operands of a nested begin are not looked at: its mode and environment come from `p`,
  // unlike the outermost begin, whose flag op_binding_pattern decodes.
  Insn begin = read_instruction(p);
  if (begin.op == Op::BeginSimpleObjectBindingPattern) {
    // Undefined and null have no object form, so `{a: {b}}` over `{a: null}` throws here, before
    // any instruction inside the inner pattern is read.
    Completion<Object> o = to_object(p.agent, value);
    if (o.is_throw()) return Status::raise(o.error().value);
    return run_object_pattern(p, o.value().value());
  }
  if (begin.op != Op::BeginSimpleArrayBindingPattern) fatal_unreachable("a nested pattern starts with its begin instruction");
  // Taken before the push so that the check after the run can tell that exactly one record, this
  // pattern's own, is on top. Popping with any other height would drop an outer pattern's
  // iterator.
  const std::size_t height = p.vm.iterator_stack.size();
  if (array_has_pristine_iteration(p.agent, value)) {
    // No iterator method is called on this branch: the value itself becomes the record, and
    // next_value can then step it without parking.
    p.vm.iterator_stack.push_back(VmIteratorRecord::with_kind(VmIteratorRecord::ArrayValues, value));
  } else {
    Completion<void> got = vm_park_and_run(p.vm, p.agent, [&] { return vm_get_iterator_sync(p.agent, value); });
    if (got.is_throw()) return Status::raise(got.error().value);
  }
  Status s = run_array_pattern(p);
  // The nested record is released whether the pattern finished or threw.
  if (p.vm.iterator_stack.size() != height + 1) fatal_unreachable("a nested pattern keeps its iterator on top");
  p.vm.iterator_stack.pop_back();
  return s;
}

// The key an element instruction of an object pattern reads (none for the
// rest and the finish).
std::optional<PropertyKey> element_key(Pattern& p, const Insn& in) {
  // The operand holding the key depends on the instruction. In the plain bind one constant, `a`,
  // is both key and target name, as in `{x}`. The named and slot forms keep the target in `a` and
  // the key in `b`, as in `{x: y}`. A get-value has no target, so its key is in `a`.
  switch (in.op) {
    case Op::BindingPatternBind:
      return PropertyKey::from_value_unchecked(executable_constant_string(p.agent, p.executable, in.a));
    case Op::BindingPatternBindNamed:
    case Op::BindingPatternBindToIndex: return executable_constant_property_key(p.agent, p.executable, in.b);
    case Op::BindingPatternGetValueNamed: return executable_constant_property_key(p.agent, p.executable, in.a);
    default: return std::nullopt;
  }
}

// The keys a rest element leaves out: those the pattern's own elements from
// `start` read, found again from their instructions (nested patterns are
// stepped over), so that a pattern without a rest keeps no key set.
std::uint32_t excluded_keys(Pattern& p, std::uint32_t start, std::uint32_t rest) {
  // The set lives in the scoped collections and is passed on by index, so it stays reachable while
  // the copy runs script.
  const std::uint32_t excluded = scoped_collection_push_key_set(p.agent, PropertyKeySet{});
  std::uint32_t depth = 0;
  // Scans with its own offset and leaves the `Vm`'s `ip` alone. The range stops before the rest
  // instruction itself: for `{a, b: c, ...r}` the two elements ahead of it give the keys `a` and
  // `b`, not the target name `c`.
  for (std::uint32_t at = start; at < rest;) {
    const ExecutableRecord& exe = vm_executable(p.agent, p.executable);
    const Insn in = decode_instruction(exe.bytes(), exe.stream_length(), at);
    at = in.next();
    if (in.op == Op::BeginSimpleObjectBindingPattern || in.op == Op::BeginSimpleArrayBindingPattern) {
      ++depth;
    } else if (in.op == Op::FinishBindingPattern) {
      --depth;
    } else if (depth == 0) {
      if (std::optional<PropertyKey> key = element_key(p, in)) scoped_key_set_insert(p.agent, excluded, *key);
    }
  }
  return excluded;
}

// Expects `source` to be an object already; both callers convert it first. The source is rooted
// once and read back from the root for each element, since any element may run script. Elements
// before a throw stay bound.
Status run_object_pattern(Pattern& p, Value source) {
  Agent& agent = p.agent;
  RootScope scope(agent);
  RootWord root = scoped_root_value_word(agent, source);
  // The offset of the first element, just past the begin instruction. It is kept only so that a
  // rest element can find the earlier keys again.
  const std::uint32_t start = static_cast<std::uint32_t>(p.vm.ip);
  for (;;) {
    const std::uint32_t at = static_cast<std::uint32_t>(p.vm.ip);
    Insn in = read_instruction(p);
    switch (in.op) {
      case Op::BindingPatternBind:
      case Op::BindingPatternBindNamed: {
        PropertyKey key = *element_key(p, in);
        // The target is resolved before the property is read, the reverse of array patterns.
        // Script can observe this order, for instance through a getter on the source.
        Status s = resolve(p, in.a);
        if (s.is_thrown()) return s;
        // The reference waits on the reference stack (rooted) while the
        // value is read.
        op_push_reference(p.vm);
        Completion<Value> v = read_property(p, root, key);
        // Popped before the throw is looked at, so the reference stack is level on both paths and
        // the register again holds this element's target, which the read may have replaced.
        op_pop_reference(p.vm);
        if (v.is_throw()) return Status::raise(v.error().value);
        s = bind_value(p, v.value());
        if (s.is_thrown()) return s;
        break;
      }
      case Op::BindingPatternBindToIndex:
      case Op::BindingPatternGetValueNamed: {
        bool to_slot = in.op == Op::BindingPatternBindToIndex;
        PropertyKey key = *element_key(p, in);
        Completion<Value> v = read_property(p, root, key);
        if (v.is_throw()) return Status::raise(v.error().value);
        if (to_slot) {
          // A slot needs no reference, so nothing is resolved and the result register is left as
          // it was.
          vm_slot(p.vm, in.a) = v.value();
          break;
        }
        Status s = run_nested(p, v.value());
        if (s.is_thrown()) return s;
        break;
      }
      case Op::BindingPatternBindRest:
      case Op::BindingPatternBindRestToIndex: {
        bool to_slot = in.op == Op::BindingPatternBindRestToIndex;
        // `at` is the offset of the rest instruction, read before `ip` moved past it.
        const std::uint32_t excluded = excluded_keys(p, start, at);
        if (!to_slot) {
          // As with the other elements, the target is resolved before the source is read. The slot
          // form has no reference, so the push here and the pop after the copy are both skipped
          // for it.
          Status s = resolve(p, in.a);
          if (s.is_thrown()) return s;
          op_push_reference(p.vm);
        }
        Completion<Object> rest = vm_park_and_run(p.vm, agent, [&] {
          return copy_data_properties_excluding(agent, as_object(scoped_value_get(agent, root)), excluded);
        });
        if (!to_slot) op_pop_reference(p.vm);
        if (rest.is_throw()) return Status::raise(rest.error().value);
        if (to_slot) {
          vm_slot(p.vm, in.a) = rest.value().value();
          // A rest is the last element, so the pattern ends here without a finish instruction
          // being read.
          return Status::ok();
        }
        return bind_value(p, rest.value().value());
      }
      case Op::FinishBindingPattern:
        return Status::ok();
      case Op::Debug:
        (void)op_debug(agent, p.vm);
        break;
      default:
        fatal_unreachable("an instruction of an object pattern");
    }
  }
}

// The next value of the pattern's iterator; none once it is exhausted (the
// record is then marked done, as after a throw).
Completion<std::optional<Value>> next_value(Pattern& p) {
  VmIteratorRecord& record = vm_top_iterator(p.vm);
  switch (record.kind) {
    case VmIteratorRecord::ArrayValues:
    case VmIteratorRecord::SliceIterator:
    case VmIteratorRecord::EmptySliceIterator: {
      // Starts as "cannot answer"; the three kinds handled here can be stepped without script.
      // Whatever does not end in an answer leaves the switch for the parked step below.
      TryResult<std::optional<Value>> quick = TryResult<std::optional<Value>>::cannot_answer();
      if (record.kind == VmIteratorRecord::ArrayValues) quick = array_values_try_step(p.agent, record, false);
      else if (record.kind == VmIteratorRecord::SliceIterator) quick = TryResult<std::optional<Value>>::answer(slice_iterator_next(p.agent, record));
      else quick = TryResult<std::optional<Value>>::answer(std::nullopt);
      if (quick.kind() != TryResult<std::optional<Value>>::Kind::Answer) break;
      if (std::optional<Value> error = vm_charge_iterator_step(p.agent)) return Thrown{*error};
      if (!quick.value()) vm_iterator_mark_done(p.vm.iterator_stack);
      return quick.value();
    }
    default:
      break;
  }
  IteratorStepOutcome out = vm_park_and_run(p.vm, p.agent, [&] { return vm_iterator_step_value_or_mark_done(p.agent); });
  // Only exhaustion is marked here; a throw is passed on as it came.
  if (!out.is_throw() && !out.value()) vm_iterator_mark_done(p.vm.iterator_stack);
  return out;
}

// Works on the record on top of the iterator stack and leaves it there for whoever pushed it. The
// loop ends at a finish, a rest element or a throw.
Status run_array_pattern(Pattern& p) {
  Agent& agent = p.agent;
  (void)vm_top_iterator(p.vm);
  // Once set, no further step is taken and the remaining elements get undefined. For `[a, b, c]`
  // over `[1]`, a takes 1, b's step finds the end and sets the flag, and c is bound to undefined
  // without a step.
  bool done = false;
  for (;;) {
    Insn in = read_instruction(p);
    switch (in.op) {
      case Op::BindingPatternBind:
      case Op::BindingPatternBindToIndex:
      case Op::BindingPatternSkip:
      case Op::BindingPatternGetValue: {
        Value v = Value::undefined();
        if (!done) {
          Completion<std::optional<Value>> step = next_value(p);
          if (step.is_throw()) return Status::raise(step.error().value);
          if (step.value()) v = *step.value();
          else done = true;
        }
        // A skipped element matches none of the cases below: its value is dropped, but the step
        // above has still been taken, as a hole in a pattern requires.
        Status s = Status::ok();
        if (in.op == Op::BindingPatternBind) s = resolve_and_bind(p, in.a, v);
        else if (in.op == Op::BindingPatternBindToIndex) vm_slot(p.vm, in.a) = v;
        else if (in.op == Op::BindingPatternGetValue) s = run_nested(p, v);
        if (s.is_thrown()) return s;
        break;
      }
      case Op::BindingPatternBindRest:
      case Op::BindingPatternBindRestToIndex:
      case Op::BindingPatternGetRestValue: {
        Value rest;
        if (done) {
          // Asked only while values may remain. An answer, even zero, means the remaining
          // arguments can be collected without stepping the iterator.
          rest = create_array_from_list(agent, {});
        } else if (std::optional<std::size_t> left = vm_rest_arguments_left(agent, p.vm)) {
          // Each argument and the end are charged and counted as the steps
          // would charge them.
          for (std::size_t i = 0; i <= *left; ++i) {
            if (std::optional<Value> stop = vm_charge_iterator_step(agent)) {
              vm_iterator_mark_done(p.vm.iterator_stack);
              return Status::raise(*stop);
            }
          }
          rest = *vm_rest_arguments_hot(agent, p.vm);
        } else {
          Completion<Value> made = vm_park_and_run(p.vm, agent, [&] { return vm_iterator_rest_into_array(agent); });
          if (made.is_throw()) return Status::raise(made.error().value);
          rest = made.value();
        }
        // Each rest form returns at once: collecting the rest has run the iterator to its end, so
        // the closing done at a finish is not needed.
        if (in.op == Op::BindingPatternBindRest) return resolve_and_bind(p, in.a, rest);
        if (in.op == Op::BindingPatternBindRestToIndex) {
          vm_slot(p.vm, in.a) = rest;
          return Status::ok();
        }
        return run_nested(p, rest);
      }
      case Op::FinishBindingPattern: {
        // An exhausted iterator must not be closed, and one that cannot have a return method has
        // nothing to call. Otherwise `[a]` over a longer iterator closes it here after one value.
        if (done || !vm_iterator_may_have_return(agent, vm_top_iterator(p.vm))) return Status::ok();
        IteratorStepOutcome out = vm_park_and_run(p.vm, agent, [&] { return vm_iterator_return(agent, std::nullopt); });
        // Marked before the outcome is examined, so the record counts as done whether the return
        // call succeeded, threw or gave a non-object.
        vm_iterator_mark_done(p.vm.iterator_stack);
        if (out.is_throw()) return Status::raise(out.error().value);
        // An empty answer passes: only a value that is present and not an object is a protocol
        // error.
        if (out.value() && !out.value()->is_object()) {
          return Status::raise(error_from_static_message(agent, ErrorKind::TypeError, "iterator.return() returned a non-object value"));
        }
        return Status::ok();
      }
      case Op::Debug:
        (void)op_debug(agent, p.vm);
        break;
      default:
        fatal_unreachable("an instruction of an array pattern");
    }
  }
}

}  // namespace

// Entry point for both kinds of outermost pattern. An empty answer means the instruction is not a
// begin of either kind and nothing was touched; otherwise the status is that of the whole group.
std::optional<Status> op_binding_pattern(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  switch (insn.op) {
    case Op::BeginSimpleObjectBindingPattern: {
      if (insn.a > 1) fatal_unreachable("an object pattern's environment flag is 0 or 1");
      Value source = vm_take_result(vm);
      // Converted before anything else, so destructuring null or undefined throws even for the
      // empty pattern `{}`.
      Completion<Object> o = to_object(agent, source);
      if (o.is_throw()) return Status::raise(o.error().value);
      Pattern p{agent, vm, executable, insn.a == 1, ScopedIndex{}};
      RootScope scope(agent);
      // Captured once, at the start, so all names of the pattern resolve from the same
      // environment. The scope above keeps its root alive until the runner returns.
      if (p.initialise) p.environment = scoped_root_environment(agent, agent_running_code_state(agent).lexical);
      return run_object_pattern(p, o.value().value());
    }
    case Op::BeginSimpleArrayBindingPattern: {
      // The mode is bit 0 of `b` here, while an object pattern carries it in `a`. The result
      // register is not read: the iterator must already be on the iterator stack.
      Pattern p{agent, vm, executable, (insn.b & 1) != 0, ScopedIndex{}};
      RootScope scope(agent);
      if (p.initialise) p.environment = scoped_root_environment(agent, agent_running_code_state(agent).lexical);
      return run_array_pattern(p);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace kelvo
