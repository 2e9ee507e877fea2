// Evaluation through the process-wide cache of compiled scripts. The cache
// lives as long as the process, so every test uses names of its own.
#include <thread>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "widget-sandbox/js/tests/context_fixture.h"

namespace sandbox::context_test {
namespace {

std::string describe_run(const ScriptRunResult& r) {
  if (r.outcome.is_failure()) return describe(r.outcome);
  return std::string("ok cached=") + (r.used_cache ? "true" : "false");
}

TEST_F(ContextTest, SameNameAndSourceCompileOnceForEveryContext) {
  std::uint64_t before = compiled_script_cache_compiles();
  const char* source = "var fromCache = [1, 2, 3].map(x => x * 2).join('-'); fromCache";
  EXPECT_EQ(describe_run(context->evaluate_script(source, "once.js")), "ok cached=true");
  EXPECT_EQ(compiled_script_cache_compiles(), before + 1);
  EXPECT_EQ(eval("fromCache"), "ok text:2-4-6");
  // Another context on another thread imports the same compiled form.
  std::string other;
  std::thread([&] {
    auto second = make_context(0, platform);
    other = describe_run(second->evaluate_script(source, "once.js"));
    other += " " + describe(second->evaluate_source("fromCache", false));
  }).join();
  EXPECT_EQ(other, "ok cached=true ok text:2-4-6");
  EXPECT_EQ(compiled_script_cache_compiles(), before + 1);
}

TEST_F(ContextTest, AScriptWarmedOnAThreadWithoutContextsIsEvaluatedFromTheCache) {
  const std::uint64_t before = compiled_script_cache_compiles();
  const char* source = "var warmed = 'w' + 2; warmed";
  // A fresh thread has no context yet: its hash keys are seeded by the warm-up.
  std::thread([&] { warm_compiled_script(*platform, "warmed.js", source); }).join();
  EXPECT_EQ(compiled_script_cache_compiles(), before + 1);
  EXPECT_EQ(describe_run(context->evaluate_script(source, "warmed.js")), "ok cached=true");
  EXPECT_EQ(eval("warmed"), "ok text:w2");
  // Warming it again compiles nothing.
  warm_compiled_script(*platform, "warmed.js", source);
  EXPECT_EQ(compiled_script_cache_compiles(), before + 1);
}

TEST_F(ContextTest, ANameKeepsAtMostFourSources) {
  std::uint64_t before = compiled_script_cache_compiles();
  for (int i = 1; i <= 4; ++i) {
    std::string source = "var v" + std::to_string(i) + " = " + std::to_string(i);
    EXPECT_EQ(describe_run(context->evaluate_script(source, "four.js")), "ok cached=true") << i;
  }
  // The fifth and sixth run directly, every time, and are never compiled for the cache.
  EXPECT_EQ(describe_run(context->evaluate_script("var v5 = 5", "four.js")), "ok cached=false");
  EXPECT_EQ(describe_run(context->evaluate_script("var v5 = 6", "four.js")), "ok cached=false");
  EXPECT_EQ(describe_run(context->evaluate_script("var v5 = 5", "four.js")), "ok cached=false");
  EXPECT_EQ(eval("'' + v1 + v2 + v3 + v4 + v5"), "ok text:12345");
  // The first four stay cached; another name has its own list.
  EXPECT_EQ(describe_run(context->evaluate_script("var v1 = 1", "four.js")), "ok cached=true");
  EXPECT_EQ(describe_run(context->evaluate_script("var v5 = 5", "four-b.js")), "ok cached=true");
  EXPECT_EQ(compiled_script_cache_compiles(), before + 5);
}

TEST_F(ContextTest, SourcesTheCacheCannotHoldReportTheDirectFailure) {
  std::uint64_t before = compiled_script_cache_compiles();
  std::string direct = eval("let = ;");
  ASSERT_EQ(direct.substr(0, 20), "fail 0: SyntaxError:");
  // Recorded once without a compiled form; each call reports the direct path's failure.
  EXPECT_EQ(describe_run(context->evaluate_script("let = ;", "broken.js")), direct);
  EXPECT_EQ(describe_run(context->evaluate_script("let = ;", "broken.js")), direct);
  EXPECT_EQ(compiled_script_cache_compiles(), before + 1);
  // Invalid UTF-8 is repaired by the direct path: C3 28 is U+FFFD and "(".
  EXPECT_EQ(describe_run(context->evaluate_script("\xC3\x28", "bad-utf8.js")).substr(0, 20), "fail 0: SyntaxError:");
  EXPECT_EQ(describe_run(context->evaluate_script("'\xE2\x82'", "bad-utf8.js")), "ok cached=false");
}

TEST_F(ContextTest, CachedScriptsRunInTheContextsRealm) {
  std::vector<std::string> seen;
  ASSERT_FALSE(register_host_function(*context, "note", make_host_closure([&seen](std::vector<std::string>& a) {
    seen.push_back(a.empty() ? "" : a[0]);
    return HostReturn{};
  })));
  ASSERT_EQ(eval("var base = 40;"), "ok");
  const char* source =
      "note(String(base + 2)); note(typeof Object.prototype.hasOwnProperty);"
      "note(String(Object.getPrototypeOf({}) === Object.prototype)); let lexical = 'l';";
  EXPECT_EQ(describe_run(context->evaluate_script(source, "realm.js")), "ok cached=true");
  EXPECT_EQ(seen, (std::vector<std::string>{"42", "function", "true"}));
  EXPECT_EQ(eval("lexical"), "ok text:l");
  // The same script again collides with its own lexical declaration, as directly.
  std::string again = describe_run(context->evaluate_script(source, "realm.js"));
  EXPECT_EQ(again.substr(0, 21), "fail 0: SyntaxError: ");
  EXPECT_EQ(again, eval(source));
  EXPECT_EQ(seen.size(), 3u);
  // A throw of the cached form is the script's failure, as directly.
  EXPECT_EQ(describe_run(context->evaluate_script("throw new RangeError('cached')", "throw.js")),
            "fail 0: RangeError: cached");
}

TEST_F(ContextTest, CachedRunsGoThroughTheRunFrame) {
  ASSERT_FALSE(register_host_function(*context, "p", make_host_closure([](std::vector<std::string>&) -> HostReturn {
    kelvo::fatal("boom");
  })));
  std::size_t depth = kelvo::embed_stack_depth();
  const std::string dead = "fail 1: InternalError: the engine panicked: boom";
  EXPECT_EQ(describe_run(context->evaluate_script("p()", "panics.js")), dead);
  EXPECT_EQ(kelvo::embed_stack_depth(), depth);
  EXPECT_EQ(kelvo::fatal_boundary_depth(), 0);
  EXPECT_EQ(describe_run(context->evaluate_script("1", "after-panic.js")), dead);
  // A cached run from inside the context's own run is refused.
  auto fresh = make_context(0, platform);
  ScriptContext* self = fresh.get();
  std::string inner;
  ASSERT_FALSE(register_host_function(*fresh, "r", make_host_closure([&inner, self](std::vector<std::string>&) {
    inner = describe_run(self->evaluate_script("1", "inner.js"));
    return HostReturn{};
  })));
  EXPECT_EQ(describe(fresh->evaluate_source("r(); 1", false)), "ok number:1.000000");
  EXPECT_EQ(inner, "fail 1: InternalError: the script context is already running");
  // A wall deadline in the past interrupts the cached run too.
  fresh->control().run.wall_deadline = platform->steady - 1;
  EXPECT_EQ(describe_run(fresh->evaluate_script("while (true) {}", "loop.js")), "fail 1: InternalError: interrupted");
}

}  // namespace
}  // namespace sandbox::context_test
