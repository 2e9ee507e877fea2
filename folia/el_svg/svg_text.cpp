/*
 * Turns an SVG text element into measured runs, then draws them or tests them against the query
 * point. Layout first walks the element and its displayed tspans in document order, collapsing
 * white space over the whole text, then moves one pen along the collected runs to place them, and
 * last shifts them all for the anchor. Each run keeps the element that owns its text, because font
 * and fill are looked up per owner. Drawing lays the text out afresh on each call and takes the
 * use chain, budget, layer and mode from the walk state.
 */
#include "folia/el_svg/svg_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "folia/css/length.h"
#include "folia/el_svg/svg_number.h"
#include "folia/el_svg/svg_paint.h"
#include "folia/el_svg/svg_shapes.h"
#include "folia/element/tree_ops.h"

namespace folia {

namespace {

// Text gathered for one owner, before it is placed. An absent attribute differs from an unreadable
// one: without x the pen stays where the previous run ended, while an x with no number in it sends
// the pen to 0.
struct SvgTextRun {
  std::string text;
  std::optional<std::string> x, y, dx, dy;
  ElementId owner = 0;
};

SvgTextRun position_attributes(const Document& doc, ElementId element) {
  SvgTextRun run;
  run.owner = element;
  if (!document_element(doc, element).is_tag()) return run;
  const auto take = [&](std::string_view name) -> std::optional<std::string> {
    const auto v = element_attribute_value(doc, element, name);
    return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
  };
  run.x = take("x"), run.y = take("y"), run.dx = take("dx"), run.dy = take("dy");
  return run;
}

bool white(char c) { return (c >= 9 && c <= 13) || c == ' '; }

// A dx or dy: one number, times the font size before "em".
float shift(const std::optional<std::string>& text, float font_size) {
  if (!text || text->empty() || (*text)[0] == '\0') return 0;
  std::size_t pos = 0;
  const SvgNumber n = svg_read_number(*text, pos);
  if (!n.found) return 0;
  if (pos + 1 < text->size() && (*text)[pos] == 'e' && (*text)[pos + 1] == 'm') return font_size * n.value;
  return n.value;
}

}  // namespace

std::optional<SvgTextLayout> svg_layout_text(Document& doc, DocumentContainerHandle& ctx,
                                             const std::vector<SvgUseLink>& chain, ElementId text) {
  std::vector<SvgTextRun> runs{position_attributes(doc, text)};
  struct Frame {
    ElementId element;
    std::size_t next = 0;
  };
  // The tree is walked with an explicit stack, so nested tspans do not deepen the call stack.
  std::vector<Frame> stack{{text}};
  bool content_seen = false, space_pending = false;
  while (!stack.empty()) {
    Frame& top = stack.back();
    const Element& e = document_element(doc, top.element);
    if (top.next >= e.children.size()) {
      stack.pop_back();
      continue;
    }
    // Owner and child are taken before the push below, which may move the frames and leave `top`
    // dangling.
    const ElementId owner = top.element;
    const ElementId child = e.children[top.next++];
    const Element& c = document_element(doc, child);
    if (c.kind == ElementKind::kText || c.kind == ElementKind::kSpace) {
      std::string t;
      element_append_text_content(doc, child, t);
      // Text that follows a nested tspan belongs to the outer element again. It gets a run without
      // position attributes, so it carries on from the pen and does not apply the owner's x or dx
      // a second time.
      if (runs.back().owner != owner) {
        SvgTextRun continuation;
        continuation.owner = owner;
        runs.push_back(std::move(continuation));
      }
      for (char b : t) {
        if (white(b)) {
          // White space is only remembered here and written before the next visible byte, so
          // leading and trailing space vanish and a space can cross an element border: "a <tspan>
          // b</tspan>" gives the runs "a" and " b".
          if (content_seen) space_pending = true;
          continue;
        }
        if (space_pending) runs.back().text += ' ';
        space_pending = false;
        content_seen = true;
        runs.back().text += b;
      }
    } else if (c.is_tag() && svg_lower_tag(doc, ctx.names, child) == "tspan" &&
               c.computed.read().display != Display::kNone) {
      runs.push_back(position_attributes(doc, child));
      stack.push_back({child});
    }
  }
  SvgTextLayout layout;
  float pen_x = 0, pen_y = 0, start_x = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const SvgTextRun& run = runs[i];
    const ComputedStyle& s = document_element(doc, run.owner).computed.read();
    const float fs = css_length_plain_px(s.font_size);
    if (run.x) {
      const std::vector<float> xs = svg_read_number_list(*run.x);
      // Only the first number of a list counts: x="10 20" puts the whole run at 10.
      pen_x = xs.empty() ? 0 : xs[0];
    }
    if (run.y) {
      const std::vector<float> ys = svg_read_number_list(*run.y);
      pen_y = ys.empty() ? 0 : ys[0];
    }
    pen_x += shift(run.dx, fs);
    pen_y += shift(run.dy, fs);
    // The start is taken after the first run's x and dx, so that these do not count as advance
    // when the text is anchored.
    if (i == 0) start_x = pen_x;
    // A run with no text or no font yields no glyphs, yet its x, y, dx and dy have already moved
    // the pen for the runs after it.
    if (s.font.handle != 0 && !run.text.empty()) {
      const float width = ctx.container.text_width(run.text, s.font.handle);
      // The pen is on the baseline while a run stores its top: y 50 with an ascent of 12 gives top
      // 38.
      layout.runs.push_back(
          SvgGlyphRun{run.text, pen_x, pen_y - s.font.metrics.ascent, width, s.font.metrics.height, run.owner});
      pen_x += width;
    }
  }
  if (layout.runs.empty()) return std::nullopt;
  const std::string anchor = svg_keyword_property(doc, ctx, chain, text, "text-anchor");
  const float advance = pen_x - start_x;
  // With a start of 100 and an advance of 40, "middle" moves the runs by -20 to begin at 80, and
  // "end" by -40 to begin at 60.
  const float by = anchor == "end" ? -advance : anchor == "middle" ? -advance * 0.5f : 0;
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (SvgGlyphRun& g : layout.runs) g.x += by;
  // A run placed outside the finite numbers draws nothing.
  std::erase_if(layout.runs, [](const SvgGlyphRun& g) {
    return !svg_all_finite(g.x, g.top, g.width, g.height, g.x + g.width, g.top + g.height);
  });
  for (const SvgGlyphRun& g : layout.runs) {
    x0 = std::min(x0, g.x), y0 = std::min(y0, g.top);
    x1 = std::max(x1, g.x + g.width), y1 = std::max(y1, g.top + g.height);
  }
  layout.bounds = RenderRect{x0, y0, x1 - x0, y1 - y0};
  // Finite runs can still lie so far apart that the extent overflows, so the bounds are checked as
  // well.
  if (layout.runs.empty() || !svg_all_finite(layout.bounds.width, layout.bounds.height)) return std::nullopt;
  return layout;
}

void svg_draw_text(SvgWalkState& walk, ElementId text) {
  Document& doc = *walk.doc;
  DocumentContainerHandle& ctx = *walk.ctx;
  const std::optional<SvgTextLayout> layout = svg_layout_text(doc, ctx, walk.use_chain, text);
  if (!layout) return;
  for (const SvgGlyphRun& run : layout->runs) {
    if (walk.use_nesting > 0) {
      // Inside a use, long text costs budget by its bytes: a run of 600 costs 2, one under 256
      // costs nothing.
      const std::int32_t charge = static_cast<std::int32_t>(run.text.size() / 256);
      if (walk.budget < 0 || walk.budget < charge) {
        walk.budget = 0;
        return;
      }
      walk.budget -= charge;
    }
    if (walk.hit_test) {
      if (svg_point_in_transformed_box(walk, run.x, run.top, run.x + run.width, run.top + run.height, 0)) {
        walk.found = 1;
        // A hit on a tspan's run is reported as the text element, not the tspan.
        walk.found_element = text;
      }
      continue;
    }
    WebColor color = WebColor::rgba(0, 0, 0, 255);
    if (!svg_paint_color(doc, ctx, walk.use_chain, run.owner, "fill", true, color)) continue;
    float opacity = svg_number_property(doc, ctx, walk.use_chain, run.owner, "fill-opacity", true, 1);
    opacity = std::isnan(opacity) ? 1 : std::clamp(opacity, 0.0f, 1.0f);
    color.a = svg_scale_alpha(opacity, color.a);
    const std::uint64_t font = document_element(doc, run.owner).computed.read().font.handle;
    ctx.container.draw_text(walk.layer, run.text, font, color, {run.x, run.top, run.width, run.height});
  }
}

}  // namespace folia
