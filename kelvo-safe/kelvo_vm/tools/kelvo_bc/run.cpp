/*
 * Runs one program on the interpreter and gathers its outcome, trace and figures as text.
 * run_command checks the flags, reads the file and hands the text to run_program on a thread with
 * a fixed stack size; prepare turns it into an executable, and run_once executes that, first for
 * the outcome and counters, then again for each timed run. The stages share one agent, so the
 * hooks, heap limit and trace bit are set before prepare, and the counters are detached before
 * timing starts. A run's text is printed only after its thread has ended.
 */
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/run.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/name_list.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_calls.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/compile_entry.h"
#include "kelvo-safe/numerus/bigint.h"

namespace kelvo::tools {

namespace {

// The host of a run: the trace into the result's standard-error text, and
// an interrupt at the K-th question.
class RunHooks : public HostHooks {
 public:
  std::string* err = nullptr;
  std::uint32_t interrupt_after = 0;
  std::uint32_t questions = 0;
  // With interrupt_after 3 the first two questions answer false, the third and later ones true. At
  // 0 the test stops before the increment, so nothing is counted and no interrupt comes.
  bool should_interrupt() override { return interrupt_after != 0 && ++questions >= interrupt_after; }
  void write_trace(std::string_view text) override {
    if (err != nullptr) err->append(text);
  }
};

std::string json_quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Indexed by the number of the error kind, so the order has to follow that enum. Eight names match
// the `& 7` in outcome_value_text.
constexpr const char* kErrorKindNames[] = {"Error",          "AggregateError", "EvalError", "RangeError",
                                           "ReferenceError", "SyntaxError",    "TypeError", "URIError"};

const char* outcome_kind_name(ExecutionOutcome::Kind kind) {
  switch (kind) {
    case ExecutionOutcome::Kind::Return: return "Return";
    case ExecutionOutcome::Kind::Throw: return "Throw";
    case ExecutionOutcome::Kind::Await: return "Await";
    case ExecutionOutcome::Kind::Yield: return "Yield";
  }
  return "?";
}

// The whole argument has to be used up: an empty string fails the `endp == s` test, and `12k`
// fails on the leftover `k`.
std::optional<std::uint64_t> parse_number(const char* s) {
  char* endp = nullptr;
  unsigned long long v = std::strtoull(s, &endp, 10);
  if (endp == s || *endp != 0) return std::nullopt;
  return v;
}

struct Prepared {
  // Declared before the tool so that it is destroyed after it: the agent keeps a plain pointer to
  // these hooks.
  std::unique_ptr<RunHooks> hooks;
  ToolAgent tool;
  std::uint32_t executable = 0;
  bool strict = false;  // the code the run starts in is strict
};

// Builds the agent and the executable; an error line and status otherwise.
std::optional<RunResult> prepare(Prepared& p, const std::string& file_name, const std::string& text,
                                 const RunOptions& options) {
  Agent& agent = *p.tool.agent;
  // The ending alone picks the path, case included: `a.js` is compiled, while `a.JS` or `a.kbc`
  // goes to the assembler.
  bool js = file_name.size() >= 3 && file_name.compare(file_name.size() - 3, 3, ".js") == 0;
  if (js) {
    CompileRequest request;
    request.kind = SourceKind::FunctionBody;
    request.strict = options.strict;
    // With every hot path declined, the parameters closures capture bind
    // the general way too.
    request.options.direct_captured_parameters = !options.general;
    CompileOutcome compiled = compile_source(p.tool, text, request);
    if (compiled.refused) {
      RunResult r;
      r.status = 1;
      r.err = "SyntaxError: " + *compiled.refused + "\n" + compiled.diagnostics;
      return r;
    }
    // The function body is the top script's function entry.
    const ExecutableRecord& top = agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(compiled.top));
    // An executable of 0 in the function entry is taken as none; then, or with no functions at
    // all, the top script itself runs.
    p.executable = !top.functions.empty() && top.functions[0].executable != 0 ? top.functions[0].executable : compiled.top;
    // The body can be strict without the flag, so its function entry is asked as well. Assembled
    // text doesn't pass here, and its run keeps the default of false whatever the options say.
    p.strict = options.strict || (!top.functions.empty() && top.functions[0].strict != 0);
  } else {
    DumpOptions dump{false, p.tool.function_prototype};
    AssembleResult assembled = assemble_executables(agent, text, dump);
    if (assembled.error) {
      RunResult r;
      r.status = 5;
      r.err = file_name + ":" + std::to_string(assembled.error->line) + ": " + assembled.error->text + "\n";
      return r;
    }
    // front() below is undefined on an empty vector, so a file that assembles to nothing is
    // answered with the assembler error status.
    if (assembled.executables.empty()) {
      RunResult r;
      r.status = 5;
      r.err = file_name + ": no executable\n";
      return r;
    }
    p.executable = assembled.executables.front().index;
  }
  return std::nullopt;
}

// One run of the executable on a fresh `Vm`, under an execution context of
// the test realm whose environments are its global environment.
ExecutionOutcome run_once(Agent& agent, BaseIndex<RealmRecord> realm, std::uint32_t executable, VmMode mode,
                          bool strict) {
  ExecutionContext context{realm};
  EnvironmentHandle global = realm_global_environment_handle(agent, realm);
  context.code = ExecutionContext::CodeState{global, global, 0, strict};
  // Pushed and popped around the execution, so timed runs don't pile up contexts. A fatal stop
  // skips the pop, but run_program then drops the whole agent.
  agent.execution_contexts.push_back(std::move(context));
  ScopedIndex root = scoped_root_heap_record(agent, executable);
  Vm vm;
  // The body runs as if called with no arguments: a call leaves its
  // arguments' record on the iterator stack, where the arguments object
  // (made for `arguments` and for direct eval) reads them.
  vm.iterator_stack.push_back(VmIteratorRecord{});
  // A body that keeps its arguments finds their count (none) in its frame.
  const ExecutableRecord& record = agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(executable));
  if (record.direct_arguments == kKeptArguments) vm.frame_base = vm_keep_arguments(vm, 0, record.direct_argument_count);
  ExecutionOutcome outcome;
  switch (mode) {
    case VmMode::Product: outcome = vm_execute(vm, agent, root); break;
    case VmMode::Counting: outcome = vm_execute_in_mode<VmMode::Counting>(vm, agent, root); break;
    case VmMode::Switch: outcome = vm_execute_in_mode<VmMode::Switch>(vm, agent, root); break;
  }
  agent.execution_contexts.pop_back();
  return outcome;
}

// Every site of every executable: its name, descriptor fields and the
// counting run's hits and misses.
std::string sites_text(Agent& agent, const VmCounters& counters) {
  std::string out;
  Heap& heap = agent.heap;
  for (std::size_t e = 0; e < heap.executables.size(); ++e) {
    const ExecutableRecord& exe = heap.executables[e];
    if (!exe.code.get()) continue;
    const auto& sites = exe.code->sites;
    for (std::uint32_t i = 0; i < sites.size(); ++i) {
      const BindingSiteCache& s = sites[i];
      std::string name = s.name_key == BindingSiteCache::kUnknownSiteName
                             ? "?"
                             : std::string(string_bytes(heap, name_key_string(s.name_key)));
      // Counts are keyed by the code's address and the site's index. A site with no entry prints
      // zero hits and zero misses.
      auto it = counters.sites.find({exe.code.get(), i});
      SiteCount n = it == counters.sites.end() ? SiteCount{} : it->second;
      char mode[8];
      // The descriptor packs the position in bits 0 to 31, the mode in 32 to 47 and the slot in 48
      // to 62; the mask 0x7FFF leaves bit 63 out. So 0x0003000100000005 prints mode 0x0001,
      // position 5 and slot 3.
      std::snprintf(mode, sizeof mode, "%04x", static_cast<unsigned>((s.descriptor >> 32) & 0xFFFF));
      out += "site " + std::to_string(heap.handle_of(HeapKind::Executables, e)) + ":" + std::to_string(i) + " " + name +
             " mode 0x" + mode + " position " + std::to_string(static_cast<std::uint32_t>(s.descriptor)) + " slot " +
             std::to_string((s.descriptor >> 48) & 0x7FFF) + " hits " + std::to_string(n.hits) + " misses " +
             std::to_string(n.misses) + "\n";
    }
  }
  return out;
}

}  // namespace

// The notation keeps types apart: the number 1 prints as 1, the BigInt as 1n and the string as "1"
// with its quotes. Tags without a case of their own fall to the debug format.
std::string outcome_value_text(Agent& agent, Value v) {
  Heap& heap = agent.heap;
  switch (v.tag()) {
    case Tag::Empty: return "<empty>";
    case Tag::Undefined: return "undefined";
    case Tag::Null: return "null";
    case Tag::Boolean: return v.boolean_value() ? "true" : "false";
    case Tag::Integer:
    case Tag::SmallF64:
    case Tag::Number: return std::string(string_bytes(heap, number_to_string_value(heap, v)));
    case Tag::SmallBigInt: return std::to_string(v.int_payload()) + "n";
    case Tag::BigInt: return numerus::bigint_to_decimal(bigint_value(heap, v)) + "n";
    case Tag::String:
    case Tag::SmallString: return json_quoted(string_bytes(heap, v));
    case Tag::Symbol: {
      Value d = heap.get(BaseIndex<SymbolHeapData>::from_raw(v.handle())).description;
      return "Symbol(" + (d.is_string() ? std::string(string_bytes(heap, d)) : std::string()) + ")";
    }
    case Tag::Error: {
      const ErrorRecord& e = heap.get(BaseIndex<ErrorRecord>::from_raw(v.handle()));
      std::string message = e.message.is_string() ? std::string(string_bytes(heap, e.message)) : std::string();
      return std::string(kErrorKindNames[static_cast<int>(e.kind) & 7]) + ": " + message;
    }
    default: return value_debug_format(v);
  }
}

RunResult run_program(const std::string& file_name, const std::string& text, const RunOptions& options) {
  RunResult result;
  FatalBoundary boundary;
  try {
    Prepared p;
    p.hooks = std::make_unique<RunHooks>();
    // The trace is appended straight into the result's error text, which is declared outside the
    // try and so outlives the hooks and the agent.
    p.hooks->err = &result.err;
    p.hooks->interrupt_after = options.interrupt_after;
    Agent& agent = *p.tool.agent;
    agent.host_hooks = p.hooks.get();
    agent.heap_limit = options.heap_limit;
    // Tracing covers the compile too (its function banners).
    if (options.trace) agent.internal_tracing |= 1;
    if (std::optional<RunResult> refused = prepare(p, file_name, text, options)) return *refused;
    // Set after prepare, so it covers the run and not the compile or the assembly.
    agent_set_collect_every_safepoint(agent, options.collect_every_safepoint);
    VmCounters counters;
    counters.decline_hot_paths = options.general;
    // `--general` needs the counters because decline_hot_paths is a field of theirs, which the
    // agent reaches through vm_counters. `--bench` needs them for the instruction count that its
    // times are divided by.
    bool counting = options.stats || options.sites || options.general || options.bench != 0;
    if (counting) agent.vm_counters = &counters;
    // The figures are the run's own: no stress collections among them.
    if (counting) agent_set_gc_stress(agent, GcStressOptions{});
    // Counting replaces only the product loop; a caller that asked for Switch keeps it.
    VmMode mode = counting && options.mode == VmMode::Product ? VmMode::Counting : options.mode;
    ExecutionOutcome outcome = run_once(agent, p.tool.realm, p.executable, mode, p.strict);
    result.out = std::string(outcome_kind_name(outcome.kind)) + ": " + outcome_value_text(agent, outcome.value) + "\n";
    // An uncaught throw gets 6, apart from the 1, 3 and 5 used for refusals, fatal stops and
    // assembler errors. Await and Yield count as done, with 0.
    result.status = outcome.kind == ExecutionOutcome::Kind::Throw ? 6 : 0;
    // Detached before timing, so the timed runs neither count nor decline their hot paths. The
    // figures stay in the local `counters`.
    agent.vm_counters = nullptr;
    if (options.stats) {
      auto line = [&](const char* name, std::uint64_t n) { result.out += std::string(name) + ": " + std::to_string(n) + "\n"; };
      line("instructions", counters.instructions);
      line("general", counters.general);
      line("limit checks", counters.limit_checks);
      line("collections", counters.collections);
      line("parks", counters.parks);
      line("max parked", counters.max_parked);
      line("vm entries", counters.vm_entries);
      line("binding indexes", counters.binding_indexes);
      line("environments", counters.environments);
      line("site hits", counters.site_hits);
      line("site misses", counters.site_misses);
      line("site rewrites", counters.site_rewrites);
      line("inline calls", counters.inline_calls);
      line("max depth", counters.max_depth);
      line("frame pool", agent.pools.frames.size());
      line("argument vectors pooled", agent.value_vector_pool.size());
      line("fast calls", counters.fast_calls);
      line("cache probes", counters.cache_probes);
      line("cache hits", counters.cache_hits);
      line("cache misses", counters.cache_misses);
      line("inline accessor calls", counters.inline_accessor_calls);
      line("iterator steps", counters.iterator_steps);
      line("inline generator resumes", counters.inline_generator_resumes);
      line("for-in steps", counters.for_in_steps);
    }
    if (options.sites) result.out += sites_text(agent, counters);
    if (options.bench != 0) {
      // Timed runs of the product loop, each from fresh countdowns.
      agent.internal_tracing &= static_cast<std::uint8_t>(~1u);
      double best = 0;
      for (std::uint32_t i = 0; i < options.bench; ++i) {
        // State, countdown and budget live in the agent, not in the Vm, so what one run leaves
        // would carry into the next.
        agent.termination_state = TerminationState::Running;
        agent.step_countdown = kLimitsRenewal;
        agent.byte_budget = kLimitsRenewal;
        auto start = std::chrono::steady_clock::now();
        (void)run_once(agent, p.tool.realm, p.executable, options.mode == VmMode::Switch ? VmMode::Switch : VmMode::Product,
                       p.strict);
        double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        // The shortest time is kept, as it holds the least outside noise. The `i == 0` test seeds
        // it, since no time is below the starting 0.
        if (i == 0 || ns < best) best = ns;
      }
      char buf[96];
      // Divides the best timed run by the instruction count of the earlier counted run: 5000 ns
      // over 2000 instructions prints 2.500, and the same time with `--per 100` prints 50.000 per
      // unit. The time covers the whole of run_once, its setup included. A count of zero prints
      // 0.000 instead of dividing by it.
      std::snprintf(buf, sizeof buf, "ns/instruction: %.3f\n",
                    counters.instructions == 0 ? 0.0 : best / static_cast<double>(counters.instructions));
      result.out += buf;
      if (options.per != 0) {
        std::snprintf(buf, sizeof buf, "ns/unit: %.3f\n", best / static_cast<double>(options.per));
        result.out += buf;
      }
    }
  } catch (const FatalError& e) {
    result.out += "fatal: " + e.message + "\n";
    result.status = 3;
  }
  return result;
}

void run_with_script_stack(std::function<void()> fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
  pthread_t thread;
  pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        (*static_cast<std::function<void()>*>(p))();
        return nullptr;
      },
      &fn);
  // The thread holds the address of the parameter `fn`, and callers capture their locals by
  // reference, so returning before the join would leave the thread with dead objects.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

int run_command(int argc, char** argv) {
  RunOptions options;
  std::string file;
  bool run_seen = false;
  auto usage = [] {
    std::fputs(
        "usage: kelvo_bc --run [--trace] [--stats] [--sites] [--general] [--strict] [--interrupt-after K] [--heap-limit BYTES]\n"
        "                [--collect-every-safepoint] [--bench N [--per UNITS]] FILE.kbc|FILE.js\n",
        stderr);
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view s = argv[i];
    // Takes the argument after the flag and moves `i` past it, so the loop doesn't read the value
    // as a file name. The target is written only on success.
    auto number = [&](std::uint64_t& target) {
      if (i + 1 >= argc) return false;
      std::optional<std::uint64_t> n = parse_number(argv[++i]);
      if (!n) return false;
      target = *n;
      return true;
    };
    std::uint64_t n = 0;
    // A second `--run` misses this arm and falls to the leading-dash one, which refuses it.
    if (s == "--run" && !run_seen) {
      run_seen = true;
    } else if (s == "--trace") {
      options.trace = true;
    } else if (s == "--stats") {
      options.stats = true;
    } else if (s == "--sites") {
      options.sites = true;
    } else if (s == "--general") {
      options.general = true;
    } else if (s == "--strict") {
      options.strict = true;
    } else if (s == "--collect-every-safepoint") {
      options.collect_every_safepoint = true;
    } else if (s == "--interrupt-after") {
      // 0 is refused because in the options it means never, and the upper bound keeps the cast to
      // 32 bits exact.
      if (!number(n) || n == 0 || n > 0xFFFFFFFFu) return usage();
      options.interrupt_after = static_cast<std::uint32_t>(n);
    } else if (s == "--heap-limit") {
      if (!number(options.heap_limit)) return usage();
    } else if (s == "--bench") {
      if (!number(n) || n == 0 || n > 1000000) return usage();
      options.bench = static_cast<std::uint32_t>(n);
    } else if (s == "--per") {
      if (!number(options.per) || options.per == 0) return usage();
    } else if (!s.empty() && s[0] == '-') {
      return usage();
    } else if (file.empty()) {
      file = std::string(s);
    } else {
      return usage();
    }
  }
  // `--per` only divides bench times, so without `--bench` it is refused; 0 here means the flag
  // wasn't given.
  if (!run_seen || file.empty() || (options.per != 0 && options.bench == 0)) return usage();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kelvo_bc: cannot read %s\n", file.c_str());
    return 2;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  std::string text = buf.str();
  RunResult result;
  run_with_script_stack([&] { result = run_program(file, text, options); });
  std::fwrite(result.err.data(), 1, result.err.size(), stderr);
  std::fwrite(result.out.data(), 1, result.out.size(), stdout);
  std::fflush(stdout);
  return result.status;
}

}  // namespace kelvo::tools
