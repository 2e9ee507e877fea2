#include "helper/cursor_targets.h"

#include <limits>

#include "folia/css/selector.h"
#include "folia/css/component.h"

namespace helper {

std::int64_t parse_node_id(std::string_view value) {
  if (std::size_t nul = value.find('\0'); nul != std::string_view::npos) value = value.substr(0, nul);
  std::size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  // Accumulated as a negative number, whose range holds the minimum.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t n = 0;
  bool saturated = false;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    const int digit = value[i] - '0';
    if (n < (kMin + digit) / 10) {
      saturated = true;
      break;
    }
    n = n * 10 - digit;
  }
  if (saturated) return negative ? kMin : std::numeric_limits<std::int64_t>::max();
  if (negative) return n;
  return n == kMin ? std::numeric_limits<std::int64_t>::max() : -n;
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

folia::MediaFeatures MeasuringContainer::get_media_features() const {
  folia::MediaFeatures m;
  m.media_type = 3;
  m.width = m.device_width = static_cast<float>(width_);
  m.height = m.device_height = static_cast<float>(height_);
  m.color = 8;
  m.color_index = 256;
  m.monochrome = 0;
  m.resolution = static_cast<float>(dpr_ * 96);
  return m;
}

FontRecord MeasuringContainer::create_font(float size) const {
  return FontRecord{1, {size, size, size, 0}, size / 2, size / 2, 0, true};
}

}  // namespace helper
