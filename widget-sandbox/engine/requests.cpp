// Requests and wallet calls: one in flight, the tap rules, the background
// rate limit, the request held while hidden, and the answers.
#include <atomic>

#include "widget-sandbox/engine/widget_engine.h"
#include "widget-sandbox/sdk_policy/sdk_checks.h"

namespace sandbox {

namespace {

constexpr std::string_view kDisabled =
    "the server allows no requests for this message (no can_query: a widget sent without allow_queries, or a "
    "forwarded copy of one sent without fwd_allow_queries)";
constexpr std::string_view kNoWallet = "the client has no wallet for this user (no WidgetContext::wallet)";

std::string error_answer(std::int64_t id, std::string_view code, std::string_view reason) {
  JsonValue v = JsonValue::object();
  json_set_text(v, "type", "answer");
  json_set_number(v, "id", static_cast<double>(id));
  json_set_text(v, "error", code);
  if (!reason.empty()) json_set_text(v, "reason", reason);
  return json_to_string(v);
}

// Codes 4 and 5 have names of their own for wallet calls only; an unlisted code falls to
// NOT_ALLOWED.
std::string_view failure_name(int code, bool wallet) {
  switch (code) {
    case 1: return "TIMEOUT";
    case 2: return "RATE_LIMITED";
    case 3: return "FAILED";
    case 4: return wallet ? "REJECTED" : "FAILED";
    case 5: return wallet ? "BAD_REQUEST" : "FAILED";
    default: return "NOT_ALLOWED";
  }
}

}  // namespace

// A tap counts while its token is higher than the last one spent. Spending stores the token and
// zeroes it, so one tap can't send twice.
bool WidgetEngine::holds_activation() const { return visible && activation_token > last_activation; }

void WidgetEngine::spend_activation() {
  last_activation = activation_token;
  activation_token = 0;
}

// The answer is posted, not delivered here, because the script may still be inside the call being
// refused. It is built before posting, so the views passed in need not outlive this method. Past
// 20 diagnostics the reports cease, but the script still gets its answers.
void WidgetEngine::refuse(std::int64_t id, std::string_view code, std::string_view reason, std::string message) {
  if (!message.empty() && host() && request_blocked_count < 20) {
    ++request_blocked_count;
    report_diagnostic("request-blocked", std::move(message));
  }
  if (!queue) return;
  queue->post([weak = weak_from_this(), answer = error_answer(id, code, reason)](WidgetRuntimeState&) {
    if (auto engine = weak.lock()) engine->deliver_message("bridge", answer);
  });
}

// The returned slot may be called from another thread and more than once: the atomic exchange lets
// the first reply through and drops the rest. The reply is copied into a queue task, so engine
// state is touched only there. The weak pointer keeps a slot held by the host from prolonging the
// engine's life.
ReplyFn WidgetEngine::reply_slot(std::int64_t id, bool wallet) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  WidgetQueue target = queue;
  std::weak_ptr<WidgetEngine> weak = weak_from_this();
  return std::make_shared<std::function<void(const Reply&)>>([answered, target, weak, id, wallet](const Reply& r) {
    if (answered->exchange(true)) return;
    if (!target) return;
    target->post([weak, id, wallet, r](WidgetRuntimeState&) {
      if (auto engine = weak.lock()) engine->deliver_answer(id, wallet, r, r.kind == Reply::Kind::Unsupported);
    });
  });
}

void WidgetEngine::send_request(std::int64_t id, const std::string& text, bool wallet) {
  ReplyFn slot = reply_slot(id, false);
  // With no host the slot is answered at once, so the queued deliver_answer still clears in_flight
  // and later requests aren't stuck on BUSY.
  if (auto h = host()) h->request_11(owner, text, wallet, slot);
  else (*slot)(Reply::unsupported());
}

void WidgetEngine::send_wallet_call(std::int64_t id, const std::string& encoded) {
  ReplyFn slot = reply_slot(id, true);
  if (auto h = host()) h->request_12(owner, encoded, slot);
  else (*slot)(Reply::unsupported());
}

// The checks run from the most lasting refusal to the most passing one: disabled, no wallet, busy,
// then the tap. Under the "compat" policy visibility alone stands in for a tap, and no token is
// spent.
void WidgetEngine::submit_request(std::int64_t id, std::string text, bool wallet) {
  const LaunchContext& ctx = config().context;
  const bool compat = config().policy == "compat";
  const bool activation = compat ? visible : holds_activation();
  const double now = steady_s() * 1000.0;
  auto refused = [&](std::string_view code, std::string_view reason, std::string_view message) {
    refuse(id, code, reason, "request refused (" + std::string(reason) + "): " + std::string(message));
  };
  auto send_by_tap = [&] {
    // A new send by tap closes the follow-up window that an earlier answer opened for wallet
    // calls.
    tap_answered = false;
    in_flight = true;
    sent_by_tap = true;
    if (!compat) spend_activation();
    send_request(id, text, wallet);
  };
  if (!ctx.can_query) return refused("NOT_ALLOWED", "disabled", kDisabled);
  if (wallet) {
    if (!ctx.wallet) return refused("NOT_ALLOWED", "no-wallet", kNoWallet);
    if (in_flight) return refused("BUSY", "busy", "a request is already in flight");
    if (visible && activation) return send_by_tap();
    return refused("NOT_ALLOWED", "no-activation", "a request for the wallet needs a tap on the visible widget, one request per tap");
  }
  if (in_flight) return refused("BUSY", "busy", "a request is already in flight");
  if (visible && activation) return send_by_tap();
  // A hidden widget's request is held, not sent. It takes the single in-flight place already, so a
  // second one gets BUSY instead of overwriting held_text.
  if (ctx.background_query && !visible) {
    in_flight = true;
    held = true;
    held_id = id;
    held_text = std::move(text);
    return;
  }
  if (ctx.background_query && visible) {
    // A background request sent at 12000 ms makes one at 16000 fail and one at 17000 pass. The
    // time is noted at the send, whatever the answer. sent_by_tap stays false, so the answer opens
    // no window for wallet calls.
    if (!background_sent || now - background_sent_ms >= 5000) {
      background_sent_ms = now;
      background_sent = true;
      in_flight = true;
      send_request(id, text, false);
      return;
    }
    return refused("RATE_LIMITED", "rate-limited", "background requests at most once per 5 s");
  }
  refused("NOT_ALLOWED", "no-activation",
          "it needs a tap on the visible widget, one request per tap; this message allows no background requests (no "
          "background_query)");
}

// in_flight has been true since the request was held and stays so until its answer. The release
// counts as a background send and starts the 5 s wait afresh, but is not itself tested against it.
void WidgetEngine::release_held_request() {
  if (!held) return;
  held = false;
  background_sent = true;
  background_sent_ms = steady_s() * 1000.0;
  std::string text = std::move(held_text);
  held_text.clear();
  send_request(held_id, text, false);
}

void WidgetEngine::submit_wallet_call(std::int64_t id, std::string method, const WalletRequest& wallet_request) {
  const LaunchContext& ctx = config().context;
  const bool compat = config().policy == "compat";
  const bool activation = compat ? visible : holds_activation();
  const double now = steady_s() * 1000.0;
  auto refused = [&](std::string_view code, std::string_view reason, std::string_view message) {
    refuse(id, code, reason, "wallet." + method + " refused (" + std::string(reason) + "): " + std::string(message));
  };
  auto send = [&] {
    tap_answered = false;
    in_flight = true;
    sent_by_tap = true;
    send_wallet_call(id, encode_wallet_request(wallet_request));
  };
  if (!ctx.can_query) return refused("NOT_ALLOWED", "disabled", kDisabled);
  if (!ctx.wallet) return refused("NOT_ALLOWED", "no-wallet", kNoWallet);
  if (in_flight) return refused("BUSY", "busy", "a request or a wallet call is already in flight");
  // A fresh tap is used before the follow-up window is looked at.
  if (visible && activation) {
    if (!compat) spend_activation();
    return send();
  }
  // An answered call made by a tap allows one more without a tap: answered at 3000 ms, a call at
  // 13000 still goes and one at 13001 is refused. The send clears tap_answered, so the window
  // serves one call, and it sets sent_by_tap, so a good answer to that call opens a window in
  // turn.
  if (visible && tap_answered && now - tap_answered_ms <= 10000) return send();
  refused("NOT_ALLOWED", "no-activation",
          "it needs a tap on the visible widget, or the answer to a call made by a tap within 10 s; one call each");
}

void WidgetEngine::deliver_answer(std::int64_t id, bool wallet, const Reply& reply, bool no_host) {
  if (stopped) return;
  // Read before the reset below, since the answer's handling needs to know how the call was sent.
  const bool by_tap = sent_by_tap;
  // The place is freed before the answer is delivered, so that a script that sends its next
  // request from the answer's handler doesn't get BUSY.
  in_flight = false;
  held = false;
  sent_by_tap = false;
  if (no_host) {
    refuse(id, "NOT_ALLOWED", "unsupported",
           wallet ? "wallet call refused: the client handles no wallet calls (onWallet)"
                  : "request refused: the client handles no requests (onRequest)");
    return;
  }
  std::string answer;
  if (reply.kind == Reply::Kind::Failure) {
    answer = error_answer(id, failure_name(reply.failure_code, wallet), "");
  } else if (reply.answer &&
             (reply.answer->size() > 1024 || !valid_utf8(*reply.answer) ||
              reply.answer->find('\0') != std::string::npos)) {
    // The limit counts bytes, not characters. Like a failure, a rejected answer leaves
    // tap_answered unset and so opens no follow-up window.
    report_diagnostic("answer-rejected",
                      "the answer's result is not text of at most 1024 bytes (UTF-8, no NUL); the widget gets "
                      "INVALID_ANSWER");
    answer = error_answer(id, "INVALID_ANSWER", "");
  } else {
    if (by_tap) {
      tap_answered = true;
      tap_answered_ms = steady_s() * 1000.0;
    }
    JsonValue v = JsonValue::object();
    json_set_text(v, "type", "answer");
    json_set_number(v, "id", static_cast<double>(id));
    json_set_value(v, "result", reply.answer ? JsonValue(*reply.answer) : JsonValue());
    answer = json_to_string(v);
  }
  deliver_message("bridge", answer);
}

}  // namespace sandbox
