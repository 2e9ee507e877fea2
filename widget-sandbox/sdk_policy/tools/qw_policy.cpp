// qw_policy: answers one check of the widget runtime's policies per run, on
// one line of standard output (a test tool; never part of the helper).
//
//   qw_policy stamp NAME FILE          match, or the mismatch message
//   qw_policy budget Q W K L           commands on standard input, one a line:
//                                        charge MS AT, check KIND AT (allowed L /
//                                        refused RETRY), state AT (use U carry C
//                                        streak S, after the window is advanced)
//   qw_policy link METHOD URL          the normalised URL
//   qw_policy haptic JSON              {"kind":K[,"style":S]}
//   qw_policy copy TEXT | anchor JSON | short JSON | locale TEXT | chat TEXT
//   qw_policy viewer JSON              {"viewer":V,"refused":[...]}
//   qw_policy commit TEXT [preview]    ignored, refused: MESSAGE, or the commit
//   qw_policy preload JSON             the preload object and true or false
//   qw_policy wallet signData|sendTransaction JSON
//   qw_policy options JSON             0, 1 or 2
//   qw_policy network JSON             true|false network=N|- from=F|-
//
// A refused check prints "refused". Exit 0, or 2 for a command line (or
// budget command) it does not take.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "widget-sandbox/bundle_stamp/bundle_stamp.h"
#include "widget-sandbox/cpu_budget/cpu_budget.h"
#include "widget-sandbox/json/json.h"
#include "widget-sandbox/sdk_policy/sdk_checks.h"
#include "widget-sandbox/sdk_policy/storage_policy.h"
#include "widget-sandbox/sdk_policy/viewer_fields.h"
#include "widget-sandbox/sdk_policy/wallet_checks.h"
#include "widget-sandbox/stream/payloads.h"

namespace {

using namespace sandbox;

int usage(const std::string& why) {
  std::cerr << "qw_policy: " << why << "\n";
  return 2;
}

int answer(const std::string& line) {
  std::cout << line << "\n";
  return 0;
}

int answer_or_refused(const std::optional<std::string>& text) { return answer(text ? *text : "refused"); }

std::optional<double> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double n = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return n;
}

std::string num(double n) { return json_write_number(n); }

// The viewer as the launch record reads "context"."viewer".
std::optional<Viewer> launch_viewer(const JsonValue& viewer) {
  const std::string record = R"({"innerWidth":0,"innerHeight":0,"devicePixelRatio":1,"theme":"","context":{"viewer":)" +
                             json_to_string(viewer) + "}}";
  std::optional<LaunchConfig> config = decode_launch_config(record);
  if (!config) return std::nullopt;
  return config->context.viewer;
}

int run_budget(const std::vector<std::string>& args) {
  std::optional<double> q = number(args[0]), w = number(args[1]), k = number(args[2]), l = number(args[3]);
  if (!q || !w || !k || !l) return usage("budget takes four numbers");
  CpuBudget budget = make_cpu_budget(*q, *w, *k, *l);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::vector<std::string> parts{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (parts.empty()) continue;
    if (parts[0] == "charge" && parts.size() == 3) {
      auto ms = number(parts[1]), at = number(parts[2]);
      if (!ms || !at) return usage("charge MS AT takes two numbers");
      charge(budget, *ms, *at);
    } else if (parts[0] == "check" && parts.size() == 3) {
      auto at = number(parts[2]);
      if (!at) return usage("check KIND AT takes a number");
      const TaskAdmission a = check_task(budget, parts[1], *at);
      std::cout << (a.allowed ? "allowed " + num(a.task_limit_ms) : "refused " + num(a.retry_at_ms)) << "\n";
    } else if (parts[0] == "state" && parts.size() == 2) {
      auto at = number(parts[1]);
      if (!at) return usage("state AT takes a number");
      advance_window(budget, *at);
      std::cout << "use " << num(window_use(budget, *at)) << " carry " << num(budget.carry_ms) << " streak "
                << num(budget.streak_start) << "\n";
    } else {
      return usage("not a budget command: " + line);
    }
  }
  return 0;
}

int run(const std::string& command, const std::vector<std::string>& args) {
  auto want = [&](std::size_t n) { return args.size() == n; };
  if (command == "stamp" && want(2)) {
    std::ifstream file(args[1], std::ios::binary);
    if (!file) return usage("cannot read " + args[1]);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::optional<std::string> message = check_bundle_stamp(text, args[0]);
    return answer(message ? *message : "match");
  }
  if (command == "budget" && want(4)) return run_budget(args);
  if (command == "link" && want(2)) return answer_or_refused(check_link_url(args[0], args[1]));
  if (command == "copy" && want(1)) return answer_or_refused(check_copy_text(args[0]));
  if (command == "locale" && want(1)) return answer(check_locale(args[0]) ? args[0] : "refused");
  if (command == "chat" && want(1)) return answer(check_chat_type(args[0]) ? args[0] : "refused");
  if (command == "commit" && (want(1) || (want(2) && args[1] == "preview"))) {
    const StorageCheck check = check_storage_commit(args[0], want(2));
    if (std::holds_alternative<StorageIgnored>(check)) return answer("ignored");
    if (const auto* refused = std::get_if<StorageRefused>(&check)) return answer("refused: " + refused->message);
    const auto& commit = std::get<StorageCommit>(check);
    JsonValue out = JsonValue::object();
    if (commit.local) json_set_value(out, "local", scope_to_json(*commit.local));
    if (commit.session) json_set_value(out, "session", scope_to_json(*commit.session));
    return answer(json_to_string(out));
  }
  // Every other command takes JSON as its last argument.
  if (args.empty()) return usage("unknown command line");
  const std::optional<JsonValue> json = json_parse(args.back());
  if (!json) return usage("not JSON: " + args.back());
  if (command == "haptic" && want(1)) {
    const std::optional<HapticAction> action = check_haptic(*json);
    if (!action) return answer("refused");
    JsonValue out = JsonValue::object();
    json_set_text(out, "kind", action->kind);
    if (action->style) json_set_text(out, "style", *action->style);
    return answer(json_to_string(out));
  }
  if (command == "anchor" && want(1)) return answer_or_refused(check_resize_anchor(*json));
  if (command == "short" && want(1)) return answer_or_refused(check_short_text(*json));
  if (command == "viewer" && want(1)) {
    JsonValue out = JsonValue::object();
    ViewerCheck check;
    if (std::optional<Viewer> sent = launch_viewer(*json)) check = check_viewer(*sent);
    json_set_value(out, "viewer", check.viewer ? viewer_to_json(*check.viewer) : JsonValue());
    JsonValue refused = JsonValue::array();
    for (const std::string& field : check.refused) json_array_push(refused, JsonValue(field));
    json_set_value(out, "refused", std::move(refused));
    return answer(json_to_string(out));
  }
  if (command == "preload" && want(1)) {
    auto scope = [&](std::string_view key) {
      const JsonValue* v = json_object_get(*json, key);
      return v != nullptr ? decode_string_map(*v) : std::optional<StringMap>(StringMap{});
    };
    const std::optional<StringMap> local = scope("local"), session = scope("session");
    if (!json->is_object() || !local || !session) return usage("preload takes an object of two string maps");
    const auto [object, within] = storage_preload_json(*local, *session);
    return answer(json_to_string(object) + (within ? " true" : " false"));
  }
  if (command == "wallet" && want(2) && args[0] == "signData") {
    const std::optional<SignDataRequest> request = check_sign_data(*json);
    return answer(request ? encode_wallet_request(*request) : "refused");
  }
  if (command == "wallet" && want(2) && args[0] == "sendTransaction") {
    const std::optional<SendTransactionRequest> request = check_send_transaction(*json);
    return answer(request ? encode_wallet_request(*request) : "refused");
  }
  if (command == "options" && want(1)) return answer(std::to_string(request_options_wallet(*json)));
  if (command == "network" && want(1)) {
    std::optional<std::string> network, from;
    const bool ok = check_wallet_network_and_from(*json, network, from);
    return answer(std::string(ok ? "true" : "false") + " network=" + network.value_or("-") +
                  " from=" + from.value_or("-"));
  }
  return usage("unknown command line");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage("usage: qw_policy COMMAND ARGS... (see the tool's source header)");
  return run(argv[1], std::vector<std::string>(argv + 2, argv + argc));
}
