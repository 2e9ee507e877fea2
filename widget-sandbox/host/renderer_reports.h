// The renderer's two callbacks into its host (a JSON report, a diagnostic)
// and the handling of every report on the host thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "widget-sandbox/host/widget_host.h"

namespace sandbox {

inline constexpr std::string_view kBadLimitReport = "a limit report with an unknown code or no count";

RendererReportFn make_report_callback(std::weak_ptr<SharedHostRecord> record);
RendererDiagnosticFn make_diagnostic_callback(std::weak_ptr<SharedHostRecord> record);

// Host thread only.
void handle_renderer_report(SharedHostRecord& record, HostThreadState& state, std::string text);

// The activation number an event grants (0 for none), updating the tracker.
std::uint32_t observe_activation(ActivationTracker& tracker, const JsonValue& event);
void reset_activation(ActivationTracker& tracker);
// Standard base64 with LF, CR and "=" skipped anywhere; none for any other stray character.
std::optional<std::string> decode_base64_payload(std::string_view text);

}  // namespace sandbox
