#include <gtest/gtest.h>
#include "testing/scratch.h"
#include <sys/wait.h>

#include <cstdio>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

struct ToolRun {
  int status = -1;
  std::string out;
};

// Runs kelvo_bc with the arguments; standard error is dropped, or read with
// standard output.
ToolRun kelvo_bc(const std::string& args, bool with_stderr = false) {
  std::string command = std::string(QM_BIN_DIR) + "/kelvo_bc " + args + (with_stderr ? " 2>&1" : " 2>/dev/null");
  ToolRun r;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string dir() { return std::string(QM_SOURCE_DIR) + "/kelvo-safe/kelvo_vm/tools/kelvo_bc/tests/"; }
std::string fixture(const std::string& name) { return dir() + "fixtures/" + name; }

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A file of its own for every run that writes one.
std::string write_temp(const std::string& name, const std::string& text) {
  std::string path = qm_testing::scratch_path(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(KelvoBc, OpcodesMatchTheTranscribedList) {
  ToolRun r = kelvo_bc("--opcodes");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, read(dir() + "golden/opcodes.txt"));
}

TEST(KelvoBc, DumpOfAnEmptyScript) {
  ToolRun r = kelvo_bc("--dump " + write_temp("empty.js", ""));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "### executable 1: script\n\n=== Executing Executable ===\nConstants: []\n\nInstructions:\n  0: Return\n\n");
}

TEST(KelvoBc, RefusedSourcesExitWithOne) {
  EXPECT_EQ(kelvo_bc("--dump " + write_temp("refused.js", "let = = ;")).status, 1);
  // What the semantic analysis reports refuses the source too.
  ToolRun redeclared = kelvo_bc("--dump " + write_temp("redeclared.js", "let a; let a;"), true);
  EXPECT_EQ(redeclared.status, 1);
  EXPECT_EQ(redeclared.out.rfind("SyntaxError: ", 0), 0u) << redeclared.out;
}

// A call with 65535 arguments takes its count from a slot, like a spread.
TEST(KelvoBc, CallWithTheLargestArgumentCount) {
  std::string source = "f(";
  for (int i = 0; i < 65535; ++i) source += i == 0 ? "0" : ",0";
  ToolRun r = kelvo_bc("--dump --stable " + write_temp("arguments.js", source + ");\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("  6: LoadConstant(65535)\n"), std::string::npos);
  EXPECT_NE(r.out.find(": GetValueFromIndex(1)\n"), std::string::npos);
  EXPECT_NE(r.out.find(": EvaluateCall(65535)\n"), std::string::npos);
}

// The pre-analyses as text; a direct eval's context-dependent errors are dropped.
TEST(KelvoBc, AnalysisReports) {
  ToolRun eval = kelvo_bc("--analysis --direct-eval " + write_temp("new_target.js", "new.target"));
  EXPECT_EQ(eval.status, 0);
  EXPECT_EQ(eval.out, "dropped: Unexpected new.target expression at 0\n");
  ToolRun script = kelvo_bc("--analysis " + write_temp("arguments.js", "() => arguments;"));
  EXPECT_EQ(script.status, 0);
  EXPECT_NE(script.out.find("environment use: this=0 arguments=1"), std::string::npos) << script.out;
  EXPECT_EQ(kelvo_bc("--analysis --direct-eval --module " + write_temp("m.js", "1")).status, 2);
}

TEST(KelvoBc, LayoutFixtureAndRoundTrips) {
  ToolRun r = kelvo_bc("--asm " + fixture("layout.kbc"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, read(dir() + "golden/layout.txt"));
  ToolRun odd = kelvo_bc("--asm --no-verify " + fixture("unknown_operator.kbc"));
  EXPECT_EQ(odd.status, 0);
  EXPECT_EQ(odd.out, read(dir() + "golden/unknown_operator.txt"));

  // The dump reassembles to itself, tables included.
  ToolRun tables = kelvo_bc("--asm --stable --tables " + fixture("layout.kbc"));
  ToolRun again = kelvo_bc("--asm --stable --tables " + write_temp("layout_again.kbc", tables.out));
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, tables.out);
  for (const char* source : {"", "'use strict'; \"second\"", "a;"}) {
    ToolRun dump = kelvo_bc("--dump --stable --tables " + write_temp("round.js", source));
    std::string kbc = dump.out.substr(0, dump.out.find("Pending compile error:"));
    ToolRun back = kelvo_bc("--asm --stable --tables " + write_temp("round.kbc", dump.out));
    EXPECT_EQ(back.status, 0) << source;
    EXPECT_EQ(back.out, kbc) << source;
  }
}

TEST(KelvoBc, VerifierRefusesBadFixtures) {
  struct Case {
    const char* file;
    const char* line;
  };
  const Case cases[] = {
      {"bad_jump_into_instruction.kbc", "verify error at 3 Jump: jump target 1 is not an instruction start in executable 1\n"},
      {"bad_unbalanced_handler.kbc",
       "verify error at 8 PushExceptionJumpTarget: exception handler depth differs at 13 (0 and 1) in executable 1\n"},
      {"bad_string_operand.kbc", "verify error at 0 ResolveBinding: constant 0 is not a string in executable 1\n"},
      {"bad_async_close.kbc",
       "verify error at 0 AsyncIteratorClose: not followed by VerifyIsObject and Store in executable 1\n"},
      {"bad_opcode.kbc", "verify error at 3 Unused254: not an instruction in executable 1\n"},
  };
  for (const Case& c : cases) {
    ToolRun r = kelvo_bc(std::string("--verify ") + fixture(c.file));
    EXPECT_EQ(r.status, 4) << c.file;
    EXPECT_EQ(r.out, c.line) << c.file;
  }
  // A slot past the stack depth is refused when the block is made, before
  // the verifier runs, with the assembler's line.
  ToolRun slot = kelvo_bc("--verify " + fixture("bad_slot_at_depth.kbc"), true);
  EXPECT_EQ(slot.status, 5);
  EXPECT_EQ(slot.out,
            fixture("bad_slot_at_depth.kbc") + ":1: verify error at 3 GetValueFromIndex: slot 1 is not below the stack depth 1\n");
  EXPECT_EQ(kelvo_bc("--verify " + fixture("layout.kbc")).out, "ok\n");
  EXPECT_EQ(kelvo_bc("--asm " + fixture("bad_opcode.kbc")).status, 4);
  ToolRun fatal = kelvo_bc("--asm --no-verify " + fixture("bad_opcode.kbc"));
  EXPECT_EQ(fatal.status, 3);
  EXPECT_EQ(fatal.out, "fatal: Invalid bytecode instruction\n");
}

TEST(KelvoBc, UsageAndAssemblerErrors) {
  EXPECT_EQ(kelvo_bc("").status, 2);
  EXPECT_EQ(kelvo_bc("--dump").status, 2);
  EXPECT_EQ(kelvo_bc("--strict --dump x.js").status, 2);
  std::string bad = write_temp("bad.kbc", "### executable 1: script\nNoSuchInstruction\n");
  ToolRun r = kelvo_bc("--asm " + bad, true);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, bad + ":2: unknown instruction NoSuchInstruction\n");
  std::string moved = write_temp("moved.kbc", "### executable 1: script\n  4: Return\n");
  EXPECT_EQ(kelvo_bc("--asm " + moved).status, 5);
}

// --- kelvo_bc --run -----------------------------------------------------------------

std::string vm_fixture(const std::string& name) {
  return std::string(QM_SOURCE_DIR) + "/kelvo-safe/kelvo_vm/tests/vm/kbc/" + name;
}

TEST(KelvoBcRun, OutcomeLinesAndExitStatuses) {
  struct Case {
    const char* args;
    int status;
    const char* out;
  } cases[] = {
      {"empty.kbc", 0, "Return: undefined\n"},
      {"uncaught.kbc", 6, "Throw: 1\n"},
      {"op-fe.kbc", 3, "fatal: Invalid bytecode instruction\n"},
      {"throw-error-syntax.kbc", 6, "Throw: SyntaxError: bad token\n"},
  };
  for (const Case& c : cases) {
    ToolRun r = kelvo_bc("--run " + vm_fixture(c.args));
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
}

TEST(KelvoBcRun, StatsOfAnInterruptedLoop) {
  ToolRun r = kelvo_bc("--run --interrupt-after 3 --stats " + vm_fixture("budget-jump.kbc"));
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(r.out,
            "Throw: Error: Script terminated: interrupted\n"
            "instructions: 1230\ngeneral: 0\nlimit checks: 3\ncollections: 0\nparks: 0\nmax parked: 0\nvm entries: 1\n"
            "binding indexes: 0\nenvironments: 0\nsite hits: 0\nsite misses: 0\nsite rewrites: 0\n"
            "inline calls: 0\nmax depth: 0\nframe pool: 0\nargument vectors pooled: 0\nfast calls: 0\n"
            "cache probes: 0\ncache hits: 0\ncache misses: 0\ninline accessor calls: 0\n"
            "iterator steps: 0\ninline generator resumes: 0\nfor-in steps: 0\n");
  // Every hot path declined: the same outcome, the same budget.
  ToolRun general = kelvo_bc("--run --general --interrupt-after 3 --stats " + vm_fixture("budget-jump.kbc"));
  EXPECT_EQ(general.out, r.out);
}

TEST(KelvoBcRun, TraceGoesToStandardError) {
  ToolRun plain = kelvo_bc("--run --trace " + vm_fixture("trace-catch.kbc"));
  EXPECT_EQ(plain.out, "Return: 1\n");
  ToolRun both = kelvo_bc("--run --trace " + vm_fixture("trace-catch.kbc"), true);
  EXPECT_EQ(both.out, read(vm_fixture("trace-catch.trace")) + "Return: 1\n");
  // Every function body compiled announces itself, nested ones included.
  std::string source = write_temp("traced.js", "function f() { return () => 1; } 1;");
  std::string traced = kelvo_bc("--run --trace " + source, true).out;
  std::string banner = "\n=== Compiling Function ===\n\n";
  std::size_t first = traced.find(banner);
  ASSERT_NE(first, std::string::npos) << traced;
  EXPECT_NE(traced.find(banner, first + 1), std::string::npos) << traced;
  EXPECT_EQ(kelvo_bc("--run " + source, true).out.find(banner), std::string::npos);
}

TEST(KelvoBcRun, UsageErrors) {
  for (const char* args : {"--run", "--run --per 5 x.kbc", "--run --bench 0 x.kbc", "--run --interrupt-after x x.kbc",
                           "--run --bogus x.kbc"}) {
    EXPECT_EQ(kelvo_bc(args).status, 2) << args;
  }
}

}  // namespace

// Deeply nested function declarations compile each in its own context,
// recursively: on the 8 MiB script stack they either all compile or the
// parser or the compile budget stops with its message; never a crash.
TEST(KelvoBc, DeeplyNestedFunctionsStopCleanly) {
  for (int depth : {1000, 3000}) {
    std::string source = "(function f0() {";
    for (int i = 1; i < depth; ++i) source += "function f" + std::to_string(i) + "() {";
    source += std::string(depth, '}') + ");\n";
    ToolRun r = kelvo_bc("--dump --stable " + write_temp("nested.js", source), true);
    std::size_t executables = 0;
    for (std::size_t at = r.out.find("### executable"); at != std::string::npos; at = r.out.find("### executable", at + 1)) {
      ++executables;
    }
    bool stopped = r.out.find("nests too deeply") != std::string::npos;
    EXPECT_TRUE(r.status == 0 || (r.status == 1 && stopped)) << depth << ": " << r.out.substr(0, 200);
    EXPECT_TRUE(stopped || executables == static_cast<std::size_t>(depth) + 1) << depth;
  }
}

namespace kelvo {
namespace {

// The counter lines of a `--stats` run.
std::string stat_line(const std::string& out, const std::string& name) {
  std::size_t at = out.find(name + ": ");
  return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

TEST(KelvoBcRun, EnvironmentAndBindingIndexCounters) {
  struct Case {
    const char* fixture;
    const char* environments;
    const char* indexes;
  } cases[] = {
      {"binding-var-environment.kbc", "environments: 1", "binding indexes: 0"},
      {"binding-var-environment-sloppy.kbc", "environments: 2", "binding indexes: 0"},
      {"binding-seventeen.kbc", "environments: 1", "binding indexes: 1"},
  };
  for (const Case& c : cases) {
    ToolRun r = kelvo_bc("--run --stats " + vm_fixture(c.fixture));
    EXPECT_EQ(stat_line(r.out, "environments"), c.environments) << c.fixture;
    EXPECT_EQ(stat_line(r.out, "binding indexes"), c.indexes) << c.fixture;
  }
}

TEST(KelvoBcRun, NamesOfTheGlobalEnvironmentInScripts) {
  struct Case {
    const char* source;
    int status;
    const char* outcome;
  } cases[] = {
      {"return x;", 6, "Throw: ReferenceError: x is not defined"},
      {"'use strict'; x = 1;", 6, "Throw: ReferenceError: Cannot assign to undeclared variable 'x'."},
      {"x = 1; return x;", 0, "Return: 1"},
      {"return typeof x;", 0, "Return: \"undefined\""},
      {"return typeof x === 'undefined';", 0, "Return: true"},
      // The body runs as if called with no arguments.
      {"return arguments.length;", 0, "Return: 0"},
      {"return eval('1');", 0, "Return: 1"},
      {"'use strict'; return eval('arguments.length');", 0, "Return: 0"},
  };
  for (const char* extra : {"", "--general ", "--collect-every-safepoint "}) {
    for (const Case& c : cases) {
      ToolRun r = kelvo_bc(std::string("--run ") + extra + write_temp("names.js", c.source));
      EXPECT_EQ(r.status, c.status) << c.source << " " << extra;
      EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.outcome) << c.source << " " << extra;
    }
  }
}

TEST(KelvoBcRun, SitesOfAGlobalObjectProperty) {
  // The write's check misses while the name is undeclared; the read finds
  // the new global object property (after the realm's 58 properties) and
  // caches its location under memo id 1.
  ToolRun r = kelvo_bc("--run --sites " + write_temp("sites.js", "x = 1; return x;"));
  EXPECT_EQ(r.out,
            "Return: 1\n"
            "site 1:0 x mode 0xffff position 0 slot 0 hits 0 misses 1\n"
            "site 1:1 x mode 0xfffc position 1 slot 58 hits 0 misses 1\n");
}

TEST(KelvoBcRun, CachedGlobalPropertySites) {
  struct Case {
    const char* source;
    const char* outcome;
    const char* site;  // the first line of the function's sites
  } cases[] = {
      // Read through the cache after the first miss.
      {"x = 1; function f() { return x; } f(); f(); f(); return f();", "Return: 1",
       "site 1:0 x mode 0xfffc position 1 slot 58 hits 3 misses 1"},
      // A new property changes the global object's shape: one more miss,
      // then the entry is stored again under the next id.
      {"x = 1; function f() { return x; } f(); f(); y = 2; f(); return f();", "Return: 1",
       "site 1:0 x mode 0xfffc position 2 slot 58 hits 2 misses 2"},
      // Writes through the cached slot are seen by the cached reads.
      {"x = 1; function g() { x = x + 1; } g(); g(); g(); return x;", "Return: 4",
       "site 1:0 x mode 0xfffc position 1 slot 58 hits 5 misses 1"},
      // The read-only `undefined`: the site's checks hit, but every write
      // declines to the general path, which ignores it (sloppy) or throws.
      {"function g() { undefined = 1; return undefined; } g(); g(); return g();", "Return: undefined",
       "site 1:0 undefined mode 0xfffc position 1 slot 3 hits 2 misses 3"},
      {"'use strict'; function g() { undefined = 1; } g();", "Throw: TypeError: Could not set property 'undefined'.",
       "site 1:0 undefined mode 0xfffc position 1 slot 3 hits 0 misses 1"},
      // Inherited from the global object's prototype: never cached.
      {"function f() { return toString; } f(); return typeof f();", "Return: \"function\"",
       "site 1:0 toString mode 0xfffb position 0 slot 0 hits 0 misses 2"},
  };
  for (const Case& c : cases) {
    ToolRun r = kelvo_bc("--run --sites " + write_temp("cached.js", c.source));
    std::size_t line = r.out.find('\n');
    EXPECT_EQ(r.out.substr(0, line), c.outcome) << c.source;
    EXPECT_EQ(r.out.substr(line + 1, r.out.find('\n', line + 1) - line - 1), c.site) << c.source;
    // Collections invalidate the entry: the counts differ, never the outcome.
    ToolRun stressed = kelvo_bc("--run --collect-every-safepoint " + write_temp("cached.js", c.source));
    EXPECT_EQ(stressed.out.substr(0, stressed.out.find('\n')), c.outcome) << c.source;
  }
}

TEST(KelvoBcRun, BindingSitesThroughTheirLife) {
  struct Case {
    const char* fixture;
    const char* site;
    // Collections invalidate a cached global property: its counts hold
    // only without them.
    bool counts_survive_collections = true;
  } cases[] = {
      // Filled once at hop 2; a later chain with another record at that
      // distance fails the name test and the general path answers.
      {"site-hops.kbc", "site 1:0 y mode 0x0002 position 0 slot 0 hits 9 misses 2"},
      // A global let shadowing a global object property: the site misses,
      // then serves the declarative binding.
      {"site-global-let.kbc", "site 1:0 x mode 0xfffd position 0 slot 0 hits 1 misses 2"},
      // A cached global property read hits once; the shadowing let makes
      // the site miss once and serve the declarative binding.
      {"site-global-property.kbc", "site 1:0 x mode 0xfffd position 0 slot 0 hits 2 misses 2",
       false},
      // A binding in its dead zone never hits; the read throws.
      {"site-dead-zone.kbc", "site 1:0 y mode 0x0000 position 0 slot 0 hits 0 misses 1"},
  };
  for (const Case& c : cases) {
    for (const char* extra : {"", "--collect-every-safepoint "}) {
      ToolRun r = kelvo_bc(std::string("--run --sites ") + extra + vm_fixture(c.fixture));
      std::size_t line = r.out.find('\n');
      if (*extra != 0 && !c.counts_survive_collections) continue;
      EXPECT_EQ(r.out.substr(line + 1), std::string(c.site) + "\n") << c.fixture << " " << extra;
    }
  }
}

}  // namespace
}  // namespace kelvo
