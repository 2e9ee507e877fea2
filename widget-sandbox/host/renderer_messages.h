// The widget's messages to its renderer and the backlog that holds them until
// the renderer is ready; the two ways a widget host ends from the inside
// (stopping the widget, closing the host); and the host's start-up messages
// to a new renderer. Host thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "widget-sandbox/host/widget_host.h"

namespace sandbox {

inline constexpr std::uint64_t kBacklogCountLimit = 16'384;
inline constexpr std::uint64_t kBacklogByteLimit = 67'108'864;
inline constexpr std::string_view kBacklogOverflow =
    "the widget engine process sent more than the host keeps before its renderer is ready";
inline constexpr std::string_view kTerminated = "terminated";

// True when the text was delivered or held; a backlog overflow freezes the widget.
bool send_renderer_message(SharedHostRecord& record, HostThreadState& state, std::string text);
// Stops the widget once with the reason; shows the frozen page unless the reason is "terminated".
void stop_widget(std::string_view reason, SharedHostRecord& record, HostThreadState& state);
// Closes the host: dead answer, script thread stopped and joined, validator taken away.
void close_host(SharedHostRecord& record);
// The theme, safe-area and policy messages, then the renderer's start.
void prime_renderer(SharedHostRecord& record, HostThreadState& state);
// The first "ready": every held text to the sink in order, the backlog emptied.
void replay_backlog(HostThreadState& state);

}  // namespace sandbox
