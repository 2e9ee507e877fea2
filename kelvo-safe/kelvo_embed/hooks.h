// The host hooks of every engine create_engine makes. They hold no state:
// each question goes to the embedder of the record on top of the calling
// thread's embedder stack, or gets a fixed answer. Promise jobs wait in that
// record's queue; module loading is refused; finalization cleanup and
// rejection tracking are ignored; compiling strings is allowed.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

class EmbedHooks final : public HostHooks {
 public:
  void debug_format(std::string& out) const override { out += "EmbedHooks"; }
  bool should_interrupt() override;
  std::optional<std::uint64_t> heap_usage() override;
  std::int32_t local_time_zone_offset(std::int64_t utc_seconds) override;
  std::int64_t current_time_ms() override;
  std::optional<Value> ensure_can_compile_strings(Agent&, BaseIndex<RealmRecord>) override { return std::nullopt; }
  // To the top record's queue; without a record the job is dropped, which
  // gives its roots back.
  void enqueue_promise_job(Agent& agent, PromiseJob job) override;
  // Never run: both globals are given back at once (the registry's queued
  // flag stays set, so no second job follows).
  void enqueue_finalization_cleanup_job(Agent& agent, const FinalizationCleanupJob& job) override;
  void promise_rejection_tracker(Agent&, Object, PromiseRejectionOperation) override {}
  // Rejects the pending import with TypeError "modules cannot be imported here".
  void load_imported_module(Agent& agent, ScriptOrModule referrer, std::uint32_t request,
                            std::shared_ptr<ModuleHostDefined> host_defined,
                            std::shared_ptr<ModuleLoadPayload> payload) override;
  std::vector<std::string> get_supported_import_attributes() override { return {}; }
  std::vector<std::pair<std::string, Value>> get_import_meta_properties(Agent&, std::uint32_t) override { return {}; }
  void finalize_import_meta(Agent&, Object, std::uint32_t) override {}
  const void* host_data() const override { return this; }
};

// The one instance every engine shares.
EmbedHooks& embed_hooks();

}  // namespace kelvo
