/*
 * Sends run under the sink's lock, so once close_sink returns none is running or can start; a
 * request past its check may still be waiting for its answer.
 */
#include "remote/outbound_sink.h"

namespace remote {

void renderer_sink_send(OutboundSink& sink, std::string bytes) {
  std::lock_guard<std::mutex> g(sink.lock);
  if (sink.closed || !sink.send) return;
  sink.send(std::move(bytes));
}

std::optional<std::string> renderer_sink_request(OutboundSink& sink, std::string bytes) {
  {
    std::lock_guard<std::mutex> g(sink.lock);
    if (sink.closed || !sink.request) return std::nullopt;
  }
  return sink.request(std::move(bytes));
}

void close_sink(OutboundSink& sink) {
  std::lock_guard<std::mutex> g(sink.lock);
  sink.closed = true;
}

}  // namespace remote
