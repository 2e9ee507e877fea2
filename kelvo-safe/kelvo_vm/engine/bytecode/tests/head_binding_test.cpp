// The binding operations of loop heads and static blocks: a name an inner
// closure sees gets an environment binding (the environment entered once
// per head), every other name a stack slot.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/tests/emit_fixture.h"

namespace kelvo {
namespace {

TEST(HeadBinding, EnvironmentOnlyForCapturedNamesAndEnteredOnce) {
  testing_support::AnalysedScript script("function g() { let a, b, c, d, e; return () => [b, e]; }");
  ASSERT_TRUE(script.parsed_cleanly());
  const azu::ParseResult& parsed = script.parsed;
  const auto* g = parsed.program->body[0].as<azu::Function>();
  std::vector<const azu::BindingIdentifier*> ids;
  for (const azu::VariableDeclarator& d : g->body->statements[0].as<azu::VariableDeclaration>()->declarations) {
    sdo::bound_names(d.id, [&](const azu::BindingIdentifier& id) { ids.push_back(&id); });
  }
  ASSERT_EQ(ids.size(), 5u);
  const azu::BindingIdentifier &a = *ids[0], &b = *ids[1], &c = *ids[2], &d = *ids[3], &e = *ids[4];

  testing_support::EmitFixture f;
  f.ctx->tables = &script.analysis.tables;
  BlockScopeRecords head;
  std::vector<std::string_view> copied;
  bind_for_let_name(*f.ctx, head, copied, a);
  bind_for_let_name(*f.ctx, head, copied, b);
  bind_for_const_name(*f.ctx, head, e);
  EXPECT_EQ(head, (BlockScopeRecords{kRecordSlot, kRecordEnvironment}));
  EXPECT_EQ(copied, std::vector<std::string_view>{"b"});

  // A for-in/of identifier is initialised from the result register.
  BlockScopeRecords each;
  bind_for_in_of_identifier(*f.ctx, each, c, false);
  bind_for_in_of_identifier(*f.ctx, each, e, true);
  EXPECT_EQ(each, (BlockScopeRecords{kRecordSlot, kRecordEnvironment}));

  // Static block var names are made once each.
  BlockScopeRecords block;
  std::vector<std::string_view> seen;
  bind_static_block_var_name(*f.ctx, block, seen, b);
  bind_static_block_var_name(*f.ctx, block, seen, b);
  bind_static_block_lexical_name(*f.ctx, block, d, true);
  EXPECT_EQ(block, (BlockScopeRecords{kRecordEnvironment, kRecordSlot}));
  EXPECT_EQ(f.ctx->stack_depth, 3u);
  EXPECT_EQ(f.finish_listing(),
            "0: LoadConstant(undefined); 3: EnterDeclarativeEnvironment; 4: CreateMutableBinding(b); "
            "7: CreateImmutableBinding(e); 10: Load; 11: EnterDeclarativeEnvironment; 12: CreateImmutableBinding(e); "
            "15: ResolveBinding(e); 18: InitializeReferencedBinding; 19: EnterDeclarativeEnvironment; "
            "20: CreateInitializedBinding(b); 23: LoadConstant(undefined)");
}

}  // namespace
}  // namespace kelvo
