#include "widget-sandbox/bundle_stamp/bundle_stamp.h"

#include <map>

namespace sandbox {
namespace {

constexpr std::string_view kPrefix = "/* widget-sandbox ";
constexpr std::string_view kSuffix = " */";
constexpr std::string_view kReleaseSentence =
    "the bundles and the glue must come from one release (rebuild the bundles from the release that built this helper)";

// 1 to 6 ASCII digits, leading zeros allowed.
std::optional<std::uint32_t> stamp_number(const std::map<std::string_view, std::string_view>& keys,
                                          std::string_view key) {
  auto it = keys.find(key);
  if (it == keys.end() || it->second.empty() || it->second.size() > 6) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : it->second) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

std::optional<BundleStamp> read_stamp(std::string_view text) {
  const std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() < kPrefix.size() + kSuffix.size() || !line.starts_with(kPrefix) || !line.ends_with(kSuffix))
    return std::nullopt;
  std::string_view middle = line.substr(kPrefix.size(), line.size() - kPrefix.size() - kSuffix.size());
  std::map<std::string_view, std::string_view> keys;
  while (true) {
    const std::size_t space = middle.find(' ');
    const std::string_view token = middle.substr(0, space);
    const std::size_t eq = token.find('=');
    if (eq == std::string_view::npos || eq == 0) return std::nullopt;  // also an empty token
    keys[token.substr(0, eq)] = token.substr(eq + 1);
    if (space == std::string_view::npos) break;
    middle.remove_prefix(space + 1);
  }
  auto version = keys.find("version");
  if (version == keys.end() || version->second.empty()) return std::nullopt;
  auto protocol = stamp_number(keys, "protocol");
  auto profile = stamp_number(keys, "profile");
  auto sdk = stamp_number(keys, "sdk");
  if (!protocol || !profile || !sdk) return std::nullopt;
  return BundleStamp{std::string(version->second), *protocol, *profile, *sdk};
}

}  // namespace

const BundleStamp& glue_stamp() {
  static const BundleStamp stamp{"0.6.5", 1, 1, 1};
  return stamp;
}

std::string format_stamp(const BundleStamp& stamp) {
  return "widget-sandbox " + stamp.version + " (protocol " + std::to_string(stamp.protocol) + ", profile " +
         std::to_string(stamp.profile) + ", sdk " + std::to_string(stamp.sdk) + ")";
}

std::optional<std::string> check_bundle_stamp(std::string_view text, std::string_view name) {
  const BundleStamp& own = glue_stamp();
  const std::optional<BundleStamp> theirs = read_stamp(text);
  std::string message(name);
  if (!theirs) {
    message += " has no version stamp";
  } else {
    if (theirs->protocol == own.protocol && theirs->profile == own.profile && theirs->sdk == own.sdk)
      return std::nullopt;
    message += " is " + format_stamp(*theirs);
  }
  message += ", this glue is " + format_stamp(own) + ": ";
  message += kReleaseSentence;
  return message;
}

}  // namespace sandbox
