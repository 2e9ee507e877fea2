/*
 * Gathers what one connection's session needs and runs that session on the calling thread until it
 * ends. The keyed hash is seeded first, then the renderer factory is filled with its layout
 * context and clocks, and a host-front factory is built around it. These reach run_session through
 * SessionParams, partly by pointer, so the locals here must stay alive until it returns.
 */
#include "widget-sandbox/host/serve.h"

#include <cstring>

#include "cstd/keyed_hash.h"
#include "widget-sandbox/host/components.h"
#include "widget-sandbox/host/host_front.h"
#include "widget-sandbox/host/hosted_frames.h"
#include "widget-sandbox/host/session.h"
#include "widget-sandbox/host/widget_host.h"

namespace sandbox {

std::size_t KeyedStringHash::operator()(std::string_view text) const {
  // FNV-1a over the bytes, started from the first key and finished with the second.
  std::uint64_t h = 0xcbf29ce484222325ull ^ k0;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  h ^= k1;
  // Multiplication carries only upwards, so the shifts fold the high half back into the low bits
  // of the result.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

void canvas_warmup() {}

std::shared_ptr<folia::StringIdTable> seeded_name_table() {
  auto table = std::make_shared<folia::StringIdTable>();
  folia::seed_name_table(*table);
  return table;
}

// A steady clock at 2.5 seconds gives 2500.
double steady_milliseconds(HostPlatform& platform) { return platform.steady_seconds() * 1000.0; }

std::shared_ptr<LayoutContext> make_layout_context(HostPlatform& platform) {
  std::uint8_t key[16];
  platform.random(key, sizeof key);
  KeyedStringHash hash;
  std::memcpy(&hash.k0, key, 8);
  std::memcpy(&hash.k1, key + 8, 8);
  return std::make_shared<LayoutContext>(seeded_name_table(), hash);
}

void seed_keyed_hash(HostPlatform& platform) {
  std::uint8_t key[16];
  platform.random(key, sizeof key);
  std::uint64_t k0 = 0, k1 = 0;
  // Runs from byte 7 down so that byte 0 ends up lowest: a first half of 1 followed by seven zeros
  // gives k0 = 1, whatever the machine's byte order.
  for (int i = 7; i >= 0; --i) {
    k0 = (k0 << 8) | key[i];
    k1 = (k1 << 8) | key[8 + i];
  }
  cstd::keyed_hash_seed(k0, k1);
}

void serve_stream(std::string& result, std::shared_ptr<HostStream> stream, std::string_view version,
                  HostLockdown* lockdown, std::shared_ptr<HostPlatform> platform,
                  std::shared_ptr<HostMicrosClock> micros_clock) {
  // Before any map is made: the process serves one connection, so this is its one seeding.
  seed_keyed_hash(*platform);
  canvas_warmup();
  auto factory = std::make_shared<RendererFactory>();
  factory->layout = make_layout_context(*platform);
  // The lambda holds its own reference to the platform, so the clock works for as long as the
  // factory is kept.
  factory->millis_clock = [platform] { return steady_milliseconds(*platform); };
  factory->micros_clock = std::move(micros_clock);

  const ServeComponents& components = serve_components();
  // Stays empty when no renderer component is present, and goes to the host fronts that way.
  RendererFactoryFn renderer;
  if (components.renderer) renderer = components.renderer(factory);

  // Every hosting runtime gets a host front, which starts its widget host on demand.
  const HostingFactory hosting_factory = [platform, renderer, &components](std::shared_ptr<HostLink> link,
                                                                          std::shared_ptr<const Stamps> stamps) {
    HostStartInputs inputs;
    inputs.link = std::move(link);
    inputs.stamps = std::move(stamps);
    inputs.platform = platform;
    inputs.renderer_factory = renderer;
    inputs.validator_boot = components.validator_boot;
    inputs.script_runtime = components.script_runtime;
    return make_host_front(std::move(inputs));
  };

  SessionParams params;
  params.stream = stream;
  params.version = version;
  params.platform = platform;
  params.frame_writer = std::make_shared<FrameSink>(stream);
  // Empty until run_session replaces them with the opening's stamps, which it does before it opens
  // a runtime.
  params.stamps = std::make_shared<const Stamps>();
  params.lockdown = lockdown;
  params.hosting_factory = &hosting_factory;
  params.script_runtime = components.script_runtime;
  params.hosted_frame_handler = handle_hosted_runtime_frame;
  std::string session_result;
  run_session(session_result, params);
  result = std::move(session_result);
}

}  // namespace sandbox
