// widget_helper_client: starts the widget helper the way the client does,
// speaks the pipe protocol to it and shows what happened. --help describes
// every option and the output; in short:
//
//   widget_helper_client [--helper PATH] [--sandbox] [--hosting] [--build TEXT]
//                        [--stream-version N] [--no-opening] [--first-stamp TEXT]
//                        [--send HEX]... [--expect N] [--bundles DIR] [--widget FILE]
//                        [--launch JSON] [--host-options JSON] [--event JSON]...
//                        [--tap X,Y[@MS]]... [--hover X,Y[@MS]]... [--drag X1,Y1,X2,Y2[@MS]]...
//                        [--probe TEXT]... [--linger MS] [--png FILE] [--frames N]
//                        [--frame-ms MS] [--text-font FONT] [--raw] [--times] [--check-args] [--help]
//
// It sends the opening (engine stream, or hosting stream with --hosting),
// opens runtime 1 with --widget, sends --event (engine streams) or the pointer
// input of --tap, --hover and --drag (hosting streams), probes once the widget
// loaded, answers every request the helper sends it, and on a hosting stream
// ticks the frame clock. It closes once the widget is quiet (nothing pending,
// no frame and no helper CPU for longer than the CPU limit takes to show), or
// once --linger has passed, then prints every frame the helper wrote, one line in words
// each (--raw: the kind number and fields), the helper's standard error and
// exit code, and a summary with the timing. --png draws the last paint (or one
// per frame with --frames N).
// Exit code: 0 when the widget ran and was closed by the client, 1 when it was
// stopped or failed (uncaught errors included) or never loaded, or the helper
// refused or ended badly, 2 for usage errors and when the exchange could not
// be run.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <memory>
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
#include "css/root_variables.h"
#include "tools/printable.h"
#include "tools/widget_lint.h"
#include "widget-sandbox/json/json.h"
#include "wire/items.h"
#ifdef QM_PAINT_PNG
#include "tools/paint_png/canvas_draw.h"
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

// One line per frame as the tool always showed it: the frame's kind number and
// fields, with the helper's connection kinds and probe answers in words.
void show_raw_frame(const tools::ParsedFrame& f) {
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

// A text for one line: control bytes as \xNN (quotes and UTF-8 stay as they
// are), cut after 300 bytes.
std::string shown(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < 300; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  if (text.size() > 300) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

// A text of several lines (an error with its stack, which gives where it was
// thrown) as its first line and the others indented under it, at most 10.
std::string shown_lines(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  for (int n = 0; at <= text.size() && n < 10; ++n) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    out += (n == 0 ? "" : "\n      ") + shown(text.substr(at, end - at));
    at = end + 1;
  }
  if (at < text.size()) out += "\n      ...";
  return out;
}

// The number of top-level values of a JSON array text (none when it is not one).
std::optional<std::size_t> array_length(const std::string& text) {
  std::size_t at = text.find_first_not_of(" \t\r\n");
  if (at == std::string::npos || text[at] != '[') return std::nullopt;
  std::size_t depth = 0, count = 0;
  bool in_string = false, escaped = false, value = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') {
      if (--depth == 0) return count + (value ? 1 : 0);
    }
    if (depth == 1 && c == ',') ++count;
    if (depth >= 1 && c != ' ' && c != '\n' && c != '\t' && c != '\r' && !(depth == 1 && (c == '[' || c == ',')))
      value = true;
  }
  return std::nullopt;
}

std::string ops_words(const std::string& text) {
  const std::optional<std::size_t> n = array_length(text);
  if (!n) return "ops: " + std::to_string(text.size()) + " bytes that are not a list";
  return "ops: " + std::to_string(*n) + (*n == 1 ? " operation" : " operations");
}

double f64_at(const std::string& s, std::size_t at) {
  const std::uint64_t bits = le(s, at, 8);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// A renderer message (the text of a kind 96) in words.
std::string renderer_words(const std::string& m, std::optional<long long> at_ms) {
  if (m.size() < 2) return "renderer message of " + std::to_string(m.size()) + " bytes";
  const auto code = static_cast<unsigned char>(m[0]);
  if (code == 0xFF) {
    switch (static_cast<unsigned char>(m[1])) {
      case 64: return "first content: the widget has something to show";
      case 65: return "the renderer has loaded the widget";
      case 66: return "renderer failure" + (m.size() > 2 ? ": \"" + shown(m.substr(m.size() > 6 ? 6 : 2)) + "\"" : "");
      case 67: return "tap record";
      case 68:
        if (m.size() >= 14) return "cursor: " + printable(m.substr(14)) + " (after pointer message " + std::to_string(le(m, 2, 8)) + ")";
        return "cursor message";
      case 69: return "canvas refill request";
      case 70:
        if (m.size() >= 10) return "click during press " + std::to_string(le(m, 2, 8));
        return "click during a press";
      default: return "control message " + std::to_string(static_cast<unsigned char>(m[1]));
    }
  }
  if (code == wire::kFullPaint || code == wire::kPaintDelta) {
    std::optional<std::string> line = paint_lines.paint_line(m, true);
    std::string out = line ? *line : "paint that does not read";
    if (at_ms) out += ", " + std::to_string(*at_ms) + " ms after start";
    return out;
  }
  if (code == wire::kFrameStateMessage && m.size() == 2 + wire::kFrameStateBytes) {
    char line[200];
    const double delay = f64_at(m, 16);
    std::snprintf(line, sizeof line, "size: %gx%d CSS pixels, %s", f64_at(m, 2), static_cast<int>(le(m, 10, 4)),
                  m[15] ? "a frame is wanted" : "no frame wanted");
    std::string out = line;
    if (std::isfinite(delay)) {
      std::snprintf(line, sizeof line, ", next wake in %g ms", delay * 1000);
      out += line;
    }
    return out;
  }
  if (code == wire::kEventBatch) {
    // A count, then each event's JSON text with its length.
    std::string out;
    std::size_t at = 2;
    const std::size_t n = m.size() >= 6 ? static_cast<std::size_t>(le(m, 2, 4)) : 0;
    at = 6;
    for (std::size_t i = 0; i < n && m.size() >= at + 4 && m.size() - at - 4 >= le(m, at, 4); ++i) {
      const auto len = static_cast<std::size_t>(le(m, at, 4));
      out += (out.empty() ? "" : "; ") + shown(m.substr(at + 4, len));
      at += 4 + len;
    }
    if (at != m.size()) return "events for the widget that do not read (" + std::to_string(m.size()) + " bytes)";
    return "events for the widget: " + out;
  }
  if (code == wire::kPointerState && m.size() >= 6 && m.size() - 6 >= le(m, 2, 4)) {
    // The cursor text, then whether a gesture claim (x, y, hold) follows.
    const auto len = static_cast<std::size_t>(le(m, 2, 4));
    std::string out = "pointer state: cursor \"" + shown(m.substr(6, len)) + "\"";
    const std::size_t at = 6 + len;
    if (m.size() == at + 4 && m[at] == 1)
      out += std::string(", gesture claim x ") + (m[at + 1] ? "yes" : "no") + ", y " + (m[at + 2] ? "yes" : "no") +
             ", hold " + (m[at + 3] ? "yes" : "no");
    return out;
  }
  if (code == wire::kItemBatch && m.size() >= 22) {
    std::string error;
    const std::optional<wire::ItemBatch> batch = wire::read_item_batch(m, error);
    if (!batch) return "a canvas item batch that does not read: " + error;
    const auto non_finite = static_cast<std::size_t>(
        std::count_if(batch->items.begin(), batch->items.end(), [](const wire::BatchItem& it) { return !wire::batch_item_finite(it); }));
    return "canvas " + std::to_string(batch->header[0]) + " (" + std::to_string(batch->header[1]) + "x" +
           std::to_string(batch->header[2]) + " pixels): " + std::to_string(batch->items.size()) + " draw record(s)" +
           tools::non_finite_note(non_finite);
  }
  return "renderer message 0x" + [&] {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x", code);
    return std::string(hex);
  }() + " of " + std::to_string(m.size()) + " bytes";
}

// A renderer request (the text of a kind 97) in words.
std::string request_words(const std::string& m) {
  const auto code = m.empty() ? 0 : static_cast<unsigned char>(m[0]);
  switch (code) {
    case wire::kRequest: return "font request";
    case wire::kTextWidthRequest: return "text width request";
    case wire::kImageRequest: return "image request";
    case wire::kCanvasPixelsRequest: return "canvas pixels request";
    case wire::kMeasureRequest:
      return "text measure request" + (m.size() >= 6 ? " for " + std::to_string(le(m, 2, 4)) + " text(s)" : std::string());
    default: return "renderer request of " + std::to_string(m.size()) + " bytes";
  }
}

// The engine's counters (kind 85) in words. The eleven numbers come in the
// order: CPU ms of all tasks, tasks run, script heap bytes, operations,
// queries, query ms, cache hits, cache misses, tasks deferred, CPU ms in the
// current quota window, validator CPU ms.
std::string engine_report_words(const std::optional<std::vector<tools::FrameFieldText>>& fields) {
  if (!fields || fields->size() != 11) return "engine report that does not read";
  double v[11];
  for (std::size_t i = 0; i < 11; ++i) v[i] = std::strtod((*fields)[i].text.c_str(), nullptr);
  char line[400];
  std::snprintf(line, sizeof line,
                "engine report: %.1f ms CPU in %.0f task(s), heap %.0f bytes, %.0f operation(s), %.0f quer%s "
                "(%.1f ms), cache %.0f hit(s) and %.0f miss(es), %.0f task(s) deferred, %.1f ms CPU in this "
                "window, validator %.1f ms CPU",
                v[0], v[1], v[2], v[3], v[4], v[4] == 1 ? "y" : "ies", v[5], v[6], v[7], v[8], v[9], v[10]);
  return line;
}

// The node ids the widget's ops batches made, and the operations that name a
// node no batch made (the renderer passes such an operation over without a
// word, so a wrong id changes nothing on screen).
struct NodeIds {
  std::set<double> made;
  std::size_t strays = 0;     // operations naming a node no batch made
  std::vector<double> first;  // the first few such ids, each once
  std::set<double> stray_ids;

  // The ids of one batch's operations that name no node made so far.
  std::vector<double> check(const std::string& batch) {
    std::vector<double> unknown;
    const std::optional<sandbox::JsonValue> list = sandbox::json_parse(batch);
    if (!list || !list->is_array()) return unknown;
    for (const sandbox::JsonValue& op : list->as_array()) {
      const sandbox::JsonValue* kind = sandbox::json_object_get(op, "op");
      const sandbox::JsonValue* id = sandbox::json_object_get(op, "id");
      const bool makes = kind && kind->is_string() &&
                         (kind->as_string() == "el" || kind->as_string() == "text" || kind->as_string() == "comment");
      if (makes && id && id->is_number()) made.insert(id->as_number());
      bool stray = false;
      for (const char* key : {"id", "parent", "before"}) {
        const sandbox::JsonValue* v = sandbox::json_object_get(op, key);
        if (!v || !v->is_number() || made.count(v->as_number())) continue;
        stray = true;
        if (std::find(unknown.begin(), unknown.end(), v->as_number()) == unknown.end()) unknown.push_back(v->as_number());
        if (stray_ids.insert(v->as_number()).second && first.size() < 5) first.push_back(v->as_number());
      }
      if (stray) ++strays;
    }
    return unknown;
  }
};

std::string id_list(const std::vector<double>& ids) {
  std::string out;
  char n[32];
  for (double id : ids) {
    std::snprintf(n, sizeof n, "%g", id);
    out += (out.empty() ? "" : ", ") + std::string(n);
  }
  return out;
}

// One frame as a line in words; at_ms is when it arrived, when known.
// --times: each frame's line starts with when it arrived.
bool show_times = false;

void show_frame(const tools::ParsedFrame& f, std::optional<long long> at_ms, const std::string& note = "") {
  const std::string& b = f.fields;
  const std::optional<std::vector<tools::FrameFieldText>> fields = tools::frame_fields(f);
  auto text = [&](std::size_t i) -> std::string {
    return fields && i < fields->size() ? (*fields)[i].text : std::string();
  };
  std::string line;
  switch (f.kind) {
    case 64: line = "the helper accepted the opening"; break;
    case 65: line = "the helper refused the opening: \"" + shown(text(0)) + "\""; break;
    case 66: line = "a task begins (kind 66)"; break;
    case 67: line = "a task ends (kind 67)"; break;
    case 68:
    case 98: line = ops_words(text(0)); break;
    case 69: line = "query: \"" + shown(text(0)) + "\""; break;
    case 70: line = "request: \"" + shown(text(0)) + "\""; break;
    case 71: line = "listens to: " + shown(text(0)); break;
    case 72: line = "preventDefault: " + shown(text(0)); break;
    case 73: line = "script animations: " + std::to_string(text(0).size()) + " bytes"; break;
    case 74: line = "frame requested"; break;
    case 75: line = "log " + printable(text(0)) + ": " + shown_lines(text(1)); break;
    case 76: line = "diagnostic " + printable(text(0)) + ": " + shown(text(1)); break;
    case 81: line = "storage commit: " + shown(text(0)); break;
    case 84: line = "loaded"; break;
    case 85: line = engine_report_words(fields); break;
    case 86: line = "stopped: \"" + shown(text(0)) + "\""; break;
    case 87:
      if (b.size() >= 12 && b.size() - 12 == le(b, 8, 4)) {
        line = "probe answer " + std::to_string(le(b, 0, 8)) + ": " + shown(b.substr(12));
      } else {
        line = "probe answer that does not read";
      }
      break;
    case 96: line = renderer_words(text(0), at_ms); break;
    case 97: line = request_words(text(0)); break;
    case 99: line = "the renderer is ready"; break;
    case 100: line = "first result"; break;
    case 101: line = "widget nodes: " + text(0); break;
    default:
      if (fields) {
        line = "kind " + std::to_string(f.kind);
        const char* separator = ": ";
        for (const tools::FrameFieldText& field : *fields) {
          line += separator + (field.type == 's' ? "\"" + shown(field.text) + "\"" : field.text);
          separator = ", ";
        }
      } else {
        line = "kind " + std::to_string(f.kind) + " with " + std::to_string(b.size()) + " field bytes that do not read";
      }
  }
  if (f.runtime_id != 0 && f.runtime_id != 1) line = "runtime " + std::to_string(f.runtime_id) + ": " + line;
  if (show_times && at_ms) line = "[" + std::to_string(*at_ms) + " ms] " + line;
  std::printf("  %s\n", line.c_str());
  if (!note.empty()) std::printf("  %s%s\n", show_times && at_ms ? ("[" + std::to_string(*at_ms) + " ms] ").c_str() : "", note.c_str());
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

std::string f64_bytes(double d) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof d);
  return tools::i64_bytes(static_cast<std::int64_t>(bits));
}

#ifdef QM_PAINT_PNG
// What the client draws with: the decoded images it accepted, the widget's
// canvases as their item batches drew them, and the text font.
struct Pictures {
  const tools::ClientRenderer& client;
  const paint_png::TextFont* text_font = nullptr;
  std::uint32_t backdrop = 0xffffff;  // 0xRRGGBB behind the widget
  std::map<std::uint32_t, paint_png::Surface> images;
  paint_png::CanvasPictures canvases;
  // The face of a client font id (its weight and style), when a text font is used.
  std::function<const paint_png::TextFont*(std::uint32_t font)> face;

  paint_png::DrawOptions options(double scale) {
    paint_png::DrawOptions o;
    o.scale = scale;
    o.font_size = [this](std::uint32_t font) { return client.font_size(font); };
    o.text_font = text_font;
    o.text_face = face;
    o.text_style = [this](std::uint32_t font) {
      const tools::ClientRenderer::FontRequest* f = client.font_request(font);
      return f ? paint_png::TextStyle{f->weight, f->italic} : paint_png::TextStyle{};
    };
    o.image = [this](std::uint32_t id) -> cairo_surface_t* {
      auto it = images.find(id);
      if (it == images.end()) {
        const std::string* bytes = client.image_bytes(id);
        it = images.emplace(id, bytes ? paint_png::picture_from_bytes(*bytes) : nullptr).first;
      }
      return it->second.get();
    };
    o.canvas = [this](std::uint32_t id) { return canvases.picture(id); };
    return o;
  }
  // Draws a 0x47 message onto its canvas; a batch that does not read is named.
  void canvas_batch(const std::string& message) {
    std::string error;
    if (!canvases.apply(message, options(1), error))
      std::fprintf(stderr, "widget_helper_client: a canvas item batch: %s\n", error.c_str());
  }
};

// Draws the client's last paint into a PNG file and adds its "wrote" line to
// lines; false when there is none or it could not be written.
bool write_picture(Pictures& pictures, const std::string& path, double dpr, std::vector<std::string>& lines) {
  const tools::ClientRenderer& client = pictures.client;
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
  const paint_png::DrawOptions options = pictures.options(dpr > 0 && dpr <= 8 ? dpr : 1);
  // The widget's size as the frame state gives it, bounded to what a picture can hold.
  const double w = paint->frame_state.width;
  const int width = static_cast<int>(std::lround(w >= 1 && w <= 4096 ? w : w > 4096 ? 4096 : 1));
  const int height = std::clamp(paint->frame_state.height, 1, 4096);
  paint_png::Surface surface = paint_png::make_surface(width, height, options.scale, pictures.backdrop);
  paint_png::DrawReport report = paint_png::draw_units(surface.get(), units, options);
  // What the canvases' records could not draw counts too.
  for (const auto& [name, n] : pictures.canvases.report.undrawn) report.undrawn[name] += n;
  report.errors.insert(report.errors.end(), pictures.canvases.report.errors.begin(),
                       pictures.canvases.report.errors.end());
  if (!paint_png::write_png(surface.get(), path, error)) {
    std::fprintf(stderr, "widget_helper_client: could not write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  char line[200];
  std::snprintf(line, sizeof line, ": paint %llu, %dx%d CSS pixels at scale %g, %zu units, ",
                static_cast<unsigned long long>(paint->number), width, height, options.scale, units.size());
  lines.push_back("wrote " + path + line + report.text());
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
               "                            [--event JSON]... [--tap X,Y[@MS]]... [--hover X,Y[@MS]]...\n"
               "                            [--drag X1,Y1,X2,Y2[@MS]]... [--probe TEXT]... [--linger MS]\n"
               "                            [--png FILE] [--frames N] [--frame-ms MS] [--text-font FONT] [--raw]\n"
               "                            [--times] [--check-args] [--help]\n"
               "(--help describes every option)\n");
  return 2;
}

const char kHelp[] = R"(widget_helper_client: starts the widget helper the way the Quillmar client does, speaks the
pipe protocol to it and shows what happened, one line per frame the helper sent.

Starting the helper
  --helper PATH        the helper program (default: QuillmarWidgetHelper beside this tool)
                         --helper build/bin/widget_helper_testbed
  --sandbox            start it locked down through sandbox_launch (beside this tool), with the
                       channel as its descriptor 3, as the client's sandbox does (Linux only);
                       required for the product helper, which refuses to serve unsandboxed
                       (the test helpers run without it: --helper build/bin/widget_helper_testbed)
  --hosting            open a hosting stream (the helper validates and draws the widget itself);
                       without it, an engine stream (the helper runs only the script engine)

The opening
  --build TEXT         the client build in the opening (default 7004007)
  --stream-version N   the stream version in the opening (default 1)
  --first-stamp TEXT   the opening's first stamp (default empty)
  --bundles DIR        take the stamps from DIR/sandbox-bundle.js, DIR/validator-bundle.js and
                       DIR/renderer-bundle.js            --bundles tools/samples/bundles
  --no-opening         send no opening at all
  --send HEX           raw frame bytes to send after the opening     --send '05000000 01000000 15'
  --expect N           wait for N frames before closing

The widget (runtime 1)
  --widget FILE        open runtime 1 and start it with the file's text
                         --widget tools/samples/widgets/hello.html
  --launch JSON        the launch record (default {"innerWidth":320,"innerHeight":480,
                       "devicePixelRatio":2,"theme":"light"})
  --host-options JSON  the host options of a hosting stream (default {"theme":{"colorScheme":"light"},
                       "validatedOps":true}, with "dark" when the launch record's theme is "dark");
                       a --png picture's backdrop is the theme's background colour
  --event JSON         an engine-stream event for the widget (kind 4), sent after the start;
                       engine streams only (a hosting stream does not take it: use --tap,
                       --hover or --drag there)              --event '{"type":"ping"}'
  --probe TEXT         evaluate TEXT in the widget's engine once it has loaded or stopped; the
                       answer is shown as "probe answer N: ..."          --probe '1+1'

Input on a hosting stream (CSS pixels in the widget, inside the launch record's innerWidth and
innerHeight; @MS: milliseconds after the widget's first content, default 0; each may be given
more than once)
  --tap X,Y[@MS]       a primary mouse press and release at X,Y       --tap 20,20@100
  --hover X,Y[@MS]     the pointer rests over the widget at X,Y        --hover 10,10
  --drag X1,Y1,X2,Y2[@MS]  a press at X1,Y1 moved to X2,Y2 and released there
                                                                       --drag 10,10,200,10

Drawing (hosting streams with --widget; the client answers the renderer's font and text-width
requests with the test font and ticks the frame clock)
  --png FILE           once the widget has loaded and wants no more frames (or --linger has
                       passed), draw its last paint into FILE as a PNG at the launch record's
                       device pixel ratio (builds with cairo only)   --png hello.png
  --frames N           tick the frame clock N times (default: once after the first content, then
                       whenever the widget wants a frame); with --png, one picture per frame:
                       FILE with the frame number before the extension (f1.png, f2.png, ...)
                       (each tick shows as "sent frame tick N, T ms after start")
                                                                       --frames 3 --png f.png
  --frame-ms MS        milliseconds between two frame ticks (default 16)   --frame-ms 500
  --text-font FONT     answer the font and text-width requests with the metrics and advances of
                       FONT (a font file, or a fontconfig family) and draw its glyphs, so that
                       the picture reads as the widget's text; a bold or italic text takes the
                       family's face of that weight and style, as fontconfig matches it (default:
                       the test font, whose every letter is a box)          --text-font 'DejaVu Sans'
                                                 --text-font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  --once-drawn         with --widget on a hosting stream: close as soon as the widget has loaded,
                       its paint after the last frame tick has come and nothing is pending, without
                       the quiet window below; a widget with a timer armed still gets the quiet
                       window (for pages whose picture is final once drawn, as a static page's is)
                                                                       --once-drawn --png page.png
  --linger MS          with --widget: keep the run open MS milliseconds after the client's last
                       input, probe or --frames tick, so that the widget's later timers run, then
                       close: "once it was quiet" when it is, else "on a timeout" (default: close
                       once the widget is quiet, at the latest 5000 ms after the last input, which
                       is also the cap while the widget loads or some input is still to go); the
                       summary names the timers still due then                --linger 5000
                       Without --widget: keep the channel open MS milliseconds before closing
                       (default 0)

When the client closes (with --widget, on both streams): once the widget has loaded (or
stopped), every input and probe is sent and answered, no frame, paint or renderer wake is
pending (and --frames has its ticks), no task is running that an engine stream told of, and
for longer than a task may run before the CPU limit
stops it (the launch record's cpuLimitMs, default 500, plus 500 ms) no frame has arrived and the
helper has used no CPU; the summary then says "once it was quiet for N ms". A widget that never
loads is closed once it is quiet. A timer due later than that runs only within --linger: the
helper's "timers" diagnostic tells how many timers the widget has armed and when the next is due,
and the summary names those still due when the client closes, with a --linger that runs them
("with 1 timer still due, the next at +3000 ms"); of a timer that arms the next one as it runs, it says
that it repeats and that the widget never goes quiet. On an engine stream the client answers a frame
request with a frame time (kind 6) one --frame-ms later.
The client answers every request the helper sends it: a request (a raw widget.host("intl", ...))
with an empty text, as it serves no locale data; an engine stream's layout query with an error; a
messenger request or wallet call as unsupported. Each answer shows as a line "answered ...".

Output
  --raw                print each frame as its kind number and fields, as "frame: runtime 1,
                       kind 75: "info", "page script ran"", in place of the lines below
  --times              start each line with when its frame arrived: "[31 ms] loaded"
  --check-args         read and check every other argument and the files it names, then exit
                       without starting the helper: 0 when the client takes them all, 2 (with the
                       reason) when not (scripts/run.sh asks this before it builds)
  --help               this text

The client's own lines, before the exchange:
  started ... / sent the hosting-stream opening: ... / opened runtime 1 with FILE and N input(s)
  the client answers the renderer's text requests with FILE     (--text-font)
  sent frame tick 2, 40 ms after start      a tick of --frames
  sent 1 probe(s)                           the probes went, once the widget loaded
  sent N further bytes                      the bytes of --send
  remark: ...                               something odd about an argument: an empty widget
                                            file, an input outside the widget as it is drawn
  the helper's end closed before all was sent
  closed the client's end; the helper answered:
The lines, in the order the helper sent them (a runtime other than 1 is named first, "runtime 2:
..."; "no frame" when there was none, "N bytes that are not a whole frame" for a cut one):
  the helper accepted the opening / the helper refused the opening: "..."
  a task begins (kind 66) / a task ends (kind 67)
                                            the widget's engine runs a task (engine streams)
  log info: page script ran                 the widget's widget.log
  log error: Uncaught Error: boom           a script error the widget did not catch (counted
                                            in the summary; it makes the exit code 1); an
                                            error that carries a stack has it indented below
  diagnostic boot: sandbox bundle eval 1 ms a diagnostic of the helper (code, then text);
                                            "bridge-rejected" is a refused widget.call
  diagnostic timers: 2 timers armed, the next due in 700 ms
                                            the widget's armed timers changed (at most five
                                            times a second; not while the next is due within
                                            200 ms, as it then changes again)
  ops: 7 operations                         a drawing batch the widget sent (checked)
  ops naming nodes no batch made (...): 5, 7
                                            operations of the batch above whose id, parent or
                                            before no el, text or comment operation made: the
                                            renderer passes them over (counted in the summary)
  profile: <input> (line 8, column 1) is out (forms): form controls are dropped ...
                                            a use of what the widget profile (the contract
                                            every client enforces) has out, and what a client
                                            does instead; once per kind (counted)
  mistake: unknown CSS property "colr" (line 3, column 5): a client drops the declaration
                                            a mistake that passes without a word otherwise: a
                                            CSS property or value that does not read, a linked
                                            style sheet, an event that never comes (counted)
  diagnostic ignored-op: widget.ops call 2, operation 0: unknown op "dat" ...
                                            an operation the validator dropped, or
                                            (id-reused) a node made on an id in use (counted)
  diagnostic cpu-limit: the task was running line 4, column 43 of the page, script 1
                                            where a task stopped by the CPU limit was
  widget nodes: 2                           the widget's node count after a batch
  query: "..." / request: "..."             a query or request of the widget (engine streams)
  listens to: ["click"]                     the DOM events the widget listens to
  preventDefault: [...]                     the events whose default the widget prevents
  script animations: N bytes                the widget's script animations
  frame requested                           the widget asked for a frame (engine streams)
  storage commit: {...}                     the widget's storage
  loaded                                    the widget finished loading
  stopped: "..."                            the widget was stopped (a limit, an error)
  the renderer is ready / first result      the renderer opened / drew its first result
  first content: ...                        the renderer has something to show
  the renderer has loaded the widget        the renderer's own "loaded"
  renderer failure: "..."                   the renderer failed (exit code 1)
  paint 1: 3 units with the text "Hello", 120 ms after start
                                            a picture the renderer sent
  size: 320x56 CSS pixels, no frame wanted  the renderer's size and frame-state report
                                            (", next wake in N ms": a renderer wake)
  font request / text width request / text measure request for N text(s) / image request
                                            requests the client answers
  events for the widget: {...}              DOM events the renderer handed the widget
  pointer state: cursor "auto"              the cursor the widget shows after an input
  cursor: pointer (after pointer message N) the cursor after a pointer message
  click during press 1                      the press of --tap made a click
  canvas 4 (200x100 pixels): 6 draw record(s)
                                            a canvas's drawing (drawn into --png pictures)
  canvas refill request                     the renderer asks for the canvases again
  tap record / control message N / renderer message 0x4a of N bytes / renderer request of N bytes
                                            renderer messages without words here
  engine report: 0.4 ms CPU in 2 task(s), heap 361259 bytes, 3 operation(s), ...
                                            the engine's counters (kind 85): CPU of all tasks,
                                            tasks run, script heap, operations, queries and
                                            their time, cache hits and misses, deferred tasks,
                                            CPU in the current quota window, validator CPU
  probe answer 1: 2                         the answer to --probe
  kind N: ...                               a frame of a kind without words here
After them: the helper's standard error and its exit code (or "the helper was killed by signal
N"), then "wrote FILE: paint N, ..." for each --png picture.
A summary comes last: how the widget ended (stopped, failed with uncaught errors, never loaded,
or closed by the client, and whether on quiet or on a timeout, with what was still due and the
timers still armed), the
counts of uncaught errors, error diagnostics, leave-outs, rejected calls, mistakes, uses of what the
widget profile has out and operations naming nodes
no batch made (with the first ids), a request the widget still waits for, the time to the first paint
and to "loaded", and the helper's peak memory where the platform tells it.

Exit codes: 0 when the widget ran and was closed by the client (or the exchange ran and the helper
ended cleanly), 1 when the widget was stopped by a limit, failed (an uncaught error, a renderer
failure) or never loaded, when a diagnostic says that some of its content was left out (paint units
or draw records past the link's caps, boxes past the layout limit), or the helper refused, failed or
ended badly, 2 for usage errors (a bad
argument names itself) and when the exchange could not be run or the --png picture of a widget
that ran could not be written. The code is the widget's fate whatever the options: a stopped
widget is 1 with --png too.
)";

struct Input {
  char kind = 't';  // 't' tap, 'h' hover, 'd' drag
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  long long at_ms = 0;
};

// "X,Y[@MS]" (or four numbers for a drag); false when it does not read.
bool parse_input(char kind, const std::string& text, Input& out) {
  out.kind = kind;
  std::string points = text;
  const std::size_t at = text.find('@');
  if (at != std::string::npos) {
    points = text.substr(0, at);
    char* end = nullptr;
    out.at_ms = std::strtoll(text.c_str() + at + 1, &end, 10);
    if (end == text.c_str() + at + 1 || *end != '\0' || out.at_ms < 0) return false;
  }
  std::vector<double> v;
  const char* p = points.c_str();
  while (*p) {
    char* end = nullptr;
    const double d = std::strtod(p, &end);
    if (end == p || !std::isfinite(d)) return false;
    v.push_back(d);
    p = end;
    if (*p == ',') ++p;
    else if (*p) return false;
  }
  if (v.size() != (kind == 'd' ? 4u : 2u)) return false;
  out.x1 = out.x2 = v[0];
  out.y1 = out.y2 = v[1];
  if (kind == 'd') {
    out.x2 = v[2];
    out.y2 = v[3];
  }
  return true;
}

std::string i32_bytes(std::int32_t v) { return tools::u32_bytes(static_cast<std::uint32_t>(v)); }

// The client's pointer event (platform message 5) of the primary mouse button.
std::string pointer_message(std::int32_t phase, double x, double y) {
  return std::string("\x05\x01", 2) + i32_bytes(phase) + f64_bytes(x) + f64_bytes(y) + i32_bytes(1) +
         std::string("\x01\x01", 2) + tools::u32_bytes(0) + tools::u32_bytes(0);
}
// The client's hover message (platform message 6): the pointer over the widget at x, y.
std::string hover_message(double x, double y) {
  return std::string("\x06\x01", 2) + i32_bytes(0) + f64_bytes(x) + f64_bytes(y) + i32_bytes(1);
}

// The kind 35 frames of one input: the pointer first rests at the start point,
// then a press is made, moved (a drag, in four steps) and released.
std::string input_frames(const Input& in) {
  auto frame = [](const std::string& m) { return tools::frame_bytes(1, 35, tools::text_field(m)); };
  std::string out = frame(hover_message(in.x1, in.y1));
  if (in.kind == 'h') return out;
  out += frame(pointer_message(0, in.x1, in.y1));
  if (in.kind == 'd')
    for (int step = 1; step <= 4; ++step)
      out += frame(pointer_message(1, in.x1 + (in.x2 - in.x1) * step / 4, in.y1 + (in.y2 - in.y1) * step / 4));
  return out + frame(pointer_message(2, in.x2, in.y2));
}

#ifdef QM_PAINT_PNG
// FILE with the frame number before its extension: f.png, 2 -> f2.png.
std::string numbered(const std::string& path, long long n) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return has_ext ? path.substr(0, dot) + std::to_string(n) + path.substr(dot) : path + std::to_string(n);
}
#endif


// A whole number of at least min; none when the text is not one.
std::optional<long long> whole_number(const char* text, long long min) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || v < min) return std::nullopt;
  return v;
}

int bad_argument(const std::string& option, const std::string& why) {
  std::fprintf(stderr, "widget_helper_client: %s: %s\n", option.c_str(), why.c_str());
  return 2;
}

// A finite number member of a JSON object, none when it is missing or of another type.
std::optional<double> number_member(const sandbox::JsonValue& object, const char* key) {
  const sandbox::JsonValue* v = sandbox::json_object_get(object, key);
  if (!v || !v->is_number() || !std::isfinite(v->as_number())) return std::nullopt;
  return v->as_number();
}

// The frames read so far, each parsed once as its bytes arrive, with when it arrived.
struct Received {
  std::vector<tools::ParsedFrame> frames;
  std::vector<long long> arrival;  // ms after start, by frame index
  std::string partial;             // the bytes of a frame not yet whole
  void add(const std::string& bytes, std::optional<long long> at_ms) {
    if (bytes.empty()) return;
    partial += bytes;
    // A frame still arriving is not parsed (nor copied) again until it is whole.
    if (partial.size() >= 4 && partial.size() - 4 < le(partial, 0, 4)) return;
    std::string rest;
    for (tools::ParsedFrame& f : tools::parse_frames(partial, &rest)) {
      frames.push_back(std::move(f));
      if (at_ms) arrival.push_back(*at_ms);
    }
    partial = std::move(rest);
  }
};

// How long the widget must be quiet before the client closes: the CPU limit
// of one task (its stop shows only once the limit has passed) and a margin for
// the stop to arrive and for a loaded machine.
constexpr long long kQuietMargin = 500;

// The answer to an engine stream's layout query: there is no layout to ask.
constexpr const char* kNoQueries = "{\"error\":\"the test client has no layout on an engine stream\"}";

}  // namespace

int main(int argc, char** argv) {
  std::string helper = own_folder() + "/QuillmarWidgetHelper" + kExe;
  std::string build = "7004007";
  std::string first_stamp;
  long long version = 1;
  bool hosting = false, opening = true, sandbox = false, raw = false, once_drawn = false;
  [[maybe_unused]] bool helper_given = false;
  // Frames to wait for before closing: answers written by the helper's worker
  // threads (probe answers) are lost when the client closes first.
  long long expect = 0;
  std::string extra;
  std::string bundles, widget_file;
  std::string launch = "{\"innerWidth\":320,\"innerHeight\":480,\"devicePixelRatio\":2,\"theme\":\"light\"}";
  std::string host_options = "{\"theme\":{\"colorScheme\":\"light\"},\"validatedOps\":true}";
  bool host_options_given = false;
  std::vector<std::string> events, probes;
  std::vector<std::pair<Input, std::string>> input_args;
  long long linger = -1;
  std::string png, text_font_name;
  long long frames_wanted = 1, frame_ms = 16;
  bool frames_given = false, check_args = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    static const char* const kValued[] = {"--helper", "--build", "--stream-version", "--first-stamp", "--expect",
                                          "--send", "--bundles", "--widget", "--launch", "--host-options", "--event",
                                          "--tap", "--hover", "--drag", "--probe", "--linger", "--text-font", "--png",
                                          "--frames", "--frame-ms"};
    const bool valued = std::find_if(std::begin(kValued), std::end(kValued), [&](const char* o) { return a == o; }) !=
                        std::end(kValued);
    if (valued && i + 1 >= argc) return bad_argument(a, "needs a value (--help describes it)");
    const char* value = valued ? argv[++i] : nullptr;
    // The options that take a whole number.
    struct NumberOption {
      const char* name;
      long long* target;
      long long min;
      const char* what;
    };
    const NumberOption kNumbers[] = {
        {"--stream-version", &version, std::numeric_limits<long long>::min(), "a whole number"},
        {"--expect", &expect, 0, "a count of frames (0 or more)"},
        {"--linger", &linger, 0, "milliseconds (0 or more)"},
        {"--frames", &frames_wanted, 1, "a count of frame ticks (1 or more)"},
        {"--frame-ms", &frame_ms, 0, "milliseconds (0 or more)"},
    };
    const auto number =
        std::find_if(std::begin(kNumbers), std::end(kNumbers), [&](const NumberOption& o) { return a == o.name; });
    if (number != std::end(kNumbers)) {
      const std::optional<long long> n = whole_number(value, number->min);
      if (!n) return bad_argument(a, std::string("takes ") + number->what + ", not \"" + value + "\"");
      *number->target = *n;
      frames_given = frames_given || a == "--frames";
      continue;
    }
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--raw") {
      raw = true;
    } else if (a == "--times") {
      show_times = true;
    } else if (a == "--check-args") {
      check_args = true;
    } else if (a == "--once-drawn") {
      once_drawn = true;
    } else if (a == "--helper") {
      helper = value;
      helper_given = true;
    } else if (a == "--build") {
      build = value;
    } else if (a == "--first-stamp") {
      first_stamp = value;
    } else if (a == "--sandbox") {
      sandbox = true;
    } else if (a == "--hosting") {
      hosting = true;
    } else if (a == "--no-opening") {
      opening = false;
    } else if (a == "--send") {
      if (!parse_hex(value, extra)) return bad_argument(a, "takes pairs of hexadecimal digits, not \"" + std::string(value) + "\"");
    } else if (a == "--bundles") {
      bundles = value;
    } else if (a == "--widget") {
      widget_file = value;
    } else if (a == "--launch") {
      launch = value;
    } else if (a == "--host-options") {
      host_options = value;
      host_options_given = true;
    } else if (a == "--event") {
      if (!sandbox::json_parse(value)) return bad_argument(a, "takes a JSON text, not \"" + std::string(value) + "\"");
      events.emplace_back(value);
    } else if (a == "--tap" || a == "--hover" || a == "--drag") {
      Input in;
      if (!parse_input(a[2], value, in))
        return bad_argument(a, std::string("takes ") + (a == "--drag" ? "X1,Y1,X2,Y2[@MS]" : "X,Y[@MS]") + ", not \"" +
                                   value + "\"");
      input_args.emplace_back(in, a + " " + value);
    } else if (a == "--probe") {
      probes.emplace_back(value);
    } else if (a == "--text-font") {
      text_font_name = value;
    } else if (a == "--png") {
      png = value;
    } else {
      std::fprintf(stderr, "widget_helper_client: unknown option \"%s\"\n", a.c_str());
      return usage();
    }
  }

  // The launch record and the host options, checked as the helper reads them.
  const std::optional<sandbox::JsonValue> launch_json = sandbox::json_parse(launch);
  if (!launch_json || !launch_json->is_object()) return bad_argument("--launch", "takes a JSON object, not \"" + launch + "\"");
  const std::optional<double> inner_width = number_member(*launch_json, "innerWidth");
  const std::optional<double> inner_height = number_member(*launch_json, "innerHeight");
  const std::optional<double> dpr_member = number_member(*launch_json, "devicePixelRatio");
  const sandbox::JsonValue* theme_member = sandbox::json_object_get(*launch_json, "theme");
  if (hosting && (!inner_width || !inner_height || !dpr_member || !theme_member || !theme_member->is_string()))
    return bad_argument("--launch", "a hosting stream's launch record needs the numbers \"innerWidth\", \"innerHeight\" "
                                    "and \"devicePixelRatio\" and the text \"theme\"");
  const double dpr = dpr_member ? *dpr_member : 2;
  // The longest a task may run before the CPU limit stops the widget (500 ms unless the launch record says).
  const std::optional<double> cpu_member = number_member(*launch_json, "cpuLimitMs");
  const long long cpu_limit_ms =
      cpu_member && *cpu_member >= 0 && *cpu_member < 3.6e6 ? static_cast<long long>(std::ceil(*cpu_member)) : 500;
  if (host_options_given && !hosting) return bad_argument("--host-options", "needs --hosting");
  // Without --host-options the document's colour scheme is the launch record's theme, as the client's would be.
  if (!host_options_given && theme_member && theme_member->is_string() && theme_member->as_string() == "dark")
    host_options = "{\"theme\":{\"colorScheme\":\"dark\"},\"validatedOps\":true}";
  if (once_drawn && (!hosting || widget_file.empty())) return bad_argument("--once-drawn", "needs --hosting and --widget");
  const std::optional<sandbox::JsonValue> host_json = sandbox::json_parse(host_options);
  if (!host_json || !host_json->is_object())
    return bad_argument("--host-options", "takes a JSON object, not \"" + host_options + "\"");
  const sandbox::JsonValue* theme_record = sandbox::json_object_get(*host_json, "theme");
  if (!theme_record || !theme_record->is_object())
    return bad_argument("--host-options", "needs the object \"theme\" (for instance {\"theme\":{\"colorScheme\":\"light\"}})");
  // The picture's backdrop: the theme's background colour, which the messenger draws behind the widget.
  [[maybe_unused]] std::uint32_t backdrop = 0xffffff;
  {
    css::RootVariableState theme_state = css::new_root_variable_state();
    css::theme_css_custom_properties(theme_state, *theme_record);
    for (const css::RootVariable& v : theme_state.theme)
      if (v.name == css::theme_variable_name("bg_color") && v.value.size() == 7)
        backdrop = static_cast<std::uint32_t>(std::strtoul(v.value.c_str() + 1, nullptr, 16));
  }
  // Inputs in the order they are sent, each beside the option that gave it.
  std::stable_sort(input_args.begin(), input_args.end(),
                   [](const auto& a, const auto& b) { return a.first.at_ms < b.first.at_ms; });
  std::vector<Input> inputs;
  for (const auto& [in, text] : input_args) {
    const std::string option = text.substr(0, text.find(' '));
    const bool inside = hosting && inner_width && inner_height &&
                        std::min({in.x1, in.x2}) >= 0 && std::max({in.x1, in.x2}) < *inner_width &&
                        std::min({in.y1, in.y2}) >= 0 && std::max({in.y1, in.y2}) < *inner_height;
    if (hosting && !inside) {
      char box[64];
      std::snprintf(box, sizeof box, "%gx%g", *inner_width, *inner_height);
      return bad_argument(option, "\"" + text.substr(option.size() + 1) + "\" lies outside the widget, which is at most " +
                                      box + " CSS pixels (the launch record's innerWidth and innerHeight)");
    }
    inputs.push_back(in);
  }

#ifndef QM_PAINT_PNG
  if (!png.empty() || !text_font_name.empty()) {
    std::fprintf(stderr, "widget_helper_client: this build has no picture tool (it needs cairo and FreeType); "
                         "--png and --text-font are not available\n");
    return 2;
  }
#else
  // The font whose metrics, advances and glyphs stand for the test font's, a face per weight and style.
  std::unique_ptr<paint_png::TextFont> text_font;
  std::map<std::pair<int, bool>, std::unique_ptr<paint_png::TextFont>> text_faces;
  if (!text_font_name.empty()) {
    std::string error;
    text_font = paint_png::TextFont::open(text_font_name, error);
    if (!text_font) return bad_argument("--text-font", error);
  }
  auto text_face = [&](int weight, bool italic) -> const paint_png::TextFont* {
    if (weight == 400 && !italic) return text_font.get();
    auto it = text_faces.find({weight, italic});
    if (it == text_faces.end()) {
      std::string error;
      std::unique_ptr<paint_png::TextFont> face = paint_png::TextFont::open(text_font_name, error, weight, italic);
      it = text_faces.emplace(std::pair{weight, italic}, std::move(face)).first;
    }
    return it->second ? it->second.get() : text_font.get();
  };
#endif
  if (!text_font_name.empty() && (!hosting || widget_file.empty())) {
    std::fprintf(stderr, "widget_helper_client: --text-font needs --hosting and --widget\n");
    return 2;
  }
  if (!png.empty() && (!hosting || widget_file.empty())) {
    std::fprintf(stderr, "widget_helper_client: --png needs --hosting and --widget\n");
    return 2;
  }
  if (hosting && !events.empty()) {
    std::fprintf(stderr,
                 "widget_helper_client: --event sends an engine-stream event (kind 4), which a hosting stream does "
                 "not take (the helper would end the session); on a hosting stream use --tap, --hover or --drag\n");
    return 2;
  }
  if (!inputs.empty() && (!hosting || widget_file.empty())) {
    std::fprintf(stderr, "widget_helper_client: --tap, --hover and --drag need --hosting and --widget "
                         "(on an engine stream use --event)\n");
    return 2;
  }
#ifdef _WIN32
  if (!inputs.empty() || frames_given) {
    std::fprintf(stderr, "widget_helper_client: --tap, --hover, --drag and --frames are not built for Windows\n");
    return 2;
  }
#else
  if (helper_given && access(helper.c_str(), X_OK) != 0)
    return bad_argument("--helper", "\"" + helper + "\" is not a program this user may run");
#endif
  // A widget runs only with the client's bundles, whose stamps the opening carries.
  if (!widget_file.empty() && opening && bundles.empty() && first_stamp.empty())
    return bad_argument("--widget", "needs the client's script bundles, whose version stamps go in the opening: add "
                                    "--bundles DIR (the sample bundles are tools/samples/bundles in the source tree; "
                                    "scripts/run.sh passes them)");
  std::string validator_stamp, renderer_stamp;
  if (!bundles.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(bundles, ec))
      return bad_argument("--bundles", bundles + " is not a folder (it holds sandbox-bundle.js, validator-bundle.js "
                                                 "and renderer-bundle.js)");
    std::vector<std::string> missing;
    auto bundle = [&](const char* name) {
      std::optional<std::string> text = read_file(bundles + "/" + name);
      if (!text) missing.emplace_back(name);
      return text ? *text : std::string();
    };
    const std::string sandbox_text = bundle("sandbox-bundle.js"), validator_text = bundle("validator-bundle.js"),
                      renderer_text = bundle("renderer-bundle.js");
    if (!missing.empty()) {
      std::string names;
      for (std::size_t i = 0; i < missing.size(); ++i)
        names += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
      return bad_argument("--bundles", "could not read " + names + " in " + bundles);
    }
    first_stamp = sandbox_text;
    validator_stamp = hosting ? validator_text : first_line(validator_text);
    renderer_stamp = renderer_text;
  }
  std::string widget_text;
  std::optional<std::string> widget_remark;
  if (!widget_file.empty()) {
    std::error_code ec;
    if (std::filesystem::is_directory(widget_file, ec)) return bad_argument("--widget", widget_file + " is a folder, not a widget file");
    std::optional<std::string> text = read_file(widget_file);
    if (!text) return bad_argument("--widget", "could not read " + widget_file);
    widget_text = *text;
    // A file is decoded as UTF-8 is on the web: a leading byte-order mark is
    // the encoding's, not a character of the page.
    if (widget_text.starts_with("\xEF\xBB\xBF")) widget_text.erase(0, 3);
    if (widget_text.find_first_not_of(" \t\r\n") == std::string::npos)
      widget_remark = widget_file + (widget_text.empty() ? " is empty" : " holds only white space") +
                      ": the widget has nothing to show or run";
  }

  // Every argument and the files it names have been read: --check-args ends here.
  if (check_args) return 0;
  const std::string launcher = own_folder() + "/sandbox_launch" + kExe;
  std::optional<tools::HelperProcess> process =
      sandbox ? tools::start_helper(launcher, {helper}, -1, true) : tools::start_helper(helper, {"{fd}"});
  if (!process) {
    std::fprintf(stderr, "widget_helper_client: could not start %s: %s\n", helper.c_str(), std::strerror(errno));
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  if (sandbox) {
    std::printf("started %s in the sandbox of %s, with the channel as its descriptor 3 (pid %lu)\n", helper.c_str(),
                launcher.c_str(), process->id);
  } else {
    std::printf("started %s with the inherited channel as its argument (pid %lu)\n", helper.c_str(), process->id);
  }
  if (widget_remark) std::printf("remark: %s\n", widget_remark->c_str());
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
      bytes += tools::frame_bytes(1, 35, tools::text_field(std::string("\xff\x01", 2) + f64_bytes(dpr)));
    } else {
      bytes += tools::frame_bytes(1, 3, tools::text_field(widget_text) + tools::text_field(launch));
    }
    for (const std::string& e : events) bytes += tools::frame_bytes(1, 4, tools::text_field(e));
    if (hosting)
      std::printf("opened runtime 1 with %s and %zu input(s)\n", widget_file.c_str(), inputs.size());
    else
      std::printf("opened runtime 1 with %s and %zu event(s)\n", widget_file.c_str(), events.size());
  }
  if (!extra.empty()) std::printf("sent %zu further bytes\n", extra.size());
  bytes += extra;
  if (!tools::write_all(process->channel, bytes)) std::printf("the helper's end closed before all was sent\n");
  std::fflush(stdout);
  // On a hosting stream with a widget, the client answers the renderer's
  // requests, ticks the frame clock after the first content (or after 2 s) and
  // sends the inputs.
  const bool drawing = hosting && !widget_file.empty();
  tools::ClientRenderer answers;
#ifdef QM_PAINT_PNG
  if (text_font) {
    answers.use_font({[&](const tools::ClientRenderer::FontRequest& f) {
                        const paint_png::TextFont::Metrics m = text_face(f.weight, f.italic)->metrics(f.size);
                        return std::array<float, 4>{static_cast<float>(m.ascent), static_cast<float>(m.descent),
                                                    static_cast<float>(m.x_height),
                                                    static_cast<float>(m.average_advance)};
                      },
                      [&](const tools::ClientRenderer::FontRequest& f, const std::string& text) {
                        return static_cast<float>(text_face(f.weight, f.italic)->advance(f.size, text));
                      }});
    std::printf("the client answers the renderer's text requests with %s (its other faces for bold and italic)\n",
                text_font->file().c_str());
  }
  Pictures pictures{answers, text_font.get(), backdrop, {}, {}, {}};
  if (text_font)
    pictures.face = [&](std::uint32_t font) -> const paint_png::TextFont* {
      const tools::ClientRenderer::FontRequest* f = answers.font_request(font);
      return f ? text_face(f->weight, f->italic) : text_font.get();
    };
#endif
  auto since = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
  };
  using Clock = std::chrono::steady_clock;
  Received received;
  std::optional<Clock::time_point> ticked, content_at, next_tick_at, engine_frame_at;
  // When the client last sent something of its own (the start, an input, a
  // probe) and when anything last happened (a frame arrived, the helper used
  // CPU, the client sent something).
  Clock::time_point last_sent = started, last_activity = started;
  // A change that reached the renderer after the last tick (ops, canvas
  // drawing, input) wants one more frame, as a frame request does.
  bool ended = false, loaded = false, frame_wanted = false, painted_since_tick = false, changed_since_tick = false;
  bool probes_sent = false, stopped_seen = false;
  // A request of the helper's that the client could not answer, in words: the
  // widget waits for it.
  std::string unanswered;
  // The widget's armed timers as the helper's last "timers" diagnostic gave
  // them, and when the next is due.
  long long timers_armed = 0;
  bool timers_repeat = false;  // a timer arms the next one as it runs
  Clock::time_point next_timer_at = started;
  std::size_t tasks_begun = 0, tasks_ended = 0;
  bool drawing_on = drawing;  // inputs and frame ticks still go
  std::optional<double> wake_delay_ms;  // the renderer's next wake, when it wants one
  Clock::time_point wake_from = started;
  std::size_t probe_answers = 0;
  double frame_w = 0, frame_h = 0;  // the widget's size as the last frame state gave it
  long long ticks = 0;
  std::size_t seen = 0, next_input = 0;
  bool pictures_ok = true;
  std::vector<std::string> picture_lines;  // "wrote FILE" lines, shown after the exchange
  [[maybe_unused]] const bool per_frame_pictures = !png.empty() && frames_given && frames_wanted > 1;
  // Reads what has arrived (waiting at most wait_ms) and answers it; on a
  // hosting stream also sends the inputs and frame ticks that are due.
  [[maybe_unused]] auto pump = [&](int wait_ms) {
#ifndef _WIN32
    bool closed = false;
    const std::string more =
        tools::read_until(process->channel, [](const std::string& b) { return !b.empty(); }, wait_ms, &closed);
    if (closed) ended = true;
#else
    const std::string more;
    (void)wait_ms;
#endif
    received.add(more, since(started));
    if (!more.empty()) last_activity = Clock::now();
    std::string sends;
    for (; seen < received.frames.size(); ++seen) {
      const tools::ParsedFrame& f = received.frames[seen];
      if (f.kind == 65) ended = true;
      if (f.runtime_id != 1) continue;
      if (f.kind == 86) stopped_seen = true;
      if (f.kind == 84) loaded = true;
      if (f.kind == 87) ++probe_answers;
      // An engine stream tells when a task begins and ends.
      if (f.kind == 66) ++tasks_begun;
      if (f.kind == 67) ++tasks_ended;
      // "2 timers armed, the next due in 700 ms" or "no timer armed".
      if (f.kind == 76) {
        const std::vector<std::string> diagnostic = tools::frame_texts(f);
        if (diagnostic.size() == 2 && diagnostic[0] == "timers") {
          timers_armed = std::atoll(diagnostic[1].c_str());
          timers_repeat = diagnostic[1].find(": it repeats") != std::string::npos;
          const std::size_t due = diagnostic[1].find("due in ");
          next_timer_at = Clock::now() + std::chrono::milliseconds(
                                             due == std::string::npos ? 0 : std::atoll(diagnostic[1].c_str() + due + 7));
        }
      }
      // Every request the helper sends the client is answered, so that no
      // widget waits for ever: the test client has no locale data, no layout
      // on an engine stream and no messenger calls.
      const std::vector<std::string> request_texts = f.kind == 69 || f.kind == 70 || f.kind == 79 || f.kind == 80
                                                         ? tools::frame_texts(f)
                                                         : std::vector<std::string>();
      if (f.kind == 70) {
        sends += tools::frame_bytes(1, 20, tools::text_field(""));
        std::printf("answered the request %s with an empty text: the test client serves no locale data\n",
                    request_texts.empty() ? "" : shown(request_texts[0]).c_str());
      } else if (f.kind == 69 && !hosting) {
        sends += tools::frame_bytes(1, 19, tools::text_field(kNoQueries) + std::string(1, '\0') + tools::text_field(""));
        std::printf("answered the query %s with %s\n", request_texts.empty() ? "" : shown(request_texts[0]).c_str(),
                    kNoQueries);
      } else if ((f.kind == 79 || f.kind == 80) && f.fields.size() >= 8) {
        sends += tools::frame_bytes(1, 17, tools::i64_bytes(static_cast<std::int64_t>(le(f.fields, 0, 8))) +
                                               tools::text_field("{\"unsupported\":true}"));
        std::printf("answered the %s as unsupported: the test client makes no messenger calls\n",
                    f.kind == 80 ? "wallet call" : "messenger request");
      }
      // An engine stream's frame request is answered with a frame time one frame later.
      if (!hosting && f.kind == 74 && !engine_frame_at) engine_frame_at = Clock::now() + std::chrono::milliseconds(frame_ms);
      if (!drawing) continue;
      const std::vector<std::string> texts = tools::frame_texts(f);
      if (texts.size() != 1) continue;
      const std::string& m = texts[0];
      if (f.kind == 97) {
        if (std::optional<std::string> a = answers.answer(m)) sends += tools::frame_bytes(1, 36, tools::text_field(*a));
        else unanswered = request_words(m);
      } else if (f.kind == 96 && m == std::string("\xff\x40", 2)) {
        if (!content_at) content_at = Clock::now();
      } else if (f.kind == 96 && m.size() == 2 + wire::kFrameStateBytes && m[0] == wire::kFrameStateMessage) {
        frame_wanted = m[15] != 0;
        frame_w = f64_at(m, 2);
        frame_h = static_cast<double>(static_cast<std::int32_t>(le(m, 10, 4)));
        const double delay = f64_at(m, 16);
        wake_delay_ms = std::isfinite(delay) && delay > 0 ? std::optional<double>(delay * 1000) : std::nullopt;
        wake_from = Clock::now();
      } else if (f.kind == 98) {
        if (ticked) changed_since_tick = true;
      } else if (f.kind == 96 && !m.empty() && m[0] == static_cast<char>(wire::kItemBatch)) {
        if (ticked) changed_since_tick = true;
#ifdef QM_PAINT_PNG
        if (!png.empty()) pictures.canvas_batch(m);
#endif
      } else if (f.kind == 96) {
        const std::size_t before = answers.paints();
        const std::optional<std::string> line = answers.paint_line(m);
        if (line && answers.paints() == before && !png.empty())
          std::fprintf(stderr, "widget_helper_client: %s\n", line->c_str());
        if (answers.paints() > before) {
          painted_since_tick = true;
          const wire::FrameState& state = answers.last_paint()->frame_state;
          frame_wanted = state.frame_wanted != 0;
          frame_w = state.width;
          frame_h = state.height;
#ifdef QM_PAINT_PNG
          if (per_frame_pictures && ticks >= 1 && ticks <= frames_wanted)
            pictures_ok = write_picture(pictures, numbered(png, ticks), dpr, picture_lines) && pictures_ok;
#endif
        }
      }
    }
    if (ended) return;
    // A stopped widget takes no more input or frames; only the probes still go.
    if (stopped_seen) drawing_on = false;
    if (!hosting && engine_frame_at && Clock::now() >= *engine_frame_at) {
      sends += tools::frame_bytes(1, 6, f64_bytes(static_cast<double>(since(started))));
      engine_frame_at.reset();
    }
    if (drawing_on) {
      // The inputs are timed from the first content (or from the first tick's fallback).
      const std::optional<Clock::time_point> base = content_at ? content_at : ticked;
      while (base && next_input < inputs.size() && since(*base) >= inputs[next_input].at_ms) {
        const Input& in = inputs[next_input];
        if (frame_h > 0 && (in.x1 >= frame_w || in.y1 >= frame_h || in.x2 >= frame_w || in.y2 >= frame_h)) {
          std::printf("remark: %s lies outside the widget as it is drawn (%gx%g CSS pixels)\n",
                      input_args[next_input].second.c_str(), frame_w, frame_h);
        }
        sends += input_frames(in);
        ++next_input;
        last_sent = last_activity = Clock::now();
        if (ticked) changed_since_tick = true;
      }
      // A renderer wake that has come wants a frame, as a frame request does.
      const bool woken = wake_delay_ms && since(wake_from) >= *wake_delay_ms;
      const bool first = !ticked && (content_at || since(started) > 2000);
      const bool again = ticked &&
                         ticks < (frames_given ? frames_wanted
                                               : ticks + (frame_wanted || changed_since_tick || woken ? 1 : 0)) &&
                         (painted_since_tick || since(*ticked) > 500) && Clock::now() >= *next_tick_at;
      if (first || again) {
        ++ticks;
        sends += tools::frame_bytes(1, 35, tools::text_field(std::string("\x01\x01", 2) + tools::i64_bytes(ticks) +
                                                             std::string("\x01\x02", 2)));
        const Clock::time_point now = Clock::now();
        // Ticks keep to their schedule: the next is due a frame after this one was due.
        next_tick_at = (!next_tick_at || now - *next_tick_at > std::chrono::milliseconds(frame_ms) ? now : *next_tick_at) +
                       std::chrono::milliseconds(frame_ms);
        ticked = now;
        painted_since_tick = false;
        changed_since_tick = false;
        if (woken) wake_delay_ms.reset();
        if (first || frames_given) last_activity = now;
        // The ticks --frames asks for are the client's own input.
        if (frames_given) last_sent = now;
        if (frames_given)
          std::printf("sent frame tick %lld, %lld ms after start\n", ticks, static_cast<long long>(since(started)));
      }
    }
    // The probes go once the widget has loaded or stopped.
    if (!probes_sent && !probes.empty() && (loaded || stopped_seen)) {
      for (std::size_t i = 0; i < probes.size(); ++i)
        sends += tools::frame_bytes(1, 18, tools::i64_bytes(static_cast<std::int64_t>(i + 1)) + tools::text_field(probes[i]));
      probes_sent = true;
      last_sent = last_activity = Clock::now();
      std::printf("sent %zu probe(s)\n", probes.size());
    }
    if (!sends.empty() && !tools::write_all(process->channel, sends)) ended = true;
  };
  // How the client came to close: "quiet" or "timeout" ("" when the helper ended first or no wait was made).
  std::string closed_on, waiting_for, timeout_text;
#ifndef _WIN32
  if (!widget_file.empty()) {
    // The client waits until the widget is quiet: nothing pending that the
    // client knows of (loading, inputs, probes, frames and renderer wakes, the
    // --frames ticks, --expect frames), and no frame arriving and no CPU used
    // by the helper for longer than a task may run before the CPU limit stops
    // it. --linger keeps the run open that long after the last thing the
    // client sent, so that a timer due after the widget went quiet runs
    // within it, and closes it then. The helper's "timers" diagnostic tells
    // what is still armed, which the summary names when the client closes
    // before it.
    const long long quiet_ms = cpu_limit_ms + kQuietMargin;
    // The default cap leaves room for a quiet window after the CPU limit.
    const long long default_cap_ms = std::max<long long>(5000, quiet_ms + 1000);
    // The client's own input still to go: inputs, probes, the ticks of
    // --frames. --linger counts from the last of it, so while some is left
    // (a slow boot has not yet shown what the ticks and inputs wait for) the
    // default cap holds.
    auto input_left = [&] {
      return next_input < inputs.size() || (!probes.empty() && !probes_sent) || (frames_given && ticks < frames_wanted);
    };
    std::optional<double> cpu_before;
    Clock::time_point cpu_at = Clock::now();
    std::size_t cpu_frames = 0;  // the frames received when cpu_before was read
    const std::string kLoad = "the widget's load";
    auto pending = [&]() -> std::string {
      if (tasks_begun > tasks_ended) return "a task that is running";
      if (!loaded) return kLoad;
      if (next_input < inputs.size()) return "an input";
      if (probe_answers < probes.size()) return "a probe's answer";
      if (static_cast<long long>(received.frames.size()) < expect) return "the frames of --expect";
      if (engine_frame_at) return "a frame the widget asked for";
      if (drawing) {
        if (!ticked || !painted_since_tick) return "a paint";
        if (frames_given ? ticks < frames_wanted : frame_wanted || changed_since_tick) return "a frame";
        if (!frames_given && wake_delay_ms) return "a renderer wake";
      }
      return "";
    };
    for (;;) {
      // Reads wait at most 20 ms, less when a frame tick falls due sooner (at
      // least 2: a read's wait is counted in whole milliseconds, and a shorter
      // one would return at once).
      long long wait = 20;
      if (next_tick_at && *next_tick_at > Clock::now())
        wait = std::clamp<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(*next_tick_at - Clock::now()).count() + 1, 2, 20);
      pump(static_cast<int>(wait));
      if (ended) break;
      // After a stop only the probes' answers are waited for, while anything still arrives.
      if (stopped_seen && (probe_answers >= probes.size() || since(last_activity) >= quiet_ms)) break;
      // The helper at work (a script in a loop sends nothing) counts as
      // activity, from 10 ms of CPU in a reading's interval (an idle helper uses
      // none; a loaded machine may give a looping one little). Its CPU is read
      // only while nothing arrives (a read walks every process), against a
      // reading taken since the last frame.
      if (since(last_activity) >= 200 && since(cpu_at) >= 200) {
        const std::optional<double> cpu = tools::process_tree_cpu_ms(process->id);
        if (cpu && cpu_before && cpu_frames == received.frames.size() &&
            *cpu - *cpu_before >= std::max(10.0, 0.05 * static_cast<double>(since(cpu_at))))
          last_activity = Clock::now();
        cpu_before = cpu;
        cpu_at = Clock::now();
        cpu_frames = received.frames.size();
      }
      waiting_for = pending();
      // Drawn, with nothing pending and no timer that could change the picture later.
      if (once_drawn && drawing && waiting_for.empty() && timers_armed == 0) {
        closed_on = "drawn";
        break;
      }
      // Quiet with nothing pending, or quiet before it ever loaded, once --linger has passed.
      if ((waiting_for.empty() || waiting_for == kLoad) && since(last_activity) >= quiet_ms &&
          (linger < 0 || since(last_sent) >= linger)) {
        closed_on = "quiet";
        break;
      }
      // A widget still loading while the helper works (a slow or loaded
      // machine) is given the default cap too, however short --linger is.
      const bool lingered = linger >= 0 && !input_left() && waiting_for != kLoad;
      const long long cap_ms = lingered ? linger : std::max(linger, default_cap_ms);
      if (since(last_sent) >= cap_ms) {
        closed_on = "timeout";
        timeout_text = (lingered ? "--linger " : "") + std::to_string(cap_ms) + " ms";
        if (waiting_for.empty())
          waiting_for = "the widget to be quiet, busy " + std::to_string(since(last_activity)) + " ms before";
        break;
      }
    }
  } else {
    if (expect > 0)
      // Until the frames have come, or nothing has for 10 s.
      while (!ended && static_cast<long long>(received.frames.size()) < expect && since(last_activity) < 10000)
        pump(1000);
    if (linger > 0) std::this_thread::sleep_for(std::chrono::milliseconds(linger));
  }
#else
  // Windows: the frames the client waits for are read as they come; the rest when the helper ends.
  std::string early;
  std::size_t fed = 0;
  auto feed = [&] {
    received.add(early.substr(fed), since(started));
    fed = early.size();
  };
  if (!probes.empty()) {
    for (std::size_t count = 1;; ++count) {
      tools::read_more_frames(process->channel, count, early);
      feed();
      pump(0);
      if (loaded || stopped_seen || ended) break;
      if (received.frames.size() < count) break;  // the stream ended
    }
  }
  if (expect > 0) {
    tools::read_more_frames(process->channel, static_cast<std::size_t>(expect), early);
    feed();
  }
  if (linger > 0) std::this_thread::sleep_for(std::chrono::milliseconds(linger));
#endif
  // When the client closed: the summary's advice on timers is reckoned from it.
  const Clock::time_point closed_at = Clock::now();
#ifdef QM_PAINT_PNG
  const bool picture_written =
      png.empty() || (per_frame_pictures ? pictures_ok : write_picture(pictures, png, dpr, picture_lines));
#else
  const bool picture_written = pictures_ok;
#endif
  std::printf("closed the client's end; the helper answered:\n");

  tools::HelperExit exit = tools::finish_helper(*process);
  received.add(exit.output, std::nullopt);
  const std::vector<tools::ParsedFrame>& frames = received.frames;
  const std::vector<long long>& arrival = received.arrival;
  const std::string& rest = received.partial;
  if (frames.empty() && rest.empty()) std::printf("  no frame\n");
  std::optional<std::string> refused, stopped, failed, first_uncaught, first_uncaught_at, stop_place;
  std::optional<long long> first_paint_ms, loaded_ms;
  bool was_loaded = false;
  std::size_t error_diagnostics = 0;  // the widget went on, but something it sent was refused
  std::size_t left_out = 0;           // diagnostics of what the renderer could not draw or send
  std::size_t rejected_calls = 0, uncaught_errors = 0;
  NodeIds node_ids;
  // What a client would drop, and mistakes the helper lets pass, from the
  // batches the renderer gets and the page they came from.
  tools::WidgetLint lint(widget_text);
  std::size_t op_mistakes = 0;  // the validator's words for operations it left out or that reuse an id
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const tools::ParsedFrame& f = frames[i];
    const std::optional<long long> at = i < arrival.size() ? std::optional<long long>(arrival[i]) : std::nullopt;
    const std::vector<std::string> texts = tools::frame_texts(f);
    const std::string text = texts.size() == 1 ? texts[0] : std::string();
    if (f.kind == 65 && !refused) refused = text;
    if (f.runtime_id == 1 && f.kind == 86 && !stopped) stopped = text;
    if (f.runtime_id == 1 && f.kind == 84) {
      was_loaded = true;
      if (!loaded_ms) loaded_ms = at;
    }
    // A script error the widget did not catch: its log entry of kind "error".
    if (f.runtime_id == 1 && f.kind == 75 && texts.size() == 2 && texts[0] == "error" &&
        texts[1].rfind("Uncaught ", 0) == 0) {
      ++uncaught_errors;
      // Its first line, and where it was thrown when the error carries a stack.
      if (!first_uncaught) {
        const std::size_t end = texts[1].find('\n');
        first_uncaught = texts[1].substr(0, end);
        if (end != std::string::npos) {
          const std::size_t next = texts[1].find('\n', end + 1);
          first_uncaught_at = texts[1].substr(end + 1, next == std::string::npos ? next : next - end - 1);
        }
      }
    }
    if (f.runtime_id == 1 && f.kind == 76 && !texts.empty()) {
      if (texts[0] == "cpu-limit" && texts.size() == 2 && !stop_place) stop_place = texts[1];
      if (texts[0] == "ignored-op" || texts[0] == "id-reused") ++op_mistakes;
      else if (texts[0].find("rejected") != std::string::npos) ++rejected_calls;
      else if (texts[0].find("error") != std::string::npos || texts[0].find("violation") != std::string::npos)
        ++error_diagnostics;
      if (texts.size() == 2 && texts[1].find(" left out") != std::string::npos) ++left_out;
    }
    if (f.runtime_id == 1 && f.kind == 96 && text.size() >= 2 && !failed &&
        static_cast<unsigned char>(text[0]) == 0xFF && text[1] == 66)
      failed = text.size() > 6 ? text.substr(6) : std::string();
    if (f.runtime_id == 1 && f.kind == 96 && !first_paint_ms && !text.empty() &&
        (text[0] == static_cast<char>(wire::kFullPaint) || text[0] == static_cast<char>(wire::kPaintDelta)))
      first_paint_ms = at;
    // The batches the renderer gets (engine streams: the widget's own).
    std::string note;
    if (f.runtime_id == 1 && f.kind == (hosting ? 98 : 68) && texts.size() == 1) {
      const std::vector<double> unknown = node_ids.check(text);
      if (!unknown.empty())
        note = "ops naming nodes no batch made (the renderer passes them over): " + id_list(unknown);
      if (!widget_file.empty())
        for (const std::string& line : lint.ops_batch(text)) note += (note.empty() ? "" : "\n  ") + line;
    }
    // A listen list (an engine stream's), or the validator's word for a type in one that never comes.
    if (f.runtime_id == 1 && !widget_file.empty() &&
        ((f.kind == 71 && texts.size() == 1) || (f.kind == 76 && texts.size() == 2 && texts[0] == "listen-never")))
      for (const std::string& line : f.kind == 71 ? lint.listen(texts[0]) : lint.listen_type(texts[1]))
        note += (note.empty() ? "" : "\n  ") + line;
    // The helper's words for a refused timer, in the guide's.
    if (f.runtime_id == 1 && f.kind == 76 && texts.size() == 2 && texts[0] == "timer-limit-enforced") {
      const std::size_t at = texts[1].find("maxTimers=");
      note = "the widget armed more timers at once than it may" +
             (at == std::string::npos ? std::string() : " (" + std::to_string(std::atoll(texts[1].c_str() + at + 10)) + ")") +
             ": the timer past the limit never fires";
    }
    if (raw) show_raw_frame(f);
    else show_frame(f, at, note);
  }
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
  for (const std::string& line : picture_lines) std::printf("%s\n", line.c_str());

  // The summary: how the widget ended, then its timing.
  std::string summary;
  int code = 0;
  const bool never_loaded = !widget_file.empty() && !was_loaded;
  if (refused) {
    summary = "the helper refused the opening: \"" + shown(*refused) + "\"";
  } else if (stopped) {
    summary = "the widget was stopped: \"" + shown(*stopped) + "\"" + (stop_place ? " (" + shown(*stop_place) + ")" : "");
  } else if (failed) {
    summary = "the widget's renderer failed" + (failed->empty() ? std::string() : ": \"" + shown(*failed) + "\"");
  } else if (exit.signal != 0) {
    summary = "the helper was killed by signal " + std::to_string(exit.signal);
  } else if (exit.exit_code != 0) {
    summary = "the helper ended with exit code " + std::to_string(exit.exit_code);
    // The helper's failure line names why it ended the session.
    const std::string prefix = "Widget helper: ";
    const std::size_t at = exit.stderr_text.rfind(prefix);
    if (at != std::string::npos) {
      const std::size_t end = exit.stderr_text.find('\n', at);
      summary += ": \"" + shown(exit.stderr_text.substr(at + prefix.size(), end == std::string::npos ? std::string::npos
                                                                                                   : end - at - prefix.size())) +
                 "\"";
    } else if (!exit.stderr_text.empty()) {
      summary += " (see its standard error)";
    }
  } else if (widget_file.empty()) {
    summary = "the exchange ran and the helper ended cleanly";
  } else if (never_loaded) {
    summary = "the widget never loaded; the client closed";
  } else if (uncaught_errors > 0) {
    summary = "the widget failed: " + std::to_string(uncaught_errors) +
              (uncaught_errors == 1 ? " uncaught error" : " uncaught errors") + " (the first: \"" +
              shown(*first_uncaught) + "\"" +
              (first_uncaught_at ? ", thrown " + shown(*first_uncaught_at) : std::string()) +
              "); it ran on and was closed by the client";
  } else {
    summary = "the widget ran and was closed by the client";
  }
  if (refused || stopped || failed || exit.signal != 0 || exit.exit_code != 0 || never_loaded || uncaught_errors > 0 ||
      left_out > 0)
    code = 1;
  if (!refused && !stopped && !failed && exit.signal == 0 && exit.exit_code == 0 && !widget_file.empty()) {
    if (closed_on == "quiet")
      summary += (linger >= 0 ? " once --linger " + std::to_string(linger) + " ms had passed and it was quiet for "
                              : std::string(" once it was quiet for ")) +
                 std::to_string(cpu_limit_ms + kQuietMargin) + " ms";
    else if (closed_on == "drawn")
      summary += " once it was drawn (--once-drawn)";
    else if (closed_on == "timeout")
      summary += " on a timeout: " + timeout_text + " passed after the client's last input" +
                 (waiting_for.empty() ? std::string() : " (still waiting for " + waiting_for + ")");
    // Timers the client closed before: when the next was due, and a --linger that keeps the run open for it,
    // reckoned at the close. A report older than the close may name a timer that has fired since (a timer
    // due within 200 ms is not reported again): the advice then keeps the run open one quiet window longer.
    if (!closed_on.empty() && timers_armed > 0 && timers_repeat) {
      // A timer that arms the next one as it runs: a longer --linger only meets the next.
      summary += ", with a timer still armed that arms the next one as it runs: it repeats, and the widget never goes "
                 "quiet";
    } else if (!closed_on.empty() && timers_armed > 0) {
      auto ms_after_start = [&](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t - started).count();
      };
      const long long due_ms = ms_after_start(next_timer_at), close_ms = ms_after_start(closed_at);
      const long long last_input_ms = ms_after_start(last_sent);
      const long long advice = std::max(due_ms, close_ms) - last_input_ms + cpu_limit_ms + kQuietMargin;
      summary += ", with " + std::to_string(timers_armed) + (timers_armed == 1 ? " timer" : " timers") + " still due, ";
      if (due_ms >= close_ms)
        summary += "the next at +" + std::to_string(due_ms) + " ms (--linger " + std::to_string(advice) + " runs it)";
      else
        summary += "the next reported due at +" + std::to_string(due_ms) + " ms, before the close at +" +
                   std::to_string(close_ms) + " ms (it is re-armed sooner than the helper reports; --linger " +
                   std::to_string(advice) + " keeps the run open " + std::to_string(cpu_limit_ms + kQuietMargin) +
                   " ms longer)";
    }
    // Frames the widget still wanted when the ticks of --frames had run out.
    if (!closed_on.empty() && drawing && frames_given && ticks >= frames_wanted && (frame_wanted || changed_since_tick))
      summary += ", with a frame still wanted after the " + std::to_string(ticks) +
                 (ticks == 1 ? " tick" : " ticks") + " of --frames (--frames " + std::to_string(ticks + 1) +
                 " draws the next; without --frames the client ticks while the widget wants frames)";
  }
  auto counted = [&](std::size_t n, const char* one, const char* many) {
    if (n > 0) summary += ", with " + std::to_string(n) + " " + (n == 1 ? one : many);
  };
  if (stopped || failed) counted(uncaught_errors, "uncaught error", "uncaught errors");
  counted(error_diagnostics, "error diagnostic", "error diagnostics");
  counted(left_out, "leave-out", "leave-outs");
  counted(rejected_calls, "rejected call", "rejected calls");
  counted(op_mistakes + lint.mistakes(), "mistake", "mistakes");
  counted(lint.profile_uses(), "use of what the widget profile has out", "uses of what the widget profile has out");
  if (node_ids.strays > 0)
    summary += ", with " + std::to_string(node_ids.strays) +
               (node_ids.strays == 1 ? " operation" : " operations") + " naming nodes no batch made (ids " +
               id_list(node_ids.first) + (node_ids.stray_ids.size() > 5 ? ", ..." : "") + ")";
  if (!unanswered.empty()) summary += "; it waits for the client's answer to a " + unanswered + ", which it never got";
  if (widget_remark) summary += " (" + *widget_remark + ")";
  if (first_paint_ms) summary += "; first paint " + std::to_string(*first_paint_ms) + " ms after start";
  if (loaded_ms) summary += "; loaded " + std::to_string(*loaded_ms) + " ms after start";
  if (exit.peak_memory > 0) {
    char mb[64];
    std::snprintf(mb, sizeof mb, "; the helper's peak memory %.1f MB", static_cast<double>(exit.peak_memory) / (1024.0 * 1024.0));
    summary += mb;
  }
  std::printf("summary: %s\n", summary.c_str());
  // The exit code is the widget's fate whatever the options; a picture that could not be written makes a
  // run that went well exit 2, as the exchange did not give what was asked.
  if (!picture_written && code == 0) return 2;
  return code;
}
