// A document built from markup, patched and updated as the renderer does
// it, and its comparison with a fresh build of the markup it shows.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "folia/document/document_from_html.h"
#include "folia/patch/markup_update.h"
#include "folia/patch/patch.h"
#include "folia/patch/updatable.h"
#include "folia/render_item/render_tree.h"
#include "folia/testing/layout_driver.h"
#include "folia/testing/layout_lines.h"
#include "folia/testing/oracle_container.h"
#include "folia/testing/patch_script.h"
#include "folia/testing/style_lines.h"
#include "folia/tests/style_fixture.h"

namespace folia {

// The widget card most patch tests start from.
inline constexpr std::string_view kCard =
    "<!DOCTYPE html>\n<html><head><style>\n.card{padding:4px}\n.on{background-color:#00aa00}\n"
    ".off{background-color:#aa0000}\n.big{font-size:20px}\n</style></head><body><div class=\"card off\" "
    "style=\"opacity:0.5\"><p class=\"t\">Hello world</p><img src=\"a.png\"><span class=\"big\">x</span></div>"
    "</body></html>";

struct PatchPage {
  explicit PatchPage(std::string_view html) : PatchPage(html, [](DocumentContainerHandle&) {}) {}
  // With the handle's switches set by `setup` before the build.
  template <class Setup>
  PatchPage(std::string_view html, Setup setup) {
    seed_name_table(names);
    setup(ctx);
    doc = document_from_html(html, kTestUa, names, ctx);
    build_render_tree(doc, ctx);
    testing::layout_document(doc, ctx, 360, 640);
  }
  // Applies the entries as a caller does, and lays out when asked to.
  std::int32_t patch(const std::vector<PatchEntry>& entries) {
    doc.no_layout_needed = false;
    changed = false;
    std::int32_t outcome = 0;
    {
      UpdateScope scope(doc);
      outcome = apply_patch(doc, ctx, entries, changed);
    }
    patch_finish(doc);
    if (outcome == kPatchApplied && changed && !doc.no_layout_needed) testing::layout_document(doc, ctx, 360, 640);
    return outcome;
  }
  // New markup as the document entry gives it; a refusal is rebuilt from
  // the markup, as the callers do.
  bool update(std::string_view markup) {
    doc.no_layout_needed = false;
    changed = false;
    bool updated = false;
    {
      UpdateScope scope(doc);
      updated = update_document_markup(doc, ctx, markup, changed);
    }
    if (!updated) {
      doc = document_from_html(markup, kTestUa, names, ctx);
      build_render_tree(doc, ctx);
      testing::layout_document(doc, ctx, 360, 640);
    } else if (changed && !doc.no_layout_needed) {
      testing::layout_document(doc, ctx, 360, 640);
    }
    return updated;
  }
  // The markup the document now shows.
  std::string markup() const {
    std::string out;
    for (std::size_t i = 0; i < doc.template_holes.size(); ++i) {
      out += document_template_literal(doc, i);
      out += doc.template_holes[i].text;
    }
    return out += document_template_literal(doc, doc.template_literals.size() - 1);
  }
  // Styles and boxes, free of element ids and stamps.
  std::string state() {
    std::string out = testing::layout_lines(doc, names, container, 360, 640);
    std::vector<ElementId> work;
    if (doc.root) work.push_back(*doc.root);
    while (!work.empty()) {
      const ElementId id = work.back();
      work.pop_back();
      const Element& e = doc.elements[id];
      out += std::to_string(static_cast<int>(e.kind)) + " " + *names.name(e.tag_name) + " " + e.text + "\n";
      for (const auto& [k, v] : e.attributes) out += "  @" + k + "=" + v + "\n";
      std::istringstream lines(testing::computed_style_dump(e.computed.read(), names));
      for (std::string line; std::getline(lines, line);) {
        if (line.find("style_serial") == std::string::npos) out += "  " + testing::style_line_without_handles(line) + "\n";
      }
      for (std::size_t c = e.children.size(); c-- > 0;) work.push_back(e.children[c]);
    }
    return out;
  }

  StringIdTable names;
  testing::OracleContainer container;
  DocumentContainerHandle ctx{names, container};
  Document doc;
  bool changed = false;
};

// The patched document against a fresh build of the markup it now shows:
// the same boxes as laid out (kept or not), and the same styles and boxes
// once laid out again (layout writes some fields of replaced elements'
// styles, which a kept layout leaves to the next one).
inline ::testing::AssertionResult same_as_fresh(PatchPage& page, std::optional<std::string> markup = std::nullopt) {
  PatchPage fresh(markup ? *markup : page.markup());
  const std::string boxes = testing::layout_lines(page.doc, page.names, page.container, 360, 640);
  if (boxes != testing::layout_lines(fresh.doc, fresh.names, fresh.container, 360, 640)) {
    return ::testing::AssertionFailure() << "the boxes differ:\n" << boxes;
  }
  testing::layout_document(page.doc, page.ctx, 360, 640);
  const std::string a = page.state(), b = fresh.state();
  if (a == b) return ::testing::AssertionSuccess();
  std::istringstream x(a), y(b);
  std::string lx, ly, element;
  while (std::getline(x, lx) && std::getline(y, ly)) {
    if (!lx.empty() && lx[0] != ' ') element = lx;
    if (lx != ly) {
      return ::testing::AssertionFailure() << "at " << element << "\npatched: " << lx << "\nfresh:   " << ly;
    }
  }
  return ::testing::AssertionFailure() << "one state is longer";
}

}  // namespace folia
