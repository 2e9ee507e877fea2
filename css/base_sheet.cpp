/*
 * Builds the base sheet by plain text rewriting, with no CSS parser involved. A shared scanner
 * finds a function head and its balanced closing parenthesis, then hands the group to a callback
 * that writes the replacement; variable substitution and :where() removal are two such callbacks.
 * Composition applies them, in that order, to the profile only, and then joins the three sheets.
 * Storing is a separate step that tells the caller whether the text changed.
 */
#include "css/base_sheet.h"

#include <cstddef>
#include <optional>

#include "css/declarations.h"

namespace css {

namespace {

// Joined between master and profile, so at equal specificity these rules beat the master's and
// yield to the profile's. Its own :where(button) is never unwrapped and keeps the zero specificity
// that :where() has in CSS.
constexpr std::string_view kFormControlSheet =
    "\n"
    "button,input,select,textarea,meter,progress{box-sizing:border-box}\n"
    "input,select,textarea{display:inline-block;border:1px solid #8f8f8f;border-radius:3px;background:#fff;"
    "color:#000;padding:2px 6px;font:13.333px -apple-system,system-ui,sans-serif;min-height:1.8em;min-width:2em;"
    "vertical-align:middle}\n"
    ":where(button){display:inline-block;text-align:center}\n"
    "input[type=checkbox],input[type=radio]{min-width:13px;width:13px;height:13px;min-height:13px;padding:0;"
    "margin:3px 3px 3px 4px;vertical-align:middle}\n"
    "input[type=radio]{border-radius:50%}\n"
    "input[type=checkbox]:checked,input[type=radio]:checked{appearance:auto}\n"
    "input[type=range]{border:none;background:transparent;padding:0}\n"
    "input[type=color]{width:50px;height:27px;padding:2px}\n"
    "input[type=hidden]{display:none}\n"
    "textarea{display:block;min-height:3em;white-space:pre-wrap;overflow-wrap:break-word}\n"
    "progress,meter{display:inline-block;width:10em;height:1em;background:#e6e6e6;border-radius:2px}\n"
    "canvas{display:inline-block;background:transparent}\n"
    "svg{display:inline-block}\n"
    "details{display:block}\n"
    "details>summary:first-of-type{display:list-item;list-style:disclosure-closed inside;cursor:pointer}\n"
    "details[open]>summary:first-of-type{list-style-type:disclosure-open}\n"
    "details:not([open])>*:not(summary){display:none}\n"
    "dialog:not([open]){display:none}\n"
    "[dir=rtl]{direction:rtl}\n"
    "[dir=ltr]{direction:ltr}\n"
    "q::before{content:open-quote}\n"
    "q::after{content:close-quote}\n"
    "[hidden]{display:none}\n";

// The parenthesised group whose '(' is just before `open`: where its closing
// ')' is and where its first top-level ',' is (npos for none); none when the
// text ends first. Quotes and comments are not looked at.
struct Group {
  // Both positions are offsets into the whole text, not into the group: "a(b,c)" opened at 2 gives
  // close 5 and comma 3.
  std::size_t close = 0;
  std::size_t comma = std::string_view::npos;
};
std::optional<Group> balanced_group(std::string_view text, std::size_t open) {
  Group g;
  // Starts at 1 because the group's own '(' lies before `open`.
  int depth = 1;
  for (std::size_t i = open; i < text.size(); ++i) {
    char c = text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) {
        g.close = i;
        return g;
      }
    } else if (c == ',' && depth == 1 && g.comma == std::string_view::npos) {
      // Commas in nested calls don't count, so "--a,rgb(1,2,3)" splits right after "--a".
      g.comma = i;
    }
  }
  return std::nullopt;
}

// Runs `replace` on every group led by `head` in turn, copying the text
// between them; an unbalanced one and everything after it pass through.
template <class Replace>
std::string rewrite_groups(std::string_view text, std::string_view head, Replace replace) {
  std::string out;
  out.reserve(text.size());
  std::size_t e = 0;
  for (;;) {
    std::size_t at = text.find(head, e);
    if (at == std::string_view::npos) break;
    std::size_t open = at + head.size();
    if (open >= text.size()) break;
    std::optional<Group> g = balanced_group(text, open);
    if (!g) break;
    out.append(text, e, at - e);
    replace(out, at, open, *g);
    // Resuming behind the ')' keeps both the inserted text and the group's inside from being
    // searched again.
    e = g->close + 1;
  }
  out.append(text, e);
  return out;
}

}  // namespace

std::string_view form_control_sheet() { return kFormControlSheet; }

std::string substitute_root_variables(std::string_view text, std::span<const RootVariable> vars) {
  return rewrite_groups(text, "var(", [&](std::string& out, std::size_t at, std::size_t open, const Group& g) {
    // For "var(--a, 4px)" the name ends at the comma and trims to "--a"; without a comma it ends
    // at the ')'.
    std::size_t name_end = g.comma == std::string_view::npos ? g.close : g.comma;
    std::string name = css_trim_to_string(text.substr(open, name_end - open));
    for (const RootVariable& v : vars) {
      if (v.name == name) {
        out += v.value;
        return;
      }
    }
    if (g.comma != std::string_view::npos) {
      out += css_trim_to_string(text.substr(g.comma + 1, g.close - g.comma - 1));
    } else {
      // Copies from the "var(" through its ')', leaving the reference as written.
      out.append(text, at, g.close + 1 - at);
    }
  });
}

std::string unwrap_where(std::string_view text) {
  return rewrite_groups(text, ":where(", [&](std::string& out, std::size_t at, std::size_t open, const Group& g) {
    std::size_t after = g.close + 1;
    // ":where(a,b){" can become "a,b{", but ":where(a,b) c" would become "a,b c", where c applies
    // to b alone. Whitespace before '{' also counts as more selector, so that list stays wrapped.
    bool keep = g.comma != std::string_view::npos && after < text.size() && text[after] != ',' && text[after] != '{';
    if (keep) {
      out.append(text, at, after - at);
    } else {
      out.append(text, open, g.close - open);
    }
  });
}

std::string compose_base_style_sheet(std::string_view master, std::string_view profile,
                                     std::span<const RootVariable> vars) {
  // Substitution runs first, so a :where() brought in by a variable's value is unwrapped too.
  std::string unwrapped = unwrap_where(substitute_root_variables(profile, vars));
  std::string out;
  out.reserve(master.size() + kFormControlSheet.size() + unwrapped.size());
  out.append(master);
  out.append(kFormControlSheet);
  out.append(unwrapped);
  return out;
}

bool install_base_style_sheet(std::string& stored, std::string text) {
  // On equal text the stored string is left untouched, so views into it stay valid.
  if (text == stored) return false;
  stored = std::move(text);
  return true;
}

}  // namespace css
