// The client-message dispatcher: decodes one client message for the widget's
// renderer (the control messages and the platform messages) and acts on it.
#pragma once

#include <cstdint>
#include <string_view>

#include "helper/glue.h"

namespace helper {

inline constexpr std::uint8_t kControl = 0xFF;
inline constexpr std::uint8_t kFirstContent = 64;
inline constexpr std::uint8_t kLoaded = 65;
inline constexpr std::uint8_t kGlueFailure = 66;
inline constexpr std::uint8_t kTapRecord = 67;
inline constexpr std::uint8_t kCursorMessage = 68;
inline constexpr std::uint8_t kCanvasRefillRequest = 69;
inline constexpr std::uint8_t kClickDuringPress = 70;
inline constexpr std::size_t kFailureTextLimit = 4096;

void dispatch_client_message(GlueContext& context, GlueState& glue, std::string_view message);
// The glue's first failure goes to the client; later ones are dropped.
void fail_glue(GlueContext& context, GlueState& glue, std::string_view text);

void release_mouse_press(GlueContext& context, GlueState& glue, std::uint64_t id);
void release_touch_press(GlueContext& context, GlueState& glue, std::uint64_t id);
void flush_touch_press(GlueContext& context, GlueState& glue, std::uint64_t id);

}  // namespace helper
