// Fuzzes the command interpreter and the queries. The input is split into
// lines; a line's first byte picks one of three canvases of one widget and the
// rest is a command-list JSON text run on it (a text that does not read is
// skipped), then a few queries are asked. After every list every limit must
// hold: sizes and pixels, path, clip and save-stack sizes, registries, run
// work, the stored-path count, and the records' sizes. The records then go to
// the renderer link as the widget's canvas side sends them: every batch must
// read back whole and hold only finite numbers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

#include "canvas/canvas_side.h"
#include "canvas/commands.h"
#include "canvas/queries.h"
#include "canvas/testing/table_host.h"
#include "widget-sandbox/json/json.h"
#include "wire/fuzz/frame_check.h"

namespace {

using canvas::CanvasContext;

// The most one path method can add past the guard of 1,048,575 coordinates (roundRect).
constexpr std::uint64_t kPathBound = canvas::kPathCoordinateGuard + 34;

[[noreturn]] void fail(const char* what, std::uint64_t value) {
  std::fprintf(stderr, "limit broken: %s (%llu)\n", what, static_cast<unsigned long long>(value));
  std::abort();
}
void check(bool ok, const char* what, std::uint64_t value) {
  if (!ok) fail(what, value);
}

void check_context(const CanvasContext& c) {
  check(c.width <= 8192 && c.height <= 8192, "side", std::max(c.width, c.height));
  check(c.path.coordinate_count() <= kPathBound, "current path", c.path.coordinate_count());
  check(c.save_stack.size() <= canvas::kSaveStackLimit, "save stack", c.save_stack.size());
  check(c.gradients.size() <= canvas::kRegistryLimit, "gradients", c.gradients.size());
  check(c.stored_paths.size() <= canvas::kRegistryLimit, "stored paths", c.stored_paths.size());
  check(c.color_cache.size() <= canvas::kColorCacheLimit, "colour cache", c.color_cache.size());
  check(c.run_work <= canvas::kRunWorkLimit, "run work", c.run_work);
  check(c.state.clip_size <= canvas::kClipSizeLimit, "clip size", c.state.clip_size);
  check(c.state.line_dash.size() <= 2 * canvas::kLineDashLimit, "line dash", c.state.line_dash.size());
  // A refused clip (16 units) may be saved without a check: at most 16 per snapshot.
  check(canvas::canvas_saved_clip_size(c) <= canvas::kClipStackLimit + 16 * canvas::kSaveStackLimit, "saved clips",
        canvas::canvas_saved_clip_size(c));
  std::uint64_t stored = 0;
  for (const auto& [id, p] : c.stored_paths) {
    check(p.coordinate_count() <= kPathBound, "stored path", p.coordinate_count());
    stored += p.coordinate_count();
  }
  check(stored == c.stored_path_points, "stored path count", stored);
  for (const auto& [id, g] : c.gradients) {
    check(g.stops.size() <= canvas::kGradientStopLimit, "stops", g.stops.size());
    check(g.parameters.size() <= canvas::kGradientParameterLimit, "parameters", g.parameters.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  canvas::testing::TableHost host;
  host.images[1] = canvas::CanvasImageSource{5, 0, 40, 30};
  host.images[2] = canvas::CanvasImageSource{0, 0, 48, 48};
  host.images[4] = canvas::CanvasImageSource{0, 0, 0, 10};
  for (std::uint32_t id = 1; id <= 3; ++id) {
    host.canvases.emplace(id, canvas::new_canvas_context(id, id == 3 ? 8192 : 300, id == 3 ? 1024 : 150, host));
  }
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (line.empty()) continue;
    std::int64_t id = 1 + static_cast<unsigned char>(line[0]) % 3;
    auto commands = sandbox::json_parse(line.substr(1));
    if (!commands) continue;
    CanvasContext c = std::move(host.canvases.at(id));
    host.canvases.erase(id);
    std::vector<canvas::CanvasDrawRecord> records;
    canvas::run_canvas_commands(c, host, *commands, records);
    for (const auto& r : records) {
      check(r.path.coordinates.size() <= kPathBound, "record path", r.path.coordinates.size());
      check(r.text.size() <= canvas::kTextLimit, "record text", r.text.size());
    }
    check_context(c);
    shadow::CanvasFrames frames;
    canvas::CanvasFrameWriter().append(std::move(records), frames);
    wire::CapList caps;
    caps.fill(0xFFFFFFFFu);
    caps[wire::kCapItems] = 64;  // long lists go out in several batches
    wire::fuzz::check_item_frames({static_cast<std::uint32_t>(id), c.width, c.height}, frames.items(), caps);
    sandbox::JsonValue answer;
    for (const char* name : {"getTransform", "getLineDash", "isPointInPath", "isPointInStroke"}) {
      canvas::canvas_query_answer(answer, c, name, *commands);
    }
    host.canvases.emplace(id, std::move(c));
    std::int64_t pixels = 0;
    std::uint64_t paths = 0;
    for (const auto& [node, other] : host.canvases) {
      pixels += std::int64_t{other.width} * other.height;
      paths += other.path.coordinate_count() + other.stored_path_points;
    }
    check(pixels <= canvas::kCanvasPixelLimit, "pixels", static_cast<std::uint64_t>(pixels));
    // The budget is checked before each method, so one addPath may pass it by one path.
    check(paths <= canvas::kAllPathsLimit + canvas::kPathCoordinateLimit, "all paths", paths);
  }
  return 0;
}
