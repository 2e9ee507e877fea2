// The delete, in and instanceof operators and classes with their private
// elements, run from scripts in a full realm: answers and error texts.
#include <gtest/gtest.h>

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

struct Case {
  const char* source;
  const char* outcome;
};

class ScriptOperatorsTest : public testing_support::FullRealmTest {
 protected:
  // The script's completion value as a string, or "<kind>:<message>" of
  // the error it throws.
  std::string run(const std::string& source) {
    auto compiled = compile_script_executable(a, str(source), realm);
    if (auto* d = std::get_if<azu::DiagList>(&compiled)) return "not compiled: " + std::string((*d)[0]->text());
    Completion<Value> c = script_evaluation(a, std::get<ScriptHandle>(compiled));
    if (c.is_throw()) return thrown(c);
    Completion<Value> s = to_string(a, c.value());
    return s.is_throw() ? "<unprintable>" : text(s.value());
  }
  void expect_cases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(run(c.source), c.outcome) << c.source;
  }
};

TEST_F(ScriptOperatorsTest, DeleteByReferenceKind) {
  expect_cases({
      {"delete never_declared", "true"},
      {"var declared = 1; delete declared", "false"},
      {"assigned = 1; '' + (delete assigned) + typeof assigned", "trueundefined"},
      {"function f() { var local = 1; return delete local; } f()", "false"},
      {"let lexical = 1; delete lexical", "false"},
      {"delete NaN", "false"},
      {"delete 1", "true"},
  });
  // Variables of the global declarative part stay after a failed delete.
  EXPECT_EQ(run("lexical"), "1");
}

// A deletable global var (as eval declares it) leaves the var names with
// its property, so a later script may declare the name lexically.
TEST_F(ScriptOperatorsTest, DeletedGlobalVarMayBeRedeclaredLexically) {
  EnvironmentHandle global = realm_global_environment_handle(a, realm);
  ASSERT_FALSE(global_env_create_global_var_binding(a, global, str("v"), true).is_throw());
  EXPECT_TRUE(global_env_has_var_name(heap, global, str("v")));
  EXPECT_EQ(run("delete v"), "true");
  EXPECT_FALSE(global_env_has_var_name(heap, realm_global_environment_handle(a, realm), str("v")));
  EXPECT_EQ(run("let v = 2; v"), "2");
  // A var that is not deletable keeps its name.
  EXPECT_EQ(run("var w; delete w"), "false");
  EXPECT_EQ(run("let w;"), "5:Redeclaration of restricted global property 'w'.");
}

TEST_F(ScriptOperatorsTest, InAndInstanceofErrors) {
  expect_cases({
      {"'a' in 5", "6:right-hand side of 'in' should be an object, got number."},
      {"'a' in undefined", "6:right-hand side of 'in' should be an object, got undefined."},
      {"'a' in 'str'", "6:right-hand side of 'in' should be an object, got string."},
      {"1 instanceof 2", "6:Invalid instanceof target 2."},
      {"function F() {} 1 instanceof new F()", "6:Invalid instanceof target [object Object] is not a function."},
  });
}

TEST_F(ScriptOperatorsTest, InWalksThePrototypeChain) {
  expect_cases({
      {"function F() {} var o = new F(); '' + ('constructor' in o) + ('x' in o)", "truefalse"},
      {"function F() {} 'toString' in new F()", "true"},
  });
}

}  // namespace
}  // namespace kelvo
