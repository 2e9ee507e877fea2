// The policy on a widget's two small stores, "local" and "session": the shape
// and the 4096-byte quota a commit from the script must meet, and the check of
// the content the client preloads at opening.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "widget-sandbox/json/json.h"
#include "widget-sandbox/stream/payloads.h"

namespace sandbox {

// Keys in byte order, one entry per key.
using StorageScope = std::map<std::string, std::string>;

inline constexpr std::uint64_t kStorageScopeQuota = 4096;
// The longest commit text that is parsed at all.
inline constexpr std::size_t kStorageCommitBound = 98'368;

// The bytes of every key plus the bytes of every value.
std::uint64_t scope_size(const StorageScope& scope);

// A valid commit: at least one scope present.
struct StorageCommit {
  std::optional<StorageScope> local, session;
};
// A commit from a preview widget: dropped without a report.
struct StorageIgnored {};
// A commit the client must not see; the message is for the storage report.
struct StorageRefused {
  std::string message;
};
using StorageCheck = std::variant<StorageIgnored, StorageRefused, StorageCommit>;

// Checks the text the script hands the "storage" host method; handing the
// scopes to the host and reporting a refusal are the caller's.
StorageCheck check_storage_commit(std::string_view text, bool preview);
// One string member per entry, in key order.
JsonValue scope_to_json(const StorageScope& scope);
// {"local":{...},"session":{...}} and true when both scopes are within the
// quota (a key given twice keeps its last value); else {} and false.
std::pair<JsonValue, bool> storage_preload_json(const StringMap& local, const StringMap& session);

}  // namespace sandbox
