// The interpreter loop: the fixture table through every loop mode, the
// budget arithmetic, parking, unwinding and the executors' fatal stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/iterators.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/run.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;
using tools::RunOptions;
using tools::run_program;

// The path ends in a slash, so callers append a bare file name to it.
std::string fixture_dir() { return std::string(QM_SOURCE_DIR) + "/kelvo-safe/kelvo_vm/tests/vm/kbc/"; }

// Binary mode keeps every byte as stored, which the golden trace comparison relies on. A file that
// cannot be opened gives an empty string and no error, so the caller has to notice the missing
// content.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text after "; <key>: " on a fixture's comment line.
std::string directive(const std::string& text, const std::string& key) {
  // The marker includes the space after the colon, so the value starts at its first character. For
  // "; expect: Return: 1" the marker is 10 characters long and the result is "Return: 1".
  std::string marker = "; " + key + ": ";
  std::size_t at = text.find(marker);
  if (at == std::string::npos) return {};
  std::size_t end = text.find('\n', at);
  // On a last line without a newline, end is npos. The count is then far larger than what remains,
  // and substr cuts it to the end of the text.
  return text.substr(at + marker.size(), end - at - marker.size());
}

// Wraps the output of a run with stats on, so that a counter can be read by its name. A name that
// is not found gives the largest 64-bit value. Parsing stops at the first character that is not a
// digit, so the lines after the number do no harm.
struct Counted {
  std::string out;
  std::uint64_t line(const std::string& name) const {
    std::size_t at = out.find(name + ": ");
    return at == std::string::npos ? ~0ull : std::stoull(out.substr(at + name.size() + 2));
  }
};

// One way to run a fixture. The mode and the two flags are copied into RunOptions, while the name
// appears just in failure messages.
struct Variant {
  const char* name;
  VmMode mode;
  bool general;
  bool collect;
};

// Every fixture gives the outcome its "; expect:" line names, in every loop
// mode, with every hot path declined and with a collection at every
// safepoint.
TEST(VmFixtures, EveryModeGivesTheExpectedOutcome) {
  const Variant variants[] = {
      {"product", VmMode::Product, false, false},
      {"switch", VmMode::Switch, false, false},
      {"general", VmMode::Product, true, false},
      {"collect", VmMode::Product, false, true},
      {"switch+collect", VmMode::Switch, false, true},
  };
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(fixture_dir())) {
    if (entry.path().extension() == ".kbc") files.push_back(entry.path().string());
  }
  // directory_iterator promises no order; sorting makes failures come out in the same order on
  // each run.
  std::sort(files.begin(), files.end());
  // Without a floor on the count, an empty fixture directory would pass with nothing checked.
  ASSERT_GE(files.size(), 30u);
  for (const std::string& file : files) {
    std::string text = read_file(file);
    std::string expect = directive(text, "expect");
    // An assertion ends the whole test here, so a fixture without the directive cannot be compared
    // against an empty expectation.
    ASSERT_FALSE(expect.empty()) << file << " has no expect line";
    std::string opts = directive(text, "options");
    for (const Variant& v : variants) {
      RunOptions options;
      options.mode = v.mode;
      options.general = v.general;
      options.collect_every_safepoint = v.collect;
      // rfind with position 0 tests for a prefix. The prefix is 18 characters long with its
      // trailing space, so "--interrupt-after 3" leaves "3" to parse.
      if (opts.rfind("--interrupt-after ", 0) == 0) options.interrupt_after = std::stoul(opts.substr(18));
      tools::RunResult r = run_program(file, text, options);
      // Just the first line is the outcome. If there is no newline, find gives npos and the whole
      // output is compared.
      std::string first = r.out.substr(0, r.out.find('\n'));
      EXPECT_EQ(first, expect) << file << " (" << v.name << ")";
    }
  }
}

// The trace does not change any outcome.
TEST(VmFixtures, TracingGivesTheSameOutcomes) {
  for (const char* name : {"catch-result.kbc", "case-dense.kbc", "stepindex-old.kbc", "uncaught.kbc"}) {
    std::string text = read_file(fixture_dir() + name);
    RunOptions options;
    tools::RunResult plain = run_program(name, text, options);
    // The same options object is used again with nothing but the trace switched on, so a
    // difference in output can come from tracing alone.
    options.trace = true;
    tools::RunResult traced = run_program(name, text, options);
    EXPECT_EQ(plain.out, traced.out) << name;
    EXPECT_TRUE(plain.err.empty());
    EXPECT_NE(traced.err.find("Executing: "), std::string::npos);
  }
}

// The trace of a caught throw, byte for byte: the dump, a line before every
// instruction, the catch and the return.
TEST(VmTrace, ACaughtThrowWritesTheGoldenTrace) {
  // Both loop modes are held to one golden file, so their traces must also equal each other.
  for (VmMode mode : {VmMode::Product, VmMode::Switch}) {
    RunOptions options;
    options.trace = true;
    options.mode = mode;
    tools::RunResult r = run_program("trace-catch.kbc", read_file(fixture_dir() + "trace-catch.kbc"), options);
    EXPECT_EQ(r.out, "Return: 1\n");
    EXPECT_EQ(r.err, read_file(fixture_dir() + "trace-catch.trace"));
  }
}

// A backward jump that stops at its collection safepoint still writes its
// jump event: the trace is the same whether or not a collection is due.
TEST(VmTrace, ABackwardJumpAtItsSafepointWritesItsEvent) {
  // The index goes from 3 to 2, 1 and 0. The backward Jump runs after 2 and after 1, and at 0 the
  // conditional jump leaves the loop, which gives the two events counted below.
  const std::string text =
      "### executable 1: script\nLoadConstant(3)\n@loop:\nDecrementIndex(0)\nJumpIfIndexNot(0, @out)\n"
      "Jump(@loop)\n@out:\nStore\nReturn\n";
  for (VmMode mode : {VmMode::Product, VmMode::Switch}) {
    RunOptions options;
    options.trace = true;
    options.mode = mode;
    const tools::RunResult quiet = run_program("loop.kbc", text, options);
    options.collect_every_safepoint = true;
    const tools::RunResult collecting = run_program("loop.kbc", text, options);
    EXPECT_EQ(collecting.out, "Return: 0\n");
    EXPECT_EQ(collecting.err, quiet.err);
    std::size_t events = 0;
    // Each search starts one character past the last match; starting at the match itself would
    // find it again forever.
    for (std::size_t at = collecting.err.find("Jumping to "); at != std::string::npos;
         at = collecting.err.find("Jumping to ", at + 1)) {
      ++events;
    }
    // The count is needed besides the comparison, since two traces that both lacked the event
    // would still be equal.
    EXPECT_EQ(events, 2u) << collecting.err;
  }
}

TEST(VmTrace, DebugPrintsTheRecordOnlyWhileTracing) {
  std::string text = "### executable 1: script\nLoadConstant(1)\nDebug\nReturn\n";
  RunOptions options;
  EXPECT_EQ(run_program("debug.kbc", text, options).err, "");
  options.trace = true;
  std::string err = run_program("debug.kbc", text, options).err;
  // The record is printed with ip already past Debug: three bytes of LoadConstant and one of Debug
  // make 4.
  EXPECT_NE(err.find("Executing: Debug\nDebug: Vm {\n    ip: 4,\n    stack: [Integer(1)],\n"), std::string::npos) << err;
}

// Each benchmark fixture runs once with 1,000 iterations (in place of its
// 10^7 or 10^8).
TEST(VmBench, FixturesRunWithAThousandIterations) {
  std::string dir = std::string(QM_SOURCE_DIR) + "/kelvo-safe/kelvo_vm/bench/vm/";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".kbc") continue;
    std::string text = read_file(entry.path().string());
    // The pattern takes a 1 followed by seven or more zeros as a whole number, so 10000000 becomes
    // 1000 while 1000000 stays. Every occurrence is replaced, which keeps a count consistent where
    // the text repeats it.
    text = std::regex_replace(text, std::regex("\\b10000000+\\b"), "1000");
    RunOptions options;
    options.stats = true;
    Counted c{run_program(entry.path().string(), text, options).out};
    EXPECT_EQ(c.out.rfind("Return: ", 0), 0u) << entry.path() << "\n" << c.out;
    EXPECT_GT(c.line("instructions"), 1000u) << entry.path();
    ++seen;
  }
  // Fails when the directory holds no benchmark fixture, as the loop above would then check
  // nothing.
  EXPECT_GE(seen, 1);
}

// --- Budget -------------------------------------------------------------------------


TEST(VmBudget, ABackwardJumpLoopIsCheckedEvery410Jumps) {
  for (const char* name : {"budget-jump.kbc", "budget-catch.kbc"}) {
    RunOptions options;
    options.stats = true;
    // The first two checks let the run go on and the third ends it, so the totals below cover
    // exactly three budget periods.
    options.interrupt_after = 3;
    Counted c{run_program(name, read_file(fixture_dir() + name), options).out};
    EXPECT_EQ(c.out.substr(0, c.out.find('\n')), "Throw: Error: Script terminated: interrupted") << name;
    // 3 checks of 410 jumps make 1230 instructions. A period is 2048 bytes and a jump takes 5, so
    // 409 jumps (2045 bytes) still fit and the 410th (2050) goes over.
    EXPECT_EQ(c.line("instructions"), 1230u) << name;
    EXPECT_EQ(c.line("limit checks"), 3u) << name;
  }
}

// Inline calls and returns carry the budget across frames, landing at every
// remainder of it, some within 8 bytes of the end: the hot fetch must stop
// exactly where the checked fetch (every fetch while tracing) checks, so
// the interrupt comes after the same instructions either way.
TEST(VmBudget, InlineFramesSeeEachCheckWhereATracedRunSeesIt) {
  // fib(14) makes 1219 calls in all, enough work for the run to be still going when the sixth
  // check comes.
  const std::string text = "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\nreturn fib(14);\n";
  // Each round lets one more check pass, so the interrupt lands at a different depth and position
  // in the recursion.
  for (int checks = 1; checks <= 6; ++checks) {
    RunOptions options;
    options.stats = true;
    options.interrupt_after = checks;
    Counted plain{run_program("budget-calls.js", text, options).out};
    options.trace = true;
    Counted traced{run_program("budget-calls.js", text, options).out};
    EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')), "Throw: Error: Script terminated: interrupted") << checks;
    // The number of checks is the same in both runs by construction, so it is the instruction
    // count that shows whether each check fell at the same place.
    EXPECT_EQ(plain.line("instructions"), traced.line("instructions")) << checks;
    EXPECT_EQ(plain.line("limit checks"), static_cast<std::uint64_t>(checks));
    EXPECT_EQ(traced.line("limit checks"), static_cast<std::uint64_t>(checks));
  }
}

// An agent, a realm context with placeholder environments, and assembled
// executables.
struct VmFixture : ::testing::Test {
  // The order of these members matters. The agent is given a pointer to hooks and the realm is
  // made from the agent, so each must be declared after what it uses. Destruction runs in reverse,
  // so the agent goes before its hooks.
  testing_support::SeededHashKeys seeded;
  testing_support::TestHostHooks hooks;
  std::unique_ptr<Agent> agent = testing_support::make_test_agent(&hooks);
  testing_support::TestRealm realm = testing_support::make_test_realm(*agent);
  EnvironmentHandle lexical, variable;

  VmFixture() {
    ExecutionContext context(realm.realm);
    // The two environments are separate empty records, so a test can tell whether the lexical and
    // the variable handle were each restored or were swapped.
    lexical = EnvironmentHandle{1, agent->heap.push(DeclarativeEnvironmentRecord{}).raw()};
    variable = EnvironmentHandle{1, agent->heap.push(DeclarativeEnvironmentRecord{}).raw()};
    context.code = ExecutionContext::CodeState{lexical, variable, 0, false};
    // code_state() reads the last context, so this one must stay on top while a test uses it.
    agent->execution_contexts.push_back(std::move(context));
  }

  // Adds the header of a single executable, so tests pass instructions alone, and byte offsets
  // count from the first of them. The result is a root for the record and not a bare index, which
  // lets tests hold it across collections. A failed assembly is reported with its text, and at(0)
  // throws if no executable came back.
  ScopedIndex assemble(const std::string& body) {
    AssembleResult r = assemble_executables(*agent, "### executable 1: script\n" + body, DumpOptions{});
    EXPECT_FALSE(r.error) << (r.error ? r.error->text : "");
    return scoped_root_heap_record(*agent, r.executables.at(0).index);
  }
  // Returns a reference, so tests can change the running context in place. The code state must be
  // present, because the optional is dereferenced unchecked.
  ExecutionContext::CodeState& code_state() { return *agent->execution_contexts.back().code; }
};

TEST_F(VmFixture, EntryChargesEightUnitsOfTheStepCountdown) {
  ScopedIndex exe = assemble("Return\n");
  // 9 less the 8 charged at entry leaves 1, so the host is not asked.
  agent->step_countdown = 9;
  Vm vm;
  EXPECT_EQ(vm_execute(vm, *agent, exe).kind, ExecutionOutcome::Kind::Return);
  EXPECT_EQ(agent->step_countdown, 1u);
  EXPECT_EQ(hooks.interrupt_calls, 0);

  // 8 less 8 reaches zero: the host hook is called once, and since it does not interrupt, the
  // countdown is renewed and the run completes.
  agent->step_countdown = 8;
  Vm again;
  EXPECT_EQ(vm_execute(again, *agent, exe).kind, ExecutionOutcome::Kind::Return);
  EXPECT_EQ(hooks.interrupt_calls, 1);
  EXPECT_EQ(agent->step_countdown, kLimitsRenewal);
}

TEST_F(VmFixture, AnInterruptAtEntryThrowsBeforeAnyInstruction) {
  ScopedIndex exe = assemble("StoreConstant(1)\nReturn\n");
  // Exactly the entry charge, so the countdown runs out on entry and the hook is asked before the
  // first fetch.
  agent->step_countdown = 8;
  hooks.interrupt = true;
  Vm vm;
  ExecutionOutcome out = vm_execute(vm, *agent, exe);
  EXPECT_EQ(out.kind, ExecutionOutcome::Kind::Throw);
  EXPECT_EQ(tools::outcome_value_text(*agent, out.value), "Error: Script terminated: interrupted");
  // StoreConstant would have set the result; an empty one shows that it never ran.
  EXPECT_TRUE(vm.result.is_empty());
}

TEST_F(VmFixture, TheUnusedBudgetGoesBackToTheAgentOrTheParkedRecord) {
  // 3 + 1 bytes run: 2048 - 4 remain, capped at 2048.
  ScopedIndex exe = assemble("StoreConstant(1)\nReturn\n");
  Vm vm;
  (void)vm_execute(vm, *agent, exe);
  EXPECT_EQ(agent->byte_budget, 2048u - 4);

  // A nested run inherits the parked record's remainder and gives back what
  // it did not use.
  Vm outer;
  outer.ip = 100;
  // The limit lies 8 bytes past the end of the budget, so the bytes left are limit - ip - 8, here
  // 158 - 100 - 8 = 50.
  outer.limit = 100 + 8 + 50;
  ExecutionOutcome nested = vm_park_and_run(outer, *agent, [&] {
    Vm inner;
    return vm_execute(inner, *agent, exe);
  });
  EXPECT_EQ(nested.kind, ExecutionOutcome::Kind::Return);
  // The nested run takes 4 of the 50 bytes, so 46 are left and the limit moves from 158 to 154
  // while ip stays at 100.
  EXPECT_EQ(outer.limit, 100u + 8 + 50 - 4);
}

TEST_F(VmFixture, ANestedRunWithAnExhaustedParkedBudgetChecksFirst) {
  ScopedIndex exe = assemble("StoreConstant(1)\nReturn\n");
  // The remainders are -8, 0 and -5. The negative ones must count as exhausted and not wrap round
  // to a huge unsigned budget.
  for (std::uint64_t left : {0u, 8u, 3u}) {
    Vm outer;
    outer.ip = 40;
    outer.limit = 40 + left;  // limit - ip - 8 is 0 or negative
    // The hook's counter keeps growing over the three rounds, so each round compares with its own
    // starting value.
    int before = hooks.interrupt_calls;
    (void)vm_park_and_run(outer, *agent, [&] {
      Vm inner;
      return vm_execute(inner, *agent, exe);
    });
    EXPECT_EQ(hooks.interrupt_calls, before + 1) << left;
    // The check renewed the budget: 2048 - 4 are left to the parked record.
    EXPECT_EQ(outer.limit, 40u + 8 + 2048 - 4) << left;
  }
}

TEST_F(VmFixture, ATerminatedReturnThrowsUndefined) {
  // The agent stopped while the frame ran (a callee was interrupted) but
  // before its next budget check.
  Vm vm;
  // A result that must not come out: the outcome below is undefined and not 1.
  vm.result = Value::integer(1);
  agent->termination_state = TerminationState::Interrupted;
  std::optional<ExecutionOutcome> out = vm_finish_frame(vm, *agent, Status{Status::Return, Value()});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->kind, ExecutionOutcome::Kind::Throw);
  EXPECT_TRUE(out->value.is_undefined());
}

// --- Parking and collection ---------------------------------------------------------

TEST_F(VmFixture, ParkingKeepsTheRecordInPlaceAndChecksTheStack) {
  Vm vm;
  vm.stack.push_back(Value::integer(7));
  vm.result = Value::integer(3);
  std::size_t seen = 0;
  vm_park_and_run(vm, *agent, [&] {
    // Read inside the callback, since the record is on the stack just while it is parked.
    seen = agent->vm_stack.size();
    // The parked record is the owner's: a write through the stack stays.
    EXPECT_EQ(&vm_parked(*agent), &vm);
    vm_parked(*agent).result = Value::integer(4);
  });
  EXPECT_EQ(seen, 1u);
  EXPECT_EQ(vm.stack.size(), 1u);
  EXPECT_EQ(vm.result, Value::integer(4));
  EXPECT_TRUE(agent->vm_stack.empty());

  // A height or top other than the one left, and parking the top again
  // (the collector would visit it twice).
  Vm other;
  // The callback leaves two entries where one was parked, so the height is wrong.
  EXPECT_EQ(fatal_message([&] { vm_park_and_run(vm, *agent, [&] { agent->vm_stack.push_back(&other); }); }),
            "VM Stack was misused");
  // The fatal stop skips the normal removal of the parked record, so the stack has to be emptied
  // before the next case starts.
  agent->vm_stack.clear();
  // Here the height is right but the top is another record, so comparing heights alone would miss
  // it.
  EXPECT_EQ(fatal_message([&] {
              vm_park_and_run(vm, *agent, [&] {
                agent->vm_stack.pop_back();
                agent->vm_stack.push_back(&other);
              });
            }),
            "VM Stack was misused");
  agent->vm_stack.clear();
  EXPECT_EQ(fatal_message([&] { vm_park_and_run(vm, *agent, [&] { vm_park(vm, *agent); }); }), "VM Stack was misused");
  agent->vm_stack.clear();
}

// A counted loop of 1000 iterations: 999 backward jumps, each a safepoint.
constexpr const char* kCountedLoop =
    "Constants: [1000]\n"
    "LoadConstant(1000)\n"
    "@loop:\n"
    "DecrementIndex(0)\n"
    "JumpIfIndexTrue(0, @loop)\n"
    "Store\n"
    "Return\n";

// Runs the executable once in a fresh record with the counters attached.
ExecutionOutcome run_with_counters(Agent& agent, ScopedIndex exe, VmCounters& counters) {
  // The agent holds a plain pointer to the caller's counters. It is cleared after the run so that
  // it cannot outlive them.
  agent.vm_counters = &counters;
  Vm vm;
  ExecutionOutcome out = vm_execute(vm, agent, exe);
  agent.vm_counters = nullptr;
  return out;
}

TEST_F(VmFixture, ACollectionAtABackwardJumpReloadsTheExecutable) {
  // The counted loop, collecting at every safepoint.
  ScopedIndex exe = assemble(kCountedLoop);
  agent_set_collect_every_safepoint(*agent, true);
  // The epoch is compared as a difference, because collections may have happened before this
  // point.
  std::uint64_t epoch = agent->heap.collection_epoch;
  VmCounters counters;
  ExecutionOutcome out = run_with_counters(*agent, exe, counters);
  EXPECT_EQ(out.kind, ExecutionOutcome::Kind::Return);
  EXPECT_EQ(out.value, Value::integer(0));
  // The entry, 999 backward jumps and every budget check.
  EXPECT_GE(counters.limit_checks, 5u);
  // 1 entry and 999 backward jumps make 1000, and each budget check is a further safepoint. With 5
  // checks that is 1005 collections.
  EXPECT_EQ(counters.collections, 1000u + counters.limit_checks);
  EXPECT_EQ(agent->heap.collection_epoch - epoch, counters.collections);
  // Each collection parks the record exactly once, and nothing else in this loop parks it.
  EXPECT_EQ(counters.parks, counters.collections);
  EXPECT_TRUE(agent->vm_stack.empty());
}

TEST_F(VmFixture, AStressPeriodSamplesTheSafepointsUnlessTheHeapIsDue) {
  ScopedIndex exe = assemble(kCountedLoop);
  agent_set_gc_stress(*agent, GcStressOptions{3, 0, false});
  VmCounters counters;
  ExecutionOutcome out = run_with_counters(*agent, exe, counters);
  EXPECT_EQ(out.kind, ExecutionOutcome::Kind::Return);
  EXPECT_EQ(out.value, Value::integer(0));
  // The entry, 999 backward jumps and every budget check: about a third of
  // them collect, each gap at most five long.
  const std::uint64_t safepoints = 1000u + counters.limit_checks;
  // With 5 budget checks there are 1005 safepoints, so from 201 to 501 collections pass. The lower
  // bound follows from the longest gap of five.
  EXPECT_GE(counters.collections, safepoints / 5);
  EXPECT_LT(counters.collections, safepoints / 2);
  // Due by the heap's own schedule: no safepoint is passed.
  agent->unstressed_collection_threshold = agent->heap.allocation_counter;
  // Six tries are one more than the longest gap, so sampling that was still in effect would skip
  // at least one of them.
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(gc_stress_skips_safepoint(*agent)) << i;
  agent_set_gc_stress(*agent, GcStressOptions{});
}

TEST_F(VmFixture, TheStressModesHoldTheCollectionThresholdAtZeroUntilBothAreOff) {
  ScopedIndex exe = assemble(kCountedLoop);
  // Period stress is off at first, so the zero threshold below comes from the other mode alone.
  agent_set_gc_stress(*agent, GcStressOptions{});
  agent_set_collect_every_safepoint(*agent, true);
  EXPECT_EQ(agent->next_collection_threshold, 0u);
  // The second mode goes on before the first goes off, so at least one is active throughout and
  // the threshold has to stay at zero.
  agent_set_gc_stress(*agent, GcStressOptions{1, 0, false});
  agent_set_collect_every_safepoint(*agent, false);
  EXPECT_EQ(agent->next_collection_threshold, 0u);
  // A collection under stress schedules the next one aside.
  gc_collect(*agent);
  EXPECT_EQ(agent->next_collection_threshold, 0u);
  agent_set_gc_stress(*agent, GcStressOptions{});
  // The threshold returns above the current allocation count, so the next collection waits for new
  // allocations.
  EXPECT_GT(agent->next_collection_threshold, agent->heap.allocation_counter);
  // With both off the loop's safepoints collect nothing.
  VmCounters counters;
  ExecutionOutcome out = run_with_counters(*agent, exe, counters);
  EXPECT_EQ(out.kind, ExecutionOutcome::Kind::Return);
  EXPECT_EQ(counters.collections, 0u);
}

// --- Unwinding ------------------------------------------------------------------------

TEST_F(VmFixture, ACaughtThrowRestoresTheEnvironmentsOfTheInstallation) {
  // The push takes bytes 0 to 4, StoreConstant 5 to 7 and Throw 8, so the handler @h is at 9.
  ScopedIndex exe = assemble("PushExceptionJumpTarget(@h)\nStoreConstant(1)\nThrow\n@h:\nReturn\n");
  code_state().private_environment = 4;
  // Run the push, then change the running context as nested blocks and a
  // class body would before the throw.
  Vm vm;
  Insn push = decode_instruction(vm_executable(*agent, exe).bytes(), 5, 0);
  // The loop moves ip past an instruction before executing it. The test calls the executor
  // directly, so it sets the 5 itself.
  vm.ip = 5;
  ASSERT_EQ(execute_instruction(*agent, vm, exe, push).code, Status::Continue);
  EnvironmentHandle block{1, agent->heap.push(DeclarativeEnvironmentRecord{}).raw()};
  // Replaces both environments and the private environment, so each of the three must be put back
  // from the handler entry.
  code_state() = ExecutionContext::CodeState{block, block, 9, false};

  EXPECT_TRUE(vm_unwind_to_handler(vm, *agent, Value::integer(1)));
  EXPECT_EQ(code_state().lexical, lexical);
  EXPECT_EQ(code_state().variable, variable);
  EXPECT_EQ(code_state().private_environment, 4u);
  // The thrown value becomes the result, where the code at the handler finds it.
  EXPECT_EQ(vm.result, Value::integer(1));
  EXPECT_EQ(vm.ip, 9u);
}

TEST_F(VmFixture, HandlersBelowTheBaseAndTerminationsAreNotTaken) {
  Vm vm;
  // This entry has index 0. With a base of 1 it lies below the part of the stack that this run may
  // use, and with a base of 0 it comes within reach.
  vm.exception_handler_stack.push_back(ExceptionHandlerEntry{ExceptionHandlerEntry::CatchBlock, 3, lexical, variable, 0});
  vm.handler_base = 1;
  EXPECT_FALSE(vm_unwind_to_handler(vm, *agent, Value::integer(1)));
  vm.handler_base = 0;
  agent->termination_state = TerminationState::OutOfMemory;
  EXPECT_FALSE(vm_unwind_to_handler(vm, *agent, Value::integer(1)));
  // Refusing must leave the entry on the stack, as it was not used.
  EXPECT_EQ(vm.exception_handler_stack.size(), 1u);
}

TEST_F(VmFixture, IgnoreErrorSkipsTheOneByteInstructionAfterTheFailure) {
  // The throw at 3 leaves ip at 4; the entry skips the one byte there, so
  // the run continues at 5.
  ScopedIndex exe = assemble(
      "StoreConstant(\"e\")\n"  // 0
      "Throw\n"                 // 3
      "PopStack\n"              // 4: skipped (it would stop on the empty stack)
      "StoreConstant(2)\n"      // 5
      "Return\n");
  for (VmMode mode : {VmMode::Product, VmMode::Switch}) {
    Vm vm;
    // A default entry is the kind that ignores the error: it has no jump target and continues
    // after the skipped byte.
    vm.exception_handler_stack.push_back(ExceptionHandlerEntry{});
    ExecutionOutcome out = mode == VmMode::Product ? vm_execute(vm, *agent, exe)
                                                   : vm_execute_in_mode<VmMode::Switch>(vm, *agent, exe);
    EXPECT_EQ(out.kind, ExecutionOutcome::Kind::Return);
    EXPECT_EQ(out.value, Value::integer(2));
  }
}

TEST_F(VmFixture, AThrowIntoASuspendedRecordResumesAtItsHandler) {
  ScopedIndex exe = assemble("PushExceptionJumpTarget(@h)\nStoreConstant(1)\nReturn\n@h:\nReturn\n");
  // A record suspended after its handler was installed.
  Vm suspended;
  // Just past the five-byte push. Going on from here would store 1 and return it, so the 5
  // returned below shows that the handler at 9 was taken instead.
  suspended.ip = 5;
  suspended.exception_handler_stack.push_back(
      ExceptionHandlerEntry{ExceptionHandlerEntry::CatchBlock, 9, lexical, variable, 0});
  ExecutionOutcome caught = vm_resume_suspended(suspended, *agent, exe, Value::integer(5));
  EXPECT_EQ(caught.kind, ExecutionOutcome::Kind::Return);
  EXPECT_EQ(caught.value, Value::integer(5));

  // Without a handler the value given on resumption leaves the record unchanged, as the outcome of
  // the run.
  Vm bare;
  bare.ip = 5;
  ExecutionOutcome thrown = vm_resume_suspended(bare, *agent, exe, Value::integer(6));
  EXPECT_EQ(thrown.kind, ExecutionOutcome::Kind::Throw);
  EXPECT_EQ(thrown.value, Value::integer(6));
}

TEST_F(VmFixture, NoCodeStateIsAgentCorrupted) {
  ScopedIndex exe = assemble("PushExceptionJumpTarget(5)\n");
  // Installing a handler reads the environments from the running context's code state, so the very
  // first instruction stops here.
  agent->execution_contexts.back().code.reset();
  Vm vm;
  EXPECT_EQ(fatal_message([&] { (void)vm_execute(vm, *agent, exe); }), "Agent is corrupted");
}

TEST_F(VmFixture, TheDenseTableDecidesIntegersAlone) {
  // Cases 1 and 2 densely, and a sparse entry for 0 that only a broken
  // dense table could miss: 0 lies below the dense minimum and falls through.
  ScopedIndex exe = assemble(
      ".switch 0:@zero,1:@one,2:@two\n"
      "LoadConstant(0)\n"
      "JumpToCase({ slot: 0, table: 0 })\n"
      "StoreConstant(\"default\")\nReturn\n"
      "@zero:\nStoreConstant(\"zero\")\nReturn\n"
      "@one:\nStoreConstant(\"one\")\nReturn\n"
      "@two:\nStoreConstant(\"two\")\nReturn\n");
  // The accessor gives a const record; the cast lets the test put in a table that differs from the
  // assembled one.
  ExecutableRecord& record = const_cast<ExecutableRecord&>(vm_executable(*agent, exe));
  auto tables = std::make_shared<SwitchTables>();
  SwitchTable t;
  for (const CaseEntry& c : (*record.switch_tables)[0].cases) t.cases.push_back(c);
  // With a minimum of 1, dense slot 0 serves case 1 and slot 1 serves case 2. The value 0 would
  // need slot -1, so it takes the default even though the copied cases still list it.
  t.minimum = 1;
  t.dense.emplace();
  t.dense->push_back((*record.switch_tables)[0].cases[1].target);
  t.dense->push_back((*record.switch_tables)[0].cases[2].target);
  tables->push_back(std::move(t));
  record.switch_tables = tables;
  Vm vm;
  ExecutionOutcome out = vm_execute(vm, *agent, exe);
  EXPECT_EQ(tools::outcome_value_text(*agent, out.value), "\"default\"");
}

// --- Executors --------------------------------------------------------------------------

TEST_F(VmFixture, EachExecutorRefusesTheRoutesItDoesNotRun) {
  ScopedIndex exe = assemble("Return\n");
  // Sets the opcode and its size and leaves the operands at their defaults, as each executor
  // refuses by opcode before it needs them.
  auto insn = [](Op op) {
    Insn in;
    in.op = op;
    in.size = operand_size(op);
    return in;
  };
  Vm vm;
  struct Case {
    Op op;
    // Chooses the executor under test: execute_cold_instruction when true, otherwise
    // execute_instruction.
    bool cold;
    const char* message;
  } cases[] = {
      {Op::Load, false, "internal error: entered unreachable code: plain instruction not handled before execute_instruction"},
      {Op::Jump, false, "internal error: entered unreachable code: plain instruction not handled before execute_instruction"},
      {Op::JumpIfTrueKeep, false, "internal error: entered unreachable code: hot instruction not handled before execute_cold_instruction"},
      {Op::BindArguments, true, "internal error: entered unreachable code: hot instruction not handled before execute_cold_instruction"},
      {Op::BindingPatternBind, false, "internal error: entered unreachable code: BeginArrayBindingPattern should take care of stepping over these"},
      {Op::FinishBindingPattern, true, "internal error: entered unreachable code: BeginArrayBindingPattern should take care of stepping over these"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fatal_message([&] {
                (void)(c.cold ? execute_cold_instruction(*agent, vm, exe, insn(c.op))
                              : execute_instruction(*agent, vm, exe, insn(c.op)));
              }),
              c.message)
        << instruction_debug_format(c.op);
  }
  // The hot executor takes a packed instruction word, so it is tested apart from the table. Its
  // refusal carries no further detail.
  EXPECT_EQ(fatal_message([&] { (void)execute_hot_instruction(*agent, vm, exe, hot_instruction_word(Op::Return, 0)); }),
            "internal error: entered unreachable code");
  EXPECT_EQ(fatal_message([&] { (void)execute_hot_instruction(*agent, vm, exe, hot_instruction_word(Op::Load, 0)); }),
            "internal error: entered unreachable code");
}

TEST_F(VmFixture, FinishFrameRefusesStatusesThatDoNotEndAFrame) {
  Vm vm;
  EXPECT_EQ(fatal_message([&] { (void)vm_finish_frame(vm, *agent, Status{Status::SuperCall, Value()}); }),
            "internal error: entered unreachable code: `super(\u2026)` is executed where it is met");
  EXPECT_EQ(fatal_message([&] { (void)vm_finish_frame(vm, *agent, Status::ok()); }),
            "internal error: entered unreachable code: only called with an abnormal result");
  // A suspension inside an inline frame that is not a resumed generator.
  vm.depth = 1;
  EXPECT_EQ(fatal_message([&] { (void)vm_finish_frame(vm, *agent, Status{Status::Await, Value()}); }),
            "Unexpected yield or await");
}

TEST_F(VmFixture, TheRootMustHoldAnExecutable) {
  Vm vm;
  // The root is valid but refers to an array, so it is the type check that fails. The next case
  // names a root that does not exist and fails on the lookup instead.
  ScopedIndex array = scoped_root_array(*agent, 1);
  EXPECT_EQ(fatal_message([&] { (void)vm_execute(vm, *agent, array); }), "Attempted to convert mismatched Scoped");
  EXPECT_EQ(fatal_message([&] { (void)vm_execute(vm, *agent, ScopedIndex{4000}); }), "Attempted to access dropped Scoped");
}

TEST_F(VmFixture, ImportMetaOutsideModuleCodeIsAFatalStop) {
  // The fixture's context comes from a realm alone, with no module, so there is no import.meta to
  // give.
  ScopedIndex exe = assemble("ImportMeta\n");
  Vm vm;
  EXPECT_EQ(fatal_message([&] { (void)vm_execute(vm, *agent, exe); }), "import.meta outside module code");
}

TEST(VmDebugForm, ListsTheElevenFieldsInOrder) {
  testing_support::SeededHashKeys seeded;
  auto agent = testing_support::make_test_agent();
  Vm vm;
  vm.ip = 12;
  vm.stack.push_back(Value::integer(1));
  vm.result = Value::integer(2);
  // 2068 is the ip of 12, the 8 bytes of slack and a full budget of 2048.
  vm.limit = 2068;
  std::string text = vm_debug_format(*agent, vm);
  const char* fields[] = {"ip: 12",   "stack: [",  "reference_stack: []", "iterator_stack: []",
                          "exception_handler_stack: []", "result: Some(", "reference: None", "depth: 0",
                          "handler_base: 0", "limit: 2068", "counted_from: 0"};
  std::size_t at = 0;
  for (const char* f : fields) {
    // Each search starts where the previous field was found, so a field printed too early is not
    // found and the test fails.
    std::size_t next = text.find(f, at);
    ASSERT_NE(next, std::string::npos) << f << " in\n" << text;
    at = next;
  }
  EXPECT_EQ(text.rfind("Vm {\n", 0), 0u);
}

}  // namespace
}  // namespace kelvo
