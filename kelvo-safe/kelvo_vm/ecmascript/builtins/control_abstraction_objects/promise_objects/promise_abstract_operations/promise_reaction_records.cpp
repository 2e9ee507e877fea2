#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_reaction_records.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/async_generator_objects/async_generator_abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_jobs.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

constexpr std::uint64_t kReactionCounted = 24;

std::uint32_t push_reaction(Heap& heap, const ReactionHandler& handler, ReactionType type,
                            const std::optional<PromiseCapability>& capability) {
  PromiseReactionRecord r;
  if (capability) {
    r.capability_promise = capability->promise;
    r.capability_flag = capability->honours_already_resolved ? 1 : 0;
  }
  r.kind = handler.kind;
  r.type = type;
  r.value = handler.value;
  r.handle = handler.handle;
  r.word = handler.word;
  return heap_push_promise_reaction(heap, r);
}

void tracker(Agent& agent, std::uint32_t promise, PromiseRejectionOperation operation) {
  if (agent.host_hooks != nullptr) agent.host_hooks->promise_rejection_tracker(agent, Object::make(Tag::Promise, promise), operation);
}

std::uint32_t continuation_owner(ReactionHandlerKind kind, Value value, std::uint32_t handle) {
  return kind == ReactionHandlerKind::AwaitReaction ? handle : value.handle();
}

// The reaction of a settled promise, queued at once: an await or async
// generator continuation without a record of its own.
void queue_settled(Agent& agent, const ReactionHandler& handler, const std::optional<PromiseCapability>& capability,
                   ReactionType type, Value value) {
  if (!capability && is_continuation_handler(handler.kind)) {
    host_enqueue_promise_job(agent, new_promise_continuation_job(
                                        agent, handler.kind, continuation_owner(handler.kind, handler.value, handler.handle),
                                        type, value));
    return;
  }
  std::uint32_t reaction = push_reaction(agent.heap, handler, type, capability);
  host_enqueue_promise_job(agent, new_promise_reaction_job(agent, reaction, value));
}

// Queues one job per reaction, in order, each with `argument`. The type is
// written first: a record shared by both lists runs as the settled one.
// A continuation's job carries its owner, so the record is left behind.
void trigger_reactions(Agent& agent, PromiseReactionList& reactions, ReactionType type, Value argument) {
  reactions.for_each([&](std::uint32_t& h) {
    PromiseReactionRecord& r = agent.heap.get(BaseIndex<PromiseReactionRecord>::from_raw(h));
    if (!r.has_capability() && is_continuation_handler(r.kind)) {
      host_enqueue_promise_job(agent, new_promise_continuation_job(agent, r.kind, continuation_owner(r.kind, r.value, r.handle),
                                                                   type, argument));
      return;
    }
    // A shared record settled on its side without a handler (the side that
    // is not its type) becomes the record of no handler that side would
    // have had.
    if (r.passes_through && r.type != type) {
      r.kind = ReactionHandlerKind::NoHandler;
      r.value = Value::undefined();
    }
    r.type = type;
    r.passes_through = false;
    host_enqueue_promise_job(agent, new_promise_reaction_job(agent, h, argument));
  });
}

// Whether one record can stand for both reactions: an await or an async
// generator resumes the same owner either way and settles no capability,
// and a promise settles once, so only one of its lists ever runs.
bool one_record_serves_both(const ReactionHandler& f, const ReactionHandler& r,
                            const std::optional<PromiseCapability>& capability) {
  if (capability || f.kind != r.kind) return false;
  if (f.kind != ReactionHandlerKind::AwaitReaction && f.kind != ReactionHandlerKind::AsyncGenerator) return false;
  return f.value == r.value && f.handle == r.handle && f.word == r.word;
}

// The type whose handler is none while the other side is a callback, when
// a capability is settled: one record then serves both lists (only one of
// them ever runs, and its handler-less side needs nothing but the
// capability the two share).
std::optional<ReactionType> pass_through_side(const ReactionHandler& f, const ReactionHandler& r,
                                              const std::optional<PromiseCapability>& capability) {
  if (!capability) return std::nullopt;
  if (f.kind == ReactionHandlerKind::JobCallback && r.kind == ReactionHandlerKind::NoHandler) return ReactionType::Reject;
  if (f.kind == ReactionHandlerKind::NoHandler && r.kind == ReactionHandlerKind::JobCallback) return ReactionType::Fulfil;
  return std::nullopt;
}

PromisePending take_pending(Heap& heap, std::uint32_t promise) {
  auto* p = std::get_if<PromisePending>(&promise_record(heap, promise).state);
  if (p == nullptr) fatal_unreachable();
  return std::move(*p);
}

}  // namespace

std::uint32_t heap_push_promise_reaction(Heap& heap, PromiseReactionRecord record) {
  return heap_push_counted(heap, record, kReactionCounted, "PromiseReaction").raw();
}

void perform_promise_then(Agent& agent, std::uint32_t promise, ReactionHandler on_fulfilled,
                          ReactionHandler on_rejected, std::optional<PromiseCapability> capability) {
  if (std::holds_alternative<PromisePending>(promise_record(agent.heap, promise).state)) {
    if (std::optional<ReactionType> side = pass_through_side(on_fulfilled, on_rejected, capability)) {
      const bool fulfil_is_callback = *side == ReactionType::Reject;
      std::uint32_t both = push_reaction(agent.heap, fulfil_is_callback ? on_fulfilled : on_rejected,
                                         fulfil_is_callback ? ReactionType::Fulfil : ReactionType::Reject, capability);
      agent.heap.get(BaseIndex<PromiseReactionRecord>::from_raw(both)).passes_through = true;
      auto& p = std::get<PromisePending>(promise_record(agent.heap, promise).state);
      p.fulfil_reactions.append(both);
      p.reject_reactions.append(both);
      return;
    }
    std::uint32_t fulfil = push_reaction(agent.heap, on_fulfilled, ReactionType::Fulfil, capability);
    std::uint32_t reject = one_record_serves_both(on_fulfilled, on_rejected, capability)
                               ? fulfil
                               : push_reaction(agent.heap, on_rejected, ReactionType::Reject, capability);
    auto& p = std::get<PromisePending>(promise_record(agent.heap, promise).state);
    p.fulfil_reactions.append(fulfil);
    p.reject_reactions.append(reject);
    return;
  }
  // A settled promise runs only the reaction of its state: the other one
  // could never be reached, so it is not made.
  if (auto* f = std::get_if<PromiseFulfilled>(&promise_record(agent.heap, promise).state)) {
    queue_settled(agent, on_fulfilled, capability, ReactionType::Fulfil, f->value);
    return;
  }
  auto& rejected = std::get<PromiseRejected>(promise_record(agent.heap, promise).state);
  Value reason = rejected.reason;
  if (!rejected.is_handled) {
    rejected.is_handled = true;
    tracker(agent, promise, PromiseRejectionOperation::Handle);
  }
  queue_settled(agent, on_rejected, capability, ReactionType::Reject, reason);
}

void perform_await_then(Agent& agent, Value awaited, const ReactionHandler& on_fulfilled,
                        const ReactionHandler& on_rejected) {
  if (awaited.tag() == Tag::AsyncGenerator) {
    async_generator_await_direct(agent, awaited.handle(), on_fulfilled);
    return;
  }
  if (awaited.tag() == Tag::Promise) {
    perform_promise_then(agent, awaited.handle(), on_fulfilled, on_rejected, std::nullopt);
    return;
  }
  if (awaited.is_object()) fatal_unreachable("an await waits on a promise or on a value that is no object");
  queue_settled(agent, on_fulfilled, std::nullopt, ReactionType::Fulfil, awaited);
}

void fulfill_promise(Agent& agent, std::uint32_t promise, Value value) {
  PromisePending pending = take_pending(agent.heap, promise);
  promise_record(agent.heap, promise).state = PromiseFulfilled{value};
  trigger_reactions(agent, pending.fulfil_reactions, ReactionType::Fulfil, value);
}

void reject_promise(Agent& agent, std::uint32_t promise, Value reason) {
  PromisePending pending = take_pending(agent.heap, promise);
  bool handled = !pending.reject_reactions.empty();
  promise_record(agent.heap, promise).state = PromiseRejected{reason, handled};
  if (!handled) tracker(agent, promise, PromiseRejectionOperation::Reject);
  trigger_reactions(agent, pending.reject_reactions, ReactionType::Reject, reason);
}

}  // namespace kelvo
