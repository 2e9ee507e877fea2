// The static property reference of an object pattern once the constant pool
// is nearly full: a name without a 16-bit index is read with an expression
// key instead.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/tests/emit_fixture.h"

namespace kelvo {
namespace {

TEST(BindingPattern, StaticPropertyReferenceSwitchesToAnExpressionKeyAt64000Constants) {
  testing_support::EmitFixture f;
  constant_pool_add(*f.ctx, f.str("known"));
  for (std::int64_t i = 1; i < 63999; ++i) constant_pool_add(*f.ctx, Value::integer(i));
  // 63999 entries: one more name still gets an identifier key.
  EXPECT_EQ(emit_static_property_reference("below", *f.ctx).key, f.key("below"));
  ASSERT_EQ(f.ctx->constants.size(), 64000u);
  ExpressionResult wide = emit_static_property_reference("fresh", *f.ctx);
  EXPECT_EQ(wide.kind, ResultKind::CachedPropertyReference);
  EXPECT_FALSE(wide.key.has_value());
  EXPECT_EQ(f.ctx->stack_depth, 0u);
  // A name the pool already holds keeps the identifier form.
  EXPECT_EQ(emit_static_property_reference("known", *f.ctx).key, f.key("known"));
  emit_instruction(*f.ctx, Op::Return);
  EXPECT_EQ(f.finish_listing(),
            "0: EvaluatePropertyAccessWithIdentifierKey(below); 3: Load; 4: StoreConstantWide(\"fresh\"); "
            "9: EvaluatePropertyAccessWithExpressionKey; 10: EvaluatePropertyAccessWithIdentifierKey(known); 13: Return");
}

}  // namespace
}  // namespace kelvo
