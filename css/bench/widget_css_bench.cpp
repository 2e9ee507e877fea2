// Throughput of the hottest widget CSS value routines.
//   build/bin/widget_css_bench
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "css/base_sheet.h"
#include "css/color.h"
#include "css/format.h"
#include "css/normalize_colors.h"
#if QM_WITH_COMPUTED_STYLE
#include "computed_style/computed_style_text.h"
#endif

namespace {

// Cycles through the texts with a mask, which works because the array type fixes their number at
// four, a power of two. Each parse counts as one item.
void parse_colors(benchmark::State& state, const char* const (&texts)[4]) {
  std::uint32_t packed = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(css::parse_color(texts[i++ & 3], packed));
    benchmark::DoNotOptimize(packed);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ParseColorHex(benchmark::State& state) {
  // Covers the six-, eight- and three-digit forms, plus upper-case digits.
  static const char* const texts[] = {"#ff8800", "#12345678", "#abc", "#FFEEDD"};
  parse_colors(state, texts);
}
BENCHMARK(BM_ParseColorHex);

void BM_ParseColorRgba(benchmark::State& state) {
  // Mixes comma and space separators, a slash before the alpha, percentages, and calls with and
  // without an alpha.
  static const char* const texts[] = {"rgba(255, 128, 0, 0.5)", "rgb(10 20 30 / 50%)", "rgba(1,2,3,1)",
                                      "rgb(100%, 0%, 50%)"};
  parse_colors(state, texts);
}
BENCHMARK(BM_ParseColorRgba);

void BM_FormatNumber4(benchmark::State& state) {
  const double values[] = {0.5019607843137255, 127.5, 1920, -3.14159265, 0.0001, 42};
  std::string out;
  std::size_t i = 0;
  for (auto _ : state) {
    // Clearing instead of building a new string lets the buffer be reused, so the loop measures
    // formatting more than allocation.
    out.clear();
    css::css_format_number(values[i++ % 6], 4, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumber4);

void BM_NormalizeShadowList(benchmark::State& state) {
  std::string list;
  while (list.size() < 1024) list += "0 0 4px red, 1px 2px 3px #ff000080, inset 0 0 0 1px rgba(0, 0, 0, 0.25), ";
  // The loop overshoots, so the cut fixes the input at exactly 1024 bytes; the list then ends
  // inside an entry.
  list.resize(1024);
  for (auto _ : state) benchmark::DoNotOptimize(css::css_normalize_colors(list));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_NormalizeShadowList);

// Fixture sheets of the real ones' sizes: a 5 KB master sheet and a profile
// sheet of :where() rules reading root variables.
void BM_ComposeBaseStyleSheet(benchmark::State& state) {
  std::string master;
  for (int i = 0; master.size() < 5138; ++i)
    master += "h" + std::to_string(i) + "{display:block;margin:0.67em 0;font-size:2em}\n";
  // Each of the 40 rules has a two-name :where() directly before '{', so it is unwrapped, and
  // three var() calls. Two of those find a variable; --qm-text-padding is not in the list and
  // takes its fallback "8px 12px".
  std::string profile = "@layer qw-ua{";
  for (int i = 0; i < 40; ++i)
    profile += ":where(p" + std::to_string(i) + ",q" + std::to_string(i) +
               "){color:var(--qm-theme-text-color);margin:var(--qm-text-padding,8px 12px);"
               "padding-bottom:var(--qm-content-safe-area-inset-bottom,0px)}";
  profile += "}";
  std::vector<css::RootVariable> vars;
  // These 27 fillers come before the two variables the profile reads. Lookup is linear, so finding
  // the text colour takes 28 name comparisons, and the missing padding name goes through all 29.
  for (int i = 0; i < 27; ++i) vars.push_back({"--qm-theme-v" + std::to_string(i), "#123456"});
  vars.push_back({"--qm-theme-text-color", "#000000"});
  vars.push_back({"--qm-content-safe-area-inset-bottom", "0px"});
  for (auto _ : state) benchmark::DoNotOptimize(css::compose_base_style_sheet(master, profile, vars));
  // Counts the two input sheets only, not the form-control sheet or the variable values that also
  // reach the output.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(master.size() + profile.size()));
}
BENCHMARK(BM_ComposeBaseStyleSheet);

#if QM_WITH_COMPUTED_STYLE
void BM_ComputedStyleTextLaidOut(benchmark::State& state) {
  // The snapshot is filled once outside the timed loop, so only the text writing is measured.
  computed_style::StyleSnapshot s;
  s.display = 1;
  s.position = 1;
  s.z_index = 5;
  s.box_sizing = 1;
  s.laid_out = true;
  s.content_width = 100;
  s.content_height = 20;
  s.used_paddings = {0, 10, 0, 10};
  s.used_borders = {0, 1, 0, 1};
  s.font_size = 16;
  s.font_weight = 700;
  s.font_family = "system-ui, sans-serif";
  s.opacity = 0.5f;
  // Changes the value of an entry already present in `raw`; it adds none, so without a "transform"
  // entry the snapshot stays as it was.
  for (computed_style::RawDeclaration& d : s.raw)
    if (d.name == "transform") d.value = "rotate(90deg) translate(10px, 5%)";
  const std::vector<std::pair<std::string, std::string>> overrides = {{"opacity", "0.5"}};
  for (auto _ : state) benchmark::DoNotOptimize(computed_style::computed_style_text(s, "", overrides));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputedStyleTextLaidOut);
#endif

}  // namespace

// Defines main(), so it stands outside the unnamed namespace; the benchmarks registered above run
// from there.
BENCHMARK_MAIN();
