// The pending "prototype" of function declarations and expressions: which
// functions get one, what makes it, and the eager switch.
#include <gtest/gtest.h>

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

// state() reads the function's record directly, so looking does not itself make a pending
// prototype. The scripts declare with var and function because function() looks names up on the
// global object, where let and const bindings do not appear.
class LazyPrototypeTest : public testing_support::FullRealmTest {
 public:
  std::string run(const std::string& source) {
    auto compiled = compile_script_executable(a, str(source), realm);
    if (auto* d = std::get_if<azu::DiagList>(&compiled)) return "not compiled: " + std::string((*d)[0]->text());
    return thrown(script_evaluation(a, std::get<ScriptHandle>(compiled)));
  }
  const ECMAScriptFunctionRecord& function(const std::string& name) {
    Value v = get_value(heap.get(realm).global_object, name);
    EXPECT_EQ(v.tag(), Tag::ECMAScriptFunction) << name;
    return heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(v.handle()));
  }
  // "pending", "made" (a backing object, nothing pending) or "none".
  std::string state(const std::string& name) {
    const ECMAScriptFunctionRecord& r = function(name);
    if (r.prototype_pending) return r.backing_slot.is_none() ? "pending" : "pending with a backing object";
    return r.backing_slot.is_none() ? "none" : "made";
  }
};

TEST_F(LazyPrototypeTest, DeclarationsAndExpressionsWaitUntilAReaderNeedsTheirOwnProperties) {
  // The switch is set before the script runs because the functions are created during the run; the
  // second round declares the same names again and so replaces the functions of the first.
  for (bool eager : {false, true}) {
    a.eager_function_prototypes = eager;
    // new reads the prototype to link the new object, and Reflect.ownKeys must list it, so both
    // force it to be made; called() does neither.
    ASSERT_EQ(run("function d() {}\n"
                  "var e = function () {}, g = function* () {}, ag = async function* () {};\n"
                  "var af = async function () {}, arrow = () => 0, called = function () {};\n"
                  "var constructed = function () {}, keyed = function () {};\n"
                  "called(); new constructed(); Reflect.ownKeys(keyed);"),
              "ok");
    const std::string waiting = eager ? "made" : "pending";
    for (const char* name : {"d", "e", "g", "ag"}) EXPECT_EQ(state(name), waiting) << name << " eager " << eager;
    // No "prototype" for these kinds at all; a call does not look at it.
    EXPECT_EQ(state("af"), "none");
    EXPECT_EQ(state("arrow"), "none");
    EXPECT_EQ(state("called"), waiting);
    EXPECT_EQ(state("constructed"), "made");
    EXPECT_EQ(state("keyed"), "made");
    EXPECT_EQ(function("d").constructor_kind, ConstructorKind::Base);
    // A generator has a prototype yet cannot be constructed, so the constructor kind does not tell
    // whether a prototype is pending.
    EXPECT_EQ(function("g").constructor_kind, ConstructorKind::None);
    // The two throw values tell which check failed: the made object must point back to e, and g's
    // must inherit from the shared generator prototype.
    ASSERT_EQ(run("if (typeof e.prototype !== 'object' || e.prototype.constructor !== e) throw 1;\n"
                  "if (Object.getPrototypeOf(g.prototype) !== Object.getPrototypeOf(function* () {}).prototype) throw 2;"),
              "ok");
    EXPECT_EQ(state("e"), "made");
    EXPECT_EQ(state("g"), "made");
  }
}

}  // namespace
}  // namespace kelvo
