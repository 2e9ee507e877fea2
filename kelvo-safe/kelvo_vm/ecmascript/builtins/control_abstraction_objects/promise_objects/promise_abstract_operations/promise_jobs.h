// Promise jobs: the records handed to the host through
// HostHooks::enqueue_promise_job and the one runner every host uses.
//
// A job waits in the host's queue across any number of collections, so
// everything it refers to is held in global roots. The record owns them:
// running the job takes them back, and dropping it unrun releases them.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

struct PromiseJob {
  // Continuation: the reaction of an await or an async generator that
  // settles no promise, carried without a reaction record.
  enum class Kind : std::uint8_t { DeferredResolve = 0, ResolveThenable = 1, Reaction = 2, Continuation = 3 };
  Kind kind = Kind::Reaction;
  bool realm_present = false;
  // The kind of a continuation's owner (an await reaction or an async
  // generator, which holds the argument and settlement while the job waits).
  ReactionHandlerKind continuation = ReactionHandlerKind::NoHandler;
  ScopedIndex realm;   // the realm's global (when present)
  ScopedIndex record;  // the promise (kinds 0 and 1), the reaction (kind 2)
                       // or the owner (kind 3)
  RootWord first;      // the resolution (0), the thenable (1); a reaction
                       // and an owner hold their argument themselves
  RootWord second;     // the "then" function (1)

  PromiseJob() = default;
  explicit PromiseJob(Heap& heap) : heap_(&heap) {}
  // Inline: a job moves from its maker through the host's queue to the
  // runner, and a moved-from job has nothing to give back.
  PromiseJob(PromiseJob&& other) noexcept
      : kind(other.kind),
        realm_present(other.realm_present),
        continuation(other.continuation),
        realm(other.realm),
        record(other.record),
        first(other.first),
        second(other.second),
        heap_(other.heap_) {
    other.heap_ = nullptr;
  }
  PromiseJob& operator=(PromiseJob&& other) noexcept {
    if (this != &other) {
      release();
      kind = other.kind;
      realm_present = other.realm_present;
      continuation = other.continuation;
      realm = other.realm;
      record = other.record;
      first = other.first;
      second = other.second;
      heap_ = other.heap_;
      other.heap_ = nullptr;
    }
    return *this;
  }
  PromiseJob(const PromiseJob&) = delete;
  PromiseJob& operator=(const PromiseJob&) = delete;
  ~PromiseJob() { release(); }

  // Whether the job still holds its roots.
  bool holds_roots() const { return heap_ != nullptr; }
  // Gives every root back (a job dropped unrun).
  void release() {
    if (heap_ != nullptr) release_roots();
  }
  // The job's roots are taken over by the runner.
  void disown() { heap_ = nullptr; }

 private:
  void release_roots();
  Heap* heap_ = nullptr;
};

// The realm a job for `function` runs in: a bound function's target's
// (repeatedly), a builtin's or a script function's own; any other kind
// (proxies, resolving functions, ...) the running context's.
BaseIndex<RealmRecord> job_function_realm(Agent& agent, Value function);

// NewPromiseResolveThenableJob: runs in then's realm; roots the realm, the
// promise, the thenable and then, in that order.
PromiseJob new_promise_resolve_thenable_job(Agent& agent, std::uint32_t promise, Object thenable, Value then);
// NewPromiseReactionJob: the reaction keeps the argument and, for a
// callable handler or an await continuation, the realm it runs in; the job
// roots the reaction.
PromiseJob new_promise_reaction_job(Agent& agent, std::uint32_t reaction, Value argument);
// Whether a reaction with this handler and no capability can travel as a
// continuation job: an await or an async generator resumed either way.
inline bool is_continuation_handler(ReactionHandlerKind kind) {
  return kind == ReactionHandlerKind::AwaitReaction || kind == ReactionHandlerKind::AsyncGenerator;
}
// The job of such a reaction: the owner (`owner`: the await reaction's
// handle or the async generator's) keeps the argument and settlement, the
// job roots the owner and runs in its realm, or in the one it was made in
// when the owner has none.
PromiseJob new_promise_continuation_job(Agent& agent, ReactionHandlerKind kind, std::uint32_t owner, ReactionType type,
                                        Value argument);
// The job that finishes a resolution the no-user-code form could not
// decide: the full resolve of `promise` with `value`, without a realm.
PromiseJob new_promise_deferred_resolve_job(Agent& agent, std::uint32_t promise, Value value);

// Hands a job to the host (a host-less agent drops it).
void host_enqueue_promise_job(Agent& agent, PromiseJob&& job);

// Runs one job: pushes a context for the job's realm when it differs from
// the running one, runs its body and pops that context. Script errors end
// inside the job (as rejections); a terminated agent shows in its
// termination state.
void run_promise_job(Agent& agent, PromiseJob&& job);

// The body of a reaction job: the reaction's handler with the argument.
void run_promise_reaction_job(Agent& agent, std::uint32_t reaction, Value argument);

}  // namespace kelvo
