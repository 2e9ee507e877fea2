#include "widget-sandbox/host/host_thread.h"

namespace sandbox {
namespace {

// Trivially destructible, so it stays readable while the holder below is torn down.
thread_local bool t_torn_down = false;

struct HostStateCell {
  std::shared_ptr<HostThreadState> state;
  ~HostStateCell() {
    t_torn_down = true;
    state.reset();
  }
};

HostStateCell& cell() {
  thread_local HostStateCell c;
  return c;
}

}  // namespace

std::shared_ptr<HostThreadState> current_host_state() {
  if (t_torn_down) return nullptr;
  return cell().state;
}

void install_host_state(std::shared_ptr<HostThreadState> state) {
  if (t_torn_down) kelvo::fatal("the host thread state cell is used after its thread-locals were torn down");
  std::shared_ptr<HostThreadState> previous = std::exchange(cell().state, std::move(state));
}

HostThreadState::HostThreadState(HostStartData data)
    : theme("theme", ThemeState{data.scheme, std::move(data.theme)}),
      viewport("viewport", Viewport{data.launch.inner_width, data.launch.inner_height, data.launch.device_pixel_ratio}),
      launch("launch record", std::move(data.launch)) {}

std::variant<std::unique_ptr<HostThread>, std::string> spawn_host_thread(HostStartData data) {
  return spawn_job_thread<HostThreadState>(std::string(kHostThreadName), [data = std::move(data)]() mutable {
    auto state = std::make_shared<HostThreadState>(std::move(data));
    install_host_state(state);
    return state;
  });
}

}  // namespace sandbox
