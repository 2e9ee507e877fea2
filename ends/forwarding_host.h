// The forwarding implementation of the engine host interface: no checking at
// all, every call becomes one frame to the client through the runtime's link.
#pragma once

#include <memory>

#include "ends/engine_end.h"
#include "widget-sandbox/js/engine_handle.h"

namespace ends {

using sandbox::WidgetRuntimeState;

class ForwardingHost final : public sandbox::EngineHostInterface {
 public:
  ForwardingHost(std::shared_ptr<HostLink> link, std::shared_ptr<SharedEngineState> state)
      : link_(std::move(link)), state_(std::move(state)) {}

  void ops(WidgetRuntimeState*, std::string_view text) override { link_->ops(text); }
  sandbox::QueryResult query(WidgetRuntimeState*, std::string_view text) override { return link_->query(text); }
  void listen(WidgetRuntimeState*, std::string_view types) override { link_->listen(types); }
  void prevent_default(WidgetRuntimeState*, std::string_view keys) override { link_->prevent_default(keys); }
  void request_frame() override { link_->request_frame(); }
  void log(WidgetRuntimeState*, std::string_view level, std::string_view text) override { link_->log(level, text); }
  void diagnostic(WidgetRuntimeState*, std::string_view kind, std::string_view text) override {
    link_->diagnostic(kind, text);
  }
  void record_7(WidgetRuntimeState*, const sandbox::OpaqueRecord&) override {}
  void text_8(WidgetRuntimeState*, std::string_view text) override { link_->text_82(text); }
  void flag_9(WidgetRuntimeState*, bool flag) override { link_->flag_83(flag); }
  void storage_commit(WidgetRuntimeState*, std::string_view scope, const sandbox::StringMap& entries) override;
  void request_11(WidgetRuntimeState*, std::string_view text, bool flag, ReplyFn reply) override;
  void request_12(WidgetRuntimeState*, std::string_view text, ReplyFn reply) override;
  void text_13(WidgetRuntimeState*, std::string_view text) override { link_->text_78(text); }
  void texts_14(WidgetRuntimeState*, std::string_view a, std::string_view b) override { link_->text_pair_77(a, b); }
  void mark_loaded() override { link_->mark_loaded(); }
  void numbers_16(WidgetRuntimeState*, const sandbox::ElevenNumbers& record) override { link_->numbers_85(record); }
  void stopped(WidgetRuntimeState*, std::string_view reason) override { link_->stopped(reason); }
  void anim(WidgetRuntimeState*, std::string_view text) override { link_->anim(text); }
  void slot_19() override { link_->ready_66(); }
  void slot_20() override { link_->ready_67(); }

 private:
  // Registers the callback under a new id; none (and the callback answered
  // unsupported) when the state is stopped or the ids are used up.
  std::optional<std::int64_t> register_reply(ReplyFn reply);

  std::shared_ptr<HostLink> link_;
  std::shared_ptr<SharedEngineState> state_;
};

}  // namespace ends
