// Test only: the renderer link driven by text commands, for fake hosts that
// stand in for the renderer. Each command fills the renderer's records from
// JSON and runs one of the renderer end's operations:
//
//   flush:J    one send_renderer_events from J's parts ("events", "size",
//              "pointer", "paint", "claim", "frame", "now", "selection",
//              "styles", "runlists")
//   items:J    send_item_batch ("header", "items", "groups", "strings")
//   ids:J      send_id_message for each of "ids" with "kind" 70 or 72
//   measure:J  measure_texts over J = [[font, text], ...], then the notice
//              {"fake":"widths","widths":[...]} (with "failure" when one is held)
//
// A unit, style record or item is an object whose member "bN" holds the field
// of presence bit N; byte strings are hexadecimal text, shared records are
// named. The renderer's state (selection, text runs, frame-state inputs, clock)
// persists across flushes: a part replaces it only when given. The first command may carry "caps" (index -> value) for the link's
// one renderer end, made at that command. After a command that leaves a new
// first failure the notice {"fake":"failure","failure":T} is sent once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "helper/size_events.h"
#include "remote/flush.h"
#include "remote/renderer_end.h"

namespace helper::fake {

// A paint output from a "paint" object, its shared records named in root's
// "styles" and "runlists"; none when it cannot be read.
std::optional<wire::PaintOutput> paint_from_json(const sandbox::JsonValue& paint, const sandbox::JsonValue& root);

class FakeLink {
 public:
  // send carries renderer messages and notices; request carries measure
  // requests and answers them (nothing when no answer came).
  FakeLink(remote::OutboundSink::Send send, remote::OutboundSink::Request request);

  // Runs one command; a command that cannot be read answers its error text.
  std::optional<std::string> command(std::string_view text);

 private:
  std::optional<std::string> run(std::string_view name, const sandbox::JsonValue& j);
  void notify_failure();
  void renderer_notice(const sandbox::JsonValue& notice);

  std::shared_ptr<remote::OutboundSink> sink_;
  std::unique_ptr<remote::RendererEnd> end_;
  remote::RendererFlushState flush_;
  SizeTracker size_;
  bool failure_reported_ = false;
};

}  // namespace helper::fake
