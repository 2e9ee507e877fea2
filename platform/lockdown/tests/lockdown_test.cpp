/*
 * Runs CheckLockdown over a fake system whose default answers describe a fully restricted process,
 * so that a test spoils one or a few fields and compares the refusal it gets. The kernel version
 * is passed beside the fake as a parsed SystemVersion, so the rules that depend on it are tested
 * without changing the fake. The last test alone uses the overload without arguments and reads the
 * real process.
 */
#include "platform/lockdown/lockdown.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <functional>

#include "platform/linux/linux_constants.h"

namespace platform {
namespace {

// A process that passes every check; each test removes one property.
struct FakeSystem final : LockdownSystem {
  // Only uname hands these out; the version rules follow the SystemVersion argument, so a test may
  // try 6.2.16 while this still says 6.18.44.
  std::string release = "6.18.44", nodename = std::string(kSandboxHostName);
  int random_error = 0;
  IdTriple uid{1000, 1000, 1000}, gid{1000, 1000, 1000};
  std::uint32_t fsuid = 1000, groups = 0;
  long nnp = 1, pdeathsig = SIGKILL, seccomp = 2, mdwe = kMdweRefuseExecGain;
  std::uint64_t caps = 0;
  // -1 equals no capability number, so both sets read as empty. Numbers above last_cap fail with
  // EINVAL as in the kernel, which marks the end of the range: 40 reads 0, 41 fails.
  int bounding_cap = -1, ambient_cap = -1, last_cap = 40;
  int open_root = EPERM, unix_socket = EPERM, inet_socket = EPERM, execve = EPERM;
  Limit core{0, 0}, nofile{64, 64};
  unsigned long persona = 0;
  bool relocated = true;
  std::uint32_t libraries = 0;
  int tty_fd = -1;
  bool session_leader = true;
  SelfRestrictionRecord record{true, 0, 0, 0, 0};

  SysResult uname(std::string& r, std::string& n) override { r = release; n = nodename; return {}; }
  SysResult random_bytes(void*, std::size_t) override { return {random_error}; }
  SysResult user_ids(IdTriple& ids) override { ids = uid; return {}; }
  SysResult group_ids(IdTriple& ids) override { ids = gid; return {}; }
  std::uint32_t fs_user_id() override { return fsuid; }
  SysResult supplementary_group_count(std::uint32_t& c) override { c = groups; return {}; }
  SysResult prctl_read(int option, unsigned long arg, long& value) override {
    const int cap = static_cast<int>(arg);
    switch (option) {
      case PR_GET_NO_NEW_PRIVS: value = nnp; return {};
      case PR_GET_PDEATHSIG: value = pdeathsig; return {};
      case PR_GET_SECCOMP: value = seccomp; return {};
      case kPrGetMdwe: value = mdwe; return {};
      case PR_CAPBSET_READ:
        if (cap > last_cap) return {EINVAL};
        value = cap == bounding_cap;
        return {};
      // The kernel takes a sub-command first and the capability after it; here arg is the
      // capability itself, as for PR_CAPBSET_READ.
      case PR_CAP_AMBIENT:
        if (cap > last_cap) return {EINVAL};
        value = cap == ambient_cap;
        return {};
    }
    // An option without a case fails, so a new read in the check cannot get a success that left
    // value unset.
    return {EINVAL};
  }
  SysResult capabilities(std::uint64_t& sets) override { sets = caps; return {}; }
  int probe_open_root() override { return open_root; }
  int probe_socket(int domain) override { return domain == AF_UNIX ? unix_socket : inet_socket; }
  int probe_execve() override { return execve; }
  SysResult limit(int resource, Limit& v) override { v = resource == RLIMIT_CORE ? core : nofile; return {}; }
  SysResult personality(unsigned long& v) override { v = persona; return {}; }
  bool executable_relocated() override { return relocated; }
  std::uint32_t loaded_library_count() override { return libraries; }
  bool is_terminal(int fd) override { return fd == tty_fd; }
  bool is_session_leader() override { return session_leader; }
  SelfRestrictionRecord self_restriction() override { return record; }
};

const SystemVersion kLinux618 = ParseSystemVersion("6.18.44-fc-v3296");

TEST(Lockdown, ALockedDownProcessPasses) {
  FakeSystem sys;
  EXPECT_EQ(CheckLockdown(sys, kLinux618), "");
}

TEST(Lockdown, EachPropertyGivesItsReason) {
  struct Case {
    const char* reason;
    std::function<void(FakeSystem&)> remove;
  };
  // Some rows need care with the order of the steps. User 0 sets all user ids and fsuid to 0, or
  // the earlier comparison of ids would answer first. With capability bits 21 and 33 set, the
  // lowest is named. A limit of {64, 4096} is refused for its maximum, and a core maximum of 1 is
  // enough although the current limit is 0. A seccomp mode of 0 already fails the step about other
  // processes, while ran = false reaches the later policy step, whose text shows the mode 2 that
  // was read.
  const Case cases[] = {
      {"getrandom failed: error 38", [](FakeSystem& s) { s.random_error = ENOSYS; }},
      {"the process's user ids differ", [](FakeSystem& s) { s.uid.saved = 0; }},
      {"the process's user ids differ", [](FakeSystem& s) { s.gid.effective = 5; }},
      {"the process's user ids differ", [](FakeSystem& s) { s.fsuid = 0; }},
      {"close_range failed: error 22", [](FakeSystem& s) { s.record.close_range_error = EINVAL; }},
      {"no_new_privs is not set", [](FakeSystem& s) { s.nnp = 0; }},
      {"the process runs as user 0", [](FakeSystem& s) { s.uid = {0, 0, 0}; s.fsuid = 0; }},
      {"the process keeps 2 supplementary groups", [](FakeSystem& s) { s.groups = 2; }},
      {"the process keeps capability 0", [](FakeSystem& s) { s.bounding_cap = 0; }},
      {"the process keeps capability 7", [](FakeSystem& s) { s.ambient_cap = 7; }},
      {"the process keeps capability 21", [](FakeSystem& s) { s.caps = 1ull << 21 | 1ull << 33; }},
      {"the process can open files", [](FakeSystem& s) { s.open_root = 0; }},
      {"the process's host name is not the widget helper's", [](FakeSystem& s) { s.nodename = "build-host"; }},
      {"the process can open sockets", [](FakeSystem& s) { s.inet_socket = 0; }},
      {"the process does not die with its parent", [](FakeSystem& s) { s.pdeathsig = 0; }},
      {"core dumps are allowed", [](FakeSystem& s) { s.core.maximum = 1; }},
      {"the process may start other processes", [](FakeSystem& s) { s.execve = ENOENT; }},
      {"the process may start other processes", [](FakeSystem& s) { s.seccomp = 0; }},
      {"the descriptor limit is 1024", [](FakeSystem& s) { s.nofile = {1024, 1024}; }},
      {"the descriptor limit is 4096", [](FakeSystem& s) { s.nofile = {64, 4096}; }},
      {"address-space layout randomisation is off", [](FakeSystem& s) { s.persona = kAddrNoRandomize; }},
      {"address-space layout randomisation is off", [](FakeSystem& s) { s.relocated = false; }},
      {"the process has loaded 3 libraries", [](FakeSystem& s) { s.libraries = 3; }},
      {"prctl(PR_SET_MDWE) failed: error 22", [](FakeSystem& s) { s.record.mdwe_error = EINVAL; }},
      {"the mitigation policy MDWE reads 0x3", [](FakeSystem& s) { s.mdwe = 3; }},
      {"the mitigation policy MDWE reads 0x0", [](FakeSystem& s) { s.mdwe = 0; }},
      {"seccomp failed: error 13", [](FakeSystem& s) { s.record.seccomp_error = EACCES; }},
      {"the mitigation policy seccomp reads 0x2", [](FakeSystem& s) { s.record.ran = false; }},
      {"the widget helper is not on its own terminal", [](FakeSystem& s) { s.tty_fd = 2; }},
      {"the widget helper is not on its own terminal", [](FakeSystem& s) { s.session_leader = false; }},
  };
  for (const Case& c : cases) {
    FakeSystem sys;
    // A fresh fake for each row keeps one row's change out of the next.
    c.remove(sys);
    EXPECT_EQ(CheckLockdown(sys, kLinux618), std::string(kNotSandboxedPrefix) + c.reason) << c.reason;
  }
}

TEST(Lockdown, FirstFailureWins) {
  FakeSystem sys;
  // These belong to the token, job and desktop steps, in that order, and only the first one's
  // reason comes back.
  sys.nnp = 0;
  sys.pdeathsig = 0;
  sys.tty_fd = 0;
  EXPECT_EQ(CheckLockdown(sys, kLinux618), std::string(kNotSandboxedPrefix) + "no_new_privs is not set");
}

TEST(Lockdown, MdweIsCheckedFrom63Only) {
  FakeSystem sys;
  sys.mdwe = 0;
  // 6.2.16 has level 1, so the 0 is ignored; 6.3.0 has level 2, where the same 0 is a refusal.
  EXPECT_EQ(CheckLockdown(sys, ParseSystemVersion("6.2.16")), "");
  EXPECT_NE(CheckLockdown(sys, ParseSystemVersion("6.3.0")), "");
}

TEST(Lockdown, Versions) {
  struct Case { const char* release; std::uint8_t level; bool supported; };
  // Major and minor are compared as numbers, major first: 10.1 has level 2 although its minor is
  // below 3. The patch may be missing, as in 5.9, but a lone 6 without a minor is unsupported.
  const Case cases[] = {
      {"5.8.18", 0, false}, {"5.9", 1, true}, {"5.15.0-91-generic", 1, true}, {"6.2.16", 1, true},
      {"6.3.0", 2, true}, {"6.18.44-fc-v3296", 2, true}, {"10.1", 2, true}, {"4.19.0", 0, false},
      {"", 0, false}, {"linux", 0, false}, {"6", 0, false},
  };
  for (const Case& c : cases) {
    SystemVersion v = ParseSystemVersion(c.release);
    EXPECT_EQ(v.level, c.level) << c.release;
    EXPECT_EQ(v.supported, c.supported) << c.release;
  }
  FakeSystem sys;
  EXPECT_EQ(CheckLockdown(sys, ParseSystemVersion("5.4.0")),
            std::string(kNotSandboxedPrefix) + "the widget helper needs Linux 5.9 or later");
}

TEST(Lockdown, Formatting) {
  EXPECT_EQ(FormatApiFailure("seccomp", 4294967295u), "seccomp failed: error 4294967295");
  EXPECT_EQ(LowerHex(0), "0");
  EXPECT_EQ(LowerHex(0x2408), "2408");
  EXPECT_EQ(LowerHex(0xDEADBEEF), "deadbeef");
}

TEST(Lockdown, TheUnrestrictedTestProcessIsRefused) {
  const std::string answer = CheckLockdown();
  // Which property fails first depends on where the test runs, so only the prefix is compared;
  // rfind from position 0 matches at the start alone.
  EXPECT_EQ(answer.rfind(std::string(kNotSandboxedPrefix), 0), 0u) << answer;
}

}  // namespace
}  // namespace platform
