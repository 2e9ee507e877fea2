// sandbox_launch [options] HELPER
//
// Starts HELPER the way the client starts the widget helper, locked down:
// its own user, mount, network, IPC, UTS and PID namespaces, an empty root,
// no capabilities, no_new_privs, death with its parent, no core dumps, a
// descriptor limit of 64, its own session without a terminal, and the
// channel as descriptor 3 ("HELPER 3"). The launcher relays the channel on
// its own standard input and output, and the helper's standard error on its
// own, so that any client can drive the helper. It exits with the helper's
// exit code.
//
// Options that each leave one property out (for tests of the helper's checks):
//   --no-nnp --keep-caps --no-pdeathsig --no-marker --inside-root
//   --nofile=N --stderr-pty
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/lockdown/lockdown.h"

namespace {

struct Options {
  bool nnp = true, drop_caps = true, pdeathsig = true, marker = true, inside_root = false, stderr_pty = false;
  rlim_t nofile = platform::kMaxDescriptors;
  const char* helper = nullptr;
};

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "sandbox_launch: %s: %s\n", what, std::strerror(errno));
  std::_Exit(125);
}

void write_file(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) die(path);
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) die(path);
  ::close(fd);
}

int wait_exit_code(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 125;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

void set_pdeathsig(pid_t expected_parent) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) die("prctl(PR_SET_PDEATHSIG)");
  if (::getppid() != expected_parent) std::_Exit(125);  // the parent died before the signal was armed
}

// An empty, read-only root: a tmpfs pivoted to in place of the old tree. Only
// the zone file is carried over, read-only, so that local time stays right.
void enter_empty_root() {
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) die("mount private");
  if (::mount("none", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=16k,mode=0755") != 0) die("mount tmpfs");
  if (::chdir("/tmp") != 0) die("chdir");
  if (::mkdir("old", 0700) != 0) die("mkdir");
  struct stat zone;
  if (::stat("/etc/localtime", &zone) == 0 && S_ISREG(zone.st_mode)) {
    const int fd = (::mkdir("etc", 0755) == 0) ? ::open("etc/localtime", O_WRONLY | O_CREAT | O_CLOEXEC, 0444) : -1;
    if (fd < 0) die("zone file");
    ::close(fd);
    if (::mount("/etc/localtime", "etc/localtime", nullptr, MS_BIND, nullptr) != 0) die("bind zone file");
    if (::mount(nullptr, "etc/localtime", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                nullptr) != 0) {
      die("remount zone file");
    }
  }
  if (::syscall(SYS_pivot_root, ".", "old") != 0) die("pivot_root");
  if (::chdir("/") != 0) die("chdir /");
  if (::umount2("/old", MNT_DETACH) != 0) die("umount old root");
  ::rmdir("/old");
  if (::mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
    die("remount root read-only");
  }
}

void drop_capabilities() {
  for (int cap = 0; cap < 64; ++cap) {
    if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) {
      if (errno == EINVAL) break;
      die("prctl(PR_CAPBSET_DROP)");
    }
  }
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) die("prctl(PR_CAP_AMBIENT)");
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capset, &header, data) != 0) die("capset");
}

void set_limit(int resource, rlim_t value) {
  struct rlimit r{value, value};
  if (::setrlimit(static_cast<__rlimit_resource>(resource), &r) != 0) die("setrlimit");
}

// The helper process itself: runs in the new namespaces as the child of their init.
[[noreturn]] void exec_helper(const Options& o, int channel, int helper_fd, int err_fd, int null_fd, pid_t parent) {
  if (o.pdeathsig) set_pdeathsig(parent);
  if (::setsid() < 0) die("setsid");
  set_limit(RLIMIT_CORE, 0);
  set_limit(RLIMIT_FSIZE, 0);
  set_limit(RLIMIT_NOFILE, o.nofile);
  if (o.drop_caps) drop_capabilities();
  if (o.nnp && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) die("prctl(PR_SET_NO_NEW_PRIVS)");
  // Out of the way of the numbers they are moved to.
  channel = ::fcntl(channel, F_DUPFD_CLOEXEC, 10);
  helper_fd = ::fcntl(helper_fd, F_DUPFD_CLOEXEC, 10);
  err_fd = ::fcntl(err_fd, F_DUPFD_CLOEXEC, 10);
  null_fd = ::fcntl(null_fd, F_DUPFD_CLOEXEC, 10);
  if (channel < 0 || helper_fd < 0 || err_fd < 0 || null_fd < 0) die("fcntl(F_DUPFD_CLOEXEC)");
  if (::dup2(null_fd, 0) < 0 || ::dup2(null_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) die("dup2");
  if (::dup2(channel, 3) < 0 || ::dup2(helper_fd, 4) < 0) die("dup2");
  if (::fcntl(4, F_SETFD, FD_CLOEXEC) != 0) die("fcntl");
  if (::syscall(SYS_close_range, 5u, ~0u, 0) != 0) die("close_range");
  char name[] = "QuillmarWidgetHelper";
  char fd_text[] = "3";
  char* const argv[] = {name, fd_text, nullptr};
  char* const envp[] = {nullptr};
  ::syscall(SYS_execveat, 4, "", argv, envp, AT_EMPTY_PATH);
  die("execveat");
}

// Sets up the namespaces and runs the helper under an init of its own; returns the exit code.
[[noreturn]] void sandbox(const Options& o, int channel, int err_fd, pid_t launcher) {
  if (::setsid() < 0) die("setsid");
  set_pdeathsig(launcher);
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  const int helper_fd = ::open(o.helper, O_RDONLY | O_CLOEXEC);
  if (helper_fd < 0) die(o.helper);
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) die("/dev/null");
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWPID) != 0) {
    die("unshare");
  }
  const std::string inside = o.inside_root ? "0" : "1000";
  write_file("/proc/self/setgroups", "deny");
  write_file("/proc/self/gid_map", inside + " " + std::to_string(gid) + " 1\n");
  write_file("/proc/self/uid_map", inside + " " + std::to_string(uid) + " 1\n");
  const std::string host = o.marker ? std::string(platform::kSandboxHostName) : std::string("sandbox");
  if (::sethostname(host.data(), host.size()) != 0) die("sethostname");
  enter_empty_root();

  const pid_t init = ::fork();
  if (init < 0) die("fork");
  if (init == 0) {
    // PID 1 of the new namespace: its death takes the helper with it.
    set_pdeathsig(0);  // its parent lies outside the namespace, seen as 0
    const pid_t helper = ::fork();
    if (helper < 0) die("fork");
    if (helper == 0) exec_helper(o, channel, helper_fd, err_fd, null_fd, 1);
    ::close(channel);
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(-1, &status, 0);
      if (done == helper) std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      if (done < 0 && errno != EINTR) std::_Exit(125);
    }
  }
  ::close(channel);
  std::_Exit(wait_exit_code(init));
}

// Copies what is readable from one descriptor to another; false at the end.
bool pump(int from, int to) {
  char buf[65536];
  const ssize_t n = ::read(from, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  for (ssize_t off = 0; off < n;) {
    const ssize_t w = ::write(to, buf + off, static_cast<std::size_t>(n - off));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    off += w;
  }
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: sandbox_launch [--no-nnp] [--keep-caps] [--no-pdeathsig] [--no-marker] [--inside-root]\n"
               "                      [--nofile=N] [--stderr-pty] HELPER\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-nnp") o.nnp = false;
    else if (a == "--keep-caps") o.drop_caps = false;
    else if (a == "--no-pdeathsig") o.pdeathsig = false;
    else if (a == "--no-marker") o.marker = false;
    else if (a == "--inside-root") o.inside_root = true;
    else if (a == "--stderr-pty") o.stderr_pty = true;
    else if (a.rfind("--nofile=", 0) == 0) o.nofile = std::strtoull(a.c_str() + 9, nullptr, 10);
    else if (a[0] == '-' || o.helper) return usage();
    else o.helper = argv[i];
  }
  if (!o.helper) return usage();
  ::signal(SIGPIPE, SIG_IGN);

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) die("socketpair");
  int err_read = -1, err_write = -1;
  if (o.stderr_pty) {
    err_read = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (err_read < 0 || ::grantpt(err_read) != 0 || ::unlockpt(err_read) != 0) die("posix_openpt");
    err_write = ::open(::ptsname(err_read), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (err_write < 0) die("open pty");
  } else {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) die("pipe2");
    err_read = p[0];
    err_write = p[1];
  }

  const pid_t launcher = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) die("fork");
  if (child == 0) {
    ::close(pair[0]);
    ::close(err_read);
    sandbox(o, pair[1], err_write, launcher);
  }
  ::close(pair[1]);
  ::close(err_write);

  // Relay: our stdin -> channel, channel -> our stdout, helper's stderr -> our stderr.
  bool in_open = true, chan_open = true, err_open = true;
  while (chan_open || err_open) {
    pollfd fds[3] = {{in_open ? 0 : -1, POLLIN, 0}, {chan_open ? pair[0] : -1, POLLIN, 0},
                     {err_open ? err_read : -1, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in_open && fds[0].revents && !pump(0, pair[0])) {
      in_open = false;
      ::shutdown(pair[0], SHUT_WR);
    }
    if (chan_open && fds[1].revents && !pump(pair[0], 1)) chan_open = false;
    if (err_open && fds[2].revents && !pump(err_read, 2)) err_open = false;
  }
  return wait_exit_code(child);
}
