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

// A thrown value's record names the line and column of the throw, as
// browsers place it: a throw statement at its start, a failed property
// read or method call at the property's name, other calls at their start.
TEST_F(FailureTest, ThrowPlaces) {
  struct Case {
    const char* source;
    std::uint32_t line, column;  // 0: no place
  } cases[] = {
      {"var a = 1;\n  throw new Error('x');", 2, 3},
      {"function f(o) {\n  return o.x.y;\n}\n  f({});", 2, 14},
      {"var o = {};\n  o.m(1);", 2, 5},
      {"  var q = 1; undefinedName(q);", 1, 14},
      {"var z = 1;\n  z = undefinedName.p;", 2, 7},  // an undeclared name at the name
      {"\r\n  JSON.parse('{');", 2, 8},
      {"var s = '\U0001F600'; throw s;", 1, 15},  // columns count UTF-16 units
      {"const arrow = () => {\n  throw 3;\n};\narrow();", 2, 3},
      // A function compiled inside another, called after both were compiled.
      {"function outer() {\n  return function () {\n    return (() => null.p)();\n  };\n}\nouter()();", 3, 24},
      {"var o = { get g() { throw 5; } };\n o.g;", 1, 21},
      // Functions compiled at their first call, after the text before them
      // holds characters of two and four bytes.
      {"var e = '\u00e9\U0001F600'; function f() { return function g() { null.p; }; }\nf()();", 1, 58},
      {"var t = '\u00e9';\nfunction outer() {\n  function cb(v) {\n    return v.q.r;\n  }\n  return [1].map(cb);\n}\n"
       "outer();", 4, 16},
      // A line that U+2028 ends, on a line before the function's.
      {"var s = '\u2028';\nfunction f() {\n  null.p;\n}\nf();", 4, 8},
      // The first frame's throw is kept while it passes through a builtin.
      {"[1].forEach(function () {\n    null.p;\n});", 2, 10},
      {"var list = [function () {\n throw new Error('x');\n}];\nvar copy = list.slice();\n"
       "for (var h = 0; h < copy.length; h++) copy[h](1);", 2, 2},
      // A caught primitive thrown again is a new throw; a caught object
      // thrown on keeps the place it was first thrown at.
      {"try { throw 1 } catch (e) {}\n  throw 1;", 2, 3},
      {"try {\n  throw new Error('in');\n} catch (e) {\n    throw e;\n}", 2, 3},
      {"try {\n  throw new Error('in');\n} finally {\n    var after = 1;\n}", 2, 3},
      // Code made at run time keeps no places.
      {"new Function('throw 7')();", 0, 0},
      {"eval('\\n\\n throw 8');", 0, 0},
  };
  for (const Case& c : cases) {
    FailureRecord f = failure_of(c.source);
    if (c.line == 0) {
      EXPECT_FALSE(f.place) << c.source;
      continue;
    }
    ASSERT_TRUE(f.place) << c.source;
    EXPECT_TRUE(f.place->thrown) << c.source;
    EXPECT_EQ(f.place->line, c.line) << c.source;
    EXPECT_EQ(f.place->column, c.column) << c.source;
    EXPECT_EQ(f.place->token, "") << c.source;
  }
  // The place is taken with the record: a value reported twice has none the
  // second time, and a value the interpreter did not throw has none.
  Completion<Value> r = run("throw 9");
  ASSERT_TRUE(r.is_throw());
  EmbedScope scope(state().record());
  EXPECT_TRUE(thrown_value_text(agent(), r.error().value).place);
  EXPECT_FALSE(thrown_value_text(agent(), r.error().value).place);
  EXPECT_FALSE(thrown_value_text(agent(), Value::integer(9)).place);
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
