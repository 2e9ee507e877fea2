/*
 * Builds the frames that need more than a plain forward: a storage commit becomes one JSON object,
 * and a request first stores its callback in the state shared with EngineEnd, which answers it
 * later.
 */
#include "ends/forwarding_host.h"

#include <limits>

namespace ends {

void ForwardingHost::storage_commit(WidgetRuntimeState*, std::string_view scope, const sandbox::StringMap& entries) {
  sandbox::JsonValue items = sandbox::JsonValue::object();
  for (const auto& [key, value] : entries)
    items.as_object().push_back(sandbox::JsonEntry{key, sandbox::JsonValue(value)});
  sandbox::JsonValue commit = sandbox::JsonValue::object();
  sandbox::json_set_value(commit, scope == "local" ? "local" : "session", std::move(items));
  link_->storage_commit(sandbox::json_to_string(commit));
}

std::optional<std::int64_t> ForwardingHost::register_reply(ReplyFn reply) {
  {
    std::lock_guard<std::mutex> g(state_->lock);
    if (!state_->stopped && state_->request_counter < std::numeric_limits<std::int64_t>::max()) {
      // Incremented first, so ids begin at 1.
      const std::int64_t id = ++state_->request_counter;
      state_->replies[id] = std::move(reply);
      return id;
    }
  }
  // The reply was moved only on the path that returned an id, so it is still valid here.
  if (reply && *reply) (*reply)(Reply::unsupported());
  return std::nullopt;
}

void ForwardingHost::request_11(WidgetRuntimeState*, std::string_view text, bool flag, ReplyFn reply) {
  // Registered before the frame is written, so a quick answer finds its callback.
  if (auto id = register_reply(std::move(reply))) link_->request_79(*id, text, flag);
}

void ForwardingHost::request_12(WidgetRuntimeState*, std::string_view text, ReplyFn reply) {
  if (auto id = register_reply(std::move(reply))) link_->request_80(*id, text);
}

}  // namespace ends
