// Generator objects made by generator function calls and resumed through
// GeneratorResume, with and without wrapping of the results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"
#include "kelvo-safe/kelvo_vm/testkit/gc_stress_switch.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

class GeneratorsTest : public testing_support::FullRealmTest {
 public:
  GeneratorsTest() { current = this; }
  ~GeneratorsTest() override { current = nullptr; }

  // Runs a script; "ok" or "<kind>:<message>".
  std::string run(const std::string& source) {
    auto compiled = compile_script_executable(a, str(source), realm);
    if (auto* d = std::get_if<azu::DiagList>(&compiled)) return "not compiled: " + std::string((*d)[0]->text());
    return thrown(script_evaluation(a, std::get<ScriptHandle>(compiled)));
  }
  Value text_value(const std::string& t) { return str(t); }
  Object global_object() { return heap.get(realm).global_object; }
  Value global(const std::string& name) { return get_value(global_object(), name); }
  void define_global(const std::string& name, PlainBehaviour b) { put(global_object(), name, native(b).value()); }
  Object generator(const std::string& name = "g") {
    Value v = global(name);
    EXPECT_EQ(v.tag(), Tag::Generator) << name;
    return Object::make(Tag::Generator, v.handle());
  }
  // The outcome as text: "yield V", "value {V, done}", "done" or the throw.
  std::string resume(Value value, bool wrap, const std::string& name = "g") {
    return resume_as(GeneratorResumption::Next, value, wrap, name);
  }
  std::string resume_as(GeneratorResumption how, Value value, bool wrap, const std::string& name = "g") {
    GeneratorOutcome out = generator_resume(a, generator(name), how, value, wrap);
    switch (out.kind) {
      case GeneratorOutcome::Kind::Yielded:
        return "yield " + value_text(out.value);
      case GeneratorOutcome::Kind::Done:
        return "done";
      case GeneratorOutcome::Kind::Thrown:
        if (out.value.tag() != Tag::Error) return "thrown " + value_text(out.value);
        return thrown(Completion<Value>(Thrown{out.value}));
      case GeneratorOutcome::Kind::Value: {
        Object result = Object::make(out.value.tag(), out.value.handle());
        return "value {" + value_text(get_value(result, "value")) + ", " +
               value_text(get_value(result, "done")) + "}";
      }
    }
    return "?";
  }
  std::string value_text(Value v) { return v.is_string() ? text(v) : shown(v); }

  static GeneratorsTest* current;
};
GeneratorsTest* GeneratorsTest::current = nullptr;

TEST_F(GeneratorsTest, CallSuspendsAtStartAndResumesThroughItsYields) {
  ASSERT_EQ(run("function* gen(a, b) { var x = yield a; yield x + b; return 7; }\n"
                "var g = gen(1, 2);"),
            "ok");
  EXPECT_EQ(generator_state(heap, generator()), GeneratorPhase::SuspendedStart);
  // The first resumption's value is dropped; later ones are the yield's value.
  EXPECT_EQ(resume(Value::integer(99), true), "value {1, false}");
  EXPECT_EQ(generator_state(heap, generator()), GeneratorPhase::SuspendedYield);
  EXPECT_EQ(resume(Value::integer(10), false), "yield 12");
  // The return value reaches a wrapping caller only.
  EXPECT_EQ(resume(Value::undefined(), true), "value {7, true}");
  EXPECT_EQ(generator_state(heap, generator()), GeneratorPhase::Completed);
  EXPECT_EQ(resume(Value::undefined(), true), "value {undefined, true}");
  EXPECT_EQ(resume(Value::undefined(), true), "value {undefined, true}");
  EXPECT_EQ(resume(Value::undefined(), false), "done");

  ASSERT_EQ(run("var h = gen(0, 0);"), "ok");
  EXPECT_EQ(resume(Value::undefined(), false, "h"), "yield 0");
  EXPECT_EQ(resume(Value::integer(1), false, "h"), "yield 1");
  EXPECT_EQ(resume(Value::undefined(), false, "h"), "done");
}

TEST_F(GeneratorsTest, PrototypeComesFromTheFunction) {
  ASSERT_EQ(run("function* gen() {}\n"
                "var g = gen();"),
            "ok");
  auto proto_of = [&](Object o) {
    Completion<Object> p = object_internal_get_prototype_of(a, o);
    EXPECT_FALSE(p.is_throw());
    return p.is_throw() ? Object::none() : p.value();
  };
  Object gen = Object::make(Tag::ECMAScriptFunction, global("gen").handle());
  Value p = get_value(gen, "prototype");
  EXPECT_EQ(proto_of(generator()).value(), p);
  // Not an object: the realm's generator prototype, the parent of every
  // generator function's "prototype".
  Object generator_prototype = intrinsic_object(in(), IntrinsicObject::GeneratorPrototype);
  EXPECT_EQ(proto_of(Object::make(p.tag(), p.handle())), generator_prototype);
  gen = Object::make(Tag::ECMAScriptFunction, global("gen").handle());
  ASSERT_FALSE(set_or_throw(a, gen, key("prototype"), Value::integer(1)).is_throw());
  ASSERT_EQ(run("var q = gen();"), "ok");
  // Read again: a run may collect and move the intrinsics.
  EXPECT_EQ(proto_of(generator("q")), intrinsic_object(in(), IntrinsicObject::GeneratorPrototype));
  // A generator function is no constructor.
  std::string refused = run("new gen();");
  EXPECT_EQ(refused.rfind("6:'", 0), 0u) << refused;
  EXPECT_TRUE(refused.ends_with("' is not a constructor.")) << refused;
}

Completion<Value> resume_running_generator(Agent& agent, Value, ArgumentsList) {
  GeneratorsTest& t = *GeneratorsTest::current;
  std::string state = generator_state(agent.heap, t.generator()) == GeneratorPhase::Running ? "running" : "not running";
  std::string outcome = t.resume(Value::undefined(), true);
  return t.text_value(state + " " + outcome);
}

TEST_F(GeneratorsTest, ResumingARunningGeneratorThrows) {
  define_global("resume_self", &resume_running_generator);
  ASSERT_EQ(run("function* gen() { var r = resume_self(); yield r; yield 2; }\n"
                "var g = gen();"),
            "ok");
  EXPECT_EQ(resume(Value::undefined(), false), "yield running 6:The generator is currently running");
  // The refused resumption left the generator as it was.
  EXPECT_EQ(resume(Value::undefined(), false), "yield 2");
  EXPECT_EQ(resume(Value::undefined(), false), "done");
}

TEST_F(GeneratorsTest, AThrowCompletesTheGenerator) {
  ASSERT_EQ(run("function* gen() { try { yield 1; } finally { yield 2; } throw new TypeError('boom'); }\n"
                "var g = gen();"),
            "ok");
  EXPECT_EQ(resume(Value::undefined(), false), "yield 1");
  EXPECT_EQ(resume(Value::undefined(), false), "yield 2");
  EXPECT_EQ(resume(Value::undefined(), true), "6:boom");
  EXPECT_EQ(generator_state(heap, generator()), GeneratorPhase::Completed);
  EXPECT_EQ(resume(Value::undefined(), true), "value {undefined, true}");
}

// Throw and return resumptions: the completion arrives at the pending yield,
// where handlers and finally blocks of the body see it.
TEST_F(GeneratorsTest, AbruptResumptionsRunHandlersAndFinallyBlocks) {
  using R = GeneratorResumption;
  struct Step {
    R how;
    const char* value;
    bool wrap;
    const char* expected;
  };
  struct Case {
    const char* body;
    std::vector<Step> steps;
    const char* log;
  };
  const std::vector<Case> cases = {
      // return runs the finally block and completes with the value.
      {"try { yield 1; yield 2; } finally { log += 'f'; }",
       {{R::Next, "", true, "value {1, false}"}, {R::Return, "r", true, "value {r, true}"},
        {R::Next, "", true, "value {undefined, true}"}},
       "f"},
      // A finally block that yields suspends the return; the next resumption
      // finishes it with the returned value.
      {"try { yield 1; } finally { yield 'in finally'; log += 'f'; }",
       {{R::Next, "", false, "yield 1"}, {R::Return, "r", false, "yield in finally"},
        {R::Next, "x", true, "value {r, true}"}},
       "f"},
      // A return inside the finally block replaces the returned value.
      {"try { yield 1; } finally { return 'over'; }",
       {{R::Next, "", false, "yield 1"}, {R::Return, "r", true, "value {over, true}"}}, ""},
      // Nested finally blocks run innermost first; a raw caller gets done.
      {"try { try { yield 1; } finally { log += 'a'; } log += 'skipped'; } finally { log += 'b'; }",
       {{R::Next, "", false, "yield 1"}, {R::Return, "r", false, "done"}}, "ab"},
      // A caught throw continues the body.
      {"try { yield 1; } catch (e) { log += 'c'; yield 'caught ' + e; } yield 'after';",
       {{R::Next, "", false, "yield 1"}, {R::Throw, "x", false, "yield caught x"},
        {R::Next, "", false, "yield after"}, {R::Next, "", false, "done"}},
       "c"},
      // An uncaught throw runs the finally blocks and completes the generator.
      {"try { yield 1; } finally { log += 'f'; }",
       {{R::Next, "", false, "yield 1"}, {R::Throw, "x", true, "thrown x"},
        {R::Next, "", true, "value {undefined, true}"}},
       "f"},
      // Before the first statement nothing of the body runs.
      {"log += 'ran'; try { yield 1; } finally { log += 'f'; }",
       {{R::Return, "r", true, "value {r, true}"}, {R::Next, "", true, "value {undefined, true}"}}, ""},
      {"log += 'ran'; yield 1;", {{R::Throw, "x", true, "thrown x"}, {R::Next, "", false, "done"}}, ""},
      // A completed generator: throw throws, return is done with the value.
      {"yield 1;",
       {{R::Next, "", false, "yield 1"}, {R::Next, "", false, "done"}, {R::Throw, "x", false, "thrown x"},
        {R::Return, "r", true, "value {r, true}"}, {R::Return, "r", false, "done"}},
       ""},
      // yield* forwards a return to the inner iterator's return and then
      // returns its value.
      {"var inner = { [Symbol.iterator]() { return this; }, next() { return {value: 'i', done: false}; },\n"
       "  return(v) { log += 'r' + v; return {value: 'inner ' + v, done: true}; } };\n"
       "try { yield* inner; } finally { log += 'f'; }",
       {{R::Next, "", true, "value {i, false}"}, {R::Return, "v", true, "value {inner v, true}"}}, "rvf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_EQ(run(std::string("var log = ''; function* gen() { ") + c.body + " }\nvar g = gen();"), "ok");
    for (const Step& step : c.steps) {
      std::string got = resume_as(step.how, str(step.value), step.wrap);
      EXPECT_EQ(got, step.expected);
      gc_collect(a);
    }
    EXPECT_EQ(value_text(global("log")), c.log);
    EXPECT_EQ(generator_state(heap, generator()), GeneratorPhase::Completed);
  }
}

TEST_F(GeneratorsTest, SuspendedStateSurvivesCollections) {
  // Locals, a closure's environment and an open handler live only in the
  // saved run between resumptions.
  ASSERT_EQ(run("function* gen(n) {\n"
                "  var o = 'kept';\n"
                "  var suffix = n;\n"
                "  let f = () => o + suffix;\n"
                "  try { while (true) { var v = yield f(); o = v; } } catch (e) { yield 'caught ' + e; }\n"
                "}\n"
                "var g = gen('!');"),
            "ok");
  gc_collect(a);
  EXPECT_EQ(resume(Value::undefined(), false), "yield kept!");
  for (int i = 0; i < 3; ++i) {
    gc_collect(a);
    std::string v = "text number " + std::to_string(i);
    EXPECT_EQ(resume(str(v), false), "yield " + v + "!");
  }
  EXPECT_EQ(run("g = undefined"), "ok");
  gc_collect(a);
  EXPECT_EQ(heap.generators.size(), 0u);
}

TEST_F(GeneratorsTest, UnwrappedResumptionsMakeNoResultObjects) {
  ASSERT_EQ(run("function* gen() { for (var i = 0; ; i++) yield i; }\n"
                "var g = gen();"),
            "ok");
  EXPECT_EQ(resume(Value::undefined(), false), "yield 0");
  std::size_t objects = heap.objects.size();
  for (int i = 1; i <= 1000; ++i) {
    GeneratorOutcome out = generator_resume(a, generator(), Value::undefined(), false);
    ASSERT_EQ(out.kind, GeneratorOutcome::Kind::Yielded);
    ASSERT_EQ(out.value, Value::integer(i));
  }
  EXPECT_EQ(heap.objects.size(), objects);
}

// for-of over generators: the loop resumes them as inline frames of its own
// run (the general path resumes them without a call); both give what calls
// of next would.
TEST_F(GeneratorsTest, ForOfResumesGeneratorsInsideTheLoop) {
  struct Case {
    const char* source;  // leaves its outcome in `out`
    const char* out;
  };
  const std::vector<Case> cases = {
      // The return value is not a loop value; a sent value is undefined.
      {"function* gen() { var s = yield 1; yield s; return 'ret'; }\n"
       "for (var v of gen()) out += v + ',';",
       "1,undefined,"},
      // Nested generators each yield to the nearest resumer.
      {"function* inner(n) { for (var i = 0; i < n; i++) yield i; }\n"
       "function* outer() { for (var x of inner(3)) { for (var y of inner(x)) yield x + '' + y; } yield 'end'; }\n"
       "for (var v of outer()) out += v + ',';",
       "10,20,21,end,"},
      // yield* hands on inner results, whose done and value are read.
      {"var inner = { [Symbol.iterator]() { return this; }, n: 0,\n"
       "  next() { this.n++; return { get done() { out += 'd'; return inner.n > 2; }, value: inner.n }; } };\n"
       "function* gen() { yield 'a'; var r = yield* inner; yield 'b'; }\n"
       "for (var v of gen()) out += v + ',';",
       "a,dd1,dd2,db,"},
      // yield* over a generator resumes it without its next being called,
      // the values sent included; its return value is the yield*'s.
      {"function* inner() { var s = yield 1; yield 'sent ' + s; return 'r'; }\n"
       "function* gen() { var x = yield* inner(); yield x; }\n"
       "for (var v of gen()) out += v + ',';",
       "1,sent undefined,r,"},
      // A throw out of the generator reaches the loop's handler, and the
      // generator is completed.
      {"function* gen() { yield 1; throw new TypeError('from gen'); }\n"
       "var g = gen();\n"
       "try { for (var v of g) out += v + ','; } catch (e) { out += e.message; }\n"
       "for (var v of g) out += 'again';",
       "1,from gen"},
      // A handler inside the generator catches its own errors first.
      {"function* gen() { try { yield 1; null.x; } catch (e) { yield 'caught'; } }\n"
       "for (var v of gen()) out += v + ',';",
       "1,caught,"},
      // The loop's reference target is assigned after each resumption.
      {"function* gen() { yield 1; yield 2; }\n"
       "var o = {}; for (o.p of gen()) out += o.p + ',';",
       "1,2,"},
      // Spread and destructuring step the same records.
      {"function* gen() { yield 1; yield 2; yield 3; }\n"
       "var [a, ...r] = gen(); out = a + '|' + r[0] + r[1] + r.length + '|' + [...gen()].length;",
       "1|232|3"},
      // A generator that resumes itself while running.
      {"var g; function* gen() { try { for (var v of g) {} } catch (e) { yield e.message; } }\n"
       "g = gen(); for (var v of g) out += v;",
       "The generator is currently running"},
  };
  for (bool general : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.source) + (general ? " (general path)" : ""));
      VmCounters counters;
      counters.decline_hot_paths = general;
      a.vm_counters = &counters;
      std::string outcome = run(std::string("var out = '';\n") + c.source);
      a.vm_counters = nullptr;
      ASSERT_EQ(outcome, "ok");
      EXPECT_EQ(value_text(global("out")), c.out);
      if (general) {
        EXPECT_EQ(counters.inline_generator_resumes, 0u);
      }
    }
  }
}

TEST_F(GeneratorsTest, ForOfOverAGeneratorMakesNoResultObjectsAndNoVmEntries) {
  // The function's "prototype" (and its backing object) read once before
  // the count, which they would otherwise join at the first call.
  ASSERT_EQ(run("function* gen(n) { for (var i = 0; i < n; i++) yield i; return 'r'; }\n"
                "var sum = 0; gen.prototype;"),
            "ok");
  gc_collect(a);
  VmCounters counters;
  a.vm_counters = &counters;
  std::size_t objects = heap.objects.size();
  // Stress builds collect at every loop safepoint: a shorter loop there.
  const std::int64_t n = testkit::gc_stress_tests() ? 50 : 100000;
  ASSERT_EQ(run("for (var v of gen(" + std::to_string(n) + ")) sum += v;"), "ok");
  a.vm_counters = nullptr;
  EXPECT_EQ(global("sum"), Value::integer(n * (n - 1) / 2));
  EXPECT_EQ(counters.inline_generator_resumes, static_cast<std::uint64_t>(n + 1));
  // The script's run and the generator's start, none per step.
  EXPECT_EQ(counters.vm_entries, 2u);
  // One object for the whole loop: the new generator's own record of its
  // prototype (the function's "prototype"), none per step.
  EXPECT_LE(heap.objects.size(), objects + 1);
}

TEST_F(GeneratorsTest, CallsOfNextResumeInsideTheLoop) {
  ASSERT_EQ(run("function* gen(n) { var got = 0; for (var i = 0; i < n; i++) got += yield i; return got; }\n"
                "var sum = 0, last;"),
            "ok");
  VmCounters counters;
  a.vm_counters = &counters;
  const std::int64_t n = testkit::gc_stress_tests() ? 50 : 10000;
  ASSERT_EQ(run("(function () { var it = gen(" + std::to_string(n) + "), r;\n"
                "  while (!(r = it.next(1)).done) sum += r.value;\n"
                "  last = r.value; })();"),
            "ok");
  a.vm_counters = nullptr;
  EXPECT_EQ(global("sum"), Value::integer(n * (n - 1) / 2));
  // Every value but the first one delivered to a yield.
  EXPECT_EQ(global("last"), Value::integer(n));
  EXPECT_EQ(counters.inline_generator_resumes, static_cast<std::uint64_t>(n + 1));
  // The script's run and the generator's start; no call of next enters
  // the loop again.
  EXPECT_EQ(counters.vm_entries, 2u);
}

// The resumptions of a saved frame that do not run it: a return whose path
// after the yield is a bare Return, and a throw into a frame without a
// handler.
TEST_F(GeneratorsTest, ReturnAndThrowAnswerAtOnceWhenNothingWouldRun) {
  using R = GeneratorResumption;
  struct Case {
    const char* body;
    R how;
    const char* expected;
    std::uint64_t entries;
  };
  const Case cases[] = {
      {"runs++; yield 1; runs++;", R::Return, "value {r, true}", 0},
      {"runs++; yield 1; runs++;", R::Throw, "thrown r", 0},
      {"runs++; try { yield 1; } finally { runs++; }", R::Return, "value {r, true}", 1},
      {"runs++; try { yield 1; } catch (e) { runs++; }", R::Throw, "value {undefined, true}", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_EQ(run(std::string("var runs = 0; function* gen() { ") + c.body + " }\nvar g = gen(); g.next();"), "ok");
    VmCounters counters;
    a.vm_counters = &counters;
    EXPECT_EQ(resume_as(c.how, str("r"), true), c.expected);
    a.vm_counters = nullptr;
    EXPECT_EQ(counters.vm_entries, c.entries);
    EXPECT_EQ(global("runs"), Value::integer(static_cast<std::int64_t>(1 + c.entries)));
    EXPECT_EQ(generator_state(heap, generator()), GeneratorPhase::Completed);
  }
}

// The trace of each resumption: a fixed line and an empty one, no value.
TEST_F(GeneratorsTest, ResumptionsWriteTheirTraceLines) {
  struct Capture : testkit::TestHostHooks {
    std::string text;
    void write_trace(std::string_view t) override { text += t; }
  } capture;
  ASSERT_EQ(run("function* gen() { for (;;) { try { yield 1; } catch (e) {} } }\nvar g = gen(); g.next();"), "ok");
  HostHooks* saved = a.host_hooks;
  a.host_hooks = &capture;
  a.internal_tracing = 1;
  (void)resume_as(GeneratorResumption::Next, str("v"), true);
  (void)resume_as(GeneratorResumption::Throw, str("v"), true);
  (void)resume_as(GeneratorResumption::Return, str("v"), true);
  a.internal_tracing = 0;
  a.host_hooks = saved;
  std::string resumptions;
  for (std::size_t at = capture.text.find("Resuming"); at != std::string::npos;
       at = capture.text.find("Resuming", at + 1)) {
    resumptions += capture.text.substr(at, capture.text.find("\n", at) + 2 - at);
  }
  EXPECT_EQ(resumptions,
            "Resuming function with value\n\nResuming function with error\n\nResuming function with return\n\n");
}

TEST_F(GeneratorsTest, ResumingAnUninitializedGeneratorStops) {
  Object g = heap_push_generator(heap, GeneratorRecord{});
  EXPECT_EQ(generator_state(heap, g), GeneratorPhase::NotInitialized);
  EXPECT_EQ(testing_support::fatal_message([&] { (void)generator_resume(a, g, Value::undefined(), true); }),
            "a generator that is resumed was initialized");
}

}  // namespace
}  // namespace kelvo
