// Fuzzes the payload decoders: the object payload, the launch configuration,
// the string map, safe area and widget data decoders and the reply decoder.
// The payload reader must agree with the JSON reader at the payload's depth.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "widget-sandbox/stream/payloads.h"

namespace {

// Aborting is what makes the fuzzer report the input as a crash and keep it.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<sandbox::JsonValue> payload = sandbox::parse_payload(bytes);
  std::optional<sandbox::JsonValue> plain = sandbox::json_parse(bytes, sandbox::kPayloadDepth, true);
  // Both readers must accept or both refuse, and accepted values must be equal. The values are
  // compared only when both exist.
  if (payload.has_value() != plain.has_value() || (payload && !(*payload == *plain)))
    fail("the payload reader and the JSON reader disagree");
  if (payload) {
    // Only an object may decode to a string map, and the map must have as many entries as the
    // object has members, so a dropped member shows up as a smaller size.
    if (auto map = sandbox::decode_string_map(*payload)) {
      if (!payload->is_object() || map->size() != payload->as_object().size()) fail("a string map lost members");
    }
    // Called for every accepted payload, object or not, so the decoder has to give finite edges
    // for arrays and plain values too.
    const sandbox::SafeArea area = sandbox::decode_safe_area(*payload);
    for (double d : {area.top, area.right, area.bottom, area.left, area.corner_left, area.corner_right})
      if (!std::isfinite(d)) fail("a safe area with a non-finite edge");
    (void)sandbox::decode_widget_data(*payload);
  }
  // This decoder takes the raw bytes, so its success is checked against the payload parsed above.
  if (std::optional<sandbox::LaunchConfig> c = sandbox::decode_launch_config(bytes)) {
    if (!payload || !payload->is_object()) fail("a launch configuration from no object");
    for (double d : {c->inner_width, c->inner_height, c->device_pixel_ratio, c->cpu_limit_ms, c->cpu_quota_ms,
                     c->cpu_quota_window_ms, c->cpu_kill_after_ms, c->main_thread_quota_ms})
      if (!std::isfinite(d)) fail("a launch configuration with a non-finite number");
    // The upper limit is 2^53, up to which a double holds every whole number exactly.
    if (c->memory_limit_bytes < 0 || c->memory_limit_bytes > 9007199254740992) fail("a memory limit out of range");
  }
  if (std::optional<sandbox::Reply> r = sandbox::decode_request_outcome(bytes)) {
    if (r->kind == sandbox::Reply::Kind::Failure && (r->failure_code < 1 || r->failure_code > 6))
      fail("a failure code out of range");
  }
  return 0;
}
