/*
 * Parses math expressions such as calc() into CssCalcNode trees and turns lengths into pixels.
 * Parsing descends from sum to product to unary, and unary goes back to sum for nested groups and
 * arguments. css_length_to_px walks a finished tree and passes leaves with other units to
 * layout_resolve_length_clamped, which in turn calls it for calc lengths. css_length_resolve_px
 * fixes font and viewport units early and keeps a tree just where a percentage still waits for its
 * base; css_length_against_base then supplies that base.
 */
#include "folia/css/length.h"

#include <cmath>

#include "folia/css/document_container.h"

namespace folia {

namespace {

// The position in this list plus 2 is the unit index, so "in" is 2, "px" is 9 and "ch" is 15. The
// order must match the constants in unit.
constexpr std::string_view kDimensionUnits[] = {"in", "cm", "mm", "em", "ex", "pt", "pc",
                                                "px", "vw", "vh", "vmin", "vmax", "rem", "ch"};

// Nested "(" blocks and functions a calc-like expression may hold, as a
// browser takes them: 99 inside the outer function parse, 100 do not. The
// parser recurses once per level, so the cap bounds its stack.
constexpr int kMaxCalcDepth = 100;
// Limits the arguments of min() and max(): 32 are accepted, and the 33rd fails the parse.
constexpr std::size_t kMaxCalcOperands = 32;


// A "(" block or calc() body: a sum after which only whitespace may remain.
bool parse_group(const CssTokens& children, CssCalcNode& out, int depth) {
  std::size_t p = 0;
  // An empty group fails here, since a sum needs at least one operand. "(1px 2px)" stops after 1px
  // and fails the size test below.
  if (!css_length_parse_sum(children, p, out, depth)) return false;
  css_skip_whitespace(children, p);
  return p == children.size();
}

// Tells whether the leaves of a tree are plain numbers. A percentage does not count as one,
// because it depends on a base.
bool only_numbers(const CssCalcNode& node) {
  if (node.kind == CssCalcNode::kLeaf) return node.unit == unit::kNone;
  for (const CssCalcNode& c : node.operands) {
    if (!only_numbers(c)) return false;
  }
  return true;
}

// An expression of plain numbers alone, such as "(3 - 1)", is one number.
void fold_numbers(CssCalcNode& node) {
  if (node.kind == CssCalcNode::kLeaf || !only_numbers(node)) return;
  CssCalcNode number;
  number.unit = unit::kNone;
  // With unitless leaves alone, neither a context nor a base can affect the result. Folding lets
  // the product parser accept "10px * (3 - 1)", as the group has become the single number 2.
  number.value = css_length_to_px(node, nullptr, 0);
  node = std::move(number);
}

}  // namespace

std::optional<std::int32_t> css_dimension_unit(std::string_view unit_text) {
  for (std::size_t i = 0; i < std::size(kDimensionUnits); ++i) {
    if (css_ascii_iequal(unit_text, kDimensionUnits[i])) return static_cast<std::int32_t>(i + 2);
  }
  return std::nullopt;
}

// May change value as well as choose the unit, so callers must use value after the call: 40q
// becomes 10 with unit mm.
std::optional<std::int32_t> css_dimension_read(std::string_view unit_text, float& value) {
  // A quarter-millimetre is kept as millimetres: it has no unit index of its own.
  if (css_ascii_iequal(unit_text, "q")) {
    value /= 4;
    return unit::kMm;
  }
  return css_dimension_unit(unit_text);
}

// Gives the value of a math function made of plain numbers, such as 6 for calc(2 * 3). A tree with
// a unit or percentage gives nothing, as does a result that overflows to infinity. A bare number
// token is not handled here.
std::optional<float> css_calc_number(const CssToken& token) {
  if (token.kind != tok::kFunction) return std::nullopt;
  CssTokens one{token};
  std::size_t pos = 0;
  CssCalcNode tree;
  if (!css_length_parse_unary(one, pos, tree, 0) || !only_numbers(tree)) return std::nullopt;
  float v = css_length_to_px(tree, nullptr, 0);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Compares structure, not result: calc(1px + 2px) differs from calc(2px + 1px).
bool operator==(const CssCalcNode& a, const CssCalcNode& b) {
  return a.kind == b.kind && a.unit == b.unit && a.value == b.value && a.signs == b.signs && a.operands == b.operands;
}

// Lengths in different units are unequal even when they resolve to the same pixels. For calc
// lengths a shared tree settles it at once; otherwise the trees are compared, and a null tree
// equals just another null tree.
bool operator==(const CssLength& a, const CssLength& b) {
  if (a.is_keyword != b.is_keyword) return false;
  if (a.is_keyword) return a.keyword == b.keyword;
  if (a.unit != b.unit) return false;
  if (a.unit == unit::kCalc) return a.calc == b.calc || (a.calc && b.calc && *a.calc == *b.calc);
  return a.value == b.value;
}

// Resets the tree and the keyword too, so nothing of the length's former kind remains to be read.
void css_length_set(CssLength& length, std::int32_t u, float value) {
  length.calc.reset();
  length.unit = u;
  length.value = value;
  length.keyword = 0;
  length.is_keyword = 0;
}

void css_length_set_calc(CssLength& length, std::shared_ptr<const CssCalcNode> tree) {
  length.calc = std::move(tree);
  length.unit = unit::kCalc;
  length.value = 0;
  length.keyword = 0;
  length.is_keyword = 0;
}

float css_clamp_px(float v) {
  // NaN must be caught first, since both comparisons below are false for it and it would pass
  // through unchanged. Infinities end at the limit.
  if (std::isnan(v)) return 0;
  if (v < -kLengthClamp) return -kLengthClamp;
  if (v > kLengthClamp) return kLengthClamp;
  return v;
}

// Turns one length into pixels, with base as what percentages refer to. Absolute units go through
// points, so the container decides how many pixels a point has; without one, 1in is 72pt and gives
// 96px. Keywords give 0.
float layout_resolve_length_clamped(const UnitsContext& units, const CssLength& length, const FontMetrics& font,
                                    float base) {
  if (length.is_keyword) return 0;
  auto pt = [&](float points) {
    return units.container ? units.container->pt_to_px(points) : points * 96.0f / 72.0f;
  };
  float v = length.value;
  float r;
  switch (length.unit) {
    case unit::kPercent: r = base * v / 100.0f; break;
    case unit::kIn: r = pt(v * 72.0f); break;
    case unit::kCm: r = pt(v * 72.0f / 2.54f); break;
    case unit::kMm: r = pt(v * 72.0f / 2.54f / 10.0f); break;
    case unit::kPt: r = pt(v); break;
    case unit::kPc: r = pt(v * 12.0f); break;
    case unit::kEm: r = font.size * v; break;
    case unit::kEx: r = font.x_height * v; break;
    case unit::kVw: r = units.viewport_width * v / 100.0f; break;
    case unit::kVh: r = units.viewport_height * v / 100.0f; break;
    case unit::kVmin: r = std::min(units.viewport_width, units.viewport_height) * v / 100.0f; break;
    case unit::kVmax: r = std::max(units.viewport_width, units.viewport_height) * v / 100.0f; break;
    case unit::kRem: r = units.root_font_size * v; break;
    case unit::kCh: r = font.ch_width * v; break;
    case unit::kCalc: {
      if (!length.calc) {
        r = 0;
        break;
      }
      LengthContext ctx{units, font};
      r = css_length_to_px(*length.calc, &ctx, base);
      // A calc result that is not finite becomes 0 here. The clamp alone would turn an infinity
      // into the largest length.
      if (!std::isfinite(r)) r = 0;
      break;
    }
    default: r = v; break;  // px and plain numbers
  }
  return css_clamp_px(r);
}

// Reads one operand and moves pos past it on success; on failure pos may have skipped whitespace
// and out may be half filled. Nested groups and arguments come back here with depth + 1, so the
// test below bounds the recursion.
bool css_length_parse_unary(const CssTokens& list, std::size_t& pos, CssCalcNode& out, int depth) {
  css_skip_whitespace(list, pos);
  if (pos >= list.size() || depth > kMaxCalcDepth) return false;
  const CssToken& t = list[pos];
  out = CssCalcNode{};
  switch (t.kind) {
    case tok::kNumber:
      out.unit = unit::kNone;
      out.value = t.value;
      ++pos;
      return true;
    case tok::kPercentage:
      out.unit = unit::kPercent;
      out.value = t.value;
      ++pos;
      return true;
    case tok::kDimension: {
      // The token is const and css_dimension_read may rescale the number, so it works on a copy.
      float value = t.value;
      auto u = css_dimension_read(t.name, value);
      if (!u) return false;
      out.unit = *u;
      out.value = value;
      ++pos;
      return true;
    }
    case tok::kParenBlock:
      if (!parse_group(t.children, out, depth + 1)) return false;
      ++pos;
      return true;
    case tok::kFunction: {
      std::string name = css_ascii_lower(t.name);
      // calc() and plain parentheses add no node of their own: out becomes the inner expression,
      // so calc(5px) is simply the leaf 5px.
      if (name == "calc") {
        if (!parse_group(t.children, out, depth + 1)) return false;
        ++pos;
        return true;
      }
      std::uint8_t kind = name == "min" ? CssCalcNode::kMin
                          : name == "max" ? CssCalcNode::kMax
                          : name == "clamp" ? CssCalcNode::kClamp
                                            : 0;
      if (kind == 0) return false;
      out.kind = kind;
      const CssTokens& args = t.children;
      std::size_t p = 0;
      while (true) {
        CssCalcNode operand;
        // An empty argument has no operand to read, so "min()" and "min(1px,)" fail here.
        if (!css_length_parse_sum(args, p, operand, depth + 1)) return false;
        out.operands.push_back(std::move(operand));
        if (out.operands.size() > kMaxCalcOperands) return false;
        css_skip_whitespace(args, p);
        if (p >= args.size()) break;
        if (!args[p].is_delim(',')) return false;
        ++p;
      }
      if (kind == CssCalcNode::kClamp && out.operands.size() != 3) return false;
      ++pos;
      return true;
    }
    default:
      return false;
  }
}

// Reads factors from left to right and gathers the numbers into one. "2 * 10px * 3" first becomes
// a product node of 2 over 10px, then its value grows to 6. At least one side of each
// multiplication must be a plain number, so "10px * 2px" fails.
bool css_length_parse_product(const CssTokens& list, std::size_t& pos, CssCalcNode& out, int depth) {
  if (!css_length_parse_unary(list, pos, out, depth)) return false;
  fold_numbers(out);
  while (true) {
    // Looks ahead with a copy, so whitespace that is not followed by an operator stays unread and
    // pos ends right after the last factor.
    std::size_t p = pos;
    css_skip_whitespace(list, p);
    if (p >= list.size() || !(list[p].is_delim('*') || list[p].is_delim('/'))) return true;
    bool divide = list[p].is_delim('/');
    ++p;
    CssCalcNode t;
    if (!css_length_parse_unary(list, p, t, depth)) return false;
    fold_numbers(t);
    pos = p;
    float factor;
    if (divide) {
      // The divisor must be a nonzero number. It has been folded already, so "10px / (1 - 1)" is
      // caught as well.
      if (!t.is_plain_number() || t.value == 0) return false;
      factor = 1.0f / t.value;
    } else if (t.is_plain_number()) {
      factor = t.value;
    } else if (out.is_plain_number()) {
      CssCalcNode product;
      product.kind = CssCalcNode::kProduct;
      product.value = out.value;
      product.operands.push_back(std::move(t));
      out = std::move(product);
      continue;
    } else {
      return false;
    }
    // A number or an existing product absorbs the factor in its value; any other operand gets a
    // new product node. "10px / 4" becomes 0.25 over 10px.
    if (out.kind == CssCalcNode::kProduct || out.is_plain_number()) {
      out.value *= factor;
    } else {
      CssCalcNode product;
      product.kind = CssCalcNode::kProduct;
      product.value = factor;
      product.operands.push_back(std::move(out));
      out = std::move(product);
    }
  }
}

bool css_length_parse_sum(const CssTokens& list, std::size_t& pos, CssCalcNode& out, int depth) {
  CssCalcNode first;
  if (!css_length_parse_product(list, pos, first, depth)) return false;
  CssCalcNode sum;
  sum.kind = CssCalcNode::kSum;
  sum.operands.push_back(std::move(first));
  // Signs run parallel to operands, with 1 for the first: "10px - 2em + 5px" gives 1, -1, 1.
  sum.signs.push_back(1);
  while (true) {
    std::size_t p = pos;
    css_skip_whitespace(list, p);
    if (p >= list.size() || !(list[p].is_delim('+') || list[p].is_delim('-'))) break;
    std::int8_t sign = list[p].is_delim('+') ? 1 : -1;
    ++p;
    CssCalcNode term;
    if (!css_length_parse_product(list, p, term, depth)) return false;
    pos = p;
    sum.operands.push_back(std::move(term));
    sum.signs.push_back(sign);
  }
  // A sum of one operand is replaced by that operand. This keeps trees small and lets a lone
  // number in parentheses be seen as a number.
  if (sum.operands.size() == 1) {
    out = std::move(sum.operands[0]);
  } else {
    out = std::move(sum);
  }
  return true;
}

// Counts operator nodes and leaves alike, so 10px + 2em gives 3. It uses its own stack instead of
// recursion.
std::size_t css_calc_node_count(const CssCalcNode& tree) {
  std::size_t count = 0;
  std::vector<const CssCalcNode*> stack{&tree};
  while (!stack.empty()) {
    const CssCalcNode* n = stack.back();
    stack.pop_back();
    ++count;
    for (const CssCalcNode& c : n->operands) stack.push_back(&c);
  }
  return count;
}

// Evaluates a tree without a final clamp, so callers handle results that are not finite. With a
// null context a leaf's number is taken as pixels whatever its unit, and 2em gives 2;
// css_calc_resolve converts such leaves before it evaluates.
float css_length_to_px(const CssCalcNode& node, const LengthContext* context, float base) {
  switch (node.kind) {
    case CssCalcNode::kLeaf:
      if (node.unit == unit::kPercent) return base * node.value / 100.0f;
      if (context && node.unit != unit::kNone && node.unit != unit::kPx) {
        return layout_resolve_length_clamped(context->units, CssLength::make(node.unit, node.value), context->font, base);
      }
      return node.value;
    case CssCalcNode::kSum: {
      float r = 0;
      for (std::size_t i = 0; i < node.operands.size(); ++i) {
        float sign = i < node.signs.size() ? node.signs[i] : 1;
        r += sign * css_length_to_px(node.operands[i], context, base);
      }
      return r;
    }
    case CssCalcNode::kProduct:
      return node.operands.empty() ? 0 : node.value * css_length_to_px(node.operands[0], context, base);
    case CssCalcNode::kMin:
    case CssCalcNode::kMax: {
      if (node.operands.empty()) return 0;
      float r = css_length_to_px(node.operands[0], context, base);
      for (std::size_t i = 1; i < node.operands.size(); ++i) {
        float x = css_length_to_px(node.operands[i], context, base);
        if (node.kind == CssCalcNode::kMin ? x < r : r < x) r = x;
      }
      return r;
    }
    case CssCalcNode::kClamp: {
      if (node.operands.size() != 3) return 0;
      float a = css_length_to_px(node.operands[0], context, base);
      float b = css_length_to_px(node.operands[1], context, base);
      float c = css_length_to_px(node.operands[2], context, base);
      // The upper bound is applied first and the lower bound last, so the lower one wins when they
      // cross: clamp(30px, 5px, 10px) gives 30.
      float m = c < b ? c : b;
      return a < m ? m : a;
    }
    default:
      return 0;
  }
}

// For lengths already through css_length_resolve_px: percentages and calc trees are worked out
// against base, so 25% of 200 is 50, and other values are returned as they stand.
float css_length_against_base(const CssLength& length, float base) {
  if (length.is_keyword) return 0;
  if (length.unit == unit::kCalc) {
    float r = length.calc ? css_length_to_px(*length.calc, nullptr, base) : 0;
    if (!std::isfinite(r)) r = 0;
    return css_clamp_px(r);
  }
  if (length.unit == unit::kPercent) return css_clamp_px(base * length.value / 100.0f);
  return length.value;
}

float css_length_plain_px(const CssLength& length) {
  if (length.is_keyword) return 0;
  if (length.unit == unit::kCalc) {
    // With base 0 the percentages inside a calc tree add nothing: calc(50% + 10px) gives 10.
    float r = length.calc ? css_length_to_px(*length.calc, nullptr, 0) : 0;
    return std::isfinite(r) ? r : 0;
  }
  return length.value;
}

// True when the tree can be evaluated with no font or viewport, given at most a base for its
// percentages.
bool css_calc_only_plain_units(const CssCalcNode& node) {
  if (node.kind == CssCalcNode::kLeaf) {
    return node.unit == unit::kNone || node.unit == unit::kPercent || node.unit == unit::kPx;
  }
  for (const CssCalcNode& c : node.operands) {
    if (!css_calc_only_plain_units(c)) return false;
  }
  return true;
}

bool css_calc_has_percentage(const CssCalcNode& node) {
  if (node.kind == CssCalcNode::kLeaf) return node.unit == unit::kPercent;
  for (const CssCalcNode& c : node.operands) {
    if (css_calc_has_percentage(c)) return true;
  }
  return false;
}

bool css_length_has_percentage(const CssLength& l) {
  if (l.is_keyword) return false;
  return l.unit == unit::kPercent || (l.unit == unit::kCalc && l.calc && css_calc_has_percentage(*l.calc));
}

// Nodes hold their operands by value, so the copy is deep and can be changed without touching the
// source.
std::vector<CssCalcNode> css_calc_nodes_clone(const std::vector<CssCalcNode>& nodes) { return nodes; }

// Rewrites font, viewport and absolute units to px in place. Percentages keep waiting for their
// base, and plain numbers are left alone.
void css_calc_leaves_to_px(CssCalcNode& node, const LengthContext& context) {
  if (node.kind == CssCalcNode::kLeaf) {
    if (node.unit != unit::kNone && node.unit != unit::kPercent && node.unit != unit::kPx) {
      node.value = layout_resolve_length_clamped(context.units, CssLength::make(node.unit, node.value), context.font, 0);
      node.unit = unit::kPx;
    }
    return;
  }
  for (CssCalcNode& c : node.operands) css_calc_leaves_to_px(c, context);
}

// A returned tree means that percentages remain, and out_px is then 0. A null return means that
// out_px holds the result. With a font size of 16, calc(1em + 10px) gives null and 26, while
// calc(50% + 1em) gives the tree 50% + 16px.
std::shared_ptr<const CssCalcNode> css_calc_resolve(const CssLength& length, const LengthContext& context,
                                                    float& out_px) {
  out_px = 0;
  if (!length.calc) return nullptr;
  const CssCalcNode& root = *length.calc;
  auto evaluate = [&](const CssCalcNode& n) {
    float r = css_length_to_px(n, nullptr, 0);
    out_px = std::isfinite(r) ? r : 0;
  };
  if (css_calc_only_plain_units(root)) {
    // Nothing needs converting, so the existing tree is shared rather than copied.
    if (css_calc_has_percentage(root)) return length.calc;
    evaluate(root);
    return nullptr;
  }
  // The tree is const and may be shared with other lengths, so the conversion works on a copy.
  CssCalcNode copy = root;
  css_calc_leaves_to_px(copy, context);
  if (css_calc_has_percentage(copy)) return std::make_shared<const CssCalcNode>(std::move(copy));
  evaluate(copy);
  return nullptr;
}

// Afterwards the length is a keyword, a percentage, px, or a calc tree that holds a percentage.
// Plain numbers become px as well. It must run while the right font metrics are at hand, since em,
// ex and ch are lost here.
void css_length_resolve_px(const UnitsContext& units, CssLength& length, const FontMetrics& font) {
  if (length.is_keyword || length.unit == unit::kPercent) return;
  if (length.unit == unit::kCalc) {
    float px = 0;
    auto tree = css_calc_resolve(length, LengthContext{units, font}, px);
    if (tree) {
      css_length_set_calc(length, std::move(tree));
    } else {
      css_length_set(length, unit::kPx, css_clamp_px(px));
    }
    return;
  }
  css_length_set(length, unit::kPx, layout_resolve_length_clamped(units, length, font, 0));
}

}  // namespace folia
