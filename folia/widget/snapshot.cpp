/*
 * Answers style questions about single elements straight from the document and keeps no state. The
 * pointer-events walk works on raw property text, so it settles the CSS keywords itself, while the
 * layer flags are packed from the computed style. Calc lengths count as 0, or as no blur, when the
 * calc is missing or its result is not finite.
 */
#include "folia/widget/snapshot.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "folia/element/html_microsyntaxes.h"

namespace folia {
namespace {

bool css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

std::string_view css_trim(std::string_view s) {
  while (!s.empty() && css_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && css_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string element_pointer_events(const Document& doc, StringIdTable& names, ElementId element) {
  for (std::optional<ElementId> at = element; at; at = document_element(doc, *at).parent) {
    const Element& e = document_element(doc, *at);
    if (!e.is_tag()) continue;
    // The string has to outlive the view trimmed from it; the return below copies the text out.
    const std::string raw = element_raw_property_text(doc, names, *at, "pointer-events");
    const std::string_view text = css_trim(raw);
    if (text.empty() || text == "unset" || text == "inherit") continue;
    if (text == "initial") return "auto";
    return std::string(text);
  }
  return "auto";
}

float length_number(const CssLength& length) {
  if (length.is_keyword) return 0;
  // Units other than calc are not converted: the bare number comes back, whatever the unit.
  if (length.unit != unit::kCalc) return length.value;
  if (!length.calc) return 0;
  const float v = css_length_to_px(*length.calc, nullptr, 0);
  return std::isfinite(v) ? v : 0;
}

std::uint64_t element_layer_flags(const Document& doc, ElementId element) {
  const Element& e = document_element(doc, element);
  const ComputedStyle& s = e.computed.read();
  // Opacity 1 has the float bits 0x3F800000, so an opaque element with just a filter gives
  // 0x1003F800000.
  std::uint64_t flags = std::bit_cast<std::uint32_t>(s.opacity);
  if (!s.backdrop_filter.empty()) flags |= std::uint64_t{1} << 32;
  if (!s.filter.empty()) flags |= std::uint64_t{1} << 40;
  for (const Shadow& shadow : s.box_shadow) {
    if (shadow.blur.is_keyword) continue;
    if (shadow.blur.unit == unit::kCalc) {
      if (!shadow.blur.calc) continue;
      const float v = css_length_to_px(*shadow.blur.calc, nullptr, 0);
      if (!std::isfinite(v)) continue;
      if (v > 0) {
        flags |= std::uint64_t{1} << 48;
        // One blurred shadow is enough to set the bit, so the rest are not evaluated.
        break;
      }
    } else if (shadow.blur.value > 0) {
      flags |= std::uint64_t{1} << 48;
      break;
    }
  }
  if (e.is_tag() && e.tag_name == names::kButton) {
    const bool disabled = e.attributes.contains("disabled");
    const bool active =
        std::find(e.pseudo_classes.begin(), e.pseudo_classes.end(), names::kActive) != e.pseudo_classes.end();
    if (disabled || active) flags |= std::uint64_t{1} << 56;
  }
  return flags;
}

}  // namespace folia
