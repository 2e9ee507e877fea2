// The promise built-ins as the host sees them: combinator groups settled by
// the job runner (and dropped again), the rejection tracker's calls, and
// settlement during the combinator call itself.
#include <gtest/gtest.h>

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_group_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_capability.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_resolving_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/testkit/gc_stress_switch.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

constexpr std::uint8_t kPromiseTag = static_cast<std::uint8_t>(Tag::Promise);

class PromiseBuiltinsTest : public testing_support::FullRealmTest {
 protected:
  ~PromiseBuiltinsTest() override { hooks.promise_jobs.clear(); }

  // Runs a script; "ok" or "<kind>:<message>".
  std::string run(const std::string& source) {
    auto compiled = compile_script_executable(a, str(source), realm);
    if (auto* d = std::get_if<azu::DiagList>(&compiled)) return "not compiled: " + std::string((*d)[0]->text());
    return thrown(script_evaluation(a, std::get<ScriptHandle>(compiled)));
  }
  Value global(const std::string& name) { return get_value(heap.get(realm).global_object, name); }
  std::string state(const std::string& name) {
    Value p = global(name);
    if (p.tag() != Tag::Promise) return "not a promise";
    const PromiseRecord& r = promise_record(heap, p.handle());
    if (std::holds_alternative<PromiseFulfilled>(r.state)) return "fulfilled";
    if (std::holds_alternative<PromiseRejected>(r.state)) return "rejected";
    return "pending";
  }
};

// Every element settles in a job that collects (and moves records) at each
// safepoint; the groups complete and the group vector shrinks back to empty.
TEST_F(PromiseBuiltinsTest, HundredsOfGroupsSettleUnderCollectionsAndAreDropped) {
  // The stress build collects (verified) at every point of the whole test:
  // a smaller sample there.
  const std::uint32_t n = testkit::gc_stress_tests() ? 20 : 300;
  const std::string count = std::to_string(n);
  ASSERT_EQ(run("var ok = 0, bad = 0;\n"
                "for (var i = 0; i < " + count + "; i++) {\n"
                "  (function (i) {\n"
                "    Promise.all([i, Promise.resolve(i + 1), new Promise(function (r) { r(i + 2) })]).then(function (v) {\n"
                "      if (v.length === 3 && v[0] === i && v[1] === i + 1 && v[2] === i + 2) ok++; else bad++;\n"
                "    });\n"
                "  })(i);\n"
                "}"),
            "ok");
  EXPECT_EQ(heap.promise_groups.size(), n);
  agent_set_gc_stress(a, GcStressOptions{1, 0, false});
  hooks.run_jobs(a);
  EXPECT_GT(a.gc_stress.collections, n);
  agent_set_gc_stress(a, GcStressOptions{});
  EXPECT_EQ(shown(global("ok")), count);
  EXPECT_EQ(shown(global("bad")), "0");
  EXPECT_EQ(heap.promise_groups.size(), 0u);
  gc_collect(a);
  EXPECT_EQ(heap.promise_groups.size(), 0u);
}

// for-await over async generators, in an async function and in an async
// generator, under a collection (moving records) at every safepoint: each
// continuation job reads its owner back through the job's own root, and
// every root is given back once the loops end.
TEST_F(PromiseBuiltinsTest, ForAwaitContinuationsKeepTheirOwnersAndGiveTheirRootsBack) {
  auto held_globals = [&] { return heap.globals.slots.size() - heap.globals.free_list.size(); };
  const std::size_t before = held_globals();
  ASSERT_EQ(run("var sum = 0, inner = 0, done = '';\n"
                "async function* values(n) { for (var i = 0; i < n; i++) { var box = {i: i}; yield box.i; } }\n"
                "async function* doubled(n) { for await (var v of values(n)) { inner++; yield [v * 2][0]; } }\n"
                "(async function () {\n"
                "  for await (var v of doubled(12)) { var pad = {v: v}; sum += pad.v; await null; }\n"
                "  done += 'loop';\n"
                "})();"),
            "ok");
  agent_set_gc_stress(a, GcStressOptions{1, 0, false});
  hooks.run_jobs(a);
  EXPECT_GT(a.gc_stress.collections, 12u);
  agent_set_gc_stress(a, GcStressOptions{});
  EXPECT_EQ(shown(global("done")), "'loop'");
  EXPECT_EQ(shown(global("inner")), "12");
  EXPECT_EQ(shown(global("sum")), "132");
  EXPECT_EQ(held_globals(), before);
}

// Only a finished tail is dropped: a group completing below a pending one
// stays until that one completes too. The count saturates at 0.
TEST_F(PromiseBuiltinsTest, OnlyTheFinishedTailOfTheGroupVectorIsDropped) {
  ASSERT_EQ(run("var r1, r2;\n"
                "var first = Promise.all([new Promise(function (r) { r1 = r })]);\n"
                "var second = Promise.all([new Promise(function (r) { r2 = r })]);"),
            "ok");
  ASSERT_EQ(heap.promise_groups.size(), 2u);
  ASSERT_EQ(run("r1('a')"), "ok");
  hooks.run_jobs(a);
  EXPECT_EQ(state("first"), "fulfilled");
  EXPECT_EQ(heap.promise_groups.size(), 2u);
  ASSERT_EQ(run("r2('b')"), "ok");
  hooks.run_jobs(a);
  EXPECT_EQ(state("second"), "fulfilled");
  EXPECT_EQ(heap.promise_groups.size(), 0u);

  Object values = Object::make(Tag::Array, array_create(a, 0, 0).value().handle());
  Object promise = heap_push_pending_promise(heap);
  BaseIndex<PromiseGroupRecord> g = heap_push_promise_group(heap, values, promise.handle(), PromiseGroupKind::All);
  heap.get(g).remaining = 0;
  promise_group_count_down(a, g);
  EXPECT_EQ(heap.promise_groups.size(), 0u);
  EXPECT_FALSE(promise_is_pending(heap, promise.handle()));
}

// Empty inputs settle during the call; race over nothing stays pending.
TEST_F(PromiseBuiltinsTest, EmptyInputsSettleDuringTheCall) {
  ASSERT_EQ(run("var all = Promise.all([]), settled = Promise.allSettled([]), any = Promise.any([]),"
                " race = Promise.race([]);"),
            "ok");
  EXPECT_EQ(state("all"), "fulfilled");
  EXPECT_EQ(state("settled"), "fulfilled");
  EXPECT_EQ(state("any"), "rejected");
  EXPECT_EQ(state("race"), "pending");
  EXPECT_EQ(heap.promise_groups.size(), 0u);
}

// The tracker hears (p, reject) when a promise is rejected without a
// handler, and (p, handle) when a handler comes later; Promise.reject makes
// its promise rejected without either.
TEST_F(PromiseBuiltinsTest, RejectionTrackerHearsRejectAndLateHandling) {
  // The tracker's records hold raw handles: no collection may move them.
  agent_set_gc_stress(a, GcStressOptions{});
  ASSERT_EQ(run("var p = new Promise(function (res, rej) { rej(1) }); var q = Promise.reject(2);"), "ok");
  ASSERT_EQ(hooks.rejections.size(), 1u);
  EXPECT_EQ(hooks.rejections[0].first.value(), global("p"));
  EXPECT_EQ(hooks.rejections[0].second, PromiseRejectionOperation::Reject);
  ASSERT_EQ(run("p.catch(function () {}); p.catch(function () {});"), "ok");
  ASSERT_EQ(hooks.rejections.size(), 2u);
  EXPECT_EQ(hooks.rejections[1].first.value(), global("p"));
  EXPECT_EQ(hooks.rejections[1].second, PromiseRejectionOperation::Handle);
  hooks.run_jobs(a);
  EXPECT_EQ(hooks.rejections.size(), 2u);
}

// A proxy over a function is callable: as "then" it is followed like a
// function, through one job, and the promise stays pending until then, in
// both resolve forms.
TEST_F(PromiseBuiltinsTest, AProxyThenIsFollowedThroughAJob) {
  FunctionValue target = native(testkit::test_returns_undefined);
  Object proxy = Object::make(Tag::Proxy, heap.push(ProxyRecord{Object::make(target.tag(), target.handle()), object()}).raw());
  for (bool full : {false, true}) {
    RootScope scope(a);
    Object thenable = object();
    put(thenable, "then", proxy.value());
    ScopedIndex p = scoped_root_promise(a, heap_push_pending_promise(heap).handle());
    std::size_t jobs = hooks.promise_jobs.size();
    if (full) {
      promise_resolve_function_call(a, scoped_get_single(a, p, kPromiseTag), thenable.value(), false);
    } else {
      ASSERT_EQ(promise_capability_resolve(a, scoped_get_single(a, p, kPromiseTag), thenable.value(), false).kind(),
                TryResult<bool>::Kind::Answer);
    }
    EXPECT_EQ(hooks.promise_jobs.size(), jobs + 1) << full;
    EXPECT_TRUE(promise_is_pending(heap, scoped_get_single(a, p, kPromiseTag))) << full;
  }
}

}  // namespace
}  // namespace kelvo
