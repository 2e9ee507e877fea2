/*
 * Decodes a runtime frame by its kind and passes the result on, mostly to the runtime's host
 * front, whose returned string goes back to the caller unchanged. A payload that does not decode
 * gives a failure text naming the kind and the runtime. Unknown kinds, and frames for a runtime
 * without a front, are dropped with an empty string and so do not end the connection.
 */
#include "widget-sandbox/host/hosted_frames.h"

namespace sandbox {
namespace {

std::string undecodable(const DecodedFrame& frame) {
  return "kind " + std::to_string(frame.kind) + " on runtime " + std::to_string(frame.runtime_id) +
         " with a form that does not decode";
}

}  // namespace

std::optional<ThemeInput> decode_host_options(std::string_view bytes) {
  std::optional<JsonValue> options = parse_object_payload(bytes);
  if (!options) return std::nullopt;
  const JsonValue* theme_value = json_object_get(*options, "theme");
  // The theme is the one required member: without it the whole start is refused, while the two
  // members below keep their defaults when missing or of the wrong type.
  if (theme_value == nullptr) return std::nullopt;
  std::optional<ThemeRecord> theme = decode_theme(*theme_value);
  if (!theme) return std::nullopt;
  ThemeInput input;
  input.theme = std::move(*theme);
  // A longer label is cut to kStoppedLabelBytes, counted in bytes and not in characters.
  if (const JsonValue* label = json_object_get(*options, "stoppedLabel"); label != nullptr && label->is_string())
    input.stopped_label = label->as_string().substr(0, kStoppedLabelBytes);
  if (const JsonValue* mirror = json_object_get(*options, "validatedOps"); mirror != nullptr && mirror->is_bool())
    input.mirror_ops = mirror->as_bool();
  return input;
}

std::string handle_hosted_runtime_frame(RuntimeEntry& entry, const DecodedFrame& frame) {
  std::shared_ptr<HostFront> front = entry.front();
  if (!front) return std::string();
  const std::string_view first = frame.strings[0];
  switch (frame.kind) {
    case 10: {
      std::optional<JsonValue> payload = parse_object_payload(first);
      if (!payload) return undecodable(frame);
      return front->set_safe_area(decode_safe_area(*payload));
    }
    case 11: {
      std::optional<JsonValue> payload = parse_object_payload(first);
      if (!payload) return undecodable(frame);
      ChatPublicData data = decode_widget_data(*payload);
      return front->set_widget_data(std::move(data.chat_data), std::move(data.public_data));
    }
    case 12:
      return front->set_visible(frame.flag);
    case 16:
      return front->stop(first);
    case 17: {
      std::optional<Reply> reply = decode_request_outcome(first);
      if (!reply) return undecodable(frame);
      front->deliver_reply(frame.integer, *reply);
      return std::string();
    }
    case 33: {
      std::optional<LaunchConfig> launch = decode_launch_config(frame.strings[1]);
      std::optional<ThemeInput> options = decode_host_options(frame.strings[2]);
      // Both parts are decoded before the front is touched, so a bad launch record or bad options
      // leave it unstarted.
      if (!launch || !options) return undecodable(frame);
      front->start(std::string(first), std::move(*launch), std::move(*options));
      return std::string();
    }
    case 34: {
      std::optional<JsonValue> payload = parse_object_payload(first);
      std::optional<ThemeRecord> theme;
      if (payload) theme = decode_theme(*payload);
      // Covers both failures, since the theme stays empty when the payload is not an object and
      // when the object is no theme.
      if (!theme) return undecodable(frame);
      return front->set_theme(std::move(*theme));
    }
    case 35:
      return front->renderer_input(std::string(first));
    // The answer goes to the link's second slot under the Renderer tag and not through the front,
    // though the check at the top still drops it when the runtime has no front.
    case 36:
      settle_session_outcome(entry.link->second_slot(), RequestTag::Renderer,
                             HostAnswer{std::string(first), std::nullopt, 0.0});
      return std::string();
    default:
      return std::string();
  }
}

}  // namespace sandbox
