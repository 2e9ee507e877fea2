/*
 * Turns decoded frames into deliveries, closures that take the engine and post a message or a job
 * to it. A delivery runs at once when the engine is there, waits in the shared state's pending
 * list before that, and is dropped after a stop. The opening frame starts the script thread and
 * then hands over what was waiting. Replies to the widget's requests take another path: they go by
 * id to the callbacks ForwardingHost stored in the same shared state. That state is read and
 * changed here under its lock, while deliveries and callbacks run outside it.
 */
#include "ends/engine_end.h"

#include <cmath>
#include <limits>

#include "ends/forwarding_host.h"
#include "widget-sandbox/sdk_policy/sdk_checks.h"

namespace ends {
namespace {

using sandbox::DecodedFrame;
using sandbox::WidgetRuntimeState;

constexpr std::size_t kWidgetDataBound = 1024;

std::string undecodable(const DecodedFrame& frame) {
  return "kind " + std::to_string(frame.kind) + " on runtime " + std::to_string(frame.runtime_id) +
         " with a form that does not decode";
}

// Limits the value instead of letting a cast wrap it: 2147483648 gives 2147483647, where a plain
// cast would give -2147483648.
std::int32_t clamp_int32(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

// The size test comes first, so an oversized text is not scanned. The bound counts bytes, not
// characters: 512 two-byte characters fit, 513 do not.
bool keep_data(const std::string& text) {
  return text.size() <= kWidgetDataBound && text.find('\0') == std::string::npos && valid_utf8(text);
}

}  // namespace

// keep_data goes through this wrapper too, so the fuzz target that calls it exercises the same
// check the records depend on.
bool valid_utf8(std::string_view text) { return sandbox::valid_utf8(text); }

sandbox::WidgetDataRecord accept_widget_data(const std::optional<std::string>& chat_data,
                                             const std::optional<std::string>& public_data, bool chat_data_forbidden) {
  sandbox::WidgetDataRecord record;
  // A missing or empty text leaves no trace, neither a value nor a rejection. With a chat text of
  // 1,025 bytes and the public text "ok", the record holds rejected = {"chatData"}, no chat data
  // and public data "ok".
  auto take = [&record](const std::optional<std::string>& text, const char* name, std::optional<std::string>& out) {
    if (!text || text->empty()) return;
    if (keep_data(*text))
      out = *text;
    else
      record.rejected.emplace_back(name);
  };
  if (!chat_data_forbidden) take(chat_data, "chatData", record.chat_data);
  take(public_data, "publicData", record.public_data);
  return record;
}

EngineEnd::EngineEnd(std::shared_ptr<HostLink> link, std::shared_ptr<const sandbox::Stamps> stamps,
                     std::shared_ptr<sandbox::HostPlatform> platform,
                     std::shared_ptr<const sandbox::RuntimeStateFactory> runtime)
    : link_(std::move(link)),
      stamps_(std::move(stamps)),
      platform_(std::move(platform)),
      runtime_(std::move(runtime)),
      state_(std::make_shared<SharedEngineState>()) {}

EngineEnd::~EngineEnd() {
  // stop() moves a published engine into retired_, so the reset below has something to release;
  // the other order would leave the engine to the member destructors.
  stop();
  // Stops the script thread and joins it.
  retired_.reset();
}

bool EngineEnd::deliver(SharedEngineState::Delivery delivery, int kind, std::uint64_t text_bytes) {
  std::shared_ptr<EngineHandle> engine;
  {
    std::lock_guard<std::mutex> g(state_->lock);
    // Reported as handled, so a frame that arrives after a stop does not end the connection.
    if (state_->stopped) return true;
    if (!state_->engine) {
      if (state_->pending.size() >= kHeldDeliveryLimit) return false;
      // A stop is never refused; everything else is charged while it is held.
      if (kind != 0) {
        const std::uint32_t runtime = link_->runtime_id();
        std::optional<sandbox::PeerCharge> charge =
            sandbox::charge_peer(link_->budget(), sandbox::PeerAccount::Held, text_bytes,
                                 [kind, runtime] { return sandbox::held_bound_failure(kind, runtime); });
        // The refused delivery is dropped, yet the result is true: false is kept for the full
        // list, for which the caller builds its own failure text.
        if (!charge) return true;
        // The charge moves into the wrapper, so it lives exactly as long as the held delivery,
        // whether that is later run or dropped.
        delivery = [charge = std::move(*charge), d = std::move(delivery)](EngineHandle& e) mutable { d(e); };
      }
      state_->pending.push_back(std::move(delivery));
      return true;
    }
    // A second reference is taken under the lock, so the engine stays alive through the call below
    // even if stop() takes it out of the state in between.
    engine = state_->engine;
  }
  delivery(*engine);
  return true;
}

// A case either builds a delivery and breaks to the common tail, or finishes by itself and
// returns. Texts are copied into the closures because the frame holds only views, and a held
// delivery can outlive the frame. Payloads are decoded before the closure is built, so a bad one
// is reported for its own frame and not when the delivery runs.
std::string EngineEnd::handle_runtime_frame(const DecodedFrame& frame) {
  using sandbox::UniqueFunction;
  SharedEngineState::Delivery delivery;
  switch (frame.kind) {
    case 3: {
      std::optional<sandbox::LaunchConfig> config = sandbox::decode_launch_config(frame.strings[1]);
      if (!config) return undecodable(frame);
      start_runtime_engine(std::string(frame.strings[0]), std::move(*config));
      return std::string();
    }
    case 4:
      delivery = [text = std::string(frame.strings[0])](EngineHandle& e) { sandbox::post_event_message(e, text); };
      break;
    case 5:
      // The frame carries a 64-bit integer, while the message gets a 32-bit one.
      delivery = [text = std::string(frame.strings[0]), n = clamp_int32(frame.integer)](EngineHandle& e) {
        sandbox::post_activation_message(e, text, n);
      };
      break;
    case 6:
      delivery = [t = frame.floats[0]](EngineHandle& e) { sandbox::post_frame_message(e, t); };
      break;
    case 7:
      delivery = [w = frame.floats[0], h = frame.floats[1], d = frame.floats[2]](EngineHandle& e) {
        sandbox::post_viewport_message(e, w, h, d);
      };
      break;
    case 8:
      delivery = [text = std::string(frame.strings[0])](EngineHandle& e) { sandbox::post_resize_message(e, text); };
      break;
    case 9: {
      std::optional<sandbox::JsonValue> payload = sandbox::parse_object_payload(frame.strings[1]);
      std::optional<sandbox::StringMap> params;
      if (payload) params = sandbox::decode_string_map(*payload);
      // Covers both failures, since params also stays empty when the payload itself did not parse.
      if (!params) return undecodable(frame);
      delivery = [theme = std::string(frame.strings[0]), params = std::move(*params)](EngineHandle& e) {
        sandbox::post_theme_message(e, theme, params);
      };
      break;
    }
    case 10: {
      std::optional<sandbox::JsonValue> payload = sandbox::parse_payload(frame.strings[0]);
      if (!payload) return undecodable(frame);
      delivery = [area = sandbox::decode_safe_area(*payload)](EngineHandle& e) {
        sandbox::post_safe_area_message(e, area);
      };
      break;
    }
    case 11: {
      std::optional<sandbox::JsonValue> payload = sandbox::parse_payload(frame.strings[0]);
      if (!payload) return undecodable(frame);
      delivery = [data = sandbox::decode_widget_data(*payload)](EngineHandle& e) {
        // The forbidden flag is read when the delivery runs.
        sandbox::WidgetDataRecord record =
            accept_widget_data(data.chat_data, data.public_data, e.shared().chat_data_forbidden());
        // Counts only the texts that were kept: 10 bytes of chat data beside a rejected public
        // text of 2,000 give 10. It has to be computed before the next line moves the record away.
        const std::uint64_t bytes = record.chat_data.value_or("").size() + record.public_data.value_or("").size();
        e.post([record = std::move(record)](WidgetRuntimeState& s) { s.accept_widget_data(record); }, bytes);
      };
      break;
    }
    case 12:
      delivery = [visible = frame.flag](EngineHandle& e) {
        e.post([visible](WidgetRuntimeState& s) { s.apply_visibility(visible); });
      };
      break;
    case 13:
    case 14:
      delivery = [which = frame.kind == 13 ? 1 : 2, platform = platform_](EngineHandle& e) {
        // The clock is read when the delivery runs, so a mark held before the start carries the
        // time of its handover. Without a platform the mark is 0.
        const double ms = platform ? platform->steady_seconds() * 1000.0 : 0.0;
        e.post([which, ms](WidgetRuntimeState& s) { s.time_mark(which, ms); });
      };
      break;
    case 15: {
      const double ms = frame.floats[0];
      // A charge that is not a finite positive number is dropped: an infinite
      // one would stop the widget at once.
      if (!(ms > 0) || !std::isfinite(ms)) return std::string();
      delivery = [ms](EngineHandle& e) { e.post([ms](WidgetRuntimeState& s) { s.charge_cpu(ms); }); };
      break;
    }
    case 16:
      delivery = [reason = std::string(frame.strings[0])](EngineHandle& e) { sandbox::post_stop_message(e, reason); };
      break;
    case 17: {
      std::optional<Reply> reply = sandbox::decode_request_outcome(frame.strings[0]);
      if (!reply) return undecodable(frame);
      // Runs the callback on the calling thread and needs no engine, so a reply is neither held
      // nor charged.
      deliver_reply(frame.integer, *reply);
      return std::string();
    }
    case 19: {
      sandbox::HostAnswer answer{std::string(frame.strings[0]), std::nullopt, 0.0};
      // The second string is read only when the flag is set; unset bytes thus stay distinct from
      // bytes that are present but empty.
      if (frame.flag) answer.bytes = std::string(frame.strings[1]);
      sandbox::settle_session_outcome(link_->first_slot(), sandbox::RequestTag::Query, std::move(answer));
      return std::string();
    }
    // Other kinds, 18 among them, are ignored and count as handled.
    default:
      return std::string();
  }
  std::uint64_t text_bytes = 0;
  // Sums the frame's strings as the size charged if the delivery is held: a theme frame with
  // strings of 4 and 20 bytes counts 24.
  for (const std::string_view& s : frame.strings) text_bytes += s.size();
  // Kind 16, the stop frame, is passed as 0, the value deliver() exempts from the charge.
  if (!deliver(std::move(delivery), frame.kind == 16 ? 0 : frame.kind, text_bytes))
    return "kind " + std::to_string(frame.kind) + " on runtime " + std::to_string(frame.runtime_id) +
           ", past the limit of " + std::to_string(kHeldDeliveryLimit) + " deliveries held before the engine starts";
  return std::string();
}

void EngineEnd::start_runtime_engine(std::string opening, sandbox::LaunchConfig config) {
  {
    std::lock_guard<std::mutex> g(state_->lock);
    // Checked and set in one locked section, so two opening frames cannot both start a thread. The
    // flag is not cleared after a failure, so a failed start is not tried again.
    if (state_->stopped || state_->started) return;
    state_->started = true;
  }
  // Begins as a failure, so a helper without a runtime factory takes the same error path as a
  // thread that could not be started.
  std::variant<std::shared_ptr<EngineHandle>, std::string> started = std::string(kNoScriptEngine);
  if (runtime_ && *runtime_) {
    std::shared_ptr<HostLink> link = link_;
    // Captures the link and not this object, so the request function does not depend on the engine
    // end's lifetime.
    sandbox::RequestFn request = [link](const sandbox::JsonValue& value) {
      return link->request(sandbox::json_to_string(value));
    };
    started = sandbox::spawn_script_thread(std::move(opening), std::move(config), stamps_, std::move(request),
                                           platform_, *runtime_);
  }
  if (auto* failure = std::get_if<std::string>(&started)) {
    std::vector<SharedEngineState::Delivery> dropped;
    {
      std::lock_guard<std::mutex> g(state_->lock);
      // Makes deliver() drop later frames instead of holding them for an engine that will not
      // come.
      state_->stopped = true;
      dropped = std::move(state_->pending);
      state_->pending.clear();
    }
    dropped.clear();
    link_->stopped(std::string(kEngineStartFailure) + ": " + *failure);
    return;
  }
  std::shared_ptr<EngineHandle> engine = std::move(std::get<0>(started));
  // The budget, the runtime id and the host interface are set before the engine is published in
  // the state; after that, deliver() on another thread may use it at once.
  engine->shared().budget = link_->budget();
  engine->shared().runtime_id = link_->runtime_id();
  sandbox::install_host_interface(*engine, std::make_shared<ForwardingHost>(link_, state_));
  std::vector<SharedEngineState::Delivery> pending;
  bool stopped_meanwhile = false;
  {
    std::lock_guard<std::mutex> g(state_->lock);
    // stop() may have run while the thread was starting. It found no engine to tell, so the stop
    // message is posted from here and the engine is kept for the destructor to release.
    stopped_meanwhile = state_->stopped;
    if (!stopped_meanwhile) state_->engine = engine;
    pending = std::move(state_->pending);
    state_->pending.clear();
  }
  if (stopped_meanwhile) {
    // Closed while the thread started: it is told to stop like any stopped engine.
    sandbox::post_stop_message(*engine, "terminated");
    retired_ = std::move(engine);
    return;
  }
  {
    // The held deliveries move to the engine's queue without a check.
    sandbox::PeerBudget::Unchecked moving;
    for (SharedEngineState::Delivery& delivery : pending) delivery(*engine);
  }
  // Destroys the held closures, and the charges inside them, before the boot job is posted.
  pending.clear();
  // Posted after the held deliveries, so a theme or viewport that came before the start is handed
  // over ahead of boot.
  engine->post_uncounted([](WidgetRuntimeState& s) { s.boot(); });
}

void EngineEnd::deliver_reply(std::int64_t id, const Reply& reply) {
  ReplyFn callback;
  {
    std::lock_guard<std::mutex> g(state_->lock);
    auto it = state_->replies.find(id);
    if (it == state_->replies.end()) return;
    // Taken out and erased under the lock, so a callback is answered once even if stop() runs at
    // the same moment. It is called after the lock is released because it may register a new
    // request, which takes the same lock. An unknown id is ignored.
    callback = std::move(it->second);
    state_->replies.erase(it);
  }
  if (callback && *callback) (*callback)(reply);
}

void EngineEnd::stop() {
  std::vector<SharedEngineState::Delivery> dropped;
  std::map<std::int64_t, ReplyFn> replies;
  std::shared_ptr<EngineHandle> engine;
  {
    std::lock_guard<std::mutex> g(state_->lock);
    if (state_->stopped) return;
    // Set in the same locked section that empties the replies: register_reply checks it under this
    // lock, so no callback can be added afterwards and left waiting.
    state_->stopped = true;
    dropped = std::move(state_->pending);
    state_->pending.clear();
    replies = std::move(state_->replies);
    state_->replies.clear();
    // Taken out: the forwarding host holds the state, and the engine holds the
    // forwarding host, so a reference kept here would never be let go.
    engine = std::move(state_->engine);
  }
  // The closures are destroyed after the lock is released, so their destructors do not run under
  // it.
  dropped.clear();
  // The map is ordered by id, so callbacks are answered in the order they were registered.
  for (auto& [id, callback] : replies)
    if (callback && *callback) (*callback)(Reply::unsupported());
  if (engine) {
    sandbox::post_stop_message(*engine, "terminated");
    retired_ = std::move(engine);
  }
}

// Does not mark the state as stopped, so a later stop() still does its full work.
void EngineEnd::stop_with_text(std::string_view reason) {
  (void)deliver([reason = std::string(reason)](EngineHandle& e) { sandbox::post_stop_message(e, reason); }, 0, 0);
}

// The returned reference keeps the engine alive even if stop() runs right after.
std::shared_ptr<EngineHandle> EngineEnd::running_engine() {
  std::lock_guard<std::mutex> g(state_->lock);
  if (state_->stopped) return nullptr;
  return state_->engine;
}

}  // namespace ends
