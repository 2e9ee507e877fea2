// A stand-in for the messenger client in the updater's end-to-end tests.
// On start it appends one JSON line {argv, cwd, pid, euid} to the file named
// by QM_FAKE_CLIENT_JOURNAL; a first word "--mode=..." then sets what it does:
// "exit:<ms>" ends after that many milliseconds, "hang" never ends, and
// "hang-ignore-term" never ends and ignores SIGTERM. Without a mode it ends at once.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string jsonString(const char* s) {
  std::string out = "\"";
  for (const char* p = s; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* journal = std::getenv("QM_FAKE_CLIENT_JOURNAL")) {
    std::string line = "{\"argv\":[";
    for (int i = 1; i < argc; ++i) line += (i > 1 ? "," : "") + jsonString(argv[i]);
    char cwd[4096] = "";
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    line += "],\"cwd\":" + jsonString(cwd) + ",\"pid\":" + std::to_string(getpid()) +
            ",\"euid\":" + std::to_string(geteuid()) + "}\n";
    int fd = open(journal, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      if (write(fd, line.data(), line.size()) < 0) return 2;
      close(fd);
    }
  }
  if (argc < 2 || std::strncmp(argv[1], "--mode=", 7) != 0) return 0;
  const char* mode = argv[1] + 7;
  if (std::strncmp(mode, "exit:", 5) == 0) {
    usleep(static_cast<useconds_t>(std::atoi(mode + 5)) * 1000);
    return 0;
  }
  if (std::strcmp(mode, "hang-ignore-term") == 0) signal(SIGTERM, SIG_IGN);
  while (true) pause();
}
