/*
 * Forwards what an engine asks its host to the embedder whose record tops the calling thread's
 * stack. The answer therefore depends on the EmbedScope open at that moment, not on the agent
 * passed in. With an empty stack the questions get fixed answers: no interrupt, no heap measure,
 * offset 0 and time 0.
 */
#include "kelvo-safe/kelvo_embed/hooks.h"

#include "kelvo-safe/kelvo_embed/engine.h"

namespace kelvo {

bool EmbedHooks::should_interrupt() {
  EmbedRef record = embed_stack_top();
  return record ? record->embedder->should_interrupt() : false;
}

std::optional<std::uint64_t> EmbedHooks::heap_usage() {
  EmbedRef record = embed_stack_top();
  return record ? record->embedder->heap_usage() : std::nullopt;
}

std::int32_t EmbedHooks::local_time_zone_offset(std::int64_t utc_seconds) {
  EmbedRef record = embed_stack_top();
  return record ? record->embedder->local_time_zone_offset(utc_seconds) : 0;
}

std::int64_t EmbedHooks::current_time_ms() {
  EmbedRef record = embed_stack_top();
  return record ? record->embedder->current_time_ms() : 0;
}

void EmbedHooks::enqueue_promise_job(Agent&, PromiseJob job) {
  EmbedRef record = embed_stack_top();
  if (record) embed_enqueue_job(*record, std::move(job));
}

void EmbedHooks::enqueue_finalization_cleanup_job(Agent& agent, const FinalizationCleanupJob& job) {
  HostHooks::enqueue_finalization_cleanup_job(agent, job);
}

void EmbedHooks::load_imported_module(Agent& agent, ScriptOrModule referrer, std::uint32_t request,
                                      std::shared_ptr<ModuleHostDefined> host_defined,
                                      std::shared_ptr<ModuleLoadPayload> payload) {
  // The default host refuses every load with this system's TypeError.
  host_defined.reset();
  // nullptr takes the place of the host data released above, so the refusal runs without it.
  HostHooks::load_imported_module(agent, referrer, request, nullptr, std::move(payload));
}

EmbedHooks& embed_hooks() {
  // Built on the first call and kept at one address, which lets callers compare agent.host_hooks
  // with it.
  static EmbedHooks hooks;
  return hooks;
}

}  // namespace kelvo
