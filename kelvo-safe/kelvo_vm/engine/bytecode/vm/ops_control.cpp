// Control-flow and exception instructions that leave the loop: the switch
// dispatch, throws, handler installation, stack truncation and `Debug`.
#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/verifier.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"

namespace kelvo {

// Finds the jump target for a switch value and leaves ip alone; an empty optional means that no
// case matched and the caller decides where to go on.
std::optional<std::uint32_t> op_jump_to_case(Agent& agent, Vm& vm, ScopedIndex executable, std::uint16_t slot,
                                             std::uint16_t table) {
  Value v = vm_slot(vm, slot);
  const ExecutableRecord& exe = vm_executable(agent, executable);
  // An executable without switch tables counts as having zero, so the bounds check stops before
  // the pointer is dereferenced.
  std::size_t count = exe.switch_tables ? exe.switch_tables->size() : 0;
  if (table >= count) [[unlikely]] panic_index_out_of_bounds("switch table", table, count);
  const SwitchTable& t = (*exe.switch_tables)[table];
  if (v.tag() == Tag::Integer && t.dense) {
    // Dense tables cover integers only: a miss falls through without trying
    // the sparse entries.
    std::int64_t d = v.int_payload() - t.minimum;
    // With a minimum of 5 and three entries, the value 7 gives offset 2 and is looked up, while 4
    // gives -1 and is refused before the unsigned cast. A stored target of 0 marks a gap in the
    // table, so it counts as a miss.
    if (d >= 0 && static_cast<std::uint64_t>(d) < t.dense->size()) {
      std::uint32_t target = (*t.dense)[static_cast<std::size_t>(d)];
      if (target != 0) return target;
    }
    return std::nullopt;
  }
  // Values without the Integer tag come here even when the table has a dense part. Entries are
  // tried in order and the first strict match wins.
  const auto& constants = exe.code->constants;
  for (const CaseEntry& c : t.cases) {
    if (c.constant >= constants.size()) [[unlikely]] {
      panic_index_out_of_bounds("constant pool", c.constant, constants.size());
    }
    Value k = constants[c.constant];
    // An empty constant is a hole rather than a language value, so it must not reach the equality
    // test.
    if (k.is_empty()) continue;
    if (is_strictly_equal(agent.heap, k, v)) return c.target;
  }
  return std::nullopt;
}

Status op_throw(Vm& vm) {
  if (vm.result.is_empty()) [[unlikely]] panic_empty_result();
  // The exchange moves the thrown value out and leaves the result register empty for whichever
  // handler runs next.
  return Status::raise(std::exchange(vm.result, Value()));
}

// Builds an error of the given kind from the string in the result register and raises it.
Status op_throw_error(Agent& agent, Vm& vm, std::uint16_t kind) {
  Value message = std::exchange(vm.result, Value());
  if (!message.is_string()) [[unlikely]] fatal_unreachable("ThrowError message is not a string");
  ErrorKind k;
  if (kind == 0xFFFF) {
    k = ErrorKind::SyntaxError;
  } else if (kind <= 7) {
    // The cast ties the operand values 0 to 7 to the order of the ErrorKind enumerators, so
    // reordering them changes which error existing bytecode throws.
    k = static_cast<ErrorKind>(kind);
  } else [[unlikely]] {
    fatal_unreachable("ThrowError kind " + std::to_string(kind));
  }
  BaseIndex<ErrorRecord> h = agent.heap.push(error_record_in_running_realm(agent, k, message));
  return Status::raise(Value::heap(Tag::Error, h.raw()));
}

// On success the object stays in the result register for the next instruction. Otherwise the
// constant at index message becomes the text of a TypeError.
Status op_verify_is_object(Agent& agent, Vm& vm, ScopedIndex executable, std::uint16_t message) {
  if (vm.result.is_empty()) [[unlikely]] panic_empty_result();
  if (vm.result.is_object()) return Status::ok();
  Value text = vm_constant(agent, executable, message);
  if (!text.is_string()) [[unlikely]] engine_fatal("Invalid identifier index: Value was not a String");
  BaseIndex<ErrorRecord> h = agent.heap.push(error_record_in_running_realm(agent, ErrorKind::TypeError, text));
  return Status::raise(Value::heap(Tag::Error, h.raw()));
}

Status op_push_exception_jump_target(Agent& agent, Vm& vm, std::uint32_t target) {
  // A VM whose handler stack has no storage yet takes over a pooled buffer instead of allocating
  // one. The clear drops leftover entries but keeps the capacity, which is what the reuse is for.
  if (vm.exception_handler_stack.capacity() == 0 && !agent.pools.handler_buffers.empty()) {
    vm.exception_handler_stack = std::move(agent.pools.handler_buffers.back());
    agent.pools.handler_buffers.pop_back();
    vm.exception_handler_stack.clear();
  }
  vm_push_catch_entry(agent, vm, target);
  return Status::ok();
}

Status op_pop_exception_jump_target(Vm& vm) {
  // Popping an empty vector is undefined behaviour, so unbalanced handler instructions stop the
  // engine here.
  if (vm.exception_handler_stack.empty()) [[unlikely]] fatal_unreachable("no exception handler to pop");
  vm.exception_handler_stack.pop_back();
  return Status::ok();
}

Status op_truncate_stack(Vm& vm, std::uint16_t length) {
  // The length counts from the frame base: with base 10 and length 3 the stack is cut to 13
  // values, and what lies below the base is untouched.
  vm.stack.truncate(vm.frame_base + length);
  return Status::ok();
}

Status op_debug(Agent& agent, Vm& vm) {
  // The tracing test comes first so that the state is formatted only when someone will see it.
  if (vm_tracing(agent)) vm_trace(agent, "Debug: " + vm_debug_format(agent, vm) + "\n");
  return Status::ok();
}

}  // namespace kelvo
