// Hole patches on a generated list page of about 10,000 elements, each
// applied as the renderer applies it (apply_patch, patch_finish and the
// layout it asks for), and new markup for the page through the template and
// through the diff, against rebuilding the patched markup.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "folia/patch/markup_update.h"
#include "folia/patch/patch.h"
#include "folia/patch/updatable.h"
#include "folia/render_item/render_tree.h"
#include "folia/testing/layout_driver.h"
#include "folia/testing/style_driver.h"

namespace {

constexpr int kRows = 1250;  // eight elements a row

// Rows of an element with element children, a class hole that toggles the
// background, a two-word text hole and a style hole with an opacity.
std::string page_html() {
  std::string html =
      "<!DOCTYPE html><html><head><style>ul,li,div{display:block}.a{background-color:#00aa00}"
      ".b{background-color:#aa0000}</style></head><body><ul>";
  for (int i = 0; i < kRows; ++i) {
    html += "<li class=\"a\"><div style=\"opacity:0.5\"><b>two words</b></div><span>x</span><i>y</i></li>";
  }
  return html + "</ul></body></html>";
}

struct Patched {
  Patched() {
    styled.style(cache, page_html(), nullptr);
    folia::build_render_tree(styled.doc, styled.ctx);
    folia::testing::layout_document(styled.doc, styled.ctx, 360, 640);
  }
  // The first hole of the kind, as the renderer would find it.
  std::uint64_t hole(bool text, bool cls, bool style) const {
    for (std::size_t i = 0; i < styled.doc.template_holes.size(); ++i) {
      const folia::TemplateHole& h = styled.doc.template_holes[i];
      if (h.is_text == text && h.is_class == cls && (style ? h.attribute == "style" : true)) return i;
    }
    return 0;
  }
  void patch(std::uint64_t key, const std::string& text) {
    folia::Document& doc = styled.doc;
    doc.no_layout_needed = false;
    bool changed = false;
    std::int32_t outcome = 0;
    {
      folia::UpdateScope scope(doc);
      const std::vector<folia::PatchEntry> entries{{key, text}};
      outcome = folia::apply_patch(doc, styled.ctx, entries, changed);
    }
    folia::patch_finish(doc);
    if (outcome == folia::kPatchApplied && changed && !doc.no_layout_needed) {
      folia::testing::layout_document(doc, styled.ctx, 360, 640);
    }
    benchmark::DoNotOptimize(outcome);
  }
  folia::DeclarationCache cache;
  folia::testing::StyledPage styled;
};

void toggle(benchmark::State& state, bool text, bool cls, bool style, const std::string& a, const std::string& b) {
  Patched p;
  const std::uint64_t key = p.hole(text, cls, style);
  bool flip = false;
  for (auto _ : state) {
    p.patch(key, flip ? a : b);
    flip = !flip;
  }
  state.counters["elements"] = static_cast<double>(p.styled.doc.elements.size());
}

void BM_PatchClassHole(benchmark::State& state) { toggle(state, false, true, false, "a", "b"); }
void BM_PatchTextHole(benchmark::State& state) { toggle(state, true, false, false, "two words", "three new words"); }
void BM_PatchWords(benchmark::State& state) { toggle(state, true, false, false, "two words", "one other"); }
void BM_PatchOpacity(benchmark::State& state) { toggle(state, false, false, true, "opacity:0.5", "opacity:0.7"); }

// New markup as the document entry applies it; a refusal rebuilds.
void markup(benchmark::State& state, const std::string& a, const std::string& b) {
  auto p = std::make_unique<Patched>();
  bool flip = false;
  std::int64_t rebuilds = 0;
  for (auto _ : state) {
    folia::Document& doc = p->styled.doc;
    doc.no_layout_needed = false;
    bool changed = false, updated = false;
    {
      folia::UpdateScope scope(doc);
      updated = folia::update_document_markup(doc, p->styled.ctx, flip ? a : b, changed);
    }
    if (!updated) {
      ++rebuilds;
      p = std::make_unique<Patched>();
    } else if (changed && !doc.no_layout_needed) {
      folia::testing::layout_document(doc, p->styled.ctx, 360, 640);
    }
    flip = !flip;
  }
  state.counters["rebuilds"] = static_cast<double>(rebuilds);
}

std::string with_replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

void BM_MarkupTemplate(benchmark::State& state) {
  markup(state, page_html(), with_replaced(page_html(), "two words", "two birds"));
}
void BM_MarkupDiff(benchmark::State& state) {
  markup(state, page_html(), with_replaced(page_html(), "<i>y</i></li>", "<i>y</i><em>z</em></li>"));
}

void BM_Rebuild(benchmark::State& state) {
  const std::string html = page_html();
  folia::DeclarationCache cache;
  for (auto _ : state) {
    folia::testing::StyledPage styled;
    styled.style(cache, html, nullptr);
    folia::build_render_tree(styled.doc, styled.ctx);
    folia::testing::layout_document(styled.doc, styled.ctx, 360, 640);
    benchmark::DoNotOptimize(styled.doc.root_item);
  }
}

BENCHMARK(BM_PatchClassHole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatchTextHole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatchWords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatchOpacity)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkupTemplate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkupDiff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
