// Applying a 300-rule sheet (class, tag, descendant, child, nth-child,
// attribute and :is mixes) to a 2,000-element tree with the sheet walk.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "folia/css/stylesheet.h"
#include "folia/element/html_tag.h"
#include "folia/testing/doc_dump.h"
#include "folia/testing/recording_container.h"

namespace {

// 40 sections of 10 divs of 4 children: 2,000 elements below the body.
std::string generated_html() {
  std::string html = "<!doctype html><body>";
  const char* kinds[] = {"p", "span", "li", "a"};
  for (int s = 0; s < 40; ++s) {
    // Seven section classes, s0 to s6, the same range the sheet's rules take from i % 7, so the
    // class selectors have sections to match.
    html += "<section class=s" + std::to_string(s % 7) + ">";
    for (int d = 0; d < 10; ++d) {
      // The class value is quoted because it holds two names. Section 2, div 5 gives 25 % 23 = 2
      // and 5 % 5 = 0, so "c2 box" with data-k=v0.
      html += "<div class='c" + std::to_string((s * 10 + d) % 23) + " box' data-k=v" + std::to_string(d % 5) + ">";
      for (int k = 0; k < 4; ++k) {
        // Starting the cycle at d varies the order of the siblings: d = 0 gives p, span, li, a,
        // where "p + span" matches, while d = 1 gives span, li, a, p, where it does not.
        const char* tag = kinds[(d + k) % 4];
        html += std::string("<") + tag + " class=i" + std::to_string(k) + "></" + tag + ">";
      }
      html += "</div>";
    }
    html += "</section>";
  }
  return html + "</body>";
}

std::string generated_sheet() {
  std::string css;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i % 23);
    // Each selector shape comes up 30 times in 300 rules. For i = 41 the shape is 1 and n is 41 %
    // 23 = 18, giving "div.c18 span".
    switch (i % 10) {
      case 0: css += ".c" + n; break;
      case 1: css += "div.c" + n + " span"; break;
      case 2: css += "section div > p.i" + std::to_string(i % 4); break;
      case 3: css += "li:nth-child(2n+" + std::to_string(i % 3) + ")"; break;
      case 4: css += "[data-k=v" + std::to_string(i % 5) + "] a"; break;
      case 5: css += ":is(.s" + std::to_string(i % 7) + ", .c" + n + ") > span"; break;
      case 6: css += "span"; break;
      case 7: css += ".s" + std::to_string(i % 7) + " .box .i" + std::to_string(i % 4); break;
      case 8: css += "p + span"; break;
      // The generated page has no ul, so these rules cost matching work without adding a match.
      default: css += "ul li.c" + n; break;
    }
    // The rule's own index as the value keeps all declarations distinct.
    css += " { z-index: " + std::to_string(i) + " }\n";
  }
  return css;
}

void BM_ApplySheet(benchmark::State& state) {
  folia::StringIdTable names;
  folia::seed_name_table(names);
  folia::testing::RecordingContainer container;
  folia::DocumentContainerHandle ctx{names, container};
  auto doc = std::make_unique<folia::Document>();
  folia::testing::build_tree_document(*doc, ctx, generated_html());
  folia::StyleSheet sheet{{}, 0, 0};
  folia::SheetContext sheet_context(names, &container);
  css_parse_stylesheet(sheet, generated_sheet(), "", sheet_context, nullptr, false);
  const std::vector<std::shared_ptr<folia::CssSelector>> rules = sheet.selectors;
  std::size_t elements = 0;
  // Counts only the entries for which is_tag() holds, since this number is a factor of the pair
  // count below.
  for (std::size_t i = 0; i < doc->elements.size(); ++i) elements += doc->elements[i].is_tag();
  std::uint64_t matched = 0;
  for (auto _ : state) {
    // Clearing the last pass's results stays outside the timed part, and every pass starts from
    // elements without matched rules or declarations.
    state.PauseTiming();
    matched = 0;
    for (std::size_t i = 0; i < doc->elements.size(); ++i) {
      doc->elements[i].matched_rules.clear();
      doc->elements[i].declarations = {};
    }
    state.ResumeTiming();
    folia::apply_style_sheets_to_subtree(*doc, ctx, *doc->root, rules);
    state.PauseTiming();
    // Summed with the timer paused. Because matched went back to 0 at the top of the iteration,
    // the counter reports one pass and not the total of all.
    for (std::size_t i = 0; i < doc->elements.size(); ++i) matched += doc->elements[i].matched_rules.size();
    state.ResumeTiming();
  }
  const double pairs = static_cast<double>(rules.size() * elements);
  state.counters["rules"] = static_cast<double>(rules.size());
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["matched"] = static_cast<double>(matched);
  state.counters["match_steps"] = static_cast<double>(doc->match_steps);
  // Seconds per (rule, element) pair: "15n" reads 15 ns.
  state.counters["time_per_pair"] =
      benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ApplySheet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
