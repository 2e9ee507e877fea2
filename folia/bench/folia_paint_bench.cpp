// Painting the widget board at 360 px through a container that only counts
// its drawing calls: a full paint, and a repaint of a 360 x 640 window with
// culling against the clip and the extents cached for the stamp; full paints
// of pages of form controls.
#include <benchmark/benchmark.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "folia/paint/paint_records.h"
#include "folia/render_item/render_tree.h"
#include "folia/testing/layout_driver.h"
#include "folia/testing/oracle_container.h"
#include "folia/testing/paint_driver.h"
#include "folia/testing/style_driver.h"

namespace {

// A file that cannot be opened yields an empty string, which the load methods test for instead of
// a separate error.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each override only adds one to a counter, so the timings hold the paint walk and the cost of
// issuing calls, with no drawing behind them. Behaviour that is not overridden comes from
// OracleContainer.
struct CountingContainer : folia::testing::OracleContainer {
  // Runs on over all paints of a page and is never reset; the benchmarks divide it by the
  // iteration count when they report.
  std::uint64_t calls = 0;
  void draw_text(void*, std::string_view, std::uint64_t, folia::WebColor, std::array<float, 4>) override { ++calls; }
  void draw_list_marker(void*, const folia::MarkerRecord&) override { ++calls; }
  void draw_image(void*, const folia::LayerPaintRecord&, std::string_view, std::string_view) override { ++calls; }
  void draw_solid_fill(void*, const folia::LayerPaintRecord&, folia::WebColor) override { ++calls; }
  void draw_linear_gradient(void*, const folia::LayerPaintRecord&, const folia::GradientRecord&) override { ++calls; }
  void draw_radial_gradient(void*, const folia::LayerPaintRecord&, const folia::GradientRecord&) override { ++calls; }
  void draw_conic_gradient(void*, const folia::LayerPaintRecord&, const folia::GradientRecord&) override { ++calls; }
  void draw_borders(void*, const folia::BordersRecord&, const folia::RenderRect&, bool) override { ++calls; }
  void push_clip(void*, const folia::RenderRect&, const folia::PaintRadii&) override { ++calls; }
  void pop_clip(void*) override { ++calls; }
  void draw_box_shadow(void*, const folia::RenderRect&, const folia::PaintRadii&, const folia::ShadowRecord&) override {
    ++calls;
  }
  void push_layer(void*, const folia::PaintLayer&) override { ++calls; }
  void pop_layer(void*) override { ++calls; }
  void draw_shape(void*, const folia::SvgShape&) override { ++calls; }
  // Keeps every picture id recorded once; later draws replay it.
  std::set<std::uint64_t> pictures;
  std::uint32_t draw_cached_picture(void* target, std::uint64_t id, const folia::RenderRect&,
                                    const folia::PaintCallback& paint) override {
    // insert().second is true only for an id not seen before, so the callback runs once per id and
    // its drawing calls are counted then. A later draw of the same id adds nothing to calls.
    if (pictures.insert(id).second) paint(target);
    return 1;
  }
};

// Holds all that a paint needs for as long as the benchmark runs. Styling and layout go through
// styled.container, while painting goes to counter by way of the handle each benchmark builds.
struct PaintedPage {
  folia::testing::StyledPage styled;
  folia::DeclarationCache cache;
  CountingContainer counter;
  // A missing board file arrives in the other overload as empty markup and is reported there.
  bool load(benchmark::State& state) {
    return load(state, read(std::string(QM_SOURCE_DIR) + "/folia/bench/widget-board.html"));
  }
  // Returns false after marking the benchmark as skipped, and the caller must then return without
  // painting, because the page may have no render tree or layout.
  bool load(benchmark::State& state, const std::string& html) {
    const std::string ua = read(std::string(QM_SOURCE_DIR) + "/folia/tests/style-corpus/ua.css");
    styled.container.page_dir = std::string(QM_SOURCE_DIR) + "/folia/tests/layout-corpus";
    if (html.empty() || ua.empty()) {
      state.SkipWithError("widget-board.html or ua.css not found under QM_SOURCE_DIR");
      return false;
    }
    // The viewport is set before styling, and its 360 x 640 matches the size handed to
    // layout_document below; change them together.
    styled.container.viewport_width = 360;
    styled.container.viewport_height = 640;
    // The order matters: the render tree is built from the styled document, and layout then works
    // on that tree.
    styled.style(cache, html, &ua);
    folia::build_render_tree(styled.doc, styled.ctx);
    if (!folia::testing::layout_document(styled.doc, styled.ctx, 360, 640)) {
      state.SkipWithError("layout limit");
      return false;
    }
    // Leaves the document at a new stamp, so the first paint does not share one with anything done
    // while loading.
    folia::testing::advance_paint_stamp(styled.doc);
    return true;
  }
};

// Full paints of a page (the widget board without one), every paint at a
// new stamp: the extents are computed again each time.
void paint_full(benchmark::State& state, const std::string* html) {
  PaintedPage page;
  // A null html selects the overload that reads the widget board, otherwise the given markup is
  // loaded.
  if (!(html ? page.load(state, *html) : page.load(state))) return;
  // Pairs the page's own name table with the counting container, so ids made while styling still
  // resolve while the drawing calls go to the counter.
  folia::DocumentContainerHandle handle{page.styled.names, page.counter};
  for (auto _ : state) {
    folia::testing::advance_paint_stamp(page.styled.doc);
    folia::testing::paint_document(page.styled.doc, handle, nullptr, std::nullopt);
  }
  // kAvgIterations divides the running total by the iterations: 600 calls over 3 paints are
  // reported as 200.
  state.counters["calls"] =
      benchmark::Counter(static_cast<double>(page.counter.calls), benchmark::Counter::kAvgIterations);
}

void BM_PaintFull(benchmark::State& state) { paint_full(state, nullptr); }
BENCHMARK(BM_PaintFull)->Unit(benchmark::kMillisecond);

// A 360 x 640 window culled against its clip, the extents cached.
void BM_RepaintWindowCulled(benchmark::State& state) {
  PaintedPage page;
  if (!page.load(state)) return;
  folia::DocumentContainerHandle handle{page.styled.names, page.counter};
  folia::Document& doc = page.styled.doc;
  doc.cull_to_clip = true;
  const folia::RenderRect window{0, 0, 360, 640};
  // One paint before the loop fills the cached extents. The stamp is not advanced afterwards, so
  // the timed repaints can use them.
  folia::testing::paint_document(doc, handle, nullptr, window, true);
  for (auto _ : state) folia::testing::paint_document(doc, handle, nullptr, window, true);
  state.counters["calls"] = benchmark::Counter(static_cast<double>(page.counter.calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RepaintWindowCulled)->Unit(benchmark::kMillisecond);

// A page of `count` controls cycling through `kinds`, each with its built-in
// look.
std::string controls_page(std::initializer_list<const char*> kinds, int count) {
  std::string html = "<!DOCTYPE html><html><body style=\"margin:0\">";
  const std::vector<const char*> list(kinds);
  for (int i = 0; i < count; ++i) {
    // The kinds are taken in turn, which needs at least one entry, as an empty list would make
    // this a remainder by zero.
    std::string control = list[static_cast<std::size_t>(i) % list.size()];
    // Finds the end of the tag name, whether attributes follow or not: position 6 in both
    // "<input>" and "<input type=search>", 7 in "<button>Press</button>". An entry with neither a
    // space nor ">" would make the insert below throw.
    const std::size_t tag_end = control.find_first_of(" >");
    // The text begins with a space to part it from the tag name, and going in right after the name
    // leaves the entry's own attributes behind it unchanged.
    control.insert(tag_end, " style=\"display:block;width:120px;height:24px;appearance:auto\"");
    html += control;
  }
  return html + "</body></html>";
}

// SVG pages: an icon sheet of 500 roots of 8 paths each, every fifth root
// drawing its icon through use; one path of 10,000 segments.
std::string icon_sheet() {
  std::string html = "<html><body style=\"margin:0\">";
  for (int i = 0; i < 500; ++i) {
    html += "<svg width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">";
    std::string paths;
    for (int k = 0; k < 8; ++k) {
      // The start point and the first line vary with k, so the eight paths of an icon differ: k =
      // 3 gives "M3 2 L 20 6".
      paths += "<path d=\"M" + std::to_string(k) + " 2 L 20 " + std::to_string(k + 3) +
               " C 4 5 6 7 8 9 A 3 3 0 0 1 12 12 Z\" fill=\"#336699\"/>";
    }
    // 100 of the 500 roots take this way. The id contains i, so each use refers to the group in
    // its own root.
    if (i % 5 == 0) {
      html += "<defs><g id=\"i" + std::to_string(i) + "\">" + paths + "</g></defs><use href=\"#i" +
              std::to_string(i) + "\"/>";
    } else {
      html += paths;
    }
    html += "</svg>";
  }
  return html + "</body></html>";
}

// 1,000 mixed controls: inputs of every type, selects, buttons, text areas,
// meters, progress bars and images.
void BM_PaintControls(benchmark::State& state) {
  // With 15 kinds and 1,000 controls the cycle runs 66 times and 10 further, so the first ten
  // kinds appear 67 times and the rest 66.
  const std::string html = controls_page(
      {"<input>", "<input type=search>", "<input type=number value=3>", "<input type=checkbox checked>",
       "<input type=checkbox>", "<input type=radio checked>", "<input type=range value=30>",
       "<input type=color value=#336699>", "<input type=submit value=Go>", "<select><option>One</select>",
       "<button>Press</button>", "<textarea>text</textarea>", "<meter value=0.6></meter>",
       "<progress value=0.3></progress>", "<img src=img200x100.png>"},
      1000);
  paint_full(state, &html);
}
BENCHMARK(BM_PaintControls)->Unit(benchmark::kMillisecond);

// 1,000 checked checkboxes.
void BM_PaintCheckedBoxes(benchmark::State& state) {
  // With a single kind the remainder is always 0, so every control is the same.
  const std::string html = controls_page({"<input type=checkbox checked>"}, 1000);
  paint_full(state, &html);
}
BENCHMARK(BM_PaintCheckedBoxes)->Unit(benchmark::kMillisecond);

std::string long_path() {
  std::string d = "M0 0";
  // Both coordinates stay within 0 to 199 and so inside the 200 x 200 root: i = 30 gives "L30 10",
  // from 210 % 200. The points repeat every 200 segments.
  for (int i = 0; i < 10000; ++i) d += " L" + std::to_string(i % 200) + " " + std::to_string((i * 7) % 200);
  return "<html><body style=\"margin:0\"><svg width=\"200\" height=\"200\"><path d=\"" + d +
         "\" fill=\"none\" stroke=\"#000\"/></svg></body></html>";
}

// Takes the same steps as PaintedPage with a viewport of 800 x 600. The markup is always
// generated, so the user-agent sheet is the only input that can be missing.
struct SvgPage {
  folia::testing::StyledPage styled;
  folia::DeclarationCache cache;
  CountingContainer counter;
  bool load(benchmark::State& state, const std::string& html) {
    const std::string ua = read(std::string(QM_SOURCE_DIR) + "/folia/tests/style-corpus/ua.css");
    if (ua.empty()) {
      state.SkipWithError("ua.css not found under QM_SOURCE_DIR");
      return false;
    }
    styled.container.viewport_width = 800;
    styled.container.viewport_height = 600;
    styled.style(cache, html, &ua);
    folia::build_render_tree(styled.doc, styled.ctx);
    // Uses the size set as the viewport above, and a false result ends the benchmark as skipped.
    if (!folia::testing::layout_document(styled.doc, styled.ctx, 800, 600)) {
      state.SkipWithError("layout limit");
      return false;
    }
    folia::testing::advance_paint_stamp(styled.doc);
    return true;
  }
};

// Every paint at a new stamp: hashes, budgets and walks again.
void BM_PaintSvgIconSheet(benchmark::State& state) {
  SvgPage page;
  if (!page.load(state, icon_sheet())) return;
  folia::DocumentContainerHandle handle{page.styled.names, page.counter};
  handle.svg_picture_warmup = 255;  // never cached
  for (auto _ : state) {
    folia::testing::advance_paint_stamp(page.styled.doc);
    folia::testing::paint_document(page.styled.doc, handle, nullptr, std::nullopt);
  }
  state.counters["calls"] =
      benchmark::Counter(static_cast<double>(page.counter.calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PaintSvgIconSheet)->Unit(benchmark::kMillisecond);

// Repaints at one unchanged stamp: every root replays its picture.
void BM_RepaintSvgIconSheetPictures(benchmark::State& state) {
  SvgPage page;
  if (!page.load(state, icon_sheet())) return;
  folia::DocumentContainerHandle handle{page.styled.names, page.counter};
  handle.svg_picture_warmup = 0;
  // This paint, at a warmup of 0, lets the counting container meet the picture ids before timing
  // starts, so the loop measures replays and not recording.
  folia::testing::paint_document(page.styled.doc, handle, nullptr, std::nullopt);
  for (auto _ : state) folia::testing::paint_document(page.styled.doc, handle, nullptr, std::nullopt);
  state.counters["calls"] =
      benchmark::Counter(static_cast<double>(page.counter.calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RepaintSvgIconSheetPictures)->Unit(benchmark::kMillisecond);

// A 10,000-segment path parsed and drawn at every paint.
void BM_PaintSvgLongPath(benchmark::State& state) {
  SvgPage page;
  if (!page.load(state, long_path())) return;
  folia::DocumentContainerHandle handle{page.styled.names, page.counter};
  // The same setting as in the icon sheet benchmark: with a cached picture the path would not be
  // walked again at each paint.
  handle.svg_picture_warmup = 255;
  for (auto _ : state) {
    folia::testing::advance_paint_stamp(page.styled.doc);
    folia::testing::paint_document(page.styled.doc, handle, nullptr, std::nullopt);
  }
}
BENCHMARK(BM_PaintSvgLongPath)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
