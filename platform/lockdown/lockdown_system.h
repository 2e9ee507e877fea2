// The facts of a Linux process that the lockdown check reads, as a table of
// operations so that tests can stand in for the system and drive every reason.
//
// What each product check becomes here:
//   thread token / registry cache     -> equal real, effective, saved and file-system ids;
//                                        inherited descriptors closed by the self-restriction
//   Low integrity, deny-only groups   -> no_new_privs; no user 0; no supplementary groups
//   privileges                        -> no capability in any set, bounding set empty
//   restricting SID NULL              -> opening "/" fails
//   own AppContainer, no capabilities -> host name is the launcher's marker; sockets fail
//   job: kill on close                -> parent-death signal SIGKILL
//   job: die on unhandled exception   -> no core dumps
//   job: one process                  -> seccomp filter on, execve refused with EPERM
//   job: UI restrictions              -> descriptor limit of at most 64
//   ASLR                              -> randomisation on, position-independent executable
//   extension points, image loads     -> statically linked: no library besides the vDSO
//   dynamic code prohibited           -> memory-deny-write-execute (Linux 6.3 and later)
//   win32k calls disallowed           -> the helper's seccomp allow-list is installed
//   own desktop                       -> no terminal on 0-2, own session
// Without a Linux equivalent: the less-privileged AppContainer mark, job
// breakaway, image signatures, strict handle checks and font loading.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Outcome of one system call: ok, or the errno it failed with.
struct SysResult {
  int error = 0;  // 0: success
  bool ok() const { return error == 0; }
};

struct IdTriple {
  std::uint32_t real = 0, effective = 0, saved = 0;
};

struct Limit {
  std::uint64_t current = 0, maximum = 0;
};

// What the self-restriction did, recorded for the checks that verify it.
struct SelfRestrictionRecord {
  bool ran = false;
  int close_range_error = 0;
  int dumpable_error = 0;
  int mdwe_error = 0;      // 0 also when not attempted (below 6.3)
  int seccomp_error = 0;
};

class LockdownSystem {
 public:
  virtual ~LockdownSystem() = default;
  virtual SysResult uname(std::string& release, std::string& nodename) = 0;
  virtual SysResult random_bytes(void* buffer, std::size_t size) = 0;
  virtual SysResult user_ids(IdTriple& ids) = 0;
  virtual SysResult group_ids(IdTriple& ids) = 0;
  virtual std::uint32_t fs_user_id() = 0;
  // The supplementary groups other than the overflow id 65534.
  virtual SysResult supplementary_group_count(std::uint32_t& count) = 0;
  // prctl read of the option; value receives its answer.
  virtual SysResult prctl_read(int option, unsigned long arg, long& value) = 0;
  // Effective | permitted | inheritable capability bits.
  virtual SysResult capabilities(std::uint64_t& sets) = 0;
  // The errno of a probe that must fail (0 if it succeeded).
  virtual int probe_open_root() = 0;
  virtual int probe_socket(int domain) = 0;
  virtual int probe_execve() = 0;
  virtual SysResult limit(int resource, Limit& value) = 0;
  virtual SysResult personality(unsigned long& value) = 0;
  // Whether the executable is position independent (loaded at a non-zero bias).
  virtual bool executable_relocated() = 0;
  // Loaded objects besides the executable and the vDSO.
  virtual std::uint32_t loaded_library_count() = 0;
  virtual bool is_terminal(int fd) = 0;
  virtual bool is_session_leader() = 0;
  virtual SelfRestrictionRecord self_restriction() = 0;
};

// The running process.
LockdownSystem& process_lockdown_system();

}  // namespace platform
