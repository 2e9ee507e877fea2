// The hosted widget's rendering glue as the widget host builds it: the glue
// creation, the observation wrapper the host reaches a tapped glue through,
// the tap channel wrapper in front of the widget's channel, the canvas
// refill request, and the renderer factory call that joins them.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "helper/glue.h"
#include "helper/tap.h"
#include "widget-sandbox/host/serve.h"
#include "widget-sandbox/stream/renderer_seams.h"

namespace sandbox {

// The caps the glue creation gives every renderer end.
remote::RendererCaps hosted_renderer_caps();

// Builds the glue and installs its client-message sink on the channel; none without a channel.
std::shared_ptr<RendererInner> create_glue(std::string_view scheme, std::shared_ptr<ClientChannel> channel,
                                           const RendererFactory& factory, double initial_width,
                                           helper::RenderingStateFactory rendering);

// Stands in front of the widget's channel while a traffic tap exists: counts
// the requests and paint bytes of an open span and keeps the glue's sink.
class TapChannelWrapper final : public ClientChannel, public helper::TapInputSlot {
 public:
  explicit TapChannelWrapper(std::shared_ptr<helper::TapState> tap) : tap_(std::move(tap)) {}
  void send(std::string_view bytes) override;
  std::optional<std::string> request(std::string_view text) override;
  void install(std::shared_ptr<std::function<void(std::string_view)>> input) override;

 private:
  std::shared_ptr<helper::TapState> tap_;
};

// The host's view of a tapped glue: every call is observed, and the host's
// sinks go to the slot behind the tap's own.
class ObservationWrapper final : public RendererInner {
 public:
  ObservationWrapper(std::shared_ptr<helper::TapObserver> observer, std::shared_ptr<helper::HostSinkSlot> slot,
                     std::shared_ptr<RendererInner> glue)
      : observer_(std::move(observer)), slot_(std::move(slot)), glue_(std::move(glue)) {}
  void set_host_sinks(RendererReportFn message_sink, RendererDiagnosticFn diagnostic) override;
  void host_ready() override;
  void host_message(std::string_view text) override;
  void colour_scheme(std::string_view scheme) override;
  void nothing() override;
  void close() override;

 private:
  template <class Call>
  void observed(int kind, std::string_view text, Call call);
  std::shared_ptr<helper::TapObserver> observer_;
  std::shared_ptr<helper::HostSinkSlot> slot_;
  std::mutex lock_;  // guards glue_
  std::shared_ptr<RendererInner> glue_;
};

// A document's part of the canvas refill: asked at most once.
struct CanvasDocumentState {
  bool refill_requested = false;
};

// Sends 0xFF 69 once per document state while the glue is open and healthy.
void request_canvas_refill(helper::GlueShared& shared, CanvasDocumentState& document);

// The renderer factory call over the serve routine's record; with the
// microsecond clock every widget gets a traffic tap.
RendererFactoryFn make_renderer_factory(std::shared_ptr<const RendererFactory> record,
                                        helper::RenderingStateFactory rendering);

}  // namespace sandbox
