/*
 * Turns the component values of a shadow property into Shadow entries in one pass. Tokens fill a
 * current shadow, and each comma, like the end of input, closes it and starts a fresh one. Any
 * failure empties the list, so a caller never sees part of one.
 */
#include "folia/css_properties/shadows.h"

#include "folia/css/component.h"

namespace folia {

bool parse_shadow_list(const CssTokens& values, std::vector<Shadow>& list, const DocumentContainer* container) {
  list.clear();
  if (values.size() == 1 && css_token_ident_text(values[0]) == "none") return true;
  Shadow current;
  current.color = WebColor::current();
  int lengths = 0;
  bool have_color = false;
  auto fail = [&] {
    list.clear();
    return false;
  };
  auto finish = [&] {
    // Two offsets are the minimum, so empty input, a doubled comma and a trailing comma all fail
    // here.
    if (lengths < 2) return false;
    list.push_back(current);
    current = Shadow{};
    current.color = WebColor::current();
    lengths = 0;
    have_color = false;
    return true;
  };
  for (const CssToken& t : values) {
    if (t.kind == tok::kWhitespace) continue;
    if (t.is_delim(',')) {
      if (!finish()) return fail();
      continue;
    }
    if (t.kind == tok::kIdent && css_token_ident_text(t) == "inset") {
      current.inset = true;
      continue;
    }
    CssLength l;
    // Lengths fill the slots by count: 2px 3px 4px sets both offsets and the blur.
    if (lengths < 4 && css_value_from_tokens(l, t, value_flag::kLength)) {
      CssLength* slots[] = {&current.offset_x, &current.offset_y, &current.blur, &current.spread};
      *slots[lengths++] = l;
      continue;
    }
    if (have_color) return fail();
    std::optional<WebColor> c = web_color_from_hash(t);
    if (!c) c = web_color_parse(t, container);
    if (!c) return fail();
    current.color = *c;
    have_color = true;
  }
  if (!finish()) return fail();
  return true;
}

}  // namespace folia
