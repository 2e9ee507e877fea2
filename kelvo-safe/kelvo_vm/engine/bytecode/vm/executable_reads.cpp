/*
 * Serves the interpreter's reads of a running executable: constants, lookup caches, wide constants
 * and instruction bytes. Each function finds the executable through its scoped index and checks
 * what it reads; a bad index or a constant of the wrong kind stops the engine instead of raising a
 * script exception. Only resolve_binding_with_cache can return a throw, and it builds on the
 * string and cache readers here.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/executable_reads.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/instruction/instruction.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

Value executable_constant_value(Agent& agent, ScopedIndex executable, std::uint32_t index) {
  return vm_constant(agent, executable, index);
}

PropertyKey executable_constant_property_key(Agent& agent, ScopedIndex executable, std::uint32_t index) {
  Value v = vm_constant(agent, executable, index);
  switch (v.tag()) {
    case Tag::String:
    case Tag::SmallString:
    case Tag::Symbol:
    case Tag::Integer:
      // The unchecked conversion relies on the case labels above having admitted only these four
      // tags.
      return PropertyKey::from_value_unchecked(v);
    default:
      fatal_unreachable();
  }
}

Value executable_constant_string(Agent& agent, ScopedIndex executable, std::uint32_t index) {
  Value v = vm_constant(agent, executable, index);
  if (!v.is_string()) engine_fatal("Invalid identifier index: Value was not a String");
  return v;
}

CacheHandle executable_lookup_cache(Agent& agent, ScopedIndex executable, std::uint32_t index) {
  const auto& caches = vm_executable(agent, executable).code->lookup_caches;
  if (index >= caches.size()) [[unlikely]] panic_index_out_of_bounds("lookup caches", index, caches.size());
  return caches[index].cache;
}

void executable_value_item_load(Agent& agent, ScopedIndex executable, Vm& vm, std::uint32_t index) {
  const auto& values = vm_executable(agent, executable).wide_constants;
  if (index >= values.size()) [[unlikely]] panic_index_out_of_bounds("values", index, values.size());
  vm.result = values[index];
}

std::optional<FetchedInstruction> executable_fetch_instruction(Agent& agent, ScopedIndex executable,
                                                               std::uint32_t& position) {
  const ExecutableRecord& exe = vm_executable(agent, executable);
  if (!exe.instructions || exe.instructions->size() < kInstructionPadding) return std::nullopt;
  const std::uint32_t n = exe.stream_length();
  if (position >= n) return std::nullopt;
  const std::uint8_t* bytes = exe.bytes();
  const std::uint8_t op = bytes[position];
  if (op >= kOpcodeCount) engine_fatal("Invalid bytecode instruction");
  const std::uint32_t operands = position + 1;
  const std::uint32_t size = kOperandSize[op];
  FetchedInstruction f{op, 0, false};
  // Cannot wrap: position < n, so operands is at most n. The word is loaded whatever the operand
  // size, so its upper bytes may belong to later instructions.
  if (n - operands >= 4) {
    f.word = static_cast<std::uint32_t>(bytes[operands]) | static_cast<std::uint32_t>(bytes[operands + 1]) << 8 |
             static_cast<std::uint32_t>(bytes[operands + 2]) << 16 |
             static_cast<std::uint32_t>(bytes[operands + 3]) << 24;
  } else if (size != 0) {
    // With n = 10, position = 7 and a two-byte operand, only two bytes remain: word stays 0 and
    // position still moves to 10, so the caller must find the operand from the old position.
    f.short_tail = true;
  }
  position = operands + size;
  return f;
}

Completion<void> resolve_binding_with_cache(Agent& agent, ScopedIndex executable, Vm& vm, std::uint32_t operands) {
  // For operands 0x00030005, the name is constant 5 and the cache is entry 3.
  Value name = executable_constant_string(agent, executable, operands & 0xFFFF);
  CacheHandle cache = executable_lookup_cache(agent, executable, operands >> 16);
  if (std::optional<Reference> quick = resolve_binding(agent, name, cache)) {
    vm.reference = *quick;
    return {};
  }
  // Copied by value, so the full lookup keeps this scope and strictness whatever happens to the
  // context stack while it runs.
  const ExecutionContext::CodeState code = agent_running_code_state(agent);
  Completion<Reference> full =
      vm_park_and_run(vm, agent, [&] { return resolve_binding_full(agent, code.lexical, name, cache, code.strict); });
  // A throw leaves vm.reference unassigned by this call.
  if (full.is_throw()) return full.error();
  vm.reference = full.value();
  return {};
}

}  // namespace kelvo
