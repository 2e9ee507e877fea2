// What the widget host and the rendering side see of each other: the
// widget's channel to the client (the host front's busy-time record), the
// host-side renderer object the rendering glue hands back, and the renderer
// factory call that builds one. The glue implements these without depending
// on the widget host.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "widget-sandbox/stream/stamps.h"

namespace sandbox {

// The widget's channel to the client.
class ClientChannel {
 public:
  virtual ~ClientChannel() = default;
  // A renderer message (frame kind 96); nothing once the channel is closed.
  virtual void send(std::string_view bytes) = 0;
  // A renderer request (frame kind 97) and its answer; none when closed or when the runtime died.
  virtual std::optional<std::string> request(std::string_view text) = 0;
  // Makes the callable the receiver of the client's messages for the renderer, replacing any earlier one.
  virtual void install(std::shared_ptr<std::function<void(std::string_view)>> input) = 0;
};

// The renderer's callbacks into its host: one JSON report text per call, and a (kind, message) diagnostic.
using RendererReportFn = std::function<void(std::string_view)>;
using RendererDiagnosticFn = std::function<void(std::string_view, std::string_view)>;

// The host-side renderer object of one widget.
class RendererInner {
 public:
  virtual ~RendererInner() = default;
  virtual void set_host_sinks(RendererReportFn message_sink, RendererDiagnosticFn diagnostic) = 0;
  virtual void host_ready() = 0;
  virtual void host_message(std::string_view text) = 0;
  virtual void colour_scheme(std::string_view scheme) = 0;
  virtual void nothing() = 0;
  virtual void close() = 0;
};

// Builds a widget's renderer: a failure text, nothing, or the renderer object.
using RendererFactoryResult = std::variant<std::string, std::monostate, std::shared_ptr<RendererInner>>;
using RendererFactoryFn = std::function<RendererFactoryResult(
    std::shared_ptr<const Stamps> stamps, std::string scheme, std::shared_ptr<ClientChannel> channel,
    double inner_width)>;

}  // namespace sandbox
