/*
 * Turns commit text from a widget's script into checked scopes, and preloaded string maps into one
 * JSON object, under a shared byte quota. Both paths collapse repeated keys through scope_of
 * before scope_size measures anything. A commit ends as ignored, refused with a message, or
 * accepted whole, and one bad scope refuses all of it. Nothing is kept between calls.
 */
#include "widget-sandbox/sdk_policy/storage_policy.h"

namespace sandbox {
namespace {

constexpr std::string_view kMalformedCommit =
    "a storage commit that is not { local?, session? } objects of strings within 4096 bytes each; the client keeps "
    "the previous content";

// A key given twice keeps its last value.
StorageScope scope_of(const StringMap& entries) {
  StorageScope scope;
  // Assignment through operator[] lets a later entry overwrite; insert or emplace would keep the
  // first.
  for (const auto& [key, value] : entries) scope[key] = value;
  return scope;
}

// The scope an inner object of a commit gives, when all its values are
// strings and it fits the quota.
std::optional<StorageScope> commit_scope(const JsonValue& value) {
  const std::optional<StringMap> entries = decode_string_map(value);
  if (!entries) return std::nullopt;
  StorageScope scope = scope_of(*entries);
  // A sum of exactly 4096 passes.
  if (scope_size(scope) > kStorageScopeQuota) return std::nullopt;
  return scope;
}

}  // namespace

std::uint64_t scope_size(const StorageScope& scope) {
  std::uint64_t size = 0;
  for (const auto& [key, value] : scope) size += key.size() + value.size();
  return size;
}

StorageCheck check_storage_commit(std::string_view text, bool preview) {
  // Tested before the size and the parse, so even unparsable preview text is ignored rather than
  // refused.
  if (preview) return StorageIgnored{};
  if (text.size() > kStorageCommitBound)
    return StorageRefused{"a commit of " + std::to_string(text.size()) + " bytes cannot be within the quota"};
  const std::optional<JsonValue> value = json_parse(text, kJsonDepthLimit);
  // Points into value, which therefore has to outlive the loop below.
  const JsonValue::Object* members = value ? value->if_object() : nullptr;
  if (members == nullptr) return StorageRefused{std::string(kMalformedCommit)};
  StorageCommit commit;
  for (const JsonEntry& e : *members) {
    std::optional<StorageScope>* slot = e.key == "local" ? &commit.local : e.key == "session" ? &commit.session : nullptr;
    if (slot == nullptr) return StorageRefused{std::string(kMalformedCommit)};
    *slot = commit_scope(e.value);  // a later scope of the same name replaces the earlier
    // Checked on every pass, so a malformed scope refuses the commit even if a valid one of the
    // same name follows.
    if (!*slot) return StorageRefused{std::string(kMalformedCommit)};
  }
  if (!commit.local && !commit.session) return StorageRefused{std::string(kMalformedCommit)};
  return commit;
}

JsonValue scope_to_json(const StorageScope& scope) {
  JsonValue::Object members;
  members.reserve(scope.size());
  for (const auto& [key, value] : scope) members.emplace_back(key, JsonValue(value));
  return JsonValue(std::move(members));
}

std::pair<JsonValue, bool> storage_preload_json(const StringMap& local, const StringMap& session) {
  const StorageScope local_scope = scope_of(local), session_scope = scope_of(session);
  // One scope over the quota empties both.
  if (scope_size(local_scope) > kStorageScopeQuota || scope_size(session_scope) > kStorageScopeQuota)
    return {JsonValue::object(), false};
  JsonValue out = JsonValue::object();
  json_set_value(out, "local", scope_to_json(local_scope));
  json_set_value(out, "session", scope_to_json(session_scope));
  return {std::move(out), true};
}

}  // namespace sandbox
