// Engine creation, the embedder stack, engine failure and the hooks.
#include <thread>

#include "kelvo-safe/kelvo_embed/hooks.h"
#include "kelvo-safe/kelvo_embed/tests/embed_fixture.h"
#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"

namespace kelvo::embed_test {
namespace {

// Freed slots go to the free list while the slot vector keeps its size, so the difference is what
// is in use: 10 slots with 3 free give 7.
std::size_t live_globals(Agent& agent) {
  return agent.heap.globals.slots.size() - agent.heap.globals.free_list.size();
}

// The outer scope stands for a host already busy with another embedder. Its count staying at 0
// shows that the new record was on top during creation, and the depth of 1 afterwards shows that
// it was popped again.
TEST(EmbedCreation, HooksSeeTheNewEmbedderAndTheStackIsRestored) {
  seed_process_keys();
  auto outer_log = std::make_shared<EmbedderLog>();
  EmbedScope outer(EmbedRef::create(std::make_unique<RecordingEmbedder>(outer_log)));
  ASSERT_EQ(embed_stack_depth(), 1u);

  auto log = std::make_shared<EmbedderLog>();
  log->usage = 200000;
  auto created = create_engine(1000000, 0, std::make_unique<RecordingEmbedder>(log));
  ASSERT_TRUE(std::holds_alternative<EngineState>(created));
  EngineState& state = std::get<EngineState>(created);
  EXPECT_GT(log->usage_calls, 0);
  EXPECT_EQ(outer_log->usage_calls, 0);
  EXPECT_EQ(embed_stack_depth(), 1u);
  Agent& agent = *state.agent();
  EXPECT_EQ(agent.heap_limit, 1000000u);
  // 800,000 bytes of room give a quarter below the 262,144 floor.
  EXPECT_LE(agent.next_collection_threshold, 262144u);
  // A stack limit of 0 chooses this default; the next test passes a limit of its own and gets it
  // unchanged.
  EXPECT_EQ(agent.native_stack_allowance, kEngineStackAllowance);
  // An engine at rest has no running context, so code that makes objects outside a script has to
  // enter the realm first.
  EXPECT_TRUE(agent.execution_contexts.empty());
  EXPECT_EQ(agent.host_hooks, &embed_hooks());
  EXPECT_EQ(state.heap_limit(), 1000000u);
}

// A heap limit of 0 means no limit, and the collection threshold then keeps its default instead of
// becoming a share of the room.
TEST(EmbedCreation, NoLimitAndAStackLimit) {
  seed_process_keys();
  auto created = create_engine(0, kScriptThreadStackLimit, std::make_unique<NoopEmbedder>());
  ASSERT_TRUE(std::holds_alternative<EngineState>(created));
  Agent& agent = *std::get<EngineState>(created).agent();
  EXPECT_EQ(agent.heap_limit, 0u);
  EXPECT_EQ(agent.next_collection_threshold, kEngineCollectionThreshold);
  EXPECT_EQ(agent.native_stack_allowance, kScriptThreadStackLimit);
  EXPECT_FALSE(agent.terminate_on_out_of_memory);
}

TEST(EmbedCreation, HeapLimitThresholdRule) {
  seed_process_keys();
  auto agent = testkit::make_test_agent(nullptr);
  agent->next_collection_threshold = kEngineCollectionThreshold;
  // Without a host measure: a quarter of the room, at least 262,144.
  engine_apply_heap_limit(*agent, 1ull << 30);
  // Memory in use is read after the call, so this room matches the one used inside only as long as
  // applying the limit leaves memory use unchanged.
  std::uint64_t room = (1ull << 30) - agent_memory_in_use(*agent);
  EXPECT_EQ(agent->next_collection_threshold, std::min<std::uint64_t>(kEngineCollectionThreshold, room / 4));
  // Measured through the host at ratio 512: half the room in estimated bytes.
  agent->next_collection_threshold = kEngineCollectionThreshold;
  agent->host_measure = true;
  // The ratio counts in 256ths: 512 means two measured bytes for one estimated byte.
  agent->ratio = 512;
  engine_apply_heap_limit(*agent, 2000000);
  room = 2000000 - agent_memory_in_use(*agent);
  // The floor is scaled like the room: 262,144 * 256 / 512 is 131,072, written here as 67108864 /
  // 512. A room of 1,600,000 measured bytes would be 800,000 estimated ones, and half of that,
  // 400,000, wins over the floor.
  EXPECT_EQ(agent->next_collection_threshold, std::max<std::uint64_t>(67108864 / 512, room * 256 / 512 / 2));
  engine_apply_heap_limit(*agent, 0);
  EXPECT_EQ(agent->heap_limit, 0u);
}

TEST(EmbedCreation, FatalStopBecomesTheFailureText) {
  seed_process_keys();
  auto log = std::make_shared<EmbedderLog>();
  // The heap limit makes creation ask for the host's measure, so the stop strikes in the middle of
  // create_engine, with the new record already pushed.
  log->on_usage = [] { fatal("injected stop"); };
  std::size_t depth = embed_stack_depth();
  auto created = create_engine(1000000, 0, std::make_unique<RecordingEmbedder>(log));
  ASSERT_TRUE(std::holds_alternative<MeterString>(created));
  EXPECT_EQ(std::get<MeterString>(created).view(), "the engine panicked: injected stop");
  // A failed creation has to undo its steps: the record is popped, the embedder destroyed and the
  // fatal boundary closed. Anything left behind would affect the next engine on this thread.
  EXPECT_EQ(embed_stack_depth(), depth);
  EXPECT_TRUE(log->destroyed);
  EXPECT_EQ(fatal_boundary_depth(), 0);
  // Without a payload the text is the bare prefix, with no colon.
  EXPECT_EQ(fatal_payload_text(nullptr), "the engine panicked");
}

TEST(EmbedStack, PushTopPopAndScopes) {
  EXPECT_EQ(embed_stack_depth(), 0u);
  embed_stack_pop();  // empty: nothing happens
  EXPECT_FALSE(embed_stack_top());
  auto log = std::make_shared<EmbedderLog>();
  {
    EmbedRef a = EmbedRef::create(std::make_unique<RecordingEmbedder>(log));
    EmbedRef b = EmbedRef::create(std::make_unique<NoopEmbedder>());
    EmbedScope first(a);
    // One reference is the local a, the other belongs to the stack entry.
    EXPECT_EQ(a->strong, 2u);
    {
      EmbedScope second(b);
      EXPECT_EQ(embed_stack_top().get(), b.get());
      EXPECT_EQ(embed_stack_depth(), 2u);
    }
    EXPECT_EQ(embed_stack_top().get(), a.get());
    // Popping gave back the stack's reference and left the local one.
    EXPECT_EQ(b->strong, 1u);
  }
  EXPECT_EQ(embed_stack_depth(), 0u);
  // The block's locals end in reverse order: the scope pops its entry, then a drops the last
  // reference, which destroys the embedder.
  EXPECT_TRUE(log->destroyed);
}

TEST(EmbedStack, DeeperThanItsInlineSlotsAndBack) {
  std::vector<EmbedRef> records;
  for (int i = 0; i < 40; ++i) records.push_back(EmbedRef::create(std::make_unique<NoopEmbedder>()));
  // Twice: the second round starts from the stack the first one emptied.
  for (int round = 0; round < 2; ++round) {
    // Held by pointer so that the loop below can end the scopes one at a time, newest first. A pop
    // removes whatever is on top, so scopes of different records must end in that order.
    std::vector<std::unique_ptr<EmbedScope>> scopes;
    for (std::size_t i = 0; i < records.size(); ++i) {
      scopes.push_back(std::make_unique<EmbedScope>(records[i]));
      ASSERT_EQ(embed_stack_top().get(), records[i].get());
      ASSERT_EQ(embed_stack_depth(), i + 1);
    }
    while (!scopes.empty()) {
      // With three scopes left the top must be records[2].
      ASSERT_EQ(embed_stack_top().get(), records[scopes.size() - 1].get());
      scopes.pop_back();
    }
    EXPECT_EQ(embed_stack_depth(), 0u);
    // Only the vector's reference may remain; a higher count would mean that an emptied slot still
    // holds its record.
    for (const EmbedRef& r : records) EXPECT_EQ(r->strong, 1u);
  }
}

// Engines made and dropped on threads that then end: the embedder stack is
// empty by then and has nothing to run at thread exit.
TEST(EmbedStack, EnginesOnThreadsThatEnd) {
  seed_process_keys();
  for (int i = 0; i < 4; ++i) {
    auto log = std::make_shared<EmbedderLog>();
    // Each thread is joined before the log is read, so the flag needs no lock. An ASSERT inside
    // the lambda leaves only the lambda.
    std::thread([log] {
      seed_process_keys();  // the hash keys are the thread's own
      auto created = create_engine(1000000, 0, std::make_unique<RecordingEmbedder>(log));
      ASSERT_TRUE(std::holds_alternative<EngineState>(created)) << std::get<MeterString>(created).view();
      // Left deeper than the inline slots, then emptied, before the thread ends.
      const EmbedRef& record = std::get<EngineState>(created).record();
      std::vector<std::unique_ptr<EmbedScope>> scopes;
      // All twenty entries are the same record, so the order in which the vector ends its scopes
      // does not matter. They end before created does, which owns the record referred to here.
      for (int depth = 0; depth < 20; ++depth) scopes.push_back(std::make_unique<EmbedScope>(record));
    }).join();
    EXPECT_TRUE(log->destroyed);
  }
  EXPECT_EQ(embed_stack_depth(), 0u);
}

TEST(EmbedStack, TopWhileMutablyBorrowedIsFatal) {
  EmbedRef a = EmbedRef::create(std::make_unique<NoopEmbedder>());
  // With a boundary open the stop arrives as a FatalError that the test can catch.
  FatalBoundary boundary;
  // A job queue borrowed twice is a fatal stop too.
  ExclusiveBorrow held(a->jobs_flag);
  // Counting borrows the queue through jobs_flag, which held already has exclusively.
  EXPECT_THROW(embed_job_count(*a), FatalError);
}

TEST_F(EmbedEngineTest, WebGlobalsAreHiddenFunctionsOfLengthOne) {
  EXPECT_EQ(text_of("[typeof atob, atob.length, atob.name, btoa.length, btoa.name]"), "function,1,atob,1,btoa");
  // Object.keys lists enumerable properties only, so 0 means that both names are hidden from it.
  EXPECT_EQ(text_of("Object.keys(globalThis).filter(k => k === 'atob' || k === 'btoa').length"), "0");
  EXPECT_EQ(text_of("(d => [d.writable, d.enumerable, d.configurable])("
                    "Object.getOwnPropertyDescriptor(globalThis, 'btoa'))"),
            "true,false,true");
}

TEST_F(EmbedEngineTest, EngineFailDropsJobsAndTheAgentAndReplacesTheText) {
  ASSERT_FALSE(run("Promise.resolve(1).then(() => {}); Promise.resolve(2).then(() => {});").is_throw());
  // Both promises are already fulfilled when then is called, so each call queues its job at once.
  EXPECT_EQ(embed_job_count(record()), 2u);
  engine_fail(state(), "first failure");
  // Asked through state(), since the fixture's agent() would dereference the pointer that is now
  // null.
  EXPECT_EQ(state().agent(), nullptr);
  EXPECT_EQ(embed_job_count(record()), 0u);
  EXPECT_EQ(state().failure(), "first failure");
  // The second call finds no agent left to drop and still has to replace the text.
  engine_fail(state(), "second failure");
  EXPECT_EQ(state().failure(), "second failure");
}

TEST_F(EmbedEngineTest, JobsWaitInTheRecordUntilTheHostRunsThem) {
  ASSERT_FALSE(run("globalThis.got = 0; Promise.resolve(7).then(v => { got = v; });").is_throw());
  EXPECT_EQ(embed_job_count(record()), 1u);
  // text_of runs another script, and that alone does not run waiting jobs.
  EXPECT_EQ(text_of("got"), "0");
  run_jobs();
  EXPECT_EQ(text_of("got"), "7");
  // A ring that wraps and grows keeps the order.
  PromiseJobRing ring;
  // 3 pushed, 1 popped and 6 pushed leave 8, which exactly fills a capacity of 8. These jobs are
  // empty, so only the counts are checked here; the nine script jobs below check the order.
  for (int i = 0; i < 3; ++i) ring.push(PromiseJob());
  ring.pop_front();
  for (int i = 0; i < 6; ++i) ring.push(PromiseJob());
  EXPECT_EQ(ring.size(), 8u);
  EXPECT_EQ(ring.capacity(), 8u);
  ASSERT_FALSE(run("globalThis.order = []; for (let i = 0; i < 9; i++) Promise.resolve(i).then(v => order.push(v));")
                   .is_throw());
  run_jobs();
  EXPECT_EQ(text_of("order"), "0,1,2,3,4,5,6,7,8");
}

TEST_F(EmbedEngineTest, JobWithoutARecordIsDroppedWithItsRoots) {
  std::size_t before = live_globals(agent());
  {
    // Same steps as run but with no EmbedScope, so the hook finds no record for the job that then
    // queues.
    agent_begin_outermost_run(agent());
    auto compiled = compile_script_executable(
        agent(), string_from_text(agent().heap, "Promise.resolve({big: 1}).then(v => v);"), engine_realm(agent()));
    ASSERT_TRUE(std::holds_alternative<ScriptHandle>(compiled));
    ASSERT_FALSE(script_evaluation(agent(), std::get<ScriptHandle>(compiled)).is_throw());
  }
  EXPECT_EQ(embed_job_count(record()), 0u);
  // An equal count shows that the dropped job gave back the globals that rooted its values.
  EXPECT_EQ(live_globals(agent()), before);
}

TEST_F(EmbedEngineTest, FinalizationCleanupIsIgnoredAndReleasesItsGlobals) {
  ASSERT_FALSE(run("globalThis.calls = 0; globalThis.registry = new FinalizationRegistry(() => { calls++; });"
                   "registry.register({}, 'held');")
                   .is_throw());
  // Taken after the script, so the count includes what the registry itself holds. It must be the
  // same after the collections, although the registered object is unreachable by then.
  std::size_t before = live_globals(agent());
  {
    EmbedScope scope(state().record());
    gc_collect(agent());
    gc_collect(agent());
  }
  EXPECT_EQ(live_globals(agent()), before);
  run_jobs();
  EXPECT_EQ(text_of("calls"), "0");
}

TEST_F(EmbedEngineTest, DynamicImportIsRefused) {
  // The refusal arrives as a rejected promise, not as a throw, so seen changes only once the jobs
  // run.
  ASSERT_FALSE(run("globalThis.seen = 'pending'; import('x').then(() => { seen = 'loaded'; },"
                   " e => { seen = e.constructor.name + ': ' + e.message; });")
                   .is_throw());
  run_jobs();
  EXPECT_EQ(text_of("seen"), "TypeError: modules cannot be imported here");
}

TEST_F(EmbedEngineTest, StringCompilationIsAllowed) {
  EXPECT_EQ(text_of("eval('1 + 1') + new Function('return 2')()"), "4");
}

TEST_F(EmbedEngineTest, TimeZoneOffsetIsForwardedWithItsArgument) {
  log->offset = 3600;
  // The offset is in seconds: at 3600, one o'clock local time is midnight UTC.
  EXPECT_EQ(text_of("new Date(2020, 0, 1, 1, 0, 0).getTime() === Date.UTC(2020, 0, 1, 0, 0, 0)"), "true");
  EXPECT_FALSE(log->offset_questions.empty());
  {
    // The hook is called directly here, outside run, so the record has to be pushed by hand.
    EmbedScope scope(state().record());
    EXPECT_EQ(embed_hooks().local_time_zone_offset(1234567), 3600);
    EXPECT_EQ(log->offset_questions.back(), 1234567);
  }
  // Without a record: UTC, no interrupt, no measure.
  EXPECT_EQ(embed_hooks().local_time_zone_offset(1234567), 0);
  // Set to true first, so the false below can only be the fixed answer of an empty stack.
  log->interrupt = true;
  EXPECT_FALSE(embed_hooks().should_interrupt());
  EXPECT_EQ(embed_hooks().heap_usage(), std::nullopt);
  std::string name;
  embed_hooks().debug_format(name);
  EXPECT_EQ(name, "EmbedHooks");
  EXPECT_EQ(embed_hooks().host_data(), &embed_hooks());
}

}  // namespace
}  // namespace kelvo::embed_test
