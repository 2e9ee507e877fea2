// The sample bundles, launch record and widgets of tools/samples, compiled in.
#pragma once

namespace sandbox::samples {

// The second const gives such names internal linkage by default, so the source that defines them
// needs this header, or its own extern, in view. Each is zero-terminated text, so a sample cannot
// contain a zero byte.
extern const char* const bundles_sandbox_bundle_js;
extern const char* const bundles_validator_bundle_js;
extern const char* const bundles_renderer_bundle_js;
extern const char* const launch_json;
extern const char* const widgets_hello_html;
extern const char* const widgets_loop_event_html;
extern const char* const widgets_loop_boot_html;
extern const char* const widgets_alloc_html;
extern const char* const widgets_timers_html;
extern const char* const widgets_queries_html;
extern const char* const widgets_throws_html;
extern const char* const widgets_sdk_html;
extern const char* const widgets_nodes_html;

}  // namespace sandbox::samples
