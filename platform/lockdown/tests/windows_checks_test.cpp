/*
 * Checks the rules for Windows on plain values, with no live reading of a process. Version numbers
 * are first classified, and the result selects the expected mitigation policies and the breakaway
 * rule for jobs. Token and container facts start from defaults that pass, a case spoils them, and
 * the verdict is empty or the text of the first failure. Security attributes are parsed from a
 * byte buffer built here, whose inner pointers count from a chosen base address.
 */
#include "platform/lockdown/windows_checks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform {
namespace {

// The build decides within a version: for 6.1, 7600 is refused and 7601 accepted; for 10.0, 15063
// has level 2 and 17763 level 3. A high build does not make up for an old major, as 5.2 with 60000
// shows.
TEST(WindowsVersion, Levels) {
  struct Case {
    std::uint32_t major, minor, build;
    bool supported;
    int level;
  } cases[] = {
      {6, 1, 7600, false, 0}, {6, 1, 7601, true, 0},   {6, 2, 9200, true, 1},    {6, 3, 9600, true, 1},
      {10, 0, 14393, true, 1}, {10, 0, 15063, true, 2}, {10, 0, 17134, true, 2}, {10, 0, 17763, true, 3},
      {10, 0, 22000, true, 3}, {5, 2, 60000, false, 0},
      // Only the low 16 bits of the build count: 0xF0001DB1 is build 7601.
      {6, 1, 0xF0001DB1, true, 0},
  };
  for (const Case& c : cases) {
    const WindowsVersion v = classify_windows_version(c.major, c.minor, c.build);
    EXPECT_EQ(v.supported, c.supported) << c.major << '.' << c.minor << '.' << c.build;
    if (c.supported) {
      EXPECT_EQ(v.level, c.level) << c.major << '.' << c.minor << '.' << c.build;
    }
  }
}

// Keeps the order of the table, so the comparisons below fix the order as well as the membership.
std::vector<std::uint32_t> policy_numbers(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
  std::vector<std::uint32_t> numbers;
  for (const MitigationPolicy& p : expected_mitigation_policies(classify_windows_version(major, minor, build)))
    numbers.push_back(p.number);
  return numbers;
}

TEST(MitigationPolicies, TableFollowsTheVersion) {
  EXPECT_TRUE(policy_numbers(6, 1, 7601).empty());
  // The order is not numeric, and later versions insert entries in place: 6.3 puts 2 after 6,
  // build 14393 puts 8 before 3 and 9 and 10 after it, and 17763 puts 13 after 4.
  EXPECT_EQ(policy_numbers(6, 2, 9200), (std::vector<std::uint32_t>{1, 6, 4, 3}));
  EXPECT_EQ(policy_numbers(6, 3, 9600), (std::vector<std::uint32_t>{1, 6, 2, 4, 3}));
  EXPECT_EQ(policy_numbers(10, 0, 14393), (std::vector<std::uint32_t>{1, 6, 2, 4, 8, 3, 9, 10}));
  EXPECT_EQ(policy_numbers(10, 0, 17763), (std::vector<std::uint32_t>{1, 6, 2, 4, 13, 8, 3, 9, 10}));
}

TEST(MitigationPolicies, RequiredAndForbiddenBits) {
  // The last two numbers are masks: all bits of the first must be set and none of the second. 0x3
  // lacks bit 0x4 of 0x7, so aslr fails; for dynamic_code the same 0x3 has the required 0x1 but
  // also 0x2, which lies in the forbidden 0x6.
  const MitigationPolicy aslr{1, 4, 0x7, 0}, dynamic_code{2, 4, 0x1, 0x6};
  EXPECT_EQ(mitigation_verdict(aslr, 0x7), "");
  EXPECT_EQ(mitigation_verdict(aslr, 0x3), "the mitigation policy 1 reads 0x3");
  EXPECT_EQ(mitigation_verdict(dynamic_code, 0x1), "");
  EXPECT_EQ(mitigation_verdict(dynamic_code, 0x3), "the mitigation policy 2 reads 0x3");
}

TEST(ProcessToken, ARestrictedLowTokenPasses) {
  TokenFacts token;
  token.group_attributes = {0x10, 0x60, 0x10};     // deny-only groups and the integrity label
  token.privileges = {{23, 0}};                    // change notify, whatever its attributes
  EXPECT_EQ(process_token_verdict(token), "");
  token.privileges.clear();
  EXPECT_EQ(process_token_verdict(token), "");
}

TEST(ProcessToken, EachPropertyGivesItsReason) {
  // For the user, 0x14 contains the deny-only bit 0x10 and is still refused for the extra bit.
  // Privilege 23 passes above with attributes 0, yet {23, 1} is refused.
  struct Case {
    void (*change)(TokenFacts&);
    const char* reason;
  } cases[] = {
      {[](TokenFacts& t) { t.primary = false; }, "the token is not a primary token"},
      {[](TokenFacts& t) { t.type_error = 5; }, "GetTokenInformation failed: error 5"},
      {[](TokenFacts& t) { t.integrity_low = false; t.integrity_rid = 0x2000; }, "the token's integrity 0x2000 is not Low"},
      {[](TokenFacts& t) { t.low_label_error = 87; }, "CreateWellKnownSid failed: error 87"},
      {[](TokenFacts& t) { t.user_attributes = 0; }, "the token's user is not deny-only"},
      {[](TokenFacts& t) { t.user_attributes = 0x14; }, "the token's user is not deny-only"},
      {[](TokenFacts& t) { t.groups_error = 122; }, "GetTokenInformation failed: error 122"},
      {[](TokenFacts& t) { t.group_attributes = {0x10, 0x7}; }, "the token's group (0x7) is not deny-only"},
      {[](TokenFacts& t) { t.restricted_count = 2; }, "the token's restricting SIDs are not exactly S-1-0-0"},
      {[](TokenFacts& t) { t.restricted_first_is_null = false; }, "the token's restricting SIDs are not exactly S-1-0-0"},
      {[](TokenFacts& t) { t.privileges = {{23, 0}, {20, 0}}; }, "the token keeps privilege 20"},
      {[](TokenFacts& t) { t.privileges = {{23, 1}}; }, "the token keeps privilege 23"},
      // The first failing check decides: a failed later reading is not reported.
      {[](TokenFacts& t) { t.primary = false; t.privileges_error = 5; }, "the token is not a primary token"},
  };
  for (const Case& c : cases) {
    TokenFacts token;
    c.change(token);
    EXPECT_EQ(process_token_verdict(token), c.reason);
  }
}

TEST(AppContainer, ReadingsSidCapabilitiesAndTheMark) {
  AppContainerFacts windows81;
  EXPECT_EQ(app_container_verdict(windows81), "");  // no security attributes below 10.0.15063
  struct Case {
    void (*change)(AppContainerFacts&);
    const char* reason;
  } cases[] = {
      {[](AppContainerFacts& c) { c.errors[1] = 5; }, "GetTokenInformation failed: error 5"},
      {[](AppContainerFacts& c) { c.sizes[0] = 2; }, "the token's AppContainer information is truncated"},
      {[](AppContainerFacts& c) { c.is_container = false; }, "the token is not an AppContainer token"},
      {[](AppContainerFacts& c) { c.sid_is_helpers = false; }, "the token's AppContainer SID is not the widget helper's"},
      {[](AppContainerFacts& c) { c.capabilities = 3; }, "the token has 3 capabilities"},
  };
  for (const Case& c : cases) {
    AppContainerFacts container;
    c.change(container);
    EXPECT_EQ(app_container_verdict(container), c.reason);
  }
  // From 10.0.15063 on the security attributes are read and must carry the mark.
  AppContainerFacts windows10;
  windows10.attributes_read = true;
  windows10.errors[3] = 8;
  EXPECT_EQ(app_container_verdict(windows10), "GetTokenInformation failed: error 8");
}

TEST(Job, Verdicts) {
  const WindowsVersion v17134 = classify_windows_version(10, 0, 17134), v17763 = classify_windows_version(10, 0, 17763);
  // 0x2408 is 0x2000, 0x400 and 0x8 together; 0x2008 lacks 0x400. UI restrictions need all of 0xff
  // but may have more, so 0x1ff passes and 0x7f, without 0x80, fails. 0x3408 adds 0x1000, which is
  // refused for build 17134 (level 2) and accepted for 17763 (level 3).
  EXPECT_EQ(job_verdict(0x2408, 1, 0xff, v17134), "");
  EXPECT_EQ(job_verdict(0x2408, 2, 0xff, v17134), "the job's limits are 0x2408 for 2 processes");
  EXPECT_EQ(job_verdict(0x2008, 1, 0xff, v17134), "the job's limits are 0x2008 for 1 processes");
  EXPECT_EQ(job_verdict(0x2408, 1, 0x7f, v17134), "the job's UI restrictions are 0x7f");
  EXPECT_EQ(job_verdict(0x2408, 1, 0x1ff, v17134), "");
  EXPECT_EQ(job_verdict(0x3408, 1, 0xff, v17134), "the job's limits 0x3408 allow breakaway");
  EXPECT_EQ(job_verdict(0x3408, 1, 0xff, v17763), "");
}

// A TokenSecurityAttributes buffer laid out as the system lays it out, placed
// at a chosen address.
struct Attributes {
  // The address the buffer pretends to lie at. Inner pointers are kBase plus an offset, so a
  // reader has to subtract the base rather than follow them.
  static constexpr std::uint64_t kBase = 0x10000;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(256, 0);
  template <typename T>
  void put(std::size_t at, T v) {
    std::memcpy(bytes.data() + at, &v, sizeof v);
  }
  // One attribute record at 16 whose name is at 112 and value at 200.
  Attributes(const std::u16string& name = u"win://NoAllAppPkg", std::uint16_t type = 2, std::uint32_t count = 1,
             std::uint64_t value = 1) {
    // The header takes 16 bytes: version at 0, record count at 4, address of the records at 8.
    put<std::uint16_t>(0, 1);
    put<std::uint32_t>(4, 1);
    put<std::uint64_t>(8, kBase + 16);
    // The name length counts bytes, not characters: the 17 characters of the default name give 34,
    // so the name ends at 146, clear of the value at 200.
    put<std::uint16_t>(16, static_cast<std::uint16_t>(name.size() * 2));
    put<std::uint64_t>(24, kBase + 112);
    std::memcpy(bytes.data() + 112, name.data(), name.size() * 2);
    // The record takes 40 bytes, from 16 up to 56; its type, value count and value address sit 16,
    // 24 and 32 bytes into it.
    put<std::uint16_t>(32, type);
    put<std::uint32_t>(40, count);
    put<std::uint64_t>(48, kBase + 200);
    put<std::uint64_t>(200, value);
  }
  std::string verdict() const { return security_attributes_verdict(bytes, kBase); }
};

TEST(AppContainer, TheMarkIsReadFromTheAttributes) {
  Attributes marked, unmarked(u"WIN://OTHER");
  AppContainerFacts container;
  container.attributes_read = true;
  container.sizes[3] = static_cast<std::uint32_t>(marked.bytes.size());
  container.attributes = marked.bytes;
  container.attributes_base = Attributes::kBase;
  EXPECT_EQ(app_container_verdict(container), "");
  container.attributes = unmarked.bytes;
  EXPECT_EQ(app_container_verdict(container), "the token is not a less privileged AppContainer token");
}

TEST(SecurityAttributes, TheLessPrivilegedMark) {
  // The default name is in mixed case, so passing shows that case is ignored when the name is
  // matched.
  EXPECT_EQ(Attributes().verdict(), "");
  EXPECT_EQ(Attributes(u"WIN://NOALLAPPPKG", 2, 1, 0).verdict(), "the token's WIN://NOALLAPPPKG value is 0");
  EXPECT_EQ(Attributes(u"WIN://NOALLAPPPKG", 1).verdict(), "the token's WIN://NOALLAPPPKG type is 1");
  EXPECT_EQ(Attributes(u"WIN://NOALLAPPPKG", 2, 2).verdict(), "the token's WIN://NOALLAPPPKG has 2 values");
  EXPECT_EQ(Attributes(u"WIN://OTHER").verdict(), "the token is not a less privileged AppContainer token");
  Attributes none;
  none.put<std::uint32_t>(4, 0);
  EXPECT_EQ(none.verdict(), "the token is not a less privileged AppContainer token");
  Attributes version;
  version.put<std::uint16_t>(0, 2);
  EXPECT_EQ(version.verdict(), "the token's security attributes version is 2");
  // 12 bytes cannot hold the 16-byte header, so the size is refused before the count of 0 could
  // matter.
  EXPECT_EQ(security_attributes_verdict(std::span(none.bytes).first(12), Attributes::kBase),
            "the token's AppContainer information is truncated");
}

TEST(SecurityAttributes, PointersOutsideTheBufferAreMalformed) {
  const char* malformed = "the token's security attributes are malformed";
  // Each poke replaces one address: the records at 8, the name at 24 or the value at 48. The
  // extent counts too: 240 + 40 for a record, 250 + 34 for the name and 252 + 8 for the value all
  // exceed 256. Offsets 12 and 204 are not multiples of 8, and 113 is odd, which does not suit
  // 2-byte characters.
  struct Poke {
    std::size_t at;
    std::uint64_t value;
  } pokes[] = {
      {8, Attributes::kBase + 12},    // records misaligned
      {8, Attributes::kBase + 240},   // records past the end
      {8, Attributes::kBase - 8},     // records before the start
      {24, Attributes::kBase + 250},  // name past the end
      {24, Attributes::kBase + 113},  // name misaligned
      {48, Attributes::kBase + 252},  // value past the end
      {48, Attributes::kBase + 204},  // value misaligned
  };
  for (const Poke& p : pokes) {
    Attributes a;
    a.put<std::uint64_t>(p.at, p.value);
    EXPECT_EQ(a.verdict(), malformed) << p.at << ' ' << p.value;
  }
  Attributes odd;
  // 33 bytes cannot be a whole number of 2-byte characters.
  odd.put<std::uint16_t>(16, 33);
  EXPECT_EQ(odd.verdict(), malformed);
  Attributes twice;  // the same record twice
  // The copy goes to 56, right behind the first record, and ends at 96, before the name. Both
  // records are well-formed, so it is the repetition that is refused.
  twice.put<std::uint32_t>(4, 2);
  std::memcpy(twice.bytes.data() + 56, twice.bytes.data() + 16, 40);
  EXPECT_EQ(twice.verdict(), malformed);
}

TEST(Desktop, NamePattern) {
  // The fixed part is case-sensitive; after it come at least one digit and then exactly 32
  // hexadecimal digits of either case. The refused names include one without the number and others
  // with 31 digits, 33 digits or a g among the 32.
  EXPECT_TRUE(own_desktop_name(u"WinSta0\\QuillmarWidgetHelper-12-0123456789abcdefABCDEF0123456789"));
  for (const char16_t* name : {u"\\QuillmarWidgetHelper-12-0123456789abcdefABCDEF0123456789",
                               u"WinSta0\\quillmarWidgetHelper-12-0123456789abcdefABCDEF0123456789",
                               u"WinSta0\\QuillmarWidgetHelper--0123456789abcdefABCDEF0123456789",
                               u"WinSta0\\QuillmarWidgetHelper-12-0123456789abcdefABCDEF012345678",
                               u"WinSta0\\QuillmarWidgetHelper-12-0123456789abcdefABCDEF01234567890",
                               u"WinSta0\\QuillmarWidgetHelper-12-0123456789abcdefABCDEF012345678g",
                               u"WinSta0\\Default", u""})
    EXPECT_FALSE(own_desktop_name(name));
  EXPECT_TRUE(equal_ignoring_case(u"WinSta0\\Desk", u"WINSTA0\\desk"));
  EXPECT_FALSE(equal_ignoring_case(u"WinSta0\\Desk", u"WinSta0\\Desks"));
}

}  // namespace
}  // namespace platform
