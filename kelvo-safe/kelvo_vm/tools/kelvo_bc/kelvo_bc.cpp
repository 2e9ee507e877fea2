// Development tool for the bytecode:
//   kelvo_bc --dump [--module|--eval|--function-body [--strict]] [--stable] [--tables] [--no-fuse] FILE.js
//   kelvo_bc --asm [--no-verify] [--stable] [--tables] FILE.kbc
//   kelvo_bc --verify FILE.kbc
//   kelvo_bc --opcodes
//   kelvo_bc --run [--trace] [--stats] [--sites] [--general] [--strict] [--interrupt-after K] [--heap-limit BYTES]
//                  [--collect-every-safepoint] [--bench N [--per UNITS]] FILE.kbc|FILE.js
//   kelvo_bc --conformance [-j N] [--expected FILE] [--write-expected FILE] DIR
// Exit codes: 0 done, 1 source refused, 2 usage, 3 fatal stop, 4 verifier
// failure, 5 assembler error.
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/analysis_report.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/instruction/instruction.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/compile_entry.h"
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/conformance.h"
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/run.h"

namespace {

using namespace kelvo;
using namespace kelvo::tools;

int usage() {
  std::fputs(
      "usage: kelvo_bc --dump [--module|--eval|--function-body [--strict]] [--stable] [--tables] [--no-fuse] FILE.js\n"
      "       kelvo_bc --asm [--no-verify] [--stable] [--tables] FILE.kbc\n"
      "       kelvo_bc --verify FILE.kbc\n"
      "       kelvo_bc --analysis [--module|--eval|--direct-eval] FILE.js\n"
      "       kelvo_bc --opcodes\n"
      "       kelvo_bc --conformance [-j N] [--expected FILE] [--write-expected FILE] DIR\n"
      "       kelvo_bc --run [--trace] [--stats] [--sites] [--general] [--strict] [--interrupt-after K] [--heap-limit BYTES]\n"
      "                      [--collect-every-safepoint] [--bench N [--per UNITS]] FILE.kbc|FILE.js\n",
      stderr);
  return 2;
}

void out(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

// The totals line reads only slots 0, 2, 4 and 8 of `sizes`, so an operand of another size would
// have to be added there too.
std::string opcodes_text() {
  std::string s;
  // Indexed by the operand size itself, so nine slots reach size 8; a wider operand, or a sixth
  // route, needs a longer array here.
  int sizes[9] = {};
  int routes[5] = {};
  for (std::uint32_t i = 0; i < kOpcodeCount; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "0x%02X %s %u\n", i, kOpInfo[i].name, kOpInfo[i].size);
    s += line;
    ++sizes[kOpInfo[i].size];
    ++routes[static_cast<int>(kOpInfo[i].route)];
  }
  s += "operand sizes: " + std::to_string(sizes[0]) + " none, " + std::to_string(sizes[2]) + " two-byte, " +
       std::to_string(sizes[4]) + " four-byte, " + std::to_string(sizes[8]) + " eight-byte; routes: " +
       std::to_string(routes[0]) + " fast-only, " + std::to_string(routes[1]) + " fast-only-hot, " +
       std::to_string(routes[2]) + " hot, " + std::to_string(routes[3]) + " pattern-body, " + std::to_string(routes[4]) +
       " general\n";
  return s;
}

struct Args {
  // The mode flag without its two dashes, `dump` for `--dump`; empty until one is seen.
  std::string mode;
  std::string file;
  SourceKind kind = SourceKind::Script;
  bool strict = false, stable = false, tables = false, no_fuse = false, no_verify = false, direct_eval = false;
};

// Reads flags in whatever order they come, so rules about combinations wait until the loop is
// done: `--strict --function-body` has to pass as well as the reverse. Nullopt stands for every
// misuse, and main turns it into the usage text. Of several kind flags the last one holds.
std::optional<Args> parse_args(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "--dump" || s == "--asm" || s == "--verify" || s == "--opcodes" || s == "--analysis") {
      // Only one mode is taken; even the same mode flag given twice is refused.
      if (!a.mode.empty()) return std::nullopt;
      a.mode = s.substr(2);
    } else if (s == "--module") {
      a.kind = SourceKind::Module;
    } else if (s == "--eval") {
      a.kind = SourceKind::Eval;
    } else if (s == "--direct-eval") {
      a.direct_eval = true;
    } else if (s == "--function-body") {
      a.kind = SourceKind::FunctionBody;
    } else if (s == "--strict") {
      a.strict = true;
    } else if (s == "--stable") {
      a.stable = true;
    } else if (s == "--tables") {
      a.tables = true;
    } else if (s == "--no-fuse") {
      a.no_fuse = true;
    } else if (s == "--no-verify") {
      a.no_verify = true;
    } else if (!s.empty() && s[0] == '-') {
      return std::nullopt;
    } else if (a.file.empty()) {
      a.file = s;
    } else {
      return std::nullopt;
    }
  }
  // `--opcodes` reads no input and refuses a file, while the other modes can't do without one.
  if (a.mode.empty() || (a.mode != "opcodes" && a.file.empty()) || (a.mode == "opcodes" && !a.file.empty())) {
    return std::nullopt;
  }
  if (a.strict && a.kind != SourceKind::FunctionBody) return std::nullopt;
  // A direct eval is an analysis mode of its own, not a source kind, so it is accepted only while
  // the kind is still the default Script; `--eval --direct-eval` is refused.
  if (a.direct_eval && (a.mode != "analysis" || a.kind != SourceKind::Script)) return std::nullopt;
  if (a.mode == "analysis" && a.kind == SourceKind::FunctionBody) return std::nullopt;
  return a;
}

// Compiles the source and prints the listing on stdout. A refusal goes to stderr and gives status
// 1, with no listing.
int dump_source(const Args& a, const std::string& source) {
  ToolAgent tool;
  CompileRequest request;
  request.kind = a.kind;
  request.strict = a.strict;
  request.options.fuse = !a.no_fuse;
  CompileOutcome outcome = compile_source(tool, source, request);
  if (outcome.refused) {
    std::fprintf(stderr, "SyntaxError: %s\n", outcome.refused->c_str());
    std::fwrite(outcome.diagnostics.data(), 1, outcome.diagnostics.size(), stderr);
    return 1;
  }
  // The top executable comes first and its functions follow in the compiler's order. Function i
  // takes role i, so the two vectors have to run in parallel.
  std::vector<ListedExecutable> roots = {{outcome.top, outcome.top_role}};
  for (std::size_t i = 0; i < outcome.top_level_functions.size(); ++i) {
    roots.push_back({outcome.top_level_functions[i], outcome.top_level_roles[i]});
  }
  Agent& agent = *tool.agent;
  DumpOptions options{a.stable, tool.function_prototype};
  std::string text =
      listing_text(agent, list_executables(agent, roots), options, a.tables, [](std::uint32_t i) { return i; });
  // A compile error left pending in the agent is part of the dump and doesn't change the status,
  // which stays 0.
  if (agent.pending_compile_error) text += "Pending compile error: " + std::string(*agent.pending_compile_error) + "\n";
  out(text);
  return 0;
}

// The compiler's pre-analyses of the source, as text.
int analyse(const Args& a, const std::string& source) {
  // Direct eval is asked for first because parse_args lets it through only with kind Script, which
  // would otherwise end in the last arm.
  bc::AnalysisMode mode = a.direct_eval                  ? bc::AnalysisMode::DirectEval
                          : a.kind == SourceKind::Module ? bc::AnalysisMode::Module
                          : a.kind == SourceKind::Eval   ? bc::AnalysisMode::Eval
                                                         : bc::AnalysisMode::Script;
  out(bc::analysis_report(source, mode));
  return 0;
}

// Serves both `--asm` and `--verify`: the text is assembled, its executables are verified in the
// order the assembler gives them, and only `--asm` goes on to print a listing. Status 5 is an
// assembler error, 4 a verifier failure, and the first failure ends the run.
int assemble(const Args& a, const std::string& source) {
  ToolAgent tool;
  Agent& agent = *tool.agent;
  DumpOptions options{a.stable, tool.function_prototype};
  AssembleResult r = assemble_executables(agent, source, options);
  if (r.error) {
    std::fprintf(stderr, "%s:%u: %s\n", a.file.c_str(), r.error->line, r.error->text.c_str());
    return 5;
  }
  // `--verify` checks even when `--no-verify` is also given.
  if (a.mode == "verify" || !a.no_verify) {
    for (const AssembledExecutable& e : r.executables) {
      const ExecutableRecord& record = agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(e.index));
      if (auto error = verify_executable(agent.heap, record, e.entry)) {
        out(verify_error_text(*error, record) + " in executable " + std::to_string(e.number) + "\n");
        return 4;
      }
    }
  }
  if (a.mode == "verify") {
    out("ok\n");
    return 0;
  }
  std::vector<ListedExecutable> list;
  for (const AssembledExecutable& e : r.executables) list.push_back({e.index, e.role});
  // Heap indexes are mapped back to the assembler's own numbers, whereas dump_source passes the
  // index through unchanged.
  out(listing_text(agent, list, options, a.tables, [&](std::uint32_t i) { return r.number_of(i); }));
  return 0;
}

}  // namespace

// `--conformance` counts only as the first argument, but `--run` is looked for anywhere, so
// `--trace --run f.js` works. Both are settled before parse_args, which knows neither flag and
// would answer with usage.
int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--conformance") return kelvo::tools::run_conformance(argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--run") return kelvo::tools::run_command(argc, argv);
  }
  auto args = parse_args(argc, argv);
  if (!args) return usage();
  if (args->mode == "opcodes") {
    out(opcodes_text());
    return 0;
  }
  std::ifstream in(args->file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kelvo_bc: cannot read %s\n", args->file.c_str());
    return 2;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  std::string source = buf.str();
  int status = 0;
  // The lambda uses `status`, `args` and `source` by reference, which holds because
  // run_with_script_stack joins its thread before returning. FatalError has to be caught inside
  // the lambda, on the thread that threw it, as an exception can't travel to the thread waiting in
  // the join.
  run_with_script_stack([&] {
    FatalBoundary boundary;
    try {
      status = args->mode == "dump"       ? dump_source(*args, source)
               : args->mode == "analysis" ? analyse(*args, source)
                                          : assemble(*args, source);
    } catch (const FatalError& e) {
      std::fflush(stdout);
      out("fatal: " + e.message + "\n");
      status = 3;
    }
  });
  std::fflush(stdout);
  return status;
}
