/*
 * Gates the calls for one runtime until its widget host exists, then passes them to the host
 * thread or the engine. A call that finds no host is kept in the shared start state; start()
 * builds the host, takes the kept calls out and runs them. The state's lock guards the flags, the
 * list and the host pointer, and is released before a call runs against the host. Once closed is
 * set, gated calls are dropped and a new start does nothing.
 */
#include "widget-sandbox/host/host_front.h"

#include "helper/hover_coalescing.h"
#include "widget-sandbox/host/host_hop.h"
#include "widget-sandbox/host/host_release.h"
#include "widget-sandbox/host/renderer_messages.h"
#include "widget-sandbox/host/widget_host.h"

namespace sandbox {
namespace {

using HeldCall = UniqueFunction<void(const std::shared_ptr<HostHandle>&)>;

// The bytes of the texts a theme carries.
std::uint64_t theme_bytes(const ThemeRecord& t) {
  // With scheme "dark", button_bg "#fff", one parameter "gap" of "8px" and the rest unset, the sum
  // is 4 + 4 + 3 + 3 = 14. Unset texts count as zero.
  std::uint64_t n = t.color_scheme.size();
  for (const auto* s : {&t.button_bg, &t.button_text, &t.button_radius, &t.button_font, &t.button_padding,
                        &t.button_height, &t.text_padding})
    n += s->value_or("").size();
  for (const auto& [key, value] : t.params) n += key.size() + value.size();
  return n;
}

// Posts the work to the host thread as a job of the connection's queued
// account; dropped when the account refuses it.
template <class Work>
void post_charged(const std::shared_ptr<HostLink>& link, const std::shared_ptr<SharedHostRecord>& record,
                  std::uint64_t text_bytes, Work work) {
  const std::uint32_t runtime = link->runtime_id();
  std::optional<PeerCharge> charge = charge_peer(link->budget(), PeerAccount::Queued, text_bytes,
                                                 [runtime] { return queued_bound_failure(runtime); });
  if (!charge) return;
  // The charge moves into the job, so it lasts until the job is destroyed, whether or not the work
  // ran.
  record->queue->post([charge = std::move(*charge), record, work = std::move(work)](HostThreadState& state) mutable {
    work(record, state);
  });
}

class WidgetHostFront final : public HostFront {
 public:
  explicit WidgetHostFront(HostStartInputs inputs) : in_(std::move(inputs)) {
    engine_end_ = std::make_shared<ends::EngineEnd>(in_.link, in_.stamps, in_.platform, nullptr);
    state_ = std::make_shared<FrontStartState>();
    if (!in_.busy) in_.busy = std::make_shared<BusyTimeRecord>(in_.link, in_.platform);
    // The host start receives the same engine state and front state objects that this front uses,
    // so both sides see one set of flags.
    in_.engine_state = engine_end_->state();
    in_.front_state = state_;
  }

  ~WidgetHostFront() override {
    // Closing comes first, so calls stop being accepted before the host pointer is taken away. The
    // front's reference to the host is then dropped last and outside the lock, since releasing it
    // may run the handle's destructor.
    close();
    std::shared_ptr<HostHandle> host;
    {
      std::lock_guard<std::mutex> g(state_->lock);
      host = std::move(state_->host);
      state_->host.reset();
    }
    in_.busy->release_thread();
    host.reset();
  }

  void start(std::string opening, LaunchConfig launch, ThemeInput theme) override {
    {
      std::lock_guard<std::mutex> g(state_->lock);
      if (state_->closed || state_->started) return;
      // Set before the build begins, so a second start returns even while the first is still
      // building. The build itself runs without the lock, and calls that arrive meanwhile are
      // held.
      state_->started = true;
    }
    auto started = start_widget_host(in_, std::move(opening), std::move(launch), std::move(theme));
    std::vector<HeldCall> held;
    if (auto* failure = std::get_if<std::string>(&started)) {
      {
        std::lock_guard<std::mutex> g(state_->lock);
        // With closed set, a later close() returns at once, so this branch must itself close the
        // busy-time record and stop the engine end.
        state_->closed = true;
        held = std::move(state_->held);
        state_->held.clear();
      }
      held.clear();
      in_.busy->close();
      engine_end_->stop();
      in_.link->stopped(std::string(kStartFailurePrefix) + *failure);
      return;
    }
    std::shared_ptr<HostHandle> host = std::move(std::get<0>(started));
    bool closed;
    {
      std::lock_guard<std::mutex> g(state_->lock);
      // Publishing the host and emptying the list happen in one locked step: a gated call either
      // lands in the list before this or finds the host.
      std::shared_ptr<HostHandle> previous = std::exchange(state_->host, host);
      held = std::move(state_->held);
      state_->held.clear();
      closed = state_->closed;
    }
    // A close that came during the build has already discarded the held calls, so there is nothing
    // to replay and the renderer is not primed.
    if (closed) return;
    {
      // What was held moves to the host's queues without a check.
      PeerBudget::Unchecked moving;
      for (HeldCall& call : held) call(host);
    }
    // Releases the held-account charges, which the stored calls own, only after the calls have run
    // and posted their work.
    held.clear();
    // Posted after the replay, so a theme or safe area that was held is queued ahead of the
    // priming.
    hop(host->record, [](SharedHostRecord& record, HostThreadState& state) { prime_renderer(record, state); });
  }

  std::string set_theme(ThemeRecord theme) override {
    // Measured before the theme is moved into the call. The same size is charged to the held
    // account if the call waits, and to the queued account when its job is posted.
    const std::uint64_t bytes = theme_bytes(theme);
    auto call = [link = in_.link, bytes, theme = std::move(theme)](const std::shared_ptr<HostHandle>& host) mutable {
      post_charged(link, host->record, bytes,
                   [theme = std::move(theme)](const std::shared_ptr<SharedHostRecord>& record,
                                              HostThreadState&) mutable { host_set_theme(record, std::move(theme)); });
    };
    return gated(34, bytes, std::move(call));
  }

  std::string set_safe_area(const SafeArea& area) override {
    return gated(10, 0, [link = in_.link, area](const std::shared_ptr<HostHandle>& host) {
      post_charged(link, host->record, 0, [area](const std::shared_ptr<SharedHostRecord>& record, HostThreadState&) {
        host_set_safe_area(record, area);
      });
    });
  }

  std::string set_widget_data(std::optional<std::string> chat, std::optional<std::string> pub) override {
    const std::uint64_t bytes = chat.value_or("").size() + pub.value_or("").size();
    return gated(11, bytes, [chat = std::move(chat), pub = std::move(pub)](const std::shared_ptr<HostHandle>& host) {
      EngineHandle* engine = host->record->engine_handle();
      if (engine == nullptr) return;
      // Whether chat data is forbidden is known only from the engine's shared state, so the data
      // is filtered when the call runs. The size given to the post is that of the accepted data,
      // not of what arrived.
      WidgetDataRecord data = ends::accept_widget_data(chat, pub, engine->shared().chat_data_forbidden());
      const std::uint64_t kept = data.chat_data.value_or("").size() + data.public_data.value_or("").size();
      engine->post([data = std::move(data)](WidgetRuntimeState& s) { s.accept_widget_data(data); }, kept);
    });
  }

  std::string set_visible(bool visible) override {
    return gated(12, 0, [visible](const std::shared_ptr<HostHandle>& host) {
      if (EngineHandle* engine = host->record->engine_handle())
        engine->post([visible](WidgetRuntimeState& s) { s.apply_visibility(visible); });
    });
  }

  std::string stop(std::string_view reason) override {
    // A stop is never refused by the byte accounts.
    return gated(16, std::nullopt, [reason = std::string(reason)](const std::shared_ptr<HostHandle>& host) {
      if (EngineHandle* engine = host->record->engine_handle()) post_stop_message(*engine, reason);
    });
  }

  // Bypasses the gate, so a reply is neither held nor subject to the front's flags here.
  void deliver_reply(std::int64_t id, const Reply& reply) override { engine_end_->deliver_reply(id, reply); }

  std::string probe(std::string_view text) override {
    std::shared_ptr<HostHandle> host;
    {
      std::lock_guard<std::mutex> g(state_->lock);
      // A probe is not held for later: without a host it is answered at once with the error text.
      if (state_->closed || state_->failed) return std::string(kNoRuntimeProbeAnswer);
      host = state_->host;
    }
    if (!host) return std::string(kNoRuntimeProbeAnswer);
    host_thread_barrier(*host);
    EngineHandle* engine = host->record->engine_handle();
    std::string answer = engine ? engine_probe(*engine, text) : std::string(kNoRuntimeProbeAnswer);
    host_thread_barrier(*host);
    return answer;
  }

  std::string renderer_input(std::string text) override {
    auto busy = in_.busy;
    const std::uint64_t bytes = text.size();
    // A hover that arrives while an earlier one still waits for the host
    // thread replaces it there.
    std::function<std::string()> take = hovers_->arrive(std::move(text));
    // An empty result means the text has joined a hover job that is already waiting, so no second
    // job is posted.
    if (!take) return {};
    auto deliver = [link = in_.link, busy, bytes, take = std::move(take)](
                       const std::shared_ptr<HostHandle>& host) mutable {
      post_charged(link, host->record, bytes,
                   [busy, take = std::move(take)](const std::shared_ptr<SharedHostRecord>&, HostThreadState&) {
                     // The text is taken only now, on the host thread, so a hover replaced while
                     // the job waited is delivered in its newest form.
                     busy->deliver_input(take());
                   });
    };
    std::string refused = gated(35, bytes, std::move(deliver), /*input=*/true);
    // The refused call was destroyed together with its take, so no job remains to fetch that text.
    if (!refused.empty()) hovers_->close();
    return refused;
  }

  void close() override {
    std::vector<HeldCall> held;
    std::shared_ptr<HostHandle> host;
    {
      std::lock_guard<std::mutex> g(state_->lock);
      if (state_->closed) return;
      // Makes the close happen once. The host pointer is copied, not cleared, and stays with the
      // state until the destructor takes it.
      state_->closed = true;
      held = std::move(state_->held);
      state_->held.clear();
      host = state_->host;
    }
    held.clear();
    in_.busy->close();
    engine_end_->stop();
    if (host)
      if (EngineHandle* engine = host->record->engine_handle()) post_stop_message(*engine, kTerminated);
  }

 private:
  static constexpr std::string_view kNoRuntimeProbeAnswer = "ERROR no runtime";

  // The common gate: dropped once closed (or, but for the renderer's input,
  // once the widget failed), run against a started host, else held.
  // held_bytes: the bytes of the texts the call carries, charged to the
  // held account while it waits; none for a call that is never refused.
  template <class Call>
  std::string gated(int kind, std::optional<std::uint64_t> held_bytes, Call call, bool input = false) {
    std::shared_ptr<HostHandle> host;
    {
      std::lock_guard<std::mutex> g(state_->lock);
      // An empty answer does not mean the call ran: it is also given for a call that was dropped,
      // held or refused by the byte account.
      if (state_->closed || (!input && state_->failed)) return {};
      if (!state_->host) {
        const std::uint32_t runtime = in_.link->runtime_id();
        // With 4096 calls held, the next one gets this text, whatever its kind or size.
        if (state_->held.size() >= kHeldCallLimit)
          return "kind " + std::to_string(kind) + " on runtime " + std::to_string(runtime) + ", past the limit of " +
                 std::to_string(kHeldCallLimit) + " calls held before the widget host starts";
        if (!held_bytes) {
          state_->held.emplace_back(std::move(call));
          return {};
        }
        std::optional<PeerCharge> charge = charge_peer(in_.link->budget(), PeerAccount::Held, *held_bytes,
                                                       [kind, runtime] { return held_bound_failure(kind, runtime); });
        // The wrapper owns the charge beside the call, so running out the wait or clearing the
        // list gives the bytes back.
        if (charge)
          state_->held.emplace_back([charge = std::move(*charge), call = std::move(call)](
                                        const std::shared_ptr<HostHandle>& host) mutable { call(host); });
        return {};
      }
      host = state_->host;
    }
    call(host);
    return {};
  }

  HostStartInputs in_;
  std::shared_ptr<helper::HoverCoalescing> hovers_ = std::make_shared<helper::HoverCoalescing>();
  std::shared_ptr<ends::EngineEnd> engine_end_;
  // Also handed out through in_.front_state. This class reads the failed flag but does not set it.
  std::shared_ptr<FrontStartState> state_;
};

}  // namespace

std::shared_ptr<HostFront> make_host_front(HostStartInputs inputs) {
  return std::make_shared<WidgetHostFront>(std::move(inputs));
}

}  // namespace sandbox
