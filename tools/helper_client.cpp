// widget_helper_client: starts the widget helper the way the client does,
// speaks the pipe protocol to it and shows what happened.
//
//   widget_helper_client [--helper PATH] [--sandbox] [--hosting] [--build TEXT]
//                        [--stream-version N] [--no-opening] [--first-stamp TEXT]
//                        [--send HEX]... [--expect N] [--bundles DIR] [--widget FILE]
//                        [--launch JSON] [--host-options JSON] [--event JSON]... [--probe TEXT]...
//                        [--linger MS] [--png FILE [--frames N]]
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
// closing.
//
// --bundles DIR takes the opening's stamps from DIR/sandbox-bundle.js,
// DIR/validator-bundle.js (only its first line on an engine stream) and
// DIR/renderer-bundle.js. --widget FILE opens runtime 1 and starts it with
// the file's text and the launch record of --launch (on a hosting stream
// with the host options of --host-options, then the glue's Open); --event
// sends a kind 4 to runtime 1 after the start; --probe sends a kind 18 with
// sequence 1, 2, ... once runtime 1 reported that it loaded (kind 84) or
// stopped;
// --linger MS keeps the channel open MS milliseconds after the last send.
// --png FILE (with --hosting and --widget) draws frames until the widget's
// first paint, or its N-th with --frames N, and writes the picture of that
// paint as a PNG at the launch record's device pixel ratio (builds with cairo
// only); a paint that does not read, or units the picture tool could not
// draw, are named on standard error.
// It exits with 0 once it has shown the exchange, 2 when it could not run it.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "tools/client_renderer.h"
#include "tools/helper_process.h"
#include "tools/printable.h"
#ifdef QM_PAINT_PNG
#include "tools/paint_png/paint_png.h"
#endif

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

using tools::printable;

std::uint64_t le(const std::string& s, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

tools::ClientRenderer paint_lines;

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
    if (f.kind == 96 && fields->size() == 1)
      if (std::optional<std::string> paint = paint_lines.paint_line((*fields)[0].text))
        std::printf("  %s\n", paint->c_str());
  } else {
    std::printf(", %zu field bytes\n", b.size());
  }
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string first_line(const std::string& text) {
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

// The devicePixelRatio member of a launch record (2 when there is none).
double launch_dpr(const std::string& launch) {
  const std::string key = "\"devicePixelRatio\"";
  std::size_t at = launch.find(key);
  if (at == std::string::npos) return 2;
  at = launch.find(':', at + key.size());
  if (at == std::string::npos) return 2;
  return std::strtod(launch.c_str() + at + 1, nullptr);
}

std::string f64_bytes(double d) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof d);
  return tools::i64_bytes(static_cast<std::int64_t>(bits));
}

// Whether the bytes hold a kind 84 (loaded) or 86 (stopped) of runtime 1,
// or a refusal of the connection.
bool has_loaded(const std::string& bytes) {
  for (const tools::ParsedFrame& f : tools::parse_frames(bytes))
    if ((f.runtime_id == 1 && (f.kind == 84 || f.kind == 86)) || f.kind == 65) return true;
  return false;
}

#ifdef QM_PAINT_PNG
// Draws the client's last paint into a PNG file; false when there is none or it
// could not be written.
bool write_picture(const tools::ClientRenderer& client, const std::string& path, double dpr) {
  const std::optional<wire::PaintMessage>& paint = client.last_paint();
  if (!paint) {
    std::fprintf(stderr, "widget_helper_client: no paint arrived; %s not written\n", path.c_str());
    return false;
  }
  std::string error;
  std::vector<wire::PaintUnit> units;
  if (paint->has_units) {
    std::optional<std::vector<wire::PaintUnit>> read = wire::read_unit_block(paint->block, error);
    if (!read) {
      std::fprintf(stderr, "widget_helper_client: paint %llu: %s; %s not written\n",
                   static_cast<unsigned long long>(paint->number), error.c_str(), path.c_str());
      return false;
    }
    units = std::move(*read);
  }
  std::map<std::uint32_t, paint_png::Surface> pictures;
  paint_png::DrawOptions options;
  options.scale = dpr > 0 && dpr <= 8 ? dpr : 1;
  options.font_size = [&](std::uint32_t font) { return client.font_size(font); };
  options.image = [&](std::uint32_t id) -> cairo_surface_t* {
    auto it = pictures.find(id);
    if (it == pictures.end()) {
      const std::string* png = client.image_png(id);
      it = pictures.emplace(id, png ? paint_png::png_from_bytes(*png) : nullptr).first;
    }
    return it->second.get();
  };
  // The widget's size as the frame state gives it, bounded to what a picture can hold.
  const double w = paint->frame_state.width;
  const int width = static_cast<int>(std::lround(w >= 1 && w <= 4096 ? w : w > 4096 ? 4096 : 1));
  const int height = std::clamp(paint->frame_state.height, 1, 4096);
  paint_png::Surface surface = paint_png::make_surface(width, height, options.scale);
  const paint_png::DrawReport report = paint_png::draw_units(surface.get(), units, options);
  if (!paint_png::write_png(surface.get(), path, error)) {
    std::fprintf(stderr, "widget_helper_client: could not write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  std::printf("wrote %s: paint %llu, %dx%d CSS pixels at scale %g, %zu units, %s\n", path.c_str(),
              static_cast<unsigned long long>(paint->number), width, height, options.scale, units.size(),
              report.text().c_str());
  if (!report.undrawn.empty() || !report.errors.empty())
    std::fprintf(stderr, "widget_helper_client: %s: %s\n", path.c_str(), report.text().c_str());
  return true;
}
#endif

int usage() {
  std::fprintf(stderr,
               "usage: widget_helper_client [--helper PATH] [--sandbox] [--hosting] [--build TEXT] [--stream-version N]\n"
               "                            [--no-opening] [--first-stamp TEXT] [--send HEX]... [--expect N]\n"
               "                            [--bundles DIR] [--widget FILE] [--launch JSON] [--host-options JSON]\n"
               "                            [--event JSON]... [--probe TEXT]... [--linger MS]\n"
               "                            [--png FILE [--frames N]]\n");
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
  std::string bundles, widget_file;
  std::string launch = "{\"innerWidth\":320,\"innerHeight\":480,\"devicePixelRatio\":2,\"theme\":\"light\"}";
  std::string host_options = "{\"theme\":{\"colorScheme\":\"light\"},\"validatedOps\":true}";
  std::vector<std::string> events, probes;
  long long linger = -1;
  std::string png;
  long long frames_wanted = 1;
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
    } else if (a == "--bundles" && has_value) {
      bundles = argv[++i];
    } else if (a == "--widget" && has_value) {
      widget_file = argv[++i];
    } else if (a == "--launch" && has_value) {
      launch = argv[++i];
    } else if (a == "--host-options" && has_value) {
      host_options = argv[++i];
    } else if (a == "--event" && has_value) {
      events.emplace_back(argv[++i]);
    } else if (a == "--probe" && has_value) {
      probes.emplace_back(argv[++i]);
    } else if (a == "--linger" && has_value) {
      linger = std::atoll(argv[++i]);
    } else if (a == "--png" && has_value) {
      png = argv[++i];
    } else if (a == "--frames" && has_value) {
      frames_wanted = std::atoll(argv[++i]);
      if (frames_wanted < 1) return usage();
    } else {
      return usage();
    }
  }

#ifndef QM_PAINT_PNG
  if (!png.empty()) {
    std::fprintf(stderr, "widget_helper_client: this build has no picture tool (it needs cairo); --png is not available\n");
    return 2;
  }
#endif
  if (!png.empty() && (!hosting || widget_file.empty())) {
    std::fprintf(stderr, "widget_helper_client: --png needs --hosting and --widget\n");
    return 2;
  }
  std::string validator_stamp, renderer_stamp;
  if (!bundles.empty()) {
    std::optional<std::string> sandbox_text = read_file(bundles + "/sandbox-bundle.js");
    std::optional<std::string> validator_text = read_file(bundles + "/validator-bundle.js");
    std::optional<std::string> renderer_text = read_file(bundles + "/renderer-bundle.js");
    if (!sandbox_text || !validator_text || !renderer_text) {
      std::fprintf(stderr, "widget_helper_client: could not read the bundles of %s\n", bundles.c_str());
      return 2;
    }
    first_stamp = *sandbox_text;
    validator_stamp = hosting ? *validator_text : first_line(*validator_text);
    renderer_stamp = *renderer_text;
  }
  std::string widget_text;
  if (!widget_file.empty()) {
    std::optional<std::string> text = read_file(widget_file);
    if (!text) {
      std::fprintf(stderr, "widget_helper_client: could not read %s\n", widget_file.c_str());
      return 2;
    }
    widget_text = *text;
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
    bytes = tools::opening_frame(hosting ? 32 : 1, version, build, first_stamp, validator_stamp, renderer_stamp);
    if (bundles.empty()) {
      std::printf("sent the %s opening: stream version %lld, build \"%s\", first stamp \"%s\"\n",
                  hosting ? "hosting-stream" : "engine-stream", version, printable(build).c_str(),
                  printable(first_stamp).c_str());
    } else {
      std::printf("sent the %s opening: stream version %lld, build \"%s\", the stamps of %s\n",
                  hosting ? "hosting-stream" : "engine-stream", version, printable(build).c_str(), bundles.c_str());
    }
  }
  if (!widget_file.empty()) {
    bytes += tools::frame_bytes(1, 2, "");
    if (hosting) {
      bytes += tools::frame_bytes(1, 33, tools::text_field(widget_text) + tools::text_field(launch) +
                                             tools::text_field(host_options));
      bytes += tools::frame_bytes(1, 35, tools::text_field(std::string("\xff\x01", 2) + f64_bytes(launch_dpr(launch))));
    } else {
      bytes += tools::frame_bytes(1, 3, tools::text_field(widget_text) + tools::text_field(launch));
    }
    for (const std::string& e : events) bytes += tools::frame_bytes(1, 4, tools::text_field(e));
    std::printf("opened runtime 1 with %s and %zu event(s)\n", widget_file.c_str(), events.size());
  }
  if (!extra.empty()) std::printf("sent %zu further bytes\n", extra.size());
  bytes += extra;
  if (!tools::write_all(process->channel, bytes)) std::printf("the helper's end closed before all was sent\n");
  std::string early;
  // On a hosting stream with a widget, the client answers the renderer's
  // requests and draws one frame after the first content (or after 2 s).
  const bool drawing = hosting && !widget_file.empty();
  tools::ClientRenderer answers;
  const auto started = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> ticked;
  bool first_content = false, ended = false, tick_now = false;
  long long ticks = 0;
  std::size_t seen = 0;
  auto since = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
  };
  auto pump = [&] {
    if (!drawing) return;
    const std::vector<tools::ParsedFrame> frames = tools::parse_frames(early);
    std::string sends;
    for (; seen < frames.size(); ++seen) {
      const tools::ParsedFrame& f = frames[seen];
      if (f.runtime_id != 1) continue;
      const std::vector<std::string> texts = tools::frame_texts(f);
      if (f.kind == 86 || f.kind == 65) ended = true;
      if (texts.size() != 1) continue;
      if (f.kind == 97) {
        if (std::optional<std::string> a = answers.answer(texts[0])) sends += tools::frame_bytes(1, 36, tools::text_field(*a));
      } else if (f.kind == 96 && texts[0] == std::string("\xff\x40", 2)) {
        first_content = true;
      } else if (f.kind == 96 && !png.empty()) {
        const std::size_t before = answers.paints();
        const std::optional<std::string> line = answers.paint_line(texts[0]);
        if (line && answers.paints() == before) std::fprintf(stderr, "widget_helper_client: %s\n", line->c_str());
        // The next frame is drawn once the last one's paint has arrived.
        if (answers.paints() > before && ticks < frames_wanted) tick_now = true;
      }
    }
    if ((!ticked && (first_content || since(started) > 2000)) || tick_now) {
      ++ticks;
      sends += tools::frame_bytes(1, 35, tools::text_field(std::string("\x01\x01", 2) + tools::i64_bytes(ticks) +
                                                           std::string("\x01\x02", 2)));
      ticked = std::chrono::steady_clock::now();
      tick_now = false;
    }
    if (!sends.empty() && !tools::write_all(process->channel, sends)) ended = true;
  };
  if (!probes.empty()) {
    // Frames are read one more at a time until runtime 1 has loaded.
    for (std::size_t count = 1;; ++count) {
      tools::read_more_frames(process->channel, count, early);
      pump();
      if (has_loaded(early)) break;
      if (tools::parse_frames(early).size() < count) break;  // the stream ended
    }
    std::string sends;
    for (std::size_t i = 0; i < probes.size(); ++i)
      sends += tools::frame_bytes(1, 18, tools::i64_bytes(static_cast<std::int64_t>(i + 1)) + tools::text_field(probes[i]));
    if (!tools::write_all(process->channel, sends)) std::printf("the helper's end closed before the probes were sent\n");
    std::printf("sent %zu probe(s)\n", probes.size());
  }
#ifndef _WIN32
  if (drawing) {
    const long long wait_after_tick = linger > 0 ? linger : 1000;
    auto pictured = [&] { return !png.empty() && static_cast<long long>(answers.paints()) >= frames_wanted; };
    while (!ended && !pictured() && !(ticked && since(*ticked) > wait_after_tick) && since(started) < 30000) {
      early += tools::read_until(process->channel, [](const std::string& b) { return !b.empty(); }, 50);
      pump();
    }
    linger = 0;
  }
#endif
#ifdef QM_PAINT_PNG
  const bool picture_written = png.empty() || write_picture(answers, png, launch_dpr(launch));
#else
  const bool picture_written = true;
#endif
  if (expect > 0) tools::read_more_frames(process->channel, static_cast<std::size_t>(expect), early);
  if (linger > 0) std::this_thread::sleep_for(std::chrono::milliseconds(linger));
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
  return picture_written ? 0 : 2;
}
