// The lockdown facts read from the running Linux process.
#include <fcntl.h>
#include <link.h>
#include <linux/capability.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/linux_constants.h"
#include "platform/lockdown/lockdown_system.h"
#include "platform/lockdown/self_restrict.h"

namespace platform {
namespace {

// errno is read only after a failing return, because a successful call may leave an old value in
// it.
SysResult from(int rc) { return SysResult{rc < 0 ? errno : 0}; }

struct LibraryCount {
  std::uint32_t objects = 0;
  bool relocated = false;
};

// dl_iterate_phdr calls this for each loaded object, the executable first. That first call notes
// whether the load bias is non-zero, as it is for a position-independent executable that was
// moved. A result other than 0 would end the walk early.
int count_object(dl_phdr_info* info, std::size_t, void* data) {
  auto* c = static_cast<LibraryCount*>(data);
  if (c->objects++ == 0) c->relocated = info->dlpi_addr != 0;
  else if (std::strcmp(info->dlpi_name, "linux-vdso.so.1") == 0) --c->objects;  // the vDSO is the kernel's
  return 0;
}

LibraryCount count_objects() {
  LibraryCount c;
  dl_iterate_phdr(count_object, &c);
  return c;
}

class ProcessSystem final : public LockdownSystem {
 public:
  SysResult uname(std::string& release, std::string& nodename) override {
    struct utsname u;
    if (::uname(&u) != 0) return SysResult{errno};
    release = u.release;
    nodename = u.nodename;
    return {};
  }
  SysResult random_bytes(void* buffer, std::size_t size) override {
    ssize_t n = ::getrandom(buffer, size, 0);
    if (n < 0) return SysResult{errno};
    // A short count becomes EIO, so a partly filled buffer is not taken for a full one.
    return SysResult{static_cast<std::size_t>(n) == size ? 0 : EIO};
  }
  SysResult user_ids(IdTriple& ids) override { return from(::getresuid(&ids.real, &ids.effective, &ids.saved)); }
  SysResult group_ids(IdTriple& ids) override { return from(::getresgid(&ids.real, &ids.effective, &ids.saved)); }
  // No user has the id -1, so setfsuid changes nothing and hands back the current id. The call has
  // no error return, hence the plain value.
  std::uint32_t fs_user_id() override { return static_cast<std::uint32_t>(::setfsuid(static_cast<uid_t>(-1))); }
  SysResult supplementary_group_count(std::uint32_t& count) override {
    // With more than 256 groups getgroups fails with EINVAL, so a longer list is reported as an
    // error and not cut short.
    gid_t groups[256];
    int n = ::getgroups(256, groups);
    if (n < 0) return SysResult{errno};
    count = 0;
    // Entries equal to 65534 are left out: {65534, 27, 65534} counts as 1.
    for (int i = 0; i < n; ++i) count += groups[i] != 65534;
    return {};
  }
  SysResult prctl_read(int option, unsigned long arg, long& value) override {
    long rc;
    if (option == PR_CAP_AMBIENT) {
      // Here arg is the capability number. The sub-operation is fixed to the query, the one
      // ambient form that the filter in self_restrict.cpp lets through.
      rc = ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, arg, 0, 0);
    } else if (option == PR_GET_PDEATHSIG) {
      // Answers through a pointer rather than the return value.
      int signal = 0;
      rc = ::prctl(PR_GET_PDEATHSIG, &signal, 0, 0, 0);
      if (rc == 0) rc = signal;
    } else {
      rc = ::prctl(option, arg, 0, 0, 0);
    }
    if (rc < 0) return SysResult{errno};
    value = rc;
    return {};
  }
  SysResult capabilities(std::uint64_t& sets) override {
    // Version 3 of this interface splits each 64-bit set into two 32-bit words, so the kernel
    // fills two elements.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return SysResult{errno};
    sets = 0;
    for (int i = 0; i < 2; ++i) {
      // A capability held in any of the three sets counts. The word is widened before the shift:
      // bit 3 of data[1] becomes bit 35 of the result.
      const std::uint64_t word = static_cast<std::uint64_t>(data[i].effective | data[i].permitted | data[i].inheritable);
      sets |= word << (32 * i);
    }
    return {};
  }
  int probe_open_root() override {
    int fd = ::openat(AT_FDCWD, "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
  }
  int probe_socket(int domain) override {
    int fd = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
  }
  int probe_execve() override {
    // An empty path: refused by the filter with EPERM, otherwise ENOENT.
    char* const argv[] = {nullptr};
    char* const envp[] = {nullptr};
    ::execve("", argv, envp);
    return errno;
  }
  SysResult limit(int resource, Limit& value) override {
    struct rlimit64 r;
    // The null new-limit pointer makes this a pure read, and the filter refuses prlimit64 with any
    // other pointer there.
    if (::prlimit64(0, static_cast<__rlimit_resource>(resource), nullptr, &r) != 0) return SysResult{errno};
    value.current = r.rlim_cur;
    value.maximum = r.rlim_max;
    return {};
  }
  SysResult personality(unsigned long& value) override {
    int rc = ::personality(kPersonalityQuery);
    if (rc < 0) return SysResult{errno};
    value = static_cast<unsigned long>(rc);
    return {};
  }
  bool executable_relocated() override { return count_objects().relocated; }
  // The executable is in the count and is taken off here. Executable, vDSO and one library run the
  // counter 1, 2, back to 1, then 2, which gives 1.
  std::uint32_t loaded_library_count() override { return count_objects().objects - 1; }
  bool is_terminal(int fd) override { return ::isatty(fd) == 1; }
  bool is_session_leader() override { return ::getsid(0) == ::getpid(); }
  SelfRestrictionRecord self_restriction() override { return self_restriction_record(); }
};

}  // namespace

LockdownSystem& process_lockdown_system() {
  static ProcessSystem system;
  return system;
}

}  // namespace platform
