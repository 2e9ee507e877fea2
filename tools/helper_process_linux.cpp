// Starting a helper on Linux: a connected socket pair, fork and exec.
#include "tools/helper_process.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include <dirent.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tools {

// Makes the socket pair and a pipe for standard error, then forks and execs. The caller owns both
// returned descriptors and has to reap the process, which finish_helper does. A failed exec is not
// reported here: it shows up as a helper that exits with code 127.
std::optional<HelperProcess> start_helper(const std::string& program, const std::vector<std::string>& args,
                                          SystemHandle inherit_fd, bool channel_on_stdio) {
  int pair[2];
  // Close-on-exec on both ends keeps the client's end out of the helper, which would otherwise
  // hold its own stream open and never read its end.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
  int err_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(pair[0]);
    close(pair[1]);
    return std::nullopt;
  }
  // The helper's end is inherited: it loses its close-on-exec flag in the child only.
  const int inherited = inherit_fd >= 0 ? static_cast<int>(inherit_fd) : pair[1];
  std::vector<std::string> argv_text{program};
  for (const std::string& a : args) {
    std::string s = a;
    const std::size_t at = s.find("{fd}");
    if (at != std::string::npos) s.replace(at, 4, std::to_string(inherited));
    argv_text.push_back(s);
  }
  std::vector<char*> argv;
  // The pointers lead into argv_text, so it must be complete first: growing it would move the
  // strings.
  for (std::string& s : argv_text) argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {pair[0], pair[1], err_pipe[0], err_pipe[1]}) close(fd);
    return std::nullopt;
  }
  if (pid == 0) {
    dup2(err_pipe[1], 2);
    if (channel_on_stdio) {
      // A descriptor made by dup2 does not carry the close-on-exec flag, so 0 and 1 survive the
      // exec while the original end closes.
      dup2(pair[1], 0);
      dup2(pair[1], 1);
    } else {
      fcntl(inherited, F_SETFD, 0);
    }
    execv(program.c_str(), argv.data());
    // _exit leaves out the exit handlers and the flushing of stdio buffers that the child copied
    // from the parent.
    _exit(127);
  }
  // If the parent kept these ends, its reads would not reach the end of the stream when the helper
  // exits.
  close(pair[1]);
  close(err_pipe[1]);
  return HelperProcess{pid, pair[0], err_pipe[0], static_cast<unsigned long>(pid)};
}

bool write_all(SystemHandle handle, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would kill
    // the client. A send may take only part of the bytes, hence the loop.
    const ssize_t r = send(static_cast<int>(handle), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

std::string read_frames(SystemHandle handle, std::size_t count) {
  std::string out;
  read_more_frames(handle, count, out);
  return out;
}

void read_more_frames(SystemHandle handle, std::size_t count, std::string& out) {
  const int fd = static_cast<int>(handle);
  char buffer[65536];
  // Frames already in out count too, so nothing is read when they suffice. A partial frame does
  // not count.
  while (parse_frames(out).size() < count) {
    const ssize_t r = read(fd, buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    out.append(buffer, static_cast<std::size_t>(r));
  }
}

HelperExit finish_helper(HelperProcess& process, bool close_after) {
  HelperExit result;
  // Only the writing half is closed: the helper sees the end of its input, and its remaining
  // output can still be read.
  if (close_after) shutdown(static_cast<int>(process.channel), SHUT_WR);
  // Read both streams together so that neither side blocks on a full buffer.
  pollfd fds[2] = {{static_cast<int>(process.channel), POLLIN, 0}, {static_cast<int>(process.stderr_fd), POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.stderr_text};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, because a hang-up can come without POLLIN; the read then
      // returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        close(fds[i].fd);
        // poll ignores a negative descriptor, so the other stream can go on alone.
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      sinks[i]->append(buffer, static_cast<std::size_t>(r));
    }
  }
  process.channel = -1;
  process.stderr_fd = -1;
  int status = 0;
  rusage usage{};
  pid_t waited = -1;
  // Waiting comes after the reading, since a helper blocked on a full pipe would never exit.
  while ((waited = wait4(static_cast<pid_t>(process.pid), &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  // The largest resident size of the process and the descendants it waited for, in kilobytes.
  if (waited > 0 && usage.ru_maxrss > 0) result.peak_memory = static_cast<long long>(usage.ru_maxrss) * 1024;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string read_until(SystemHandle handle, const std::function<bool(const std::string&)>& done, int timeout_ms,
                       bool* closed) {
  const int fd = static_cast<int>(handle);
  std::string out;
  char buffer[65536];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // done is asked before the deadline is checked, so bytes that satisfy it count even if time has
  // just run out.
  while (!done(out)) {
    // The time left is worked out afresh each round, so interruptions and small reads do not
    // extend the total.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t r = read(fd, buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // A read error counts as the end as well. closed is never set to false here, so the caller
      // has to initialise it.
      if (closed) *closed = true;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(r));
  }
  return out;
}

std::optional<double> process_tree_cpu_ms(unsigned long id) {
  // Every process's parent and CPU ticks from /proc/PID/stat (fields 4, 14-17:
  // the parent, its own user and system time, its waited-for children's).
  struct Entry {
    unsigned long parent = 0;
    double ticks = 0;
  };
  std::map<unsigned long, Entry> all;
  DIR* dir = opendir("/proc");
  if (!dir) return std::nullopt;
  while (const dirent* e = readdir(dir)) {
    char* end = nullptr;
    const unsigned long pid = std::strtoul(e->d_name, &end, 10);
    // Entries that are not purely a number, such as "self", are not processes.
    if (end == e->d_name || *end != '\0') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lu/stat", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    // A process may exit between the listing and the open; it is then left out.
    if (fd < 0) continue;
    char text[1024];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) continue;
    text[n] = '\0';
    // The command name may hold spaces and parentheses: the fields follow its last ')'.
    const char* p = std::strrchr(text, ')');
    if (!p) continue;
    unsigned long parent = 0;
    unsigned long long user = 0, system = 0;
    long long child_user = 0, child_system = 0;
    // Starred conversions are skipped and not counted, so a full match returns 5.
    if (std::sscanf(p + 1, " %*c %lu %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld", &parent, &user, &system,
                    &child_user, &child_system) != 5)
      continue;
    all[pid] = {parent, static_cast<double>(user + system) + static_cast<double>(child_user + child_system)};
  }
  closedir(dir);
  if (all.find(id) == all.end()) return std::nullopt;
  double ticks = 0;
  for (const auto& [pid, entry] : all) {
    // A descendant of id, or id itself (a chain ends at pid 0 or 1, or a loop broken by the step cap).
    unsigned long at = pid;
    // With id 50, process 70 whose parent is 60, itself a child of 50, goes 70, 60, 50 and is
    // counted. A parent missing from the snapshot gives 0 and ends the chain.
    for (int step = 0; step < 64 && at > 1 && at != id; ++step) {
      const auto it = all.find(at);
      at = it == all.end() ? 0 : it->second.parent;
    }
    if (at == id) ticks += entry.ticks;
  }
  const long per_second = sysconf(_SC_CLK_TCK);
  // At 100 ticks a second, 250 ticks are 2500 ms.
  return ticks * 1000.0 / static_cast<double>(per_second > 0 ? per_second : 100);
}

}  // namespace tools
