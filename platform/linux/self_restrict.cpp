/*
 * Confines the running process for good and keeps a record of how each step went. RestrictSelf
 * reads what needs open files, closes descriptors that are not to be kept, refuses
 * executable-memory gains where the kernel can, and last installs a seccomp filter assembled by
 * FilterBuilder. Failures do not stop it: they go into g_record, which self_restriction_record
 * hands to the lockdown check. The filter comes last because it refuses several of the calls made
 * before it.
 */
#include "platform/lockdown/self_restrict.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <asm/ioctls.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/linux/linux_constants.h"
#include "platform/lockdown/lockdown.h"

namespace platform {
namespace {

// Until RestrictSelf has finished, readers get the default record. It is replaced as a whole under
// g_record_lock, so no reader sees a half-written one.
SelfRestrictionRecord g_record;
std::mutex g_record_lock;

constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
// The action sits in the upper bits of the return value and the errno in the lower 16, so a
// refused call fails with EPERM and the process goes on.
constexpr std::uint32_t kDeny = SECCOMP_RET_ERRNO | EPERM;
constexpr std::uint32_t kNoSys = SECCOMP_RET_ERRNO | ENOSYS;

// A filter loads 32 bits at a time while each argument has 64. On little-endian x86-64 the low
// word comes first: argument 1 has its low word at args + 8 and its high word at args + 12.
constexpr std::uint32_t arg_low(int i) { return offsetof(seccomp_data, args) + 8 * i; }
constexpr std::uint32_t arg_high(int i) { return offsetof(seccomp_data, args) + 8 * i + 4; }

// Builds the filter as a list of rules; each rule matches one system call
// number and ends in a return, so a miss falls through to the next rule with
// the number still loaded.
class FilterBuilder {
 public:
  // The architecture is checked first, because system call numbers mean something only for one
  // architecture. A match jumps over the kill; then the call number is loaded, which the rules
  // rely on finding in the accumulator.
  FilterBuilder() {
    load(offsetof(seccomp_data, arch));
    code_.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
    code_.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    load(offsetof(seccomp_data, nr));
  }
  void allow(long nr) { rule(nr, {BPF_STMT(BPF_RET | BPF_K, kAllow)}); }
  void answer(long nr, std::uint32_t ret) { rule(nr, {BPF_STMT(BPF_RET | BPF_K, ret)}); }
  // Allowed when (low word of arg & mask) is zero (clear) or non-zero (set).
  void allow_if_bits(long nr, int arg, std::uint32_t mask, bool set) {
    // JSET jumps by its first offset when a masked bit is set, otherwise by its second. With set,
    // the offsets are 0 and 1, so a set bit reaches the allow; without it they are swapped and a
    // set bit reaches the deny.
    rule(nr, {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_low(arg)),
              BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, mask, static_cast<std::uint8_t>(set ? 0 : 1),
                       static_cast<std::uint8_t>(set ? 1 : 0)),
              BPF_STMT(BPF_RET | BPF_K, kAllow), BPF_STMT(BPF_RET | BPF_K, kDeny)});
  }
  // Allowed when the low word of arg is one of the values (and, with
  // check_high, the high word is zero).
  void allow_if_one_of(long nr, int arg, std::initializer_list<std::uint32_t> values, bool check_high = false) {
    std::vector<sock_filter> body;
    if (check_high) {
      body.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_high(arg)));
      // A non-zero high word must land on the deny, past the load of the low word and all
      // comparisons: size + 1 instructions. For one value that is a jump of 2.
      body.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, static_cast<std::uint8_t>(values.size() + 1)));
    }
    body.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_low(arg)));
    // With four values the first comparison jumps 4 ahead, over three comparisons and the deny;
    // the last jumps 1, over the deny alone. The offsets are 8 bits wide, which bounds the length
    // of the list.
    std::uint8_t remaining = static_cast<std::uint8_t>(values.size());
    for (std::uint32_t v : values) {
      // Match: jump to the allow after the remaining comparisons and the deny.
      body.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, v, static_cast<std::uint8_t>(remaining), 0));
      --remaining;
    }
    body.push_back(BPF_STMT(BPF_RET | BPF_K, kDeny));
    body.push_back(BPF_STMT(BPF_RET | BPF_K, kAllow));
    rule(nr, body);
  }
  // prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, …) only.
  void allow_prctl(std::initializer_list<std::uint32_t> options) {
    std::vector<sock_filter> body;
    body.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_low(0)));
    // Any option but PR_CAP_AMBIENT jumps 3 ahead, to the reload of argument 0 below.
    body.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PR_CAP_AMBIENT, 0, 3));
    body.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_low(1)));
    body.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PR_CAP_AMBIENT_IS_SET, 0, 1));
    body.push_back(BPF_STMT(BPF_RET | BPF_K, kAllow));
    // The option is loaded again because the accumulator may hold argument 1 by now. An ambient
    // request other than the query also arrives here and is denied, as long as PR_CAP_AMBIENT is
    // not among the options.
    body.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_low(0)));
    std::uint8_t remaining = static_cast<std::uint8_t>(options.size());
    for (std::uint32_t v : options) {
      body.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, v, remaining, 0));
      --remaining;
    }
    body.push_back(BPF_STMT(BPF_RET | BPF_K, kDeny));
    body.push_back(BPF_STMT(BPF_RET | BPF_K, kAllow));
    rule(SYS_prctl, body);
  }
  // Ends the program with a deny, so a call that no rule names fails with EPERM. The code is moved
  // out, so the builder is spent afterwards.
  std::vector<sock_filter> finish() {
    code_.push_back(BPF_STMT(BPF_RET | BPF_K, kDeny));
    return std::move(code_);
  }

 private:
  void load(std::uint32_t offset) { code_.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
  // On a mismatch the whole body is skipped. A body must return on each of its paths, since it may
  // have overwritten the call number the next rule compares, and it can have at most 255
  // instructions to fit the jump.
  void rule(long nr, const std::vector<sock_filter>& body) {
    code_.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0,
                             static_cast<std::uint8_t>(body.size())));
    code_.insert(code_.end(), body.begin(), body.end());
  }
  std::vector<sock_filter> code_;
};

// Calls absent from the list are refused by the final deny. openat, socket and execve are among
// them, and the probes of the lockdown check count on that.
std::vector<sock_filter> helper_filter() {
  FilterBuilder f;
  for (long nr : {SYS_read, SYS_write, SYS_readv, SYS_writev, SYS_recvfrom, SYS_recvmsg, SYS_sendto, SYS_sendmsg,
                  SYS_shutdown, SYS_poll, SYS_ppoll, SYS_epoll_create1, SYS_epoll_ctl, SYS_epoll_wait,
                  SYS_epoll_pwait, SYS_eventfd2, SYS_pipe2, SYS_close, SYS_fstat, SYS_lseek, SYS_futex,
                  SYS_clock_gettime, SYS_clock_getres, SYS_gettimeofday, SYS_clock_nanosleep, SYS_nanosleep,
                  SYS_sched_yield, SYS_sched_getaffinity, SYS_getrandom, SYS_brk, SYS_munmap, SYS_mremap,
                  SYS_madvise, SYS_set_robust_list, SYS_rseq, SYS_rt_sigprocmask, SYS_rt_sigaction,
                  SYS_rt_sigreturn, SYS_sigaltstack, SYS_gettid, SYS_getpid, SYS_getppid, SYS_getsid, SYS_exit,
                  SYS_exit_group, SYS_capget, SYS_getresuid, SYS_getresgid, SYS_getgroups, SYS_getuid, SYS_restart_syscall,
                  SYS_geteuid, SYS_getgid, SYS_getegid, SYS_uname, SYS_getrlimit}) {
    f.allow(nr);
  }
  // Threads only: a new process would need CLONE_THREAD unset.
  f.allow_if_bits(SYS_clone, 0, CLONE_THREAD, true);
  // clone3 passes its flags in a structure behind a pointer, which a filter cannot read, so they
  // cannot be tested as clone's are.
  f.answer(SYS_clone3, kNoSys);  // the C library then falls back to clone
  // No executable memory.
  f.allow_if_bits(SYS_mmap, 2, PROT_EXEC, false);
  f.allow_if_bits(SYS_mprotect, 2, PROT_EXEC, false);
  // fstat through a descriptor only.
  f.allow_if_bits(SYS_newfstatat, 3, AT_EMPTY_PATH, true);
  f.allow_if_one_of(SYS_fcntl, 1, {F_GETFD, F_SETFD, F_GETFL, F_SETFL});
  // Reading terminal attributes is what tells a terminal apart.
  f.allow_if_one_of(SYS_ioctl, 1, {static_cast<std::uint32_t>(TCGETS)});
  // The process id is read while the filter is built, so signals sent with tgkill can go to
  // threads of this process only.
  f.allow_if_one_of(SYS_tgkill, 0, {static_cast<std::uint32_t>(::getpid())});
  // This value changes nothing and returns the current id, which is how fs_user_id reads it.
  f.allow_if_one_of(SYS_setfsuid, 0, {0xffffffffu});
  f.allow_if_one_of(SYS_personality, 0, {static_cast<std::uint32_t>(kPersonalityQuery)});
  // Reading limits only: the new-limit pointer is null.
  f.allow_if_one_of(SYS_prlimit64, 2, {0}, true);
  f.allow_prctl({PR_SET_NAME, PR_GET_NAME, PR_GET_NO_NEW_PRIVS, PR_GET_PDEATHSIG, PR_GET_SECCOMP,
                 PR_CAPBSET_READ, PR_GET_DUMPABLE, static_cast<std::uint32_t>(kPrGetMdwe)});
  return f.finish();
}

// Closes the gaps between the kept descriptors, which must be sorted for that. Keeping 7 and 5
// gives 0, 1, 2, 5, 7: it closes 3 to 4, then 6, then everything from 8 up. Negative entries are
// skipped. The first failure returns its errno and leaves the remaining ranges open.
int close_other_descriptors(std::vector<int> keep) {
  keep.push_back(0);
  keep.push_back(1);
  keep.push_back(2);
  std::sort(keep.begin(), keep.end());
  keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
  unsigned int from = 0;
  for (int fd : keep) {
    if (fd < 0) continue;
    if (static_cast<unsigned>(fd) > from) {
      if (::syscall(SYS_close_range, from, static_cast<unsigned>(fd) - 1, 0) != 0) return errno;
    }
    from = static_cast<unsigned>(fd) + 1;
  }
  if (::syscall(SYS_close_range, from, ~0u, 0) != 0) return errno;
  return 0;
}

}  // namespace

// Meant to run once: with the filter in place, a second call would be refused PR_SET_DUMPABLE and
// close_range, and would overwrite the first record with those errors.
void RestrictSelf(std::initializer_list<int> keep_fds) {
  SelfRestrictionRecord record;
  record.ran = true;
  // The time zone and the random source are read now, while they still can be.
  ::tzset();
  unsigned char warm[16];
  (void)::getrandom(warm, sizeof warm, 0);

  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) record.dumpable_error = errno;
  record.close_range_error = close_other_descriptors(std::vector<int>(keep_fds));
  // Has to precede the filter, whose prctl rule lets MDWE be read but not set. Below level 2 the
  // step is skipped and leaves no error.
  if (GetSystemVersion().level >= 2) {
    if (::prctl(kPrSetMdwe, kMdweRefuseExecGain, 0, 0, 0) != 0) record.mdwe_error = errno;
  }
  const std::vector<sock_filter> code = helper_filter();
  // program only points into code, so the vector has to outlive the system call. Installing a
  // filter without CAP_SYS_ADMIN needs no_new_privs, which has to be set before this function
  // runs.
  sock_fprog program{static_cast<unsigned short>(code.size()), const_cast<sock_filter*>(code.data())};
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) != 0) {
    record.seccomp_error = errno;
  }
  std::lock_guard<std::mutex> lock(g_record_lock);
  g_record = record;
}

SelfRestrictionRecord self_restriction_record() {
  std::lock_guard<std::mutex> lock(g_record_lock);
  return g_record;
}

}  // namespace platform
