// widget_helper_client: starts the widget helper the way the client does,
// speaks the pipe protocol to it and shows what happened.
//
//   widget_helper_client [--helper PATH] [--sandbox] [--hosting] [--build TEXT]
//                        [--stream-version N] [--no-opening] [--first-stamp TEXT]
//                        [--send HEX]... [--expect N]
//
// --sandbox starts the helper through sandbox_launch (from the same folder),
// locked down the way the client's sandbox locks it down (Linux only; on
// Windows the client's sandbox is not built into this tool).
// By default it starts QuillmarWidgetHelper from its own folder, sends an
// engine-stream opening with this build's identification and empty stamps,
// closes its end and prints every frame the helper wrote (its text fields
// quoted, its numbers in decimal), the helper's standard error and its exit
// code. --send adds raw frame bytes (hex) after the opening; --first-stamp
// gives the opening's first stamp; --expect N waits for N frames before
// closing. It exits with 0 once it has shown the exchange, 2 when it could
// not run it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "tools/helper_process.h"

namespace {

#ifdef _WIN32
constexpr const char* kExe = ".exe";

std::string own_folder() {
  char path[32768];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return ".";
  const std::string text(path, n);
  const std::size_t slash = text.find_last_of("\\/");
  return slash == std::string::npos ? "." : text.substr(0, slash);
}
#else
constexpr const char* kExe = "";

std::string own_folder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return ".";
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}
#endif

bool parse_hex(const std::string& hex, std::string& out) {
  std::string digits;
  for (char c : hex)
    if (c != ' ' && c != ':') digits += c;
  if (digits.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    unsigned v = 0;
    if (std::sscanf(digits.c_str() + i, "%2x", &v) != 1) return false;
    out += static_cast<char>(v);
  }
  return true;
}

std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

std::uint64_t le(const std::string& s, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// One line per frame; the helper's connection kinds and probe answers in words.
void show_frame(const tools::ParsedFrame& f) {
  std::printf("  frame: runtime %u, kind %u", f.runtime_id, f.kind);
  const std::string& b = f.fields;
  if (f.kind == 64 && b.size() == 8) {
    std::printf(" (accepted), integer %lld\n", static_cast<long long>(le(b, 0, 8)));
  } else if (f.kind == 65 && b.size() >= 4 && b.size() - 4 == le(b, 0, 4)) {
    std::printf(" (refused): \"%s\"\n", printable(b.substr(4)).c_str());
  } else if (f.kind == 87 && b.size() >= 12 && b.size() - 12 == le(b, 8, 4)) {
    std::printf(" (probe answer), sequence %lld: \"%s\"\n", static_cast<long long>(le(b, 0, 8)),
                printable(b.substr(12)).c_str());
  } else if (auto fields = tools::frame_fields(f)) {
    const char* separator = ": ";
    for (const tools::FrameFieldText& field : *fields) {
      if (field.type == 's')
        std::printf("%s\"%s\"", separator, printable(field.text).c_str());
      else
        std::printf("%s%s", separator, field.text.c_str());
      separator = ", ";
    }
    std::printf("\n");
  } else {
    std::printf(", %zu field bytes\n", b.size());
  }
}

int usage() {
  std::fprintf(stderr,
               "usage: widget_helper_client [--helper PATH] [--sandbox] [--hosting] [--build TEXT] [--stream-version N]\n"
               "                            [--no-opening] [--first-stamp TEXT] [--send HEX]... [--expect N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string helper = own_folder() + "/QuillmarWidgetHelper" + kExe;
  std::string build = "7004007";
  std::string first_stamp;
  long long version = 1;
  bool hosting = false, opening = true, sandbox = false;
  // Frames to wait for before closing: answers written by the helper's worker
  // threads (probe answers) are lost when the client closes first.
  long long expect = 0;
  std::string extra;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--helper" && has_value) {
      helper = argv[++i];
    } else if (a == "--build" && has_value) {
      build = argv[++i];
    } else if (a == "--stream-version" && has_value) {
      version = std::atoll(argv[++i]);
    } else if (a == "--first-stamp" && has_value) {
      first_stamp = argv[++i];
    } else if (a == "--sandbox") {
      sandbox = true;
    } else if (a == "--hosting") {
      hosting = true;
    } else if (a == "--no-opening") {
      opening = false;
    } else if (a == "--expect" && has_value) {
      expect = std::atoll(argv[++i]);
    } else if (a == "--send" && has_value) {
      if (!parse_hex(argv[++i], extra)) return usage();
    } else {
      return usage();
    }
  }

  const std::string launcher = own_folder() + "/sandbox_launch" + kExe;
  std::optional<tools::HelperProcess> process =
      sandbox ? tools::start_helper(launcher, {helper}, -1, true) : tools::start_helper(helper, {"{fd}"});
  if (!process) {
    std::fprintf(stderr, "widget_helper_client: could not start %s: %s\n", helper.c_str(), std::strerror(errno));
    return 2;
  }
  if (sandbox) {
    std::printf("started %s in the sandbox of %s, with the channel as its descriptor 3 (pid %lu)\n", helper.c_str(),
                launcher.c_str(), process->id);
  } else {
    std::printf("started %s with the inherited channel as its argument (pid %lu)\n", helper.c_str(), process->id);
  }
  std::string bytes;
  if (opening) {
    bytes = tools::opening_frame(hosting ? 32 : 1, version, build, first_stamp);
    std::printf("sent the %s opening: stream version %lld, build \"%s\", first stamp \"%s\"\n",
                hosting ? "hosting-stream" : "engine-stream", version, printable(build).c_str(),
                printable(first_stamp).c_str());
  }
  if (!extra.empty()) std::printf("sent %zu further bytes\n", extra.size());
  bytes += extra;
  if (!tools::write_all(process->channel, bytes)) std::printf("the helper's end closed before all was sent\n");
  std::string early;
  if (expect > 0) early = tools::read_frames(process->channel, static_cast<std::size_t>(expect));
  std::printf("closed the client's end; the helper answered:\n");

  tools::HelperExit exit = tools::finish_helper(*process);
  exit.output = early + exit.output;
  std::string rest;
  const std::vector<tools::ParsedFrame> frames = tools::parse_frames(exit.output, &rest);
  if (frames.empty() && rest.empty()) std::printf("  no frame\n");
  for (const tools::ParsedFrame& f : frames) show_frame(f);
  if (!rest.empty()) std::printf("  %zu bytes that are not a whole frame\n", rest.size());
  if (exit.stderr_text.empty()) {
    std::printf("the helper's standard error: (empty)\n");
  } else {
    std::printf("the helper's standard error:\n  %s", exit.stderr_text.c_str());
    if (exit.stderr_text.back() != '\n') std::printf("\n");
  }
  if (exit.signal != 0)
    std::printf("the helper was killed by signal %d\n", exit.signal);
  else
    std::printf("the helper's exit code: %d\n", exit.exit_code);
  return 0;
}
