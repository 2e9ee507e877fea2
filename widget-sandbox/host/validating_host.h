// The widget host's implementation of the engine host interface: what a
// widget asks of its renderer passes through the validator first, and only
// what the validator returns reaches the renderer, on the host thread. The
// operations that need no checking go to the forwarding implementation
// unchanged, on the calling thread.
#pragma once

#include <memory>

#include "ends/forwarding_host.h"
#include "widget-sandbox/host/host_front.h"
#include "widget-sandbox/host/widget_host.h"

namespace sandbox {

class ValidatingHost final : public EngineHostInterface {
 public:
  ValidatingHost(std::weak_ptr<SharedHostRecord> host, std::weak_ptr<FrontStartState> front,
                 std::shared_ptr<EngineHostInterface> inner, std::shared_ptr<HostLink> link)
      : host_(std::move(host)), front_(std::move(front)), inner_(std::move(inner)), link_(std::move(link)) {}

  void ops(WidgetRuntimeState* state, std::string_view text) override;
  QueryResult query(WidgetRuntimeState* state, std::string_view text) override;
  void listen(WidgetRuntimeState* state, std::string_view types) override;
  void prevent_default(WidgetRuntimeState* state, std::string_view keys) override;
  void request_frame() override;
  void log(WidgetRuntimeState* s, std::string_view level, std::string_view text) override {
    inner_->log(s, level, text);
  }
  void diagnostic(WidgetRuntimeState* s, std::string_view kind, std::string_view text) override {
    inner_->diagnostic(s, kind, text);
  }
  void record_7(WidgetRuntimeState* s, const OpaqueRecord& record) override { inner_->record_7(s, record); }
  void text_8(WidgetRuntimeState* s, std::string_view text) override { inner_->text_8(s, text); }
  void flag_9(WidgetRuntimeState* s, bool flag) override { inner_->flag_9(s, flag); }
  void storage_commit(WidgetRuntimeState* s, std::string_view scope, const StringMap& entries) override {
    inner_->storage_commit(s, scope, entries);
  }
  void request_11(WidgetRuntimeState* s, std::string_view text, bool flag, ReplyFn reply) override {
    inner_->request_11(s, text, flag, std::move(reply));
  }
  void request_12(WidgetRuntimeState* s, std::string_view text, ReplyFn reply) override {
    inner_->request_12(s, text, std::move(reply));
  }
  void text_13(WidgetRuntimeState* s, std::string_view text) override { inner_->text_13(s, text); }
  void texts_14(WidgetRuntimeState* s, std::string_view a, std::string_view b) override { inner_->texts_14(s, a, b); }
  void mark_loaded() override;
  void numbers_16(WidgetRuntimeState* s, const ElevenNumbers& record) override { inner_->numbers_16(s, record); }
  void stopped(WidgetRuntimeState* state, std::string_view reason) override;
  void anim(WidgetRuntimeState* state, std::string_view text) override;
  void slot_19() override {}
  void slot_20() override {}

 private:
  // Sends the message built from the validated text on the host thread,
  // unless the widget is frozen or the host closing.
  void validated_message(std::string_view function, std::string_view text, std::string before);

  std::weak_ptr<SharedHostRecord> host_;
  std::weak_ptr<FrontStartState> front_;
  std::shared_ptr<EngineHostInterface> inner_;
  std::shared_ptr<HostLink> link_;
};

}  // namespace sandbox
