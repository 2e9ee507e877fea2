// The renderer link's outbound sink: where renderer messages and requests
// leave for the client (on a hosting stream, kind-96 frames and kind-97
// requests of the runtime's host link).
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace remote {

struct OutboundSink {
  using Send = std::function<void(std::string bytes)>;
  using Request = std::function<std::optional<std::string>(std::string bytes)>;

  OutboundSink(Send send_fn, Request request_fn) : send(std::move(send_fn)), request(std::move(request_fn)) {}

  std::mutex lock;
  bool closed = false;  // guarded by lock; once set, nothing more leaves
  const Send send;
  const Request request;
};

// Hands the bytes to the send callable under the sink's lock unless the sink
// is closed; they are dropped otherwise.
void renderer_sink_send(OutboundSink& sink, std::string bytes);

// The answer to a request, or nothing when the sink is closed or no answer
// came. The closed flag is read under the sink's lock; the wait itself runs
// without it, so that closing the sink never waits for a client's answer.
std::optional<std::string> renderer_sink_request(OutboundSink& sink, std::string bytes);

// Sets the closed flag for good.
void close_sink(OutboundSink& sink);

}  // namespace remote
