/*
 * Finds what the user-agent rules declare for one element, gathers the sizes its relative lengths
 * refer to, and folds a calc() argument into a single token. The matching result is kept in the
 * context's `reverted` map, which must be reset before the context serves another element. The
 * folding works on its token alone and reads no document.
 */
#include "folia/element/revert_units.h"

#include <cmath>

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
        // Matching is put off until a value could win, then done at most once per rule; all the
        // rule's values share the answer.
        if (!matched_known) {
          std::uint32_t flags = element_match_selector(match, c.element, *rule, true);
          matched = (flags & ~0x0Eu) == kMatched;
          matched_known = true;
        }
        if (!matched) break;
        // Between values of equal importance the later rule replaces the earlier, so the order of
        // the sheet's selectors decides.
        best[id] = Winner{value, value.important};
      }
    }
    // The map is set even when nothing matched, so an element without user-agent values is not
    // matched again.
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
    // The root's size is taken from the record being computed, since the document's copy may not
    // hold it yet.
    u.root_font_size = css_length_plain_px(style.font_size);
  } else {
    u.root_font_size = css_length_plain_px(document_element(c.doc, *c.doc.root).computed.read().font_size);
  }
  return u;
}

bool fold_calc_argument(CssToken& argument) {
  if (argument.kind != tok::kFunction || argument.name.size() != 4 || !css_ascii_iequal(argument.name, "calc")) {
    return true;
  }
  const CssTokens& args = argument.children;
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < args.size() && args[i].kind == tok::kWhitespace) ++i;
  };
  double sum = 0;
  std::string unit;
  bool have_unit = false;
  int sign = 1;
  bool expect_term = true;
  for (skip_space(); i < args.size(); skip_space()) {
    const CssToken& t = args[i];
    if (!expect_term) {
      if (!t.is_delim('+') && !t.is_delim('-')) break;
      sign = t.is_delim('-') ? -1 : 1;
      expect_term = true;
      ++i;
      continue;
    }
    std::string u;
    if (t.kind == tok::kPercentage) {
      u = "%";
    } else if (t.kind == tok::kDimension) {
      u = css_ascii_lower(t.name);
    } else if (t.kind != tok::kNumber) {
      return false;
    }
    if (!have_unit) {
      // The first term fixes the unit: 10px + 5px gives 15px, and 5px + 0% stays 5px.
      unit = u;
      have_unit = true;
    } else if (u != unit && t.value != 0) {
      return false;  // only a zero may have another unit
    }
    sum += sign * static_cast<double>(t.value);
    expect_term = false;
    ++i;
  }
  // Refuses an empty calc(), a trailing operator, and an expression whose loop stopped early, for
  // instance at a `*`.
  if (expect_term || i != args.size() || !std::isfinite(sum)) return false;
  CssToken folded;
  folded.value = static_cast<float>(sum);
  if (unit == "%") {
    folded.kind = tok::kPercentage;
  } else if (unit.empty()) {
    folded.kind = tok::kNumber;
    folded.number_type = sum == std::trunc(sum) ? 0 : 1;
  } else {
    folded.kind = tok::kDimension;
    folded.name = unit;
  }
  // Done last because `args` refers into `argument`; each refusal above has returned with it
  // untouched.
  argument = std::move(folded);
  return true;
}

}  // namespace folia
