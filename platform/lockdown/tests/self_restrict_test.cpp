/*
 * Applies the real restriction in forked children and probes from inside what is refused and what
 * still works. Each body returns 0 or a non-zero number for the step that failed, the exit status
 * carries it to the parent, and the parent expects 0.
 */
#include "platform/lockdown/self_restrict.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace platform {
namespace {

// Runs body in a child process and returns its exit code; the restriction is
// permanent, so it never touches the test process itself.
int in_child(int (*body)()) {
  pid_t pid = ::fork();
  // _exit keeps the child from running the parent's exit handlers or flushing its copied output
  // buffers.
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Signals map above the step numbers: a death by signal 9 gives 109.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(SelfRestriction, RefusesFilesSocketsProcessesAndExecutableMemory) {
  const int code = in_child([]() -> int {
    int keep[2];
    if (::pipe(keep) != 0) return 1;
    const int stray = ::open("/dev/null", O_RDONLY);
    // Installing a filter without privilege needs this first; RestrictSelf leaves it to its
    // caller, as the next test shows.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return 2;
    RestrictSelf({keep[0], keep[1]});
    const SelfRestrictionRecord r = self_restriction_record();
    if (!r.ran || r.seccomp_error != 0 || r.close_range_error != 0) return 3;
    if (::fcntl(stray, F_GETFD) != -1 || ::fcntl(keep[1], F_GETFD) == -1) return 4;  // stray closed, kept fd open
    if (::open("/", O_RDONLY) != -1 || errno != EPERM) return 5;
    if (::socket(AF_UNIX, SOCK_STREAM, 0) != -1 || errno != EPERM) return 6;
    char* const argv[] = {nullptr};
    // The kernel would answer ENOENT for an empty path, so EPERM shows that the filter refused the
    // call itself.
    if (::execve("", argv, argv) != -1 || errno != EPERM) return 7;
    if (::fork() != -1 || errno != EPERM) return 8;
    if (::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) return 9;
    void* rw = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (rw == MAP_FAILED || ::mprotect(rw, 4096, PROT_READ | PROT_EXEC) == 0) return 10;
    // Threads, naming from inside, and memory still work.
    bool ran = false;
    // A thread must still start although fork is refused above.
    std::thread t([&] {
      ::prctl(PR_SET_NAME, "widget.probe", 0, 0, 0);
      ran = new int[1000] != nullptr;
    });
    t.join();
    if (!ran) return 11;
    if (::write(keep[1], "x", 1) != 1) return 12;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

TEST(SelfRestriction, WithoutNoNewPrivsTheFilterIsRecordedAsFailed) {
  if (::geteuid() == 0) GTEST_SKIP() << "as root the filter installs without no_new_privs";
  const int code = in_child([]() -> int {
    RestrictSelf({});
    return self_restriction_record().seccomp_error == EACCES ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace platform
