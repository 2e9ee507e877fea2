// The serve routine: what the serve entry runs once per connection.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "widget-sandbox/host/layout_context.h"
#include "widget-sandbox/stream/host_records.h"

namespace sandbox {

// Serves one connection to its end; result is "" after a clean end, else the failure.
void serve_stream(std::string& result, std::shared_ptr<HostStream> stream, std::string_view version,
                  HostLockdown* lockdown, std::shared_ptr<HostPlatform> platform,
                  std::shared_ptr<HostMicrosClock> micros_clock);

// A fresh name table seeded with the built-in names, then "" and "*".
std::shared_ptr<folia::StringIdTable> seeded_name_table();
// The layout context around a seeded table, its map keyed from the platform's random bytes.
std::shared_ptr<LayoutContext> make_layout_context(HostPlatform& platform);
// Seeds the keyed hash of the maps whose keys a widget chooses from 16 of the
// platform's random bytes (two little-endian words).
void seed_keyed_hash(HostPlatform& platform);
// The platform's steady clock in milliseconds: the renderers' clock.
double steady_milliseconds(HostPlatform& platform);

// What the renderer factory holds; building a widget's renderer is the
// rendering side's.
struct RendererFactory {
  std::shared_ptr<LayoutContext> layout;
  std::function<double()> millis_clock;
  std::shared_ptr<HostMicrosClock> micros_clock;
};

// The canvas is created and queried once at start so that its first real use
// finds it warm; nothing of it is kept.
void canvas_warmup();

}  // namespace sandbox
