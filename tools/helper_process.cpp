#include "tools/helper_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "widget-sandbox/json/json.h"
#include "widget-sandbox/stream/frames.h"

namespace tools {

std::optional<HelperProcess> start_helper(const std::string& program, const std::vector<std::string>& args,
                                          int inherit_fd, bool channel_on_stdio) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
  int err_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(pair[0]);
    close(pair[1]);
    return std::nullopt;
  }
  // The helper's end is inherited: it loses its close-on-exec flag in the child only.
  const int inherited = inherit_fd >= 0 ? inherit_fd : pair[1];
  std::vector<std::string> argv_text{program};
  for (const std::string& a : args) {
    std::string s = a;
    const std::size_t at = s.find("{fd}");
    if (at != std::string::npos) s.replace(at, 4, std::to_string(inherited));
    argv_text.push_back(s);
  }
  std::vector<char*> argv;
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
      dup2(pair[1], 0);
      dup2(pair[1], 1);
    } else {
      fcntl(inherited, F_SETFD, 0);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pair[1]);
  close(err_pipe[1]);
  return HelperProcess{pid, pair[0], err_pipe[0]};
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

std::string read_all(int fd) {
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t r = read(fd, buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(r));
  }
}

std::string read_frames(int fd, std::size_t count) {
  std::string out;
  char buffer[65536];
  while (parse_frames(out).size() < count) {
    const ssize_t r = read(fd, buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    out.append(buffer, static_cast<std::size_t>(r));
  }
  return out;
}

HelperExit finish_helper(HelperProcess& process, bool close_after) {
  HelperExit result;
  if (close_after) shutdown(process.channel, SHUT_WR);
  // Read both streams together so that neither side blocks on a full buffer.
  pollfd fds[2] = {{process.channel, POLLIN, 0}, {process.stderr_fd, POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.stderr_text};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        close(fds[i].fd);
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
  while (waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string u32_bytes(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

std::string i64_bytes(std::int64_t v) {
  std::string s(8, '\0');
  const auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(u >> (8 * i));
  return s;
}

std::string text_field(const std::string& text) { return u32_bytes(static_cast<std::uint32_t>(text.size())) + text; }

std::string frame_bytes(std::uint32_t runtime_id, std::uint8_t kind, const std::string& fields) {
  return u32_bytes(static_cast<std::uint32_t>(5 + fields.size())) + u32_bytes(runtime_id) +
         std::string(1, static_cast<char>(kind)) + fields;
}

std::string opening_frame(std::uint8_t kind, std::int64_t version, const std::string& build, const std::string& first,
                          const std::string& validator, const std::string& renderer) {
  return frame_bytes(0, kind,
                     i64_bytes(version) + text_field(build) + text_field(first) + text_field(validator) +
                         text_field(renderer));
}

std::vector<ParsedFrame> parse_frames(const std::string& bytes, std::string* rest) {
  std::vector<ParsedFrame> frames;
  std::size_t at = 0;
  auto u32 = [&](std::size_t p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[p + i]);
    return v;
  };
  while (bytes.size() - at >= 4) {
    const std::uint32_t size = u32(at);
    if (size < 5 || bytes.size() - at - 4 < size) break;
    ParsedFrame f;
    f.runtime_id = u32(at + 4);
    f.kind = static_cast<std::uint8_t>(bytes[at + 8]);
    f.fields = bytes.substr(at + 9, size - 5);
    frames.push_back(std::move(f));
    at += 4 + size;
  }
  if (rest) *rest = bytes.substr(at);
  return frames;
}

}  // namespace tools

namespace tools {

std::optional<std::vector<FrameFieldText>> frame_fields(const ParsedFrame& frame) {
  const sandbox::FrameKindInfo* info = sandbox::frame_kind_signature(frame.kind);
  if (info == nullptr) return std::nullopt;
  std::vector<FrameFieldText> out;
  const std::string& b = frame.fields;
  std::size_t at = 0;
  auto le = [&](int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    at += static_cast<std::size_t>(bytes);
    return v;
  };
  for (const char* t = info->signature; *t != '\0'; ++t) {
    FrameFieldText f;
    f.type = *t;
    if (*t == 's') {
      if (b.size() - at < 4) return std::nullopt;
      const std::uint64_t n = le(4);
      if (b.size() - at < n) return std::nullopt;
      f.text = b.substr(at, static_cast<std::size_t>(n));
      at += static_cast<std::size_t>(n);
    } else if (*t == 'i' || *t == 'f') {
      if (b.size() - at < 8) return std::nullopt;
      const std::uint64_t v = le(8);
      if (*t == 'i') {
        f.text = std::to_string(static_cast<std::int64_t>(v));
      } else {
        double d;
        std::memcpy(&d, &v, sizeof d);
        f.text = sandbox::json_write_number(d);
      }
    } else {
      if (b.size() - at < 1) return std::nullopt;
      f.text = std::to_string(le(1));
    }
    out.push_back(std::move(f));
  }
  if (at != b.size()) return std::nullopt;
  return out;
}

std::vector<std::string> frame_texts(const ParsedFrame& frame) {
  std::vector<std::string> texts;
  if (auto fields = frame_fields(frame))
    for (FrameFieldText& f : *fields)
      if (f.type == 's') texts.push_back(std::move(f.text));
  return texts;
}

std::string read_until(int fd, const std::function<bool(const std::string&)>& done, int timeout_ms) {
  std::string out;
  char buffer[65536];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done(out)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t r = read(fd, buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    out.append(buffer, static_cast<std::size_t>(r));
  }
  return out;
}

}  // namespace tools
