// Initialising declared bindings: storing the result register into the
// binding a declaration names, and the stack slots of bindings that need no
// environment record.
#pragma once

#include <cstdint>

#include "kelvo-safe/azu/azu_index/index.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

// Initialises the binding the result designates with the result register.
// `skip_local`: a stack slot already holds the value.
Outcome emit_initialize_binding(const ExpressionResult& result, CompileContext& ctx, bool skip_local = false);

// A new stack slot for the symbol, filled from the result register or with
// undefined; answers the slot.
std::uint32_t push_local_binding(CompileContext& ctx, azu::SymbolId symbol, Value name, bool from_result);

}  // namespace kelvo
