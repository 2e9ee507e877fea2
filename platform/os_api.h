// The operating-system calls the host part of the helper makes, as one table.
//
// The product is a Windows program; here each call is offered over Linux with
// the meaning and failure cases the host part expects. The table is swapped by
// tests to drive every failure path; the product never swaps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

struct OsApi {
  // Handle adoption.
  int (*fstat)(int fd, struct stat* st);
  int (*getsockopt)(int fd, int level, int name, void* value, socklen_t* length);
  int (*getpeername)(int fd, sockaddr* address, socklen_t* length);
  int (*set_cloexec)(int fd);  // fcntl(F_SETFD, FD_CLOEXEC)
  int (*close)(int fd);
  // The cancel event: a non-blocking eventfd that shutdown makes readable for good.
  int (*eventfd)(unsigned initial, int flags);
  // Stream I/O; errors through errno.
  ssize_t (*recv)(int fd, void* buffer, std::size_t length, int flags);
  ssize_t (*send)(int fd, const void* buffer, std::size_t length, int flags);
  int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
  ssize_t (*write)(int fd, const void* buffer, std::size_t length);
  // Clocks, time zone and randomness.
  int (*clock_gettime)(clockid_t clock, timespec* now);
  std::time_t (*time)(std::time_t* out);
  std::tm* (*localtime_r)(const std::time_t* when, std::tm* out);
  ssize_t (*getrandom)(void* buffer, std::size_t length, unsigned flags);
  // Threads: pthread_create's meaning and error numbers.
  int (*thread_create)(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg);
};

// The table in use; starts as the system's.
const OsApi& os_api();
// Replaces the table (tests); returns the previous one. Null restores the system's.
const OsApi* set_os_api(const OsApi* api);
// The system's own table.
const OsApi& system_os_api();

// Swaps in a table for the life of the scope (tests).
class OsApiScope {
 public:
  explicit OsApiScope(const OsApi& api) : saved_(set_os_api(&api)) {}
  ~OsApiScope() { set_os_api(saved_); }
  OsApiScope(const OsApiScope&) = delete;
  OsApiScope& operator=(const OsApiScope&) = delete;

 private:
  const OsApi* saved_;
};

}  // namespace platform
