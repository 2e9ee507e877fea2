#include "folia/testing/style_lines.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "folia/element/tree_ops.h"

namespace folia::testing {

namespace {

bool counted(const Element& e, const std::string& tag) {
  auto k = static_cast<int>(e.kind);
  if (!(k <= 20 || k == 23 || k == 24)) return false;
  return !tag.starts_with("fo-");  // form-control parts
}

bool silent(const std::string& tag) {
  return tag == "head" || tag == "script" || tag == "style" || tag == "br" || tag == "template" || tag == "link" ||
         tag == "meta" || tag == "title";
}

std::string number_text(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v));
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

std::string color_text(const WebColor& c) {
  if (c.a == 255) return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
  // The alpha with the fewest decimals (two or three) that reads back as the same byte.
  std::string alpha;
  for (int digits = 2; digits <= 3; ++digits) {
    char a[32];
    std::snprintf(a, sizeof a, "%.*f", digits, c.a / 255.0);
    alpha = a;
    if (std::lround(std::strtod(a, nullptr) * 255) == c.a) break;
  }
  while (alpha.back() == '0') alpha.pop_back();
  if (alpha.back() == '.') alpha.pop_back();
  return "rgba(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + alpha + ")";
}

template <class E, std::size_t N>
std::string name_of(E value, const std::string_view (&names)[N]) {
  auto i = static_cast<std::size_t>(value);
  return i < N ? std::string(names[i]) : "?";
}

std::string length_text(const CssLength& l) {
  if (l.is_keyword) return "auto";
  if (l.unit == unit::kPercent) return number_text(l.value) + "%";
  return css_px_text(css_length_plain_px(l));
}

void line(const Document& doc, const Element& e, const std::string& key, std::string& out) {
  const ComputedStyle& s = e.computed.read();
  out += key;
  out += " display=" + name_of(s.display, kDisplayNames);
  out += " position=" + name_of(s.position, kPositionNames);
  out += " float=" + name_of(s.float_, kFloatNames);
  out += " font-size=" + css_px_text(css_length_plain_px(s.font_size));
  out += " font-weight=" + number_text(css_length_plain_px(s.font_weight));
  out += " line-height=" + (s.line_height.is_keyword ? std::string("normal") : css_px_text(s.line_height_px));
  out += " color=" + color_text(s.color);
  out += " text-align=" + name_of(s.text_align, kTextAlignNames);
  out += " border-left-width=" + length_text(s.border_left.width);
  out += " margin-top=" + length_text(s.margin_top);
  float ls = css_length_plain_px(s.letter_spacing);
  out += " letter-spacing=" + (ls == 0 ? std::string("normal") : css_px_text(ls));
  std::string lines;
  if (s.text_decoration_line & 1) lines += "underline";
  if (s.text_decoration_line & 2) lines += "overline";
  if (s.text_decoration_line & 4) lines += "line-through";
  out += " text-decoration-line=" + (lines.empty() ? std::string("none") : lines);
  out += " direction=" + name_of(s.direction, kDirectionNames);
  out += '\n';
  (void)doc;
}

void walk(const Document& doc, const StringIdTable& names, ElementId id, const std::string& key, std::string& out) {
  line(doc, document_element(doc, id), key, out);
  std::size_t index = 0;
  for (ElementId child : document_element(doc, id).children) {
    const Element& c = document_element(doc, child);
    if (!c.is_tag() && c.kind != ElementKind::kScript && c.kind != ElementKind::kStyle) continue;
    std::string tag = element_tag_name(doc, names, child);
    if (!counted(c, tag)) continue;
    std::size_t at = index++;
    if (silent(tag) || c.kind == ElementKind::kBefore || c.kind == ElementKind::kAfter) continue;
    std::string child_key = key + "/" + tag + ":" + std::to_string(at);
    if (auto it = c.attributes.find("id"); it != c.attributes.end()) child_key += "#" + it->second;
    walk(doc, names, child, child_key, out);
  }
}

}  // namespace

void page_viewport(std::string_view html, float& width, float& height) {
  std::string_view first = html.substr(0, html.find('\n'));
  std::size_t at = first.find("viewport:");
  if (first.find("<!--") != 0 || at == std::string_view::npos) return;
  unsigned w = 0, h = 0;
  if (std::sscanf(std::string(first.substr(at + 9)).c_str(), " %ux%u", &w, &h) == 2 && w > 0 && h > 0) {
    width = static_cast<float>(w);
    height = static_cast<float>(h);
  }
}

std::string css_px_text(float px) { return number_text(px) + "px"; }

std::string style_lines(const Document& doc, const StringIdTable& names, float width, float height) {
  std::string out = "# viewport " + number_text(width) + "x" + number_text(height) + "\n";
  if (!doc.root) return out;
  const Element& root = document_element(doc, *doc.root);
  std::string key = element_tag_name(doc, names, *doc.root) + ":0";
  if (auto it = root.attributes.find("id"); it != root.attributes.end()) key += "#" + it->second;
  walk(doc, names, *doc.root, key, out);
  return out;
}

}  // namespace folia::testing
