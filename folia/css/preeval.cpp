/*
 * Replaces functions and viewport units in a parsed token list with finished tokens, before any
 * layout exists. css_pre_evaluate edits the list in place and treats children before their
 * function, so an outer function reads plain results. Math runs down through css_math_sum,
 * css_math_product and css_math_eval, which share one cursor and recurse through brackets with a
 * depth count. What cannot be settled, such as calc(50% + 10px), stays a function token.
 * css_tokens_need_pre_evaluation tests for the same function names and units, so a name added to
 * one belongs in the other.
 */
#include "folia/css/preeval.h"

#include <cmath>
#include <cstdio>

#include "folia/css/document_container.h"

namespace folia {

namespace {

// Bounds the recursion of the math evaluator and of css_pre_evaluate, which would otherwise go as
// deep as the style sheet nests its brackets. Each keeps its own count.
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxItems = 32;


bool finite(const MathValue& v) { return std::isfinite(v.value); }

// The sum must use up all the children: calc(1px 2px) stops after 1px with a token left over and
// fails.
bool group(const CssTokens& children, MathValue& out, int depth) {
  std::size_t i = 0;
  if (!css_math_sum(children, i, out, depth)) return false;
  css_skip_whitespace(children, i);
  return i == children.size();
}

CssToken numeric_token(const MathValue& v) {
  CssToken t;
  t.value = static_cast<float>(v.value);
  if (v.unit.empty()) {
    t.kind = tok::kNumber;
  } else if (v.unit == "%") {
    t.kind = tok::kPercentage;
  } else {
    t.kind = tok::kDimension;
    t.name = v.unit;
  }
  // Narrowing to float comes first, so that raw prints the value really stored; nine significant
  // digits read back as the same float. A result of 2.5 px gives raw "2.5px" and number_type 1.
  float f = t.value;
  if (f != std::floor(f)) t.number_type = 1;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
  t.raw = buf;
  if (t.kind == tok::kPercentage) t.raw += "%";
  if (t.kind == tok::kDimension) t.raw += t.name;
  return t;
}

std::optional<CssToken> color_mix(const CssToken& fn, const DocumentContainer* container) {
  std::vector<CssTokens> groups = css_split_at_commas(fn.children);
  if (groups.size() != 3) return std::nullopt;
  auto strip = [](const CssTokens& g) {
    CssTokens out;
    for (const CssToken& t : g) {
      if (t.kind != tok::kWhitespace) out.push_back(t);
    }
    return out;
  };
  CssTokens head = strip(groups[0]);
  if (head.size() != 2 || css_token_ident_text(head[0]) != "in" || css_token_ident_text(head[1]) != "srgb") {
    return std::nullopt;
  }
  WebColor c1, c2;
  float p1, p2;
  if (!color_mix_operand(strip(groups[1]), c1, p1, container) || !color_mix_operand(strip(groups[2]), c2, p2, container)) {
    return std::nullopt;
  }
  // A percentage of -1 means none was given. With neither given both become 50; with one, the
  // other takes the rest, so 30% leaves 70.
  if (p1 < 0 && p2 < 0) {
    p1 = p2 = 50;
  } else if (p1 < 0) {
    p1 = 100 - p2;
  } else if (p2 < 0) {
    p2 = 100 - p1;
  }
  // The weights are scaled to add up to 1. For 20% and 20%, s is 40, each weight is 0.5, and the
  // shortfall returns below as m = 0.4 on the alpha. Two zero percentages would divide by zero, so
  // they end here.
  float s = p1 + p2;
  if (s <= 0) return std::nullopt;
  float w1 = p1 / s, w2 = p2 / s;
  float a1 = c1.a / 255.0f, a2 = c2.a / 255.0f;
  float A = w1 * a1 + w2 * a2;
  auto ch = [&](std::uint8_t x, std::uint8_t y) {
    return static_cast<unsigned>(color_mix_channel(A, w1, a1, w2, a2, x, y));
  };
  float m = s < 100 ? s / 100.0f : 1.0f;
  float alpha = std::min(1.0f, std::max(0.0f, m * A));
  unsigned ab = css_round_half_away(alpha * 255.0f);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", ch(c1.r, c2.r), ch(c1.g, c2.g), ch(c1.b, c2.b), ab);
  CssToken t = css_token_make(tok::kHash, hex);
  t.raw = std::string("#") + hex;
  return t;
}

}  // namespace

// Reads one operand and leaves the cursor just after it. On false, cursor and out may already have
// changed, so callers must use neither. Depth grows only where a bracket or function is entered.
bool css_math_eval(const CssTokens& tokens, std::size_t& cursor, MathValue& out, int depth) {
  css_skip_whitespace(tokens, cursor);
  if (depth > kMaxDepth || cursor >= tokens.size()) return false;
  const CssToken& t = tokens[cursor];
  switch (t.kind) {
    case tok::kNumber: out = {"", t.value}; break;
    case tok::kPercentage: out = {"%", t.value}; break;
    case tok::kDimension: out = {css_ascii_lower(t.name), t.value}; break;
    case tok::kParenBlock:
      if (!group(t.children, out, depth + 1)) return false;
      break;
    case tok::kFunction: {
      std::string name = css_ascii_lower(t.name);
      if (name == "calc") {
        if (!group(t.children, out, depth + 1)) return false;
        break;
      }
      if (name != "min" && name != "max" && name != "clamp") return false;
      std::vector<MathValue> items;
      std::size_t i = 0;
      // Each pass needs a whole sum, then a comma or the end. An empty list or a trailing comma
      // fails in css_math_sum, so items[0] exists once the loop is left.
      while (true) {
        MathValue v;
        if (!css_math_sum(t.children, i, v, depth + 1)) return false;
        items.push_back(v);
        if (items.size() > kMaxItems) return false;
        css_skip_whitespace(t.children, i);
        if (i >= t.children.size()) break;
        if (!t.children[i].is_delim(',')) return false;
        ++i;
      }
      if (name == "clamp" && items.size() != 3) return false;
      std::string unit;
      for (const MathValue& v : items) {
        if (!v.unit.empty()) unit = v.unit;
      }
      // All items must share one unit, apart from a unitless zero: max(0, 5px) gives 5px, while
      // max(1, 5px) fails.
      for (const MathValue& v : items) {
        if (v.unit != unit && !(v.unit.empty() && v.value == 0)) return false;
      }
      // Percentages compare only once resolved: their basis may be negative
      // (a background position's), which turns min() into max().
      if (unit == "%") return false;
      double r = items[0].value;
      if (name == "clamp") {
        // The lower bound is applied last, so it wins when the bounds cross: clamp(10px, 5px, 2px)
        // gives 10px.
        r = std::max(items[0].value, std::min(items[1].value, items[2].value));
      } else {
        for (const MathValue& v : items) r = name == "min" ? std::min(r, v.value) : std::max(r, v.value);
      }
      out = {unit, r};
      break;
    }
    default:
      return false;
  }
  ++cursor;
  return finite(out);
}

bool css_math_product(const CssTokens& tokens, std::size_t& cursor, MathValue& out, int depth) {
  if (!css_math_eval(tokens, cursor, out, depth)) return false;
  while (true) {
    // Looks ahead on a copy of the cursor. When no operator follows, the whitespace and the next
    // token stay unread for the caller.
    std::size_t i = cursor;
    css_skip_whitespace(tokens, i);
    if (i >= tokens.size() || !(tokens[i].is_delim('*') || tokens[i].is_delim('/'))) break;
    bool divide = tokens[i].is_delim('/');
    ++i;
    MathValue r;
    if (!css_math_eval(tokens, i, r, depth)) return false;
    if (divide) {
      if (!r.unit.empty() || r.value == 0) return false;
      out.value /= r.value;
    } else {
      // At most one factor may carry a unit, and the product takes it: 2 * 3px is 6px, 2px * 3px
      // fails.
      if (!out.unit.empty() && !r.unit.empty()) return false;
      if (out.unit.empty()) out.unit = r.unit;
      out.value *= r.value;
    }
    cursor = i;
  }
  return finite(out);
}

// Its operands are whole products, which gives * and / their precedence: 1px + 2 * 3px is 7px.
bool css_math_sum(const CssTokens& tokens, std::size_t& cursor, MathValue& out, int depth) {
  if (!css_math_product(tokens, cursor, out, depth)) return false;
  while (true) {
    std::size_t i = cursor;
    css_skip_whitespace(tokens, i);
    if (i >= tokens.size() || !(tokens[i].is_delim('+') || tokens[i].is_delim('-'))) break;
    bool minus = tokens[i].is_delim('-');
    ++i;
    MathValue r;
    if (!css_math_product(tokens, i, r, depth)) return false;
    // A zero of another unit still carries its unit (0% keeps a percentage
    // in the sum); only a unitless zero joins a sum of any unit.
    if (!(out.unit == r.unit || (out.unit.empty() && out.value == 0) || (r.unit.empty() && r.value == 0))) return false;
    if (out.unit.empty()) out.unit = r.unit;
    out.value += minus ? -r.value : r.value;
    cursor = i;
  }
  return finite(out);
}

int css_unit_viewport_class(const CssToken& token) {
  if (token.kind != tok::kDimension) return 0;
  std::string u = css_ascii_lower(token.name);
  if (!u.empty() && (u[0] == 'd' || u[0] == 'l' || u[0] == 's') && u.size() > 2) u = u.substr(1);
  if (u == "vw") return 1;
  if (u == "vh") return 2;
  if (u == "vmin") return 3;
  if (u == "vmax") return 4;
  return 0;
}

bool color_mix_operand(const CssTokens& tokens, WebColor& color, float& percentage,
                       const DocumentContainer* container) {
  percentage = -1;
  if (tokens.empty()) return false;
  std::size_t i = 0;
  bool have_pct = false;
  while (i < tokens.size() && tokens[i].kind == tok::kPercentage && !have_pct) {
    percentage = tokens[i].value;
    have_pct = true;
    ++i;
  }
  if (i >= tokens.size()) return false;
  auto c = web_color_parse(tokens[i], container);
  // The value of currentcolor is not known at this point, so an operand using it fails and the
  // color-mix() stays as written.
  if (!c || c->is_current_color) return false;
  color = *c;
  ++i;
  for (; i < tokens.size(); ++i) {
    if (tokens[i].kind != tok::kPercentage || have_pct) return false;
    percentage = tokens[i].value;
    have_pct = true;
  }
  if (have_pct && (percentage < 0 || percentage > 100)) return false;
  return true;
}

// Averages the channels weighted by alpha, then divides by the mixed alpha A. Half opaque red and
// half fully transparent gives A = 0.5 and red = 0.5 * 255 / 0.5 = 255, so the transparent side
// does not darken the result.
float color_mix_channel(float A, float w1, float a1, float w2, float a2, float c1, float c2) {
  if (A <= 0) return 0;
  float v = (w1 * c1 * a1 + w2 * c2 * a2) / A;
  v = std::min(255.0f, std::max(0.0f, v));
  return static_cast<float>(css_round_half_away(v));
}

CssToken css_token_make(std::int32_t kind, std::string_view text) {
  CssToken t;
  t.kind = kind;
  t.name = std::string(text);
  return t;
}

bool css_tokens_need_pre_evaluation(const CssTokens& tokens) {
  for (const CssToken& t : tokens) {
    if (css_unit_viewport_class(t) != 0) return true;
    if (t.kind == tok::kFunction) {
      std::string n = css_ascii_lower(t.name);
      if (n == "env" || n == "max" || n == "min" || n == "calc" || n == "clamp" || n == "color-mix") return true;
    }
    if (t.kind <= tok::kFunction && css_tokens_need_pre_evaluation(t.children)) return true;
  }
  return false;
}

bool css_pre_evaluate(StringIdTable& names, CssTokens& tokens, const DocumentContainer* container, int depth) {
  if (depth > kMaxDepth) return false;
  bool changed = false;
  for (CssToken& t : tokens) {
    if (container) {
      if (int cls = css_unit_viewport_class(t)) {
        MediaFeatures f = container->get_media_features();
        float w = f.width, h = f.height;
        float base = cls == 1 ? w : cls == 2 ? h : cls == 3 ? (h < w ? h : w) : (h > w ? h : w);
        // With a width of 800, 50vw becomes 400px.
        t = numeric_token({"px", static_cast<double>(base * t.value / 100.0f)});
        changed = true;
        continue;
      }
    }
    if (t.kind != tok::kFunction && !t.is_block()) continue;
    if (t.kind == tok::kFunction && css_ascii_iequal(t.name, "env") && !t.children.empty() &&
        t.children[0].kind == tok::kIdent) {
      const CssTokens& args = t.children;
      if (args.size() == 1) {
        std::string n = css_ascii_lower(args[0].name);
        if (n.starts_with("safe-area-inset-") || n.starts_with("keyboard-inset-") ||
            n.starts_with("safe-area-max-inset-")) {
          t = numeric_token({"px", 0});
          changed = true;
          continue;
        }
      } else if (args.size() > 2 && args[1].is_delim(',')) {
        if (args.size() == 3) {
          // The fallback lives inside t's own children, so it has to be copied out before t is
          // overwritten. A fallback that is itself a function or block goes on to be evaluated
          // below.
          CssToken replacement = args[2];
          t = std::move(replacement);
          changed = true;
          if (t.kind != tok::kFunction && !t.is_block()) continue;
        }
      }
    }
    if (css_pre_evaluate(names, t.children, container, depth + 1)) changed = true;
    if (t.kind != tok::kFunction) continue;
    std::string n = css_ascii_lower(t.name);
    if (n == "color-mix") {
      if (auto mixed = color_mix(t, container)) {
        t = std::move(*mixed);
        changed = true;
      }
    } else if (n == "calc" || n == "min" || n == "max" || n == "clamp") {
      CssTokens one{t};
      std::size_t cursor = 0;
      MathValue v;
      if (css_math_eval(one, cursor, v, 0)) {
        t = numeric_token(v);
        t.from_math = 1;
        changed = true;
      }
    }
  }
  return changed;
}

}  // namespace folia
