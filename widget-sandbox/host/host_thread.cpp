#include "widget-sandbox/host/host_thread.h"

#include <utility>

namespace sandbox {
namespace {

// A bare pointer, so that nothing of it runs at thread exit (under emulated
// TLS a thread_local's storage is freed before the destructors of
// thread_local objects run): the holder is deleted when the state is
// uninstalled, which the host thread does as its loop ends.
constinit thread_local std::shared_ptr<HostThreadState>* t_state = nullptr;

// The loop's hold on its state: uninstalls the state before dropping it, so
// the state ends before its thread does.
class InstalledHostState {
 public:
  explicit InstalledHostState(std::shared_ptr<HostThreadState> state) : state_(std::move(state)) {
    install_host_state(state_);
  }
  ~InstalledHostState() { install_host_state(nullptr); }
  InstalledHostState(const InstalledHostState&) = delete;
  InstalledHostState& operator=(const InstalledHostState&) = delete;
  HostThreadState& operator*() const { return *state_; }

 private:
  std::shared_ptr<HostThreadState> state_;
};

}  // namespace

std::shared_ptr<HostThreadState> current_host_state() {
  if (t_state == nullptr) return nullptr;
  return *t_state;
}

void install_host_state(std::shared_ptr<HostThreadState> state) {
  if (state == nullptr) {
    // Taken off the thread first: the state's release sees no current state.
    delete std::exchange(t_state, nullptr);
    return;
  }
  if (t_state == nullptr) t_state = new std::shared_ptr<HostThreadState>();
  std::shared_ptr<HostThreadState> previous = std::exchange(*t_state, std::move(state));
}

HostThreadState::HostThreadState(HostStartData data)
    : theme("theme", ThemeState{data.scheme, std::move(data.theme)}),
      viewport("viewport", Viewport{data.launch.inner_width, data.launch.inner_height, data.launch.device_pixel_ratio}),
      launch("launch record", std::move(data.launch)) {}

std::variant<std::unique_ptr<HostThread>, std::string> spawn_host_thread(HostStartData data) {
  return spawn_job_thread<HostThreadState>(std::string(kHostThreadName), [data = std::move(data)]() mutable {
    return InstalledHostState(std::make_shared<HostThreadState>(std::move(data)));
  });
}

}  // namespace sandbox
