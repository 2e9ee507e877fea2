// Semantic analysis throughput: the analysis alone, and parse + analysis, on
// a generated widget-like bundle; and the undefined-export suggestion over a
// 1 MiB pair of names. The target: the analysis costs no more than the parse
// of the same text.
#include <benchmark/benchmark.h>

#include <string>

#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/azu/azu_semantic/builder.h"

namespace {

using namespace kelvo::azu;

// A bundle of modules wrapped in functions, the way widget bundles ship:
// closures, classes with private state, object literals, destructuring,
// templates, loops and labels. Deterministic, about `bytes` long.
std::string widget_bundle(size_t bytes) {
  // The directive opens the script, so the whole bundle is strict code.
  std::string out = "'use strict';\nconst modules = {};\n";
  // The size is tested before a module is added, so the text overshoots `bytes` by less than one
  // module. The counter goes into the names, which keeps the modules' classes, functions and state
  // variables distinct.
  for (int m = 0; out.size() < bytes; ++m) {
    std::string n = std::to_string(m);
    out += "modules['w" + n + "'] = function (exports, require) {\n"
           "  const { render, state: s" + n + " = {} } = require('core');\n"
           "  let counter" + n + " = 0;\n"
           "  class Widget" + n + " extends render.Base {\n"
           "    #items = [];\n"
           "    static #count = 0;\n"
           "    constructor(props) { super(props); this.#items = props.items ?? []; Widget" + n + ".#count++; }\n"
           "    get size() { return this.#items.length; }\n"
           "    add(item, { at = this.#items.length, ...rest } = {}) {\n"
           "      this.#items.splice(at, 0, { ...item, ...rest, id: ++counter" + n + " });\n"
           "      return this;\n"
           "    }\n"
           "    render(h) {\n"
           "      const rows = [];\n"
           "      outer: for (let i = 0; i < this.#items.length; i++) {\n"
           "        for (const [key, value] of Object.entries(this.#items[i])) {\n"
           "          if (key === 'hidden' && value) continue outer;\n"
           "          rows.push(h('div', { class: `row-${key}`, title: String(value) }));\n"
           "        }\n"
           "      }\n"
           "      return h('section', { id: 'w" + n + "' }, rows.map((r, k) => k % 2 ? r : h('em', null, r)));\n"
           "    }\n"
           "  }\n"
           "  function format" + n + "(value, digits = 2) {\n"
           "    var text = typeof value === 'number' ? value.toFixed(digits) : '' + value;\n"
           "    try { return JSON.parse(JSON.stringify({ text })).text; } catch (e) { return text; }\n"
           "  }\n"
           "  exports.create = (props) => new Widget" + n + "(props);\n"
           "  exports.format = format" + n + ";\n"
           "  s" + n + ".ready = async () => { await Promise.resolve(); return format" + n + "(counter" + n + "); };\n"
           "};\n";
  }
  return out;
}

// Members are destroyed in reverse order, so `result` goes before the allocation context that the
// parser was given for it. Keep `alloc` declared first.
struct Parsed {
  AllocationContext alloc;
  ParseResult result;
};

// The arguments hold a bare pointer and length into `text`, and a pointer to the context in `p`,
// so both must stay in place while the parser runs.
void parse_into(Parsed& p, const std::string& text, bool module) {
  ParserArguments args;
  args.source = text.data();
  args.length = text.size();
  args.alloc = &p.alloc;
  args.options = module ? SourceType::module() : SourceType::script();
  p.result = run_parser(args);
}

// Built on the first call and shared by the benchmarks that use it. They fetch it before their
// timing loops, so generating the 4 MiB is not measured.
const std::string& bundle() {
  static const std::string text = widget_bundle(4u << 20);
  return text;
}

void BM_ParseOnly(benchmark::State& state) {
  const std::string& text = bundle();
  for (auto _ : state) {
    // A fresh holder for each iteration means that the cost of allocating and freeing the tree is
    // part of the parse time.
    Parsed p;
    parse_into(p, text, false);
    benchmark::DoNotOptimize(p.result.program);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_AnalysisOnly(benchmark::State& state) {
  const std::string& text = bundle();
  Parsed p;
  parse_into(p, text, false);
  // Checked once before timing, since analysing the result of a failed parse would give a
  // meaningless figure.
  if (!p.result.errors.empty()) {
    state.SkipWithError("the bundle does not parse");
    return;
  }
  for (auto _ : state) {
    // One tree is analysed again and again. The walk writes symbol and reference ids into its
    // nodes, so each iteration overwrites those of the one before.
    semantic::SemanticResult r = semantic::semantic_build(*p.result.program, {});
    if (!r.diagnostics.empty()) state.SkipWithError("the bundle does not analyse cleanly");
    benchmark::DoNotOptimize(r.tables.nodes.records.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AnalysisOnly)->Unit(benchmark::kMillisecond);

// Does both steps on a new tree in each iteration, so its time can be set against the parse-only
// and analysis-only figures for the same text.
void BM_ParseAndAnalysis(benchmark::State& state) {
  const std::string& text = bundle();
  for (auto _ : state) {
    Parsed p;
    parse_into(p, text, false);
    semantic::SemanticResult r = semantic::semantic_build(*p.result.program, {});
    benchmark::DoNotOptimize(r.tables.nodes.records.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndAnalysis)->Unit(benchmark::kMillisecond);

// `let <0.5 MiB name>; export { <the name with one letter changed> };`: the
// suggestion compares two long names within a band.
void BM_LongNameSuggestion(benchmark::State& state) {
  std::string name(512u * 1024, 'n');
  std::string other = name;
  // The change sits at index 262144 of 524288, so the names share a long prefix and a long suffix
  // and differ by one substitution.
  other[other.size() / 2] = 'm';
  std::string text = "let " + name + "; export { " + other + " };";
  Parsed p;
  // Parsed as a module because `export` is not allowed in a script.
  parse_into(p, text, true);
  for (auto _ : state) {
    semantic::SemanticResult r = semantic::semantic_build(*p.result.program, {});
    // The timing only means something if the undefined export is the sole diagnostic and carries a
    // help text, so any other outcome marks the run as failed.
    if (r.diagnostics.size() != 1 || !r.diagnostics[0]->help) state.SkipWithError("expected one suggestion");
    benchmark::DoNotOptimize(r.diagnostics.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LongNameSuggestion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
