// WeakRef's kept-alive mark and the global symbol registry across
// collections that move records.
#include <gtest/gtest.h>

#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

using testing_support::FullRealmTest;
namespace b = behaviours;

class FundamentalObjectsTest : public FullRealmTest {
 protected:
  Value call(PlainBehaviour f, std::vector<Value> args, Value this_value = Value::undefined()) {
    Completion<Value> r = f(a, this_value, ArgumentsList(args.data(), args.size()));
    EXPECT_FALSE(r.is_throw()) << thrown(r);
    return r.is_throw() ? Value::undefined() : r.value();
  }
};

// A target made and dereferenced in one evaluation survives collections in
// it; once the evaluation's kept objects are cleared it is collected.
TEST_F(FundamentalObjectsTest, WeakRefTargetIsKeptUntilTheEvaluationEnds) {
  (void)object();  // garbage below the target, so that its handle moves
  Value target = object().value();
  Object weak_ref_constructor = intrinsic_function(in(), IntrinsicFunction::WeakRef);
  Value args[1] = {target};
  Completion<Value> made = b::WeakRef_constructor(a, Value::undefined(), ArgumentsList(args, 1), weak_ref_constructor);
  ASSERT_FALSE(made.is_throw()) << thrown(made);
  RootScope scope(a);
  RootWord ref = scoped_root_value_word(a, made.value());
  EXPECT_TRUE(a.kept_objects);
  gc_collect(a);
  Value kept = call(&b::WeakRef_prototype_deref, {}, scoped_value_get(a, ref));
  ASSERT_TRUE(kept.is_object());
  EXPECT_EQ(kept.tag(), Tag::Object);
  clear_kept_objects(a);
  EXPECT_FALSE(a.kept_objects);
  gc_collect(a);
  EXPECT_TRUE(call(&b::WeakRef_prototype_deref, {}, scoped_value_get(a, ref)).is_undefined());
}

// Registered symbols and their keys are roots: after collections that move
// the symbol and string records, the same text finds the same symbol.
TEST_F(FundamentalObjectsTest, RegisteredSymbolsSurviveCollections) {
  (void)heap.create_symbol(Value());
  (void)str("garbage text that moves the key down");
  Value first = call(&b::Symbol_for, {str("a registered key of some length")});
  ASSERT_EQ(first.tag(), Tag::Symbol);
  gc_collect(a);
  gc_collect(a);
  Value again = call(&b::Symbol_for, {str("a registered key of some length")});
  EXPECT_EQ(again.tag(), Tag::Symbol);
  EXPECT_EQ(text(call(&b::Symbol_keyFor, {again})), "a registered key of some length");
  EXPECT_EQ(text(call(&b::Symbol_prototype_toString, {}, again)), "Symbol(a registered key of some length)");
  EXPECT_TRUE(call(&b::Symbol_keyFor, {heap.create_symbol(Value())}).is_undefined());
}

}  // namespace
}  // namespace kelvo
