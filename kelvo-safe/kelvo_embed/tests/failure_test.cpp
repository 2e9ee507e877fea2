// Failure records of thrown values and parse failures.
#include "kelvo-safe/kelvo_embed/failure.h"
#include "kelvo-safe/kelvo_embed/tests/embed_fixture.h"

namespace kelvo::embed_test {
namespace {

class FailureTest : public EmbedEngineTest {
 protected:
  FailureRecord failure_of(const std::string& source) {
    Completion<Value> r = run(source);
    if (!r.is_throw()) {
      ADD_FAILURE() << "did not throw: " << source;
      return {};
    }
    EmbedScope scope(state().record());
    return thrown_value_text(agent(), r.error().value);
  }
};

TEST_F(FailureTest, ThrownValueTexts) {
  struct Case {
    const char* source;
    const char* text;
  } cases[] = {
      {"throw new TypeError('m')", "TypeError: m"},
      {"throw {name: 'N'}", "N: "},
      {"throw {message: 'm'}", "Error: m"},
      {"throw {name: 'N', message: 'm', stack: 'at x'}", "N: m\nat x"},
      {"throw {name: 1, message: 'm'}", "Error: m"},
      {"throw {}", "[object Object]"},
      {"throw 42", "42"},
      {"throw undefined", "undefined"},
      {"throw Symbol('s')", "Symbol(s)"},
      {"throw 'lone \\ud800'", "lone \xEF\xBF\xBD"},
      {"var a = []; a.toString = () => { throw 1 }; throw a", "[object Array]"},
      {"var e = new Error('m'); Object.defineProperty(e, 'name', { get() { throw 1 } }); throw e", "Error: m"},
      {"throw new RangeError('Out of memory: allocation over the heap limit')",
       "RangeError: Out of memory: allocation over the heap limit"},
  };
  for (const Case& c : cases) {
    FailureRecord f = failure_of(c.source);
    EXPECT_EQ(f.kind, kFailureThrown) << c.source;
    EXPECT_EQ(f.text, c.text) << c.source;
  }
}

TEST_F(FailureTest, HeapLimitErrorIsOutOfMemoryUnderALimit) {
  make_engine(64u << 20);
  FailureRecord f = failure_of("throw new RangeError('Out of memory: allocation over the heap limit, 1')");
  EXPECT_EQ(f.kind, kFailureOutOfMemory);
  EXPECT_EQ(f.text, "");
}

TEST_F(FailureTest, InterruptWhileTheValueIsTurnedIntoText) {
  Completion<Value> r = run("throw { toString() { for (;;) {} } }");
  ASSERT_TRUE(r.is_throw());
  EmbedScope scope(state().record());
  log->interrupt = true;
  FailureRecord f = thrown_value_text(agent(), r.error().value);
  EXPECT_EQ(f.kind, kFailureInterrupted);
  EXPECT_EQ(agent().termination_state, TerminationState::Running);
  EXPECT_EQ(agent().step_countdown, kLimitsRenewal);
  // An agent stopped before is reported without looking at the value.
  agent().termination_state = TerminationState::OutOfMemory;
  EXPECT_EQ(thrown_value_text(agent(), Value::undefined()).kind, kFailureOutOfMemory);
  EXPECT_EQ(agent().termination_state, TerminationState::Running);
}

TEST(ParseFailure, ReportsOnlyTheFirstDiagnostic) {
  azu::DiagList list;
  for (const char* m : {"first", "second", "third"}) {
    auto d = std::make_unique<azu::ParseDiagnostic>();
    d->message = azu::DiagText::constant(m);
    list.push_back(std::move(d));
  }
  FailureRecord f = parse_failure_text(list);
  EXPECT_EQ(f.kind, kFailureThrown);
  EXPECT_EQ(f.text, "SyntaxError: first");
  EXPECT_EQ(parse_failure_text(azu::DiagList()).text, "SyntaxError: invalid script");
}

}  // namespace
}  // namespace kelvo::embed_test
