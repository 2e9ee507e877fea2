#include "helper/cursor_targets.h"

#include <limits>

#include "folia/css/selector.h"
#include "folia/css/component.h"
#include "folia/widget/node_ids.h"

namespace helper {

std::int64_t parse_node_id(std::string_view value) {
  if (std::size_t nul = value.find('\0'); nul != std::string_view::npos) value = value.substr(0, nul);
  return folia::document_atoi(value);
}

void rebuild_cursor_targets(CursorTargetIndex& index, bool has_layout, folia::StringIdTable& names, int quirks,
                            const ElementMatcher& match) {
  index.clear();
  if (!has_layout) return;
  folia::SelectorCounters counters;
  std::shared_ptr<folia::CssSelector> selector =
      folia::complex_selector_parse(
      names, folia::css_parse_component_values(kNodeIdSelector, folia::parse_mode::kNested), quirks, counters);
  if (!selector) return;
  for (const MatchedElement& e : match(*selector)) {
    if (e.kind >= kFirstNonElementKind || !e.has_attributes) continue;
    index.insert_or_assign(e.node_id ? parse_node_id(*e.node_id) : 0, e.index);
  }
}

}  // namespace helper
