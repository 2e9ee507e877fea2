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

TEST(ParseFailure, PlacesTheLabelByLineColumnAndToken) {
  struct Case {
    std::string_view source;
    std::uint64_t offset, length;
    std::uint32_t line, column;
    std::string token;
  };
  const std::string long_token = "'" + std::string(38, 'a') + "\u00e9'";  // the cut falls inside the e-acute
  const Case cases[] = {
      {"a\nb\rc\r\nd", 7, 1, 4, 1, "d"},        // LF, a lone CR and CR LF end one line each
      {"a\u2028b\u2029c", 8, 1, 3, 1, "c"},      // so do LINE and PARAGRAPH SEPARATOR
      {"\u00e9\U0001F600x", 6, 1, 1, 4, "x"},  // columns count UTF-16 units
      {"x", 9, 3, 1, 2, ""},                   // a label past the end is the end
      {long_token, 0, long_token.size(), 1, 1, "'" + std::string(38, 'a') + "..."},
  };
  for (const Case& c : cases) {
    SourcePlace p = source_place(c.source, c.offset, c.length);
    EXPECT_EQ(p.line, c.line) << c.source;
    EXPECT_EQ(p.column, c.column) << c.source;
    EXPECT_EQ(p.token, c.token) << c.source;
  }
  // The primary label wins over the first; an empty label names the next token.
  azu::DiagList list;
  auto d = std::make_unique<azu::ParseDiagnostic>();
  d->message = azu::DiagText::constant("m");
  d->labels = std::make_unique<std::vector<azu::DiagnosticLabel>>();
  d->labels->push_back(azu::DiagnosticLabel{std::nullopt, 0, 1, false});
  d->labels->push_back(azu::DiagnosticLabel{std::nullopt, 5, 0, true});
  list.push_back(std::move(d));
  FailureRecord f = parse_failure_text(list, "a = b\n  cde1 +");
  ASSERT_TRUE(f.place);
  EXPECT_EQ(f.text, "SyntaxError: m");
  EXPECT_EQ(f.place->line, 2u);
  EXPECT_EQ(f.place->column, 3u);
  EXPECT_EQ(f.place->token, "cde1");
  EXPECT_FALSE(parse_failure_text(list).place);
}

}  // namespace
}  // namespace kelvo::embed_test
