#include "platform/os_api.h"

#include <atomic>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <unistd.h>

namespace platform {
namespace {

int sys_fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int sys_getsockopt(int fd, int level, int name, void* value, socklen_t* length) {
  return ::getsockopt(fd, level, name, value, length);
}
int sys_getpeername(int fd, sockaddr* address, socklen_t* length) { return ::getpeername(fd, address, length); }
int sys_set_cloexec(int fd) { return ::fcntl(fd, F_SETFD, FD_CLOEXEC); }
int sys_close(int fd) { return ::close(fd); }
int sys_eventfd(unsigned initial, int flags) { return ::eventfd(initial, flags); }
ssize_t sys_recv(int fd, void* buffer, std::size_t length, int flags) { return ::recv(fd, buffer, length, flags); }
ssize_t sys_send(int fd, const void* buffer, std::size_t length, int flags) {
  return ::send(fd, buffer, length, flags);
}
int sys_poll(pollfd* fds, nfds_t count, int timeout_ms) { return ::poll(fds, count, timeout_ms); }
ssize_t sys_write(int fd, const void* buffer, std::size_t length) { return ::write(fd, buffer, length); }
int sys_clock_gettime(clockid_t clock, timespec* now) { return ::clock_gettime(clock, now); }
std::time_t sys_time(std::time_t* out) { return ::time(out); }
std::tm* sys_localtime_r(const std::time_t* when, std::tm* out) { return ::localtime_r(when, out); }
ssize_t sys_getrandom(void* buffer, std::size_t length, unsigned flags) { return ::getrandom(buffer, length, flags); }
int sys_thread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  return ::pthread_create(thread, attr, start, arg);
}

constexpr OsApi kSystem{sys_fstat,  sys_getsockopt, sys_getpeername,   sys_set_cloexec, sys_close,
                        sys_eventfd, sys_recv,      sys_send,          sys_poll,        sys_write,
                        sys_clock_gettime, sys_time, sys_localtime_r, sys_getrandom, sys_thread_create};
std::atomic<const OsApi*> g_api{&kSystem};

}  // namespace

const OsApi& os_api() { return *g_api.load(std::memory_order_acquire); }
const OsApi* set_os_api(const OsApi* api) { return g_api.exchange(api ? api : &kSystem); }
const OsApi& system_os_api() { return kSystem; }

}  // namespace platform
