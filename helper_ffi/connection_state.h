// The serve entry's shared connection state and the adapters through which
// the core calls the host. Every adapter call goes through the state's guard:
// once the serve entry has closed the state, no call reaches the host again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "helper_ffi/serve_entry.h"
#include "widget-sandbox/stream/host_records.h"

namespace helper_ffi {

class HostConnectionState {
 public:
  HostConnectionState(const qw_helper_stream& stream, const qw_helper_platform& platform)
      : stream_(stream), platform_(platform) {}

  // Runs call unless the state is closed, counting it in flight meanwhile;
  // answers closed_answer (or nothing for void) when closed.
  template <typename T, typename F>
  T guarded(T closed_answer, F&& call) {
    if (!enter()) return closed_answer;
    InFlight done{*this};
    return call();
  }
  template <typename F>
  void guarded_void(F&& call) {
    if (!enter()) return;
    InFlight done{*this};
    call();
  }

  // Sets open to false and waits until no host callback is running.
  void close();

  const qw_helper_stream& stream() const { return stream_; }
  const qw_helper_platform& platform() const { return platform_; }

 private:
  struct InFlight {
    HostConnectionState& state;
    ~InFlight() { state.leave(); }
  };
  bool enter();
  void leave();

  const qw_helper_stream stream_;
  const qw_helper_platform platform_;
  std::mutex guard_;
  std::uint64_t calls_in_flight_ = 0;
  bool open_ = true;
  std::condition_variable idle_;
};

std::shared_ptr<sandbox::HostStream> make_host_stream(std::shared_ptr<HostConnectionState> state);
std::shared_ptr<sandbox::HostPlatform> make_host_platform(std::shared_ptr<HostConnectionState> state);
std::shared_ptr<sandbox::HostMicrosClock> make_host_micros_clock(std::shared_ptr<HostConnectionState> state);

// The lockdown record's callable; borrows nothing from the state.
class RecordLockdown final : public sandbox::HostLockdown {
 public:
  explicit RecordLockdown(const qw_helper_lockdown& record) : record_(record) {}
  std::string check() override;

 private:
  qw_helper_lockdown record_;
};

// The routine qw_helper_serve runs: result, stream, version text, lockdown
// (or null), platform, microsecond clock (or null).
using ServeRoutine = std::function<void(std::string&, std::shared_ptr<sandbox::HostStream>, std::string_view,
                                        sandbox::HostLockdown*, std::shared_ptr<sandbox::HostPlatform>,
                                        std::shared_ptr<sandbox::HostMicrosClock>)>;

// qw_helper_serve with the serve routine given (tests give their own).
std::uint8_t* serve_with(const ServeRoutine& routine, const qw_helper_stream* stream,
                         const qw_helper_platform* platform, const std::uint8_t* version,
                         std::uint64_t version_length, const qw_helper_lockdown* lockdown, std::int32_t flag,
                         std::uint64_t* out_length);

}  // namespace helper_ffi
