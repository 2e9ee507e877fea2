/*
 * Turns parsed CSS structures into readable text, from single lengths and colours up to selectors,
 * media queries and whole sheets. The sheet dump calls the selector, media and style dumps; the
 * style dump calls the value dump, which ends in the length, colour and number writers. Nested
 * data (calc trees, media conditions, selector chains) is written by recursion. Names are held as
 * ids, so the name table passed in must be the one the ids came from. No state is kept between
 * calls.
 */
#include "folia/css/dump.h"

#include <cstdio>

namespace folia {

namespace {

// Seven significant digits hide the noise of a float widened to double: 0.1f prints as "0.1" and
// 16 as "16". From 1e7 up the result takes exponent form, "1e+07".
std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7g", v);
  return buf;
}

// Indexed by the numeric unit, so the order must follow the unit numbering: 1 is "%", 9 is "px",
// 16 is "calc". A new unit needs its entry here and wider range checks in calc_node and
// css_dump_length.
const char* kUnitNames[] = {"", "%", "in", "cm", "mm", "em", "ex", "pt", "pc", "px",
                            "vw", "vh", "vmin", "vmax", "rem", "ch", "calc"};

// Writes a calc tree in prefix form. A sum of 100% and 20px with signs + and - becomes
// "sum(+100%,-20px)".
std::string calc_node(const CssCalcNode& n) {
  switch (n.kind) {
    // The bound is 16, one less than in css_dump_length, because a leaf cannot itself be a calc;
    // such a unit prints as "?".
    case CssCalcNode::kLeaf: return num(n.value) + (n.unit >= 0 && n.unit < 16 ? kUnitNames[n.unit] : "?");
    // A product keeps its numeric factor in the node's own value and its other factor as the first
    // operand, so a doubled 10px leaf prints as "2*10px".
    case CssCalcNode::kProduct: return num(n.value) + "*" + (n.operands.empty() ? "?" : calc_node(n.operands[0]));
    default: {
      const char* name = n.kind == CssCalcNode::kSum ? "sum" : n.kind == CssCalcNode::kMin ? "min"
                         : n.kind == CssCalcNode::kMax ? "max" : "clamp";
      std::string s = std::string(name) + "(";
      for (std::size_t i = 0; i < n.operands.size(); ++i) {
        if (i) s += ",";
        // Signs lie in a list parallel to the operands. An operand beyond the end of that list
        // counts as added.
        if (n.kind == CssCalcNode::kSum) s += i < n.signs.size() && n.signs[i] < 0 ? "-" : "+";
        s += calc_node(n.operands[i]);
      }
      return s + ")";
    }
  }
}

std::string list_of(const std::vector<std::string>& items) {
  std::string s = "[";
  for (std::size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i];
  return s + "]";
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string gradient(const Gradient& g) {
  std::string s = "gradient(kind " + std::to_string(g.kind) + ", angle " + num(g.angle) + ", sides " +
                  std::to_string(g.side_flags) + ", shape " + std::to_string(g.shape) + ", size " +
                  std::to_string(g.size) + ", space " + std::to_string(g.color_space) + ", hue " +
                  std::to_string(g.hue_method) + ", from " + num(g.from_angle);
  // Absent lengths are left out, so the text tells a position or radius that was not given from
  // one of zero.
  if (!g.position_x.is_absent()) s += ", x " + css_dump_length(g.position_x);
  if (!g.position_y.is_absent()) s += ", y " + css_dump_length(g.position_y);
  if (!g.radius_x.is_absent()) s += ", rx " + css_dump_length(g.radius_x);
  if (!g.radius_y.is_absent()) s += ", ry " + css_dump_length(g.radius_y);
  s += ", stops";
  for (const ColorStop& st : g.stops) {
    s += " ";
    s += st.is_hint ? "hint" : css_dump_color(st.color);
    // Position kind 1 keeps the stop's place as an angle; otherwise it is a length, and a stop
    // without one prints its colour or "hint" alone.
    if (st.position_kind == 1) s += "@" + num(st.angle) + "deg";
    else if (!st.position.is_absent()) s += "@" + css_dump_length(st.position);
  }
  return s + ")";
}

}  // namespace

// The order of the tests matters: a keyword's unit and value are not looked at, and calc and
// absent lengths are answered before the unit is used as a table index.
std::string css_dump_length(const CssLength& l) {
  if (l.is_keyword) return "kw" + std::to_string(l.keyword);
  if (l.unit == unit::kCalc) return l.calc ? "calc " + calc_node(*l.calc) : "calc ?";
  if (l.unit == unit::kAbsent) return "absent";
  if (l.unit < 0 || l.unit > 16) return "?";
  return num(l.value) + kUnitNames[l.unit];
}

std::string css_dump_color(const WebColor& c) {
  // The flag wins over the channels, which are not printed for currentcolor.
  if (c.is_current_color) return "currentcolor";
  return "rgba(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
         std::to_string(c.a) + ")";
}

// The kind decides which type is read from the value, so each case must name the type stored for
// that kind. An important length of 10px with order 3 gives "len 10px !important #3".
std::string css_dump_value(const PropertyValue& v) {
  std::string s;
  switch (v.kind) {
    case ValueKind::Empty: s = "empty"; break;
    case ValueKind::Inherit: s = "inherit"; break;
    case ValueKind::Global: {
      // Indexed by the enum's number, so this order has to match GlobalKeyword.
      const char* k[] = {"initial", "unset", "revert"};
      s = std::string("global ") + k[static_cast<int>(v.get<GlobalKeyword>())];
      break;
    }
    case ValueKind::Integer: s = "int " + std::to_string(v.get<std::int32_t>()); break;
    case ValueKind::IntegerList: {
      std::vector<std::string> items;
      for (std::uint32_t x : v.get<std::vector<std::uint32_t>>()) items.push_back(std::to_string(x));
      s = "ints " + list_of(items);
      break;
    }
    case ValueKind::Length: s = "len " + css_dump_length(v.get<CssLength>()); break;
    case ValueKind::LengthList: {
      std::vector<std::string> items;
      for (const CssLength& x : v.get<std::vector<CssLength>>()) items.push_back(css_dump_length(x));
      s = "lens " + list_of(items);
      break;
    }
    case ValueKind::Number: s = "num " + num(v.get<float>()); break;
    case ValueKind::Color: s = "color " + css_dump_color(v.get<WebColor>()); break;
    case ValueKind::ImageList: {
      std::vector<std::string> items;
      for (const BackgroundImage& img : v.get<std::vector<BackgroundImage>>()) {
        // Kind 0 is no image, 1 is a URL, and any other number is written as a gradient.
        items.push_back(img.kind == 0 ? "none" : img.kind == 1 ? "url(" + img.url + ")" : gradient(img.gradient));
      }
      s = "images " + list_of(items);
      break;
    }
    case ValueKind::Text: s = "text " + quoted(v.get<std::string>()); break;
    case ValueKind::TextList: {
      std::vector<std::string> items;
      for (const std::string& x : v.get<std::vector<std::string>>()) items.push_back(quoted(x));
      s = "texts " + list_of(items);
      break;
    }
    case ValueKind::SizeList: {
      std::vector<std::string> items;
      for (const BackgroundSize& x : v.get<std::vector<BackgroundSize>>()) {
        items.push_back(css_dump_length(x.width) + " " + css_dump_length(x.height));
      }
      s = "sizes " + list_of(items);
      break;
    }
    case ValueKind::Tokens: s = "tokens " + quoted(css_tokens_to_text(v.get<CssTokens>(), -1, true)); break;
  }
  if (v.has_var) s += " var";
  if (v.important) s += " !important";
  return s + " #" + std::to_string(v.order);
}

// Writes one "name: value" line per property, in the container's own order. Each line ends in a
// line feed, which css_dump_sheet relies on.
std::string css_dump_style(const Style& style, StringIdTable& names) {
  std::string out;
  for (const auto& [id, value] : style.values) out += *names.name(id) + ": " + css_dump_value(value) + "\n";
  return out;
}

namespace {

const char* op_text(std::uint16_t op) {
  switch (op) {
    case media_op::kLess: return "<";
    case media_op::kGreater: return ">";
    case media_op::kEqual: return "=";
    case media_op::kNotEqual: return "!=";
    case media_op::kLessEqual: return "<=";
    case media_op::kGreaterEqual: return ">=";
    default: return "?";
  }
}

// The operator is a name id too and is written before its terms, prefix style. Nested conditions
// recurse, and a term that is neither a condition nor a feature test prints as "unknown".
std::string condition(const MediaCondition& c, StringIdTable& names) {
  std::string s = *names.name(c.op) + "(";
  for (std::size_t i = 0; i < c.terms.size(); ++i) {
    if (i) s += ", ";
    const auto& node = c.terms[i].node;
    if (auto* nested = std::get_if<std::shared_ptr<MediaCondition>>(&node)) {
      s += condition(**nested, names);
    } else if (auto* t = std::get_if<MediaFeatureTest>(&node)) {
      // A zero second operator marks a one-sided test, written name first: "width >= 600". A range
      // puts the first value on the left, as in "400 <= width <= 700".
      if (t->op2 == 0) {
        s += t->name + " " + op_text(t->op) + " " + num(t->value);
      } else {
        s += num(t->value) + " " + op_text(t->op) + " " + t->name + " " + op_text(t->op2) + " " + num(t->value2);
      }
    } else {
      s += "unknown";
    }
  }
  return s + ")";
}

}  // namespace

std::string css_dump_media_query_list(const MediaQueryList& list, StringIdTable& names) {
  std::vector<std::string> items;
  for (const MediaQuery& q : list) {
    std::string s = (q.negated ? "not type " : "type ") + std::to_string(q.media_type);
    for (const MediaCondition& c : q.conditions) s += " " + condition(c, names);
    items.push_back(s);
  }
  return list_of(items);
}

// A selector object is the rightmost compound and points left to the rest. For "div > p" the
// object holds p, its left holds div, and its combinator is 1.
std::string css_dump_selector(const CssSelector& sel, StringIdTable& names) {
  static const char* kComb[] = {" ", " > ", " + ", " ~ "};
  std::string s;
  // The left part is written first, to restore reading order. The mask keeps the index within the
  // four combinators.
  if (sel.left) s = css_dump_selector(*sel.left, names) + kComb[sel.combinator & 3];
  if (sel.namespace_id != names::kEmptyName) s += *names.name(sel.namespace_id) + "|";
  s += *names.name(sel.tag);
  static const char* kOps[] = {"", "=", "*=", "~=", "^=", "|=", "$="};
  for (const CssSimpleSelector& x : sel.simple) {
    switch (x.kind) {
      case CssSimpleSelector::kClass: s += "." + x.value; break;
      case CssSimpleSelector::kId: s += "#" + x.value; break;
      case CssSimpleSelector::kAttribute:
        s += "[" + (x.namespace_id != names::kEmptyName ? *names.name(x.namespace_id) + "|" : std::string()) +
             *names.name(x.name);
        // Operator 0 tests just that the attribute is present, so neither operator nor value is
        // written.
        if (x.op) s += std::string(kOps[x.op]) + quoted(x.value) + (x.case_insensitive ? " i" : "");
        s += "]";
        break;
      case CssSimpleSelector::kPseudoClass: {
        s += ":" + *names.name(x.name);
        // The name test catches a formula of 0n+0, whose step and offset alone would look like no
        // formula at all.
        bool nth = x.nth_step != 0 || x.nth_offset != 0 || names.name(x.name)->starts_with("nth-");
        if (nth || !x.arguments->empty() || x.name == names::kLang) {
          s += "(";
          // The plus sign is fixed, so a negative offset shows both signs: 2n-1 prints as "2n+-1".
          if (nth) s += std::to_string(x.nth_step) + "n+" + std::to_string(x.nth_offset);
          if (x.name == names::kLang) s += quoted(x.value);
          for (std::size_t i = 0; i < x.arguments->size(); ++i) {
            // After an nth formula the first argument is introduced by " of " and later ones by
            // commas; without a formula the first has no separator.
            s += (i || nth ? (nth && i == 0 ? " of " : ", ") : "") + css_dump_selector(*(*x.arguments)[i], names);
          }
          s += ")";
        }
        break;
      }
      default: s += "::" + *names.name(x.name); break;
    }
  }
  return s;
}

// Entries come out in the order they are stored; the printed rule number is the entry's own order
// value, not its position in the list.
std::string css_dump_sheet(const StyleSheet& sheet, StringIdTable& names) {
  std::string out;
  for (const auto& entry : sheet.selectors) {
    const auto& sp = entry->specificity;
    out += "rule " + std::to_string(entry->order) + ": " + css_dump_selector(*entry, names) + "  (" +
           std::to_string(sp[0]) + "," + std::to_string(sp[1]) + "," + std::to_string(sp[2]) + "," +
           std::to_string(sp[3]) + ") origin " + std::to_string(entry->origin) +
           (entry->in_layer ? " in-layer" : "") + "\n";
    if (entry->media) {
      for (const MediaQueryList& l : entry->media->lists) out += "  media " + css_dump_media_query_list(l, names) + "\n";
    }
    if (entry->style) {
      std::string decls = css_dump_style(*entry->style, names);
      std::size_t start = 0;
      // Indents the style's text line by line. The search always finds a line feed because
      // css_dump_style ends its last line with one; an empty style skips the loop.
      while (start < decls.size()) {
        std::size_t end = decls.find('\n', start);
        out += "  " + decls.substr(start, end - start) + "\n";
        start = end + 1;
      }
    }
  }
  return out;
}

}  // namespace folia
