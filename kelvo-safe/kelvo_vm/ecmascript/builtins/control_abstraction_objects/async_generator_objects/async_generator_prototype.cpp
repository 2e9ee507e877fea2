// %AsyncGeneratorPrototype%'s methods. Each answers a new promise and never
// throws: a wrong receiver rejects it.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/async_generator_objects/async_generator_abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_capability.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo::behaviours {

namespace {

// Tag byte passed to scoped_get_single each time request reads its rooted promise back.
constexpr std::uint8_t kPromiseRoot = static_cast<std::uint8_t>(Tag::Promise);

// A method's request. Next on an async generator has its own path, which
// for-await takes too; return, throw and a wrong receiver get a fresh
// promise here that honours its already-resolved mark.
Value request(Agent& agent, Value this_value, ArgumentsList arguments, AsyncGeneratorCompletion completion) {
  // A missing argument counts as undefined, so throw() on a completed generator rejects with
  // undefined.
  Value value = arguments.empty() ? Value::undefined() : arguments[0];
  if (this_value.tag() == Tag::AsyncGenerator && completion == AsyncGeneratorCompletion::Normal) {
    return async_generator_next(agent, this_value.handle(), value);
  }
  RootScope scope(agent);
  ScopedIndex promise_root = scoped_root_promise(agent, push_pending_promise(agent).handle());
  // Both lambdas read the handle from the root at each call instead of keeping a copy, since
  // resuming the body in between can run script and allocate.
  auto promise = [&] { return scoped_get_single(agent, promise_root, kPromiseRoot); };
  auto answer = [&] { return Value::heap(Tag::Promise, promise()); };
  if (this_value.tag() != Tag::AsyncGenerator) {
    Value error = error_from_static_message(agent, ErrorKind::TypeError, "Not an async generator object");
    promise_capability_reject(agent, PromiseCapability{promise(), true}, error);
    return answer();
  }
  const std::uint32_t generator = this_value.handle();
  // Sampled once, before anything is queued. The tests below use this copy, which still tells the
  // starting state after async_generator_discard_start has changed the record.
  const AsyncGeneratorState state = async_generator_state(agent.heap, generator);
  if (completion == AsyncGeneratorCompletion::Return) {
    // Queued first, because both awaiting the return and resuming the body end by answering a
    // request taken from the queue.
    async_generator_enqueue(agent, generator, completion, value, promise());
    if (state == AsyncGeneratorState::SuspendedStart || state == AsyncGeneratorState::Completed) {
      // The body never runs (again): the value is awaited and answered.
      if (state == AsyncGeneratorState::SuspendedStart) {
        async_generator_discard_start(agent, generator, AsyncGeneratorState::DrainingQueue);
      } else {
        // Set before the await starts: the reaction that settles it expects a draining generator,
        // and a return or throw arriving meanwhile matches no suspended or completed state here
        // and is only queued.
        agent.heap.get(BaseIndex<AsyncGeneratorRecord>::from_raw(generator)).state = AsyncGeneratorState::DrainingQueue;
      }
      async_generator_await_return(agent, generator);
    } else if (state == AsyncGeneratorState::SuspendedYield) {
      async_generator_resume(agent, generator, completion, value);
    }
    // In the remaining states, such as a body that is running or awaiting, the request just stays
    // queued until its turn comes.
    return answer();
  }
  // Unlike a return, a throw on a generator that has not started or has completed never enters the
  // queue: nothing is awaited, so the promise is rejected at once and the state goes straight to
  // Completed.
  if (state == AsyncGeneratorState::SuspendedStart || state == AsyncGeneratorState::Completed) {
    if (state == AsyncGeneratorState::SuspendedStart) {
      async_generator_discard_start(agent, generator, AsyncGeneratorState::Completed);
    }
    promise_capability_reject(agent, PromiseCapability{promise(), true}, value);
    return answer();
  }
  // Same order as for a return: the request is in the queue before the body runs, and only a
  // generator suspended at a yield is resumed from here.
  async_generator_enqueue(agent, generator, completion, value, promise());
  if (state == AsyncGeneratorState::SuspendedYield) async_generator_resume(agent, generator, completion, value);
  return answer();
}

}  // namespace

Completion<Value> AsyncGeneratorPrototype_next(Agent& agent, Value this_value, ArgumentsList arguments) {
  return request(agent, this_value, arguments, AsyncGeneratorCompletion::Normal);
}

Completion<Value> AsyncGeneratorPrototype_return(Agent& agent, Value this_value, ArgumentsList arguments) {
  return request(agent, this_value, arguments, AsyncGeneratorCompletion::Return);
}

Completion<Value> AsyncGeneratorPrototype_throw(Agent& agent, Value this_value, ArgumentsList arguments) {
  return request(agent, this_value, arguments, AsyncGeneratorCompletion::Throw);
}

}  // namespace kelvo::behaviours
