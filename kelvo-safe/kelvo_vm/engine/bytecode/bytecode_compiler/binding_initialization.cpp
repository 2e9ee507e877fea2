#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

Outcome emit_initialize_binding(const ExpressionResult& r, CompileContext& ctx, bool skip_local) {
  PropertyKey key = PropertyKey::from_value_unchecked(r.name);
  switch (r.kind) {
    case ResultKind::IndexReference:
      if (!skip_local) emit_instruction_with_index(ctx, Op::PutValueToIndex, r.slot);
      return Outcome::Normal;
    case ResultKind::SiteBindingReference: emit_instruction_with_site(ctx, Op::ResolveBindingAtSite, key, r.site); break;
    case ResultKind::SiteGlobalReference: emit_instruction_with_site(ctx, Op::ResolveGlobalAtSite, key, r.site); break;
    case ResultKind::StackReference:
    case ResultKind::SiteResolvedReference:
    case ResultKind::CachedBindingReference:
    case ResultKind::CachedPropertyReference: break;
    default: fatal_unreachable();
  }
  emit_instruction(ctx, Op::InitializeReferencedBinding);
  return Outcome::Normal;
}

std::uint32_t push_local_binding(CompileContext& ctx, azu::SymbolId symbol, Value name, bool from_result) {
  std::uint32_t slot = push_stack_value(ctx, !from_result);
  LocalBinding binding;
  binding.name = name;
  binding.slot = slot;
  binding.kind = kLocalSlotBinding;
  binding.symbol = symbol;
  ctx.locals.push_back(binding);
  return slot;
}

}  // namespace kelvo
