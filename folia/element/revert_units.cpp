#include "folia/element/revert_units.h"

#include "folia/document/document.h"
#include "folia/element/match.h"

namespace folia {

namespace {

struct Winner {
  PropertyValue value;
  bool important = false;
};

}  // namespace

const PropertyValue& reverted_declared_value(StyleContext& c, StringId property) {
  if (!c.reverted) {
    std::map<StringId, Winner> best;
    MatchContext match{c.doc, c.handle.names, nullptr, c.handle.short_circuit_combinators, false};
    for (const std::shared_ptr<CssSelector>& rule : c.doc.master_sheet.selectors) {
      if (!rule->style || (rule->media && !rule->media->matches)) continue;
      bool matched_known = false;
      bool matched = false;
      for (const auto& [id, value] : rule->style->values) {
        if (value.kind == ValueKind::Empty) continue;
        auto it = best.find(id);
        if (it != best.end() && it->second.important && !value.important) continue;
        if (!matched_known) {
          std::uint32_t flags = element_match_selector(match, c.element, *rule, true);
          matched = (flags & ~0x0Eu) == kMatched;
          matched_known = true;
        }
        if (!matched) break;
        best[id] = Winner{value, value.important};
      }
    }
    c.reverted.emplace();
    for (auto& [id, w] : best) c.reverted->emplace(id, std::move(w.value));
  }
  static const PropertyValue kNone;
  auto it = c.reverted->find(property);
  return it == c.reverted->end() ? kNone : it->second;
}

UnitsContext element_units_context(const ComputedStyle& style, const StyleContext& c) {
  UnitsContext u;
  u.container = &c.handle.container;
  u.viewport_width = c.doc.media.width;
  u.viewport_height = c.doc.media.height;
  if (!c.doc.root) {
    u.root_font_size = 0;
  } else if (*c.doc.root == c.element) {
    u.root_font_size = css_length_plain_px(style.font_size);
  } else {
    u.root_font_size = css_length_plain_px(document_element(c.doc, *c.doc.root).computed.read().font_size);
  }
  return u;
}

}  // namespace folia
