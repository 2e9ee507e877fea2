// The launcher and the checks together, as black boxes: each launcher option
// leaves out one property, and the restricted probe must name exactly it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct LaunchResult {
  std::string channel;
  int exit_code;
};

LaunchResult launch(const std::string& options, bool through_launcher = true, const std::string& as_user = "",
                    const std::string& bin = QM_BIN_DIR) {
  const std::string probe = bin + "/lockdown_probe";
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
  // The build may lie under a folder only its owner may enter (a home folder
  // of mode 700, a mktemp -d folder): the user runs copies of the launcher and
  // the probe from a folder of the temporary directory that anyone may enter.
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string dir = (fs::temp_directory_path(ec) / "launcher-XXXXXX").string();
  if (ec || ::mkdtemp(dir.data()) == nullptr) GTEST_SKIP() << "could not make a folder in the temporary directory";
  struct Remove {
    std::string dir;
    ~Remove() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } remove{dir};
  const auto everyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir, everyone, ec);
  for (const char* name : {"sandbox_launch", "lockdown_probe"}) {
    fs::copy_file(std::string(QM_BIN_DIR) + "/" + name, dir + "/" + name, fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << name << ": " << ec.message();
    fs::permissions(dir + "/" + name, everyone, ec);
  }
  const std::string as_user = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
  if (std::system((as_user + "/usr/bin/test -x " + dir + "/sandbox_launch").c_str()) != 0)
    GTEST_SKIP() << "user 65534 cannot reach " << dir << " (a folder on its way is closed to it)";
  LaunchResult r = launch("", true, as_user, dir);
  EXPECT_EQ(r.channel, "locked down");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Launcher, WithoutTheLauncherTheProbeIsRefused) {
  LaunchResult r = launch("", false);
  EXPECT_EQ(r.channel.rfind(kPrefix, 0), 0u) << r.channel;
}

}  // namespace
