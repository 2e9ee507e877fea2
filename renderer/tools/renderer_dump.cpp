// renderer_dump: runs one widget renderer over a script without the pipe
// (tests and reviewers only). Its renderer end records what it sends and
// answers the document's requests with the test font's metric model.
//
//   renderer_dump SCRIPT      one command a line, each echoed as "> " + the line
//                             (lines starting with "#" are comments):
//     open W DPR | host JSON | tick | measured 0|1 | viewport W
//                              -> records [the records the step returned]
//     hover X Y | leave        the mouse over a point, off the widget -> records
//     down X Y | up X Y        the mouse button pressed, released   -> records
//     dirty                    the renderer's two redraw flags
//     clock MS                 the renderer's "now" from here on
//     cost MS                  every later layout advances that clock by MS
//     stats                    the layout statistics and counts
//     compose                  the composed paint, one line per unit, then the
//                              damage and the count of reused frames
//     layers                   one line per layer, in node order
//     paint                    the paint totals, peaks, the limit and the entry count
//     page                     the page text of the last build
//   renderer_dump --sheet      the extracted default sheet
//   renderer_dump --shadow-blur TEXT   whether a box-shadow text has a blurred shadow
#include <bit>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "document/testing/fake_client.h"
#include "paint/shadow_blur.h"
#include "renderer/default_sheet.h"
#include "renderer/renderer.h"
#include "tools/printable.h"
#include "widget-sandbox/json/json.h"

namespace {

using sandbox::JsonValue;

using tools::printable;

std::string num(float v) { return sandbox::json_write_number(v); }
// Reads a 32-bit word as the float with the same bits, without converting its value: 0x3F800000 is
// 1.0f.
std::string bits(std::uint32_t v) { return num(std::bit_cast<float>(v)); }

// Joins the records into one array so that a step's result stays on one line; a step without
// records still prints an empty array.
std::string records_line(const std::vector<JsonValue>& records) {
  JsonValue a = JsonValue::array();
  for (const JsonValue& r : records) a.as_array().push_back(r);
  return "records " + sandbox::json_to_string(a);
}

// Writes a field when it differs from the default tested here, so a plain unit shows just its
// number and kind. A field absent from the line therefore holds that default.
std::string unit_line(std::size_t i, const wire::PaintUnit& u) {
  std::string out = "unit " + std::to_string(i) + " kind=" + std::to_string(u.kind);
  auto rect = [&](const char* name, const wire::Rect16& r) {
    // Compares the raw words, so a rectangle whose words are all zero is left out.
    if (r == wire::Rect16{}) return;
    out += std::string(" ") + name + "=" + bits(r[0]) + "," + bits(r[1]) + "," + bits(r[2]) + "," + bits(r[3]);
  };
  rect("rect", u.rect_a);
  if (u.rects_b != std::array<std::uint32_t, 8>{}) {
    out += " radii=";
    for (int k = 0; k < 8; ++k) out += (k ? "," : "") + bits(u.rects_b[k]);
  }
  rect("rect2", u.rect_c);
  if (u.flag_a) out += " flag_a";
  // The value 0xFF000000 counts as the default. Any other colour, zero included, prints as eight
  // hex digits, which fit the buffer with their terminator.
  if (u.colour != 0xFF000000u) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", u.colour);
    out += std::string(" colour=") + buf;
  }
  if (u.value5) out += " v5=" + std::to_string(u.value5);
  if (u.value6) out += " v6=" + std::to_string(u.value6);
  if (!u.bytes.empty()) out += " text=\"" + printable(u.bytes) + "\"";
  // The labels run from v8 to v15, so values[2] appears as v10.
  for (int k = 0; k < 8; ++k)
    if (u.values[k]) out += " v" + std::to_string(8 + k) + "=" + bits(u.values[k]);
  if (!u.pairs.empty()) out += " points=" + std::to_string(u.pairs.size());
  if (u.style) {
    out += " shape";
    // A shape without flag2 prints "shape" alone, so its colour_a is not shown.
    if (u.style->flag2) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%08x", u.style->colour_a);
      out += std::string(" fill=") + buf;
    }
  }
  if (u.run_list) out += " filters=" + std::to_string(u.run_list->entries.size());
  // A scale of exactly 1 is left out, so a line without opacity means 1.
  if (u.scale != 1.0f) out += " opacity=" + num(u.scale);
  if (u.transform != wire::kIdentityTransform) {
    out += " matrix=";
    for (int k = 0; k < 6; ++k) out += (k ? "," : "") + num(u.transform[k]);
  }
  if (u.flag_b) out += " hidden";
  if (u.flag_c) out += " inset";
  if (u.value23) out += " spare=" + std::to_string(u.value23);
  return out;
}

std::string hex(std::uint64_t v) {
  char buf[24];
  // The cast matches %llx on platforms where the 64-bit type is a plain long. The longest result
  // is 2 + 16 characters and the terminator, 19 of the 24 bytes.
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string layer_line(std::uint64_t node, const renderer::Layer& l) {
  // The first match wins, so a layer with a background position prints "background" even if it is
  // also promoted. Overlap has no flag of its own and is recognised by its signature, the node id
  // XORed with a constant; "animated" is what remains.
  const char* kind = l.background_position ? "background"
                     : l.promoted           ? "promoted"
                     : l.insertion_promoted ? "insertion"
                     : l.canvas             ? "canvas"
                     : l.signature == (node ^ renderer::kOverlapSignature) ? "overlap"
                                                                          : "animated";
  // The opacity is that of the first sample, or 1 for a layer without samples. The sample count
  // beside it tells the two cases apart.
  std::string out = "layer node=" + std::to_string(node) + " kind=" + kind + " signature=" + hex(l.signature) +
                    " samples=" + std::to_string(l.samples.size()) +
                    " opacity=" + num(l.samples.empty() ? 1.0f : l.samples[0].opacity) +
                    " window=" + sandbox::json_write_number(l.window_start) + "," +
                    sandbox::json_write_number(l.window_length) + " periodic=" + (l.periodic ? "1" : "0") +
                    " bounds=" + num(l.bounds_origin[0]) + "," + num(l.bounds_origin[1]) + "," +
                    num(l.bounds_size[0]) + "," + num(l.bounds_size[1]) + " clip=";
  if (l.clipped)
    out += num(l.clip_origin[0]) + "," + num(l.clip_origin[1]) + "," + num(l.clip_size[0]) + "," + num(l.clip_size[1]);
  else
    out += "none";
  out += " raster=" + num(l.raster_scale) + " order=" + std::to_string(l.paint_order) +
         " parent=" + std::to_string(l.parent_node);
  return out;
}

// Reads a leading number and ignores what follows it, so "12 34" gives 12. Empty or non-numeric
// text gives no value, which the callers treat as a bad line.
std::optional<double> number(const std::string& s) {
  std::istringstream in(s);
  double v = 0;
  if (!(in >> v)) return std::nullopt;
  return v;
}

}  // namespace

// Handles the two option forms first, then runs the script line by line. Results go to stdout and
// errors to stderr. The exit code is 0 after a full run and 2 for wrong usage, an unreadable
// script or the first bad line; output printed before that line stays.
int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--sheet") {
    // Unlike puts, fputs adds no newline, so the output is the sheet's text as it is.
    std::fputs(renderer::default_style_sheet_text().c_str(), stdout);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--shadow-blur") {
    std::puts(paint::shadow_list_has_blur(argv[2]) ? "true" : "false");
    return 0;
  }
  if (argc != 2) {
    std::fputs("usage: renderer_dump SCRIPT | renderer_dump --sheet | renderer_dump --shadow-blur TEXT\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "renderer_dump: cannot read %s\n", argv[1]);
    return 2;
  }
  // Declared before the renderer, whose end uses this client's sink; locals are destroyed in
  // reverse order, so the client outlives the renderer.
  document::testing::FakeClient client;
  std::unique_ptr<renderer::Renderer> r;
  // Stays unset until a clock command. Until then the renderer reads 0 and layouts add no cost,
  // even if a cost was given.
  std::optional<double> clock;
  double cost = 0;
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    // Counts comments and blank lines too, so an error names the line's real place in the script.
    ++line_number;
    // The file is opened in binary mode, so a script with CR LF line ends still has its '\r' here;
    // left in place, it would become part of the command or its argument.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    std::printf("> %s\n", line.c_str());
    // Splits at the first space only, so JSON after "host" keeps its own spaces. Without a space,
    // the whole line is the command and the rest is empty.
    const std::size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    // Returns the exit code, so that "return bad()" both reports the line and ends the run.
    auto bad = [&] {
      std::fprintf(stderr, "renderer_dump: line %d: %s\n", line_number, line.c_str());
      return 2;
    };
    if (command == "open") {
      std::istringstream args(rest);
      double w = 0, dpr = 1;
      // Both numbers are required, and a second open in the same script is a bad line.
      if (!(args >> w >> dpr) || r) return bad();
      helper::RenderingInit init;
      init.width = w;
      init.dpr = dpr;
      init.end = std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps());
      r = std::make_unique<renderer::Renderer>(std::move(init));
      // Both hooks are set before the first update, so the layouts of open itself already use the
      // script's clock. With clock 100 and cost 5, two layouts leave it at 110.
      r->core().clock_override = [&clock]() -> double { return clock.value_or(0); };
      r->on_layout = [&clock, &cost] {
        if (clock) *clock += cost;
      };
      r->build_base_style_sheet();
      r->measured_update(true);
      std::vector<JsonValue> records;
      helper::emit_size_events(r->size_inputs(), r->size_tracker(), &records);
      std::printf("%s\n", records_line(records).c_str());
      continue;
    }
    // Handled before the check for an open renderer, so a script can set the time and the cost
    // ahead of open.
    if (command == "clock" || command == "cost") {
      const std::optional<double> v = number(rest);
      if (!v) return bad();
      if (command == "clock")
        clock = *v;
      else
        cost = *v;
      continue;
    }
    // Every command below uses the renderer, so one that comes before open is a bad line.
    if (!r) return bad();
    if (command == "host") {
      std::optional<JsonValue> m = sandbox::json_parse(rest);
      if (!m) return bad();
      std::printf("%s\n", records_line(r->handle_message(*m)).c_str());
    } else if (command == "hover" || command == "leave") {
      std::istringstream args(rest);
      double x = 0, y = 0;
      // Leave needs no coordinates and passes 0, 0; hover without two numbers is a bad line.
      if (command == "hover" && !(args >> x >> y)) return bad();
      std::printf("%s\n", records_line(r->hover_input(command == "leave" ? 1 : 0, 0, x, y)).c_str());
    } else if (command == "down" || command == "up") {
      helper::PointerMessage m;
      std::istringstream args(rest);
      if (!(args >> m.x >> m.y)) return bad();
      // Phase 0 is the press and 2 the release, the two values this tool sends.
      m.phase = command == "down" ? 0 : 2;
      m.mouse = true;
      std::printf("%s\n", records_line(r->pointer_input(m)).c_str());
    } else if (command == "dirty") {
      std::printf("dirty %d %d\n", r->fields().dirty[0] ? 1 : 0, r->fields().dirty[1] ? 1 : 0);
    } else if (command == "tick") {
      std::printf("%s\n", records_line(r->frame_tick()).c_str());
    } else if (command == "measured") {
      // Only the exact text "1" means true; "true" or no argument at all counts as false.
      r->measured_update(rest == "1");
      std::vector<JsonValue> records;
      helper::emit_size_events(r->size_inputs(), r->size_tracker(), &records);
      std::printf("%s\n", records_line(records).c_str());
    } else if (command == "viewport") {
      const std::optional<double> w = number(rest);
      if (!w) return bad();
      // The width is held in three places. All are set before the update runs, so that no part
      // works with the old width.
      r->fields().width = *w;
      r->size_inputs().width = *w;
      r->flush_state().width = *w;
      r->measured_update(true);
      std::vector<JsonValue> records;
      helper::emit_size_events(r->size_inputs(), r->size_tracker(), &records);
      std::printf("%s\n", records_line(records).c_str());
    } else if (command == "stats") {
      // A content height that has no value prints as 0, the same as a real height of 0.
      const renderer::RenderCore& c = r->core();
      std::printf("stats builds=%llu patches=%llu layouts=%d passes=%d compositor_updates=%d widget_height=%d "
                  "content_height=%s\n",
                  static_cast<unsigned long long>(c.stats.builds), static_cast<unsigned long long>(c.stats.patches),
                  r->fields().layout_count, r->fields().pass_count, c.compositor_update_count, c.widget_height,
                  num(c.content_height.value_or(0)).c_str());
    } else if (command == "paint") {
      const paint::PaintTracker& t = r->core().paint.tracker;
      // Any limit kind other than the two tested below prints as "none".
      std::string limit = "none";
      if (t.limit_kind == paint::kPaintLimitKind) limit = "paint-limit " + std::to_string(t.limit_count);
      if (t.limit_kind == paint::kBackdropLimitKind) limit = "backdrop-limit " + std::to_string(t.limit_count);
      std::printf("paint heavy=%d backdrop=%d peak=%d,%d limit=%s entries=%zu\n", t.heavy_total, t.backdrop_total,
                  t.heavy_peak, t.backdrop_peak, limit.c_str(), t.entries.size());
    } else if (command == "page") {
      std::printf("%s\n", r->core().page_text.str().c_str());
    } else if (command == "compose") {
      // Composes once and keeps the result for both the count and the lines. The damage and the
      // reuse count are read after this call, so they show the state it left. Units are numbered
      // from 1.
      const wire::PaintOutput paint = r->compose_layers();
      std::printf("paint %zu units\n", paint.units.size());
      for (std::size_t i = 0; i < paint.units.size(); ++i) std::printf("%s\n", unit_line(i + 1, paint.units[i]).c_str());
      const renderer::RenderCore& c = r->core();
      std::string damage = c.damage_incremental ? "damage incremental" : "damage full";
      // Rectangles are listed for incremental damage; "damage full" stands alone.
      if (c.damage_incremental) {
        for (const auto& d : c.damage_rects)
          damage += " (" + num(d[0]) + "," + num(d[1]) + "," + num(d[2]) + "," + num(d[3]) + ")";
      }
      std::printf("%s\nreused %d\n", damage.c_str(), c.reused_frames);
    } else if (command == "layers") {
      for (const auto& [node, layer] : r->core().layer_map) std::printf("%s\n", layer_line(node, layer).c_str());
    } else {
      // An unknown command ends the run instead of being skipped, so a misspelt line cannot go
      // unnoticed.
      return bad();
    }
  }
  return 0;
}
