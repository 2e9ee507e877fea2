/*
 * Turns facts already read from the system into verdicts, making no system call itself. A verdict
 * is an empty string for a pass, otherwise the text of the first rule that failed, so the order of
 * the tests decides which reason is reported. The classified version drives both the policy table
 * and the breakaway rule for jobs. The AppContainer verdict ends by handing its raw attribute
 * bytes to a parser that checks each embedded pointer against the buffer before following it.
 */
#include "platform/lockdown/windows_checks.h"

#include <cstring>
#include <tuple>

#include "platform/lockdown/lockdown.h"

namespace platform {

WindowsVersion classify_windows_version(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
  WindowsVersion v;
  v.major = major;
  v.minor = minor;
  // Masking comes before any comparison, so bits above the low 16 cannot raise the level:
  // 0xF0004563 becomes 0x4563, which is 17763.
  v.build = static_cast<std::uint16_t>(build & 0xFFFF);
  const auto at_least = [&](std::uint32_t ma, std::uint32_t mi, std::uint32_t bu) {
    // Tuples compare left to right, so 10.0.0 ranks above 6.3.9600 because the major number
    // already decides.
    return std::tie(v.major, v.minor, v.build) >= std::make_tuple(ma, mi, static_cast<std::uint16_t>(bu));
  };
  v.supported = true;
  // The thresholds run from newest to oldest and the first match wins. Build 10.0.16299 misses
  // 17763 but reaches 15063, giving level 2; testing in the other order would stop every newer
  // system at a lower level.
  if (at_least(10, 0, 17763)) {
    v.level = 3;
  } else if (at_least(10, 0, 15063)) {
    v.level = 2;
  } else if (at_least(6, 2, 0)) {
    v.level = 1;
  } else if (at_least(6, 1, 7601)) {
    v.level = 0;
  } else {
    // The level stays 0 here, the same as for 6.1.7601, so callers need the supported flag to tell
    // the two apart.
    v.supported = false;
  }
  return v;
}

std::vector<MitigationPolicy> expected_mitigation_policies(const WindowsVersion& v) {
  std::vector<MitigationPolicy> table;
  // An empty table therefore means either an unsupported system or level 0.
  if (!v.supported || v.level == 0) return table;
  const auto at_least = [&](std::uint32_t ma, std::uint32_t mi, std::uint32_t bu) {
    return std::tie(v.major, v.minor, v.build) >= std::make_tuple(ma, mi, static_cast<std::uint16_t>(bu));
  };
  table.push_back({1, 4, 0x7, 0});  // address-space layout randomisation
  table.push_back({6, 4, 0x1, 0});  // extension points disabled
  // Each row is number, size, required bits, forbidden bits. Rows with a version test are left out
  // where it fails: 10.0.10240 yields policies 1, 6, 2, 4, 3 and 9, in that order.
  if (at_least(6, 3, 0)) table.push_back({2, 4, 0x1, 0x6});  // dynamic code prohibited
  table.push_back({4, 4, 0x1, 0});  // win32k system calls disallowed
  if (v.level == 3) table.push_back({13, 4, 0x1, 0x4});  // child processes forbidden
  if (at_least(10, 0, 10586)) table.push_back({8, 4, 0x1, 0});  // Microsoft-signed images only
  table.push_back({3, 4, 0x3, 0});  // strict handle checks
  if (at_least(10, 0, 10240)) table.push_back({9, 4, 0x1, 0});  // non-system fonts disabled
  if (at_least(10, 0, 14393)) table.push_back({10, 4, 0x4, 0});  // image loads prefer System32
  return table;
}

std::string mitigation_verdict(const MitigationPolicy& policy, std::uint32_t value) {
  // Every required bit must be set and no forbidden one; bits in neither mask are ignored. For
  // policy 2 (required 0x1, forbidden 0x6) the value 0x1 passes, while 0x3 fails on the extra 0x2.
  if ((value & policy.required) == policy.required && (value & policy.forbidden) == 0) return {};
  return "the mitigation policy " + std::to_string(policy.number) + " reads 0x" + LowerHex(value);
}

std::string job_verdict(std::uint32_t limit_flags, std::uint32_t active_processes, std::uint32_t ui_restrictions,
                        const WindowsVersion& version) {
  constexpr std::uint32_t kRequired = 0x2408, kBreakaway = 0x1800, kUi = 0xff;
  // The flags and the count are judged together: a count of 1 means nothing unless the flags that
  // put limits in force are present too.
  if ((limit_flags & kRequired) != kRequired || active_processes != 1) {
    return "the job's limits are 0x" + LowerHex(limit_flags) + " for " + std::to_string(active_processes) +
           " processes";
  }
  if ((ui_restrictions & kUi) != kUi) return "the job's UI restrictions are 0x" + LowerHex(ui_restrictions);
  // From 10.0.17763 on the child-process policy forbids new processes instead.
  if ((limit_flags & kBreakaway) != 0 && version.level != 3) {
    // Either breakaway bit is enough to fail. Flags 0x2c08 hold all of 0x2408 plus 0x800, so they
    // are refused at level 2 and accepted at level 3.
    return "the job's limits 0x" + LowerHex(limit_flags) + " allow breakaway";
  }
  return {};
}

namespace {

std::string token_reading_failure(std::uint32_t error) { return FormatApiFailure("GetTokenInformation", error); }

// Both halves matter: 0x10 passes, but 0x14 is also enabled and fails.
bool deny_only(std::uint32_t attributes) {
  constexpr std::uint32_t kEnabled = 0x4, kDenyOnly = 0x10;
  return (attributes & kDenyOnly) != 0 && (attributes & kEnabled) == 0;
}

}  // namespace

// Each error is tested before the value it belongs to. The fields of TokenFacts default to passing
// values, so a failed reading that left its field untouched would otherwise count as a pass.
std::string process_token_verdict(const TokenFacts& t) {
  if (t.type_error != 0) return token_reading_failure(t.type_error);
  if (!t.primary) return "the token is not a primary token";
  if (t.integrity_error != 0) return token_reading_failure(t.integrity_error);
  if (t.low_label_error != 0) return FormatApiFailure("CreateWellKnownSid", t.low_label_error);
  if (!t.integrity_low) return "the token's integrity 0x" + LowerHex(t.integrity_rid) + " is not Low";
  if (t.user_error != 0) return token_reading_failure(t.user_error);
  if (t.groups_error != 0) return token_reading_failure(t.groups_error);
  if (!deny_only(t.user_attributes)) return "the token's user is not deny-only";
  constexpr std::uint32_t kIntegrity = 0x20;
  for (std::uint32_t attributes : t.group_attributes) {
    // The integrity label appears among the token's groups without being deny-only, so it must be
    // skipped or it would fail the check below; its level has been judged above.
    if (attributes & kIntegrity) continue;
    if (!deny_only(attributes)) return "the token's group (0x" + LowerHex(attributes) + ") is not deny-only";
  }
  if (t.restricted_error != 0) return token_reading_failure(t.restricted_error);
  if (t.null_sid_error != 0) return FormatApiFailure("CreateWellKnownSid", t.null_sid_error);
  if (t.restricted_count != 1 || !t.restricted_first_is_null) return "the token's restricting SIDs are not exactly S-1-0-0";
  if (t.privileges_error != 0) return token_reading_failure(t.privileges_error);
  for (const TokenFacts::Privilege& p : t.privileges) {
    // Holding a privilege is enough to fail, since the record carries no enabled state. An empty
    // list passes.
    if (p.low != 23 || p.high != 0) return "the token keeps privilege " + std::to_string(p.low);
  }
  return {};
}

std::string app_container_verdict(const AppContainerFacts& c) {
  // The fourth reading counts only when it was made; otherwise its error and size are never looked
  // at.
  const int readings = c.attributes_read ? 4 : 3;
  for (int i = 0; i < readings; ++i)
    if (c.errors[i] != 0) return token_reading_failure(c.errors[i]);
  // The least size each reading needs, in the order of the errors array. All errors are tested
  // before any size, so a failed call is reported as such and not as truncation.
  constexpr std::uint32_t kLeast[4] = {4, 8, 4, 16};
  for (int i = 0; i < readings; ++i)
    if (c.sizes[i] < kLeast[i]) return "the token's AppContainer information is truncated";
  if (!c.is_container) return "the token is not an AppContainer token";
  if (!c.sid_is_helpers) return "the token's AppContainer SID is not the widget helper's";
  if (c.capabilities != 0) return "the token has " + std::to_string(c.capabilities) + " capabilities";
  if (!c.attributes_read) return {};
  return security_attributes_verdict(c.attributes, c.attributes_base);
}

namespace {

// Little-endian reads at an offset into the buffer; the caller checks the bounds.
template <typename T>
T load(std::span<const std::uint8_t> b, std::size_t at) {
  // Copying the bytes avoids a misaligned or wrongly typed access, as the span itself promises no
  // alignment.
  T v{};
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// The offset of [pointer, pointer + size) inside the buffer, aligned; none when outside.
std::optional<std::size_t> inside(std::span<const std::uint8_t> b, std::uint64_t base, std::uint64_t pointer,
                                  std::uint64_t size, std::uint64_t alignment) {
  // Alignment is tested on the address the system wrote, not on the offset. This test also keeps
  // the subtraction below from wrapping.
  if (pointer < base || pointer % alignment != 0) return std::nullopt;
  const std::uint64_t offset = pointer - base;
  // Comparing with the remaining space avoids an offset + size that could overflow. With 100
  // bytes, offset 96 and size 8, only 4 remain and the range is refused.
  if (offset > b.size() || size > b.size() - offset) return std::nullopt;
  return static_cast<std::size_t>(offset);
}

constexpr std::string_view kMalformed = "the token's security attributes are malformed";
constexpr std::string_view kNotLessPrivileged = "the token is not a less privileged AppContainer token";
constexpr std::size_t kAttributeSize = 40;

}  // namespace

std::string security_attributes_verdict(std::span<const std::uint8_t> b, std::uint64_t base) {
  if (b.size() < 16) return "the token's AppContainer information is truncated";
  // Header: version (16 bits), reserved, count (32 bits), pointer to the records.
  const auto version = load<std::uint16_t>(b, 0);
  if (version != 1) return "the token's security attributes version is " + std::to_string(version);
  const auto count = load<std::uint32_t>(b, 4);
  // Returns before the record pointer is examined, so an empty list may carry any pointer.
  if (count == 0) return std::string(kNotLessPrivileged);
  // The product is formed in 64 bits: 107374183 records need 4294967320 bytes, which would wrap to
  // 24 in 32 bits and pass as a tiny range. Once this succeeds, every fixed-offset load in the
  // loop is within bounds.
  const std::optional<std::size_t> records =
      inside(b, base, load<std::uint64_t>(b, 8), std::uint64_t{count} * kAttributeSize, 8);
  if (!records) return std::string(kMalformed);
  std::optional<std::size_t> found;
  // The loop runs on after a match so that a second attribute of the same name is noticed and
  // refused rather than ignored.
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = *records + i * kAttributeSize;
    // Name: byte length (16 bits), capacity, pointer; then the value's type,
    // flags, count and pointer.
    const auto name_bytes = load<std::uint16_t>(b, at);
    if (name_bytes % 2 != 0) return std::string(kMalformed);
    std::u16string name;
    // An empty name is never followed through its pointer; it simply fails the comparison.
    if (name_bytes >= 2) {
      const std::optional<std::size_t> text = inside(b, base, load<std::uint64_t>(b, at + 8), name_bytes, 2);
      if (!text) return std::string(kMalformed);
      name.resize(name_bytes / 2);
      std::memcpy(name.data(), b.data() + *text, name_bytes);
    }
    if (!equal_ignoring_case(name, u"WIN://NOALLAPPPKG")) continue;
    if (found) return std::string(kMalformed);
    found = at;
  }
  if (!found) return std::string(kNotLessPrivileged);
  const auto type = load<std::uint16_t>(b, *found + 16);
  if (type != 2) return "the token's WIN://NOALLAPPPKG type is " + std::to_string(type);
  const auto values = load<std::uint32_t>(b, *found + 24);
  if (values != 1) return "the token's WIN://NOALLAPPPKG has " + std::to_string(values) + " values";
  // With the count fixed at one, 8 bytes at the value pointer are all that has to lie inside the
  // buffer.
  const std::optional<std::size_t> value = inside(b, base, load<std::uint64_t>(b, *found + 32), 8, 8);
  if (!value) return std::string(kMalformed);
  const auto v = load<std::uint64_t>(b, *value);
  if (v != 1) return "the token's WIN://NOALLAPPPKG value is " + std::to_string(v);
  return {};
}

namespace {

char16_t upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // Covers the Latin-1 letters, such as 0xE9 to 0xC9. 0xF7 is the division sign and would turn
  // into the multiplication sign; 0xFF stays as it is because its capital lies outside Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

bool hex_digit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

}  // namespace

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Peels the name from the left: station, prefix, digits, dash, then the hex tail. The split is at
// the first backslash, so a second one ends up in the remainder and fails. The prefix is compared
// with case, while the hex digits may be of either case.
bool own_desktop_name(std::u16string_view name) {
  const std::size_t slash = name.find(u'\\');
  if (slash == std::u16string_view::npos || slash == 0) return false;
  std::u16string_view rest = name.substr(slash + 1);
  constexpr std::u16string_view kPrefix = u"QuillmarWidgetHelper-";
  if (rest.substr(0, kPrefix.size()) != kPrefix) return false;
  rest.remove_prefix(kPrefix.size());
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= u'0' && rest[digits] <= u'9') ++digits;
  // The length test must come before the index, since a name may end in its digits.
  if (digits == 0 || digits >= rest.size() || rest[digits] != u'-') return false;
  rest.remove_prefix(digits + 1);
  if (rest.size() != 32) return false;
  for (char16_t c : rest)
    if (!hex_digit(c)) return false;
  return true;
}

}  // namespace platform
