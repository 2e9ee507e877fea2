// Site references once the executable's binding-site table is full: they
// degrade to lookups by name instead of failing.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/tests/emit_fixture.h"

namespace kelvo {
namespace {

TEST(BindingReference, AFullSiteTableFallsBackToLookupsByName) {
  testing_support::EmitFixture f;
  BindingClass site;
  site.kind = BindingClassKind::BindingSite;
  BindingClass global;
  global.kind = BindingClassKind::GlobalSite;
  // The last free site still goes to a site.
  f.ctx->binding_sites.resize(65535, 0xFFFF);
  EXPECT_EQ(emit_binding_reference(site, *f.ctx, "a").kind, ResultKind::SiteBindingReference);
  ASSERT_EQ(f.ctx->binding_sites.size(), 65536u);
  ExpressionResult binding = emit_binding_reference(site, *f.ctx, "a");
  ExpressionResult global_ref = emit_binding_reference(global, *f.ctx, "g");
  EXPECT_EQ(binding.kind, ResultKind::StackReference);
  EXPECT_EQ(global_ref.kind, ResultKind::CachedBindingReference);
  EXPECT_EQ(f.ctx->binding_sites.size(), 65536u);
  emit_instruction(*f.ctx, Op::Return);
  EXPECT_EQ(f.finish_listing(), "0: ResolveBinding(a); 3: ResolveBindingWithCache(g, 0); 8: Return");
}

}  // namespace
}  // namespace kelvo
