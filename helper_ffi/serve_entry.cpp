/*
 * Runs a serve routine for a C host and hands its result back as a metered block. serve_with()
 * checks the host's records, copies them into a HostConnectionState and gives the routine adapters
 * that reach the stream and platform callbacks through that state's guard. When the routine
 * returns, close() shuts the guard and waits for running calls, so adapters still held elsewhere
 * answer fixed values instead of calling the host. The host gives the block back through
 * qw_helper_free_message() with the length reported for it.
 */
#include "helper_ffi/serve_entry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "helper_ffi/connection_state.h"
#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_meter/meter.h"
#include "widget-sandbox/host/serve.h"

namespace helper_ffi {

// Testing open_ and counting the call happen under one lock, so either close() sees the call in
// the count or the call sees the state closed. The lock is dropped before the host is called, so
// calls from several threads can overlap.
bool HostConnectionState::enter() {
  std::lock_guard<std::mutex> lock(guard_);
  if (!open_) return false;
  ++calls_in_flight_;
  return true;
}

void HostConnectionState::leave() {
  std::lock_guard<std::mutex> lock(guard_);
  // Notified with the lock held, so close() cannot get past its wait before this block ends.
  if (--calls_in_flight_ == 0) idle_.notify_all();
}

// Must not be called from inside a guarded host callback: that call is itself counted, so the wait
// would never end.
void HostConnectionState::close() {
  std::unique_lock<std::mutex> lock(guard_);
  open_ = false;
  idle_.wait(lock, [this] { return calls_in_flight_ == 0; });
}

namespace {

class GuardedStream final : public sandbox::HostStream {
 public:
  explicit GuardedStream(std::shared_ptr<HostConnectionState> state) : state_(std::move(state)) {}
  std::uint64_t read(std::uint8_t* buffer, std::uint64_t length) override {
    return state_->guarded<std::uint64_t>(0, [&] {
      // The host's count is capped at the buffer's length: with a length of 100, an answer of 120
      // becomes 100. A closed state reads as 0.
      return std::min(length, state_->stream().read(state_->stream().ctx, buffer, length));
    });
  }
  bool write(const std::uint8_t* buffer, std::uint64_t length) override {
    return state_->guarded<bool>(false, [&] { return state_->stream().write(state_->stream().ctx, buffer, length); });
  }
  void shutdown() override {
    state_->guarded_void([&] { state_->stream().shutdown(state_->stream().ctx); });
  }

 private:
  std::shared_ptr<HostConnectionState> state_;
};

class GuardedPlatform final : public sandbox::HostPlatform {
 public:
  explicit GuardedPlatform(std::shared_ptr<HostConnectionState> state) : state_(std::move(state)) {}
  double thread_cpu_seconds() override {
    return state_->guarded<double>(0.0, [&] { return p().thread_cpu_seconds(p().ctx); });
  }
  std::int32_t time_zone_offset(std::int64_t) override {
    return state_->guarded<std::int32_t>(0, [&] { return p().time_zone_offset(p().ctx); });
  }
  void random(std::uint8_t* buffer, std::uint64_t length) override {
    // Zero bytes once closed; the host's status is not passed on.
    if (length != 0) std::memset(buffer, 0, static_cast<std::size_t>(length));
    state_->guarded_void([&] { (void)p().random(p().ctx, buffer, length); });
  }
  double steady_seconds() override {
    return state_->guarded<double>(0.0, [&] { return p().steady_seconds(p().ctx); });
  }
  std::int64_t system_time_ms() override {
    return state_->guarded<std::int64_t>(0, [&] { return p().system_time_ms(p().ctx); });
  }

 private:
  const qw_helper_platform& p() const { return state_->platform(); }
  std::shared_ptr<HostConnectionState> state_;
};

class GuardedMicros final : public sandbox::HostMicrosClock {
 public:
  explicit GuardedMicros(std::shared_ptr<HostConnectionState> state) : state_(std::move(state)) {}
  std::int64_t steady_micros() override {
    return state_->guarded<std::int64_t>(0, [&] { return state_->platform().steady_micros(state_->platform().ctx); });
  }

 private:
  std::shared_ptr<HostConnectionState> state_;
};

const char* validate(const qw_helper_stream* stream, const qw_helper_platform* platform,
                     const qw_helper_lockdown* lockdown) {
  // The two pointers are tested before their members are read, and the first problem found is the
  // one reported. A null lockdown is allowed, one without a callback is not, and steady_micros is
  // required even when the flag asks for no microsecond clock.
  if (stream == nullptr) return "qw_helper_serve: no stream";
  if (platform == nullptr) return "qw_helper_serve: no platform";
  if (stream->read == nullptr) return "qw_helper_serve: the stream has no read";
  if (stream->write == nullptr) return "qw_helper_serve: the stream has no write";
  if (stream->shutdown == nullptr) return "qw_helper_serve: the stream has no shutdown";
  if (platform->thread_cpu_seconds == nullptr) return "qw_helper_serve: the platform has no thread_cpu_seconds";
  if (platform->steady_seconds == nullptr) return "qw_helper_serve: the platform has no steady_seconds";
  if (platform->steady_micros == nullptr) return "qw_helper_serve: the platform has no steady_micros";
  if (platform->time_zone_offset == nullptr) return "qw_helper_serve: the platform has no time_zone_offset";
  if (platform->random == nullptr) return "qw_helper_serve: the platform has no random";
  if (platform->system_time_ms == nullptr) return "qw_helper_serve: the platform has no system_time_ms";
  if (lockdown != nullptr && lockdown->callback == nullptr) return "qw_helper_serve: the lockdown has no callback";
  return nullptr;
}

// A block of exactly the message's length from the meter, or null for an empty message.
std::uint8_t* message_block(std::string_view message, std::uint64_t* out_length) {
  *out_length = 0;
  if (message.empty()) return nullptr;
  // The alignment of 1 and this size have to match what qw_helper_free_message() passes to
  // meter_dealloc.
  void* block = kelvo::meter_alloc(1, message.size());
  if (block == nullptr) kelvo::fatal_allocation_failure(message.size());
  std::memcpy(block, message.data(), message.size());
  *out_length = message.size();
  return static_cast<std::uint8_t*>(block);
}

}  // namespace

std::shared_ptr<sandbox::HostStream> make_host_stream(std::shared_ptr<HostConnectionState> state) {
  return std::make_shared<GuardedStream>(std::move(state));
}
std::shared_ptr<sandbox::HostPlatform> make_host_platform(std::shared_ptr<HostConnectionState> state) {
  return std::make_shared<GuardedPlatform>(std::move(state));
}
std::shared_ptr<sandbox::HostMicrosClock> make_host_micros_clock(std::shared_ptr<HostConnectionState> state) {
  return std::make_shared<GuardedMicros>(std::move(state));
}

std::string RecordLockdown::check() {
  std::uint64_t length = 0;
  const std::uint8_t* text = record_.callback(record_.ctx, &length);
  // The signed cast turns lengths from 2^63 up into negative numbers, so they count as no text,
  // like null and 0. A callback that leaves length alone also ends here, as it starts at 0.
  if (text == nullptr || static_cast<std::int64_t>(length) <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

std::uint8_t* serve_with(const ServeRoutine& routine, const qw_helper_stream* stream,
                         const qw_helper_platform* platform, const std::uint8_t* version,
                         std::uint64_t version_length, const qw_helper_lockdown* lockdown, std::int32_t flag,
                         std::uint64_t* out_length) {
  if (out_length == nullptr) return nullptr;
  *out_length = 0;
  if (const char* invalid = validate(stream, platform, lockdown)) return message_block(invalid, out_length);

  std::string_view version_text;
  // The view borrows the host's bytes, which must stay valid during the call; null, 0 or a length
  // of 2^63 or more leaves it empty.
  if (version != nullptr && static_cast<std::int64_t>(version_length) >= 1)
    version_text = std::string_view(reinterpret_cast<const char*>(version), static_cast<std::size_t>(version_length));

  auto state = std::make_shared<HostConnectionState>(*stream, *platform);
  std::string result;
  {
    // Declared outside the try so that it outlives the routine's run, and destroyed before
    // close(). Its callback does not go through the state, so close() does not wait for it.
    std::optional<RecordLockdown> host_lockdown;
    if (lockdown != nullptr) host_lockdown.emplace(*lockdown);
    try {
      routine(result, make_host_stream(state), version_text, host_lockdown ? &*host_lockdown : nullptr,
              make_host_platform(state), flag != 0 ? make_host_micros_clock(state) : nullptr);
    } catch (...) {
      // Nothing of the core unwinds into the host: a fatal stop here ends the process.
      std::abort();
    }
  }
  // From here on no stream or platform callback is running or can start, so the host may drop
  // their contexts once this function has returned.
  state->close();
  // Drops this function's share only; an adapter that is still held keeps the state alive and
  // finds it closed.
  state.reset();
  return message_block(result, out_length);
}

}  // namespace helper_ffi

extern "C" std::uint8_t* qw_helper_serve(const qw_helper_stream* stream, const qw_helper_platform* platform,
                                         const std::uint8_t* version, std::uint64_t version_length,
                                         const qw_helper_lockdown* lockdown, std::int32_t flag,
                                         std::uint64_t* out_length) {
  return helper_ffi::serve_with(sandbox::serve_stream, stream, platform, version, version_length, lockdown, flag,
                                out_length);
}

extern "C" void qw_helper_free_message(std::uint8_t* message, std::uint64_t length) {
  // Null with 0 is what message_block() gives for an empty message, so the host can pass each
  // answer here without testing it first.
  if (message == nullptr || length == 0) return;
  kelvo::meter_dealloc(message, static_cast<std::size_t>(length), 1);
}
