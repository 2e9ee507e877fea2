// Source texts, the nesting pre-check, script records and global
// declaration instantiation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_code.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_nesting.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string nested_parens(int n) { return repeat("(", n) + "1" + repeat(")", n); }
std::string nested_calls(int n) { return repeat("f(", n) + "1" + repeat(")", n); }
std::string additions(int n, std::string_view sep = "+") {
  std::string out = "1";
  for (int i = 0; i < n; ++i) out += std::string(sep) + "1";
  return out;
}

TEST(SourceNesting, Limits) {
  struct Case {
    const char* what;
    std::string text;
    bool refused;
  } cases[] = {
      {"2999 parentheses", nested_parens(2999), false},
      {"3000 parentheses", nested_parens(3000), true},
      {"1499 calls", nested_calls(1499), false},
      {"1500 calls", nested_calls(1500), true},
      {"2999 additions", additions(2999), false},
      {"3000 additions", additions(3000), true},
      {"3000 statements", additions(3000, ";"), false},
      {"3000 list items", "[" + additions(3000, ",") + "]", false},
      {"brackets in strings", "'" + repeat("(", 4000) + "'; \"" + repeat("[", 4000) + "\"", false},
      {"brackets in comments", "/*" + repeat("{", 4000) + "*/ //" + repeat("(", 4000), false},
      {"brackets in a regexp", "x = /" + repeat("\\(", 4000) + "[/(]/g", false},
      {"brackets in template text", "`" + repeat("(", 4000) + "`", false},
      {"brackets in a substitution", "`${" + nested_parens(3000) + "}`", true},
      {"unbalanced closers", repeat(")}]", 4000) + ";" + nested_parens(2999), false},
      // A slash after a word that an operand follows starts a regexp; after
      // any other name it divides.
      {"a regexp after return", "return /" + repeat("(", 4000) + "/", false},
      {"a regexp after instanceof", "x instanceof /" + repeat("(", 4000) + "/", false},
      {"a division after a longer name", "returns /" + repeat("(", 4000) + "/", true},
      {"a division after a capitalised word", "Typeof /" + repeat("(", 4000) + "/", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(source_nesting_depth(c.text) > kMaxSourceNesting, c.refused) << c.what;
  }
  // Decimal points count as punctuators: fractions reach the limit sooner.
  EXPECT_GT(source_nesting_depth(additions(1600, "+1.5")), kMaxSourceNesting);
  EXPECT_LE(source_nesting_depth(additions(1600)), kMaxSourceNesting);
}

TEST(SourceNesting, BlockCloseAndElse) {
  // `if (a) { } else` keeps the `if` level open; a following statement
  // releases it, and a word merely starting with "else" does too.
  // if, its parenthesis (the call form after `if`), the block, else, its block.
  EXPECT_EQ(source_nesting_depth("if (a) {} else {}"), 5u);
  std::string keeps = repeat("if (a) {} else ", 1000) + "x";
  EXPECT_GT(source_nesting_depth(keeps), 2000u);
  std::string releases = repeat("if (a) {} elsewhere ", 1000);
  EXPECT_LT(source_nesting_depth(releases), 10u);
  std::string statements = repeat("if (a) {} b ", 2000);
  EXPECT_LT(source_nesting_depth(statements), 10u);
}

TEST(SourceNesting, ParseEntry) {
  azu::AllocationContext store;
  ParseOutcome refused = parse_source_text(store, nested_parens(3000), ParseKind::Script, false, {});
  ASSERT_TRUE(std::holds_alternative<azu::DiagList>(refused));
  const azu::DiagList& list = std::get<azu::DiagList>(refused);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->text(), kNestsTooDeeply);
  EXPECT_TRUE(std::holds_alternative<azu::AstProgram*>(
      parse_source_text(store, nested_parens(2999), ParseKind::Script, false, {})));

  testkit::TestHostHooks hooks;
  hooks.interrupt = true;
  auto agent = testkit::make_test_agent(&hooks);
  // Whatever errors the parser met, an interruption is the one result.
  CompileWatch watch(*agent);
  ParseOutcome interrupted =
      parse_source_text(store, repeat("x = 1;\n", 20000) + "var = ;", ParseKind::Script, false, watch.hook());
  ASSERT_TRUE(std::holds_alternative<azu::DiagList>(interrupted));
  EXPECT_TRUE(is_interrupted_result(std::get<azu::DiagList>(interrupted)));
}

TEST(SourceNesting, StrictCallerIsAnalysedStrict) {
  struct Case {
    const char* text;
    bool strict_caller;
    bool refused;
  } cases[] = {
      {"var await = 1", true, false},  // valid strict script code, not module code
      {"with (a) {}", true, true},
      {"with (a) {}", false, false},
      {"var arguments = 1", true, true},
      {"new.target", false, false},  // only the calling context decides
  };
  for (const Case& c : cases) {
    azu::AllocationContext store;
    ParseOutcome parsed = parse_source_text(store, c.text, ParseKind::DirectEval, c.strict_caller, {});
    ASSERT_TRUE(std::holds_alternative<azu::AstProgram*>(parsed)) << c.text;
    AnalysisOutcome analysed =
        analyse_program(*std::get<azu::AstProgram*>(parsed), ParseKind::DirectEval, c.strict_caller, {});
    EXPECT_EQ(std::holds_alternative<azu::DiagList>(analysed), c.refused) << c.text;
  }
}

class ScriptsTest : public testing_support::FullRealmTest {
 protected:
  std::variant<ScriptHandle, azu::DiagList> compile(const std::string& source) {
    return compile_script_executable(a, str(source), realm);
  }
  ScriptHandle compiled(const std::string& source) {
    auto r = compile(source);
    if (auto* d = std::get_if<azu::DiagList>(&r)) {
      ADD_FAILURE() << source << ": " << (*d)[0]->text();
      return ScriptHandle::from_raw(0);
    }
    return std::get<ScriptHandle>(r);
  }
  // "ok" or "<kind>:<message>" of running the script.
  std::string run(const std::string& source) {
    ScriptHandle s = compiled(source);
    if (s.raw() == 0) return "not compiled";
    return thrown(script_evaluation(a, s));
  }
  std::vector<std::string> names(const MeterVec<MeterString>& list) {
    std::vector<std::string> out;
    for (const MeterString& n : list) out.emplace_back(n.view());
    return out;
  }
  using Names = std::vector<std::string>;
};

TEST_F(ScriptsTest, SourceTexts) {
  SourceText inline_text = source_text_to_utf8(a, str("1+2"));
  EXPECT_EQ(inline_text.text(), "1+2");
  EXPECT_EQ(text(inline_text.source), "1+2          ");
  auto code = heap_create_source_code(heap, inline_text.source, true);
  EXPECT_EQ(source_code_text(a, code), "1+2          ");
  EXPECT_EQ(heap.get(code).global_code, 1);

  Value clean = str("var quite_long = 1");
  EXPECT_EQ(source_text_to_utf8(a, clean).source, clean);
  Value lone = string_from_wtf8_bytes(heap, "var s = '\xED\xA0\x80';");
  SourceText replaced = source_text_to_utf8(a, lone);
  EXPECT_EQ(replaced.text(), "var s = '\xEF\xBF\xBD';");
  EXPECT_NE(replaced.source, lone);
  EXPECT_EQ(text(replaced.source), replaced.text());

  // A compile reads a long clean source in place; short, inline and
  // repaired ones are copied, as is every text outside a no-collection region.
  std::string long_text(200, ' ');
  long_text += "var borrowed = 1;";
  Value long_source = str(long_text);
  {
    NoGcGuard no_gc(heap);
    SourceText borrowed = source_text_to_utf8(a, long_source, SourceBytes::BorrowedWithoutCollection);
    EXPECT_EQ(borrowed.source, long_source);
    EXPECT_EQ(borrowed.text().data(), string_bytes(heap, long_source).data());
    for (Value copied : {clean, lone, str("1+2")}) {
      SourceText t = source_text_to_utf8(a, copied, SourceBytes::BorrowedWithoutCollection);
      EXPECT_NE(t.text().data(), string_bytes(heap, t.source).data());
    }
  }
  SourceText copied = source_text_to_utf8(a, long_source);
  EXPECT_EQ(copied.text(), long_text);
  EXPECT_NE(copied.text().data(), string_bytes(heap, long_source).data());
}

TEST_F(ScriptsTest, RecordLists) {
  ScriptHandle s = compiled(
      "var v; function f() {} let {a, b: [c, ...d]} = o; var v, w; function f() { 'use strict' } class K {}\n"
      "const [e] = o; var v; if (x) { function g() {} }");
  const ScriptRecord& r = heap.get(s);
  EXPECT_EQ(names(r.lexically_declared_names), (Names{"a", "c", "d", "K", "e"}));
  EXPECT_EQ(names(r.var_declared_names), (Names{"v", "f", "v", "w", "f", "v"}));
  EXPECT_EQ(names(r.var_declaration_names), (Names{"v", "v", "w", "v", "g"}));
  ASSERT_EQ(r.functions_to_initialize.size(), 1u);
  EXPECT_EQ(r.functions_to_initialize[0].name.view(), "f");
  EXPECT_EQ(r.functions_to_initialize[0].data.strict, 1);  // the later declaration, with its directive
  std::vector<bool> constant;
  for (const LexicalDeclaration& d : r.lexical_declarations) constant.push_back(d.constant);
  EXPECT_EQ(constant, (std::vector<bool>{false, false, false, false, true}));
  EXPECT_FALSE(r.strict);

  const ScriptRecord& strict = heap.get(compiled("'use strict'; function h() {}"));
  EXPECT_TRUE(strict.strict);
  EXPECT_EQ(strict.functions_to_initialize[0].data.strict, 1);
}

TEST_F(ScriptsTest, CompileFailures) {
  auto refused = compile("var x = ;");
  ASSERT_TRUE(std::holds_alternative<azu::DiagList>(refused));
  std::size_t source_codes = heap.source_codes.size();
  EXPECT_TRUE(std::holds_alternative<azu::DiagList>(compile("let a; let a;")));
  EXPECT_EQ(heap.source_codes.size(), source_codes);

  hooks.interrupt = true;
  auto interrupted = compile(repeat("x = 1;\n", 20000));
  hooks.interrupt = false;
  ASSERT_TRUE(std::holds_alternative<azu::DiagList>(interrupted));
  const azu::DiagList& list = std::get<azu::DiagList>(interrupted);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->text(), "Script terminated: interrupted");
  EXPECT_EQ(a.termination_state, TerminationState::Interrupted);
  EXPECT_EQ(a.step_countdown, 1u);
}

TEST(CompileMemory, LeavesOutWhatTheHeapCounts) {
  // The meter's growth since the compile began, less the heap measure's
  // growth (code and strings the heap counts already); a fall of the heap's
  // figure (a collection) takes nothing off, nor does a watch without one.
  CompileMemory plain;
  CompileMemory watched(10'000);
  void* block = meter_alloc(16, 100'000);
  ASSERT_NE(block, nullptr);
  const std::uint64_t all = plain.held(0);
  EXPECT_GE(all, 100'000u);
  EXPECT_EQ(plain.held(50'000), all);
  EXPECT_EQ(watched.held(10'000), all);
  EXPECT_EQ(watched.held(4'000), all);
  EXPECT_EQ(watched.held(40'000), all - 30'000);
  EXPECT_EQ(watched.held(10'000 + all + 1), 0u);
  meter_dealloc(block, 100'000, 16);
  EXPECT_LE(watched.held(10'000) + 100'000, all);
}

TEST_F(ScriptsTest, CompileMemoryCountsAgainstTheHeapLimit) {
  // About 20 MB of trees, tables and code for a 400 KB text: over a 4 MB
  // limit each way in, the compile stops with the agent out of memory,
  // while the same texts compile without a limit and small ones with it.
  const std::string expression = "(" + repeat("1,", 200000) + "2)";
  struct Case {
    std::string source;
    std::string small;
  } cases[] = {
      {"x = " + expression, "x = (1,2)"},
      {"x = Function('return " + expression + "')", "x = Function('return (1,2)')"},
      {"x = eval('" + expression + "')", "x = eval('(1,2)')"},
      {"x = (0, eval)('" + expression + "')", "x = (0, eval)('(1,2)')"},
      {"x = Function('return function () { return " + expression + " }')", "x = Function('return 2')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.small);
    a.heap_limit = 0;
    a.compile_peak_held = a.compile_peak_heap = a.compile_most_held = a.compile_most_held_heap = 0;
    EXPECT_EQ(run(c.source), "ok");
    // The census's compile peaks saw the compile's memory outside the heap.
    EXPECT_GT(a.compile_peak_held, 4u << 20);
    EXPECT_GE(a.compile_most_held, a.compile_peak_held);
    a.heap_limit = 4 << 20;
    EXPECT_EQ(run(c.small), "ok");
    auto compiled = compile(c.source);
    if (auto* list = std::get_if<azu::DiagList>(&compiled)) {
      EXPECT_EQ((*list)[0]->text(), "Script terminated: out of memory");
    } else {
      EXPECT_EQ(thrown(script_evaluation(a, std::get<ScriptHandle>(compiled))), "0:Script terminated: out of memory");
    }
    EXPECT_EQ(a.termination_state, TerminationState::OutOfMemory);
    agent_begin_outermost_run(a);
  }
}

TEST_F(ScriptsTest, CompletionAndSingleEvaluation) {
  ScriptHandle s = compiled("'use strict'");
  EXPECT_TRUE(heap.get(s).strict);
  // The script is read again after runs that may collect.
  ScopedIndex root = scoped_root_single(a, kScriptRootKind, s.raw());
  auto script = [&] { return ScriptHandle::from_raw(scoped_get_single(a, root, kScriptRootKind)); };
  auto c = script_evaluation(a, s);
  ASSERT_FALSE(c.is_throw());
  EXPECT_EQ(text(c.value()), "use strict");
  EXPECT_EQ(heap.get(script()).executable, 0u);
  std::size_t contexts = a.execution_contexts.size();
  EXPECT_EQ(run("throw 42"), "not an error");
  EXPECT_EQ(a.execution_contexts.size(), contexts);
  EXPECT_EQ(testing_support::fatal_message([&] { (void)script_evaluation(a, script()); }), "a Script is evaluated once");
}

TEST_F(ScriptsTest, ExecutableReleasedAfterRun) {
  std::size_t before = heap.executables.size();
  EXPECT_EQ(run("var n = 1 + 2;"), "ok");
  EXPECT_EQ(heap.executables.size(), before);
}

TEST_F(ScriptsTest, GlobalDeclarationConflicts) {
  struct Case {
    const char* first;
    const char* second;
    const char* outcome;
  } cases[] = {
      {"var x;", "let x;", "5:Redeclaration of restricted global property 'x'."},
      {"let x2;", "let x2;", "5:Redeclaration of restricted global property 'x2'."},
      {"", "let undefined;", "5:Redeclaration of restricted global property 'undefined'."},
      {"let y;", "var y;", "5:Redeclaration of lexical binding 'y'."},
      {"", "function NaN() {}", "6:Cannot declare of global function 'NaN'."},
      {"const k = 1;", "var k;", "5:Redeclaration of lexical binding 'k'."},
      {"var z = 1;", "var z; let w;", "ok"},
  };
  for (const Case& c : cases) {
    if (*c.first) {
      EXPECT_EQ(run(c.first), "ok") << c.first;
    }
    EXPECT_EQ(run(c.second), c.outcome) << c.second;
  }
}

TEST_F(ScriptsTest, HoistedBlockFunctions) {
  // A hoisted block function is declared like a `var`, unless a lexical
  // binding of its name keeps it from being hoisted.
  EXPECT_EQ(run("let h;"), "ok");
  EnvironmentHandle env = realm_global_environment_handle(a, realm);
  Object global = realm_global_object(a, realm);
  for (const char* name : {"h", "k"}) {
    ScriptHandle s = compiled(std::string("if (x) { function ") + name + "() {} }");
    EXPECT_EQ(thrown(global_declaration_instantiation(a, s, env)), "ok") << name;
  }
  EXPECT_EQ(thrown(object_internal_get_own_property(a, global, key("h"))), "ok");
  EXPECT_FALSE(object_internal_get_own_property(a, global, key("h")).value().has_value());
  EXPECT_TRUE(object_internal_get_own_property(a, global, key("k")).value().has_value());
}

TEST_F(ScriptsTest, NonExtensibleGlobal) {
  Object global = realm_global_object(a, realm);
  ASSERT_EQ(global.tag(), Tag::Object);
  ObjectRecord& record = heap.get(BaseIndex<ObjectRecord>::from_raw(global.handle()));
  record.shape = record.shape.with_flag(true);
  EXPECT_EQ(run("var q;"), "6:Cannot declare global variable 'q'.");
  EXPECT_EQ(run("var NaN;"), "ok");  // an existing property may be declared
}

TEST_F(ScriptsTest, GlobalBindingOrder) {
  EXPECT_EQ(run("var b1; function f2() {} var a1; function f1() {} var b1; function f2() {}"), "ok");
  std::vector<std::string> keys = own_keys(realm_global_object(a, realm));
  std::vector<std::string> ours;
  for (const std::string& k : keys) {
    if (k == "\"f1\"" || k == "\"f2\"" || k == "\"a1\"" || k == "\"b1\"" || k == "f1" || k == "f2" || k == "a1" ||
        k == "b1") {
      ours.push_back(k);
    }
  }
  // Functions first in the source order of their last declarations, then
  // the vars in the order of first declaration.
  ASSERT_EQ(ours.size(), 4u);
  EXPECT_NE(ours[0].find("f1"), std::string::npos);
  EXPECT_NE(ours[1].find("f2"), std::string::npos);
  EXPECT_NE(ours[2].find("b1"), std::string::npos);
  EXPECT_NE(ours[3].find("a1"), std::string::npos);
}

}  // namespace
}  // namespace kelvo
