/*
 * Builds the renderer glue for one widget channel and, when the factory record carries a
 * microsecond clock, puts a traffic tap around it. With a tap, the client's bytes enter through a
 * filter on the real channel, while the glue's sends and requests leave through the channel
 * wrapper, which measures them into the shared tap state while a span is open. Host events reach
 * the glue through the observation wrapper, which marks the start and end of each. Locks cover
 * only shared fields; calls into the channel or the glue run outside them.
 */
#include "widget-sandbox/host/glue_creation.h"

#include "helper/dispatcher.h"
#include "helper/host_side.h"
#include "wire/message.h"

namespace sandbox {

// The renderer end's default limits are the hosted widget's.
remote::RendererCaps hosted_renderer_caps() { return remote::RendererCaps{}; }

std::shared_ptr<RendererInner> create_glue(std::string_view scheme, std::shared_ptr<ClientChannel> channel,
                                           const RendererFactory& factory, double initial_width,
                                           helper::RenderingStateFactory rendering) {
  if (!channel) return nullptr;
  // The match is exact: an empty or unknown scheme counts as not dark.
  const bool dark = scheme == "dark";
  auto shared = std::make_shared<helper::GlueShared>();
  shared->client = channel;
  auto context = std::make_shared<helper::GlueContext>();
  context->shared = shared;
  context->clock_ms = factory.millis_clock;
  context->make_rendering = std::move(rendering);
  // The glue's one renderer has one document state.
  context->font_refill_ask = [weak = std::weak_ptr<helper::GlueShared>(shared),
                              document = std::make_shared<CanvasDocumentState>()] {
    // The weak reference means this callable does not keep the shared state alive; once that is
    // gone, the ask does nothing. The document state sits behind a shared pointer, so copies of
    // the callable share one flag.
    if (auto s = weak.lock()) request_canvas_refill(*s, *document);
  };
  auto glue = std::make_shared<helper::GlueState>(context, hosted_renderer_caps(), initial_width, dark);
  channel->install(helper::make_client_message_sink(glue));
  return std::make_shared<helper::HostSideRenderer>(glue);
}

void TapChannelWrapper::send(std::string_view bytes) {
  const std::uint8_t kind = wire::message_kind(bytes);
  {
    std::lock_guard lock(tap_->lock);
    if (tap_->span_kind != 0 && (kind == wire::kFullPaint || kind == wire::kPaintDelta))
      tap_->paint_bytes += static_cast<std::uint32_t>(bytes.size());
  }
  if (tap_->channel) tap_->channel->send(bytes);
}

std::optional<std::string> TapChannelWrapper::request(std::string_view text) {
  if (!tap_->channel) return std::nullopt;
  bool measured;
  {
    std::lock_guard lock(tap_->lock);
    // Sampled once, before the call: a request that begins inside a span is counted even if the
    // span ends before the answer comes.
    measured = tap_->span_kind != 0;
  }
  if (!measured) return tap_->channel->request(text);
  const std::uint64_t before = tap_->clock();
  std::optional<std::string> answer = tap_->channel->request(text);
  const std::uint64_t after = tap_->clock();
  std::lock_guard lock(tap_->lock);
  // Clock readings of 1000 before and 1450 after add 450 here and one to the count, also when the
  // channel gave no answer.
  tap_->request_time += after - before;
  tap_->request_count += 1;
  return answer;
}

void TapChannelWrapper::install(std::shared_ptr<std::function<void(std::string_view)>> input) {
  std::lock_guard lock(input_lock);
  // After the swap the parameter owns the old sink, so that sink is released only once the lock
  // has been given up.
  input.swap(this->input);
}

template <class Call>
void ObservationWrapper::observed(int kind, std::string_view text, Call call) {
  observer_->observe(kind, text);
  std::shared_ptr<RendererInner> glue;
  {
    std::lock_guard lock(lock_);
    glue = glue_;
  }
  // Reports the end from a destructor, so each observation is closed even when there is no glue or
  // the call throws.
  struct End {
    helper::TapObserver& observer;
    int kind;
    ~End() { observer.end_observation(kind); }
  } end{*observer_, kind};
  if (glue) call(*glue);
}

void ObservationWrapper::set_host_sinks(RendererReportFn message_sink, RendererDiagnosticFn diagnostic) {
  // The glue's own sinks stay the tee and forwarder set by the factory; replacing them here would
  // cut the observer off from the glue's messages.
  slot_->set(std::move(message_sink), std::move(diagnostic));
}
void ObservationWrapper::host_ready() {
  observed(0, {}, [](RendererInner& g) { g.host_ready(); });
}
void ObservationWrapper::host_message(std::string_view text) {
  observed(1, text, [text](RendererInner& g) { g.host_message(text); });
}
void ObservationWrapper::colour_scheme(std::string_view scheme) {
  observed(2, scheme, [scheme](RendererInner& g) { g.colour_scheme(scheme); });
}
void ObservationWrapper::nothing() {
  observed(3, {}, [](RendererInner& g) { g.nothing(); });
}
void ObservationWrapper::close() {
  observed(4, {}, [](RendererInner& g) { g.close(); });
}

void request_canvas_refill(helper::GlueShared& shared, CanvasDocumentState& document) {
  std::shared_ptr<ClientChannel> client;
  {
    std::lock_guard lock(shared.lock);
    if (!shared.open || shared.failed || shared.closed || document.refill_requested) return;
    // Set under the lock and before the send, so two threads asking together produce one message.
    // A call refused above leaves the flag clear, and a later one can still send.
    document.refill_requested = true;
    client = shared.client;
  }
  if (client) client->send(std::string{'\xff', static_cast<char>(helper::kCanvasRefillRequest)});
}

RendererFactoryFn make_renderer_factory(std::shared_ptr<const RendererFactory> record,
                                        helper::RenderingStateFactory rendering) {
  return [record = std::move(record), rendering = std::move(rendering)](
             std::shared_ptr<const Stamps>, std::string scheme, std::shared_ptr<ClientChannel> channel,
             double inner_width) -> RendererFactoryResult {
    if (!channel) return std::monostate{};
    std::shared_ptr<HostMicrosClock> micros = record->micros_clock;
    if (!micros) {
      auto glue = create_glue(scheme, std::move(channel), *record, inner_width, rendering);
      if (!glue) return std::monostate{};
      return glue;
    }
    auto tap = std::make_shared<helper::TapState>(
        [micros] { return static_cast<std::uint64_t>(micros->steady_micros()); }, scheme, channel);
    auto wrapper = std::make_shared<TapChannelWrapper>(tap);
    // Creating the glue installs its sink in the wrapper. Only then does the real channel get its
    // filter, so the sink is in place before the first client message passes through.
    auto glue = create_glue(scheme, wrapper, *record, inner_width, rendering);
    channel->install(helper::make_client_message_filter(tap, wrapper));
    auto observer = std::make_shared<helper::TapObserver>(tap);
    auto slot = std::make_shared<helper::HostSinkSlot>();
    glue->set_host_sinks(helper::make_tee_sink(observer, slot), helper::make_diagnostic_forwarder(slot));
    return std::shared_ptr<RendererInner>(std::make_shared<ObservationWrapper>(observer, slot, glue));
  };
}

}  // namespace sandbox
