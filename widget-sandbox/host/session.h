// The session of one connection: the opening, the stream role, the frame loop
// and the shutdown. It runs on the thread that called the serve entry and is
// the only reader of the client stream.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "widget-sandbox/host/runtimes.h"
#include "widget-sandbox/stream/frames.h"
#include "widget-sandbox/stream/host_records.h"
#include "widget-sandbox/stream/stamps.h"

namespace sandbox {

inline constexpr std::int64_t kStreamVersion = 1;
inline constexpr std::uint64_t kOpeningBound = 16'777'216;
inline constexpr std::uint64_t kFrameBound = 33'619'968;
inline constexpr std::size_t kStampBound = 4096;
inline constexpr std::size_t kBuildQuoteBytes = 64;

// Creates a hosting runtime's host front from its link and the stamps.
using HostingFactory =
    std::function<std::shared_ptr<HostFront>(std::shared_ptr<HostLink>, std::shared_ptr<const Stamps>)>;
// Handles one runtime frame of the stream's role: "" to go on, else the
// failure that ends the session.
using RuntimeFrameHandler = std::function<std::string(RuntimeEntry&, const DecodedFrame&)>;

struct SessionParams {
  std::shared_ptr<HostStream> stream;
  std::string_view version;
  std::shared_ptr<HostPlatform> platform;
  std::shared_ptr<FrameSink> frame_writer;
  std::shared_ptr<const Stamps> stamps;
  HostLockdown* lockdown = nullptr;
  const HostingFactory* hosting_factory = nullptr;
  std::map<std::uint32_t, std::shared_ptr<RuntimeEntry>> runtimes;
  // The connection's byte accounts, made by run_session and handed to every runtime.
  std::shared_ptr<PeerBudget> budget;
  std::uint32_t last_opened = 0;
  bool hosting = false;
  // What builds a widget's runtime on its script thread; none when this
  // helper has no script engine (every engine start then fails).
  std::shared_ptr<const RuntimeStateFactory> script_runtime;
  // Started by the first runtime close; stopped at the end of the session.
  std::unique_ptr<WorkerThread> reaper;
  // The engine stream's frames go to the runtime's engine end unless a
  // handler is set here; the hosting stream's to its handler (none: taken
  // and dropped).
  RuntimeFrameHandler engine_frame_handler;
  RuntimeFrameHandler hosted_frame_handler;
};

// Serves the connection to its end; result is "" after a clean end, else the failure.
void run_session(std::string& result, SessionParams& params);

}  // namespace sandbox
