// The host's refusal of compiling strings, and bind's length and name rules
// for targets whose "length" and "name" were redefined.
#include <gtest/gtest.h>

#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/function_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/global_object/eval.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

using testing_support::FullRealmTest;

class RefusingHooks : public HostHooks {
 public:
  std::optional<Value> ensure_can_compile_strings(Agent& agent, BaseIndex<RealmRecord>) override {
    ++asked;
    return error_from_static_message(agent, ErrorKind::EvalError, "compiling strings is off");
  }
  int asked = 0;
};

Completion<Value> returns_undefined(Agent&, Value, ArgumentsList) { return Value::undefined(); }

class FunctionObjectsTest : public FullRealmTest {};

TEST_F(FunctionObjectsTest, TheHostRefusesEvalAndTheFunctionConstructor) {
  RefusingHooks hooks;
  a.host_hooks = &hooks;
  // A value that is not a string never reaches the host.
  EXPECT_EQ(perform_eval(a, Value::integer(4), false, false).value(), Value::integer(4));
  EXPECT_EQ(hooks.asked, 0);
  EXPECT_EQ(thrown(perform_eval(a, str("1 + 1"), false, false)), "2:compiling strings is off");
  Object function = intrinsic_function(in(), IntrinsicFunction::Function);
  EXPECT_EQ(thrown(function_constructor_create_dynamic(a, function, DynamicFunctionKind::Normal, ArgumentsList(),
                                                       str("return 1"))),
            "2:compiling strings is off");
  EXPECT_EQ(hooks.asked, 2);
  a.host_hooks = nullptr;
}

TEST_F(FunctionObjectsTest, BindTakesTheLengthAndNameRulesOfItsTarget) {
  struct Case {
    double length;
    std::size_t bound;
    double expect;
  };
  const Case cases[] = {
      {INFINITY, 0, INFINITY}, {INFINITY, 3, INFINITY}, {-INFINITY, 0, 0}, {2.5, 1, 1},
      {2.5, 4, 0},             {NAN, 0, 0},             {-3, 0, 0},        {1000, 1, 999},
  };
  for (const Case& c : cases) {
    RootScope scope(a);
    ScopedIndex target = scoped_root_object(a, Object::make(Tag::BuiltinFunction, native(returns_undefined).handle()));
    ASSERT_TRUE(object_internal_define_own_property(a, scoped_object_get(a, target), key("length"),
                                                    PropertyDescriptor::data(number_from_f64(heap, c.length), false, false, true))
                    .value());
    std::vector<Value> args(c.bound + 1, Value::undefined());
    Completion<Value> bound = behaviours::Function_prototype_bind(a, scoped_object_get(a, target).value(),
                                                                  ArgumentsList(args.data(), args.size()));
    ASSERT_EQ(thrown(bound), "ok");
    Value length = get_value(Object::make(bound.value().tag(), bound.value().handle()), "length");
    EXPECT_EQ(number_to_f64(heap, length), c.expect) << c.length << " less " << c.bound;
  }
  // A length that is no number gives 0; a name that is no string, "bound ".
  RootScope scope(a);
  ScopedIndex target = scoped_root_object(a, Object::make(Tag::BuiltinFunction, native(returns_undefined).handle()));
  ASSERT_TRUE(object_internal_define_own_property(a, scoped_object_get(a, target), key("length"),
                                                  PropertyDescriptor::data(str("7"), false, false, true))
                  .value());
  ASSERT_TRUE(object_internal_define_own_property(a, scoped_object_get(a, target), key("name"),
                                                  PropertyDescriptor::data(Value::integer(12), false, false, true))
                  .value());
  Completion<Value> bound = behaviours::Function_prototype_bind(a, scoped_object_get(a, target).value(), ArgumentsList());
  ASSERT_EQ(thrown(bound), "ok");
  Object f = Object::make(bound.value().tag(), bound.value().handle());
  EXPECT_EQ(number_to_f64(heap, get_value(f, "length")), 0);
  EXPECT_EQ(text(get_value(f, "name")), "bound ");
}

}  // namespace
}  // namespace kelvo
