// The launcher and the checks together, as black boxes: each launcher option
// leaves out one property, and the restricted probe must name exactly it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

struct LaunchResult {
  std::string channel;
  int exit_code;
};

LaunchResult launch(const std::string& options, bool through_launcher = true, const std::string& as_user = "") {
  const std::string bin = QM_BIN_DIR;
  const std::string probe = std::string(QM_BIN_DIR) + "/lockdown_probe";
  // Without the launcher the probe still needs a descriptor 3 to answer on.
  const std::string cmd = through_launcher ? as_user + bin + "/sandbox_launch " + options + " " + probe + " </dev/null 2>&1"
                                           : "sh -c '" + probe + " 3>&1' </dev/null 2>&1";
  LaunchResult r{{}, -1};
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) r.channel += buf;
  const int status = ::pclose(f);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (!r.channel.empty() && r.channel.back() == '\n') r.channel.pop_back();
  return r;
}

bool namespaces_available() {
  static const bool ok = [] {
    LaunchResult r = launch("");
    return r.exit_code != 125;
  }();
  return ok;
}

const std::string kPrefix = "the widget helper is not sandboxed: ";

TEST(Launcher, FullProfileIsLockedDown) {
  if (!namespaces_available()) GTEST_SKIP() << "this machine refuses new user namespaces";
  LaunchResult r = launch("");
  EXPECT_EQ(r.channel, "locked down");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Launcher, EachMissingPropertyIsNamed) {
  if (!namespaces_available()) GTEST_SKIP() << "this machine refuses new user namespaces";
  struct Case { const char* option; const char* reason; };
  const Case cases[] = {
      {"--no-nnp", "no_new_privs is not set"},
      {"--keep-caps", "the process keeps capability 0"},
      {"--inside-root", "the process runs as user 0"},
      {"--no-pdeathsig", "the process does not die with its parent"},
      {"--nofile=1024", "the descriptor limit is 1024"},
      {"--no-marker", "the process's host name is not the widget helper's"},
      {"--stderr-pty", "the widget helper is not on its own terminal"},
      {"--no-nnp --no-pdeathsig", "no_new_privs is not set"},
  };
  for (const Case& c : cases) {
    LaunchResult r = launch(c.option);
    EXPECT_EQ(r.channel, kPrefix + c.reason) << c.option;
  }
}

TEST(Launcher, AnUnprivilegedUserGetsTheSameSandbox) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  if (!namespaces_available()) GTEST_SKIP() << "this machine refuses new user namespaces";
  LaunchResult r = launch("", true, "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ");
  EXPECT_EQ(r.channel, "locked down");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Launcher, WithoutTheLauncherTheProbeIsRefused) {
  LaunchResult r = launch("", false);
  EXPECT_EQ(r.channel.rfind(kPrefix, 0), 0u) << r.channel;
}

}  // namespace
