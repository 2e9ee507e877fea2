// The host side of the rendering glue: the renderer object the widget host
// talks to, and the steps the glue's jobs share (failure propagation, the
// colour scheme with its flush, the ready handshake, forwarding to the host
// and the two queries the glue puts to its own renderer).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/glue.h"

namespace helper {

class HostSideRenderer final : public sandbox::RendererInner {
 public:
  explicit HostSideRenderer(std::shared_ptr<GlueState> glue) : glue_(std::move(glue)) {}
  void set_host_sinks(sandbox::RendererReportFn message_sink, sandbox::RendererDiagnosticFn diagnostic) override;
  void host_ready() override;
  void host_message(std::string_view text) override;
  void colour_scheme(std::string_view scheme) override;
  void nothing() override {}
  void close() override;

 private:
  std::shared_ptr<GlueState> glue_;
};

void propagate_renderer_failure(GlueContext& context, GlueState& glue);
void apply_scheme_and_flush(GlueContext& context, GlueState& glue);
void send_ready_once(GlueContext& context, GlueState& glue);
void forward_events(GlueContext& context, GlueState& glue, std::vector<JsonValue>& events);
void forward_event(GlueContext& context, GlueState& glue, const JsonValue& event);
void send_host_text(GlueShared& shared, std::string_view text);
void send_diagnostic(GlueShared& shared, std::string_view kind, std::string_view message);
std::vector<JsonValue> viewport_query(GlueState& glue);
// The node under (x, y), appending the query's other events; none when unanswered.
std::optional<std::int64_t> element_from_point(GlueState& glue, double x, double y, std::vector<JsonValue>& events);

// The violation detail of a batch of `count` operations, past kOpsLimit.
std::string ops_limit_detail(std::size_t count);

// An operation batch's weight against kOpsLimit (its operations, those
// holding command lists counted as their commands, or the longest list one
// of them holds), read from its text without building it, and the text's
// top-level "type"; `watched` names the member that holds the batch, empty
// for a text that is the batch. None for a text too short to pass the limit
// and for one that does not read.
struct SkimmedBatch {
  std::optional<std::string> type;
  std::size_t weight = 0;
};
std::optional<SkimmedBatch> skim_large_batch(std::string_view text, std::string_view watched);

// A host message as read from its text: the value, none for a text that
// does not parse; for an "ops" batch that weighs more than kOpsLimit (its
// operations, those holding command lists counted as their commands, or the
// longest list one of them holds), a bare {"type":"ops"} and that weight,
// found without building the batch (so that refusing it costs no more than
// its text).
struct HostMessageRead {
  std::optional<JsonValue> value;
  std::size_t refused_ops = 0;
};
HostMessageRead read_host_message(std::string_view text);

// The host-message job's body; `refused_ops` as read_host_message gives it.
void run_host_message(GlueContext& context, GlueState& glue, const JsonValue& message, std::size_t refused_ops = 0);

// A number as a node id: none when not finite, saturated at the signed 64-bit limits.
std::optional<std::int64_t> node_id_from_number(double n);

}  // namespace helper
