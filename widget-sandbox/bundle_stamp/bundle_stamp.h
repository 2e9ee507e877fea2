// The version stamp on the first line of every script bundle: the helper
// evaluates a bundle only when its protocol, profile and SDK numbers are the
// glue's own, so that bundles and glue always come from one release.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sandbox {

struct BundleStamp {
  std::string version;  // shown in messages, never compared
  std::uint32_t protocol = 0, profile = 0, sdk = 0;
};

// The glue's own stamp: version "0.6.5", protocol 1, profile 1, sdk 1.
const BundleStamp& glue_stamp();
// "widget-sandbox 0.6.5 (protocol 1, profile 1, sdk 1)".
std::string format_stamp(const BundleStamp& stamp);
// None when the first line carries a stamp whose protocol, profile and sdk are
// the glue's; else the message naming the bundle, both stamps and the fix.
std::optional<std::string> check_bundle_stamp(std::string_view text, std::string_view name);

}  // namespace sandbox
