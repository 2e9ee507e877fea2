/*
 * Decides whether the process is confined tightly enough to serve, and says why if it is not.
 * CheckLockdown runs a fixed series of checks that read facts through LockdownSystem; each returns
 * an empty string to pass or the reason it failed, and the first reason ends the series. The
 * kernel release is parsed once into a level that selects which protections are demanded. Several
 * checks expect calls to be refused, so the self-restriction has to have run before them.
 */
#include "platform/lockdown/lockdown.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <charconv>
#include <mutex>

#include "platform/linux/linux_constants.h"

namespace platform {

// Reads major.minor and an optional patch, ignoring what follows: "6.8.0-45-generic" gives 6, 8,
// 0. Without two leading numbers joined by a dot the result is a default SystemVersion.
SystemVersion ParseSystemVersion(std::string_view release) {
  SystemVersion v;
  std::uint32_t parts[3] = {0, 0, 0};
  const char* p = release.data();
  const char* end = p + release.size();
  for (int i = 0; i < 3; ++i) {
    auto r = std::from_chars(p, end, parts[i]);
    if (r.ec != std::errc()) {
      if (i < 2) return SystemVersion{};  // needs at least major.minor
      // A missing or overflowing patch number stays 0, so "6.8." still reads as 6.8.0.
      break;
    }
    p = r.ptr;
    if (i < 2) {
      if (p == end || *p != '.') {
        if (i == 0) return SystemVersion{};
        // A minor number without a dot after it ends the parse, so "6.8-rc1" is accepted with
        // patch 0.
        break;
      }
      ++p;
    }
  }
  v.major = parts[0];
  v.minor = parts[1];
  v.patch = parts[2];
  // The minor number counts only when the major ones are equal. 5.15 fails 6.3 but passes 5.9 and
  // gets level 1; 7.0 passes 6.3 on its major number and gets level 2; 5.4 stays at level 0 and is
  // unsupported.
  auto at_least = [&](std::uint32_t ma, std::uint32_t mi) { return v.major > ma || (v.major == ma && v.minor >= mi); };
  if (at_least(6, 3)) {
    v.level = 2;
  } else if (at_least(5, 9)) {
    v.level = 1;
  }
  v.supported = v.level != 0;
  return v;
}

// The release is read once, and the first caller's result holds for the life of the process. If
// uname fails, the default version is kept and the read is not tried again.
SystemVersion GetSystemVersion() {
  static std::once_flag once;
  static SystemVersion version;
  std::call_once(once, [] {
    std::string release, nodename;
    if (process_lockdown_system().uname(release, nodename).ok()) version = ParseSystemVersion(release);
  });
  return version;
}

namespace {

std::string prctl_failure(std::string_view option, int error) {
  return FormatApiFailure("prctl(" + std::string(option) + ")", static_cast<std::uint32_t>(error));
}

// The lowest capability held in any set, or -1.
int lowest_capability(LockdownSystem& sys, std::string& failure) {
  // A result of -1 also stands for a failed read, so callers must look at failure before trusting
  // it.
  std::uint64_t sets = 0;
  if (SysResult r = sys.capabilities(sets); !r.ok()) {
    failure = FormatApiFailure("capget", r.error);
    return -1;
  }
  // __builtin_ctzll is undefined for 0, hence the test.
  int lowest = sets ? __builtin_ctzll(sets) : -1;
  // Only numbers below the lowest found so far are worth asking about. If the sets give 10,
  // capabilities 0 to 9 are looked up, and one found at 3 replaces it.
  for (int cap = 0; cap < 64 && (lowest < 0 || cap < lowest); ++cap) {
    long in_bounding = 0;
    SysResult r = sys.prctl_read(PR_CAPBSET_READ, static_cast<unsigned long>(cap), in_bounding);
    if (r.error == EINVAL) break;  // past the last capability the kernel knows
    if (!r.ok()) {
      failure = prctl_failure("PR_CAPBSET_READ", r.error);
      return -1;
    }
    long ambient = 0;
    SysResult a = sys.prctl_read(PR_CAP_AMBIENT, static_cast<unsigned long>(cap), ambient);
    // EINVAL from the ambient query is not a failure: that capability then counts only if it is in
    // the bounding set.
    if (!a.ok() && a.error != EINVAL) {
      failure = prctl_failure("PR_CAP_AMBIENT", a.error);
      return -1;
    }
    if (in_bounding == 1 || (a.ok() && ambient == 1)) {
      lowest = cap;
      break;
    }
  }
  return lowest;
}

}  // namespace

// The bytes are thrown away; the step only shows that the random source answers.
std::string PrepareLockdownCheck(LockdownSystem& sys) {
  unsigned char bytes[16];
  if (SysResult r = sys.random_bytes(bytes, sizeof bytes); !r.ok()) return FormatApiFailure("getrandom", r.error);
  return {};
}

std::string CheckThreadAndRegistry(LockdownSystem& sys) {
  IdTriple uid, gid;
  if (SysResult r = sys.user_ids(uid); !r.ok()) return FormatApiFailure("getresuid", r.error);
  if (SysResult r = sys.group_ids(gid); !r.ok()) return FormatApiFailure("getresgid", r.error);
  // All the ids must agree, the file-system id included, so that no second identity is left to
  // switch back to.
  if (uid.real != uid.effective || uid.real != uid.saved || gid.real != gid.effective || gid.real != gid.saved ||
      sys.fs_user_id() != uid.effective) {
    return "the process's user ids differ";
  }
  // Inherited descriptors were closed by the self-restriction.
  const SelfRestrictionRecord record = sys.self_restriction();
  if (record.close_range_error != 0) return FormatApiFailure("close_range", record.close_range_error);
  return {};
}

std::string CheckProcessToken(LockdownSystem& sys) {
  long nnp = 0;
  if (SysResult r = sys.prctl_read(PR_GET_NO_NEW_PRIVS, 0, nnp); !r.ok()) {
    return prctl_failure("PR_GET_NO_NEW_PRIVS", r.error);
  }
  if (nnp != 1) return "no_new_privs is not set";

  IdTriple uid;
  if (SysResult r = sys.user_ids(uid); !r.ok()) return FormatApiFailure("getresuid", r.error);
  // One id of 0 is enough to fail, since a saved id can be made effective again.
  if (uid.real == 0 || uid.effective == 0 || uid.saved == 0) return "the process runs as user 0";
  std::uint32_t groups = 0;
  if (SysResult r = sys.supplementary_group_count(groups); !r.ok()) return FormatApiFailure("getgroups", r.error);
  if (groups != 0) return "the process keeps " + std::to_string(groups) + " supplementary groups";

  std::string failure;
  const int cap = lowest_capability(sys, failure);
  // failure is tested before cap, because a failed read also gives -1, which would otherwise pass
  // as holding no capability.
  if (!failure.empty()) return failure;
  if (cap >= 0) return "the process keeps capability " + std::to_string(cap);

  // Opening the root directory is tried for real. Whatever error refuses it is accepted; only
  // success fails the check.
  if (sys.probe_open_root() == 0) return "the process can open files";
  return {};
}

std::string CheckAppContainer(LockdownSystem& sys) {
  std::string release, nodename;
  if (SysResult r = sys.uname(release, nodename); !r.ok()) return FormatApiFailure("uname", r.error);
  // A host name of its own shows that the process was started in the sandbox's environment and not
  // directly on the host.
  if (nodename != kSandboxHostName) return "the process's host name is not the widget helper's";
  if (sys.probe_socket(AF_UNIX) == 0 || sys.probe_socket(AF_INET) == 0) return "the process can open sockets";
  // The less-privileged AppContainer mark has no Linux equivalent.
  return {};
}

std::string CheckJob(LockdownSystem& sys) {
  long signal = 0;
  if (SysResult r = sys.prctl_read(PR_GET_PDEATHSIG, 0, signal); !r.ok()) {
    return prctl_failure("PR_GET_PDEATHSIG", r.error);
  }
  if (signal != SIGKILL) return "the process does not die with its parent";

  Limit core;
  if (SysResult r = sys.limit(RLIMIT_CORE, core); !r.ok()) return FormatApiFailure("prlimit64", r.error);
  // The hard limit must be 0 as well, because a process may raise its soft limit up to the hard
  // one.
  if (core.current != 0 || core.maximum != 0) return "core dumps are allowed";

  long seccomp = 0;
  if (SysResult r = sys.prctl_read(PR_GET_SECCOMP, 0, seccomp); !r.ok()) {
    return prctl_failure("PR_GET_SECCOMP", r.error);
  }
  // Mode 2 means a seccomp filter is active, but not what it refuses, so execve is tried too.
  // EPERM shows that the filter stopped it; ENOENT would mean the kernel went as far as looking up
  // the empty path.
  if (seccomp != 2 || sys.probe_execve() != EPERM) return "the process may start other processes";

  Limit files;
  if (SysResult r = sys.limit(RLIMIT_NOFILE, files); !r.ok()) return FormatApiFailure("prlimit64", r.error);
  if (files.current > kMaxDescriptors || files.maximum > kMaxDescriptors) {
    // The larger limit is shown, as that is one that broke the bound: a soft limit of 64 under a
    // hard limit of 4096 reports 4096 if that is above kMaxDescriptors.
    const std::uint64_t shown = files.maximum > files.current ? files.maximum : files.current;
    return "the descriptor limit is " + std::to_string(shown);
  }
  // Leaving the sandbox (job breakaway) has no Linux equivalent: filters,
  // no_new_privs and namespaces cannot be left.
  return {};
}

std::string CheckMitigationPolicies(LockdownSystem& sys, const SystemVersion& version) {
  unsigned long persona = 0;
  if (SysResult r = sys.personality(persona); !r.ok()) return FormatApiFailure("personality", r.error);
  // Both are needed: the personality flag can turn randomisation off for the process, and an
  // executable at a load bias of 0 sits at its fixed address whatever the flag says.
  if ((persona & kAddrNoRandomize) != 0 || !sys.executable_relocated()) {
    return "address-space layout randomisation is off";
  }

  if (const std::uint32_t libraries = sys.loaded_library_count(); libraries != 0) {
    return "the process has loaded " + std::to_string(libraries) + " libraries";
  }

  const SelfRestrictionRecord record = sys.self_restriction();
  if (version.level >= 2) {
    // The recorded error comes first because it names the cause, where the flags read below would
    // only show that the protection is absent.
    if (record.mdwe_error != 0) return prctl_failure("PR_SET_MDWE", record.mdwe_error);
    long mdwe = 0;
    if (SysResult r = sys.prctl_read(kPrGetMdwe, 0, mdwe); !r.ok()) return prctl_failure("PR_GET_MDWE", r.error);
    // The refusal bit must be set and the no-inherit bit clear, so that child processes keep the
    // protection. A reading of 1 passes; 0 and 3 fail.
    if ((mdwe & kMdweRefuseExecGain) == 0 || (mdwe & kMdweNoInherit) != 0) {
      return "the mitigation policy MDWE reads 0x" + LowerHex(static_cast<std::uint32_t>(mdwe));
    }
  }

  if (record.seccomp_error != 0) return FormatApiFailure("seccomp", record.seccomp_error);
  long seccomp = 0;
  if (SysResult r = sys.prctl_read(PR_GET_SECCOMP, 0, seccomp); !r.ok()) {
    return prctl_failure("PR_GET_SECCOMP", r.error);
  }
  // A filter set up by something else also reads as mode 2, so the record must show that this
  // process restricted itself.
  if (seccomp != 2 || !record.ran) {
    return "the mitigation policy seccomp reads 0x" + LowerHex(static_cast<std::uint32_t>(seccomp));
  }
  // Strict handle checks, image signatures and font loading have no Linux
  // equivalent; glibc already ends the process on detected heap corruption.
  return {};
}

// None of the three standard streams may be a terminal, and the process must lead its own session,
// apart from the one it was started from.
std::string CheckOwnDesktop(LockdownSystem& sys) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (sys.is_terminal(fd)) return "the widget helper is not on its own terminal";
  }
  if (!sys.is_session_leader()) return "the widget helper is not on its own terminal";
  return {};
}

std::string CheckLockdown(LockdownSystem& sys, const SystemVersion& version) {
  std::string reason;
  if (!version.supported) {
    reason = "the widget helper needs Linux 5.9 or later";
  } else {
    using Step = std::string (*)(LockdownSystem&);
    // These steps share one signature and run in this order. CheckMitigationPolicies needs the
    // version as well and is therefore called on its own below.
    static constexpr Step kBefore[] = {PrepareLockdownCheck, CheckThreadAndRegistry, CheckProcessToken,
                                       CheckAppContainer, CheckJob};
    for (Step step : kBefore) {
      reason = step(sys);
      if (!reason.empty()) break;
    }
    if (reason.empty()) reason = CheckMitigationPolicies(sys, version);
    if (reason.empty()) reason = CheckOwnDesktop(sys);
  }
  // An empty string means every check passed. The prefix is added only here, so the steps return
  // bare reasons.
  if (reason.empty()) return {};
  return std::string(kNotSandboxedPrefix) + reason;
}

std::string CheckLockdown() { return CheckLockdown(process_lockdown_system(), GetSystemVersion()); }

}  // namespace platform
