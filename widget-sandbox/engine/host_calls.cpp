// The method table behind `__host` and `__hostBinary`, and the SDK calls
// carried by the "bridge" method.
#include <cmath>
#include <vector>

#include "widget-sandbox/engine/widget_engine.h"
#include "widget-sandbox/sdk_policy/storage_policy.h"
#include "widget-sandbox/sdk_policy/viewer_fields.h"

namespace sandbox {

// Entries of the arrays that follow each `"cmds":[`, in one pass: the open
// command arrays are kept on a stack with the bracket depth they opened at, so
// nested arrays cost their length once rather than once per enclosing array.
// An array's entries are its commas at its own depth plus one when it holds
// anything; an array the text leaves open counts what it holds so far.
std::int64_t count_commands(std::string_view text) {
  // Example: "cmds":[1,2,[3,4]] counts 3. The two commas at the array's own depth plus one make
  // three, and the comma inside [3,4] lies one level deeper and is ignored.
  constexpr std::string_view kCmds = "\"cmds\":[";
  struct Open {
    // The depth is the one inside the array's bracket. The content flag tells [] from [x], as
    // neither has a comma.
    std::int64_t depth, commas;
    bool content;
  };
  std::vector<Open> open;
  std::int64_t total = 0, depth = 0;
  const auto close = [&total](const Open& a) {
    if (a.content || a.commas > 0) total += a.commas + 1;
  };
  // True only directly inside the innermost open command array, not inside objects or arrays
  // nested in it.
  const auto at_top = [&open, &depth]() { return !open.empty() && open.back().depth == depth; };
  // Scanning starts at the first match, so depth is relative to that point and text without
  // commands costs a single search.
  std::size_t i = text.find(kCmds);
  if (i == std::string_view::npos) return 0;
  while (i < text.size()) {
    const char c = text[i];
    // Blanks are not content, so an array holding only spaces still counts as empty.
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
      ++i;
      continue;
    }
    if (c == '"') {
      if (at_top()) open.back().content = true;
      // A key "cmds" (its opening quote possibly escaped inside an earlier
      // text) followed by `:[` opens a command array.
      const std::size_t from = i;
      // Strings are skipped whole so that brackets and commas in them don't count. A backslash
      // steps over two characters, which can carry i past the end; the size test below covers
      // that.
      ++i;
      while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      // Here i is at the closing quote and i - 5 is where the opening quote of "cmds" would be.
      // The from + 5 test keeps the match from starting before this string.
      if (i < text.size() && i >= from + 5 && text.compare(i - 5, kCmds.size(), kCmds) == 0) {
        depth += 1;
        open.push_back(Open{depth, 0, false});
        // Steps over the closing quote, the colon and the bracket. That bracket has already been
        // counted in depth, so the loop must not see it again.
        i += 3;
        continue;
      }
      ++i;
      continue;
    }
    if (c == '[' || c == '{') {
      // The bracket is content of the enclosing array, so it is noted before the depth grows past
      // that array.
      if (at_top()) open.back().content = true;
      ++depth;
    } else if (c == ']' || c == '}') {
      // The array is closed before the depth drops, because at_top compares against the depth
      // inside it.
      if (at_top()) {
        close(open.back());
        open.pop_back();
      }
      // Depth may go below zero, since brackets opened before the first match were never counted:
      // in {"cmds":[1]} the last brace takes it to -1. Only equality with a stored depth matters,
      // so later arrays still count correctly.
      --depth;
    } else if (at_top()) {
      if (c == ',') {
        ++open.back().commas;
      } else {
        open.back().content = true;
      }
    }
    ++i;
  }
  for (const Open& a : open) close(a);
  return total;
}

namespace {

// The renderer's time to read, check, apply and lay out a batch grows with
// its text as well as with its operations and commands: 0.1 ms per 1,000
// bytes (one op carrying a 1 MB text or attribute costs the renderer 60 to
// 180 ms), so that a widget that floods the renderer with long values
// spends its own main-thread quota.
constexpr double kOpsMsPerByte = 0.0001;

// The result of methods that give the script no value back.
HostReturn nothing() { return HostReturn{}; }

// The methods whose argument is refused past a size before anything reads it.
// Listener and prevented-key lists name a few event types per node; an
// animation request holds a few animations (the renderer takes at most 64
// keyframes of 64 values each). Past these a flood of them would keep the
// validator and the renderer busy for seconds.
constexpr std::pair<std::string_view, std::size_t> kArgumentCaps[] = {
    {"stat", 65536}, {"intl", 65536},  {"timer", 65536},  {"bridge", 131840},
    {"listen", 65536}, {"pd", 65536}, {"anim", 262144}};

// For 70000 bytes to "timer" the text reads "arguments too long: 70000 bytes of JSON, at most
// 65536 (timer)".
HostReturn too_long(std::string_view argument, std::size_t cap, std::string_view method) {
  return HostReturn{5,
                    "arguments too long: " + std::to_string(argument.size()) + " bytes of JSON, at most " +
                        std::to_string(cap) + " (" + std::string(method) + ")",
                    0, std::nullopt};
}

// A missing key, a value that is not a number, NaN and infinity all read as 0; larger values are
// saturated to 32 bits.
std::int32_t stat_number(const JsonValue& object, std::string_view key) {
  const JsonValue* v = json_object_get(object, key);
  if (v == nullptr || !v->is_number() || !std::isfinite(v->as_number())) return 0;
  return saturate_i32(v->as_number());
}

// Matches don't overlap. Quotes within a JSON text value are escaped, so a widget's text that
// spells out "op": is not taken for an operation.
std::int64_t count_occurrences(std::string_view text, std::string_view needle) {
  std::int64_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// Splits at the first colon only: "warn:a:b" gives "warn" and "a:b". Without a colon the whole
// argument is the kind and the message is empty. Both views point into the argument.
std::pair<std::string_view, std::string_view> split_kind(std::string_view argument) {
  const std::size_t colon = argument.find(':');
  if (colon == std::string_view::npos) return {argument, std::string_view()};
  return {argument.substr(0, colon), argument.substr(colon + 1)};
}

StringMap scope_entries(const StorageScope& scope) {
  StringMap entries;
  for (const auto& [k, v] : scope) entries.emplace_back(k, v);
  return entries;
}

}  // namespace

// The pending bytes are handed over once. A moved-from optional still holds a value, so without
// the reset a second call would return a hollow result instead of the empty one.
HostReturn WidgetEngine::host_binary() {
  if (stopped || !pending_bytes) return HostReturn{1, {}, 0, std::nullopt};
  HostReturn r{4, std::move(*pending_bytes), 0, std::nullopt};
  pending_bytes.reset();
  return r;
}

// Brings the running task's CPU deadline forward by the time the validator spent: a deadline at
// 12.0 s with 0.3 s spent becomes 11.7 s. While the sandbox bundle is evaluated the deadline is
// infinite and stays so.
void WidgetEngine::count_validator_time() {
  const double seconds = shared->take_validator_seconds();
  if (!(seconds > 0) || !context) return;
  kelvo::ExclusiveBorrow borrow(context->control().run_flag);
  watchdog().cpu_deadline -= seconds;
}

HostReturn WidgetEngine::host_call(std::string_view method, std::string_view argument) {
  // A stopped widget gets an empty result for every method, and nothing reaches the host.
  if (stopped) return nothing();
  // The size is tested before the argument is parsed or forwarded. An argument of exactly the cap
  // passes, and methods not in the table, "ops" among them, have no cap here.
  for (const auto& [capped, cap] : kArgumentCaps)
    if (method == capped && argument.size() > cap) return too_long(argument, cap, method);
  // The script thread waits while the validator checks a request: the
  // validator's time counts against the task's CPU limit, as its own does.
  struct ValidatorTime {
    // The destructor runs on whichever return is taken below, so no branch has to remember to
    // count the validator's time.
    WidgetEngine& engine;
    ~ValidatorTime() { engine.count_validator_time(); }
  } counted{*this};
  // There may be no host. Each branch tests for it, and what would have gone to it is dropped
  // while the engine's own counters still move.
  auto h = host();
  if (method == "pd") {
    if (h) h->prevent_default(owner, argument);
  } else if (method == "ops") {
    const std::int64_t ops = count_occurrences(argument, "\"op\":");
    const std::int64_t commands = count_commands(argument);
    // The sum is made in double and then saturated, so the total stops at the 32-bit limit instead
    // of wrapping.
    ops_total = saturate_i32(static_cast<double>(ops_total) + static_cast<double>(ops));
    // Example: 10 operations, 100 commands and 50,000 bytes cost 0.25 + 0.2 + 5 = 5.45 ms. The
    // estimate is added before the batch is forwarded, and also when there is no host.
    ops_ms += static_cast<double>(ops) * 0.025 + static_cast<double>(commands) * 0.002 +
              static_cast<double>(argument.size()) * kOpsMsPerByte;
    if (h) h->ops(owner, argument);
  } else if (method == "log") {
    auto [kind, message] = split_kind(argument);
    if (h) h->log(owner, kind, cut_bytes(message, 4000));
  } else if (method == "now") {
    // Milliseconds rounded down to a tenth: 1.23456 s becomes 1234.5.
    return HostReturn{3, {}, std::floor(steady_s() * 1000.0 * 10.0) / 10.0, std::nullopt};
  } else if (method == "raf") {
    if (visible) {
      if (h) h->request_frame();
    } else {
      // A hidden widget gets no frame request; the wish is only noted in the engine.
      frame_wanted = true;
    }
  } else if (method == "diag") {
    auto [kind, message] = split_kind(argument);
    if (h) h->diagnostic(owner, cut_bytes(kind, 64), cut_bytes(message, 4000));
  } else if (method == "stat") {
    std::optional<JsonValue> parsed = parse_json_text(argument);
    // Text that is not a JSON object leaves both counters as they were, but an object without a
    // key sets that counter to 0.
    if (parsed && parsed->is_object()) {
      cache_hits = stat_number(*parsed, "cacheHits");
      cache_misses = stat_number(*parsed, "missed");
    }
  } else if (method == "intl") {
    std::optional<JsonValue> parsed = parse_json_text(argument);
    // Bad JSON or an engine without a request function answers with empty text rather than an
    // error.
    if (!parsed || !parsed->is_object() || !request) return HostReturn{2, {}, 0, std::nullopt};
    return HostReturn{2, request(*parsed), 0, std::nullopt};
  } else if (method == "query") {
    return HostReturn{2, layout_query(argument), 0, std::nullopt};
  } else if (method == "timer") {
    arm_timer(argument);
  } else if (method == "clearTimer") {
    std::size_t rest = 0;
    const std::int32_t id = lenient_decimal(argument, &rest);
    bool digits = false;
    // Demands at least one digit and no characters left over, so "12x" is ignored. Without the
    // digit test an empty argument would pass, since zero characters read equals its length.
    for (std::size_t i = 0; i < rest; ++i) digits = digits || (argument[i] >= '0' && argument[i] <= '9');
    if (digits && rest == argument.size()) clear_timer(id);
  } else if (method == "random") {
    // The count is held between 0 and 65536 before the buffer is allocated. A count of 0 skips the
    // platform call and returns "[]".
    const std::int32_t n = std::clamp<std::int32_t>(lenient_decimal(argument), 0, 65536);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    if (n > 0) shared->platform->random(bytes.data(), bytes.size());
    std::string text = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i > 0) text += ',';
      text += std::to_string(bytes[i]);
    }
    text += ']';
    return HostReturn{2, std::move(text), 0, std::nullopt};
  } else if (method == "listen") {
    if (h) h->listen(owner, argument);
  } else if (method == "anim") {
    if (h) h->anim(owner, argument);
  } else if (method == "storage") {
    StorageCheck checked = check_storage_commit(argument, config().context.preview);
    // A refused commit only produces a report. In an accepted one the scopes are independent: one
    // that is absent is not sent, so it is not mistaken for an emptied one.
    if (auto* refused = std::get_if<StorageRefused>(&checked)) {
      report_storage_rejected(refused->message);
    } else if (auto* commit = std::get_if<StorageCommit>(&checked)) {
      if (h && commit->local) h->storage_commit(owner, "local", scope_entries(*commit->local));
      if (h && commit->session) h->storage_commit(owner, "session", scope_entries(*commit->session));
    }
  } else if (method == "bridge") {
    bridge_call(argument);
  }
  // An unknown method ends here too, without an error to the script.
  return nothing();
}

namespace {

// A whole number from 1 to 2147483647.
std::optional<std::int64_t> call_id(const JsonValue& v) {
  if (!v.is_number()) return std::nullopt;
  const double x = v.as_number();
  // The comparison is negated so that NaN is refused as well; 1.5 fails the trunc test and
  // 2147483648 the range.
  if (!(x >= 1 && x <= 2147483647.0) || std::trunc(x) != x) return std::nullopt;
  return static_cast<std::int64_t>(x);
}

// Lives as long as the program, because bridge_call keeps a pointer to it when a call has no
// argument list.
const JsonValue kNoArguments = JsonValue::array();

}  // namespace

// Accepts [name] or [name, [arguments]]. The call goes through shape, argument checks, the preview
// gate and the activation rule in that order, and each step may end it. Nothing is returned to the
// script from here.
void WidgetEngine::bridge_call(std::string_view text) {
  std::optional<JsonValue> parsed = parse_json_text(text);
  // This copy serves the diagnostics only and is cut to 64 bytes; a first entry that is not a
  // string appears as JSON. The comparisons below use the uncut string.
  std::string name = "undefined";
  const JsonValue* args = nullptr;
  bool shaped = false;
  if (parsed && parsed->is_array() && !parsed->as_array().empty()) {
    const JsonValue& first = parsed->as_array()[0];
    name = first.is_string() ? std::string(cut_bytes(first.as_string(), 64))
                             : std::string(cut_bytes(json_to_string(first), 64));
    if (parsed->as_array().size() == 2 && first.is_string() && parsed->as_array()[1].is_array()) {
      args = &parsed->as_array()[1];
      shaped = true;
    } else if (parsed->as_array().size() == 1 && first.is_string()) {
      args = &kNoArguments;
      shaped = true;
    }
  }
  auto reject = [&] {
    // At most 20 such reports per engine, counted only while there is a host; later malformed
    // calls are dropped silently.
    if (host() && bridge_rejected_count < 20) {
      ++bridge_rejected_count;
      report_diagnostic("bridge-rejected", name + ": unknown method or malformed arguments");
    }
  };
  if (!shaped) return reject();
  // Both references point into parsed, which must stay unmoved and unchanged until the function
  // ends.
  const std::string& method = parsed->as_array()[0].as_string();
  const JsonValue::Array& a = args->as_array();
  const bool preview = config().context.preview;

  // The checked call.
  std::optional<HapticAction> haptic;
  // Every method's arguments are checked before the first effect, so a malformed call does nothing
  // but report, in a preview too.
  std::optional<std::string> text_arg;
  std::optional<std::int64_t> id;
  bool wallet_flag = false;
  std::optional<WalletRequest> wallet_request;
  if (method == "ready") {
    if (!a.empty()) return reject();
  } else if (method == "haptic") {
    haptic = check_haptic(*args);
    if (!haptic) return reject();
  } else if (method == "openLink" || method == "openQuillmarLink") {
    if (a.size() != 1 || !a[0].is_string()) return reject();
    text_arg = check_link_url(method, a[0].as_string());
    if (!text_arg) return reject();
  } else if (method == "copyText") {
    if (a.size() != 1 || !a[0].is_string()) return reject();
    text_arg = check_copy_text(a[0].as_string());
    if (!text_arg) return reject();
  } else if (method == "watchPublicData") {
    if (a.size() != 1 || !a[0].is_bool()) return reject();
  } else if (method == "setResizeAnchor") {
    if (a.size() != 1) return reject();
    text_arg = check_resize_anchor(a[0]);
    if (!text_arg) return reject();
  } else if (method == "request") {
    if (a.size() != 2 && a.size() != 3) return reject();
    id = call_id(a[0]);
    text_arg = check_short_text(a[1]);
    if (!id || !text_arg) return reject();
    // The optional third argument is either the wallet flag itself or an options object; any other
    // type rejects the call, and so does an object for which the options check answers 2.
    if (a.size() == 3) {
      if (a[2].is_bool()) {
        wallet_flag = a[2].as_bool();
      } else if (a[2].is_object()) {
        const int w = request_options_wallet(a[2]);
        if (w == 2) return reject();
        wallet_flag = w == 1;
      } else {
        return reject();
      }
    }
  } else if (method == "wallet") {
    if (a.size() != 4 || !a[1].is_string()) return reject();
    id = call_id(a[0]);
    text_arg = check_short_text(a[3]);
    if (!id || !text_arg) return reject();
    if (a[1].as_string() == "signData") {
      if (auto r = check_sign_data(a[2])) wallet_request = WalletRequest(std::move(*r));
    } else if (a[1].as_string() == "sendTransaction") {
      if (auto r = check_send_transaction(a[2])) wallet_request = WalletRequest(std::move(*r));
    }
    // Also catches a method other than the two above, since wallet_request is then still empty.
    if (!wallet_request) return reject();
  } else {
    return reject();
  }

  // The anchor and "ready" still work in a preview. This comes after the checks, so a malformed
  // call is reported as rejected and not as blocked.
  if (preview && method != "setResizeAnchor" && method != "ready") {
    if (host() && preview_blocked_count < 20) {
      ++preview_blocked_count;
      report_diagnostic("preview-blocked", name + " ignored: a preview (an inline result not sent yet) takes no actions");
    }
    // These two calls carry an id, so they get a refusal under it instead of silence. The id is
    // set because the checks above have passed.
    if (method == "request" || method == "wallet") refuse(*id, "NOT_ALLOWED", "preview", std::string());
    return;
  }
  auto h = host();
  if (method == "setResizeAnchor") {
    if (h) h->text_8(owner, *text_arg);
    return;
  }
  if (method == "watchPublicData") {
    if (h) h->flag_9(owner, a[0].as_bool());
    return;
  }
  if (method == "request") return submit_request(*id, std::move(*text_arg), wallet_flag);
  if (method == "wallet") return submit_wallet_call(*id, a[1].as_string(), *wallet_request);
  if (method == "copyText" || method == "openLink" || method == "openQuillmarLink") {
    // Under any policy but compat these three calls need an activation and use it up, so a second
    // one in the same tap is blocked. Blocked calls are reported up to 20 times.
    if (config().policy != "compat") {
      if (!holds_activation()) {
        if (h && activation_blocked_count < 20) {
          ++activation_blocked_count;
          report_diagnostic("activation-blocked",
                            name +
                                " ignored: it needs a tap on the visible widget and runs in that tap's handler, one "
                                "call per tap (called from the " +
                                current_kind + " task)");
        }
        return;
      }
      spend_activation();
    }
  }
  if (method == "copyText") {
    if (h) h->text_13(owner, *text_arg);
    return;
  }
  if (haptic) {
    // The limiter decides whether a drop is worth a report. An allowed haptic goes on to the
    // common forwarding below.
    const HapticVerdict verdict = haptic_allowed(haptics, visible, steady_s() * 1000.0);
    if (verdict != HapticVerdict::Allowed) {
      if (verdict == HapticVerdict::DroppedAndReport)
        report_diagnostic("haptic-limit", visible ? "haptics over 5 per burst or 10 per second, or outside a touch "
                                                    "after a 1 s series, are dropped"
                                                  : "haptics of a hidden widget are dropped");
      return;
    }
  }
  // Only "ready", "haptic", "openLink" and "openQuillmarLink" get this far; the other methods have
  // returned above.
  if (h) {
    h->record_7(owner, OpaqueRecord{});
    // A call of just [name] is forwarded with the text "null", while [name, []] is forwarded with
    // "[]".
    h->texts_14(owner, method, parsed->as_array().size() > 1 ? json_to_string(*args) : std::string("null"));
  }
}

}  // namespace sandbox
