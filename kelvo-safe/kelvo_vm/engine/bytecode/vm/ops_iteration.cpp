// The iteration instructions: the general path of for-of, for-await-of,
// for-in, spread, array destructuring, yield* and parameter binding over the
// records of the iterator stack (iterators.h). The loop finishes the cheap
// cases itself (vm_loop.inc); every case here gives the same outcome.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/async_generator_objects/async_generator_abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_resolving_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/iterators.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_iteration.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// Carries out the iteration opcodes against the record on top of the Vm's iterator stack.
// op_iteration picks the case; most cases first look for an answer that needs no script call and
// otherwise hand a lambda to vm_park_and_run, inside which the machine is reached through
// vm_parked. Instructions pass values to one another in vm.result, so a Get that pushes a record
// has to come before the steps, and the pop last. The end of an iteration shows as a jump to the
// instruction's target, a failure as Status::raise, and a suspension as Status::Await.
Object as_object(Value v) { return Object::make(v.tag(), v.handle()); }

// A taken jump of an iteration instruction, with its trace line.
Status jump(Agent& agent, Vm& vm, std::uint32_t target, std::string_view event) {
  // The target is an absolute position in the instruction stream: it replaces ip and is not added
  // to it.
  vm.ip = target;
  if (vm_tracing(agent)) vm_trace_jump(agent, event, target);
  return Status::ok();
}

// The top record's step without parking, as far as it can be answered. The
// tools' runs that decline every hot path take the general step instead.
TryResult<std::optional<Value>> try_step(Agent& agent, VmIteratorRecord& record) {
  using R = TryResult<std::optional<Value>>;
  // Declining is decided before anything is charged or advanced, so the general step starts from
  // an untouched record.
  if (agent.vm_counters != nullptr && agent.vm_counters->decline_hot_paths) return R::cannot_answer();
  switch (record.kind) {
    case VmIteratorRecord::ArrayValues:
    case VmIteratorRecord::SliceIterator:
    case VmIteratorRecord::EmptySliceIterator: {
      // One unit is charged before the record advances. If the charge yields an error, that error
      // is the outcome and no element has been consumed.
      if (std::optional<Value> error = vm_charge_iterator_step(agent)) return R::thrown(*error);
      if (record.kind == VmIteratorRecord::SliceIterator) return R::answer(slice_iterator_next(agent, record));
      if (record.kind == VmIteratorRecord::EmptySliceIterator) return R::answer(std::nullopt);
      R r = array_values_try_step(agent, record, true);
      // The general step charges again; give the unit back.
      if (r.kind() == R::Kind::CannotAnswer) ++agent.step_countdown;
      return r;
    }
    case VmIteratorRecord::ObjectProperties:
      return object_properties_try_step(agent, record);
    case VmIteratorRecord::GenericIterator: {
      // The direct step is looked up before the charge. A record without one leaves here
      // uncharged, so nothing has to be given back as in the array case.
      VmDirectStep direct = vm_builtin_iterator_direct_step(agent, record);
      if (direct == nullptr) return R::cannot_answer();
      if (std::optional<Value> error = vm_charge_iterator_step(agent)) return R::thrown(*error);
      return R::answer(direct(agent, Object::make(record.iterator.tag(), record.iterator.handle())));
    }
    default:
      return R::cannot_answer();
  }
}

// Steps the top record for a loop. Three outcomes must stay apart: a throw raises, an empty
// optional means finished, and a present value goes to the result register, even when that value
// is undefined. The parked step is needed only when try_step cannot answer, since it may call a
// script's next method.
Status op_step_value(Agent& agent, Vm& vm, std::uint32_t target) {
  TryResult<std::optional<Value>> quick = try_step(agent, vm_top_iterator(vm));
  IteratorStepOutcome out = std::optional<Value>();
  if (quick.kind() == TryResult<std::optional<Value>>::Kind::Answer) {
    out = quick.value();
  } else if (quick.kind() == TryResult<std::optional<Value>>::Kind::Thrown) {
    return Status::raise(quick.error());
  } else {
    out = vm_park_and_run(vm, agent, [&] { return vm_iterator_step_value_or_mark_done(agent); });
  }
  if (out.is_throw()) return Status::raise(out.error().value);
  if (!out.value()) {
    // The register is emptied on the way out of the loop, so the code at the target does not see a
    // leftover element.
    vm.result = Value();
    return jump(agent, vm, target, "Iterator finished, jumping to ");
  }
  vm.result = *out.value();
  return Status::ok();
}

// The step for places that want a value even after the end, such as array destructuring and
// parameter binding. Exhaustion gives undefined instead of a jump: over the arguments (1, 2),
// three steps give 1, 2 and undefined.
Status op_step_value_or_undefined(Agent& agent, Vm& vm) {
  VmIteratorRecord& record = vm_top_iterator(vm);
  // An arguments list is not marked done at its end. Its cursor already records that, and another
  // step simply yields undefined again.
  if (record.kind == VmIteratorRecord::SliceIterator) {
    if (std::optional<Value> error = vm_charge_iterator_step(agent)) return Status::raise(*error);
    std::optional<Value> v = slice_iterator_next(agent, record);
    vm.result = v ? *v : Value::undefined();
    return Status::ok();
  }
  if (record.kind == VmIteratorRecord::AsyncFromSyncGenericIterator) fatal_unreachable();
  IteratorStepOutcome out = std::optional<Value>();
  TryResult<std::optional<Value>> quick = try_step(agent, record);
  if (quick.kind() == TryResult<std::optional<Value>>::Kind::Answer) {
    out = quick.value();
  } else if (quick.kind() == TryResult<std::optional<Value>>::Kind::Thrown) {
    out = Thrown{quick.error()};
  } else {
    out = vm_park_and_run(vm, agent, [&] { return vm_iterator_step_value(agent); });
  }
  // Both a throw and the normal end mark the record done, and this happens before the raise. A
  // later step or close of the same pattern then finds a finished record and does not call into
  // the iterator again. The mark goes through the stack and not through `record`, which was taken
  // before the machine was parked.
  if (out.is_throw() || !out.value()) vm_iterator_mark_done(vm.iterator_stack);
  if (out.is_throw()) return Status::raise(out.error().value);
  vm.result = out.value() ? *out.value() : Value::undefined();
  return Status::ok();
}

// The remaining-length hint of a record: what is left of an argument list or
// an array, nothing known for the others.
std::uint64_t remaining_hint(Agent& agent, const VmIteratorRecord& record) {
  switch (record.kind) {
    case VmIteratorRecord::SliceIterator: {
      const ScopedCollection& c = agent.scoped_collections.at(record.index);
      const ScopedArgumentsList* list = std::get_if<ScopedArgumentsList>(&c);
      // The comparison comes before the subtraction because both sides are unsigned: a cursor of 5
      // over 3 values gives 0 here, where 3 - 5 would wrap to a huge hint. Any other kind of
      // collection gives 0 as well.
      return list == nullptr || list->cursor >= list->values.size() ? 0 : list->values.size() - list->cursor;
    }
    case VmIteratorRecord::ArrayValues: {
      std::uint32_t length = agent.heap.get(BaseIndex<ArrayRecord>::from_raw(record.iterator.handle())).elements.length;
      // The hint only sizes the new array, so it is capped at 1048576 elements: a length of 10 at
      // index 4 gives 6, while a huge sparse length does not ask for storage to match. A wrong
      // hint is harmless to the result, as the loop stops at the iterator's own end.
      return length > record.index ? std::min<std::uint64_t>(length - record.index, 1u << 20) : 0;
    }
    case VmIteratorRecord::AsyncFromSyncGenericIterator:
      fatal_unreachable();
    default:
      return 0;
  }
}

}  // namespace

// Drains the top record into a new array. Must be called with the machine parked, as it finds the
// record through vm_parked. On return the record is marked done, whether the array could not be
// made, a step threw, or the iterator ran out.
Completion<Value> vm_iterator_rest_into_array(Agent& agent) {
  Vm& parked = vm_parked(agent);
  std::uint64_t hint = remaining_hint(agent, vm_top_iterator(parked));
  Completion<Value> made = array_create(agent, 0, hint);
  if (made.is_throw()) {
    vm_iterator_mark_done(vm_parked(agent).iterator_stack);
    return made;
  }
  RootScope scope(agent);
  // The steps below may run script code and so collect or move on the heap's own schedule; the
  // array is therefore held by a root and read back through it for each element and for the return
  // value.
  RootWord array_root = scoped_root_value_word(agent, made.value());
  std::optional<Value> thrown;
  // n is both the count so far and the next index, so the elements land at 0, 1, 2 without gaps.
  for (std::int64_t n = 0;; ++n) {
    IteratorStepOutcome step = vm_iterator_step_value(agent);
    if (step.is_throw()) {
      thrown = step.error().value;
      break;
    }
    if (!step.value()) break;
    TryResult<SetOutcome> put =
        try_create_data_property(agent, as_object(scoped_value_get(agent, array_root)), PropertyKey::integer(n), *step.value());
    if (put.kind() == TryResult<SetOutcome>::Kind::Thrown) {
      thrown = put.error();
      break;
    }
    // The array is fresh and has not been handed to script code, so defining the next index can
    // neither be refused nor need a script call. Another answer means the engine's state is
    // broken.
    if (put.kind() != TryResult<SetOutcome>::Kind::Answer || put.value().kind != SetOutcome::Kind::Done) fatal_unreachable();
  }
  // A throw leaves the loop by break and not by return, so that this mark is made before the error
  // goes out.
  vm_iterator_mark_done(vm_parked(agent).iterator_stack);
  if (thrown) return Thrown{*thrown};
  return scoped_value_get(agent, array_root);
}

namespace {

// The arguments list of a top `SliceIterator` record, or null.
ScopedArgumentsList* top_arguments_list(Agent& agent, Vm& vm) {
  VmIteratorRecord& record = vm_top_iterator(vm);
  if (record.kind != VmIteratorRecord::SliceIterator) return nullptr;
  ScopedCollection& c = agent.scoped_collections.at_mut(record.index);
  ScopedArgumentsList* list = std::get_if<ScopedArgumentsList>(&c);
  if (list == nullptr) engine_fatal("ScopedArgumentsList used outside of its with_scoped call");
  return list;
}

std::size_t arguments_left(const ScopedArgumentsList& list) {
  return list.cursor >= list.values.size() ? 0 : list.values.size() - list.cursor;
}

}  // namespace

// Only counts; the cursor stays where it is. The limit of 16 is the size of the buffer in
// vm_rest_arguments_hot, so the two must change together, or a count given here may be one that
// function declines.
std::optional<std::size_t> vm_rest_arguments_left(Agent& agent, Vm& vm) {
  const ScopedArgumentsList* list = top_arguments_list(agent, vm);
  if (list == nullptr || arguments_left(*list) > 16) return std::nullopt;
  return arguments_left(*list);
}

// Builds the rest array straight from the arguments, without parking. With 5 arguments and the
// cursor at 2 it copies indices 2 to 4 and moves the cursor to 5. With 17 left it declines and
// leaves the cursor alone, so the general path still sees all of them.
std::optional<Value> vm_rest_arguments_hot(Agent& agent, Vm& vm) {
  ScopedArgumentsList* list = top_arguments_list(agent, vm);
  if (list == nullptr) return std::nullopt;
  std::size_t left = arguments_left(*list);
  if (left > 16) return std::nullopt;
  Value values[16];
  for (std::size_t i = 0; i < left; ++i) values[i] = list->values[list->cursor + i];
  // Moving the cursor to the end consumes the arguments; a further step of this record finds it
  // exhausted.
  list->cursor = static_cast<std::uint32_t>(list->values.size());
  return create_array_from_list(agent, std::span<const Value>(values, left));
}

namespace {

// Whether the instruction after the current one is the Await of for-await
// (or of yield*) on the next call's result.
// Only its opcode byte is read: no operand is needed.
bool await_follows(Agent& agent, ScopedIndex executable, const Vm& vm) {
  const ExecutableRecord& exe = vm_executable(agent, executable);
  // Without an instruction stream, or with one shorter than its padding, the answer is no and the
  // caller uses the promise form.
  if (!exe.instructions || exe.instructions->size() < kInstructionPadding) return false;
  // vm.ip already points past the running instruction, so the byte there is the next opcode. The
  // bounds test must come first.
  return vm.ip < exe.stream_length() && exe.bytes()[vm.ip] == static_cast<std::uint8_t>(Op::Await);
}

}  // namespace

// An empty optional means the opcode is not an iteration instruction, which differs from
// Status::ok.
std::optional<Status> op_iteration(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  switch (insn.op) {
    case Op::BindArguments:
      vm_bind_arguments(agent, vm, insn.a, insn.b);
      return Status::ok();
    case Op::EnumerateObjectProperties: {
      Value v = vm_take_result(vm);
      // Undefined and null must have been dealt with before this instruction: a failed conversion
      // is fatal here and does not become a TypeError.
      Completion<Object> o = to_object(agent, v);
      if (o.is_throw()) fatal_unreachable("for-in enumerates an object-coercible value");
      vm.iterator_stack.push_back(VmIteratorRecord::object_properties(o.value().value()));
      return Status::ok();
    }
    case Op::GetIteratorSync:
    case Op::GetIteratorAsync: {
      Value v = vm_take_result(vm);
      // For an array whose iteration is pristine the record holds the array itself and no iterator
      // object is made. The async form does not qualify, since it has to look for an async
      // iterator method first.
      if (insn.op == Op::GetIteratorSync && array_has_pristine_iteration(agent, v)) {
        vm.iterator_stack.push_back(VmIteratorRecord::with_kind(VmIteratorRecord::ArrayValues, v));
        return Status::ok();
      }
      bool sync = insn.op == Op::GetIteratorSync;
      Completion<void> c = vm_park_and_run(
          vm, agent, [&] { return sync ? vm_get_iterator_sync(agent, v) : vm_get_iterator_async(agent, v); });
      if (c.is_throw()) return Status::raise(c.error().value);
      return Status::ok();
    }
    case Op::IteratorStepValue:
      return op_step_value(agent, vm, insn.target);
    case Op::IteratorStepValueOrUndefined:
      return op_step_value_or_undefined(agent, vm);
    case Op::IteratorCallNextMethod: {
      std::optional<Value> argument;
      // An empty register means next is called with no argument, which is not the same as passing
      // undefined.
      if (!vm.result.is_empty()) argument = vm_take_result(vm);
      if (vm_top_iterator(vm).kind == VmIteratorRecord::ObjectProperties) fatal_unreachable();
      // The argument stays in the result register while parked, so the
      // collector keeps it.
      if (argument) vm.result = *argument;
      // Set inside the parked lambda and read after it, to tell the tail of this case that the
      // generator's request waits without a promise.
      bool direct_waiting = false;
      Completion<Value> out = vm_park_and_run(vm, agent, [&]() -> Completion<Value> {
        Vm& p = vm_parked(agent);
        std::optional<Value> arg;
        if (!p.result.is_empty()) arg = p.result;
        p.result = Value();
        // Charged before next is called, so an error from the charge leaves the iterator where it
        // was.
        if (std::optional<Value> error = vm_charge_iterator_step(agent)) return Thrown{*error};
        VmIteratorRecord& r = vm_top_iterator(p);
        switch (r.kind) {
          case VmIteratorRecord::GenericIterator:
            // The intrinsic next of a generator, without the call.
            if (vm_iterator_is_direct_generator(agent, r)) {
              GeneratorOutcome resumed = generator_resume(agent, Object::make(r.iterator.tag(), r.iterator.handle()),
                                                          arg.value_or(Value::undefined()), true);
              if (resumed.kind == GeneratorOutcome::Kind::Thrown) return Thrown{resumed.value};
              return resumed.value;
            }
            if (vm_iterator_is_direct_async_generator(agent, r)) {
              const std::uint32_t generator = r.iterator.handle();
              // A request awaited at once needs no promise while it waits
              // (not while tracing, which shows the Await).
              if (vm_tracing(agent) || !await_follows(agent, executable, p)) {
                return async_generator_next(agent, generator, arg.value_or(Value::undefined()));
              }
              Value answer = async_generator_next_direct(agent, generator, arg.value_or(Value::undefined()));
              // The Await reads the promise's "constructor": unless that is
              // known to be %Promise%, the request gets its promise.
              if (answer.tag() == Tag::AsyncGenerator && !promise_fresh_resolves_to_itself(agent)) {
                answer = async_generator_direct_promise(agent, answer.handle());
              }
              // An AsyncGenerator tag on the answer marks a request still waiting. If the request
              // was given a promise just above, the tag differs, the flag stays false, and the
              // Await instruction runs as usual on that promise.
              direct_waiting = answer.tag() == Tag::AsyncGenerator;
              return answer;
            }
            // The empty list and the list of one are kept apart because a script's next can see
            // the difference in arguments.length.
            if (!arg) return call_function(agent, r.next_method, r.iterator, {});
            else {
              Value args[1] = {*arg};
              return call_function(agent, r.next_method, r.iterator, ArgumentsList(args, 1));
            }
          case VmIteratorRecord::AsyncFromSyncGenericIterator:
            return async_from_sync_next(agent, arg);
          // A next that cannot be called is reported when it is called, not when the iterator was
          // obtained.
          case VmIteratorRecord::InvalidIterator:
            return Thrown{throw_not_a_function_error(agent)};
          case VmIteratorRecord::ArrayValues: {
            // These records have no result object of their own, so one is made: value 7 becomes {
            // value: 7, done: false }, and the end becomes { value: undefined, done: true }.
            QW_TRY(v, array_values_step(agent));
            return create_iter_result_object(agent, agent_current_realm(agent), v ? *v : Value::undefined(), !v);
          }
          case VmIteratorRecord::SliceIterator: {
            std::optional<Value> v = slice_iterator_next(agent, r);
            return create_iter_result_object(agent, agent_current_realm(agent), v ? *v : Value::undefined(), !v);
          }
          case VmIteratorRecord::EmptySliceIterator:
            return create_iter_result_object(agent, agent_current_realm(agent), Value::undefined(), true);
          default:
            fatal_unreachable();
        }
      });
      if (out.is_throw()) return Status::raise(out.error().value);
      vm.result = out.value();
      if (direct_waiting) {
        // The waiting direct request: the Await that follows is taken here.
        vm.ip += 1 + kOperandSize[static_cast<std::uint8_t>(Op::Await)];
        return Status{Status::Await, Value()};
      }
      return Status::ok();
    }
    // While not done, the result object stays in the register for the IteratorValue that follows.
    // Once done, the register takes the object's value and control jumps to the target.
    case Op::IteratorComplete: {
      if (vm.result.is_empty()) engine_fatal("No iterator result object");
      if (!vm.result.is_object()) return Status::raise(type_error(agent, "Iterator returned a non-object result"));
      // A result made by the engine and untouched since is read from its
      // two slots. One whose "done" and "value" are data properties (most
      // are) is read without parking; the reads cannot be observed, so the
      // full form below may repeat them.
      if (std::optional<IterResultFields> fields = iter_result_fields(agent.heap, vm.result)) {
        if (!to_boolean(agent.heap, fields->done)) return Status::ok();
        vm.result = fields->value;
        return jump(agent, vm, insn.target, "IteratorComplete returned true, jumping to ");
      }
      if (std::optional<Value> d = get_without_user_code(agent, as_object(vm.result), kIterResultDoneKey)) {
        if (!to_boolean(agent.heap, *d)) return Status::ok();
        if (std::optional<Value> value = get_without_user_code(agent, as_object(vm.result), kIterResultValueKey)) {
          vm.result = *value;
          return jump(agent, vm, insn.target, "IteratorComplete returned true, jumping to ");
        }
      }
      // The result object stays in the register (rooted) while parked.
      Completion<bool> done = vm_park_and_run(vm, agent, [&]() -> Completion<bool> {
        Vm& p = vm_parked(agent);
        QW_TRY(d, get_through_key_cache(agent, as_object(p.result), kIterResultDoneKey));
        // "done" is read first and "value" only when done is true, an order that getters on the
        // result object can observe.
        if (!to_boolean(agent.heap, d)) return false;
        QW_TRY(value, get_through_key_cache(agent, as_object(vm_parked(agent).result), kIterResultValueKey));
        vm_parked(agent).result = value;
        return true;
      });
      if (done.is_throw()) return Status::raise(done.error().value);
      if (!done.value()) return Status::ok();
      return jump(agent, vm, insn.target, "IteratorComplete returned true, jumping to ");
    }
    // Reads only "value". That the register holds an object was established by IteratorComplete,
    // so anything else is fatal here and not a TypeError.
    case Op::IteratorValue: {
      if (vm.result.is_empty()) engine_fatal("No iterator result object");
      if (!vm.result.is_object()) fatal_unreachable("IteratorValue follows IteratorComplete");
      if (std::optional<IterResultFields> fields = iter_result_fields(agent.heap, vm.result)) {
        vm.result = fields->value;
        return Status::ok();
      }
      if (std::optional<Value> value = get_without_user_code(agent, as_object(vm.result), kIterResultValueKey)) {
        vm.result = *value;
        return Status::ok();
      }
      Completion<Value> value = vm_park_and_run(vm, agent, [&] {
        return get_through_key_cache(agent, as_object(vm_parked(agent).result), kIterResultValueKey);
      });
      if (value.is_throw()) return Status::raise(value.error().value);
      vm.result = value.value();
      return Status::ok();
    }
    case Op::IteratorThrow: {
      if (vm.result.is_empty()) engine_fatal("IteratorThrow with no error");
      Value received = vm_take_result(vm);
      IteratorStepOutcome out = vm_park_and_run(vm, agent, [&] { return vm_iterator_throw(agent, received); });
      if (out.is_throw()) return Status::raise(out.error().value);
      // An empty outcome means the iterator has no throw method, and the code at the target deals
      // with that. The received error was taken out of the register above.
      if (!out.value()) return jump(agent, vm, insn.target, "No iterator throw method found, jumping to ");
      vm.result = *out.value();
      return Status::ok();
    }
    case Op::IteratorReturn: {
      if (vm.result.is_empty()) engine_fatal("IteratorReturn with no received value");
      // The received value stays in the register (rooted) while parked.
      IteratorStepOutcome out = vm_park_and_run(vm, agent, [&] { return vm_iterator_return(agent, vm_parked(agent).result); });
      if (out.is_throw()) return Status::raise(out.error().value);
      // Unlike the IteratorThrow case, the received value was not taken from the register, and
      // this path does not overwrite it before the jump.
      if (!out.value()) return jump(agent, vm, insn.target, "No iterator return method found, jumping to ");
      vm.result = *out.value();
      return Status::ok();
    }
    case Op::IteratorRestIntoArray: {
      if (std::optional<Value> rest = vm_rest_arguments_hot(agent, vm)) {
        vm.result = *rest;
        return Status::ok();
      }
      Completion<Value> array = vm_park_and_run(vm, agent, [&] { return vm_iterator_rest_into_array(agent); });
      if (array.is_throw()) return Status::raise(array.error().value);
      vm.result = array.value();
      return Status::ok();
    }
    case Op::IteratorClose:
    case Op::IteratorCloseWithError:
    case Op::AsyncIteratorClose:
    case Op::AsyncIteratorCloseWithError:
      return vm_iterator_close_instruction(agent, vm, insn.op);
    // Drops the record without calling the iterator's return method; closing is a separate
    // instruction.
    case Op::IteratorPop:
      if (vm.iterator_stack.empty()) engine_fatal("Iterator stack is empty");
      vm.iterator_stack.pop_back();
      return Status::ok();
    default:
      return std::nullopt;
  }
}

// Copies arguments into consecutive slots: first 2 and count 3 address slots 2, 3 and 4. With two
// arguments left, slot 4 keeps what it held. The cursor advances with the copies, so a later step
// goes on with the next argument. With no arguments record on top, nothing happens.
void vm_bind_arguments(Agent& agent, Vm& vm, std::uint16_t first, std::uint16_t count) {
  if (vm.iterator_stack.empty() || vm.iterator_stack.back().kind != VmIteratorRecord::SliceIterator) return;
  const VmIteratorRecord& record = vm.iterator_stack.back();
  // The counter is 32 bits wide, so a range that ends past 65535 does not wrap.
  for (std::uint32_t s = first; s < std::uint32_t(first) + count; ++s) {
    std::optional<Value> v = slice_iterator_next(agent, record);
    if (!v) return;
    vm_slot(vm, s) = *v;
  }
}

// Closes the top record for the four close opcodes. The variants differ in whether an error is
// already pending, and in whether the outcome of `return` has to be awaited.
Status vm_iterator_close_instruction(Agent& agent, Vm& vm, Op op) {
  const VmIteratorRecord& record = vm_top_iterator(vm);
  const bool async = op == Op::AsyncIteratorClose || op == Op::AsyncIteratorCloseWithError;
  const bool with_error = op == Op::IteratorCloseWithError || op == Op::AsyncIteratorCloseWithError;
  // Added to ip on the exits that complete with nothing to await, which passes over the
  // instructions meant for the awaited result. The sync opcodes have none, so theirs is 0.
  const std::uint64_t skip = op == Op::AsyncIteratorClose ? 4 : op == Op::AsyncIteratorCloseWithError ? 2 : 0;
  if (!vm_iterator_may_have_return(agent, record)) {
    vm.ip += skip;
    return Status::ok();
  }
  // A close passes no argument to `return`, unlike the IteratorReturn instruction, which forwards
  // the received value.
  IteratorStepOutcome out = vm_park_and_run(vm, agent, [&] { return vm_iterator_return(agent, std::nullopt); });
  if (with_error) {
    // The pending throw wins over whatever `return` did.
    if (!async || out.is_throw() || !out.value()) {
      vm.ip += skip;
      return Status::ok();
    }
    // The pending error moves from the register to the stack for the length of the await, and the
    // register takes the outcome of `return`. This path also pushes a handler entry, which the
    // skipping exits above do not, so the code resumed after the await has to account for both.
    Value pending = vm_take_result(vm);
    vm.stack.push_back(pending);
    vm.result = *out.value();
    vm.exception_handler_stack.push_back(ExceptionHandlerEntry{});
  } else {
    // With no error pending, a throw from `return` is the outcome of the close.
    if (out.is_throw()) return Status::raise(out.error().value);
    if (!out.value()) {
      vm.ip += skip;
      return Status::ok();
    }
    if (!async) {
      // The sync form can check at once that `return` gave an object. The async form still holds
      // an unawaited value at this point, so it makes no such check here.
      if (!out.value()->is_object()) return Status::raise(type_error(agent, "iterator.return() returned a non-object value"));
      return Status::ok();
    }
    // Saves the register across the await. An empty register is stored as undefined, so the stack
    // holds a real value.
    vm.stack.push_back(vm.result.is_empty() ? Value::undefined() : vm.result);
    vm.result = *out.value();
  }
  // The function awaits the result of `return`.
  Value awaited = vm_take_result(vm);
  // Turning the value into a promise can run script code, such as a getter for "constructor",
  // hence the parking.
  Completion<Value> promise = vm_park_and_run(vm, agent, [&] { return promise_resolve_intrinsic(agent, awaited); });
  if (promise.is_throw()) return Status::raise(promise.error().value);
  vm.result = promise.value();
  // The promise to wait for is in vm.result; the value inside the Status stays empty.
  return Status{Status::Await, Value()};
}

}  // namespace kelvo
