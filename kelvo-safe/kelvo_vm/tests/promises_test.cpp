// Promise records and settlement, resolving functions, PromiseResolve, the
// job records and their runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/bound_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_capability.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_jobs.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_resolving_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/iterators.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

using testing_support::FullRealmTest;

// What the native callbacks saw, in call order.
std::vector<std::string> g_log;

// The low byte of the word marks the type and the payload sits above it, so an integer prints
// after a signed shift by 8: bits 0x0508 give "5". The signed cast keeps a negative payload
// negative.
std::string describe(Agent& agent, Value v) {
  if (v.is_string()) return std::string(string_bytes(agent.heap, v));
  if ((v.bits() & 0xFF) == 8) return std::to_string(static_cast<std::int64_t>(v.bits()) >> 8);
  if (v.is_undefined()) return "undefined";
  return "tag" + std::to_string(static_cast<int>(v.tag()));
}

// Reading args[0] of an empty list would be out of bounds, so a call without arguments counts as a
// call with undefined.
Value first(ArgumentsList args) { return args.empty() ? Value::undefined() : args[0]; }

// Answers undefined whatever it was given, so a promise derived through it ends as "fulfilled
// undefined"; log_b hands its argument on instead, which lets a test tell from the derived promise
// which handler ran.
Completion<Value> log_a(Agent& agent, Value, ArgumentsList args) {
  g_log.push_back("a:" + describe(agent, first(args)));
  return Value::undefined();
}
Completion<Value> log_b(Agent& agent, Value, ArgumentsList args) {
  g_log.push_back("b:" + describe(agent, first(args)));
  return first(args);
}
// Throws its own argument. As a "then" handler it rethrows the settled value; as a getter, called
// without arguments, it throws undefined, which is why those tests read "rejected undefined".
Completion<Value> throw_it(Agent&, Value, ArgumentsList args) { return Thrown{first(args)}; }
// A "then" that records its receiver and calls resolve(7).
Completion<Value> then_resolving_7(Agent& agent, Value, ArgumentsList args) {
  g_log.push_back("then called");
  // args[0] is the resolve function of the pair the job passes in. The size check comes before any
  // use of it, so a call with fewer than two arguments just logs and returns.
  Value seven[1] = {Value::integer(7)};
  if (args.size() < 2) return Value::undefined();
  QW_TRY_VOID(call_function(agent, args[0], Value::undefined(), seven));
  return Value::undefined();
}
// Its undefined answer is not callable, so an object with this getter is no thenable and becomes
// the fulfilment value itself, after the getter has left its trace in the log.
Completion<Value> then_getter(Agent&, Value, ArgumentsList) {
  g_log.push_back("getter ran");
  return Value::undefined();
}

// Promises are held through scoped roots (`P`): jobs run script-facing
// calls, where stress builds collect and move every record.
using P = ScopedIndex;
constexpr std::uint8_t kPromiseTag = static_cast<std::uint8_t>(Tag::Promise);

// Tests name promises by root and turn the root into a handle at the moment of use. A handle or
// record reference kept in a local goes stale as soon as a collection moves the records, so h(),
// v() and record() are called again after anything that may run script or collect.
class PromiseTest : public FullRealmTest {
 protected:
  // Queued jobs hold slots in heap.globals. Clearing them here, in the derived destructor, runs
  // before any part of the base fixture is destroyed.
  ~PromiseTest() override { hooks.promise_jobs.clear(); }
  // The log is a global shared by the tests of this process, so entries of an earlier test would
  // otherwise show up in the comparisons.
  void SetUp() override { g_log.clear(); }

  P pending() { return scoped_root_promise(a, heap_push_pending_promise(heap).handle()); }
  std::uint32_t h(P p) { return scoped_get_single(a, p, kPromiseTag); }
  Value v(P p) { return Value::heap(Tag::Promise, h(p)); }
  // The reference points into the heap's records: use it at once, and take a new one after any
  // call that can push or move promises.
  PromiseRecord& record(P p) { return promise_record(heap, h(p)); }
  // Registers the handlers on p and returns the promise their outcome settles. The derived promise
  // is made first and both handles are read afterwards, inside the call. Without on_rejected, a
  // rejection of p passes through to the derived promise.
  P derived_then(P p, FunctionValue on_fulfilled, ReactionHandler on_rejected = ReactionHandler::none()) {
    P derived = pending();
    perform_promise_then(a, h(p), ReactionHandler::callback(on_fulfilled.value()), on_rejected,
                         PromiseCapability{h(derived), false});
    return derived;
  }
  // Puts a promise's state into one comparable string: "fulfilled 5", "rejected 4", "rejected
  // <kind>:<message>" when the reason is an error object, "pending", or "pending, resolved".
  std::string state(P p) {
    const PromiseRecord& r = record(p);
    if (const auto* f = std::get_if<PromiseFulfilled>(&r.state)) return "fulfilled " + describe(a, f->value);
    if (const auto* j = std::get_if<PromiseRejected>(&r.state)) {
      Value reason = j->reason;
      if (reason.tag() == Tag::Error) return "rejected " + thrown(Completion<Value>(Thrown{reason}));
      return "rejected " + describe(a, reason);
    }
    // already_resolved is set on a promise that has been resolved with a thenable but is not
    // settled yet; it can stay pending for a long time in that state.
    return std::get<PromisePending>(r.state).already_resolved ? "pending, resolved" : "pending";
  }
  Object object_with_then(FunctionValue then) {
    Object o = object();
    put(o, "then", then.value());
    return o;
  }
};

// The same function is registered for d1 and d3, which shows that reactions are kept per
// registration and not per function: it runs twice, with log_b between the two runs.
TEST_F(PromiseTest, ReactionsBecomeJobsInRegistrationOrder) {
  P p = pending();
  FunctionValue fa = native(log_a), fb = native(log_b);
  P d1 = derived_then(p, fa);
  P d2 = derived_then(p, fb);
  P d3 = derived_then(p, fa);
  EXPECT_EQ(std::get<PromisePending>(record(p).state).fulfil_reactions.size(), 3u);
  // Settling turns the three stored reactions into three queued jobs. Handlers run later, in
  // run_jobs, which returns how many jobs it ran.
  fulfill_promise(a, h(p), Value::integer(5));
  EXPECT_EQ(hooks.promise_jobs.size(), 3u);
  EXPECT_TRUE(g_log.empty()) << "settlement runs no reaction itself";
  EXPECT_EQ(hooks.run_jobs(a), 3u);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a:5", "b:5", "a:5"}));
  EXPECT_EQ(state(d1), "fulfilled undefined");
  EXPECT_EQ(state(d2), "fulfilled 5");
  EXPECT_EQ(state(d3), "fulfilled undefined");
  // The reject reactions were let go with the pending state.
  EXPECT_TRUE(std::holds_alternative<PromiseFulfilled>(record(p).state));
}

// Covers the three ways a reaction settles its derived promise: a throwing handler rejects it, a
// missing handler passes the outcome through, and a handler that returns fulfils it even when it
// handled a rejection.
TEST_F(PromiseTest, HandlerOutcomesSettleTheDerivedPromise) {
  P p = pending();
  P thrown_from = derived_then(p, native(throw_it));
  P passed = pending();
  // With no handler on either side the value 3 of p goes straight to the derived promise.
  perform_promise_then(a, h(p), ReactionHandler::none(), ReactionHandler::none(), PromiseCapability{h(passed), false});
  P q = pending();
  P caught = pending();
  // log_b returns the reason it got, so the rejection with 4 becomes a fulfilment with 4.
  perform_promise_then(a, h(q), ReactionHandler::none(), ReactionHandler::callback(native(log_b).value()),
                       PromiseCapability{h(caught), false});
  fulfill_promise(a, h(p), Value::integer(3));
  reject_promise(a, h(q), Value::integer(4));
  hooks.run_jobs(a);
  EXPECT_EQ(state(thrown_from), "rejected 3");
  EXPECT_EQ(state(passed), "fulfilled 3");
  EXPECT_EQ(state(caught), "fulfilled 4");
}

// The tracker is told about a change, not about each handler: the second then on p finds it
// handled already and adds no entry, so the count stops at 2.
TEST_F(PromiseTest, RejectionTrackerHearsRejectAndHandleOnce) {
  P p = pending();
  reject_promise(a, h(p), Value::integer(1));
  ASSERT_EQ(hooks.rejections.size(), 1u);
  EXPECT_EQ(hooks.rejections[0].second, PromiseRejectionOperation::Reject);
  derived_then(p, native(log_a));
  derived_then(p, native(log_a));
  ASSERT_EQ(hooks.rejections.size(), 2u);
  EXPECT_EQ(hooks.rejections[1].first, Object::make(Tag::Promise, h(p)));
  EXPECT_EQ(hooks.rejections[1].second, PromiseRejectionOperation::Handle);
  // p was settled before the two calls, so each then queues its job at once instead of storing a
  // reaction.
  EXPECT_EQ(hooks.promise_jobs.size(), 2u);
  // A promise rejected with a handler in place is handled from the start.
  P q = pending();
  // No reject handler is given here, yet attaching a reaction is enough to make q count as
  // handled. The rejection would travel on to the derived promise.
  derived_then(q, native(log_a));
  reject_promise(a, h(q), Value::integer(2));
  EXPECT_TRUE(std::get<PromiseRejected>(record(q).state).is_handled);
  // The jobs are not run, so the derived promise has not been rejected yet and adds no entry of
  // its own.
  EXPECT_EQ(hooks.rejections.size(), 2u);
}

TEST_F(PromiseTest, ResolveStepsByResolution) {
  // Self-resolution, a primitive, an object without then, a non-callable then.
  P self = pending();
  // The last argument, true, makes the call honour the already-resolved mark: it does nothing on a
  // promise that carries it. These promises are new, so the steps run in full.
  promise_resolve_function_call(a, h(self), v(self), true);
  EXPECT_EQ(state(self), "rejected 6:Tried to resolve a promise with itself.");
  P p = pending();
  promise_resolve_function_call(a, h(p), Value::integer(9), true);
  EXPECT_EQ(state(p), "fulfilled 9");
  P q = pending();
  // A "then" that is present but not callable does not make a thenable, so q is fulfilled with the
  // object itself and no job is needed.
  Object plain = object();
  put(plain, "then", Value::integer(1));
  promise_resolve_function_call(a, h(q), plain.value(), true);
  EXPECT_TRUE(std::holds_alternative<PromiseFulfilled>(record(q).state));
  // The try form answers the same for each.
  P t = pending();
  // An Answer means the try form has finished the resolution, here by rejecting t. A CannotAnswer
  // would leave the promise for the full form to resolve.
  TryResult<bool> r = promise_capability_resolve(a, h(t), v(t), false);
  EXPECT_EQ(r.kind(), TryResult<bool>::Kind::Answer);
  EXPECT_EQ(state(t), "rejected 6:Tried to resolve a promise with itself.");
  EXPECT_TRUE(hooks.promise_jobs.empty());
}

// The memo of an object without "then" is noted again after anything
// stales it (a collection, any other cache write), also when the key's
// cache answers the read from its absent entry; an own "then" of undefined
// fulfils without being remembered.
TEST_F(PromiseTest, TheThenMemoIsNotedAgainAfterItGoesStale) {
  Object o = object();
  put(o, "value", Value::integer(1));
  // The object is kept by a root because the collection below moves its record; held() rebuilds
  // the object from that root at every use.
  RootWord root = scoped_root_value_word(a, o.value());
  // ASSERT_EQ returns from the enclosing function, which is this lambda: a failure in it ends the
  // helper and not the test, and the checks after the call still run.
  auto resolve = [&](Value resolution) {
    P p = pending();
    ASSERT_EQ(promise_capability_resolve(a, h(p), resolution, false).kind(), TryResult<bool>::Kind::Answer);
    EXPECT_TRUE(std::holds_alternative<PromiseFulfilled>(record(p).state));
  };
  auto held = [&] { return Object::make(Tag::Object, scoped_value_get(a, root).handle()); };
  resolve(held().value());
  // Resolving looked up "then", found nothing and noted that, so a later resolution with the same
  // object can skip the lookup.
  EXPECT_TRUE(promise_then_known_absent(heap, held()));
  gc_collect(a);
  EXPECT_FALSE(promise_then_known_absent(heap, held()));
  resolve(held().value());
  EXPECT_TRUE(promise_then_known_absent(heap, held()));
  Object other = object();
  put(other, "x", Value::integer(2));
  // Another key's cache entry written: the epoch moves.
  property_lookup_cache_insert_absent(a, property_lookup_cache_for_key(a, key("elsewhere")),
                                      heap.get(BaseIndex<ObjectRecord>::from_raw(other.handle())).shape);
  // Neither the object nor its shape changed. The memo is tied to the cache epoch, so a write
  // under an unrelated key is enough to make it stale, and the next resolve has to note it again.
  EXPECT_FALSE(promise_then_known_absent(heap, held()));
  resolve(held().value());
  EXPECT_TRUE(promise_then_known_absent(heap, held()));
  Object own = object();
  // The property exists and its value is undefined. The outcome is the same as for an absent one,
  // but the memo stands for absence, so nothing may be noted for this object.
  put(own, "then", Value::undefined());
  resolve(own.value());
  EXPECT_FALSE(promise_then_known_absent(heap, own));
  EXPECT_TRUE(hooks.promise_jobs.empty());
}

TEST_F(PromiseTest, AThenableQueuesOneJobAndNothingRunsBeforeTheDrain) {
  P p = pending();
  Object thenable = object_with_then(native(then_resolving_7));
  // The try form can answer for a thenable too when "then" is a plain data property: it reads the
  // function without running any script and leaves the call to a job.
  ASSERT_EQ(promise_capability_resolve(a, h(p), thenable.value(), true).kind(), TryResult<bool>::Kind::Answer);
  ASSERT_EQ(hooks.promise_jobs.size(), 1u);
  EXPECT_EQ(hooks.promise_jobs[0].kind, PromiseJob::Kind::ResolveThenable);
  EXPECT_TRUE(hooks.promise_jobs[0].realm_present);
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(state(p), "pending, resolved");
  // A second resolution that honours the mark is ignored.
  promise_resolve_function_call(a, h(p), Value::integer(1), true);
  EXPECT_EQ(state(p), "pending, resolved");
  // The job calls "then" with a new resolve and reject pair, and then_resolving_7 calls
  // resolve(7). p has no reactions, so settling it queues nothing more and the count is 1.
  EXPECT_EQ(hooks.run_jobs(a), 1u);
  EXPECT_EQ(g_log, std::vector<std::string>{"then called"});
  EXPECT_EQ(state(p), "fulfilled 7") << "the fresh pair resolves the marked promise";
}

TEST_F(PromiseTest, AThenGetterTakesTheFullPath) {
  P p = pending();
  Object o = object();
  put_getter(o, "then", native(then_getter));
  // Reading "then" would run the getter, so the try form gives up before touching p. That matters
  // because the full path starts from the beginning: a mark set here would make p look resolved,
  // and a getter run here would run twice.
  EXPECT_EQ(promise_capability_resolve(a, h(p), o.value(), false).kind(), TryResult<bool>::Kind::CannotAnswer);
  EXPECT_EQ(state(p), "pending") << "cannot-answer changes nothing";
  // Where the try form cannot answer, this queues the whole resolution as a job instead of running
  // the getter now. The log below has one "getter ran", so the earlier attempt did not call it.
  promise_capability_resolve_or_defer(a, PromiseCapability{h(p), false}, o.value());
  ASSERT_EQ(hooks.promise_jobs.size(), 1u);
  EXPECT_EQ(hooks.promise_jobs[0].kind, PromiseJob::Kind::DeferredResolve);
  // It runs in the realm it was deferred from: the full [[Get]] may need it.
  EXPECT_TRUE(hooks.promise_jobs[0].realm_present);
  hooks.run_jobs(a);
  EXPECT_EQ(g_log, std::vector<std::string>{"getter ran"});
  EXPECT_TRUE(std::holds_alternative<PromiseFulfilled>(record(p).state));
  // A throwing getter rejects.
  P q = pending();
  Object bad = object();
  put_getter(bad, "then", native(throw_it));
  promise_resolve_function_call(a, h(q), bad.value(), false);
  EXPECT_EQ(state(q), "rejected undefined");
}

// The two functions of a pair share one flag, and the first call of either uses it up. Resolving
// with a thenable counts as that call although the promise is still pending, so the later reject
// in the last row is ignored.
TEST_F(PromiseTest, ResolvingFunctionsOfOnePairActOnce) {
  struct Case {
    const char* what;
    std::vector<std::pair<bool, Value>> calls;  // resolve?, argument
    std::string expected;
  };
  // The table marks the thenable by an empty Value and the loop puts the rooted object in its
  // place, since an object stored in the table itself would not follow a move.
  RootWord thenable = scoped_root_value_word(a, object_with_then(native(log_a)).value());
  const Case cases[] = {
      {"resolve then reject", {{true, Value::integer(1)}, {false, Value::integer(2)}}, "fulfilled 1"},
      {"reject then resolve", {{false, Value::integer(2)}, {true, Value::integer(1)}}, "rejected 2"},
      {"resolve twice", {{true, Value::integer(1)}, {true, Value::integer(3)}}, "fulfilled 1"},
      {"thenable then reject", {{true, Value()}, {false, Value::integer(2)}}, "pending, resolved"},
  };
  for (const Case& c : cases) {
    P p = pending();
    // Each function gets a root of its own, because the first call may collect before the second
    // function is used.
    auto pair = create_resolving_functions(a, h(p));
    RootWord resolve = scoped_root_value_word(a, pair.first.value());
    RootWord reject = scoped_root_value_word(a, pair.second.value());
    for (const auto& [is_resolve, arg] : c.calls) {
      Value args[1] = {arg.is_empty() ? scoped_value_get(a, thenable) : arg};
      Completion<Value> r = call_function(a, scoped_value_get(a, is_resolve ? resolve : reject), Value::undefined(), args);
      ASSERT_FALSE(r.is_throw()) << c.what;
      EXPECT_TRUE(r.value().is_undefined());
    }
    EXPECT_EQ(state(p), c.expected) << c.what;
    // The thenable row leaves its job queued; it is dropped so that it does not reach the next
    // case.
    hooks.promise_jobs.clear();
  }
  // A second pair on a promise already marked by the first still settles it.
  P p = pending();
  Value t[1] = {scoped_value_get(a, thenable)};
  ASSERT_FALSE(call_function(a, create_resolving_functions(a, h(p)).first.value(), Value::undefined(), t).is_throw());
  Value reason[1] = {Value::integer(8)};
  // This pair has a flag of its own that is still unused. What stops a late call is the flag of
  // its pair, not the mark on the promise, so the reject goes through and p ends as "rejected 8".
  ASSERT_FALSE(call_function(a, create_resolving_functions(a, h(p)).second.value(), Value::undefined(), reason).is_throw());
  EXPECT_EQ(state(p), "rejected 8");
}

// A promise is handed back unchanged when its "constructor" is the expected one; anything else is
// wrapped in a new promise that is resolved with it.
TEST_F(PromiseTest, PromiseResolve) {
  P p = pending();
  Completion<Value> same = promise_resolve(a, v(p));
  ASSERT_FALSE(same.is_throw());
  EXPECT_EQ(same.value(), v(p));
  Completion<Value> wrapped = promise_resolve_intrinsic(a, Value::integer(5));
  ASSERT_FALSE(wrapped.is_throw());
  ASSERT_EQ(wrapped.value().tag(), Tag::Promise);
  // The new promise is reachable through the completion alone, so it is rooted before state()
  // looks at it.
  EXPECT_EQ(state(scoped_root_promise(a, wrapped.value().handle())), "fulfilled 5");
  // A promise whose "constructor" is something else is wrapped; a throwing
  // "constructor" getter is thrown.
  P other = pending();
  // An own data property hides the inherited "constructor". The value 1 is not the Promise
  // constructor, so the promise no longer counts as one that can be returned as is.
  put(Object::make(Tag::Promise, h(other)), "constructor", Value::integer(1));
  Completion<Value> rewrapped = promise_resolve(a, v(other));
  ASSERT_FALSE(rewrapped.is_throw());
  EXPECT_NE(rewrapped.value(), v(other));
  // The wrapper is resolved with a promise, which is a thenable: it is marked at once and follows
  // `other` through a job, which this test does not run.
  EXPECT_EQ(state(scoped_root_promise(a, rewrapped.value().handle())), "pending, resolved");
  P bad = pending();
  put_getter(Object::make(Tag::Promise, h(bad)), "constructor", native(throw_it));
  EXPECT_TRUE(promise_resolve(a, v(bad)).is_throw());
}

TEST_F(PromiseTest, JobsRunInTheRealmOfTheirFunction) {
  auto second = create_realm(a);
  ASSERT_FALSE(second.is_throw());
  BaseIndex<RealmRecord> other = second.value().get();
  // create_realm leaves a context of the new realm on the stack. It has to go first, or the
  // current realm would be `other` and the checks below could not tell the two apart.
  a.execution_contexts.pop_back();  // back in the fixture's realm
  ASSERT_EQ(agent_current_realm(a), realm);
  FunctionValue target = create_native_function(a, log_a, other);
  FunctionValue bound = bound_function_create(a, target, Value::undefined(), {});
  // The bound function is followed to its target, so it answers the target's realm although it was
  // created while the fixture's realm was current.
  EXPECT_EQ(job_function_realm(a, bound.value()), other);
  EXPECT_EQ(job_function_realm(a, target.value()), other);
  Object proxy = Object::make(Tag::Proxy, heap.push(ProxyRecord{Object::make(target.tag(), target.handle()), object()}).raw());
  // A proxy is not followed to its target: the current realm is the answer, even though the target
  // belongs to `other`.
  EXPECT_EQ(job_function_realm(a, proxy.value()), realm);

  // The thenable job of a bound then pushes a context of the target's realm.
  P p = pending();
  Object thenable = object_with_then(bound);
  promise_resolve_function_call(a, h(p), thenable.value(), false);
  ASSERT_EQ(hooks.promise_jobs.size(), 1u);
  // The job keeps its realm as a global root, so the realm's handle is read from the slot at that
  // position.
  EXPECT_EQ(BaseIndex<RealmRecord>::from_raw(heap.globals.slots[hooks.promise_jobs[0].realm.position].handle), other);
  std::size_t contexts = a.execution_contexts.size();
  hooks.run_jobs(a);
  // The context pushed for the job must be gone again when the runner returns, or later calls
  // would run in the wrong realm.
  EXPECT_EQ(a.execution_contexts.size(), contexts);
  EXPECT_EQ(g_log.size(), 1u);
}

// Jobs keep what they name in global root slots. If a finished job did not give its slots back,
// the vector would grow with every round.
TEST_F(PromiseTest, GlobalRootSlotsAreReused) {
  RootWord f = scoped_root_value_word(a, native(log_a).value());
  // The scope ends the roots of the round's 20 promises. The function f is rooted outside it
  // because it has to outlive the collection at the end of each round.
  auto round = [&] {
    RootScope scope(a);
    for (int i = 0; i < 20; ++i) {
      P p = pending();
      derived_then(p, FunctionValue::unchecked(scoped_value_get(a, f)));
      fulfill_promise(a, h(p), Value::integer(i));
    }
    hooks.run_jobs(a);
    gc_collect(a);
  };
  // The first round sets the length the slots need; the five that follow must manage with it. Six
  // rounds of 20 jobs make the 120 log entries.
  round();
  std::size_t length = heap.globals.slots.size();
  for (int i = 0; i < 5; ++i) round();
  EXPECT_LE(heap.globals.slots.size(), length);
  EXPECT_EQ(g_log.size(), 120u);
  // A job dropped unrun gives its roots back.
  P p = pending();
  promise_resolve_function_call(a, h(p), object_with_then(native(log_a)).value(), false);
  ASSERT_EQ(hooks.promise_jobs.size(), 1u);
  std::size_t free_before = heap.globals.free_list.size();
  hooks.promise_jobs.clear();
  // A waiting thenable job holds four global roots, one of them its realm, and destroying it
  // without running it puts all four on the free list.
  EXPECT_EQ(heap.globals.free_list.size(), free_before + 4);
}

// The "return" methods a sync iterator may have when a rejected value closes
// it: a callable one runs (whatever it does), others are skipped.
Completion<Value> return_logs(Agent&, Value, ArgumentsList) {
  g_log.push_back("return");
  return Value::integer(0);
}
// The 66 must not show up in any result: when a rejected value closes the iterator, the first
// reason, 9, wins over what "return" throws.
Completion<Value> return_throws(Agent&, Value, ArgumentsList) {
  g_log.push_back("return");
  return Thrown{Value::integer(66)};
}

// The iterator is closed when the value is rejected and the iterator was not done. The plain and
// done rows have a working "return" as well, and their empty logs show that it is left alone.
TEST_F(PromiseTest, AsyncFromSyncContinuation) {
  struct Case {
    const char* what;
    bool rejected_value;  // the value is a promise rejected with 9
    bool done;
    int return_kind;      // 0 none, 1 not callable, 2 returns, 3 throws
    std::string expected;
    std::vector<std::string> log;
  } cases[] = {
      {"a plain value", false, false, 2, "fulfilled {5,false}", {}},
      {"done", false, true, 2, "fulfilled {5,true}", {}},
      {"rejected, no return", true, false, 0, "rejected 9", {}},
      {"rejected, return not callable", true, false, 1, "rejected 9", {}},
      {"rejected, return returns", true, false, 2, "rejected 9", {"return"}},
      {"rejected, return throws", true, false, 3, "rejected 9", {"return"}},
      {"rejected when done: not closed", true, true, 2, "rejected 9", {}},
  };
  for (const Case& c : cases) {
    g_log.clear();
    P result_promise = pending();
    Value value = Value::integer(5);
    if (c.rejected_value) {
      // The value is an already rejected promise, so the continuation learns of the rejection in a
      // job and not during the call.
      P r = pending();
      reject_promise(a, h(r), Value::integer(9));
      value = v(r);
    }
    Object result = object();
    put(result, "value", value);
    put(result, "done", Value::boolean(c.done));
    Object iterator = object();
    if (c.return_kind == 1) put(iterator, "return", Value::integer(1));
    // Kind 2 installs the returning method and kind 3 the throwing one; kind 0 leaves the iterator
    // without a "return" property.
    if (c.return_kind >= 2) put(iterator, "return", native(c.return_kind == 2 ? return_logs : return_throws).value());
    Completion<Value> answered = async_from_sync_iterator_continuation(a, result, v(result_promise), iterator, true);
    ASSERT_FALSE(answered.is_throw()) << c.what;
    // The continuation answers the very promise it was given, still unsettled in the rejected
    // cases; the jobs run below settle it.
    EXPECT_EQ(answered.value(), v(result_promise)) << c.what;
    hooks.run_jobs(a);
    std::string s = state(result_promise);
    if (const auto* f = std::get_if<PromiseFulfilled>(&record(result_promise).state)) {
      // The result object is copied out of the promise record first, since the property reads that
      // follow are calls and f points into the heap. The text then looks like "fulfilled
      // {5,true}", value before done.
      Object o = Object::make(f->value.tag(), f->value.handle());
      Value done = get_value(o, "done");
      s = "fulfilled {" + describe(a, get_value(o, "value")) + "," + (done == Value::boolean(true) ? "true" : "false") + "}";
    }
    EXPECT_EQ(s, c.expected) << c.what;
    EXPECT_EQ(g_log, c.log) << c.what;
  }
}

// Logs the argument it was passed, so "called:8" proves that the request's value reached the
// method, and answers an iterator result with value 4 that is not done.
Completion<Value> answer_result(Agent& agent, Value, ArgumentsList args) {
  g_log.push_back("called:" + describe(agent, first(args)));
  return create_iter_result_object(agent, agent_current_realm(agent), Value::integer(4), false);
}
// Answers 1, which is no iterator result object, to bring out the protocol errors of the three
// requests.
Completion<Value> answer_primitive(Agent& agent, Value, ArgumentsList args) {
  g_log.push_back("called:" + describe(agent, first(args)));
  return Value::integer(1);
}

// The three requests of a sync iterator wrapped for asynchronous use: each
// answers a promise, and every error rejects it instead of being thrown.
TEST_F(PromiseTest, AsyncFromSyncRequests) {
  // The enumerators index the methods array in the loop, so both must keep the same order. None
  // stands for a missing property and is not installed.
  enum Method { None, NotCallable, Result, Primitive, Throws };
  struct Case {
    const char* request;
    Method method;        // the requested method ("next", "return" or "throw")
    bool return_logs;     // the iterator also has the logging return
    std::string expected;
    std::vector<std::string> log;
  } cases[] = {
      {"next", Result, false, "fulfilled {4,false}", {"called:undefined"}},
      {"next", Primitive, false, "rejected 6:The iterator result was not an object", {"called:undefined"}},
      {"next", Throws, false, "rejected undefined", {}},
      {"return", None, false, "fulfilled {8,true}", {}},
      {"return", NotCallable, false, "rejected 6:not a function", {}},
      {"return", Result, false, "fulfilled {4,false}", {"called:8"}},
      {"return", Primitive, false,
       "rejected 6:Iterator protocol violation: return method returned non-object value", {"called:8"}},
      {"return", Throws, false, "rejected 8", {}},
      {"throw", Result, false, "fulfilled {4,false}", {"called:8"}},
      {"throw", Primitive, false,
       "rejected 6:Iterator protocol violation: throw method returned non-object value", {"called:8"}},
      {"throw", NotCallable, false, "rejected 6:not a function", {}},
      // Without a throw method the sync iterator is closed first.
      {"throw", None, false, "rejected 6:Iterator protocol violation: no throw method found", {}},
      {"throw", None, true, "rejected 6:Invalid iterator 'return' method return value", {"return"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.request) + " " + std::to_string(c.method));
    g_log.clear();
    Object iterator = object();
    const std::string name = c.request;
    Value methods[] = {Value::undefined(), Value::integer(1), native(answer_result).value(),
                       native(answer_primitive).value(), native(throw_it).value()};
    if (c.method != None) put(iterator, name, methods[c.method]);
    // The flag c.return_logs and the function return_logs share a name; the function returns 0,
    // which is not an object. In the last row this makes the error about the "return" method
    // replace the one about the missing throw method.
    if (c.return_logs) put(iterator, "return", native(return_logs).value());
    // The iterator record carries its next method from the start, so the method under test has to
    // be passed here and not just put on the object. For the other two requests it is a working
    // one that the logs show is not called.
    Value next = name == "next" ? methods[c.method] : native(answer_result).value();
    Vm vm;
    vm.iterator_stack.push_back(VmIteratorRecord::generic(iterator.value(), next));
    // The record is built as a generic iterator and then relabelled, so that it counts as a sync
    // iterator wrapped for asynchronous use.
    vm.iterator_stack.back().kind = VmIteratorRecord::AsyncFromSyncGenericIterator;
    // The requests get no iterator argument, just the value: the iterator is the one on top of the
    // parked vm's stack. The 8 comes back as "called:8" from a method, or as {8,true} when there
    // is no "return" to call.
    Completion<Value> answered = vm_park_and_run(vm, a, [&] {
      if (name == "next") return async_from_sync_next(a, std::nullopt);
      if (name == "return") return async_from_sync_return(a, Value::integer(8));
      return async_from_sync_throw(a, Value::integer(8));
    });
    // Holds for the rows whose method throws as well: the error has to arrive as a rejection of
    // the answered promise.
    ASSERT_FALSE(answered.is_throw());
    ASSERT_EQ(answered.value().tag(), Tag::Promise);
    P promise = scoped_root_promise(a, answered.value().handle());
    hooks.run_jobs(a);
    std::string s = state(promise);
    if (const auto* f = std::get_if<PromiseFulfilled>(&record(promise).state)) {
      Object o = Object::make(f->value.tag(), f->value.handle());
      Value done = get_value(o, "done");
      s = "fulfilled {" + describe(a, get_value(o, "value")) + "," + (done == Value::boolean(true) ? "true" : "false") + "}";
    }
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(g_log, c.log);
  }
}

// Collections keep what a pending promise's reactions name and what a
// settled one holds, each rewritten to its moved record; records no live
// promise names die.
TEST_F(PromiseTest, CollectionsKeepReactionsByTheirHandlerKind) {
  // Handles change when records move, so objects are recognised by a number stored in them:
  // reading the right mark after the collection proves that the reference was rewritten to the
  // right record.
  auto marked = [&](int mark) {
    Object o = object();
    put(o, "mark", Value::integer(mark));
    return o;
  };
  auto mark_of = [&](Value v) {
    if (!v.is_object()) return std::string("not an object");
    return describe(a, get_value(Object::make(v.tag(), v.handle()), "mark"));
  };
  // The id goes into the word field, which is plain data, so a reaction can be recognised after it
  // has moved.
  auto reaction = [&](ReactionHandlerKind kind, ReactionType type, Value value, std::uint32_t handle, int id) {
    PromiseReactionRecord r;
    r.kind = kind;
    r.type = type;
    r.value = value;
    r.handle = handle;
    r.word = static_cast<std::uint32_t>(id);
    return heap_push_promise_reaction(heap, r);
  };
  // Clears out the leftovers of the setup, so that the counts taken next are of live records and
  // the later differences are exact.
  gc_collect(a);
  const std::size_t reactions_before = heap.promise_reactions.size();
  const std::size_t awaits_before = heap.await_reactions.size();
  // Records that die first, so that every survivor moves.
  for (int i = 0; i < 3; ++i) {
    (void)object();
    (void)heap_push_pending_promise(heap);
    (void)reaction(ReactionHandlerKind::NoHandler, ReactionType::Fulfil, Value::undefined(), 0, 99);
    (void)heap.push(AwaitReactionRecord{});
  }

  P pending_promise = pending();
  P fulfilled = pending();
  P rejected = pending();
  {
    // The payloads are made and rooted first (making objects may collect),
    // the records that name them pushed with nothing in between; their
    // roots end before the collection.
    RootScope scope(a);
    std::vector<ScopedIndex> payloads;
    // payload(0) to payload(3) carry the marks 1, 3, 5 and 6: the callback, the iterator to close,
    // the fulfilled value and the rejection reason.
    for (int mark : {1, 3, 5, 6}) payloads.push_back(scoped_root_object(a, marked(mark)));
    ScopedIndex await = scoped_root_await_reaction(a, heap.push(AwaitReactionRecord{}).raw());
    auto payload = [&](int i) { return scoped_object_get(a, payloads[i]).value(); };
    // One fulfil reaction held inline, three reject reactions in a list:
    // a callback, an await continuation, a sync iterator to close.
    PromisePending lists;
    lists.fulfil_reactions.append(reaction(ReactionHandlerKind::JobCallback, ReactionType::Fulfil, payload(0), 0, 1));
    lists.reject_reactions.append(reaction(ReactionHandlerKind::AwaitReaction, ReactionType::Reject,
                                           Value::undefined(), scoped_get_single(a, await, 129), 2));
    lists.reject_reactions.append(
        reaction(ReactionHandlerKind::AsyncFromSyncIteratorClose, ReactionType::Reject, payload(1), 0, 3));
    lists.reject_reactions.append(
        reaction(ReactionHandlerKind::AsyncFromSyncIteratorUnwrap, ReactionType::Reject, Value::undefined(), 0, 4));
    // From here the pending promise is what keeps the four reactions alive, and through them their
    // payloads and the await record.
    record(pending_promise).state = std::move(lists);
    record(fulfilled).state = PromiseFulfilled{payload(2)};
    record(rejected).state = PromiseRejected{payload(3), false};
  }

  gc_collect(a);
  // The three NoHandler reactions are gone, and the four named by the pending promise remain. Of
  // the four await records, the one named by a reaction survives.
  EXPECT_EQ(heap.promise_reactions.size(), reactions_before + 4);
  EXPECT_EQ(heap.await_reactions.size(), awaits_before + 1);
  // Read without calls first (a call may collect and move every record),
  // the objects rooted for the reads of their marks.
  std::vector<std::string> seen;
  std::vector<std::optional<ScopedIndex>> objects;
  // Notes "<id>:" for a reaction, adding "await" when its handle leads to a slot inside the
  // vector. The object it names is rooted for later, so that no script-facing call runs while
  // for_each walks the lists.
  auto note = [&](std::uint32_t& h) {
    const PromiseReactionRecord& r = heap.get(BaseIndex<PromiseReactionRecord>::from_raw(h));
    std::string line = std::to_string(r.word) + ":";
    if (r.kind == ReactionHandlerKind::AwaitReaction) line += heap.slot_of(HeapKind::AwaitReactions, r.handle) < heap.await_reactions.size() ? "await" : "stale";
    seen.push_back(line);
    objects.push_back(r.value.is_object() ? std::optional(scoped_root_object(a, Object::make(r.value.tag(), r.value.handle())))
                                          : std::nullopt);
  };
  {
    auto& lists = std::get<PromisePending>(record(pending_promise).state);
    lists.fulfil_reactions.for_each(note);
    lists.reject_reactions.for_each(note);
  }
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (objects[i]) seen[i] += mark_of(scoped_object_get(a, *objects[i]).value());
  }
  // Reactions 1 and 3 show the marks of their objects. Reaction 2 names an await record and
  // reaction 4 names nothing, so neither has a mark. The order is that of the lists, fulfil before
  // reject.
  EXPECT_EQ(seen, (std::vector<std::string>{"1:1", "2:await", "3:3", "4:"}));
  EXPECT_EQ(mark_of(std::get<PromiseFulfilled>(record(fulfilled).state).value), "5");
  EXPECT_EQ(mark_of(std::get<PromiseRejected>(record(rejected).state).reason), "6");
}

// The continuation of an async body resumed by its await reactions, over
// assembled code run to its first await.
class AwaitReactionTest : public PromiseTest {
 protected:
  struct Started {
    ScopedIndex reaction;  // the await reaction record
    Value awaited;         // what the code awaited
    P result;              // the function's promise
  };
  // Builds by hand what an async function leaves behind at its first await: it runs the code until
  // it stops, then moves the suspended state, a copy of its context and the promise for its result
  // into an await reaction record.
  Started start(const std::string& code) {
    AssembleResult r = assemble_executables(a, "### executable 1: script\n" + code, DumpOptions{});
    EXPECT_FALSE(r.error);
    // The executable is rooted because the run below may collect; its handle is read from the root
    // again when the function record is filled in.
    ScopedIndex executable = scoped_root_heap_record(a, r.executables.at(0).index);
    // The body runs in a context of its own over the global environment,
    // which the await reaction keeps while it waits.
    ExecutionContext context(realm);
    EnvironmentHandle global = testkit::make_test_global(a, realm);
    context.code = ExecutionContext::CodeState{global, global, 0, false, 0};
    a.execution_contexts.push_back(context);
    ExecutionOutcome o = vm_execute_executable(a, executable);
    // The code must stop at an Await. If it ran to its end there would be no suspended state to
    // put into the record.
    EXPECT_EQ(o.kind, ExecutionOutcome::Kind::Await);
    Started s;
    s.awaited = o.value;
    s.result = pending();
    ECMAScriptFunctionRecord f;
    f.executable = scoped_get_single(a, executable, 0x80);
    f.realm = realm;
    AwaitReactionRecord record;
    record.state = std::move(o.state);
    record.owner_kind = AwaitReactionRecord::Owner::Function;
    record.owner = heap.push(f).raw();
    // The context is copied before the pop, since back() would name the caller's context
    // afterwards. The pop leaves the stack as it was before start(), as it is while a body waits.
    record.context.emplace(a.execution_contexts.back());
    a.execution_contexts.pop_back();
    // The handle is read just before the record is pushed, so it is current when the record takes
    // it over. From then on the record names the promise that Return or an uncaught throw settles.
    record.return_promise = h(s.result);
    s.reaction = scoped_root_await_reaction(a, heap.push(std::move(record)).raw());
    return s;
  }
  std::uint32_t reaction(const Started& s) { return scoped_get_single(a, s.reaction, 129); }
  // One record serves as both handlers, because either outcome resumes the same body. There is no
  // derived promise: the result goes to the promise named in the record.
  void attach(const Started& s, P promise) {
    perform_promise_then(a, h(promise), ReactionHandler::await_reaction(reaction(s)),
                         ReactionHandler::await_reaction(reaction(s)), std::nullopt);
  }
};

// The first program has no handler, so a throw at its Await leaves the body. The second pushes the
// target @h before it awaits, so the same throw lands there and the body returns "caught".
constexpr const char* kAwaitOnce = "StoreConstant(1)\nAwait\nReturn\n";
constexpr const char* kAwaitInTry = "PushExceptionJumpTarget(@h)\nStoreConstant(1)\nAwait\nReturn\n@h:\nStoreConstant(\"caught\")\nReturn\n";

TEST_F(AwaitReactionTest, AFulfilledAwaitResumesWithItsValue) {
  Started s = start("StoreConstant(1)\nAwait\nStoreConstant(2)\nAwait\nReturn\n");
  EXPECT_EQ(s.awaited, Value::integer(1)) << "a plain value is awaited as is, without a promise";
  // The value 1 is no promise, so there is nothing to wait for and the resuming job is queued
  // right away.
  perform_await_then(a, s.awaited, ReactionHandler::await_reaction(reaction(s)),
                     ReactionHandler::await_reaction(reaction(s)));
  EXPECT_EQ(hooks.promise_jobs.size(), 1u) << "its reaction's job is queued at once";
  std::size_t contexts = a.execution_contexts.size();
  // The first job resumes the body with 1, and it runs on to await 2, which queues the second job.
  // That one resumes it with 2, which Return hands to the result promise.
  EXPECT_EQ(hooks.run_jobs(a), 2u) << "the second await attaches the same record again";
  EXPECT_EQ(state(s.result), "fulfilled 2");
  EXPECT_EQ(a.execution_contexts.size(), contexts);
}

TEST_F(AwaitReactionTest, ARejectedAwaitThrowsAtTheAwait) {
  struct Case {
    const char* what;
    const char* code;
    bool interrupted;
    std::string expected;
  } cases[] = {
      {"caught", kAwaitInTry, false, "fulfilled caught"},
      {"uncaught", kAwaitOnce, false, "rejected 9"},
      // Once the agent is stopped the body does not run again.
      {"interrupted", kAwaitInTry, true, "rejected 9"},
  };
  for (const Case& c : cases) {
    Started s = start(c.code);
    P p = pending();
    attach(s, p);
    reject_promise(a, h(p), Value::integer(9));
    // The agent is stopped after the job was queued and before it runs. This row uses the code
    // with the handler, so "rejected 9" instead of "fulfilled caught" shows that the body was not
    // entered.
    if (c.interrupted) a.termination_state = TerminationState::Interrupted;
    hooks.run_jobs(a);
    // Set back before the next case, whose start() has to execute code again.
    a.termination_state = TerminationState::Running;
    EXPECT_EQ(state(s.result), c.expected) << c.what;
    // The job has taken the suspended state out of the record, in the interrupted case too, so the
    // body cannot be resumed a second time.
    EXPECT_FALSE(heap.get(BaseIndex<AwaitReactionRecord>::from_raw(reaction(s))).state) << c.what;
  }
}

}  // namespace
}  // namespace kelvo
